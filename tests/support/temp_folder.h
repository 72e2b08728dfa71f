// A folder of a test's own under the system's temporary folder, made by mkdtemp (so no other
// process or test can have the same one, even after a crashed run left its folders behind), and
// removed with everything in it when the object goes.
#pragma once
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

class TempFolder {
public:
    // The folder's name is `prefix` followed by six random characters.
    explicit TempFolder(const std::string& prefix) : TempFolder(std::filesystem::temp_directory_path(), prefix) {}
    // The same, under `parent`.
    TempFolder(const std::filesystem::path& parent, const std::string& prefix) {
        std::string name = (parent / (prefix + "_XXXXXX")).string();
        if (!::mkdtemp(name.data()))
            throw std::runtime_error("cannot make a temporary folder " + name + ": " + std::strerror(errno));
        path_ = name;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string PathOf(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};
