// The verbs of the tintrix command.
#pragma once
#include <functional>
#include <string>
#include <vector>
// What every verb reads and reports with: counts, the value parsers and their error.
#include "app/cli/counted.h"
#include "app/cli/verb_options.h"
#include "app/host/input_error.h"
#include "app/host/numbers.h"

struct GlobalOptions {
    std::string pluginDir;  // --plugins DIR; empty for the plug-in folder beside the program
};

// Runs a verb with the values its declaration bound, once the command line is parsed into them.
using VerbRun = std::function<int(const GlobalOptions& global)>;

// A verb as its own file defines it: what --help says of it, its option rows, its declaration.
struct Verb {
    const char* name;
    const char* summary;  // its line in `tintrix --help`
    // The start of its usage line, "usage: tintrix VERB ARGS", that its rows go on (UsageLines), and
    // where the line's further lines start.
    const char* usageHead;
    int usageIndent;
    const char* description;  // what follows the usage line in `tintrix VERB --help`
    OptionRows options;   // every option, and the help's further lines, in the order its help lists them
    int helpColumn;       // where the text of its option lines starts
    // Declares the verb's options (from its rows) and arguments on `app` and returns its run.
    VerbRun (*declare)(CLI::App& app);
};

// The verbs in the order `tintrix --help` lists them; V(Apply) is the Verb kApplyVerb that
// verb_apply.cpp defines. A new verb is its file and its entry here.
#define TX_VERBS(V)                                                                                         \
    V(Apply) V(Preview) V(Info) V(Eval) V(Scene) V(Rollout) V(Perf) V(ColourSpaces) V(Bake) V(Params) V(Version) \
    V(Completion) V(Manual) V(Submit) V(Edit)

#define TX_DECLARE_VERB(Name) extern const Verb k##Name##Verb;
TX_VERBS(TX_DECLARE_VERB)
#undef TX_DECLARE_VERB

std::vector<Verb> AllVerbs();

// What `tintrix VERB --help` prints: the usage line, the description, then the lines of its rows.
std::string Usage(const Verb& verb);
