// tintrix eval: the map evaluated on colours read one a line, from a file or standard input.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include "app/host/scenes/param_args.h"
#include "app/host/plugin_host.h"
#include "app/host/sample_eval.h"
#include "app/host/sample_input.h"
#include "app/cli/map_options.h"
#include "app/cli/verb_options.h"
#include "app/cli/verbs.h"
#include "app/host/scenes/scene_io.h"

namespace {

// Each string stays empty when its option is not given, and RunEval reads empty as the default:
// time 0 and the 9g format.
struct EvalOptions {
    std::vector<std::string> args;
    MapOptions map;
    std::string time, format;
    bool swatch = false;
};

// %.9g, which always reads back to the same float, or the shortest text that does.
void PrintColor(const AColor& c, bool shortest) {
    // The two forms differ in looks, not in the float they name: 0.1f prints as 0.100000001 here
    // and as 0.1 in the shortest form.
    if (!shortest) {
        std::printf("%.9g %.9g %.9g %.9g\n", static_cast<double>(c.r), static_cast<double>(c.g),
                    static_cast<double>(c.b), static_cast<double>(c.a));
        return;
    }
    // Room to spare: a shortest float takes at most 15 characters, as in -1.17549435e-38, so four
    // of them with three spaces and the newline need 64 bytes.
    char line[128];
    char* p = line;
    for (float v : {c.r, c.g, c.b, c.a}) {
        // The space goes in front of each value but the first, so the line has no trailing blank.
        if (p != line) *p++ = ' ';
        // to_chars returns the position after its last character, which is where the next write
        // starts. The end passed to it holds back two bytes for the separator and the newline,
        // which are stored without a check of their own.
        p = std::to_chars(p, line + sizeof line - 2, v).ptr;
    }
    *p++ = '\n';
    // The buffer has no terminating zero, since to_chars writes none, so the length is passed
    // explicitly.
    std::fwrite(line, 1, static_cast<std::size_t>(p - line), stdout);
}

int RunEval(const EvalOptions& o, const GlobalOptions& global) {
    // With --swatch no input is read, so the upper count drops to 0 and a FILE beside it is not
    // accepted.
    TakeArguments("eval", o.args, 0, o.swatch ? 0 : 1, "");
    const MapOptions& mapOptions = o.map;
    const TimeValue t = o.time.empty() ? 0 : ParseTime(o.time, "--time");
    if (!o.format.empty() && o.format != "9g" && o.format != "%.9g" && o.format != "shortest")
        throw InputError("--format " + o.format + ": expected 9g (%.9g, the default) or shortest");
    const bool shortest = o.format == "shortest";
    // No FILE and "-" become the same value here, so the tests below need only compare with "-".
    const std::string file = o.args.empty() ? "-" : o.args[0];

    std::ifstream opened;
    if (!o.swatch && file != "-") {
        opened.open(file);
        if (!opened) throw InputError(file + ": " + (errno == ENOENT ? "no such file" : std::strerror(errno)));
    }

    // The host is declared before the scene and so destroyed after it; the scene's map comes from
    // the host's module and must go first.
    PluginHost host(global.pluginDir);
    std::unique_ptr<Scene> scene = mapOptions.Open(host);
    Texmap* map = scene->Map();

    // A map whose slot 0 is already filled gets its colours from there, so it takes the same path
    // as --swatch: one sample is printed and the input stays unread, even when FILE was named and
    // opened.
    if (o.swatch || SubMaps(map)->GetSubTexmap(0)) {
        PrintColor(EvalSwatch(map, t), shortest);
        return 0;
    }
    // Built once for the map and time, then called for each line with that line's colour.
    SourceColourEval eval(map, t);
    std::istream& in = file == "-" ? std::cin : opened;
    const std::string where = file == "-" ? "standard input" : file;
    std::string line;
    long lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // getline removes only the newline, so a file with CRLF endings would leave a carriage
        // return on each line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (IsBlankOrComment(line)) continue;
        AColor c;
        // The first malformed line ends the run. Answers for the lines before it have already been
        // written to stdout.
        if (!ParseSampleLine(WithoutComment(line), c))
            throw InputError(where + ", line " + std::to_string(lineNo) + ": expected R G B A or R G B (alpha 1), got '" + line +
                           "'");
        PrintColor(eval(c), shortest);
    }
    // The loop ends alike at the end of input and on a read error; bad() tells the two apart.
    // Empty input is no error and prints nothing.
    if (in.bad()) throw InputError(where + ": cannot read: " + std::strerror(errno));
    return 0;
}

// The options of `tintrix eval`, in the order its help lists them; `at` orders its usage line.
constexpr OptionRow kEvalOptions[] = {
    {"--set", "NAME=VALUE", Takes::List,
     "a parameter: number, integer, 0/1 true/false on/off, or R,G,B for src_color;\n"
     "keys V@FRAME,V@FRAME,... animate it (R,G,B@FRAME;... for src_color)", {}, {.at = 2}},
    {"--map", "NAME=SPEC", Takes::List,
     "a sub-map: R,G,B[,A], bitmap:PATH, checker[:N], gradient[:u|v], noise[:SCALE[:SEED]]", {}, {.at = 3}},
    {"--scene", "FILE", Takes::Value, "start from the map of a scene file (its source map, if any, is used as is)", {},
     {.at = 1}},
    {"--swatch", "", Takes::Flag, "no source map: read no input and evaluate one sample of the swatch", {},
     {.at = 4, .breakAfter = true}},
    {"--time", "T", Takes::Value, "the time in frames (160 ticks each), default 0", Into<&EvalOptions::time>(),
     {.at = 5}},
    {"--format", "F", Takes::Value,
     "9g: %.9g, exact (the default); shortest: the shortest text that reads back\n"
     "to the same float",
     Into<&EvalOptions::format>(), {.at = 6, .text = "[--format 9g|shortest]"}},
    {"--swatch", "", Takes::Flag, nullptr, Into<&EvalOptions::swatch>(), kNotInUsage},
    {"", "", Takes::Text,
     "`tintrix params` lists the parameters with their units, ranges and defaults; `tintrix eval --help --set`\n"
     "says what each one does."},
};

// The parser writes into the options after this function has returned, so they live in a
// shared_ptr, and the returned closure keeps them alive until the verb runs.
VerbRun DeclareEval(CLI::App& app) {
    auto o = std::make_shared<EvalOptions>();
    AddArguments(app, "FILE", o->args);
    DeclareMapOptions(app, o->map);
    // The table lists --swatch twice: one row has the help text and no field to set, the other has
    // no help and writes EvalOptions::swatch.
    DeclareRows(app, kEvalOptions, {*o});
    return [o](const GlobalOptions& global) { return RunEval(*o, global); };
}

}  // namespace

const Verb kEvalVerb = {"eval", "evaluate a map on colours read from a file or standard input",
    "usage: tintrix eval [FILE | -]", 20,
    "Creates a Tintrix map (or takes the map of a scene file), sets its parameters by scripting name in\n"
    "the block's units, and evaluates one sample per line of FILE (standard input without one, or for\n"
    "-). Each line holds R G B A, or R G B with alpha 1: the colour the source map delivers; blank lines\n"
    "and # comments are skipped. Each answer is one line of the four result channels.\n",
    kEvalOptions, 21, DeclareEval};
