/*
 * Limits how many frames are written at once and runs those writes on their own threads while
 * their renames happen in frame order. Start gives each write an index and a hook that blocks
 * until every earlier write has finished; results are collected oldest first, so the earliest
 * failure is the one the caller gets.
 */
#include "app/host/images/frames_in_flight.h"

#include <unistd.h>
#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

// Thrown by a write whose earlier frame failed: that failure is the one reported.
struct EarlierFrameFailed : std::runtime_error {
    EarlierFrameFailed() : std::runtime_error("an earlier frame failed") {}
};

}  // namespace

// With a bound of 4 GiB, frames of 1.5 GiB give 2; a frame larger than the bound still gives 1.
int FramesInFlight(int threads, long long frameBytes, long long boundBytes) {
    const long long byMemory = frameBytes > 0 ? boundBytes / frameBytes : kMaxFramesInFlight;
    return static_cast<int>(std::max(1LL, std::min({static_cast<long long>(threads), byMemory,
                                                    static_cast<long long>(kMaxFramesInFlight)})));
}

// A quarter of physical memory, or of 1 GiB when sysconf cannot tell.
long long SequenceMemoryBound() {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return (pages > 0 && size > 0 ? static_cast<long long>(pages) * size : 1LL << 30) / 4;
}

// The tasks use this object's mutex and counters, so they must end before it does; their
// exceptions are dropped here.
OrderedWrites::~OrderedWrites() {
    for (auto& f : pending_)
        if (f.valid()) f.wait();
}

void OrderedWrites::TakeOldest() {
    std::future<std::string> oldest = std::move(pending_.front());
    pending_.pop_front();
    last_ = oldest.get();
}

void OrderedWrites::Start(Write write) {
    while (static_cast<int>(pending_.size()) >= inFlight_) TakeOldest();
    const long long index = started_++;
    pending_.push_back(std::async(std::launch::async, [this, index, write = std::move(write)] {
        // The write has to call this before it renames: one that skipped it could move
        // renamedCount_ past an index still waiting for an exact match.
        auto beforeRename = [&] {
            std::unique_lock<std::mutex> lock(mutex_);
            renamed_.wait(lock, [&] { return failedAt_ < index || renamedCount_ == index; });
            if (failedAt_ < index) throw EarlierFrameFailed();
        };
        try {
            std::string written = write(beforeRename);
            std::lock_guard<std::mutex> lock(mutex_);
            renamedCount_ = index + 1;
            renamed_.notify_all();
            return written;
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Keeping the smallest index lets frames before the failure still finish, while later
            // ones give up.
            failedAt_ = std::min(failedAt_, index);
            renamed_.notify_all();
            throw;
        }
    }));
}

std::string OrderedWrites::Finish() {
    while (!pending_.empty()) TakeOldest();
    return last_;
}
