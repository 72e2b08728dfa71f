/*
 * Opens the plug-in module from a folder and keeps the class found in it, from which Texmap
 * objects are then created. The constructor either ends with both module and class set or throws
 * InputError, so the other members use them without a null check. An empty folder name makes it
 * work one out from where the running program lies.
 */
#include "plugin_host.h"

#include <unistd.h>
#include <climits>
#include "input_error.h"
#include "platform/core/version.h"
#include "platform/maps/host_maps.h"

// Beside the program's folder: plugins/ in a build tree, lib/tintrix/plugins/ where it is
// installed (PREFIX/bin/tintrix), so that it runs from anywhere without being told.
static std::string DefaultPluginDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "plugins";
    // readlink writes no terminating zero, so the string is built from the returned length.
    std::string exe(buf, static_cast<std::size_t>(n));
    std::string binDir = exe.substr(0, exe.find_last_of('/'));
    // Two cuts at the last slash: /opt/bin/tintrix gives /opt/bin, then /opt.
    std::string top = binDir.substr(0, binDir.find_last_of('/'));
    const std::string installed = top + "/lib/tintrix/plugins";
    // The build tree wins if it holds the module; with neither present its path is still returned,
    // and the error names it.
    if (access((top + "/plugins/Tintrix.dlm").c_str(), F_OK) != 0 &&
        access((installed + "/Tintrix.dlm").c_str(), F_OK) == 0)
        return installed;
    return top + "/plugins";
}

PluginHost::PluginHost(const std::string& pluginDir) {
    RegisterHostMaps();
    std::string dir = pluginDir.empty() ? DefaultPluginDir() : pluginDir;
    std::string path = dir + "/Tintrix.dlm";
    std::string error;
    module_ = PluginModule::Open(path, error);
    if (!module_) throw InputError(path + ": " + error);
    tintrix_ = ClassDirectory::Instance().Find(TEXMAP_CLASS_ID, kTintrixClassId);
    if (!tintrix_) throw InputError(path + ": the module holds no Tintrix class");
}

Texmap* PluginHost::CreateTintrix() const {
    auto* map = static_cast<Texmap*>(tintrix_->Create(FALSE));
    if (!map) throw InputError("cannot create a Tintrix map: out of memory");
    return map;
}

ISubMap* SubMaps(Texmap* map) { return static_cast<ISubMap*>(map->GetInterface(I_SUBMAP)); }

std::string ModuleFileVersion(PluginModule& module) {
    WORD v[4] = {0, 0, 0, 0};
    if (!GetModuleFileVersion(module.Instance(), v)) return "(no version resource)";
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}
