#include "platform/files/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include "platform/files/folder_changes.h"

namespace {

// Temporaries are named ".NAME.tintrix-RANDOM.tmp" beside NAME. A writer holds an exclusive flock on
// its temporary for as long as it lives, so a temporary whose lock can be taken belongs to a run that
// died, and may be removed.
constexpr const char* kTempInfix = ".tintrix-";
constexpr const char* kTempSuffix = ".tmp";
// The longest name is 1 + 180 + 9 + 16 + 4 = 210 bytes, counting the dot, base, infix, random
// digits and suffix; the usual limit is 255.
constexpr std::size_t kMaxBaseInTempName = 180;  // keeps the temporary's name within NAME_MAX

std::string TempPrefix(const std::string& base) { return "." + base.substr(0, kMaxBaseInTempName) + kTempInfix; }

// The first letter is lowered so that the text can follow a prefix, as in "cannot write: no space
// left on device".
std::string Reason(int err) {
    std::string s = std::strerror(err);
    if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

// Works on the text alone: "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
std::string FolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RandomHex() {
    unsigned char bytes[8] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // Uniqueness, not secrecy, is what matters here; O_EXCL catches a clash.
        static std::atomic<unsigned> counter{0};
        unsigned v = static_cast<unsigned>(getpid()) * 2654435761u + counter++;
        // Fills only the first bytes, and the others keep what they had. The process ID separates
        // processes and the counter separates calls within one.
        std::memcpy(bytes, &v, sizeof v);
    }
    char hex[17];
    // Each call writes two digits and a terminator, which the next call overwrites; the last
    // terminator lands in the 17th byte.
    for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
    return hex;
}

// Reads the mask from /proc because umask() can report it only by setting a new one, which would
// briefly affect files made by other threads.
mode_t ProcessUmask() {
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                found = true;
                break;
            }
        std::fclose(f);
        if (found) return static_cast<mode_t>(mask);
    }
    return 022;
}

// Names of temporaries to unlink when the process is told to stop; fixed storage, so that the
// signal handler neither allocates nor locks.
constexpr int kPendingSlots = 16;
// A slot is claimed first, then its name is filled in, and only then is it marked used. The
// handler looks at the used flag alone and so does not meet a half-written name.
char pendingNames[kPendingSlots][PATH_MAX];
std::atomic<bool> pendingUsed[kPendingSlots];
std::atomic<bool> pendingClaimed[kPendingSlots];

int ClaimSlot(const std::string& name) {
    if (name.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kPendingSlots; ++i) {
        bool expected = false;
        if (pendingClaimed[i].compare_exchange_strong(expected, true)) {
            std::memcpy(pendingNames[i], name.c_str(), name.size() + 1);
            pendingUsed[i].store(true, std::memory_order_release);
            return i;
        }
    }
    // With no free slot or too long a name the output still goes ahead; its temporary is just not
    // removed on a signal.
    return -1;
}

void ReleaseSlot(int slot) {
    if (slot < 0) return;
    // Used is cleared before claimed. In the other order a new owner could mark the slot used and
    // then have that mark wiped here.
    pendingUsed[slot].store(false, std::memory_order_release);
    pendingClaimed[slot].store(false, std::memory_order_release);
}

// Removes ".NAME.tintrix-*.tmp" files of dead runs from `folder`.
void RemoveStaleTemporaries(const std::string& folder, const std::string& base) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    const std::string prefix = TempPrefix(base);
    const std::size_t suffixLen = std::strlen(kTempSuffix);
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() <= prefix.size() + suffixLen || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffixLen, suffixLen, kTempSuffix) != 0)
            continue;
        const std::string path = folder + "/" + name;
        // O_NONBLOCK keeps a FIFO of that name from blocking the open, and O_NOFOLLOW refuses a
        // symbolic link.
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {}, now {};
        // The name may have passed to another file between the open and the lock. Only when device
        // and inode still agree does the lock speak for the file about to be unlinked.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino)
            ::unlink(path.c_str());
        ::close(fd);
    }
    closedir(dir);
}

// A link that the kernel would not follow for this process when fs.protected_symlinks is on: one in
// a sticky folder that all may write to (as /tmp), whose owner is neither this process's user nor
// the folder's. Anyone may leave a link there, so following it would let them choose which file
// of this user's is replaced. `link` is the link's lstat.
bool IsStrangersLinkInSharedFolder(const std::string& path, const struct stat& link) {
    struct stat dir {};
    if (::stat(FolderOf(path).c_str(), &dir) != 0) return false;  // the folder's own checks report it
    const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    return shared && link.st_uid != ::geteuid() && link.st_uid != dir.st_uid;
}

}  // namespace

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::string& path, std::string& error) {
    Abandon();
    errno_ = 0;
    message_.clear();
    extent_ = 0;
    if (path.empty()) return error = "no file name given", false;

    // Follow symbolic links to the file they name, as editors do, so the link itself stays; but
    // not a link the kernel would refuse to follow.
    std::string p = path;
    struct stat st {};
    bool exists = false;
    for (int hops = 0;; ++hops) {
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT) return error = Reason(errno), false;
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            break;
        }
        if (hops == 40) return error = "too many levels of symbolic links", false;
        if (IsStrangersLinkInSharedFolder(p, st)) {
            const std::string what = "a symbolic link of another user in a folder that all may write to; not followed";
            return error = hops == 0 ? "is " + what : "leads through '" + p + "', " + what, false;
        }
        char link[PATH_MAX];
        ssize_t n = ::readlink(p.c_str(), link, sizeof link - 1);
        if (n < 0) return error = Reason(errno), false;
        link[n] = '\0';
        p = link[0] == '/' ? std::string(link) : FolderOf(p) + "/" + link;
    }
    target_ = p;
    folder_ = FolderOf(p);

    struct stat dir {};
    if (::stat(folder_.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode))
        return error = "the folder '" + folder_ + "' does not exist", false;
    if (exists) {
        if (S_ISDIR(st.st_mode)) return error = "is a folder", false;
        if (!S_ISREG(st.st_mode)) return error = "is not a regular file", false;
        // access() lets root write anything; a file without any write bit is refused for root too.
        if (::access(p.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0) return error = "is read-only", false;
        replaces_ = true;
        mode_ = st.st_mode & 07777;
        uid_ = st.st_uid;
        gid_ = st.st_gid;
    } else {
        replaces_ = false;
        mode_ = 0666 & ~ProcessUmask();
    }
    if (::access(folder_.c_str(), W_OK | X_OK) != 0) return error = "the folder '" + folder_ + "' is not writable", false;

    const std::string base = BaseOf(p);
    RemoveStaleTemporaries(folder_, base);

    // An unnamed file (O_TMPFILE) is invisible until it is linked in, complete; a filesystem
    // without them gets a named temporary, removed on failure and on SIGINT or SIGTERM.
    unnamed_ = false;
#ifdef O_TMPFILE
    if (::access("/proc/self/fd", X_OK) == 0) {
        fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        unnamed_ = fd_ >= 0;
    }
#endif
    if (fd_ < 0) {
        for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
            FolderChange change;  // the temporary's name is known before it appears
            named_ = folder_ + "/" + TempPrefix(base) + RandomHex() + kTempSuffix;
            slot_ = ClaimSlot(named_);
            fd_ = ::open(named_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd_ < 0) {
                int e = errno;
                ReleaseSlot(slot_);
                slot_ = -1;
                named_.clear();
                if (e != EEXIST) return error = "cannot create a file beside it: " + Reason(e), false;
            }
        }
        if (fd_ < 0) return error = "cannot create a file beside it", false;
    }
    ::flock(fd_, LOCK_EX);
    return true;
}

bool OutputFile::Fail(int err) {
    // The first failure is kept, as later ones are often its consequences. A zero code becomes EIO
    // so that the failure still counts, and the false result lets callers return the call
    // directly.
    if (errno_ == 0 && message_.empty()) errno_ = err ? err : EIO;
    return false;
}

void OutputFile::Fail(const std::string& why) {
    if (errno_ == 0 && message_.empty()) message_ = why.empty() ? "the writer failed" : why;
}

bool OutputFile::WriteAt(const void* data, std::size_t size, std::uint64_t offset) {
    if (fd_ < 0) return Fail(EBADF);
    if (Failed()) return false;
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t w = ::pwrite(fd_, p + done, size - done, static_cast<off_t>(offset + done));
        // A signal may interrupt the call before any byte is written, so the same piece is tried
        // again. A short write continues from done.
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return Fail(errno);
        // Zero bytes for a non-empty request would otherwise repeat forever.
        if (w == 0) return Fail(ENOSPC);
        done += static_cast<std::size_t>(w);
    }
    // The extent is the furthest end written: 10 bytes at offset 100 make it 110, and patching a
    // header at 0 later leaves it there.
    if (offset + size > extent_) extent_ = offset + size;
    return true;
}

// Appends after the furthest byte written so far, not after the latest WriteAt.
bool OutputFile::Write(const void* data, std::size_t size) { return WriteAt(data, size, extent_); }

std::size_t OutputFile::ReadAt(void* data, std::size_t size, std::uint64_t offset) const {
    if (fd_ < 0) return 0;
    char* p = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t r = ::pread(fd_, p + done, size - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) continue;
        // End of file and a read error both end the loop. The caller sees a short count, and no
        // failure is recorded.
        if (r <= 0) break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

// The /proc path works only in this process and while the descriptor stays open.
std::string OutputFile::PathForLibrary() const {
    if (fd_ < 0) return {};
    if (!unnamed_) return named_;
    return "/proc/self/fd/" + std::to_string(fd_);
}

// Needed after something else wrote through PathForLibrary, because WriteAt did not see those
// bytes. Commit compares the extent with the real size and refuses a mismatch.
bool OutputFile::TakeWrittenSize() {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return Fail(errno);
    extent_ = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool OutputFile::Commit(std::string& error) {
    auto fail = [&](const std::string& why) {
        Abandon();
        error = why;
        return false;
    };
    if (fd_ < 0) return fail("no file is open");
    if (!message_.empty()) return fail(message_);
    if (errno_) return fail("cannot write: " + Reason(errno_));
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return fail("cannot write: " + Reason(errno));
    if (static_cast<std::uint64_t>(st.st_size) != extent_)
        return fail("cannot write: the file holds " + std::to_string(st.st_size) + " bytes of the " +
                    std::to_string(extent_) + " written");
    if (::fchmod(fd_, mode_) != 0) return fail("cannot set the file's mode: " + Reason(errno));
    if (replaces_ && (st.st_uid != uid_ || st.st_gid != gid_)) {
        // Only root may give the file away; others keep what they may, as cp does.
        if (::fchown(fd_, uid_, gid_) != 0) (void)!::fchown(fd_, static_cast<uid_t>(-1), gid_);
    }
    if (::fsync(fd_) != 0) return fail("cannot write: " + Reason(errno));

    {
        // The name is given and the file moved into place as one change, so that a process told to
        // stop finds the file either in place or gone, never under its temporary's name.
        FolderChange change;
        if (unnamed_) {
            const std::string base = BaseOf(target_);
            char procPath[64];
            std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd_);
            for (int attempt = 0;; ++attempt) {
                named_ = folder_ + "/" + TempPrefix(base) + RandomHex() + kTempSuffix;
                slot_ = ClaimSlot(named_);
                if (::linkat(AT_FDCWD, procPath, AT_FDCWD, named_.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
                int e = errno;
                ReleaseName();
                if (e != EEXIST || attempt == 8) return fail("cannot write: " + Reason(e));
            }
        }
        if (std::rename(named_.c_str(), target_.c_str()) != 0) return fail("cannot move into place: " + Reason(errno));
        ReleaseSlot(slot_);
        slot_ = -1;
        named_.clear();
    }
    ::close(fd_);
    fd_ = -1;

    int dirFd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool synced = dirFd >= 0 && ::fsync(dirFd) == 0;
    int e = errno;
    if (dirFd >= 0) ::close(dirFd);
    if (!synced) return error = "written, but its folder could not be synced: " + Reason(e), false;
    return true;
}

// Unlinks before giving the slot back, so a signal in between still knows the name.
void OutputFile::ReleaseName() {
    if (!named_.empty()) ::unlink(named_.c_str());
    ReleaseSlot(slot_);
    slot_ = -1;
    named_.clear();
}

// Closing is enough to make an unnamed file vanish. The recorded failure is kept, and a second
// call does nothing.
void OutputFile::Abandon() {
    ReleaseName();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool WriteWholeFile(const std::string& path, const void* data, std::size_t size, std::string& error) {
    OutputFile file;
    if (!file.Open(path, error)) return false;
    // The result can be ignored, since a failed write is remembered and Commit reports it.
    file.Write(data, size);
    return file.Commit(error);
}

// Uses only atomic loads and unlink, both allowed in a signal handler. Slots stay claimed.
void RemovePendingOutputs() {
    for (int i = 0; i < kPendingSlots; ++i)
        if (pendingUsed[i].load(std::memory_order_acquire)) ::unlink(pendingNames[i]);
}
