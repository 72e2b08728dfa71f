#include "app/cli/stop_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include "app/cli/interrupt_note.h"
#include "platform/files/folder_changes.h"
#include "platform/files/output_file.h"
#include "platform/files/scratch_folder.h"

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

int gWake[2] = {-1, -1};  // the handler writes the signal's number; the stopping thread reads it
std::atomic<bool> gSignalled{false};

// Whether the run ended first or the stop began first: only one of them ends the program.
std::mutex gMutex;
std::condition_variable gNeverNotified;  // a stop under way ends the program itself
bool gStopping = false, gOver = false;

// What the program would have done without handlers: ends by the signal.
[[noreturn]] void EndBySignal(int sig) {
    ::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

extern "C" void PassOn(int sig) {
    if (!gSignalled.exchange(true)) {
        const unsigned char byte = static_cast<unsigned char>(sig);
        if (::write(gWake[1], &byte, 1) == 1) return;
    }
    // A second signal, while the first is being handled (a rename that does not return, say), or
    // no way to pass it on: stop at once, with what is safe here.
    RemovePendingOutputs();
    RemoveScratchFolders();
    EndBySignal(sig);
}

void Stop(int sig) {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gStopping = !gOver;
    }
    // Once the run is over it has nothing under way: the program is only saying how it went.
    if (gStopping) StopFolderChanges();
    RemovePendingOutputs();
    RemoveScratchFolders();
    if (gStopping && sig == SIGINT && WriteInterruptedSequenceLine()) ::_exit(130);
    EndBySignal(sig);
}

void TakeStopSignals() {
    unsigned char byte = 0;
    if (::read(gWake[0], &byte, 1) == 1) Stop(byte);
}

}  // namespace

void InstallStopHandlers() {
    KeepStandardErrorForInterrupts();
    if (::pipe2(gWake, O_CLOEXEC) != 0) gWake[0] = gWake[1] = -1;
    if (gWake[1] >= 0) ::fcntl(gWake[1], F_SETFL, O_NONBLOCK);
    // The stopping thread takes no signal itself: it must never run the handler that wakes it.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &old);
    if (gWake[0] >= 0) std::thread(TakeStopSignals).detach();
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    struct sigaction action {};
    action.sa_handler = PassOn;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : kStopSignals) ::sigaction(sig, &action, nullptr);
}

void RunIsOver() {
    std::unique_lock<std::mutex> lock(gMutex);
    gNeverNotified.wait(lock, [] { return !gStopping; });
    gOver = true;
}
