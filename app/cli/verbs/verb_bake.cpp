// tintrix bake: the map's grade at one time as a 3D LUT file, with what the LUT loses.
#include <cmath>
#include <cstdio>
#include <memory>
#include "cli.h"
#include "colour_options.h"
#include "grade_image.h"
#include "lut_bake.h"
#include "param_args.h"
#include "platform/core/install_layout.h"
#include "platform/maps/constant_map.h"
#include "plugin_host.h"
#include "scene_io.h"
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
};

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
    TakeArguments("bake", o.args, 1, 1, "bake: needs OUT, the LUT file (.cube, .clf or .spi3d)");
    const std::string& out = o.args[0];
    BakeRequest q;
    q.format = LutFormatOf(out);
    if (!o.size.empty() && (!ParseInt(o.size, q.size) || q.size < 2 || q.size > 129))
        throw InputError("--size " + o.size + ": expected a lattice size from 2 to 129");
    if (!o.domain.empty()) {
        if (o.domain.size() != 2) throw InputError("--domain: needs two values, LO HI");
        if (!ParseFloat(o.domain[0], q.lo) || !ParseFloat(o.domain[1], q.hi) || !std::isfinite(q.lo) ||
            !std::isfinite(q.hi) || !(q.lo < q.hi))
            throw InputError("--domain " + o.domain[0] + " " + o.domain[1] + ": expected two finite numbers, LO below HI");
        if (q.format.extension == "spi3d" && (q.lo != 0.0f || q.hi != 1.0f))
            throw InputError("--domain " + o.domain[0] + " " + o.domain[1] + ": a .spi3d LUT covers 0 to 1 only; write .cube or .clf");
    }
    if (!o.alpha.empty() && (!ParseFloat(o.alpha, q.alpha) || !std::isfinite(q.alpha)))
        throw InputError("--alpha " + o.alpha + ": expected a number");
    const TimeValue t = o.time.empty() ? 0 : ParseTime(o.time);
    const int threads = o.threads.empty() ? UsableProcessors() : ParseThreads(o.threads);
    o.map.RefuseSourceMap("bake");
    if (o.colour.Converts() && o.colour.from.empty())
        throw InputError("bake: --working " + o.colour.working + " needs --from SPACE, the space of the LUT's input");
    CheckLutOutput(out);

    GradeSpaces spaces;
    bool sceneLinear = false;
    if (o.colour.Converts()) {
        auto config = o.colour.LoadConfig();
        spaces = ResolveGradeSpaces(*config, o.colour.Names(), nullptr, "bake");
        const std::string from = config->Space(o.colour.from, "--from");
        sceneLinear = config->IsSceneLinear(from);
        q.notes.push_back("input " + from + ", graded in " + config->Space(o.colour.working, "--working") +
                          ", output " + spaces.outputSpace + " (" + config->Path() + ")");
    } else {
        o.colour.Resolve(nullptr, "bake");  // refuses the output's options without --working
    }
    // Scene-linear values reach far above 1: a log shaper spreads the lattice over the stops.
    q.shaper = q.format.extension == "clf" && (q.hi > 1.0f || sceneLinear);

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
    std::printf("wrote %s (%d x %d x %d %s LUT)\n", out.c_str(), q.size, q.size, q.size, q.format.name.c_str());
    std::printf("bake: the largest error is at the input %s %s %s%s\n", FormatFloat(report.worstInput.r).c_str(),
                FormatFloat(report.worstInput.g).c_str(), FormatFloat(report.worstInput.b).c_str(),
                worstSat < 0.05 ? ", near grey, where hue turns on the smallest difference" : "");
    std::printf("%s\n", report.line.c_str());
    return 0;
}


// The options of `tintrix bake`, in the order its help lists them.
constexpr OptionRow kBakeOptions[] = {
    {"--size", "N", Takes::Value, "lattice points along each axis, 2 to 129 (default 33)"},
    {"--domain", "LO HI", Takes::Pair,
     "the input range on every axis (default 0 1; .spi3d holds 0 1 only). A .clf\n"
     "LUT of a domain above 1 or of a scene-linear --from space starts with a log\n"
     "shaper, so that the lattice's points spread over the stops"},
    {"--working, --from, --to, --display, --view, --look", "", Takes::HelpOnly,
     "the conversions around the grade, baked in as well (see apply)"},
    {"--scene", "FILE", Takes::Value, nullptr},
    {"--set", "NAME=VALUE", Takes::List, nullptr},
    {"--map", "NAME=CONSTANT", Takes::List, nullptr},
    {"--time", "T", Takes::Value, nullptr},
    {"--alpha", "A", Takes::Value, nullptr},
    {"--threads", "N", Takes::Value, nullptr},
    {"--working", "SPACE", Takes::Value, nullptr},
    {"--from", "SPACE", Takes::Value, nullptr},
    {"--to", "SPACE", Takes::Value, nullptr},
    {"--display", "D", Takes::Value, nullptr},
    {"--view", "V", Takes::Value, nullptr},
    {"--look", "L", Takes::Value, nullptr},
    {"--config", "FILE", Takes::Value, nullptr},
};

VerbRun DeclareBake(CLI::App& app) {
    auto o = std::make_shared<BakeOptions>();
    AddArguments(app, "OUT", o->args);
    DeclareMapOptions(app, kBakeOptions, o->map);
    o->colour.Declare(app, kBakeOptions);
    Bind(app, kBakeOptions, "--domain", o->domain);
    Bind(app, kBakeOptions, "--time", o->time);
    Bind(app, kBakeOptions, "--size", o->size);
    Bind(app, kBakeOptions, "--alpha", o->alpha);
    Bind(app, kBakeOptions, "--threads", o->threads);
    return [o](const GlobalOptions& global) { return RunBake(*o, global); };
}

}  // namespace

const Verb kBakeVerb = {"bake", "write a map's grade as a 3D LUT, and report what the LUT loses",
    "usage: tintrix bake OUT [--scene FILE] [--set NAME=VALUE]... [--map NAME=CONSTANT]... [--time T]\n"
    "                   [--size N] [--domain LO HI] [--alpha A]\n"
    "                   [--working SPACE --from SPACE [--to SPACE | --display D [--view V]] [--look L]]\n"
    "                   [--config FILE] [--threads N]\n"
    "Writes the grade at time T as a 3D LUT in the format OUT's extension names: .cube (LUT_3D_SIZE),\n"
    ".clf (Academy/OpenColorIO CLF, tetrahedral) or .spi3d. A LUT holds RGB only: every colour is graded\n"
    "with alpha 1 (--alpha A for another), and a map slot holding anything but a constant colour is\n"
    "refused. It then measures the LUT, read back and interpolated by OpenColorIO as each format is,\n"
    "against the exact grade on over a million colours of the domain (random ones, the lattice's cell\n"
    "centres and the example chart's colours), and prints as its last line, and writes into the file:\n"
    "  bake: max error E, mean error M over N colours (size S, FORMAT)\n",
    kBakeOptions, 21,
    DeclareBake};
