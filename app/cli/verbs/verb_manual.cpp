// tintrix manual: the manual page, made from the verbs' own tables and the module's parameters.
#include <cstdio>
#include "app/host/scenes/param_reference.h"
#include "app/host/plugin_host.h"
#include "app/cli/reference_docs.h"
#include "app/cli/verbs.h"

namespace {

VerbRun DeclareManual(CLI::App&) {
    return [](const GlobalOptions& global) {
        PluginHost host(global.pluginDir);
        std::fputs(ManualPage(AllVerbs(), DescribeParameters(host), ModuleFileVersion(host.Module())).c_str(), stdout);
        return 0;
    };
}

}  // namespace

const Verb kManualVerb = {"manual", "print the manual page (roff)", "usage: tintrix manual", 0,
    "Prints the tintrix(1) manual page, made from the verb table and the module's parameters.\n"
    "`make install` installs it; to read it now: tintrix manual | man -l -\n",
    {}, 0, DeclareManual};
