// The one plug-in host of the Python module: Tintrix.dlm loaded once, found from the extension's own
// location, so that a build tree and an installed tree each use their own module.
#pragma once
#include <string>
#include <vector>
#include "plugin_host.h"

// Loads the module on first use; throws std::runtime_error when it cannot be found or loaded.
PluginHost& Host();

// The folders searched for Tintrix.dlm, in order.
std::vector<std::string> PluginFolders();

// The folders searched for the colour config shipped with tintrix, in order.
std::vector<std::string> ConfigFolders();
