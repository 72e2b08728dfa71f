// The render pool's own cost, apart from any map: a call of empty bodies to a pool whose threads
// have gone to sleep (what a render pays to wake them, as the editor's renders do after a pause),
// back to back (as the frames of a sequence come), and a small frame's worth of work shared out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/render/worker_pool.h"

namespace {

int Cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// Longer than the pool's threads look for work before they sleep.
constexpr std::chrono::milliseconds kPause{2};

void BM_CallSleepingPool(benchmark::State& st) {
    const int workers = static_cast<int>(st.range(0));
    StartWorkers(workers);
    for (auto _ : st) {
        st.PauseTiming();
        std::this_thread::sleep_for(kPause);
        st.ResumeTiming();
        RunOnWorkers(workers, [](int) {});
    }
}

void BM_CallBackToBack(benchmark::State& st) {
    const int workers = static_cast<int>(st.range(0));
    StartWorkers(workers);
    for (auto _ : st) RunOnWorkers(workers, [](int) {});
}

// Work of 300 microseconds on one thread, in 1-microsecond pieces taken as threads come free, after
// a pause: the shape of a 512 x 512 frame of a cheap chain.
void BM_SmallWorkAfterPause(benchmark::State& st) {
    const int workers = static_cast<int>(st.range(0));
    StartWorkers(workers);
    for (auto _ : st) {
        st.PauseTiming();
        std::this_thread::sleep_for(kPause);
        st.ResumeTiming();
        std::atomic<int> next{0};
        RunOnWorkers(workers, [&](int) {
            for (; next.fetch_add(1, std::memory_order_relaxed) < 300;) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(1);
                while (std::chrono::steady_clock::now() < until) {
                }
            }
        });
    }
}

void Workers(benchmark::internal::Benchmark* b) {
    b->Arg(2)->Arg(4);
    if (Cores() > 4) b->Arg(Cores());
}

}  // namespace

// The pauses are not timed, so the count of calls is fixed rather than grown to a time.
BENCHMARK(BM_CallSleepingPool)->Apply(Workers)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CallBackToBack)->Apply(Workers)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SmallWorkAfterPause)->Apply(Workers)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
