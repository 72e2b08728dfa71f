#include "app/host/colour/colour_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <set>
#include <yaml-cpp/yaml.h>
#include "app/host/input_error.h"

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

// Every FileTransform's src under `node`, in the order of the text.
void Collect(const YAML::Node& node, std::set<std::string>& seen, std::vector<std::string>& files) {
    if (node.IsMap()) {
        if (node.Tag() == "FileTransform") {
            const YAML::Node src = node["src"];
            if (src && src.IsScalar() && !src.Scalar().empty() && seen.insert(src.Scalar()).second)
                files.push_back(src.Scalar());
        }
        for (const auto& entry : node) Collect(entry.second, seen, files);
    } else if (node.IsSequence()) {
        for (const YAML::Node& item : node) Collect(item, seen, files);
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

std::vector<std::string> FilesNamedIn(const std::string& configText) {
    std::set<std::string> seen;
    std::vector<std::string> files;
    try {
        Collect(YAML::Load(configText), seen, files);
    } catch (const YAML::Exception& e) {
        throw InputError(std::string("its YAML cannot be read: ") + e.what());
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
