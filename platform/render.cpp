/*
 * Renders a map into a float image, one sample at the centre of each pixel. Threads draw row
 * numbers from a shared atomic counter, and RenderRow fills each row drawn. Rows do not overlap in
 * the pixel buffer, so the writes need no lock.
 */
#include "platform/render.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace {

void RenderRow(const RenderJob& job, ShadeContext& sc, int y) {
    const double fy = 1.0 - (static_cast<double>(y) + 0.5) / job.height;
    float* row = job.pixels + static_cast<std::size_t>(y) * job.width * job.channels;
    for (int x = 0; x < job.width; ++x) {
        const double fx = (static_cast<double>(x) + 0.5) / job.width;
        const Point2 uv(static_cast<float>(fx), static_cast<float>(fy));
        // Cache entries are keyed by map alone, so a colour kept from the previous pixel would be
        // found again for this one.
        sc.ResetCache();
        sc.SetUVW(Point3(uv.x, uv.y, 0.0f));
        sc.SetScreenUV(uv);
        AColor c = job.map->EvalColor(sc);
        float* p = row + static_cast<std::size_t>(x) * job.channels;
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        if (job.channels == 4) p[3] = c.a;
    }
}

}  // namespace

void RenderImage(const RenderJob& job) {
    // Eight threads for 3 rows become 3, and a count of 0 becomes 1.
    const int threads = std::max(1, std::min(job.threads, job.height));
    std::atomic<int> nextRow{0};
    std::atomic<int> rowsDone{0};
    // Every thread, the caller's included, takes the next row until none is left; the caller also
    // reports progress between its rows.
    auto work = [&](bool reports) {
        ShadeContext sc;
        sc.SetTime(job.time);
        sc.SetInMtlEditor(job.inMtlEditor ? TRUE : FALSE);
        for (int y; (y = nextRow.fetch_add(1)) < job.height;) {
            RenderRow(job, sc, y);
            int done = rowsDone.fetch_add(1) + 1;
            // The count covers the rows of all threads, so the caller can miss a multiple of 16
            // that another thread reached.
            if (reports && (done & 15) == 0) job.progress(done);
        }
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) pool.emplace_back(work, false);
    work(static_cast<bool>(job.progress));
    for (std::thread& t : pool) t.join();
    if (job.progress) job.progress(job.height);
}
