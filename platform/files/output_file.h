// The one way files are written: all of the new file under the target's name, or the old file as it
// was. The bytes go to a temporary beside the target (unnamed where the filesystem allows, so that
// nothing is visible while it is written); every write is checked, the file is synced, its size is
// compared with what was written, and only then is it renamed over the target and the folder synced.
// A failure at any step removes the temporary and leaves the target untouched.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include "platform/core/api.h"
#pragma GCC visibility push(default)

class PLATFORM_API OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // abandons a file that was not committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Starts writing `path`. A symbolic link is followed: the file it names is written and the link
    // stays; a link in a sticky folder that all may write to is refused unless this user or the
    // folder's owner made it, as the kernel refuses it (fs.protected_symlinks). A target that exists must be a regular file with a write permission (refused as
    // "is read-only" otherwise, even for root, as cp refuses it); the new file takes its mode, or
    // else the umask's. Temporaries a killed run left beside the target are removed. On failure
    // returns false with `error` saying why, without the path (callers name it).
    bool Open(const std::string& path, std::string& error);

    // Appends at the end of what was written so far / writes at `offset`. The first failure sticks:
    // later writes do nothing and Commit reports it.
    bool Write(const void* data, std::size_t size);
    bool WriteAt(const void* data, std::size_t size, std::uint64_t offset);
    // Reads back what was written (some image writers patch and reread headers).
    std::size_t ReadAt(void* data, std::size_t size, std::uint64_t offset) const;

    // A name under which a library that insists on opening the file itself can write it (the
    // unnamed file through /proc, or the temporary's name). Such writes bypass the checks of Write;
    // TakeWrittenSize then accepts the file's size as the size meant, and Commit still syncs,
    // renames and reports every failure the library reported through Fail.
    std::string PathForLibrary() const;
    bool TakeWrittenSize();

    // Highest byte written plus one: the size the file must have.
    std::uint64_t Extent() const { return extent_; }
    bool Failed() const { return errno_ != 0 || !message_.empty(); }
    // Marks the file as failed for a reason found by the caller (an encoder's own error).
    void Fail(const std::string& why);

    // Syncs, checks the size, renames into place and syncs the folder. False with `error` when any
    // step fails; the target is then as it was.
    bool Commit(std::string& error);
    // Removes the temporary; the target stays as it was.
    void Abandon();

private:
    bool Fail(int err);
    void ReleaseName();
    std::string target_, folder_, named_;  // named_: the temporary's name while it has one
    int fd_ = -1;
    int errno_ = 0;
    std::string message_;
    bool unnamed_ = false;
    bool replaces_ = false;
    mode_t mode_ = 0;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::uint64_t extent_ = 0;
    int slot_ = -1;  // this file's entry among the names RemovePendingOutputs removes
};

// Writes `size` bytes as the whole of `path` through an OutputFile.
PLATFORM_API bool WriteWholeFile(const std::string& path, const void* data, std::size_t size, std::string& error);

// Unlinks every temporary that an OutputFile of this process has named and not yet renamed.
// Async-signal-safe. A program told to stop calls it after StopFolderChanges (folder_changes.h),
// when no temporary can be named or renamed any more, so that none is left behind.
PLATFORM_API void RemovePendingOutputs();

#pragma GCC visibility pop
