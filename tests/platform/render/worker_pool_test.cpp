/*
 * Runs bodies through RunOnWorkers and counts what they did, using atomics because the bodies may
 * run on several threads at once. The tests rely on two rules: the body with index 0 always runs,
 * and the call returns or throws only when no body is still running. The second rule is what lets
 * bodies capture the caller's locals by reference. Fewer bodies than requested may run, so work is
 * shared through a common counter and not divided by index.
 */
#include "platform/render/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Work shared out as the renderer shares rows: every body takes the next item until none is left.
struct SharedWork {
    explicit SharedWork(int items) : done(static_cast<std::size_t>(items)) {}
    void operator()(int) {
        // fetch_add gives each index to one body only. Every body that runs takes one index past
        // the end before it stops, so with 5000 items and 7 bodies the counter can end at 5007;
        // that is why the bound is tested before the slot is touched.
        for (int i; (i = next.fetch_add(1)) < static_cast<int>(done.size());) done[static_cast<std::size_t>(i)]++;
    }
    std::atomic<int> next{0};
    std::vector<std::atomic<int>> done;
};

TEST(WorkerPool, EveryItemDoneOnceWhateverTheWorkerCount) {
    for (int workers : {1, 2, 7, 40}) {
        SharedWork work(5000);
        RunOnWorkers(workers, [&](int w) { work(w); });
        for (std::size_t i = 0; i < work.done.size(); ++i) ASSERT_EQ(work.done[i].load(), 1) << workers << " workers, item " << i;
    }
}

TEST(WorkerPool, BodiesGetDistinctIndexesBelowTheCount) {
    constexpr int kWorkers = 6;
    std::vector<std::atomic<int>> seen(kWorkers);
    std::atomic<int> outOfRange{0};
    RunOnWorkers(kWorkers, [&](int w) {
        if (w < 0 || w >= kWorkers) outOfRange++;
        else seen[static_cast<std::size_t>(w)]++;
    });
    EXPECT_EQ(outOfRange.load(), 0);
    EXPECT_EQ(seen[0].load(), 1);  // the caller's own body always runs
    // At most once, not exactly once: a helper body may be left out when the others can finish the
    // work.
    for (const auto& s : seen) EXPECT_LE(s.load(), 1);
}

TEST(WorkerPool, CallsFromManyThreadsAtOnceEachFinishTheirOwnWork) {
    constexpr int kCallers = 8, kRounds = 50;
    std::vector<int> wrong(kCallers, 0);
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back([&, c] {
            // Each caller has its own item count, 300 to 307, and adds only to its own element of
            // wrong, so plain ints are enough; they are read after the join.
            for (int r = 0; r < kRounds; ++r) {
                SharedWork work(300 + c);
                RunOnWorkers(4, [&](int w) { work(w); });
                for (const auto& d : work.done) wrong[static_cast<std::size_t>(c)] += d.load() != 1;
            }
        });
    for (std::thread& t : callers) t.join();
    for (int c = 0; c < kCallers; ++c) EXPECT_EQ(wrong[static_cast<std::size_t>(c)], 0) << "caller " << c;
}

TEST(WorkerPool, TheCallersExceptionArrivesAfterTheOthersReturned) {
    std::atomic<int> inside{0};
    EXPECT_THROW(RunOnWorkers(4,
                              [&](int w) {
                                  // Index 0 is the body the calling thread runs itself, so this
                                  // exception starts on the caller's stack while helpers may still
                                  // be busy.
                                  if (w == 0) throw std::runtime_error("row failed");
                                  inside++;
                                  // Keeps a helper inside long enough for an early return to be
                                  // noticed. The signal fence orders nothing between threads; it
                                  // only stops the compiler from removing the empty loop.
                                  for (int i = 0; i < 200000; ++i) std::atomic_signal_fence(std::memory_order_seq_cst);
                                  inside--;
                              }),
                 std::runtime_error);
    EXPECT_EQ(inside.load(), 0);  // no body still runs on the caller's stack frame
    // The pool still serves calls afterwards.
    SharedWork work(100);
    RunOnWorkers(4, [&](int w) { work(w); });
    for (const auto& d : work.done) EXPECT_EQ(d.load(), 1);
}

}  // namespace
