// A folder of the process's own for files nobody else needs (a file for a library that reads only
// from a path), removed with its files when it is no longer needed, when the process is told to stop
// (RemoveScratchFolders), and never left behind by a run that was interrupted.
#pragma once
#include <string>
#include "platform/core/api.h"
#pragma GCC visibility push(default)

class PLATFORM_API ScratchFolder {
public:
    ScratchFolder() = default;
    ~ScratchFolder();  // removes the folder and everything in it
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Makes PARENT/PREFIX-XXXXXX (mkdtemp). False with `error` saying why, without the path.
    bool Make(const std::string& parent, const std::string& prefix, std::string& error);
    // The path of file `name` in the folder, to be made there; a stop removes it with the folder.
    // At most kFilesInScratch names a folder; beyond that (or a name with a slash) gives "".
    static constexpr int kFilesInScratch = 4;
    std::string File(const std::string& name);

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    int slot_ = -1;  // this folder's entry among those RemoveScratchFolders removes
};

// Unlinks the files named through File() and removes every scratch folder of this process that is
// still there. Async-signal-safe. A program told to stop calls it after StopFolderChanges and
// RemovePendingOutputs, when nothing more can appear in the folders.
PLATFORM_API void RemoveScratchFolders();

#pragma GCC visibility pop
