/*
 * Declares --scene, --set and --map and builds the map they describe. The edits go on after the
 * scene is loaded or created, so they override what the file holds.
 */
#include "app/cli/map_options.h"

#include "app/host/input_error.h"
#include "app/host/plugin_host.h"

namespace {
constexpr OptionRow kMapOptionRows[] = {
    {"--scene", "FILE", Takes::Value, nullptr, Into<&MapOptions::scenePath>()},
    {"--set", "NAME=VALUE", Takes::List, nullptr, Into<&MapOptions::sets>()},
    {"--map", "NAME=SPEC", Takes::List, nullptr, Into<&MapOptions::maps>()},
};
}  // namespace

const OptionRows kMapRows = kMapOptionRows;
const EditLabels kEditLabels = {kMapOptionRows[1].name, kMapOptionRows[2].name};

void DeclareMapOptions(CLI::App& app, MapOptions& into) { DeclareRows(app, kMapRows, {into}); }

void MapOptions::RefuseSourceMap(const std::string& verb) const {
    // Matches only at the start, so the text src_tex= later in a spec is not refused.
    for (const std::string& m : maps)
        if (m.rfind("src_tex=", 0) == 0)
            throw InputError(kEditLabels.map + " " + m + ": " + verb + " takes its source from IN; src_tex would be replaced");
}

std::unique_ptr<Scene> MapOptions::Open(const PluginHost& host) const {
    auto scene = scenePath.empty() ? std::make_unique<Scene>(host.CreateTintrix()) : std::make_unique<Scene>(scenePath);
    // Findings concern the file as it was read, so they are reported before the edits change the
    // map.
    if (!scenePath.empty()) WarnAboutFindings(*scene, scenePath);
    ApplyEdits(scene->Map(), sets, maps, kEditLabels);
    return scene;
}
