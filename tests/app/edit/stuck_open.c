// Preloaded into tintrix edit by a test: opening a file whose name ends in "never-answers.png"
// never returns, as an open of a file on a server that has gone away may not. Every other open
// goes to the C library.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <unistd.h>

static int Stuck(const char* path) {
    static const char kName[] = "never-answers.png";
    const size_t n = strlen(path), k = sizeof kName - 1;
    return n >= k && strcmp(path + n - k, kName) == 0;
}

// Leaves PATH.opened beside the file before it hangs, so that a test can wait for the hang to
// have begun rather than for a time.
static void Hang(const char* path, int (*real)(const char*, int, ...)) {
    char marker[4096];
    const size_t n = strlen(path);
    if (n + sizeof ".opened" <= sizeof marker) {
        memcpy(marker, path, n);
        memcpy(marker + n, ".opened", sizeof ".opened");
        const int fd = real(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) close(fd);
    }
    for (;;) pause();
}

#define OPEN_LIKE(name)                                                    \
    int name(const char* path, int flags, ...) {                          \
        va_list ap;                                                        \
        va_start(ap, flags);                                               \
        const mode_t mode = (mode_t)va_arg(ap, int);                       \
        va_end(ap);                                                        \
        int (*real)(const char*, int, ...);                                \
        *(void**)&real = dlsym(RTLD_NEXT, #name);                          \
        if (Stuck(path)) Hang(path, real);                                 \
        return real(path, flags, mode);                                    \
    }

OPEN_LIKE(open)
OPEN_LIKE(open64)
