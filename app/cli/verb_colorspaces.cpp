// tintrix colorspaces: the colour config in use and its spaces.
#include <cstdio>
#include <memory>
#include "colour_options.h"
#include "verb_options.h"
#include "verbs.h"

namespace {

struct ColourSpacesOptions {
    std::vector<std::string> args;
    ColourOptions colour;
};

int RunColourSpaces(const ColourSpacesOptions& o) {
    // Least and most are both 0, so a stray word is refused before any config is loaded, and the
    // empty message is never used.
    TakeArguments("colorspaces", o.args, 0, 0, "");
    std::shared_ptr<const ColourConfig> config = o.colour.LoadConfig();
    std::printf("config: %s\n", config->Path().c_str());
    for (const std::string& name : config->SpaceNames()) std::printf("%s\n", name.c_str());
    return 0;
}

}  // namespace

VerbRun DeclareColourSpaces(CLI::App& app) {
    auto o = std::make_shared<ColourSpacesOptions>();
    AddArguments(app, "ARGS", o->args);
    o->colour.Declare(app, false);
    // The captured shared_ptr keeps the strings bound to the app alive through parsing and the
    // run.
    return [o](const GlobalOptions&) { return RunColourSpaces(*o); };
}
