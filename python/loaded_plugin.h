// The one plug-in host of the Python module: Tintrix.dlm loaded once, from where the module's own
// files lie (platform/core/install_layout.h), so that a build tree, an installed tree, the wheel and
// the Blender add-on each use their own.
#pragma once
#include <string>
#include <vector>
#include "app/host/plugin_host.h"

// Loads the module on first use; throws std::runtime_error when it cannot be found or loaded.
PluginHost& Host();

// The folders searched for the colour config shipped with tintrix, in order.
std::vector<std::string> ConfigFolders();
