#include "app/cli/interrupt_note.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace {

// Read by the signal handler: plain arrays and atomics, never changed while they are published.
std::unique_ptr<int[]> gFrames;
// Each output's name, and the inode its file had before the run (0: there was none), so that the
// handler can tell an output renamed into place whose writer had not yet said so.
std::vector<std::string> gOutputs;
std::unique_ptr<ino_t[]> gOldInodes;
std::atomic<std::size_t> gCount{0};
std::atomic<std::size_t> gKept{0};
std::atomic<bool> gRunning{false};
int gStderr = 2;

// Appends to `line` without allocating, as the handler must.
struct Line {
    char text[256];
    std::size_t size = 0;
    void Add(const char* s) {
        for (; *s && size < sizeof text; ++s) text[size++] = *s;
    }
    void Add(long long n) {
        char digits[24];
        int len = 0;
        const bool negative = n < 0;
        unsigned long long u = negative ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
        do digits[len++] = static_cast<char>('0' + u % 10);
        while ((u /= 10) && len < 23);
        if (negative) digits[len++] = '-';
        while (len && size < sizeof text) text[size++] = digits[--len];
    }
};

}  // namespace

void KeepStandardErrorForInterrupts() {
    const int fd = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (fd >= 0) gStderr = fd;
}

void BeginSequence(const std::vector<int>& frames, const std::vector<std::string>& outputs) {
    gRunning = false;
    gFrames = std::make_unique<int[]>(frames.size());
    std::memcpy(gFrames.get(), frames.data(), frames.size() * sizeof(int));
    gOutputs = outputs;
    gOldInodes = std::make_unique<ino_t[]>(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        struct stat st {};
        gOldInodes[i] = ::stat(outputs[i].c_str(), &st) == 0 ? st.st_ino : 0;
    }
    gCount = frames.size();
    gKept = 0;
    gRunning = true;
}

void FramesKept(std::size_t kept) {
    // Several frames are written at once and their writers may report out of order; the outputs
    // themselves are renamed into place in frame order, so the largest count reported holds.
    for (std::size_t seen = gKept; seen < kept && !gKept.compare_exchange_weak(seen, kept);) {
    }
}

void EndSequence() { gRunning = false; }

bool WriteInterruptedSequenceLine() {
    if (!gRunning) return false;
    const std::size_t count = gCount;
    std::size_t kept = gKept;
    // The next outputs may be in place already, their writers not yet done (the folder being
    // synced): a new file under the name, in frame order.
    for (struct stat st {}; kept < count && kept < gOutputs.size(); ++kept)
        if (::stat(gOutputs[kept].c_str(), &st) != 0 || st.st_ino == gOldInodes[kept]) break;
    Line line;
    if (kept == 0) {
        line.Add("tintrix: interrupted before the first frame was finished; no output was written\n");
    } else {
        line.Add("tintrix: interrupted: ");
        line.Add(static_cast<long long>(kept));
        line.Add(" of ");
        line.Add(static_cast<long long>(count));
        line.Add(kept == 1 ? " frames finished and kept (frame " : " frames finished and kept (frames ");
        line.Add(gFrames[0]);
        if (kept > 1) {
            line.Add(" to ");
            line.Add(gFrames[kept - 1]);
        }
        line.Add("); no other frame was written\n");
    }
    const char* p = line.text;
    for (std::size_t left = line.size; left > 0;) {
        const ssize_t n = ::write(gStderr, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}
