// A render that fails on any thread fails as a whole: what the map (or a progress report) throws
// reaches RenderImage's caller, whichever thread met it and however many threads share the rows,
// and the pool's threads serve the next render as before.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/maps/constant_map.h"
#include "platform/render/render.h"

namespace {

// A constant colour whose row `failRow` throws; the rows it was asked for are counted.
class FailingRowMap : public ConstantMap {
public:
    FailingRowMap(int failRow, AColor c) : ConstantMap(c), failRow_(failRow) {}
    void EvalColorSpan(const SampleSpan& span, AColor* out) override {
        rows_.fetch_add(1, std::memory_order_relaxed);
        if (span.y == failRow_) throw std::runtime_error("row " + std::to_string(span.y) + " failed");
        ConstantMap::EvalColorSpan(span, out);
    }
    int Rows() const { return rows_.load(); }

private:
    const int failRow_;
    std::atomic<int> rows_{0};
};

struct FailureCase {
    int threads;
    int failRow;          // -1: no row of the map fails
    int failAfterRows;    // a progress report throws once it is told of this many rows; 0: none
    int channels;
};

class RenderFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RenderFailure, ReachesTheCallerAndTheNextRenderIsWhole) {
    const FailureCase c = GetParam();
    constexpr int kWidth = 300, kHeight = 400;  // enough pixels for every thread of the case
    std::vector<float> pixels(static_cast<std::size_t>(kWidth) * kHeight * c.channels, -1.0f);
    FailingRowMap failing(c.failRow, AColor(0.25f, 0.5f, 0.75f, 1.0f));
    RenderJob job;
    job.map = &failing;
    job.width = kWidth;
    job.height = kHeight;
    job.channels = c.channels;
    job.pixels = pixels.data();
    job.threads = c.threads;
    if (c.failAfterRows > 0)
        job.progress = [&](int rows) {
            if (rows >= c.failAfterRows) throw std::runtime_error("cancelled");
        };
    const std::string expected = c.failRow >= 0 ? "row " + std::to_string(c.failRow) + " failed" : "cancelled";
    try {
        RenderImage(job);
        ADD_FAILURE() << "the render did not fail";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), expected);
    }
    EXPECT_LE(failing.Rows(), kHeight);

    // The same threads render the next job in full.
    ConstantMap good(AColor(0.125f, 0.375f, 0.625f, 0.875f));
    job.map = &good;
    job.progress = {};
    RenderImage(job);
    const float want[4] = {0.125f, 0.375f, 0.625f, 0.875f};
    int wrong = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) wrong += pixels[i] != want[i % c.channels];
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderFailure,
                         ::testing::Values(FailureCase{1, 0, 0, 4}, FailureCase{1, 399, 0, 3}, FailureCase{2, 0, 0, 4},
                                           FailureCase{4, 201, 0, 4}, FailureCase{7, 399, 0, 3},
                                           FailureCase{16, 57, 0, 4}, FailureCase{1, -1, 32, 4},
                                           FailureCase{5, -1, 64, 3}, FailureCase{16, -1, 16, 4}));

}  // namespace
