/*
 * Carries whole images between the standard streams and an anonymous file in memory. The object
 * owns the descriptor and the path names it by number, so the path is good only while the object
 * lives. Both copies go in blocks of 64 KiB, retry calls interrupted by a signal and continue
 * after short writes.
 */
#include "app/host/images/memory_file.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include "app/host/input_error.h"

MemoryFile::MemoryFile() {
    fd_ = memfd_create("tintrix-stream", MFD_CLOEXEC);
    if (fd_ < 0) throw InputError(std::string("cannot make a file in memory for a pipe: ") + std::strerror(errno));
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() {
    if (fd_ >= 0) close(fd_);
}

void MemoryFile::FillFromStandardInput() {
    char buf[1 << 16];
    for (;;) {
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw InputError(std::string("standard input: cannot read: ") + std::strerror(errno));
        }
        // A write may take less than it was given: if 40000 of 65536 bytes go, the next starts at
        // 40000 with 25536 left.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(fd_, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) throw InputError(std::string("standard input: cannot keep it in memory: ") + std::strerror(errno));
            done += w;
        }
    }
    // This must follow the last write, since each write would set the modification time to now
    // again.
    const struct timespec epoch[2] = {{0, 0}, {0, 0}};
    futimens(fd_, epoch);
}

void MemoryFile::CopyToStandardOutput() const {
    // Text still in stdio's buffer goes out first, because the writes below bypass that buffer.
    std::fflush(stdout);
    char buf[1 << 16];
    for (off_t at = 0;;) {
        // Reading at an explicit offset starts from the first byte wherever earlier writes left
        // the descriptor's position, and leaves that position unmoved.
        ssize_t n = pread(fd_, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw InputError(std::string("standard output: cannot read the image back: ") + std::strerror(errno));
        if (n == 0) break;
        at += n;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(STDOUT_FILENO, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) throw InputError(std::string("standard output: ") + std::strerror(errno));
            done += w;
        }
    }
}
