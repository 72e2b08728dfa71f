/*
 * Compares device and inode when both paths exist and canonical forms when neither does; an
 * existing path and a missing one are different files.
 */
#include "app/host/same_file.h"

#include <sys/stat.h>
#include <filesystem>

bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    const bool hasA = stat(a.c_str(), &sa) == 0, hasB = stat(b.c_str(), &sb) == 0;
    if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (hasA != hasB) return false;
    std::error_code ea, eb;
    const auto ca = std::filesystem::weakly_canonical(a, ea), cb = std::filesystem::weakly_canonical(b, eb);
    return !ea && !eb && ca == cb;
}
