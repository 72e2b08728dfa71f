/*
 * Creates, prints, edits and checks scene files. RunScene takes the action word off the arguments
 * and passes the rest to one function, which expects FILE first and reads its arguments before it
 * starts the plug-in host. The host is declared ahead of the Scene in each function, so it is
 * destroyed after it. Where a file is written, the edits are applied in memory and Save comes
 * last, so an edit that throws leaves the file as it was.
 */
#include <cstdio>
#include "param_args.h"
#include "platform/scene_file.h"
#include "plugin_host.h"
#include "scene_io.h"
#include "verbs.h"

namespace {

int SceneNew(Args& args, const GlobalOptions& global) {
    if (args.Empty()) throw CliError("scene new: needs a FILE");
    std::string path = args.Next();
    std::vector<std::string> sets, maps;
    while (!args.Empty()) {
        std::string a = args.Next();
        // Settings need their --set here; a bare NAME=VALUE, which SceneSet accepts, is an unknown
        // option.
        if (a == "--set") sets.push_back(args.Value(a));
        else if (a == "--map") maps.push_back(args.Value(a));
        else throw CliError("scene new: unknown option '" + a + "'");
    }
    PluginHost host(global.pluginDir);
    Scene scene(host.CreateTintrix());
    ApplyEdits(scene.Map(), sets, maps);
    scene.Save(path);
    std::printf("wrote %s\n", path.c_str());
    return 0;
}

int SceneShow(Args& args, const GlobalOptions& global) {
    if (args.Empty()) throw CliError("scene show: needs a FILE");
    std::string path = args.Next();
    if (!args.Empty()) throw CliError("scene show: unexpected argument '" + args.Peek() + "'");
    PluginHost host(global.pluginDir);
    Scene scene(path);
    WarnAboutFindings(scene, path);
    Texmap* map = scene.Map();
    IParamBlock2& pb = *map->GetParamBlock(0);
    std::printf("file: %s\n", path.c_str());
    std::printf("map: %s\n", map->GetFullName().c_str());
    if (scene.MapFileVersion() == 0) std::printf("file version: none (saved by an earlier version)\n");
    else std::printf("file version: %d\n", scene.MapFileVersion());
    // The parameter is found by its internal name and the result is dereferenced at once, so the
    // descriptor must keep a parameter called old_file_mode.
    std::printf("mode: %s\n", pb.GetInt(pb.GetDesc()->FindParamByName("old_file_mode")->id)
                                  ? "old-file compatibility (legacy 8-bit evaluation)"
                                  : "current (five-stage pipeline)");
    std::printf("parameters:\n");
    ParamBlockDesc2& desc = *pb.GetDesc();
    for (int i = 0; i < desc.Count(); ++i) {
        const ParamDef& def = desc.paramdefs(i);
        // Map slots wait for the second loop, and a parameter without an internal name has nothing
        // to be listed under.
        if (def.type == TYPE_TEXMAP || def.int_name.empty()) continue;
        std::printf("  %s = %s\n", def.int_name.c_str(), DescribeValue(pb, def).c_str());
    }
    std::printf("maps:\n");
    int filled = 0;
    for (int i = 0; i < desc.Count(); ++i) {
        const ParamDef& def = desc.paramdefs(i);
        if (def.type != TYPE_TEXMAP) continue;
        // The index i counts parameters of every type, so the slot number comes from subtexno. An
        // empty slot gives null and is left out; if all are empty, the list reads "(none)".
        if (Texmap* m = SubMaps(map)->GetSubTexmap(def.subtexno)) {
            std::printf("  %s = %s\n", def.int_name.c_str(), DescribeMap(m).c_str());
            ++filled;
        }
    }
    if (!filled) std::printf("  (none)\n");
    return 0;
}

int SceneSet(Args& args, const GlobalOptions& global) {
    if (args.Empty()) throw CliError("scene set: needs a FILE");
    std::string path = args.Next();
    std::vector<std::string> sets, maps;
    while (!args.Empty()) {
        std::string a = args.Next();
        // A bare argument counts as a setting, so `gamma=1.2` and `--set gamma=1.2` land in the
        // same list. Sets and maps are gathered apart, so their order relative to each other is
        // not kept.
        if (a == "--map") maps.push_back(args.Value(a));
        else if (a == "--set") sets.push_back(args.Value(a));
        else if (a.rfind("--", 0) == 0) throw CliError("scene set: unknown option '" + a + "'");
        else sets.push_back(a);
    }
    if (sets.empty() && maps.empty()) throw CliError("scene set: nothing to set; give NAME=VALUE");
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
int SceneCheck(Args& args, const GlobalOptions& global) {
    if (args.Empty()) throw CliError("scene check: needs a FILE");
    std::string path = args.Next();
    if (!args.Empty()) throw CliError("scene check: unexpected argument '" + args.Peek() + "'");
    PluginHost host(global.pluginDir);
    std::vector<unsigned char> bytes;
    std::string error;
    // This read separates a file that cannot be read, which is an error at once, from one that
    // reads but does not load, which becomes a finding below.
    if (!ReadSceneFile(path, bytes, error)) throw CliError(path + ": " + error);
    std::vector<std::string> findings;
    try {
        Scene scene(path);
        findings = scene.Findings();
    } catch (const CliError& e) {
        // The loader names the file itself; a damaged file is the one finding there is.
        std::string what = e.what();
        // rfind with position 0 tests for a prefix. With path "a.tx" and the message "a.tx: bad
        // header", 4 + 2 characters are cut and "damaged: bad header" remains; a message without
        // the prefix is kept whole.
        findings.push_back("damaged: " + what.substr(what.rfind(path + ": ", 0) == 0 ? path.size() + 2 : 0));
    }
    for (const std::string& f : findings) std::printf("%s: %s\n", path.c_str(), f.c_str());
    if (findings.empty()) {
        std::printf("%s: no problems found\n", path.c_str());
        return 0;
    }
    // The findings may still sit in stdout's buffer, so they are pushed out before the exception
    // is reported.
    std::fflush(stdout);
    throw CliError("scene check " + path + ": " + std::to_string(findings.size()) +
                   (findings.size() == 1 ? " problem" : " problems"));
}

}  // namespace

int RunScene(Args& args, const GlobalOptions& global) {
    if (args.Empty()) throw CliError("scene: needs new, show or set");
    std::string sub = args.Next();
    if (sub == "new") return SceneNew(args, global);
    if (sub == "show") return SceneShow(args, global);
    if (sub == "set") return SceneSet(args, global);
    if (sub == "check") return SceneCheck(args, global);
    throw CliError("scene: unknown action '" + sub + "'; use new, show, set or check");
}
