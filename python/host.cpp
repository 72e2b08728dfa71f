#include "host.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <stdexcept>
#include "input_error.h"

namespace {

std::string ExtensionFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ExtensionFolder), &info) || !info.dli_fname) return ".";
    std::string path = info.dli_fname;
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool HasModule(const std::string& folder) {
    struct stat st {};
    return stat((folder + "/Tintrix.dlm").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::vector<std::string> PluginFolders() {
    const std::string here = ExtensionFolder();
    // Beside the program's own folder in the build tree; where the install put it otherwise; beside
    // the extension itself where it travels with its siblings (the Blender add-on's folder).
    return {here + "/" TX_PLUGINS_FROM_BUILD, here + "/" TX_PLUGINS_FROM_INSTALL, here};
}

std::vector<std::string> ConfigFolders() {
    const std::string here = ExtensionFolder();
    return {here + "/" TX_SHARE_FROM_BUILD, here + "/" TX_SHARE_FROM_INSTALL, here};
}

PluginHost& Host() {
    // Never unloaded: maps that scripts still hold when the interpreter exits keep using it.
    static PluginHost* host = [] {
        const std::vector<std::string> folders = PluginFolders();
        try {
            for (const std::string& f : folders)
                if (HasModule(f)) return new PluginHost(f);
        } catch (const InputError& e) {
            throw std::runtime_error(e.what());
        }
        std::string list;
        for (const std::string& f : folders) list += (list.empty() ? "" : ", ") + f;
        throw std::runtime_error("Tintrix.dlm: not found in " + list);
    }();
    return *host;
}
