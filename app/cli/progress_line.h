// The progress line of long commands: the frame, the share done and the time left, on standard error.
#pragma once
#include <chrono>
#include <cstdio>

// Shown only when enabled (a terminal) and only once the work has taken more than a moment; Done
// clears what was shown.
class ProgressLine {
public:
    ProgressLine(bool enabled, int frames);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    // Frame `frameIndex` (from 0) is `frameFraction` done.
    void Report(int frameIndex, double frameFraction);
    void Done();
    // Seconds since the line was made.
    double Seconds() const;

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    int frames_;
    Clock::time_point start_;
    bool shown_ = false;
    // Its own copy of standard error, so that the line still reaches the terminal while an image
    // library's output is being captured (platform/stderr_capture.h) on another thread.
    std::FILE* out_ = nullptr;
};
