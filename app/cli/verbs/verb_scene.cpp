#include <cstdio>
#include "param_args.h"
#include "param_reference.h"
#include "platform/stream/scene_file.h"
#include "plugin_host.h"
#include "scene_io.h"
#include "verb_options.h"
#include "verbs.h"

namespace {

struct SceneOptions {
    std::vector<std::string> args, sets, maps;
};

int SceneNew(const SceneOptions& o, const GlobalOptions& global) {
    TakeArguments("scene new", o.args, 1, 1, "scene new: needs a FILE");
    const std::string& path = o.args[0];
    const std::vector<std::string>&sets = o.sets, &maps = o.maps;
    PluginHost host(global.pluginDir);
    Scene scene(host.CreateTintrix());
    ApplyEdits(scene.Map(), sets, maps);
    scene.Save(path);
    std::printf("wrote %s\n", path.c_str());
    return 0;
}

int SceneShow(const SceneOptions& o, const GlobalOptions& global) {
    TakeArguments("scene show", o.args, 1, 1, "scene show: needs a FILE");
    const std::string& path = o.args[0];
    PluginHost host(global.pluginDir);
    const ParamReference reference = DescribeParameters(host);
    Scene scene(path);
    WarnAboutFindings(scene, path);
    Texmap* map = scene.Map();
    IParamBlock2& pb = *map->GetParamBlock(0);
    std::printf("file: %s\n", path.c_str());
    std::printf("map: %s\n", map->GetFullName().c_str());
    if (scene.MapFileVersion() == 0) std::printf("file version: none (saved by an earlier version)\n");
    else std::printf("file version: %d\n", scene.MapFileVersion());
    std::printf("mode: %s\n", pb.GetInt(pb.GetDesc()->FindParamByName("old_file_mode")->id)
                                  ? "old-file compatibility (legacy 8-bit evaluation)"
                                  : "current (five-stage pipeline)");
    std::printf("parameters:\n");
    ParamBlockDesc2& desc = *pb.GetDesc();
    for (int i = 0; i < desc.Count(); ++i) {
        const ParamDef& def = desc.paramdefs(i);
        if (def.type == TYPE_TEXMAP || def.int_name.empty()) continue;
        const bool channel = reference.params[static_cast<std::size_t>(i)].channelSelector && pb.GetKeys(def.id).empty();
        std::printf("  %s = %s\n", def.int_name.c_str(),
                    (channel ? NameChannelValue(reference, pb.GetInt(def.id)) : DescribeValue(pb, def)).c_str());
    }
    std::printf("maps:\n");
    int filled = 0;
    for (int i = 0; i < desc.Count(); ++i) {
        const ParamDef& def = desc.paramdefs(i);
        if (def.type != TYPE_TEXMAP) continue;
        if (Texmap* m = SubMaps(map)->GetSubTexmap(def.subtexno)) {
            std::printf("  %s = %s\n", def.int_name.c_str(), DescribeMap(m).c_str());
            ++filled;
        }
    }
    if (!filled) std::printf("  (none)\n");
    return 0;
}

int SceneSet(const SceneOptions& o, const GlobalOptions& global) {
    TakeArguments("scene set", o.args, 1, SIZE_MAX, "scene set: needs a FILE");
    const std::string& path = o.args[0];
    // NAME=VALUE after the file, and --set NAME=VALUE, are the same changes.
    std::vector<std::string> sets(o.args.begin() + 1, o.args.end());
    sets.insert(sets.end(), o.sets.begin(), o.sets.end());
    const std::vector<std::string>& maps = o.maps;
    if (sets.empty() && maps.empty()) throw InputError("scene set: nothing to set; give NAME=VALUE");
    PluginHost host(global.pluginDir);
    Scene scene(path);
    WarnAboutFindings(scene, path);
    // Every change is checked before the file is touched.
    ApplyEdits(scene.Map(), sets, maps);
    scene.Save(path);
    std::printf("updated %s\n", path.c_str());
    return 0;
}

// Like exrcheck: every problem of the file on standard output, status 2 when there is any.
int SceneCheck(const SceneOptions& o, const GlobalOptions& global) {
    TakeArguments("scene check", o.args, 1, 1, "scene check: needs a FILE");
    const std::string& path = o.args[0];
    PluginHost host(global.pluginDir);
    std::vector<unsigned char> bytes;
    std::string error;
    if (!ReadSceneFile(path, bytes, error)) throw InputError(path + ": " + error);
    std::vector<std::string> findings;
    try {
        Scene scene(path);
        findings = scene.Findings();
    } catch (const InputError& e) {
        // The loader names the file itself; a damaged file is the one finding there is.
        std::string what = e.what();
        findings.push_back("damaged: " + what.substr(what.rfind(path + ": ", 0) == 0 ? path.size() + 2 : 0));
    }
    for (const std::string& f : findings) std::printf("%s: %s\n", path.c_str(), f.c_str());
    if (findings.empty()) {
        std::printf("%s: no problems found\n", path.c_str());
        return 0;
    }
    std::fflush(stdout);
    throw InputError("scene check " + path + ": " + std::to_string(findings.size()) +
                   (findings.size() == 1 ? " problem" : " problems"));
}

// The options of `tintrix scene`, in the order its help lists them.
constexpr OptionRow kSceneOptions[] = {
    {"--set", "NAME=VALUE", Takes::List, nullptr},
    {"--map", "NAME=SPEC", Takes::List, nullptr},
};

VerbRun DeclareScene(CLI::App& app) {
    auto o = std::make_shared<SceneOptions>();
    using Action = int (*)(const SceneOptions&, const GlobalOptions&);
    const std::pair<const char*, Action> actions[] = {
        {"new", SceneNew}, {"show", SceneShow}, {"set", SceneSet}, {"check", SceneCheck}};
    std::vector<std::pair<CLI::App*, Action>> declared;
    for (const auto& [name, run] : actions) {
        CLI::App* action = AddAction(app, name);
        AddArguments(*action, "FILE", o->args);
        if (run == SceneNew || run == SceneSet) {
            Bind(*action, kSceneOptions, "--set", o->sets);
            Bind(*action, kSceneOptions, "--map", o->maps);
        }
        declared.emplace_back(action, run);
    }
    return [o, declared](const GlobalOptions& global) {
        for (const auto& [action, run] : declared)
            if (action->parsed()) return run(*o, global);
        throw InputError("scene: needs new, show, set or check");
    };
}

}  // namespace

const Verb kSceneVerb = {"scene", "make, show and change scene files",
    "usage: tintrix scene new FILE [--set NAME=VALUE]... [--map NAME=SPEC]...\n"
    "       tintrix scene show FILE\n"
    "       tintrix scene set FILE NAME=VALUE... [--map NAME=SPEC]...\n"
    "       tintrix scene check FILE\n"
    "new writes a scene with one Tintrix map; show prints every parameter with its value or keys (in the\n"
    "block's units), every filled map slot, the map's file version and its mode; set changes parameters\n"
    "of the map in FILE; check lists every value outside its range, map data newer than this build's and\n"
    "any damage, and exits 2 if there is any. Keys are NAME=V@FRAME,V@FRAME,... Files are written to a\n"
    "temporary file beside the target and renamed into place, so a failed command never leaves a damaged\n"
    "file. A value outside its range in a file is kept as stored, with a warning.\n",
    kSceneOptions, 0,
    DeclareScene};
