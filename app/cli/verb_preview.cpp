/*
 * Renders a material editor sample of the map and writes it as an image. DeclarePreview ties the
 * command line's words to a shared PreviewOptions and returns a closure over it, so RunPreview
 * sees the values only once parsing has filled them. RunPreview settles the size, the output path
 * and the colour spaces before it creates the plug-in host and opens the scene, so a mistake in
 * those is reported without loading a map.
 */
#include <cstdio>
#include <memory>
#include "colour_options.h"
#include "grade_image.h"
#include "image_out.h"
#include "param_args.h"
#include "plugin_host.h"
#include "scene_io.h"
#include "verb_options.h"
#include "verbs.h"

namespace {

struct PreviewOptions {
    std::vector<std::string> args;
    MapOptions map;
    ColourOptions colour;
    std::string time, size;
};

int RunPreview(const PreviewOptions& o, const GlobalOptions& global) {
    TakeArguments("preview", o.args, 1, 1, "preview: needs OUT");
    const std::string& out = o.args[0];
    const MapOptions& mapOptions = o.map;
    // An option that was not given leaves its string empty, which means time 0 here and 256 pixels
    // below.
    const TimeValue t = o.time.empty() ? 0 : ParseTime(o.time);
    int size = 256;
    if (!o.size.empty() && (!ParseInt(o.size, size) || size < 1 || size > 16384))
        throw CliError("--size " + o.size + ": expected a size from 1 to 16384 pixels");
    CheckOutputPath(out);
    // A preview reads no input image whose metadata could name a space, hence the null input to
    // Resolve.
    if (o.colour.Converts() && o.colour.from.empty())
        throw CliError("preview: --working " + o.colour.working + " needs --from SPACE, the space of the map's source");
    const GradeSpaces spaces = o.colour.Resolve(nullptr, "preview");

    // Declared before the scene, so that the scene is destroyed first.
    PluginHost host(global.pluginDir);
    std::unique_ptr<Scene> scene = mapOptions.Open(host);
    Texmap* map = scene->Map();

    // A source map's colours are taken into the working space; the swatch is a working-space colour.
    if (Texmap* source = SubMaps(map)->GetSubTexmap(0); source && spaces.Active()) PutSource(map, source, &spaces);
    OutputImage image = RenderPreview(map, size, t, spaces.Active() ? &spaces : nullptr);
    bool floatFile = out.size() > 4 && out.compare(out.size() - 4, 4, ".exr") == 0;
    WriteImage(out, image, nullptr, floatFile ? "float" : "uint8", mapOptions.scenePath);
    std::printf("wrote %s (%dx%d material editor sample)\n", out.c_str(), size, size);
    return 0;
}

}  // namespace

VerbRun DeclarePreview(CLI::App& app) {
    auto o = std::make_shared<PreviewOptions>();
    AddArguments(app, "OUT", o->args);
    o->map.Declare(app);
    o->colour.Declare(app);
    AddValue(app, "--time", o->time);
    AddValue(app, "--size", o->size);
    return [o](const GlobalOptions& global) { return RunPreview(*o, global); };
}
