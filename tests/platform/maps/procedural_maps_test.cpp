/*
 * Samples the checker, gradient and noise maps through a shade context that holds only a UV point,
 * and checks the colours that come back. Shared probe points, among them huge and non-finite ones,
 * test that values stay within 0 to 1, that noise repeats for equal settings and that clones match
 * their originals. The other tests work out the expected colour for chosen points, or check that a
 * refused setting leaves the old one in place. Comparisons are exact except in the continuity
 * test, which allows a small tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/maps/procedural_maps.h"

namespace {

AColor Sample(Texmap& map, float u, float v) {
    ShadeContext sc;
    sc.SetUVW(Point3(u, v, 0.0f));
    return map.EvalColor(sc);
}

// Coordinates inside and far outside the unit square, and the values no map may trip over.
std::vector<Point2> Probes() {
    // The grid has 61 by 61 points, with u from -1.24 to 2.51 and v from about -0.74 to 1.48. The
    // 0.01 offset keeps u off exact multiples of 1/16, where a cell border could fall.
    std::vector<Point2> uvs;
    for (int i = -20; i <= 40; ++i)
        for (int j = -20; j <= 40; ++j) uvs.emplace_back(static_cast<float>(i) * 0.0625f + 0.01f, static_cast<float>(j) * 0.0371f);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each value is tried in u and in v, beside an ordinary 0.5. At 1.0e9 a float has no fraction
    // left, -3.0e20 fits no 64-bit integer, and 3.0e38 overflows to infinity once multiplied by a
    // scale such as 37.5.
    for (float big : {1.0e9f, -3.0e20f, 3.0e38f, inf, -inf, nan}) {
        uvs.emplace_back(big, 0.5f);
        uvs.emplace_back(0.5f, big);
    }
    return uvs;
}

bool InUnitRange(const AColor& c) {
    // A NaN fails both comparisons, so this rejects it along with values out of range.
    auto ok = [](float x) { return x >= 0.0f && x <= 1.0f; };
    return ok(c.r) && ok(c.g) && ok(c.b) && ok(c.a);
}

TEST(ProceduralMaps, ValuesStayInUnitRangeAndMonoIsTheIntensity) {
    CheckerMap checker;
    GradientMap gradU, gradV;
    gradV.SetAxis(GradientMap::kAlongV);
    NoiseMap noise, fine;
    ASSERT_TRUE(fine.SetScale(37.5f));
    fine.SetSeed(12345u);
    Texmap* maps[] = {&checker, &gradU, &gradV, &noise, &fine};
    for (Texmap* map : maps) {
        MSTR name;
        map->GetClassName(name);
        for (const Point2& p : Probes()) {
            const AColor c = Sample(*map, p.x, p.y);
            EXPECT_TRUE(InUnitRange(c)) << name << " at " << p.x << "," << p.y;
            ShadeContext sc;
            sc.SetUVW(Point3(p.x, p.y, 0.0f));
            // Mono must equal the intensity of the colour exactly, so EvalMono may not take a
            // shortcut that rounds differently.
            EXPECT_EQ(map->EvalMono(sc), Intens(c)) << name;
        }
    }
}

TEST(CheckerMap, AlternatesColoursFromCellToCell) {
    for (int n : {1, 2, 5}) {
        CheckerMap map;
        ASSERT_TRUE(map.SetChecks(n));
        map.SetColor(0, AColor(0.1f, 0.2f, 0.3f, 1.0f));
        map.SetColor(1, AColor(0.9f, 0.8f, 0.7f, 1.0f));
        // Covers two unit squares on each side of zero, sampled at cell centres to stay clear of
        // the borders. With n = 2 and i = -3, u is -2.5 / 2 = -1.25.
        for (int i = -2 * n; i < 2 * n; ++i) {
            for (int j = -2 * n; j < 2 * n; ++j) {
                const float u = (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
                const float v = (static_cast<float>(j) + 0.5f) / static_cast<float>(n);
                // In C++ % keeps the sign of the left side: for i + j = -3 it gives -1, and adding
                // 2 before the second % turns that into index 1. Parity runs on across unit
                // squares, so with n = 5 cells 0 and 5 differ in colour, and a map that first
                // wrapped u into 0 to 1 would fail.
                const int which = ((i + j) % 2 + 2) % 2;
                EXPECT_EQ(Sample(map, u, v), map.GetColor(which)) << n << ": " << i << "," << j;
            }
        }
    }
}

TEST(CheckerMap, DefaultsAndRejectedSettings) {
    CheckerMap map;
    EXPECT_EQ(map.GetColor(0), AColor(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(map.GetColor(1), AColor(1.0f, 1.0f, 1.0f, 1.0f));
    const int checks = map.GetChecks();
    // Zero, a negative count and the first value above the limit: each must be refused without
    // touching the current count.
    for (int bad : {0, -3, CheckerMap::kMaxChecks + 1}) {
        EXPECT_FALSE(map.SetChecks(bad));
        EXPECT_EQ(map.GetChecks(), checks);
    }
}

TEST(GradientMap, RunsFromBlackToWhiteAlongItsAxis) {
    const float ts[] = {-0.5f, 0.0f, 0.125f, 0.3f, 0.999f, 1.0f, 2.0f};
    for (GradientMap::Axis axis : {GradientMap::kAlongU, GradientMap::kAlongV}) {
        GradientMap map;
        map.SetAxis(axis);
        for (float t : ts) {
            // Inside 0 to 1 the grey level is the coordinate itself, so t = 0.3 gives 0.3; outside
            // it is clamped, so -0.5 gives 0 and 2.0 gives 1 instead of starting the ramp again.
            const float expect = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
            const float other = 0.37f;  // the other coordinate does not matter
            const AColor c = axis == GradientMap::kAlongU ? Sample(map, t, other) : Sample(map, other, t);
            EXPECT_EQ(c, AColor(expect, expect, expect, 1.0f)) << axis << " " << t;
        }
    }
}

TEST(NoiseMap, SameSettingsSamePatternOtherSeedOtherPattern) {
    NoiseMap a, b, c;
    for (NoiseMap* m : {&a, &b, &c}) ASSERT_TRUE(m->SetScale(6.0f));
    a.SetSeed(7u);
    b.SetSeed(7u);
    c.SetSeed(8u);
    int differ = 0;
    // Low and high start at the opposite ends of the range, so the samples themselves must spread
    // them apart.
    float lo = 1.0f, hi = 0.0f;
    for (const Point2& p : Probes()) {
        const AColor ca = Sample(a, p.x, p.y);
        EXPECT_EQ(ca, Sample(b, p.x, p.y));
        // Sampling the same map again must give the same colour: evaluation may not depend on
        // earlier calls.
        EXPECT_EQ(ca, Sample(a, p.x, p.y));
        EXPECT_EQ(ca.r, ca.g);
        EXPECT_EQ(ca.r, ca.b);
        if (!(Sample(c, p.x, p.y) == ca)) ++differ;
        lo = std::fmin(lo, ca.r);
        hi = std::fmax(hi, ca.r);
    }
    EXPECT_GT(differ, 100);
    EXPECT_GT(hi - lo, 0.5f);  // a real pattern, not a constant
}

// With a scale of 4 the lattice lines lie at multiples of 1/4 in u. Each is straddled by 1/4096 on
// both sides, about 0.002 of a cell in total, so a continuous pattern hardly moves while cells
// that disagree at their shared edge would show a jump above 0.01.
TEST(NoiseMap, IsContinuousAcrossLatticeLines) {
    NoiseMap map;
    ASSERT_TRUE(map.SetScale(4.0f));
    const float step = 1.0f / 4096.0f;
    for (int k = -4; k <= 8; ++k) {
        const float u = static_cast<float>(k) / 4.0f;
        const AColor before = Sample(map, u - step, 0.3f);
        const AColor after = Sample(map, u + step, 0.3f);
        EXPECT_NEAR(before.r, after.r, 0.01f) << u;
    }
}

TEST(NoiseMap, RejectsScalesOutsideItsRange) {
    NoiseMap map;
    const float scale = map.GetScale();
    // NaN needs its own attention in SetScale: a test such as "scale <= 0 or scale > max" is false
    // for it and would let it in.
    for (float bad : {0.0f, -1.0f, NoiseMap::kMaxScale * 2.0f, std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_FALSE(map.SetScale(bad)) << bad;
        EXPECT_EQ(map.GetScale(), scale);
    }
}

TEST(ProceduralMaps, ClonesKeepTheirSettings) {
    CheckerMap checker;
    checker.SetChecks(7);
    checker.SetColor(0, AColor(0.5f, 0.25f, 0.125f, 1.0f));
    GradientMap gradient;
    gradient.SetAxis(GradientMap::kAlongV);
    NoiseMap noise;
    noise.SetScale(13.0f);
    noise.SetSeed(99u);
    Texmap* maps[] = {&checker, &gradient, &noise};
    for (Texmap* map : maps) {
        RemapDir remap;
        auto* copy = dynamic_cast<Texmap*>(remap.CloneRef(map));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->ClassID(), map->ClassID());
        // Equal colours at every probe show that the settings were copied without reading each
        // one; a NaN result would fail here too, as it never equals itself.
        for (const Point2& p : Probes()) EXPECT_EQ(Sample(*copy, p.x, p.y), Sample(*map, p.x, p.y));
        copy->DeleteThis();
    }
}

}  // namespace
