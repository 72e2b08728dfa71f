// The progress line of long commands: the frame, the share done and the time left, on standard error.
#pragma once
#include <chrono>
#include <cstdio>
#include <string>

// Shown only when enabled (a terminal) and only once the work has taken more than a moment, from
// the checking of the frames on; Done clears what was shown.
class ProgressLine {
public:
    ProgressLine(bool enabled, int frames);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    // Before rendering: `checked` of the frames have been read and checked.
    void Checking(int checked);
    // Rendering starts: the time left and Seconds() count from here.
    void StartRendering();
    // Frame `frameIndex` (from 0) is `frameFraction` done.
    void Report(int frameIndex, double frameFraction);
    void Done();
    // A line of its own on standard error, the progress line cleared first when it is shown.
    void Note(const std::string& line);
    // Seconds since rendering started (since the line was made, when StartRendering was not called).
    double Seconds() const;

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    int frames_;
    Clock::time_point start_, renderStart_;
    // Shown once the run has taken this long, whatever its phase: a person sees within the first
    // second that it is working.
    static constexpr double kShowAfter = 0.5;
    bool shown_ = false;
    // Its own copy of standard error, so that the line still reaches the terminal while an image
    // library's output is being captured (platform/stderr_capture.h) on another thread.
    std::FILE* out_ = nullptr;
};
