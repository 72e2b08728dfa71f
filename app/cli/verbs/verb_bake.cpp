// tintrix bake: the map's grade at one time as a 3D LUT file, with what the LUT loses.
#include <cmath>
#include <cstdio>
#include <memory>
#include "cli.h"
#include "colour_options.h"
#include "grade_image.h"
#include "lut_bake.h"
#include "lut_options.h"
#include "param_args.h"
#include "platform/core/install_layout.h"
#include "platform/maps/constant_map.h"
#include "plugin_host.h"
#include "map_options.h"
#include "usable_processors.h"
#include "verb_options.h"
#include "verbs.h"

namespace {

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

bool Given(const CLI::Option* option) { return option && option->count() > 0; }

// A LUT is a function of the colour alone: every modulation slot must hold nothing or a constant.
void RefuseVaryingSlots(Texmap* map) {
    IParamBlock2* pb = map->GetParamBlock(0);
    const ParamBlockDesc2& desc = *pb->GetDesc();
    ISubMap* subs = SubMaps(map);
    for (int i = 0; i < desc.Count(); ++i) {
        const ParamDef& def = desc.paramdefs(i);
        if (def.type != TYPE_TEXMAP || def.subtexno == 0) continue;
        Texmap* m = subs->GetSubTexmap(def.subtexno);
        if (!m || dynamic_cast<ConstantMap*>(m)) continue;
        throw InputError("bake: the map slot " + def.int_name + " (" + subs->GetSubTexmapSlotName(def.subtexno) +
                       ") holds " + DescribeMap(m) +
                       ", which varies over the image; a LUT holds a grade of the colour alone, so a slot may hold "
                       "only a constant colour");
    }
}

// The colours of the example chart shipped with the program, which the error is measured on as well.
std::vector<AColor> ChartColours() {
    std::vector<AColor> colours;
    std::string error;
    const std::string path = OwnInstallLayout().shareFolder + "/" + kExampleChartName;
    BitmapMap* chart = BitmapMap::Load(path, error);
    if (!chart) throw InputError("bake: the example chart the error is measured on: " + error);
    for (int y = 0; y < chart->Height(); ++y)
        for (int x = 0; x < chart->Width(); ++x) colours.push_back(chart->Pixel(x, y));
    chart->DeleteMe();
    return colours;
}

int RunBake(const BakeOptions& o, const GlobalOptions& global) {
    // First, since --domain takes every word up to the next option: OUT after it is among them.
    const LutDomain domain = Given(o.domainGiven) ? ParseLutDomain(o.domain, "--domain") : LutDomain{};
    TakeArguments("bake", o.args, 1, 1, "bake: needs OUT, the LUT file (.cube, .clf or .spi3d)");
    const std::string& out = o.args[0];
    BakeRequest q;
    q.format = LutFormatOf(out);
    if (Given(o.sizeGiven)) q.size = ParseLutSize(o.size, "--size");
    if (Given(o.domainGiven)) {
        q.lo = domain.lo;
        q.hi = domain.hi;
        if (q.format.extension == "spi3d" && (q.lo != 0.0f || q.hi != 1.0f))
            throw InputError("--domain " + o.domain[0] + " " + o.domain[1] + ": a .spi3d LUT covers 0 to 1 only; write .cube or .clf");
    }
    q.oneD = o.oneD;
    if (q.oneD && q.format.extension == "spi3d")
        throw InputError("--1d: a .spi3d file holds a 3D LUT; write .cube or .clf for a 1D LUT");
    if (Given(o.alphaGiven) && (!ParseFloat(o.alpha, q.alpha) || !std::isfinite(q.alpha)))
        throw InputError("--alpha " + (o.alpha.empty() ? std::string("\"\"") : o.alpha) + ": expected a number");
    const TimeValue t = Given(o.timeGiven) ? ParseTime(o.time, "--time") : 0;
    const int threads = Given(o.threadsGiven) ? ParseThreads(o.threads, "--threads") : UsableProcessors();
    o.map.RefuseSourceMap("bake");
    if (o.colour.Converts() && o.colour.from.empty())
        throw InputError("bake: --working " + o.colour.working + " needs --from SPACE, the space of the LUT's input");
    CheckLutOutput(out);

    GradeSpaces spaces;
    bool sceneLinear = false;
    if (o.colour.Converts()) {
        auto config = o.colour.LoadConfig();
        spaces = ResolveGradeSpaces(*config, o.colour.Names(), nullptr, "bake");
        spaces.clampNegative = o.colour.clampNegative;
        const std::string from = config->Space(o.colour.from, "--from");
        sceneLinear = config->IsSceneLinear(from);
        q.notes.push_back("input " + from + ", graded in " + config->Space(o.colour.working, "--working") +
                          ", output " + spaces.outputSpace + " (" + config->Path() + ")");
        if (!spaces.clampNegative)
            q.nonFiniteHint = "the conversion into " + config->Space(o.colour.working, "--working") +
                              " may leave colours at the gamut's edge negative, and the map's gamma of a negative "
                              "channel is NaN; --clamp-negative clamps what the conversion hands the map at 0";
    } else {
        o.colour.Resolve(nullptr, "bake");  // refuses the output's options or --clamp-negative without --working
    }
    // Scene-linear values reach far above 1: a log shaper spreads the lattice over the stops.
    q.shaper = !q.oneD && q.format.extension != "spi3d" && (q.hi > 1.0f || sceneLinear);

    PluginHost host(global.pluginDir);
    std::unique_ptr<Scene> scene = o.map.Open(host);
    Texmap* map = scene->Map();
    RefuseVaryingSlots(map);

    q.notes.insert(q.notes.begin(), "Tintrix grade at frame " + FormatFloat(static_cast<float>(t) / TICKS_PER_FRAME) +
                                        (o.map.scenePath.empty() ? "" : " of " + o.map.scenePath));
    q.notes.push_back("domain " + FormatFloat(q.lo) + " to " + FormatFloat(q.hi) + " on every axis" +
                      (q.shaper ? ", through a log shaper" : ""));
    q.extraColours = ChartColours();

    auto grade = [&](std::vector<float>& rgba) {
        const long long count = static_cast<long long>(rgba.size() / 4);
        const int width = static_cast<int>(std::min<long long>(count, 1024));
        const int height = static_cast<int>((count + width - 1) / width);
        std::vector<float> grid(static_cast<std::size_t>(width) * height * 4, 0.0f);
        std::copy(rgba.begin(), rgba.end(), grid.begin());
        std::string error;
        BitmapMap* source = BitmapMap::FromPixels(width, height, 4, grid.data(), "bake colours", error);
        if (!source) throw InputError("bake: " + error);
        OutputImage graded = GradeImage(map, source, t, threads, {}, spaces.Active() ? &spaces : nullptr);
        std::copy(graded.pixels.begin(), graded.pixels.begin() + static_cast<std::ptrdiff_t>(rgba.size()), rgba.begin());
    };
    const BakeReport report = BakeLut(out, q, grade);
    const double worstSat = [&] {
        const AColor& c = report.worstInput;
        const float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
        return mx > 0.0f ? (mx - mn) / mx : 0.0;
    }();
    if (q.oneD)
        std::printf("wrote %s (%d-entry 1D %s LUT)\n", out.c_str(), report.size, q.format.name.c_str());
    else
        std::printf("wrote %s (%d x %d x %d %s LUT)\n", out.c_str(), q.size, q.size, q.size, q.format.name.c_str());
    if (sceneLinear && q.hi <= 1.0f)
        std::printf("bake: note: --from %s is scene-linear, and the domain %s to %s clamps every value above %s; "
                    "--domain %s 16 holds highlights to 16\n",
                    o.colour.from.c_str(), FormatFloat(q.lo).c_str(), FormatFloat(q.hi).c_str(),
                    FormatFloat(q.hi).c_str(), FormatFloat(q.lo).c_str());
    if (report.clampedExtras > 0)
        std::printf("bake: note: the example chart's colour %s %s %s lies outside the domain %s to %s (%lld such "
                    "colours), and the LUT clamps it\n",
                    FormatFloat(report.firstClamped.r).c_str(), FormatFloat(report.firstClamped.g).c_str(),
                    FormatFloat(report.firstClamped.b).c_str(), FormatFloat(q.lo).c_str(), FormatFloat(q.hi).c_str(),
                    report.clampedExtras);
    if (report.eachChannelAlone)
        std::printf("bake: the grade maps each channel alone (no HSL, HSV, mono or channel mapping); --1d writes a "
                    "1D LUT of it, far more exact\n");
    std::printf("bake: the largest error is at the input %s %s %s%s\n", FormatFloat(report.worstInput.r).c_str(),
                FormatFloat(report.worstInput.g).c_str(), FormatFloat(report.worstInput.b).c_str(),
                worstSat < 0.05 ? ", near grey, where hue turns on the smallest difference" : "");
    for (const std::string& line : report.rangeLines) std::printf("%s\n", line.c_str());
    std::printf("%s\n", report.line.c_str());
    return 0;
}


// The options of `tintrix bake`, in the order its help lists them.
constexpr OptionRow kBakeOptions[] = {
    {"--size", "N", Takes::Value, "lattice points along each axis, a whole number from 2 to 129 (default 33)"},
    {"--domain", "LO HI", Takes::Pair,
     "the input range on every axis (default 0 1; .spi3d holds 0 1 only): LO below\n"
     "HI, each from -1000000 to 1000000, and HI - LO at least 1/1000 of the largest\n"
     "of 1, |LO| and |HI|. A .clf or .cube LUT of a domain above 1 or of a\n"
     "scene-linear --from space starts with a log shaper (a .cube's is a 1D shaper\n"
     "before the 3D table, as DaVinci Resolve and OpenColorIO read it), so that the\n"
     "lattice's points spread over the stops",
     Into<&BakeOptions::domain>()},
    {"--1d", "", Takes::Flag,
     "write a 1D LUT, one curve a channel (65536 entries: every half value for\n"
     ".clf, evenly over the domain for .cube), far more exact than a 3D one; only\n"
     "for a grade that maps each channel alone, which bake says when it does"},
    {"--clamp-negative", "", Takes::Flag, kClampNegativeHelp},
    {"--working, --from, --to, --display, --view, --look", "", Takes::HelpOnly,
     "the conversions around the grade, baked in as well (see apply)"},
    {"--time", "T", Takes::Value, nullptr, Into<&BakeOptions::time>()},
    {"--size", "N", Takes::Value, nullptr, Into<&BakeOptions::size>()},
    {"--alpha", "A", Takes::Value, nullptr, Into<&BakeOptions::alpha>()},
    {"--threads", "N", Takes::Value, nullptr, Into<&BakeOptions::threads>()},
    {"--1d", "", Takes::Flag, nullptr, Into<&BakeOptions::oneD>()},
};

VerbRun DeclareBake(CLI::App& app) {
    auto o = std::make_shared<BakeOptions>();
    AddArguments(app, "OUT", o->args);
    DeclareMapOptions(app, o->map);
    o->colour.Declare(app, {.clamp = true});
    const DeclaredOptions declared = DeclareRows(app, kBakeOptions, {*o});
    o->domainGiven = declared.Of<&BakeOptions::domain>();
    o->timeGiven = declared.Of<&BakeOptions::time>();
    o->sizeGiven = declared.Of<&BakeOptions::size>();
    o->alphaGiven = declared.Of<&BakeOptions::alpha>();
    o->threadsGiven = declared.Of<&BakeOptions::threads>();
    return [o](const GlobalOptions& global) { return RunBake(*o, global); };
}

}  // namespace

const Verb kBakeVerb = {"bake", "write a map's grade as a 3D LUT, and report what the LUT loses",
    "usage: tintrix bake OUT [--scene FILE] [--set NAME=VALUE]... [--map NAME=CONSTANT]... [--time T]\n"
    "                   [--size N] [--domain LO HI] [--alpha A]\n"
    "                   [--working SPACE --from SPACE [--to SPACE | --display D [--view V]] [--look L]]\n"
    "                   [--config FILE] [--threads N] [--1d] [--clamp-negative]\n"
    "Writes the grade at time T as a 3D LUT in the format OUT's extension names: .cube (LUT_3D_SIZE),\n"
    ".clf (Academy/OpenColorIO CLF, tetrahedral) or .spi3d. A LUT holds RGB only: every colour is graded\n"
    "with alpha 1 (--alpha A for another), and a map slot holding anything but a constant colour is\n"
    "refused. It then measures the LUT, read back and interpolated by OpenColorIO as each format is,\n"
    "against the exact grade on over a million colours of the domain (random ones, the lattice's cell\n"
    "centres and the example chart's colours), and prints the error relative to each colour's largest\n"
    "channel by range (below 0.18, 0.18 to 1, above 1; colours from 0.01 up), then as its last line,\n"
    "which it writes into the file as well:\n"
    "  bake: max error E, mean error M over N colours (size S, FORMAT)\n",
    kBakeOptions, 21,
    DeclareBake};
