// The host side of the plug-in: load Tintrix.dlm, find its class, create maps.
#pragma once
#include <memory>
#include <string>
#include "platform/core/module.h"
#include "platform/render/texmap.h"

constexpr Class_ID kTintrixClassId(0x57EE53DC, 0x134F5A34);

class PluginHost {
public:
    // Loads every module the program needs; `pluginDir` empty means the program's own
    // plug-in folder, where it is installed or built.
    explicit PluginHost(const std::string& pluginDir);
    PluginModule& Module() { return *module_; }
    // A new Tintrix map, as the host creates one for the material editor.
    Texmap* CreateTintrix() const;

private:
    std::unique_ptr<PluginModule> module_;
    ClassDesc* tintrix_ = nullptr;
};

// The module's file version, "3.4.105.14", from its version resource.
std::string ModuleFileVersion(PluginModule& module);

// The map's sub-map facet.
ISubMap* SubMaps(Texmap* map);
