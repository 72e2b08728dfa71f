#include "platform/render/render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <type_traits>
#include <vector>
#include "platform/render/span.h"
#include "platform/render/vector_isa.h"
#include "platform/render/worker_pool.h"

namespace {

static_assert(sizeof(AColor) == 4 * sizeof(float) && std::is_trivially_copyable_v<AColor>,
              "a row of colours is copied as RGBA floats");

// True when some of `count` floats may not be finite. A sum of finite values is finite unless it
// overflows, and a NaN or an infinity makes it NaN or infinite; a sum that overflows only sends the
// values to the exact count. One add per eight values, into four sums that are separate variables:
// kept in an array, the compiler stored and reloaded them on every add, three times the cost of
// the loads.
__attribute__((always_inline)) inline bool SumsAreNotFinite(const float* values, std::size_t count) {
    typedef float Lanes __attribute__((vector_size(32)));
    Lanes s0 = {}, s1 = {}, s2 = {}, s3 = {};
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        Lanes v0, v1, v2, v3;
        std::memcpy(&v0, values + i, sizeof v0);
        std::memcpy(&v1, values + i + 8, sizeof v1);
        std::memcpy(&v2, values + i + 16, sizeof v2);
        std::memcpy(&v3, values + i + 24, sizeof v3);
        s0 += v0;
        s1 += v1;
        s2 += v2;
        s3 += v3;
    }
    const Lanes total = (s0 + s1) + (s2 + s3);
    float all = 0.0f;
    for (; i < count; ++i) all += values[i];
    for (int k = 0; k < 8; ++k) all += total[k];
    return !std::isfinite(all);
}

// The same loop built for AVX2 where the processor has it, chosen once: not by target_clones,
// whose resolver runs before a sanitizer's runtime is ready and crashes ThreadSanitizer's start.
__attribute__((target("avx2"))) bool SumsAreNotFiniteAvx2(const float* values, std::size_t count) {
    return SumsAreNotFinite(values, count);
}

bool MayHoldNonFinite(const float* values, std::size_t count) {
    static const bool avx2 = ProcessorVectorIsa() != VectorIsa::None;
    return avx2 ? SumsAreNotFiniteAvx2(values, count) : SumsAreNotFinite(values, count);
}

// Counts the pixels of a row (`stride` floats apart, the first `channels` of each stored) that are
// not finite.
void CountNonFinite(const float* row, int width, int stride, int channels, int y, NonFinitePixels& into) {
    if (!MayHoldNonFinite(row, static_cast<std::size_t>(width) * stride)) return;
    for (int x = 0; x < width; ++x) {
        bool nan = false, infinite = false;
        for (int c = 0; c < channels; ++c) {
            const float v = row[static_cast<std::size_t>(x) * stride + c];
            nan |= std::isnan(v);
            infinite |= std::isinf(v);
        }
        if (!nan && !infinite) continue;
        if (into.firstY < 0) {
            into.firstX = x;
            into.firstY = y;
        }
        ++(nan ? into.nan : into.infinite);
    }
}

void StoreRgb(const AColor* colours, int width, float* row) {
    for (int x = 0; x < width; ++x) {
        float* p = row + static_cast<std::size_t>(x) * 3;
        p[0] = colours[x].r;
        p[1] = colours[x].g;
        p[2] = colours[x].b;
    }
}

// StoreRgb, and whether some of the colours (alpha included) may not be finite, as
// MayHoldNonFinite tells: the colours are added as they are stored, two sums of whole colours.
bool StoreRgbMayHoldNonFinite(const AColor* colours, int width, float* row) {
    typedef float Quad __attribute__((vector_size(16)));
    Quad s0 = {}, s1 = {};
    int x = 0;
    for (; x + 2 <= width; x += 2) {
        Quad c0, c1;
        std::memcpy(&c0, &colours[x], sizeof c0);
        std::memcpy(&c1, &colours[x + 1], sizeof c1);
        s0 += c0;
        s1 += c1;
        float* p = row + static_cast<std::size_t>(x) * 3;
        p[0] = c0[0];
        p[1] = c0[1];
        p[2] = c0[2];
        p[3] = c1[0];
        p[4] = c1[1];
        p[5] = c1[2];
    }
    if (x < width) {
        Quad c;
        std::memcpy(&c, &colours[x], sizeof c);
        s0 += c;
        float* p = row + static_cast<std::size_t>(x) * 3;
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
    }
    const Quad total = s0 + s1;
    return !std::isfinite((total[0] + total[1]) + (total[2] + total[3]));
}

// A row through the map's span evaluation (sample by sample for a map without one); `colours`
// holds width colours, the thread's own, made once, for RGB rows and
// rows handed to the job's writeRow.
void RenderRow(const RenderJob& job, ShadeContext& sc, SpanScratch& scratch, AColor* colours, int y,
               NonFinitePixels& nonFinite) {
    SampleSpan span;
    span.width = job.gridWidth > 0 ? job.gridWidth : job.width;
    span.height = job.gridHeight > 0 ? job.gridHeight : job.height;
    span.y = job.gridY + y;
    span.x0 = job.gridX;
    span.count = job.width;
    span.sc = &sc;
    span.scratch = &scratch;
    if (job.writeRow) {
        EvalColorSpan(job.map, span, colours);
        if (job.afterRow) job.afterRow->Run(colours, job.width);
        if (job.nonFinite) CountNonFinite(&colours[0].r, job.width, 4, job.channels, y, nonFinite);
        job.writeRow(y, colours);
        return;
    }
    float* row = job.pixels + static_cast<std::size_t>(y) * job.width * job.channels;
    if (job.channels == 4) {
        // RGBA rows are the colours themselves: written in place, no copy.
        auto* rgba = reinterpret_cast<AColor*>(row);
        EvalColorSpan(job.map, span, rgba);
        if (job.afterRow) job.afterRow->Run(rgba, job.width);
        if (job.nonFinite) CountNonFinite(row, job.width, 4, 4, y, nonFinite);
        return;
    }
    EvalColorSpan(job.map, span, colours);
    if (job.afterRow) job.afterRow->Run(colours, job.width);
    if (!job.nonFinite) {
        StoreRgb(colours, job.width, row);
        return;
    }
    // The colours are summed as they are copied, while they are in the cache, rather than read
    // again from the row stored; only a row whose sum is not finite is looked at pixel by pixel.
    if (StoreRgbMayHoldNonFinite(colours, job.width, row)) CountNonFinite(row, job.width, 3, 3, y, nonFinite);
}

// The rows of a render as shares for `threads` threads to take one after another, larger first:
// each round of `threads` shares holds half the rows left, down to shares of one row for the
// last. Taking a row at a time, 15 threads each taking a 512-pixel row every 2 us kept the one
// counter they take them from going between the processors; shares that shrink take it about
// a tenth as often, and the last shares, one row each, still end the threads together.
class RowShares {
public:
    RowShares(int rows, int threads) {
        const int perRound = std::max(1, threads);
        int row = 0, share = 0;
        while (row < rows && rounds_count_ < kMostRounds - 1) {
            const int left = rows - row;
            const int size = rounds_count_ == kMostRounds - 2 ? 1 : std::max(1, left / (2 * perRound));
            const int count = size == 1 ? left : perRound;
            rounds_[rounds_count_] = Round{share, row, size};
            ++rounds_count_;
            share += count;
            row += count * size;
        }
        // A share past the last takes no row.
        rounds_[rounds_count_] = Round{share, rows, 0};
        shares_ = share;
    }
    int Count() const { return shares_; }
    // The rows [first, end) of share `index` (none past the last).
    void Rows(int index, int& first, int& end) const {
        if (index >= shares_) {
            first = end = rounds_[rounds_count_].firstRow;
            return;
        }
        int r = 0;
        while (rounds_[r + 1].firstShare <= index) ++r;
        const Round& round = rounds_[r];
        first = round.firstRow + (index - round.firstShare) * round.size;
        end = std::min(first + round.size, rounds_[r + 1].firstRow);
    }

private:
    struct Round {
        int firstShare, firstRow, size;
    };
    // Rounds halve the rows left, so 40 are more than any picture's height needs.
    static constexpr int kMostRounds = 40;
    Round rounds_[kMostRounds] = {};
    int rounds_count_ = 0, shares_ = 0;
};

}  // namespace

void NonFinitePixels::Merge(const NonFinitePixels& other) {
    nan += other.nan;
    infinite += other.infinite;
    if (other.firstY >= 0 && (firstY < 0 || other.firstY < firstY || (other.firstY == firstY && other.firstX < firstX))) {
        firstX = other.firstX;
        firstY = other.firstY;
    }
}

void RenderImage(const RenderJob& job) {
    Interval valid = FOREVER;
    job.map->Update(job.time, valid);  // before any thread starts, as the host's renderer does
    // No thread gets less than a floor of pixels, nor a share of no row at all.
    const long long pixels = static_cast<long long>(job.width) * job.height;
    const long long fed = std::max(1LL, pixels / kMinPixelsPerThread);
    const int threads = static_cast<int>(std::max(1LL, std::min({static_cast<long long>(job.threads), fed,
                                                                  static_cast<long long>(job.height)})));
    const RowShares shares(job.height, threads);
    // Every thread takes its shares from this counter: on a line of its own, so that taking a share
    // does not also take from the other threads the line holding the job and the closure they read.
    struct alignas(128) ShareCounter {
        std::atomic<int> next{0};
    } shareCounter;
    std::atomic<int>& nextShare = shareCounter.next;
    std::atomic<int> rowsDone{0};
    // The first failure of any thread (a map that throws, a progress report that does): the others
    // take no further row, and it reaches the caller once they have stopped, so that a render
    // that fails never passes for a whole one.
    std::atomic<bool> failing{false};
    std::exception_ptr failure;
    // Each thread counts into its own record; the records are merged once, as each thread ends.
    std::mutex merging;
    NonFinitePixels nonFinite;
    // Every thread, the caller's included, takes the next row until none is left; the caller also
    // reports progress between its rows.
    auto work = [&](int worker) {
        try {
            const bool reports = worker == 0 && job.progress;
            ShadeContext sc;
            sc.SetTime(job.time);
            sc.SetInMtlEditor(job.inMtlEditor ? TRUE : FALSE);
            // A thread's row buffers outlive the render: the pool's threads serve render after
            // render, and buffers made afresh each time would be allocated and faulted in again
            // each time.
            thread_local SpanScratch scratch;
            thread_local std::vector<AColor> colours;
            if (colours.size() < static_cast<std::size_t>(job.width))
                colours.resize(static_cast<std::size_t>(job.width));
            NonFinitePixels mine;
            for (int share; (share = nextShare.fetch_add(1, std::memory_order_relaxed)) < shares.Count();) {
                int first, end;
                shares.Rows(share, first, end);
                // A failure elsewhere stops this thread at its next row, not at its next share.
                for (int y = first; y < end && !failing.load(std::memory_order_relaxed); ++y) {
                    RenderRow(job, sc, scratch, colours.data(), y, mine);
                    // Rows are counted only for a report: a counter every thread writes costs the
                    // rows of a small frame more than they are worth.
                    if (job.progress) {
                        const int done = rowsDone.fetch_add(1, std::memory_order_relaxed) + 1;
                        if (reports && (done & 15) == 0) job.progress(done);
                    }
                }
            }
            if (job.nonFinite && mine.Count() > 0) {
                std::lock_guard<std::mutex> lock(merging);
                nonFinite.Merge(mine);
            }
        } catch (...) {
            nextShare.store(shares.Count(), std::memory_order_relaxed);
            if (!failing.exchange(true)) failure = std::current_exception();
        }
    };
    RunOnWorkers(threads, work);
    if (failure) std::rethrow_exception(failure);
    if (job.nonFinite) *job.nonFinite = nonFinite;
    if (job.progress) job.progress(job.height);
}
