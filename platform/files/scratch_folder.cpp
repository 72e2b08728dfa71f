/*
 * Keeps each scratch folder in two places: the object's own path, which the destructor removes
 * with whatever is inside, and a slot in a static table, which RemoveScratchFolders reads when the
 * process must stop. Make claims the slot and File adds names to it. Atomic flags and counts
 * publish each entry only after its text is in place, so the remover can read the table without a
 * lock.
 */
#include "platform/files/scratch_folder.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>
#include "platform/files/folder_changes.h"

namespace {

// The folders to remove when the process is told to stop, in fixed storage, so that removing them
// neither allocates nor locks.
constexpr int kSlots = 8;
struct Slot {
    std::atomic<bool> claimed{false};
    std::atomic<bool> used{false};
    std::atomic<int> files{0};
    char folder[PATH_MAX];
    char names[ScratchFolder::kFilesInScratch][NAME_MAX + 1];
};
Slot gSlots[kSlots];

// The length test leaves room for the terminator. `claimed` reserves the slot before its text is
// written; `used` is set last, so a remover that sees it also sees the folder and a count reset
// from any earlier owner.
int ClaimSlot(const std::string& folder) {
    if (folder.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (gSlots[i].claimed.compare_exchange_strong(expected, true)) {
            std::memcpy(gSlots[i].folder, folder.c_str(), folder.size() + 1);
            gSlots[i].files.store(0, std::memory_order_relaxed);
            gSlots[i].used.store(true, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

// `used` falls before `claimed`: in the other order a new owner could claim the slot and then have
// its `used` cleared by this call.
void ReleaseSlot(int slot) {
    if (slot < 0) return;
    gSlots[slot].used.store(false, std::memory_order_release);
    gSlots[slot].claimed.store(false, std::memory_order_release);
}

// Appends `s` to `buf` (of `size`, holding `used`); false when it does not fit.
bool Append(char* buf, std::size_t size, std::size_t& used, const char* s) {
    // The terminator counts too: with size 8 and used 5, two characters fit and three do not.
    const std::size_t n = std::strlen(s);
    if (used + n + 1 > size) return false;
    std::memcpy(buf + used, s, n + 1);
    used += n;
    return true;
}

}  // namespace

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    ReleaseSlot(slot_);
}

bool ScratchFolder::Make(const std::string& parent, const std::string& prefix, std::string& error) {
    std::string pattern = parent + "/" + prefix + "-XXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs a writable, terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // Made and registered as one change, so that a stop finds the folder registered or not there.
    FolderChange change;
    if (!mkdtemp(name.data())) {
        error = std::strerror(errno);
        return false;
    }
    path_ = name.data();
    slot_ = ClaimSlot(path_);
    return true;
}

std::string ScratchFolder::File(const std::string& name) {
    if (path_.empty() || name.empty() || name.size() > NAME_MAX || name.find('/') != std::string::npos) return {};
    if (slot_ >= 0) {
        Slot& s = gSlots[slot_];
        const int n = s.files.load(std::memory_order_relaxed);
        // A name asked for again gives the same path and takes no second entry.
        for (int i = 0; i < n; ++i)
            if (name == s.names[i]) return path_ + "/" + name;
        if (n == kFilesInScratch) return {};
        // The text goes in before the count rises, so a stop in between never reads a half-written
        // name.
        std::memcpy(s.names[n], name.c_str(), name.size() + 1);
        s.files.store(n + 1, std::memory_order_release);
    }
    return path_ + "/" + name;
}

void RemoveScratchFolders() {
    for (Slot& s : gSlots) {
        if (!s.used.load(std::memory_order_acquire)) continue;
        const int n = s.files.load(std::memory_order_acquire);
        // The files go first because rmdir removes only an empty folder.
        for (int i = 0; i < n; ++i) {
            char path[PATH_MAX + NAME_MAX + 2];
            std::size_t used = 0;
            if (Append(path, sizeof path, used, s.folder) && Append(path, sizeof path, used, "/") &&
                Append(path, sizeof path, used, s.names[i]))
                ::unlink(path);
        }
        ::rmdir(s.folder);
    }
}
