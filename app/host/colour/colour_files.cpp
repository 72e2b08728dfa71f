#include "colour_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <set>
#include "input_error.h"

namespace OCIO = OCIO_NAMESPACE;

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return nullptr;
}

std::string Refusal(mode_t mode) {
    const char* kind = KindOf(mode);
    return kind ? std::string("is ") + kind + ", not a regular file" : "is not a regular file";
}

std::string CannotOpen() { return std::string("cannot be opened: ") + std::strerror(errno); }

std::string TooLarge(std::uint64_t size, std::uint64_t bound, const char* what) {
    return "is " + std::to_string(size >> 20) + " MiB, more than the " + std::to_string(bound >> 20) + " MiB " + what +
           " may be";
}

// A descriptor closed with its scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

// Opens `path` only when it is a regular file of at most `bound` bytes: what the name leads to is
// looked at first, so that a device is never opened (an open can act on a device), and then the
// descriptor itself, so that a file put in its place meanwhile is caught too. The open does not
// wait, whatever the name leads to by then. Empty on success, else the reason, to follow the
// file's name ("is a FIFO, not a regular file").
std::string OpenRegular(const std::string& path, std::uint64_t bound, const char* what, Descriptor& file) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return CannotOpen();
    if (!S_ISREG(st.st_mode)) return Refusal(st.st_mode);
    file.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0 || fstat(file.fd, &st) != 0) return CannotOpen();
    if (!S_ISREG(st.st_mode)) return Refusal(st.st_mode);
    if (static_cast<std::uint64_t>(st.st_size) > bound) return TooLarge(static_cast<std::uint64_t>(st.st_size), bound, what);
    return "";
}

void Collect(const OCIO::ConstTransformRcPtr& t, std::set<std::string>& seen, std::vector<std::string>& files) {
    if (!t) return;
    if (auto file = OCIO::DynamicPtrCast<const OCIO::FileTransform>(t)) {
        const std::string src = file->getSrc() ? file->getSrc() : "";
        if (!src.empty() && seen.insert(src).second) files.push_back(src);
    } else if (auto group = OCIO::DynamicPtrCast<const OCIO::GroupTransform>(t)) {
        for (int i = 0; i < group->getNumTransforms(); ++i) Collect(group->getTransform(i), seen, files);
    }
}

}  // namespace

std::string ReadConfigText(const std::string& path) {
    Descriptor file;
    if (std::string why = OpenRegular(path, kMaxConfigBytes, "a colour config", file); !why.empty())
        throw InputError("the file " + why);
    // Read to one byte past the bound: a file that grows after it was measured is refused as well.
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw InputError("the file cannot be read: " + std::string(std::strerror(errno)));
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kMaxConfigBytes) throw InputError("the file " + TooLarge(text.size(), kMaxConfigBytes, "a colour config"));
    }
    return text;
}

std::vector<std::string> FilesNamedBy(const OCIO::Config& config) {
    std::set<std::string> seen;
    std::vector<std::string> files;
    const int spaces = config.getNumColorSpaces(OCIO::SEARCH_REFERENCE_SPACE_ALL, OCIO::COLORSPACE_ALL);
    for (int i = 0; i < spaces; ++i) {
        const char* name = config.getColorSpaceNameByIndex(OCIO::SEARCH_REFERENCE_SPACE_ALL, OCIO::COLORSPACE_ALL, i);
        if (OCIO::ConstColorSpaceRcPtr cs = config.getColorSpace(name)) {
            Collect(cs->getTransform(OCIO::COLORSPACE_DIR_TO_REFERENCE), seen, files);
            Collect(cs->getTransform(OCIO::COLORSPACE_DIR_FROM_REFERENCE), seen, files);
        }
    }
    for (int i = 0; i < config.getNumLooks(); ++i)
        if (OCIO::ConstLookRcPtr look = config.getLook(config.getLookNameByIndex(i))) {
            Collect(look->getTransform(), seen, files);
            Collect(look->getInverseTransform(), seen, files);
        }
    for (int i = 0; i < config.getNumViewTransforms(); ++i)
        if (OCIO::ConstViewTransformRcPtr vt = config.getViewTransform(config.getViewTransformNameByIndex(i))) {
            Collect(vt->getTransform(OCIO::VIEWTRANSFORM_DIR_TO_REFERENCE), seen, files);
            Collect(vt->getTransform(OCIO::VIEWTRANSFORM_DIR_FROM_REFERENCE), seen, files);
        }
    for (int i = 0; i < config.getNumNamedTransforms(OCIO::NAMEDTRANSFORM_ALL); ++i)
        if (OCIO::ConstNamedTransformRcPtr nt =
                config.getNamedTransform(config.getNamedTransformNameByIndex(OCIO::NAMEDTRANSFORM_ALL, i))) {
            Collect(nt->getTransform(OCIO::TRANSFORM_DIR_FORWARD), seen, files);
            Collect(nt->getTransform(OCIO::TRANSFORM_DIR_INVERSE), seen, files);
        }
    return files;
}

void CheckNamedFiles(const OCIO::Config& config, const std::vector<std::string>& files, const std::string& configPath) {
    if (files.empty()) return;
    const OCIO::ConstContextRcPtr context = config.getCurrentContext();
    for (const std::string& name : files) {
        std::string found;
        try {
            found = context->resolveFileLocation(name.c_str());
        } catch (const OCIO::Exception&) {
            continue;
        }
        Descriptor file;
        const std::string why = OpenRegular(found, kMaxLutBytes, "a LUT file", file);
        if (!why.empty()) throw InputError(configPath + ": the file " + found + " it names " + why);
    }
}
