// tintrix completion: the bash completion script, made from the verbs' own tables and the module's parameters.
#include <cstdio>
#include "app/host/scenes/param_reference.h"
#include "app/host/plugin_host.h"
#include "app/cli/reference_docs.h"
#include "app/cli/verbs.h"

namespace {

VerbRun DeclareCompletion(CLI::App&) {
    return [](const GlobalOptions& global) {
        PluginHost host(global.pluginDir);
        std::fputs(BashCompletionScript(AllVerbs(), DescribeParameters(host)).c_str(), stdout);
        return 0;
    };
}

}  // namespace

const Verb kCompletionVerb = {"completion", "print the bash completion script", "usage: tintrix completion", 0,
    "Prints a bash completion script for the verbs, their options and the parameter names, made from\n"
    "the program's own tables. `make install` installs it; to try it: source <(tintrix completion)\n",
    {}, 0, DeclareCompletion};
