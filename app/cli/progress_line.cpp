/*
 * Keeps one terminal line up to date through the checking and rendering of frames. The constructor
 * starts both clocks, StartRendering restarts the one behind the time left, and Done blanks the
 * line.
 */
#include "app/cli/progress_line.h"

#include <fcntl.h>
#include <unistd.h>

ProgressLine::ProgressLine(bool enabled, int frames)
    : enabled_(enabled), frames_(frames), start_(Clock::now()), renderStart_(start_) {
    if (!enabled_) return;
    // The copy gets a descriptor of 3 or above and is closed on exec.
    const int fd = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    out_ = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (!out_ && fd >= 0) ::close(fd);
    // Without buffering each update shows at once, though no newline ends it.
    if (out_) std::setvbuf(out_, nullptr, _IONBF, 0);
    enabled_ = out_ != nullptr;
}

ProgressLine::~ProgressLine() {
    if (out_) std::fclose(out_);
}

void ProgressLine::Checking(int checked) {
    if (!enabled_ || std::chrono::duration<double>(Clock::now() - start_).count() < kShowAfter) return;
    std::fprintf(out_, "\rtintrix: checking frame %d/%d                    ", checked, frames_);
    shown_ = true;
}

void ProgressLine::StartRendering() { renderStart_ = Clock::now(); }

void ProgressLine::Report(int frameIndex, double frameFraction) {
    double elapsed = Seconds();
    if (!enabled_ || std::chrono::duration<double>(Clock::now() - start_).count() < kShowAfter) return;
    double fraction = (frameIndex + frameFraction) / frames_;
    // Assumes a steady pace: half of the second of 4 frames is 0.375 done, so after 30 s about 50
    // s are left.
    double left = fraction > 0.0 ? elapsed * (1.0 - fraction) / fraction : 0.0;
    std::fprintf(out_, "\rtintrix: frame %d/%d  %3.0f%%  about %.0f s left   ", frameIndex + 1, frames_,
                 fraction * 100.0, left);
    shown_ = true;
}

void ProgressLine::Note(const std::string& line) {
    if (shown_) std::fprintf(out_, "\r%60s\r", "");
    std::fprintf(stderr, "%s\n", line.c_str());
}

void ProgressLine::Done() {
    if (shown_) std::fprintf(out_, "\r%60s\r", "");
}

double ProgressLine::Seconds() const { return std::chrono::duration<double>(Clock::now() - renderStart_).count(); }
