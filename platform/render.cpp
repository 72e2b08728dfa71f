#include "platform/render.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

void RenderRow(const RenderJob& job, ShadeContext& sc, int y) {
    const double fy = 1.0 - (static_cast<double>(y) + 0.5) / job.height;
    float* row = job.pixels + static_cast<std::size_t>(y) * job.width * job.channels;
    for (int x = 0; x < job.width; ++x) {
        const double fx = (static_cast<double>(x) + 0.5) / job.width;
        const Point2 uv(static_cast<float>(fx), static_cast<float>(fy));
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
    const int threads = std::max(1, std::min(job.threads, job.height));
    auto prepare = [&](ShadeContext& sc) {
        sc.SetTime(job.time);
        sc.SetInMtlEditor(job.inMtlEditor ? TRUE : FALSE);
    };
    if (threads == 1) {
        ShadeContext sc;
        prepare(sc);
        for (int y = 0; y < job.height; ++y) {
            RenderRow(job, sc, y);
            if (job.progress && (y & 15) == 15) job.progress(y + 1);
        }
    } else {
        std::atomic<int> nextRow{0};
        std::atomic<int> rowsDone{0};
        std::vector<std::thread> pool;
        for (int i = 0; i < threads; ++i) {
            pool.emplace_back([&] {
                ShadeContext sc;
                prepare(sc);
                for (int y; (y = nextRow.fetch_add(1)) < job.height;) {
                    RenderRow(job, sc, y);
                    rowsDone.fetch_add(1);
                }
            });
        }
        if (job.progress) {
            while (rowsDone.load() < job.height) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                job.progress(rowsDone.load());
            }
        }
        for (std::thread& t : pool) t.join();
    }
    if (job.progress) job.progress(job.height);
}
