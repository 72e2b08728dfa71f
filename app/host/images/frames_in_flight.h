// Frames of a sequence written several at once: encoding an image (compression above all) takes
// far longer than grading it, so a sequence keeps as many encoders busy as cores and memory allow.
// Each frame is written whole to a temporary beside its target, but renamed into place only after
// the frame before it: outputs appear in frame order, as when they are written one by one, and
// once a write fails no later frame appears.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <string>

// How many frames of `frameBytes` each (what a frame holds while in flight: its input, its result
// and the encoder's copy) may be in flight at once: at most one per thread and `kMaxFramesInFlight`,
// within `boundBytes`, and always one.
constexpr int kMaxFramesInFlight = 8;
int FramesInFlight(int threads, long long frameBytes, long long boundBytes);

// The memory a run's frames may take in all: a quarter of the machine's.
long long SequenceMemoryBound();

class OrderedWrites {
public:
    // A write is handed the step it runs just before its rename, which waits for the frame before
    // it and throws (leaving the target as it was) when that one failed.
    using Write = std::function<std::string(const std::function<void()>& beforeRename)>;

    explicit OrderedWrites(int inFlight) : inFlight_(inFlight < 1 ? 1 : inFlight) {}
    // Waits for every write under way (their frames' data must outlive them).
    ~OrderedWrites();
    OrderedWrites(const OrderedWrites&) = delete;
    OrderedWrites& operator=(const OrderedWrites&) = delete;

    // Starts the next frame's write; first waits for the oldest while `inFlight` are under way, and
    // rethrows its failure. `write` and what it reads must live until the write is over.
    void Start(Write write);
    // Waits for every write in frame order; the first failure is thrown. Returns what the last
    // write returned.
    std::string Finish();

private:
    void TakeOldest();
    const int inFlight_;
    std::deque<std::future<std::string>> pending_;
    std::mutex mutex_;
    std::condition_variable renamed_;
    long long started_ = 0, renamedCount_ = 0;
    long long failedAt_ = std::numeric_limits<long long>::max();  // the first frame that failed
    std::string last_;
};
