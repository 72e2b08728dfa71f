// Everything this process does that makes a name appear in a folder (a temporary given its name, a
// finished file renamed into place, a scratch folder made) happens inside a FolderChange. A process
// told to stop first calls StopFolderChanges, which waits for the changes under way and holds every
// later one for good: from then on what the process has put on disk stays as it is, so that it can
// be cleaned up and reported exactly before the process ends.
#pragma once
#include "platform/core/api.h"
#pragma GCC visibility push(default)

class PLATFORM_API FolderChange {
public:
    // Once StopFolderChanges has been called this never returns: the process is about to end, and
    // the change must not happen.
    FolderChange();
    ~FolderChange();
    FolderChange(const FolderChange&) = delete;
    FolderChange& operator=(const FolderChange&) = delete;
};

// Returns once no FolderChange is under way, and none can start again. Not for a signal handler (it
// waits on a lock): a program calls it from a thread of its own that takes its stop signals. It must
// not be called from inside a FolderChange.
PLATFORM_API void StopFolderChanges();

#pragma GCC visibility pop
