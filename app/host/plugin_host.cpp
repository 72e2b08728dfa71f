/*
 * Opens the plug-in module and looks up its map class once, in the constructor, which throws
 * InputError if either step fails. A constructed host therefore holds both a module and a class,
 * and CreateTintrix uses the class without testing it.
 */
#include "app/host/plugin_host.h"

#include "app/host/input_error.h"
#include "platform/core/install_layout.h"
#include "platform/core/version.h"
#include "platform/maps/host_maps.h"

PluginHost::PluginHost(const std::string& pluginDir) {
    RegisterHostMaps();
    const std::string dir = pluginDir.empty() ? OwnInstallLayout().pluginFolder : pluginDir;
    const std::string path = dir + "/" + kPluginModuleName;
    std::string error;
    // The module is opened before the directory is searched, because the class is expected to come
    // from it.
    module_ = PluginModule::Open(path, error);
    if (!module_) throw InputError(path + ": " + error);
    tintrix_ = ClassDirectory::Instance().Find(TEXMAP_CLASS_ID, kTintrixClassId);
    if (!tintrix_) throw InputError(path + ": the module holds no Tintrix class");
}

// Returns a new map on each call, as a plain pointer.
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
