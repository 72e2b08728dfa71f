#include "app/host/images/frames_in_flight.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

// What the writes did, in the order they did it, and a latch that lets a test hold the early
// frames' encoding until the later ones have finished theirs.
struct Log {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> renamed;
    int encoded = 0;
    int running = 0, mostRunning = 0;

    void Encoded() {
        std::lock_guard<std::mutex> lock(mutex);
        ++encoded;
        changed.notify_all();
    }
    void WaitForEncoded(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return encoded >= count; });
    }
};

// Frame `k`'s write: encoding (frame 0 waiting until `holdFirstFor` - 1 later frames are encoded),
// then the rename step, then the rename itself, logged.
OrderedWrites::Write FrameWrite(Log& log, int k, int holdFirstFor, int failing = -1) {
    return [&log, k, holdFirstFor, failing](const std::function<void()>& beforeRename) {
        {
            std::lock_guard<std::mutex> lock(log.mutex);
            log.mostRunning = std::max(log.mostRunning, ++log.running);
        }
        if (k == 0 && holdFirstFor > 1) log.WaitForEncoded(holdFirstFor - 1);
        log.Encoded();
        struct Leave {
            Log& log;
            ~Leave() {
                std::lock_guard<std::mutex> lock(log.mutex);
                --log.running;
            }
        } leave{log};
        if (k == failing) throw std::runtime_error("frame " + std::to_string(k) + ": disk full");
        beforeRename();
        std::lock_guard<std::mutex> lock(log.mutex);
        log.renamed.push_back(k);
        return std::string("float");
    };
}

TEST(OrderedWrites, OutputsTakeTheirPlacesInFrameOrderWhateverOrderTheyAreEncodedIn) {
    Log log;
    {
        OrderedWrites writes(4);
        // Frame 0 finishes encoding last of the four.
        for (int k = 0; k < 4; ++k) writes.Start(FrameWrite(log, k, 4));
        EXPECT_EQ(writes.Finish(), "float");
    }
    EXPECT_EQ(log.renamed, (std::vector<int>{0, 1, 2, 3}));
}

TEST(OrderedWrites, AfterAFailedFrameNoLaterFrameTakesItsPlaceAndTheFailureIsReported) {
    Log log;
    OrderedWrites writes(4);
    for (int k = 0; k < 4; ++k) writes.Start(FrameWrite(log, k, 4, /*failing=*/1));
    try {
        writes.Finish();
        FAIL() << "the failed frame was not reported";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "frame 1: disk full");
    }
    EXPECT_EQ(log.renamed, (std::vector<int>{0}));
}

TEST(OrderedWrites, NoMoreWritesRunAtOnceThanAsked) {
    for (int inFlight : {1, 3}) {
        Log log;
        OrderedWrites writes(inFlight);
        for (int k = 0; k < 12; ++k) writes.Start(FrameWrite(log, k, 0));
        writes.Finish();
        EXPECT_LE(log.mostRunning, inFlight);
        EXPECT_EQ(log.renamed.size(), 12u);
    }
}

TEST(FramesInFlight, AsManyAsThreadsAndMemoryAllowWithinTheCeilingAndAlwaysOne) {
    const struct {
        int threads;
        long long frameBytes, bound;
        int expected;
    } cases[] = {
        {15, 400, 4000, 8},   // the ceiling
        {3, 400, 4000, 3},    // the threads
        {15, 400, 1300, 3},   // memory
        {15, 400, 100, 1},    // a frame larger than the bound still runs, alone
        {1, 400, 4000, 1},
        {15, 0, 4000, 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FramesInFlight(c.threads, c.frameBytes, c.bound), c.expected)
            << c.threads << " threads, " << c.frameBytes << " bytes a frame, bound " << c.bound;
}

}  // namespace
