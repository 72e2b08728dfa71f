// The single-precision colour-space conversions: against the textbook hexcone definitions in double
// precision, at their exact corner values, there and back, and bit for bit against the reference.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include "tests/src/engine/rows/hsl_hsv.h"
#include "tests/src/engine/engine_fixture.h"

using txtest::SameBits;

namespace {

// Tests the four conversions of hsl_hsv.h in two ways. Inside the unit cube, the Hex functions
// work out the expected result separately in double and the tests compare within kTol; HexHue and
// HexRamp serve both HSL and HSV, which differ only in how saturation, chroma and the smallest
// component are derived. D3 holds either a colour or a hue triple, by position. For inputs outside
// that range, NaN and infinity included, the last test compares with the txref functions instead.
// The tests share no state and can run in any order.
struct D3 {
    double a, b, c;
};

// Hue in turns, 0 for greys, where no component leads. When red leads, (g - b) / d can be negative
// and fmod keeps the sign, so 6 is added first: (1, 0, 0.5) gives -0.5 + 6 = 5.5 sixths, about
// 0.917.
double HexHue(double r, double g, double b) {
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    if (d == 0.0) return 0.0;
    double h;
    if (mx == r) h = std::fmod((g - b) / d + 6.0, 6.0);
    else if (mx == g) h = (b - r) / d + 2.0;
    else h = (r - g) / d + 4.0;
    return h / 6.0;
}

// Within the unit cube the divisor is zero only at black and white, and there d is 0 too, so
// testing d is guard enough.
D3 HexHsl(double r, double g, double b) {
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    const double l = (mx + mn) / 2.0;
    return {HexHue(r, g, b), d == 0.0 ? 0.0 : d / (1.0 - std::fabs(2.0 * l - 1.0)), l};
}

D3 HexHsv(double r, double g, double b) {
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    return {HexHue(r, g, b), mx == 0.0 ? 0.0 : (mx - mn) / mx, mx};
}

// Walks the six sectors of the hue circle: one component is at full chroma, one at zero and x
// ramps between them, then m lifts all three. Hue 1/12 gives h6 = 0.5 and x = half the chroma, an
// orange. The first fmod takes hue 1 back to sector 0.
D3 HexRamp(double h, double chroma, double m) {
    const double h6 = std::fmod(h, 1.0) * 6.0;
    const double x = chroma * (1.0 - std::fabs(std::fmod(h6, 2.0) - 1.0));
    D3 c{0, 0, 0};
    switch (static_cast<int>(h6)) {
        case 0: c = {chroma, x, 0}; break;
        case 1: c = {x, chroma, 0}; break;
        case 2: c = {0, chroma, x}; break;
        case 3: c = {0, x, chroma}; break;
        case 4: c = {x, 0, chroma}; break;
        default: c = {chroma, 0, x}; break;
    }
    return {c.a + m, c.b + m, c.c + m};
}

// The chroma is centred on the lightness: l = 0.75 with s = 1 gives chroma 0.5 and m = 0.5, so the
// components run from 0.5 to 1.
D3 HexFromHsl(double h, double s, double l) {
    const double chroma = (1.0 - std::fabs(2.0 * l - 1.0)) * s;
    return HexRamp(h, chroma, l - chroma / 2.0);
}

D3 HexFromHsv(double h, double s, double v) { return HexRamp(h, v * s, v - v * s); }

double HueDistance(double a, double b) {
    const double d = std::fabs(a - b);
    return std::min(d, 1.0 - d);
}

constexpr double kTol = 1e-5;

// Every colour of a 17-step grid over the unit cube, ties and greys included.
template <class F>
void ForGrid(F f) {
    // Sixteenths are exact in float, so equal steps are true ties; 17 values per axis make 4913
    // colours.
    for (int r = 0; r <= 16; ++r)
        for (int g = 0; g <= 16; ++g)
            for (int b = 0; b <= 16; ++b) f(Color(r / 16.0f, g / 16.0f, b / 16.0f));
}

TEST(ColourSpaces, ForwardAgreesWithHexcone) {
    ForGrid([](const Color& c) {
        SCOPED_TRACE(testing::Message() << "colour " << c.r << " " << c.g << " " << c.b);
        const HSL hsl = ColorToHsl(c);
        const D3 wl = HexHsl(c.r, c.g, c.b);
        EXPECT_LE(HueDistance(hsl.h, wl.a), kTol);
        // The range has to be checked separately: a hue of 1.5 against 0 would give HueDistance
        // -0.5, which passes any tolerance.
        EXPECT_GE(hsl.h, 0.0f);
        EXPECT_LE(hsl.h, 1.0f);
        EXPECT_NEAR(hsl.s, wl.b, kTol);
        EXPECT_NEAR(hsl.l, wl.c, kTol);
        const HSV hsv = ColorToHsv(c);
        const D3 wv = HexHsv(c.r, c.g, c.b);
        EXPECT_LE(HueDistance(hsv.h, wv.a), kTol);
        EXPECT_GE(hsv.h, 0.0f);
        EXPECT_LE(hsv.h, 1.0f);
        EXPECT_NEAR(hsv.s, wv.b, kTol);
        EXPECT_NEAR(hsv.v, wv.c, kTol);
    });
}

TEST(ColourSpaces, BackwardAgreesWithHexcone) {
    // Hue runs in 24ths up to and including 1, so every fourth step falls on a sector boundary.
    // Rounding may put the two sides in neighbouring sectors there, which is harmless because the
    // ramp is continuous.
    for (int h = 0; h <= 24; ++h)
        for (int s = 0; s <= 10; ++s)
            for (int x = 0; x <= 10; ++x) {
                const float H = h / 24.0f, S = s / 10.0f, X = x / 10.0f;
                SCOPED_TRACE(testing::Message() << "triple " << H << " " << S << " " << X);
                const Color l = HslToColor({H, S, X});
                const D3 wl = HexFromHsl(H, S, X);
                EXPECT_NEAR(l.r, wl.a, kTol);
                EXPECT_NEAR(l.g, wl.b, kTol);
                EXPECT_NEAR(l.b, wl.c, kTol);
                const Color v = HsvToColor({H, S, X});
                const D3 wv = HexFromHsv(H, S, X);
                EXPECT_NEAR(v.r, wv.a, kTol);
                EXPECT_NEAR(v.g, wv.b, kTol);
                EXPECT_NEAR(v.b, wv.c, kTol);
            }
}

TEST(ColourSpaces, RoundTripsReturnTheColour) {
    ForGrid([](const Color& c) {
        SCOPED_TRACE(testing::Message() << "colour " << c.r << " " << c.g << " " << c.b);
        // A grey comes back whatever hue it was given, because its saturation is 0.
        const Color l = HslToColor(ColorToHsl(c));
        const Color v = HsvToColor(ColorToHsv(c));
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(l[i], c[i], kTol);
            EXPECT_NEAR(v[i], c[i], kTol);
        }
    });
}

TEST(ColourSpaces, CornerValuesAreExact) {
    struct Case {
        // Holds __LINE__ of the table row, so that a failure in the shared loop names its case.
        int line;
        Color c;
        HSL hsl;
        HSV hsv;
    };
    const float third = 1.0f / 3.0f, twelfth = 1.0f / 12.0f;
    const Case cases[] = {
        {__LINE__, Color(0.5f, 0.5f, 0.5f), {0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.5f}},
        {__LINE__, Color(0.0f, 0.0f, 0.0f), {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {__LINE__, Color(0.0f, 1.0f, 0.0f), {third, 1.0f, 0.5f}, {third, 1.0f, 1.0f}},
        {__LINE__, Color(1.0f, 0.5f, 0.0f), {twelfth, 1.0f, 0.5f}, {twelfth, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case at line " << c.line);
        const HSL l = ColorToHsl(c.c);
        EXPECT_EQ(l.h, c.hsl.h);
        EXPECT_EQ(l.s, c.hsl.s);
        EXPECT_EQ(l.l, c.hsl.l);
        const HSV v = ColorToHsv(c.c);
        EXPECT_EQ(v.h, c.hsv.h);
        EXPECT_EQ(v.s, c.hsv.s);
        EXPECT_EQ(v.v, c.hsv.v);
    }

    EXPECT_EQ(HslToColor({0.0f, 1.0f, 0.5f}), Color(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(HslToColor({third, 1.0f, 0.5f}), Color(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(HslToColor({2.0f * third, 1.0f, 0.5f}), Color(0.0f, 0.0f, 1.0f));
    for (float h : {0.0f, 0.1f, 0.5f, 0.77f, 1.0f})
        for (float l : {0.0f, 0.3f, 0.5f, 0.9f, 1.0f}) EXPECT_EQ(HslToColor({h, 0.0f, l}), Color(l, l, l)) << h << " " << l;
    for (float s : {0.0f, 0.4f, 1.0f})
        for (float v : {0.0f, 0.6f, 1.0f}) {
            // A whole turn must give the very bits of hue 0, not merely a near colour.
            const Color a = HsvToColor({1.0f, s, v}), b = HsvToColor({0.0f, s, v});
            EXPECT_TRUE(SameBits(a.r, b.r) && SameBits(a.g, b.g) && SameBits(a.b, b.b)) << s << " " << v;
        }
    // Infinite saturations: lightness 0 or 1, or value 0, with distinct components.
    EXPECT_EQ(ColorToHsl(Color(-1.0f, 1.0f, 0.5f)).s, std::numeric_limits<float>::infinity());
    // The largest component is 0 and the smallest -1, so the saturation is 1 / 0. HexHsv would
    // answer 0 here, which is why the expected value is written out.
    EXPECT_EQ(ColorToHsv(Color(-1.0f, 0.0f, -0.5f)).s, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(ColorToHsv(Color(std::nanf(""), 0.25f, 0.0f)).h));
}

// Colours anywhere, NaN and infinity included, and triples over the hue circle with saturations
// and lightnesses outside 0..1: the conversions and the reference must agree to the last bit.
TEST(ColourSpaces, MatchTheReferenceBitForBit) {
    std::mt19937 rng(7u);
    std::uniform_real_distribution<float> wide(-2.0f, 3.0f), unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> pick(0, 19);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Of 20 equally likely picks, six give a special value, three a number from -2 to 3 and eleven
    // one from the unit range.
    auto component = [&]() -> float {
        switch (pick(rng)) {
            case 0: return 0.0f;
            case 1: return 1.0f;
            case 2: return -0.0f;
            case 3: return nan;
            case 4: return inf;
            case 5: return -inf;
            case 6: case 7: case 8: return wide(rng);
            default: return unit(rng);
        }
    };
    int failures = 0;
    // A pass can record two failures, one per direction, so the loop stops after at most 11.
    for (int i = 0; i < 200000 && failures < 10; ++i) {
        Color c(component(), component(), component());
        // Random components seldom tie, so ties are forced, each in a fifth of the passes. The
        // second copy reads the b the first may have set, so when both happen all three components
        // are equal.
        if (pick(rng) < 4) c.b = c.r;
        if (pick(rng) < 4) c.g = c.b;
        const HSL l = ColorToHsl(c);
        const HSV v = ColorToHsv(c);
        const txref::Triple rl = txref::RgbToHsl(c), rv = txref::RgbToHsv(c);
        // Ordinary equality would not do: NaN differs from itself, and 0 equals -0. The
        // reference's x is lightness in rl and value in rv.
        if (!(SameBits(l.h, rl.h) && SameBits(l.s, rl.s) && SameBits(l.l, rl.x) && SameBits(v.h, rv.h) &&
              SameBits(v.s, rv.s) && SameBits(v.v, rv.x))) {
            ++failures;
            ADD_FAILURE() << "colour (" << c.r << ", " << c.g << ", " << c.b << "): hsl (" << l.h << ", " << l.s << ", "
                          << l.l << ") reference (" << rl.h << ", " << rl.s << ", " << rl.x << "); hsv (" << v.h << ", "
                          << v.s << ", " << v.v << ") reference (" << rv.h << ", " << rv.s << ", " << rv.x << ")";
        }

        // One hue in twenty is exactly 0 or 1, the ends where the circle closes. Saturation and
        // the third component each leave the unit range's generator for the wide one a quarter of
        // the time.
        const float H = pick(rng) == 0 ? (pick(rng) < 10 ? 0.0f : 1.0f) : unit(rng);
        const float S = pick(rng) < 15 ? unit(rng) : wide(rng), X = pick(rng) < 15 ? unit(rng) : wide(rng);
        const Color bl = HslToColor({H, S, X}), bv = HsvToColor({H, S, X});
        const Color rbl = txref::HslToRgb({H, S, X}), rbv = txref::HsvToRgb({H, S, X});
        if (!(SameBits(bl.r, rbl.r) && SameBits(bl.g, rbl.g) && SameBits(bl.b, rbl.b) && SameBits(bv.r, rbv.r) &&
              SameBits(bv.g, rbv.g) && SameBits(bv.b, rbv.b))) {
            ++failures;
            ADD_FAILURE() << "triple (" << H << ", " << S << ", " << X << "): from hsl (" << bl.r << ", " << bl.g << ", "
                          << bl.b << ") reference (" << rbl.r << ", " << rbl.g << ", " << rbl.b << "); from hsv ("
                          << bv.r << ", " << bv.g << ", " << bv.b << ") reference (" << rbv.r << ", " << rbv.g << ", "
                          << rbv.b << ")";
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
