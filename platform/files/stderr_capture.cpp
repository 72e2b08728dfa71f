/*
 * Points descriptor 2 at a file in memory from construction to destruction, under one process-wide
 * lock, so that the text can be read back meanwhile. If the setup fails, standard error stays as
 * it was and Text gives an empty string.
 */
#include "platform/files/stderr_capture.h"

#include <sys/mman.h>
#include <unistd.h>
#include <cstdio>

namespace {
std::mutex& CaptureMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

StderrCapture::StderrCapture(bool active) : lock_(CaptureMutex(), std::defer_lock) {
    if (!active) return;
    lock_.lock();
    std::fflush(stderr);
    capture_ = ::memfd_create("tintrix-library-messages", MFD_CLOEXEC);
    saved_ = capture_ >= 0 ? ::dup(2) : -1;
    if (saved_ < 0 || ::dup2(capture_, 2) < 0) Restore();
}

StderrCapture::~StderrCapture() { Restore(); }

std::string StderrCapture::Text() const {
    if (capture_ < 0) return {};
    std::fflush(stderr);
    char buf[4096];
    // pread leaves alone the offset that descriptor 2 shares, so later messages still append.
    ssize_t n = ::pread(capture_, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

void StderrCapture::Restore() {
    if (saved_ >= 0) {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    if (capture_ >= 0) ::close(capture_);
    capture_ = -1;
}
