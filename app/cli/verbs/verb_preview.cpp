/*
 * Renders a square sample of a map and writes it to an image file, converting into and out of a
 * working colour space when one is asked for. DeclarePreview ties the parser to a shared options
 * struct and returns the closure that runs the render after parsing. The run settles time, size,
 * output path and colour spaces before the module is loaded, so mistakes there cost no render. It
 * then opens the map, sets its source again if a conversion is active, renders, writes the file
 * and reports.
 */
#include <cstdio>
#include <memory>
#include "app/cli/colour_options.h"
#include "app/host/images/grade_image.h"
#include "app/host/images/image_out.h"
#include "app/host/scenes/param_args.h"
#include "app/host/plugin_host.h"
#include "app/cli/map_options.h"
#include "app/cli/verb_options.h"
#include "app/cli/verbs.h"
#include "app/host/scenes/scene_io.h"

namespace {

// The strings are parsed in RunPreview; an empty one means time 0, 256 pixels or no frame offset.
struct PreviewOptions {
    std::vector<std::string> args;
    MapOptions map;
    ColourOptions colour;
    std::string time, size, frameOffset;
};

int RunPreview(const PreviewOptions& o, const GlobalOptions& global) {
    TakeArguments("preview", o.args, 1, 1, "preview: needs OUT");
    const std::string& out = o.args[0];
    const MapOptions& mapOptions = o.map;
    const int offset = o.frameOffset.empty() ? 0 : ParseFrameOffset(o.frameOffset, "--frame-offset");
    // The offset moves from the frame asked for to the scene's own: frame 10 with offset 4 samples
    // the scene at frame 6. Both option texts are passed along with the values.
    const TimeValue t = SceneTimeOf(o.time.empty() ? 0 : ParseTime(o.time, "--time"), offset, "--time " + o.time,
                                    "--frame-offset " + o.frameOffset);
    int size = 256;
    // size keeps its 256 when the option is absent. The upper limit of 16384 a side means
    // 268,435,456 pixels, which still fits an int.
    if (!o.size.empty() && (!ParseInt(o.size, size) || size < 1 || size > 16384))
        throw InputError("--size " + o.size + ": expected a size from 1 to 16384 pixels");
    CheckOutputPath(out);
    // There is no input image here whose space could serve as the default, as the null source
    // passed to Resolve shows, so a conversion needs --from spelled out.
    if (o.colour.Converts() && o.colour.from.empty())
        throw InputError("preview: --working " + o.colour.working + " needs --from SPACE, the space of the map's source");
    const GradeSpaces spaces = o.colour.Resolve(nullptr, "preview");

    PluginHost host(global.pluginDir);
    std::unique_ptr<Scene> scene = mapOptions.Open(host);
    Texmap* map = scene->Map();

    // A source map's colours are taken into the working space; the swatch is a working-space colour.
    if (Texmap* source = SubMaps(map)->GetSubTexmap(0); source && spaces.Active()) PutSource(map, source, &spaces);
    // Without an active conversion the renderer gets a null pointer in place of the spaces.
    OutputImage image = RenderPreview(map, size, t, spaces.Active() ? &spaces : nullptr);
    // A name that ends in .exr with something before it is written as float, any other as uint8.
    // The length test comes first because size() - 4 would wrap around for a shorter name.
    bool floatFile = out.size() > 4 && out.compare(out.size() - 4, 4, ".exr") == 0;
    WriteImage(out, image, nullptr, floatFile ? "float" : "uint8", mapOptions.scenePath);
    // The note goes to stderr, after the file has been written, so stdout holds just the closing
    // line and non-finite pixels do not fail the run.
    if (image.nonFinite.pixels.Count() > 0)
        std::fprintf(stderr, "tintrix: note: %s\n", NonFiniteNote(image.nonFinite, "--clamp-negative").c_str());
    std::printf("wrote %s (%dx%d material editor sample)\n", out.c_str(), size, size);
    return 0;
}

// The options of `tintrix preview`, in the order its help lists them; `at` orders its usage line.
constexpr OptionRow kPreviewOptions[] = {
    {"--time", "T", Takes::Value, nullptr, Into<&PreviewOptions::time>(), {.at = 5, .breakAfter = true}},
    {"--size", "N", Takes::Value, nullptr, Into<&PreviewOptions::size>(), {.at = 4}},
    {"--frame-offset", "N", Takes::Value, nullptr, Into<&PreviewOptions::frameOffset>(), {.at = 6}},
    {"--working SPACE --from SPACE [--to SPACE | --display D [--view V]] [--look L] [--config FILE]", "", Takes::HelpOnly,
     "the map grades in SPACE: its source map's colours are taken as --from and\n"
     "converted into SPACE (the swatch is a colour of SPACE), and the sample is\n"
     "converted to --to (default --from), or shown through display D and view V, with\n"
     "look L (see apply)"},
    {"--clamp-negative", "", Takes::Flag, kClampNegativeHelp, {}, kNotInUsage},
    {"--scene", "FILE", Takes::Value, nullptr, {}, {.at = 1}},
    {"--set", "NAME=VALUE", Takes::List, nullptr, {}, {.at = 2}},
    {"--map", "NAME=SPEC", Takes::List, nullptr, {}, {.at = 3}},
};

// Parsing happens after this function returns; the closure's copy of the shared_ptr keeps the
// options it filled.
VerbRun DeclarePreview(CLI::App& app) {
    auto o = std::make_shared<PreviewOptions>();
    AddArguments(app, "OUT", o->args);
    DeclareMapOptions(app, o->map);
    o->colour.Declare(app, {.clamp = true});
    DeclareRows(app, kPreviewOptions, {*o});
    return [o](const GlobalOptions& global) { return RunPreview(*o, global); };
}

}  // namespace

const Verb kPreviewVerb = {"preview", "render the material editor's sample of a map", "usage: tintrix preview OUT", 23,
    "Renders the map on the material editor's flat sample: UV 0..1 over an N by N square (default 256),\n"
    "v growing upward, so the top row has the largest v, at frame T - N of the scene.\n",
    kPreviewOptions, 21, DeclarePreview};
