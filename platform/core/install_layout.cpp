/*
 * Works out where this installation's files lie by asking the dynamic loader which file this code
 * came from, then probing the known folder arrangements around it for the plug-in module. The
 * answer is computed once and kept for the life of the process.
 */
#include "platform/core/install_layout.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace {

// Relative to the platform library's folder; the build gives these from its install rules.
struct Shape {
    const char* plugins;
    const char* share;
};
// Order matters: the first shape whose folder holds the module wins, and Find falls back to the
// last entry.
constexpr Shape kShapes[] = {
    {".", "."},                                  // one folder
    {TX_INSTALLED_PLUGINS, TX_INSTALLED_SHARE},  // PREFIX/lib/tintrix
    {TX_BUILT_PLUGINS, TX_BUILT_SHARE},          // the build tree's lib/
};

// Resolved, so that a folder reached through a run path such as $ORIGIN/../lib/tintrix is named
// plainly in messages.
std::string PlatformLibraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OwnInstallLayout), &info) == 0 || !info.dli_fname) return ".";
    const std::string self = info.dli_fname;
    const std::size_t slash = self.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
    char* plain = realpath(folder.c_str(), nullptr);
    if (!plain) return folder;
    std::string named = plain;
    std::free(plain);
    return named;
}

std::string Beside(const std::string& folder, const char* relative) {
    std::string joined = (std::filesystem::path(folder) / relative).lexically_normal().string();
    // Normalising "/opt/tx/." leaves "/opt/tx/", so the slash is cut; the size test keeps a bare
    // "/" whole.
    if (joined.size() > 1 && joined.back() == '/') joined.pop_back();
    return joined;
}

bool HoldsModule(const std::string& folder) {
    // stat follows links, so a symbolic link to a regular file counts.
    struct stat st {};
    return stat((folder + "/" + kPluginModuleName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

InstallLayout Find() {
    const std::string library = PlatformLibraryFolder();
    const Shape* chosen = &kShapes[std::size(kShapes) - 1];
    for (const Shape& shape : kShapes)
        if (HoldsModule(Beside(library, shape.plugins))) {
            chosen = &shape;
            break;
        }
    return {Beside(library, chosen->plugins), library, Beside(library, chosen->share)};
}

}  // namespace

const InstallLayout& OwnInstallLayout() {
    static const InstallLayout layout = Find();
    return layout;
}

std::string RunningProgram() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink adds no terminator, so the string is built from the returned length.
    return n <= 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}
