// tintrix colorspaces: the colour config in use and its spaces.
#include <cstdio>
#include <memory>
#include "app/cli/colour_options.h"
#include "app/cli/quoted_text.h"
#include "app/cli/verb_options.h"
#include "app/cli/verbs.h"

namespace {

struct ColourSpacesOptions {
    std::vector<std::string> args;
    ColourOptions colour;
};

// Takes no GlobalOptions, since listing the spaces needs neither a plug-in nor a map.
int RunColourSpaces(const ColourSpacesOptions& o) {
    // With both limits at zero, any argument is refused.
    TakeArguments("colorspaces", o.args, 0, 0, "");
    std::shared_ptr<const ColourConfig> config = o.colour.LoadConfig();
    // ShownLine quotes and escapes control characters, so the path and each name stay on one line:
    // a name with a newline in it would otherwise read as two spaces.
    std::printf("config: %s\n", ShownLine(config->Path()).c_str());
    for (const std::string& name : config->SpaceNames()) std::printf("%s\n", ShownLine(name).c_str());
    return 0;
}


// The null text leaves the option without a help line of its own; the description below explains
// it instead.
constexpr OptionRow kColourSpacesOptions[] = {
    {"--config", "FILE", Takes::Value, nullptr},
};

VerbRun DeclareColourSpaces(CLI::App& app) {
    auto o = std::make_shared<ColourSpacesOptions>();
    AddArguments(app, "ARGS", o->args);
    // With these groups switched off the verb does not offer --working, --to or --display, which
    // would have no effect on a listing.
    o->colour.Declare(app, {.conversions = false, .to = false, .display = false});
    return [o](const GlobalOptions&) { return RunColourSpaces(*o); };
}

}  // namespace

const Verb kColourSpacesVerb = {"colorspaces", "list the colour spaces of the colour config",
    "usage: tintrix colorspaces", 0,
    "Prints `config: PATH`, the config in use (--config FILE, else $OCIO, else the config shipped with\n"
    "tintrix), then the name of every colour space it holds, one a line, in the config's order. These\n"
    "are the names --working, --from and --to take. A name holding a control character (a newline,\n"
    "ESC) or starting with a double quote is printed in double quotes, escaped as in C (\\n, \\\", \\\\,\n"
    "\\xHH).\n"
    "A config is read only when it is a regular file of at most 64 MiB, and the LUT files it names\n"
    "only when each is a regular file of at most 256 MiB. OpenColorIO's loading time grows with the\n"
    "square of the number of spaces: under a second for 4,000, some 8 seconds or more for 16,000.\n",
    kColourSpacesOptions, 0, DeclareColourSpaces};
