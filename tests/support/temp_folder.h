// A folder of a test's own under the system's temporary folder: made empty when the object is made,
// removed with everything in it when the object goes.
#pragma once
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

class TempFolder {
public:
    // The folder's name is `prefix`, the process id and a number that no other folder of this
    // process has had.
    explicit TempFolder(const std::string& prefix) {
        static std::atomic<int> made{0};
        path_ = std::filesystem::temp_directory_path() /
                (prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(made++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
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
