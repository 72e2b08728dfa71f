/*
 * Finds the plug-in module in the one folder the install layout names and loads it into a host
 * that every caller shares.
 */
#include "python/loaded_plugin.h"

#include <sys/stat.h>
#include <stdexcept>
#include "app/host/input_error.h"
#include "platform/core/install_layout.h"

namespace {

bool HasModule(const std::string& folder) {
    struct stat st {};
    return stat((folder + "/" + kPluginModuleName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::vector<std::string> ConfigFolders() { return {OwnInstallLayout().shareFolder}; }

PluginHost& Host() {
    // Never unloaded: maps that scripts still hold when the interpreter exits keep using it.
    static PluginHost* host = [] {
        const std::string folder = OwnInstallLayout().pluginFolder;
        if (!HasModule(folder)) throw std::runtime_error(std::string(kPluginModuleName) + ": not found in " + folder);
        try {
            return new PluginHost(folder);
        } catch (const InputError& e) {
            // Turned into a runtime_error because a module that does not load is no bad argument:
            // an InputError would reach scripts as a ValueError.
            throw std::runtime_error(e.what());
        }
    }();
    return *host;
}
