// Runs the entry point of the plug-in linked into a test program, as the loader would after
// loading the module, so that its string resources are found.
#pragma once
#include "src/host/tintrix_desc.h"
#include "platform/core/module.h"

extern "C" const ModuleResources ModuleResourceTable;
extern "C" BOOL DllMain(HINSTANCE instance, ULONG reason, LPVOID reserved);

inline void AttachLinkedModule() {
    if (!hInstance) DllMain(MakeLinkedModuleInstance(&ModuleResourceTable), DLL_PROCESS_ATTACH, nullptr);
}
