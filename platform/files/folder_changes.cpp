#include "platform/files/folder_changes.h"

#include <condition_variable>
#include <mutex>

namespace {

// Plain objects without work to do at exit: a stop may come while the program ends.
std::mutex gMutex;
std::condition_variable gChanged;
int gUnderWay = 0;
bool gStopped = false;

}  // namespace

FolderChange::FolderChange() {
    std::unique_lock<std::mutex> lock(gMutex);
    gChanged.wait(lock, [] { return !gStopped; });
    ++gUnderWay;
}

FolderChange::~FolderChange() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (--gUnderWay == 0) gChanged.notify_all();
}

void StopFolderChanges() {
    std::unique_lock<std::mutex> lock(gMutex);
    gStopped = true;
    gChanged.wait(lock, [] { return gUnderWay == 0; });
}
