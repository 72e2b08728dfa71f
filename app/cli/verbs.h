// The verbs of the tintrix command.
#pragma once
#include <functional>
#include <string>
#include "cli.h"

namespace CLI {
class App;
}

struct GlobalOptions {
    std::string pluginDir;  // --plugins DIR; empty for the plug-in folder beside the program
};

// Runs a verb with the values its declaration bound, once the command line is parsed into them.
using VerbRun = std::function<int(const GlobalOptions& global)>;

struct Verb {
    const char* name;
    const char* summary;
    const char* usage;  // printed by `tintrix VERB --help`
    // Declares the verb's options and arguments on `app` (verb_options.h) and returns its run.
    VerbRun (*declare)(CLI::App& app);
};

VerbRun DeclareInfo(CLI::App& app);
VerbRun DeclareEval(CLI::App& app);
VerbRun DeclareScene(CLI::App& app);
VerbRun DeclareApply(CLI::App& app);
VerbRun DeclarePreview(CLI::App& app);
VerbRun DeclareRollout(CLI::App& app);
VerbRun DeclarePerf(CLI::App& app);
VerbRun DeclareParams(CLI::App& app);
VerbRun DeclareVersion(CLI::App& app);
VerbRun DeclareSubmit(CLI::App& app);
VerbRun DeclareEdit(CLI::App& app);
VerbRun DeclareColourSpaces(CLI::App& app);
VerbRun DeclareBake(CLI::App& app);
