// The threads of a render share its rows out among themselves: every row is rendered once, by one
// thread, whatever the size of the picture and the number of threads.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/maps/constant_map.h"
#include "platform/render/render.h"

namespace {

// A constant colour that counts how often each row is asked for.
class RowCountingMap : public ConstantMap {
public:
    explicit RowCountingMap(int rows) : ConstantMap(AColor(0.25f, 0.5f, 0.75f, 1.0f)), asked_(rows) {}
    void EvalColorSpan(const SampleSpan& span, AColor* out) override {
        asked_[static_cast<std::size_t>(span.y)].fetch_add(1, std::memory_order_relaxed);
        ConstantMap::EvalColorSpan(span, out);
    }
    int Asked(int row) const { return asked_[static_cast<std::size_t>(row)].load(); }

private:
    std::vector<std::atomic<int>> asked_;
};

struct SharingCase {
    int width, height, threads;
};

class RowsShared : public ::testing::TestWithParam<SharingCase> {};

TEST_P(RowsShared, EveryRowOnce) {
    const SharingCase c = GetParam();
    RowCountingMap map(c.height);
    std::vector<float> pixels(static_cast<std::size_t>(c.width) * c.height * 4);
    RenderJob job;
    job.map = &map;
    job.width = c.width;
    job.height = c.height;
    job.pixels = pixels.data();
    job.threads = c.threads;
    RenderImage(job);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y)
        if (map.Asked(y) != 1) ++wrong;
    EXPECT_EQ(wrong, 0) << "rows asked for other than once";
}

INSTANTIATE_TEST_SUITE_P(Sizes, RowsShared,
                         ::testing::Values(SharingCase{1, 1, 1}, SharingCase{512, 512, 15}, SharingCase{512, 512, 4},
                                           SharingCase{64, 4097, 16}, SharingCase{16384, 7, 7},
                                           SharingCase{3000, 61, 13}, SharingCase{300, 1000, 3}));

}  // namespace
