/*
 * Rewrites one status line on standard error, estimating the time left from the average pace since
 * construction, and stays silent for the first half second.
 */
#include "progress_line.h"

#include <cstdio>

ProgressLine::ProgressLine(bool enabled, int frames) : enabled_(enabled), frames_(frames), start_(Clock::now()) {}

void ProgressLine::Report(int frameIndex, double frameFraction) {
    double elapsed = Seconds();
    if (!enabled_ || elapsed < 0.5) return;
    double fraction = (frameIndex + frameFraction) / frames_;
    // Half of frame index 1 of 4 is 1.5 / 4 = 0.375; after 30 s that leaves 30 * 0.625 / 0.375 =
    // 50 s.
    double left = fraction > 0.0 ? elapsed * (1.0 - fraction) / fraction : 0.0;
    std::fprintf(stderr, "\rtintrix: frame %d/%d  %3.0f%%  about %.0f s left   ", frameIndex + 1, frames_,
                 fraction * 100.0, left);
    shown_ = true;
}

void ProgressLine::Done() {
    if (shown_) std::fprintf(stderr, "\r%60s\r", "");
}

double ProgressLine::Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
