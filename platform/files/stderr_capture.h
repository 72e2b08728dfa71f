// Holds the process's standard error while an image library runs, so that what libpng, libjpeg and
// friends print for themselves is captured, to be folded into the caller's own one-line message,
// instead of appearing beside it.
#pragma once
#include <mutex>
#include <string>
#include "platform/core/api.h"
#pragma GCC visibility push(default)

class PLATFORM_API StderrCapture {
public:
    // An inactive capture does nothing: for libraries known to report only through their caller.
    explicit StderrCapture(bool active = true);
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    // What was printed so far (at most a few kilobytes).
    std::string Text() const;

private:
    void Restore();
    // Standard error belongs to the whole process: one capture at a time.
    std::unique_lock<std::mutex> lock_;
    int capture_ = -1;
    int saved_ = -1;
};

#pragma GCC visibility pop
