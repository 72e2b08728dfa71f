// Where this process's own files lie (the plug-in module, the image files library, the colour
// config and the example chart), worked out from the folder the platform library was loaded from.
// Every program and extension of ours loads the platform library, and it lies in one of three
// places: lib/ of a build tree, lib/tintrix of an install prefix, or one folder with everything
// else (the Blender add-on's, the wheel's). So each copy uses its own files wherever it was moved,
// and nothing built names a folder of the machine that built it.
#pragma once
#include <string>
#include "platform/core/api.h"

inline constexpr const char* kPluginModuleName = "Tintrix.dlm";
inline constexpr const char* kExampleChartName = "chart.png";

struct InstallLayout {
    std::string pluginFolder;   // holds kPluginModuleName
    std::string libraryFolder;  // the platform library and the image files library beside it
    std::string shareFolder;    // the colour config and kExampleChartName
};

// The layout whose plug-in folder holds the module, tried as one folder, as an install prefix and
// as a build tree; a build tree's when none does. Plain absolute folders, the same on every call.
PLATFORM_API const InstallLayout& OwnInstallLayout();

// The path of the running program's executable; empty when the system does not say.
PLATFORM_API std::string RunningProgram();
