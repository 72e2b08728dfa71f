// The verbs of the tintrix command.
#pragma once
#include <string>
#include "cli.h"

struct GlobalOptions {
    std::string pluginDir;  // --plugins DIR; empty for the build's plug-in folder
};

struct Verb {
    const char* name;
    const char* summary;
    const char* usage;  // printed by `tintrix VERB --help`
    int (*run)(Args& args, const GlobalOptions& global);
};

int RunInfo(Args& args, const GlobalOptions& global);
int RunEval(Args& args, const GlobalOptions& global);
int RunScene(Args& args, const GlobalOptions& global);
int RunApply(Args& args, const GlobalOptions& global);
int RunPreview(Args& args, const GlobalOptions& global);
int RunRollout(Args& args, const GlobalOptions& global);
int RunPerf(Args& args, const GlobalOptions& global);
int RunSubmit(Args& args, const GlobalOptions& global);
