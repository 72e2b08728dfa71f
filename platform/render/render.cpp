#include "platform/render/render.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <type_traits>
#include <vector>
#include "platform/render/span.h"
#include "platform/render/worker_pool.h"

namespace {

static_assert(sizeof(AColor) == 4 * sizeof(float) && std::is_trivially_copyable_v<AColor>,
              "a row of colours is copied as RGBA floats");

// A row through the map's span evaluation (sample by sample for a map without one); `colours`
// holds width colours, the thread's own, made once, for RGB rows and
// rows handed to the job's writeRow.
void RenderRow(const RenderJob& job, ShadeContext& sc, SpanScratch& scratch, AColor* colours, int y) {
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
        job.writeRow(y, colours);
        return;
    }
    float* row = job.pixels + static_cast<std::size_t>(y) * job.width * job.channels;
    if (job.channels == 4) {
        // RGBA rows are the colours themselves: written in place, no copy.
        auto* rgba = reinterpret_cast<AColor*>(row);
        EvalColorSpan(job.map, span, rgba);
        if (job.afterRow) job.afterRow->Run(rgba, job.width);
        return;
    }
    EvalColorSpan(job.map, span, colours);
    if (job.afterRow) job.afterRow->Run(colours, job.width);
    for (int x = 0; x < job.width; ++x) {
        float* p = row + static_cast<std::size_t>(x) * 3;
        p[0] = colours[x].r;
        p[1] = colours[x].g;
        p[2] = colours[x].b;
    }
}

}  // namespace

void RenderImage(const RenderJob& job) {
    Interval valid = FOREVER;
    job.map->Update(job.time, valid);  // before any thread starts, as the host's renderer does
    // No thread gets less than a floor of pixels, nor a share of no row at all.
    const long long pixels = static_cast<long long>(job.width) * job.height;
    const long long fed = std::max(1LL, pixels / kMinPixelsPerThread);
    const int threads = static_cast<int>(std::max(1LL, std::min({static_cast<long long>(job.threads), fed,
                                                                  static_cast<long long>(job.height)})));
    std::atomic<int> nextRow{0};
    std::atomic<int> rowsDone{0};
    // The first failure of any thread (a map that throws, a progress report that does): the others
    // take no further row, and it reaches the caller once they have stopped, so that a render
    // that fails never passes for a whole one.
    std::atomic<bool> failing{false};
    std::exception_ptr failure;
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
            for (int y; (y = nextRow.fetch_add(1, std::memory_order_relaxed)) < job.height;) {
                RenderRow(job, sc, scratch, colours.data(), y);
                // Rows are counted only for a report: a counter every thread writes costs the
                // rows of a small frame more than they are worth.
                if (job.progress) {
                    const int done = rowsDone.fetch_add(1, std::memory_order_relaxed) + 1;
                    if (reports && (done & 15) == 0) job.progress(done);
                }
            }
        } catch (...) {
            nextRow.store(job.height, std::memory_order_relaxed);
            if (!failing.exchange(true)) failure = std::current_exception();
        }
    };
    RunOnWorkers(threads, work);
    if (failure) std::rethrow_exception(failure);
    if (job.progress) job.progress(job.height);
}
