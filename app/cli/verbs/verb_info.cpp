/*
 * Loads the plugin module through a PluginHost and prints its path, description and version stamp,
 * then a block of names and ids for each class descriptor the module lists.
 */
#include <cstdio>
#include "app/host/plugin_host.h"
#include "app/cli/verb_options.h"
#include "app/cli/verbs.h"

namespace {

int RunInfo(const GlobalOptions& global) {
    PluginHost host(global.pluginDir);
    PluginModule& m = host.Module();
    // The stamp packs three numbers: the high 16 bits are the release, the next 8 the interface
    // and the low 8 the revision. 0x00640503 prints as release 100, interface 5, revision 3.
    ULONG v = m.Version();
    std::printf("module: %s\n", m.Path().c_str());
    // A null string must not reach printf's %s, so a missing text prints as empty; the class names
    // below get the same treatment.
    std::printf("description: %s\n", m.Description() ? m.Description() : "");
    std::printf("version: 0x%08lX (release %lu, interface %lu, revision %lu)\n", v, v >> 16, (v >> 8) & 0xFF,
                v & 0xFF);
    for (ClassDesc* cd : m.Classes()) {
        Class_ID id = cd->ClassID();
        std::printf("class: %s\n", cd->ClassName() ? cd->ClassName() : "");
        std::printf("  internal name: %s\n", cd->InternalName() ? cd->InternalName() : "");
        std::printf("  category: %s\n", cd->Category() ? cd->Category() : "");
        std::printf("  class id: (0x%08lX, 0x%08lX)\n", id.PartA(), id.PartB());
        std::printf("  super class id: 0x%lX\n", cd->SuperClassID());
    }
    return 0;
}

VerbRun DeclareInfo(CLI::App&) { return RunInfo; }

}  // namespace

const Verb kInfoVerb = {"info", "describe the loaded module and its classes", "usage: tintrix info [--plugins DIR]", 0,
    "Prints the module's description and version stamp, then for each class its name, internal name,\n"
    "category, class id and super class id.\n",
    {}, 0, DeclareInfo};
