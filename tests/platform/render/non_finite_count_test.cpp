// The render's count of pixels that are not finite agrees with a count made by looking at every
// pixel it stored, for each form of row (RGBA in place, RGB copied, handed to writeRow), on any
// number of threads, with rows of an odd width, and with finite values large enough that a row's
// sum overflows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/maps/bitmap_map.h"
#include "platform/render/render.h"

namespace {

enum class RowForm { Rgba, Rgb, WriteRow };

struct CountCase {
    const char* name;
    RowForm form;
    int threads;
    int width, height;
    // Where the values that are not finite go: pixel index, channel, value (in the source picture).
    std::vector<std::tuple<int, int, float>> marks;
    float fill = 0.5f;  // every other value
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The count made the slow way, from the values stored.
NonFinitePixels CountStored(const std::vector<float>& stored, int width, int height, int channels) {
    NonFinitePixels n;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool nan = false, inf = false;
            for (int c = 0; c < channels; ++c) {
                const float v = stored[(static_cast<std::size_t>(y) * width + x) * channels + c];
                nan |= std::isnan(v);
                inf |= std::isinf(v);
            }
            if (!nan && !inf) continue;
            if (n.firstY < 0) {
                n.firstX = x;
                n.firstY = y;
            }
            ++(nan ? n.nan : n.infinite);
        }
    return n;
}

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class NonFiniteCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(NonFiniteCount, AgreesWithEveryPixelStored) {
    const CountCase& c = GetParam();
    std::vector<float> source(static_cast<std::size_t>(c.width) * c.height * 4, c.fill);
    for (const auto& [pixel, channel, value] : c.marks) source[static_cast<std::size_t>(pixel) * 4 + channel] = value;
    std::string error;
    std::unique_ptr<BitmapMap> map(BitmapMap::FromPixels(c.width, c.height, 4, source.data(), "marked", error));
    ASSERT_TRUE(map) << error;

    const int channels = c.form == RowForm::Rgb ? 3 : 4;
    std::vector<float> stored(static_cast<std::size_t>(c.width) * c.height * channels);
    NonFinitePixels counted;
    RenderJob job;
    job.map = map.get();
    job.width = c.width;
    job.height = c.height;
    job.channels = channels;
    job.threads = c.threads;
    job.nonFinite = &counted;
    if (c.form == RowForm::WriteRow)
        job.writeRow = [&](int y, AColor* colours) {
            for (int x = 0; x < c.width; ++x) {
                float* p = &stored[(static_cast<std::size_t>(y) * c.width + x) * 4];
                p[0] = colours[x].r;
                p[1] = colours[x].g;
                p[2] = colours[x].b;
                p[3] = colours[x].a;
            }
        };
    else
        job.pixels = stored.data();
    RenderImage(job);

    const NonFinitePixels expected = CountStored(stored, c.width, c.height, channels);
    EXPECT_EQ(counted.nan, expected.nan);
    EXPECT_EQ(counted.infinite, expected.infinite);
    EXPECT_EQ(counted.firstX, expected.firstX);
    EXPECT_EQ(counted.firstY, expected.firstY);
    // The picture's own marks reach the result, so the comparison is not of two empty counts
    // (except where every mark lies in a channel the form does not store).
    bool stored_mark = !std::isfinite(c.fill);
    for (const auto& m : c.marks) stored_mark |= std::get<1>(m) < channels && !std::isfinite(std::get<2>(m));
    EXPECT_EQ(expected.Count() > 0, stored_mark);
}

// 64 x 1100 pixels: rows for four threads at least (a thread takes 16384 pixels at least).
const std::vector<std::tuple<int, int, float>> kScattered = {
    {64 * 5 + 7, 0, kNaN},   {64 * 5 + 8, 1, kInf},   {64 * 5 + 9, 2, -kInf}, {64 * 620 + 63, 3, kNaN},
    {64 * 1099, 0, kInf},    {64 * 1099, 2, kNaN},    {64 * 800 + 1, 1, kNaN}};
// An alpha that is not finite is stored only by the RGBA forms.
const std::vector<std::tuple<int, int, float>> kAlphaOnly = {{31 * 17 + 30, 3, kInf}};
// Finite values whose sums overflow, and no value that is not finite.
const std::vector<std::tuple<int, int, float>> kHuge = {{3, 0, 3.0e38f}, {4, 0, 3.0e38f}, {5, 1, -3.0e38f},
                                                        {6, 1, -3.0e38f}, {1000, 2, 3.4e38f}, {1001, 2, 3.4e38f}};

INSTANTIATE_TEST_SUITE_P(
    Cases, NonFiniteCount,
    ::testing::Values(CountCase{"rgba_1", RowForm::Rgba, 1, 64, 1100, kScattered},
                      CountCase{"rgba_3", RowForm::Rgba, 3, 64, 1100, kScattered},
                      CountCase{"rgb_1", RowForm::Rgb, 1, 64, 1100, kScattered},
                      CountCase{"rgb_3", RowForm::Rgb, 3, 64, 1100, kScattered},
                      CountCase{"write_row_3", RowForm::WriteRow, 3, 64, 1100, kScattered},
                      CountCase{"rgb_odd_width", RowForm::Rgb, 2, 31, 1100, kAlphaOnly},
                      CountCase{"rgba_odd_width", RowForm::Rgba, 2, 31, 1100, kAlphaOnly},
                      CountCase{"rgb_last_pixel_of_odd_row", RowForm::Rgb, 1, 31, 40, {{31 * 39 + 30, 1, kNaN}}},
                      CountCase{"rgba_sums_overflow", RowForm::Rgba, 2, 64, 1100, kHuge},
                      CountCase{"rgb_sums_overflow", RowForm::Rgb, 2, 64, 1100, kHuge},
                      CountCase{"rgb_all_infinite", RowForm::Rgb, 4, 64, 1100, {}, kInf}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

}  // namespace
