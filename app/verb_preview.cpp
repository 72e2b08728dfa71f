/*
 * Renders a square sample of the map into memory and writes it as one image, checking OUT before
 * the plug-in and scene are loaded.
 */
#include <cstdio>
#include <memory>
#include "grade_image.h"
#include "image_out.h"
#include "param_args.h"
#include "plugin_host.h"
#include "scene_io.h"
#include "verbs.h"

int RunPreview(Args& args, const GlobalOptions& global) {
    std::string out;
    MapOptions mapOptions;
    int size = 256;
    TimeValue t = 0;
    while (!args.Empty()) {
        std::string a = args.Next();
        if (mapOptions.Take(a, args)) continue;
        if (a == "--time") t = ParseTime(args.Value(a));
        else if (a == "--size") {
            std::string v = args.Value(a);
            if (!ParseInt(v, size) || size < 1 || size > 16384)
                throw CliError("--size " + v + ": expected a size from 1 to 16384 pixels");
        } else if (a.rfind("--", 0) == 0) throw CliError("preview: unknown option '" + a + "'");
        else if (out.empty()) out = a;
        else throw CliError("preview: unexpected argument '" + a + "'");
    }
    if (out.empty()) throw CliError("preview: needs OUT");
    CheckOutputPath(out);

    PluginHost host(global.pluginDir);
    std::unique_ptr<Scene> scene = mapOptions.Open(host);
    Texmap* map = scene->Map();

    OutputImage image = RenderPreview(map, size, t);
    // The length test keeps size() - 4 from wrapping on short names and asks for something before
    // the extension: "a.exr" is written as float, "a.png" as uint8.
    bool floatFile = out.size() > 4 && out.compare(out.size() - 4, 4, ".exr") == 0;
    // No input image stands behind a preview, so there is no metadata or extra channel to carry
    // over, hence the nullptr.
    WriteImage(out, image, nullptr, floatFile ? "float" : "uint8", mapOptions.scenePath);
    std::printf("wrote %s (%dx%d material editor sample)\n", out.c_str(), size, size);
    return 0;
}
