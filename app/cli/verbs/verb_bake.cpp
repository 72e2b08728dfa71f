// tintrix bake: the map's grade at one time as a 3D LUT file, with what the LUT loses.
#include <cmath>
#include <cstdio>
#include <memory>
#include "app/host/colour/bake_run.h"
#include "app/cli/counted.h"
#include "app/host/numbers.h"
#include "app/host/input_error.h"
#include "app/cli/colour_options.h"
#include "app/host/scenes/param_args.h"
#include "platform/core/install_layout.h"
#include "platform/maps/constant_map.h"
#include "app/host/plugin_host.h"
#include "app/cli/map_options.h"
#include "app/host/usable_processors.h"
#include "app/cli/verb_options.h"
#include "app/cli/verbs.h"
#include "app/host/scenes/scene_io.h"

namespace {

// The values stay as text until RunBake parses them, so that its errors can name the option and
// show the word that was given.
struct BakeOptions {
    std::vector<std::string> args;
    MapOptions map;
    ColourOptions colour;
    std::vector<std::string> domain;
    std::string time, size, alpha, threads;
    bool oneD = false;
    // Whether each was given: an empty value is refused, not taken for the default.
    const CLI::Option *domainGiven = nullptr, *timeGiven = nullptr, *sizeGiven = nullptr, *alphaGiven = nullptr,
                      *threadsGiven = nullptr;
};

// Counts occurrences and does not look at the value, so `--size ""` is given and goes to the
// parser. A null pointer, the state before declaration, reads as not given.
bool Given(const CLI::Option* option) { return option && option->count() > 0; }

// Turns the words into BakeSettings and checks them, then opens the map and bakes it. Settings
// without an option on the command line keep the default of BakeSettings, apart from time and
// threads, which get theirs here.
int RunBake(const BakeOptions& o, const GlobalOptions& global) {
    // First, since --domain takes every word up to the next option: OUT after it is among them.
    BakeSettings s;
    if (Given(o.domainGiven)) {
        s.domain = ParseLutDomain(o.domain, "--domain");
        s.words.domainGiven = "--domain " + o.domain[0] + " " + o.domain[1];
    }
    // For `--domain 0 1 out.cube` the list of arguments is empty, and this message about a missing
    // OUT would hide the cause if it came before the domain is parsed.
    TakeArguments("bake", o.args, 1, 1, "bake: needs OUT, the LUT file (.cube, .clf or .spi3d)");
    s.out = o.args[0];
    s.format = LutFormatOf(s.out);
    s.words.domain = "--domain";
    // The words let the shared bake code speak in this command's options: the bounds "0" and "16"
    // become the advice "--domain 0 16".
    s.words.askDomain = [](const std::string& lo, const std::string& hi) { return "--domain " + lo + " " + hi; };
    s.words.oneD = "--1d";
    s.words.clampNegative = "--clamp-negative";
    if (Given(o.sizeGiven)) s.size = ParseLutSize(o.size, "--size");
    s.oneD = o.oneD;
    // Sees only `s`, so domain, format, size and the 1D choice must be set by now.
    CheckBakeFormat(s);
    // ParseFloat stores straight into s.alpha, and the finite test then refuses an infinity or a
    // NaN. An empty value is shown as "" so that the message does not have a gap where the word
    // should be.
    if (Given(o.alphaGiven) && (!ParseFloat(o.alpha, s.alpha) || !std::isfinite(s.alpha)))
        throw InputError("--alpha " + (o.alpha.empty() ? std::string("\"\"") : o.alpha) + ": expected a number");
    s.time = Given(o.timeGiven) ? ParseTime(o.time, "--time") : 0;
    s.threads = Given(o.threadsGiven) ? ParseThreads(o.threads, "--threads") : UsableProcessors();
    o.map.RefuseSourceMap("bake");
    s.colour = o.colour.Names();
    s.config = o.colour.config;
    s.configFolders = {OwnInstallLayout().shareFolder};
    s.clampNegative = o.colour.clampNegative;
    s.scenePath = o.map.scenePath;
    // Done before the plug-ins are loaded and the scene is opened, so settings it refuses cost
    // neither.
    const PreparedBake prepared = PrepareBake(s);

    PluginHost host(global.pluginDir);
    std::unique_ptr<Scene> scene = o.map.Open(host);
    // The loop binds to a member of the temporary result, which keeps the whole result alive until
    // the loop ends. The order of the lines matters, since the help promises the error summary as
    // the last one.
    for (const std::string& line : BakeMap(scene->Map(), s, prepared).lines) std::printf("%s\n", line.c_str());
    return 0;
}

// The options of `tintrix bake`, in the order its help lists them; `at` orders its usage line.
constexpr OptionRow kBakeOptions[] = {
    {"--size", "N", Takes::Value, "lattice points along each axis, a whole number from 2 to 129 (default 33)", {},
     {.at = 5}},
    {"--domain", "LO HI", Takes::Pair,
     "the input range on every axis (default 0 1; .spi3d holds 0 1 only): LO below\n"
     "HI, each from -1000000 to 1000000, and HI - LO at least 1/1000 of the largest\n"
     "of 1, |LO| and |HI|. A .clf or .cube LUT of a domain above 1 or of a\n"
     "scene-linear --from space starts with a log shaper (a .cube's is a 1D shaper\n"
     "before the 3D table, as DaVinci Resolve and OpenColorIO read it), so that the\n"
     "lattice's points spread over the stops",
     Into<&BakeOptions::domain>(), {.at = 6}},
    {"--1d", "", Takes::Flag,
     "write a 1D LUT, one curve a channel (65536 entries: every half value for\n"
     ".clf, evenly over the domain for .cube), far more exact than a 3D one; only\n"
     "for a grade that maps each channel alone, which bake says when it does", {}, {.at = 11}},
    {"--clamp-negative", "", Takes::Flag, kClampNegativeHelp, {}, {.at = 12}},
    {"--working, --from, --to, --display, --view, --look", "", Takes::HelpOnly,
     "the conversions around the grade, baked in as well (see apply)", {},
     {.at = 8, .text = "[--working SPACE --from SPACE [--to SPACE | --display D [--view V]] [--look L]]",
      .breakAfter = true}},
    {"--time", "T", Takes::Value, nullptr, Into<&BakeOptions::time>(), {.at = 4, .breakAfter = true}},
    {"--size", "N", Takes::Value, nullptr, Into<&BakeOptions::size>(), kNotInUsage},
    {"--alpha", "A", Takes::Value, nullptr, Into<&BakeOptions::alpha>(), {.at = 7, .breakAfter = true}},
    {"--threads", "N", Takes::Value, nullptr, Into<&BakeOptions::threads>(), {.at = 10}},
    {"--1d", "", Takes::Flag, nullptr, Into<&BakeOptions::oneD>(), kNotInUsage},
    {"--scene", "FILE", Takes::Value, nullptr, {}, {.at = 1}},
    {"--set", "NAME=VALUE", Takes::List, nullptr, {}, {.at = 2}},
    {"--map", "NAME=CONSTANT", Takes::List, nullptr, {}, {.at = 3}},
    {"--config", "FILE", Takes::Value, nullptr, {}, {.at = 9}},
};

// Map and colour options are declared by their own groups, and the rows add what is left. An
// option such as --size has two rows, one with its help text and one with the field it fills; rows
// like --scene have no field here and serve the usage line.
VerbRun DeclareBake(CLI::App& app) {
    auto o = std::make_shared<BakeOptions>();
    AddArguments(app, "OUT", o->args);
    DeclareMapOptions(app, o->map);
    o->colour.Declare(app, {.clamp = true});
    const DeclaredOptions declared = DeclareRows(app, kBakeOptions, {*o});
    // These pointers exist only once DeclareRows has run. A new text option needs one too: without
    // it Given answers false and RunBake ignores the value.
    o->domainGiven = declared.Of<&BakeOptions::domain>();
    o->timeGiven = declared.Of<&BakeOptions::time>();
    o->sizeGiven = declared.Of<&BakeOptions::size>();
    o->alphaGiven = declared.Of<&BakeOptions::alpha>();
    o->threadsGiven = declared.Of<&BakeOptions::threads>();
    // The closure keeps the option values alive, but the CLI::Option objects belong to `app`,
    // which must therefore still exist when the verb runs.
    return [o](const GlobalOptions& global) { return RunBake(*o, global); };
}

}  // namespace

// The indent of 19 is the length of "usage: tintrix bake", so further usage lines start below the
// end of the verb's name.
const Verb kBakeVerb = {"bake", "write a map's grade as a 3D LUT, and report what the LUT loses",
    "usage: tintrix bake OUT", 19,
    "Writes the grade at time T as a 3D LUT in the format OUT's extension names: .cube (LUT_3D_SIZE),\n"
    ".clf (Academy/OpenColorIO CLF, tetrahedral) or .spi3d. A LUT holds RGB only: every colour is graded\n"
    "with alpha 1 (--alpha A for another), and a map slot holding anything but a constant colour is\n"
    "refused. It then measures the LUT, read back and interpolated by OpenColorIO as each format is,\n"
    "against the exact grade on over a million colours of the domain (random ones, the lattice's cell\n"
    "centres and the example chart's colours), and prints the error relative to each colour's largest\n"
    "channel by range (below 0.18, 0.18 to 1, above 1; colours from 0.01 up), then as its last line,\n"
    "which it writes into the file as well:\n"
    "  bake: max error E, mean error M over N colours (size S, FORMAT)\n",
    kBakeOptions, 21, DeclareBake};
