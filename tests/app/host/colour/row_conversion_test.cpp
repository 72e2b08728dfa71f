// The conversions of a grade in a working space: on the source as the map reads it, per sample and
// per row alike, and on the rows the renderer stores, with alpha carried through unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "app/host/colour/colour_spaces.h"
#include "app/host/colour/converted_map.h"
#include "app/host/colour/lut_bake.h"
#include "platform/maps/bitmap_map.h"
#include "platform/render/render.h"

namespace {

const std::string kShipped = std::string(TX_BUILD_DIR) + "/share/tintrix/tintrix.ocio";

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A small picture with a NaN and an infinity among its colours, alpha varying.
std::vector<float> Picture(int w, int h) {
    std::vector<float> p;
    for (int i = 0; i < w * h; ++i) {
        p.push_back(0.05f * static_cast<float>(i % 23));
        p.push_back(1.5f - 0.07f * static_cast<float>(i % 17));
        p.push_back(0.3f + 0.01f * static_cast<float>(i % 5));
        p.push_back(static_cast<float>(i % 9) / 8.0f);
    }
    p[4 * 3 + 1] = std::numeric_limits<float>::quiet_NaN();
    p[4 * 7 + 0] = std::numeric_limits<float>::infinity();
    return p;
}

TEST(RowConversion, SamplesRowsAndTheRendererAgreeAndAlphaPassesThrough) {
    auto config = ColourConfig::Load(kShipped, {});
    const auto into = config->Conversion("sRGB - Texture", "ACEScg");
    const auto back = config->Conversion("ACEScg", "ACES2065-1");
    const int w = 11, h = 5;
    const std::vector<float> picture = Picture(w, h);
    std::string error;
    BitmapMap* bitmap = BitmapMap::FromPixels(w, h, 4, picture.data(), "picture", error);
    ASSERT_TRUE(bitmap) << error;
    auto* converted = new ConvertedMap(bitmap, into);

    // What both conversions make of the picture, one pixel at a time.
    std::vector<float> expected = picture;
    for (int i = 0; i < w * h; ++i) {
        into->RunPacked(&expected[i * 4], 1, 4);
        back->RunPacked(&expected[i * 4], 1, 4);
    }
    for (int channels : {4, 3}) {
        SCOPED_TRACE(channels);
        std::vector<float> pixels(static_cast<std::size_t>(w) * h * channels);
        RenderJob job;
        job.map = converted;
        job.width = w;
        job.height = h;
        job.channels = channels;
        job.pixels = pixels.data();
        job.threads = 2;
        job.afterRow = back.get();
        RenderImage(job);
        for (int i = 0; i < w * h; ++i)
            for (int c = 0; c < channels; ++c) {
                const float got = pixels[static_cast<std::size_t>(i) * channels + c];
                const float want = c == 3 ? picture[i * 4 + 3] : expected[i * 4 + c];
                EXPECT_TRUE(SameBits(got, want) || (std::isnan(got) && std::isnan(want)))
                    << "pixel " << i << " channel " << c << ": " << got << ", one at a time " << want;
            }
    }
    // Sample by sample, as a map without rows would ask.
    ShadeContext sc;
    SampleSpan span;
    span.width = w;
    span.height = h;
    span.y = 2;
    span.count = 1;
    span.sc = &sc;
    for (int x = 0; x < w; ++x) {
        span.x0 = x;
        PrepareSample(sc, span, 0);
        const AColor c = converted->EvalColor(sc);
        const float* want = &picture[(2 * w + x) * 4];
        std::vector<float> one(want, want + 4);
        into->RunPacked(one.data(), 1, 4);
        EXPECT_TRUE(SameBits(c.r, one[0]) && SameBits(c.g, one[1]) && SameBits(c.b, one[2]) && SameBits(c.a, want[3]))
            << "sample " << x;
    }
    converted->DeleteMe();
}

TEST(LogShaper, SpansTheDomainAndInvertsItself) {
    struct Case {
        double lo, hi;
    } cases[] = {{0.0, 1.0}, {0.0, 16.0}, {-0.5, 64.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hi);
        const LogShaper s(c.lo, c.hi);
        EXPECT_NEAR(s.ToLattice(c.lo), 0.0, 1e-12);
        EXPECT_NEAR(s.ToLattice(c.hi), 1.0, 1e-12);
        for (double v : {0.0, 0.125, 0.5, 0.9, 1.0}) EXPECT_NEAR(s.ToLattice(s.FromLattice(v)), v, 1e-12);
        // More of the lattice for the lower half of the domain than a linear one gives it.
        EXPECT_GT(s.ToLattice(0.5 * (c.lo + c.hi)), 0.5);
    }
}

}  // namespace
