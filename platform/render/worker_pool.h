// The renderer's threads, made once for the process and kept: a render hands its work to threads
// already waiting instead of starting its own, so a small picture does not pay for thread starts.
#pragma once
#include <functional>
#include "platform/core/api.h"
#pragma GCC visibility push(default)

// Runs body(0) .. body(workers - 1) at once, body(0) on the calling thread, and returns when all
// have returned. Any number of threads may call it at the same time; each call's bodies are its
// own. A body that is not started before the caller's own body returns is not started at all (the
// caller's body has then done the work it shares out), so a busy pool delays no call.
// The pool's bodies must not throw; the caller's may, and its exception reaches the caller once the
// others have returned. Threads are added when a call asks for more than the pool holds and are never given back.
PLATFORM_API void RunOnWorkers(int workers, const std::function<void(int worker)>& body);

// Makes the pool hold the threads a call of `workers` bodies needs, now: for a program whose first
// render must not wait for threads to start (the editor's first preview).
PLATFORM_API void StartWorkers(int workers);

// How many pixels a render gives each thread at least: below this a thread costs more to wake and
// to warm its row buffers than it saves (OpenImageIO's parallel_image has the same floor).
constexpr long long kMinPixelsPerThread = 16384;

#pragma GCC visibility pop
