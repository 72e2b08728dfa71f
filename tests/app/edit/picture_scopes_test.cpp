// The scopes' counting: the bin of every kind of value, non-finite values apart, and the same
// counts however many threads share the rows.
#include "app/edit/picture_scopes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Only red varies between pixels: green and blue are 0 and alpha is 1, so whatever changes in the
// red or luma counts comes from the value under test.
OutputImage Row(const std::vector<float>& reds) {
    OutputImage image;
    image.width = static_cast<int>(reds.size());
    image.height = 1;
    image.channels = 4;
    for (float r : reds)
        for (float v : {r, 0.0f, 0.0f, 1.0f}) image.pixels.push_back(v);
    return image;
}

TEST(PictureScopes, CountsAFiniteValueInBinFloorOf256TimesItHeldToTheEnds) {
    struct Case {
        float v;
        int bin;  // -1: not counted, a non-finite value
    };
    // The largest float under 1/256. Scaling by 256 is exact, so it gives just under 1 and floors
    // to bin 0, while 1/256 itself gives bin 1.
    const float below = std::nextafter(1.0f / 256.0f, 0.0f);
    // 1.0 times 256 is 256, one past the last bin, and must be held to 255. The largest finite
    // floats overflow to infinity if scaled in single precision, yet they still count as finite,
    // in the end bins.
    const Case cases[] = {
        {-1.0f, 0}, {-0.0f, 0}, {0.0f, 0}, {below, 0}, {1.0f / 256.0f, 1}, {0.5f, 128},
        {std::nextafter(1.0f, 0.0f), 255}, {255.0f / 256.0f, 255}, {1.0f, 255}, {2.0f, 255},
        {std::numeric_limits<float>::max(), 255}, {-std::numeric_limits<float>::max(), 0},
        {kNaN, -1}, {kInf, -1}, {-kInf, -1},
    };
    for (const Case& c : cases) {
        const PictureScopes s = ComputeScopes(Row({c.v}), 1);
        const auto& red = s.histogram[0];
        // Summing the whole histogram also catches a value counted twice or in a second bin.
        EXPECT_EQ(std::accumulate(red.begin(), red.end(), std::uint64_t{0}), c.bin < 0 ? 0u : 1u) << c.v;
        if (c.bin >= 0) {
            EXPECT_EQ(red[c.bin], 1u) << c.v;
        }
        EXPECT_EQ(s.nonFinite[0], c.bin < 0 ? 1u : 0u) << c.v;
        // Luma takes red's NaN and infinities with it.
        EXPECT_EQ(s.nonFinite[3], c.bin < 0 ? 1u : 0u) << c.v;
        // Holds for the non-finite reds too: a bad red must not drop its pixel's green.
        EXPECT_EQ(s.histogram[1][0], 1u) << "green is 0";
    }
}

TEST(PictureScopes, LumaIsTheBt709WeightingInSinglePrecision) {
    // The comparison is exact and float addition is not associative, so the grouping matters.
    EXPECT_EQ(ScopeLuma(1.0f, 1.0f, 1.0f), (0.2126f + 0.7152f) + 0.0722f);
    OutputImage image;
    image.width = 3;
    image.height = 1;
    image.channels = 3;
    // One pure primary per pixel makes each luma a single weight: bins 54, 183 and 18, all
    // different, so each holds exactly one.
    image.pixels = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    const PictureScopes s = ComputeScopes(image, 1);
    EXPECT_EQ(s.histogram[3][static_cast<int>(0.2126f * 256.0f)], 1u);
    EXPECT_EQ(s.histogram[3][static_cast<int>(0.7152f * 256.0f)], 1u);
    EXPECT_EQ(s.histogram[3][static_cast<int>(0.0722f * 256.0f)], 1u);
}

TEST(PictureScopes, GiveTheSameCountsOnAnyNumberOfThreads) {
    OutputImage image;
    // 517 rows divide evenly by none of the thread counts below, so the shares are unequal.
    image.width = 301;
    image.height = 517;
    image.channels = 4;
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    // 97 is odd, so the NaNs move through all four channels; the other values run from -0.1 to
    // 1.1, past both ends.
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = i % 97 == 0 ? kNaN : static_cast<float>((i * 7919) % 1201) / 1000.0f - 0.1f;
    const PictureScopes one = ComputeScopes(image, 1);
    // Red, green and blue only; luma, at index 3, would add a fourth count per pixel.
    std::uint64_t counted = 0;
    for (int c = 0; c < 3; ++c)
        counted += std::accumulate(one.histogram[c].begin(), one.histogram[c].end(), std::uint64_t{0}) + one.nonFinite[c];
    EXPECT_EQ(counted, 3u * image.width * image.height);
    EXPECT_GT(one.nonFinite[0], 0u);
    for (int threads : {2, 3, 8, 64}) {
        const PictureScopes many = ComputeScopes(image, threads);
        EXPECT_EQ(many.histogram, one.histogram) << threads;
        EXPECT_EQ(many.nonFinite, one.nonFinite) << threads;
        EXPECT_EQ(many.parade, one.parade) << threads;
        EXPECT_EQ(many.vectorscope, one.vectorscope) << threads;
    }
    // Every finite channel value lands in the parade once; the vectorscope takes wholly finite pixels.
    EXPECT_EQ(std::accumulate(one.parade.begin(), one.parade.end(), std::uint64_t{0}),
              counted - one.nonFinite[0] - one.nonFinite[1] - one.nonFinite[2]);
    // Fewer than the 301 pixels across, so some image columns share a parade column.
    EXPECT_EQ(one.paradeColumns, 256);
}

}  // namespace
