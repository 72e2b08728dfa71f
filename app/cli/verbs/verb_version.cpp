// tintrix version (and tintrix --version): the module's version and how this program was built.
#include <cstdio>
#include "app/host/plugin_host.h"
#include "app/cli/verb_options.h"
#include "app/cli/verbs.h"

#ifndef TX_BUILD_INFO
// Used when the build does not define the macro; a definition must be a string, as it is printed
// with %s.
#define TX_BUILD_INFO "unknown build"
#endif

namespace {

int RunVersion(const GlobalOptions& global) {
    PluginHost host(global.pluginDir);
    PluginModule& m = host.Module();
    const std::string version = ModuleFileVersion(m);
    // One number holds three parts: the revision in the low 8 bits, the interface in the next 8,
    // the release above. For example, 0x00020304 prints as release 2, interface 3, revision 4.
    const ULONG lib = m.Version();
    std::printf("tintrix %s\n", version.c_str());
    std::printf("module: %s, LibVersion 0x%08lX (release %lu, interface %lu, revision %lu)\n", m.Path().c_str(), lib,
                lib >> 16, (lib >> 8) & 0xFF, lib & 0xFF);
    std::printf("build: %s\n", TX_BUILD_INFO);
    return 0;
}

// There is nothing to declare, so the plain function serves as the run step.
VerbRun DeclareVersion(CLI::App&) { return RunVersion; }

}  // namespace

const Verb kVersionVerb = {"version", "print the module's version and the build",
    "usage: tintrix version   (or tintrix --version)", 0,
    "Prints the module's file version, its path and LibVersion stamp, and the commit, build type and\n"
    "compiler of this build.\n",
    {}, 0, DeclareVersion};
