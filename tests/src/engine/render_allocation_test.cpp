// The render loop allocates per render and per thread, never per row or per sample: rendering many
// more rows of the same width makes no more allocations than rendering a few (on several threads, at
// most the row buffers of a thread that got no row of the short render).
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>
#include "tests/src/engine/engine_fixture.h"
#include "platform/maps/procedural_maps.h"
#include "platform/render/render.h"

namespace {
std::atomic<long> gAllocations{0};

void* Allocate(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

// Every form that allocates with malloc and frees with free is replaced, so the pairs stay matched.
void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

TEST(RenderAllocation, RowsAndSamplesAllocateNothing) {
    txref::Raw raw;
    raw.gamma = 1.2f;
    raw.contrast = 110.0f;
    raw.pre_clamp_on = 1;
    raw.hsl_on = 1;
    raw.hsl_hue_off = 20.0f;
    raw.hsv_on = 1;
    raw.hsv_sat_gain = 80.0f;
    raw.rgba_on = 1;
    raw.red_chan = 13;  // a hue, so that the HSV values are kept for the channel selectors
    raw.post_on = 1;
    raw.post_clamp_on = 1;
    auto* map = new Tintrix(FALSE);
    txtest::WriteRaw(*map, raw);
    map->SetSubTexmap(slot_src, new NoiseMap());
    map->SetSubTexmap(slot_hsv_sat_gain, new CheckerMap());
    map->SetSubTexmap(slot_red_gain, new GradientMap());

    const int width = 203;  // not a multiple of any vector width
    for (const int threads : {1, 3}) {
        auto allocationsFor = [&](int height) {
            std::vector<float> pixels(static_cast<std::size_t>(width) * height * 4);
            RenderJob job;
            job.map = map;
            job.width = width;
            job.height = height;
            job.pixels = pixels.data();
            job.threads = threads;
            const long before = gAllocations.load();
            RenderImage(job);
            return gAllocations.load() - before;
        };
        allocationsFor(6);  // the first render may prepare what every later one reuses
        const long few = allocationsFor(12), many = allocationsFor(240);
        if (threads == 1) {
            EXPECT_EQ(few, many);
        } else {
            // A thread that happens to get no row of the short render makes its row buffers only in
            // the long one: a few allocations per thread, where one per row would add 228.
            EXPECT_LE(many - few, 8L * threads) << few << " allocations for 12 rows, " << many << " for 240";
        }
    }
    map->DeleteMe();
}

}  // namespace
