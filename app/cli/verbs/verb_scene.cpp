/*
 * Creates, prints, edits, checks and compares scene files from the command line. DeclareScene
 * makes a subcommand for each action, all filling one shared SceneOptions, and returns a closure
 * that runs the action whose subcommand was parsed. Every action checks its argument count first
 * and builds a PluginHost before it makes a Scene. Show and diff turn a map into a list of named
 * texts with ValuesOf and compare such lists by position, while new and set edit the map in memory
 * and save as their last step. Bad input leaves as an InputError; diff reports differences through
 * its return value.
 */
#include <cstdio>
#include <filesystem>
#include "app/host/scenes/param_args.h"
#include "app/host/scenes/param_reference.h"
#include "platform/stream/scene_file.h"
#include "app/host/plugin_host.h"
#include "app/cli/map_options.h"
#include "app/cli/verb_options.h"
#include "app/cli/verbs.h"
#include "app/host/scenes/scene_io.h"

namespace {

struct SceneOptions {
    // For set, args holds the file and then the NAME=VALUE words; for diff, the two files; for the
    // others, just the file.
    std::vector<std::string> args, sets, maps;
    // Only new reads force and only show reads changed.
    bool force = false, changed = false;
};

int SceneNew(const SceneOptions& o, const GlobalOptions& global) {
    TakeArguments("scene new", o.args, 1, 1, "scene new: needs a FILE");
    const std::string& path = o.args[0];
    // A grade is work: a new one never replaces it by surprise.
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as an
    // existing file. The error_code overload reports a failed query through its result instead of
    // throwing.
    if (!o.force && std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        throw InputError("scene new " + path + ": the file exists; give --force to replace it (or scene set to change it)");
    const std::vector<std::string>&sets = o.sets, &maps = o.maps;
    PluginHost host(global.pluginDir);
    Scene scene(host.CreateTintrix());
    // The edits come before Save, so one that throws leaves nothing written at the path.
    ApplyEdits(scene.Map(), sets, maps, kEditLabels);
    scene.Save(path);
    std::printf("wrote %s\n", path.c_str());
    return 0;
}

// One "NAME = VALUE" text for every named parameter (channel selectors with their source's name)
// and every map slot, in block order; an empty slot's value is empty.
struct SceneValue {
    std::string name, value;
    // Tells slots from parameters: show prints the two in separate sections, and diff writes an
    // empty slot as (none).
    bool map = false;
};

// Walks the block's descriptor rather than the values that happen to be set, so two maps with the
// same descriptor give lists of equal length and order. Show and diff rely on this when they
// compare entry i with entry i.
std::vector<SceneValue> ValuesOf(Texmap* map, const ParamReference& reference) {
    IParamBlock2& pb = *map->GetParamBlock(0);
    ParamBlockDesc2& desc = *pb.GetDesc();
    std::vector<SceneValue> values;
    for (int i = 0; i < desc.Count(); ++i) {
        const ParamDef& def = desc.paramdefs(i);
        // Skipping by descriptor, not by value, keeps the positions equal between two maps.
        if (def.int_name.empty()) continue;
        if (def.type == TYPE_TEXMAP) {
            Texmap* m = SubMaps(map)->GetSubTexmap(def.subtexno);
            // An empty slot still gets an entry; leaving it out would shift every later position.
            values.push_back({def.int_name, m ? DescribeMap(m) : "", true});
            continue;
        }
        // The reference is read with the descriptor's own index, so its params must follow the
        // same order. A selector with keys has no single number to name, so it goes through
        // DescribeValue like the other parameters.
        const bool channel = reference.params[static_cast<std::size_t>(i)].channelSelector && pb.GetKeys(def.id).empty();
        values.push_back({def.int_name, channel ? NameChannelValue(reference, pb.GetInt(def.id)) : DescribeValue(pb, def)});
    }
    return values;
}

// Prints a header about the file, then the parameters, then the filled map slots. The host is
// declared before the scene and so is destroyed after it.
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
    // The parameter is looked up by its text, so the compiler will not notice if the block's name
    // for it changes.
    std::printf("mode: %s\n", pb.GetInt(pb.GetDesc()->FindParamByName("old_file_mode")->id)
                                  ? "old-file compatibility (legacy 8-bit evaluation)"
                                  : "current (five-stage pipeline)");
    const std::vector<SceneValue> values = ValuesOf(map, reference);
    // --changed: only what differs from a new map's values.
    std::vector<SceneValue> defaults;
    if (o.changed) {
        // This second map lives only for the block; the defaults taken from it are plain strings
        // and outlast it.
        Scene fresh(host.CreateTintrix());
        defaults = ValuesOf(fresh.Map(), reference);
    }
    // The first test also guards the second: without --changed the defaults list is empty and must
    // not be indexed.
    auto shown = [&](std::size_t i) { return !o.changed || values[i].value != defaults[i].value; };
    std::printf(o.changed ? "parameters (changed from the defaults):\n" : "parameters:\n");
    int listed = 0;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!values[i].map && shown(i)) {
            std::printf("  %s = %s\n", values[i].name.c_str(), values[i].value.c_str());
            ++listed;
        }
    if (o.changed && !listed) std::printf("  (none)\n");
    std::printf("maps:\n");
    int filled = 0;
    // The --changed filter is not applied here: a filled slot is listed either way.
    for (const SceneValue& v : values)
        if (v.map && !v.value.empty()) {
            std::printf("  %s = %s\n", v.name.c_str(), v.value.c_str());
            ++filled;
        }
    if (!filled) std::printf("  (none)\n");
    return 0;
}

// Like diff: each value that differs between the two files, status 1 when any does, 0 when none.
int SceneDiff(const SceneOptions& o, const GlobalOptions& global) {
    TakeArguments("scene diff", o.args, 2, 2, "scene diff: needs two FILEs");
    PluginHost host(global.pluginDir);
    const ParamReference reference = DescribeParameters(host);
    Scene a(o.args[0]), b(o.args[1]);
    WarnAboutFindings(a, o.args[0]);
    WarnAboutFindings(b, o.args[1]);
    const std::vector<SceneValue> va = ValuesOf(a.Map(), reference), vb = ValuesOf(b.Map(), reference);
    int differ = 0;
    // For display only. The comparison uses the raw values, and an empty parameter value is
    // printed as it is.
    auto text = [](const SceneValue& v) { return v.map && v.value.empty() ? std::string("(none)") : v.value; };
    for (std::size_t i = 0; i < va.size(); ++i) {
        // Compares the described texts, so two stored values that are written alike count as
        // equal.
        if (va[i].value == vb[i].value) continue;
        // The header waits for the first difference, so files that match print just the one line
        // below.
        if (!differ) std::printf("--- %s\n+++ %s\n", o.args[0].c_str(), o.args[1].c_str());
        std::printf("  %s: %s -> %s\n", va[i].name.c_str(), text(va[i]).c_str(), text(vb[i]).c_str());
        ++differ;
    }
    if (!differ) std::printf("no differences\n");
    return differ ? 1 : 0;
}

// Applies the words after the file first, then --set and --map through ApplyEdits, all to the map
// in memory. Save is reached only if none of them throws.
int SceneSet(const SceneOptions& o, const GlobalOptions& global) {
    TakeArguments("scene set", o.args, 1, SIZE_MAX, "scene set: needs a FILE");
    const std::string& path = o.args[0];
    // NAME=VALUE after the file, and --set NAME=VALUE, are the same changes.
    const std::vector<std::string> assignments(o.args.begin() + 1, o.args.end());
    if (assignments.empty() && o.sets.empty() && o.maps.empty()) throw InputError("scene set: nothing to set; give NAME=VALUE");
    PluginHost host(global.pluginDir);
    Scene scene(path);
    WarnAboutFindings(scene, path);
    // Every change is checked before the file is touched; a message names the words as typed.
    for (const std::string& a : assignments) {
        // Refuses a word with no = and one with an empty name, such as "=5". An empty word is
        // caught by the first test.
        if (a.find('=') == std::string::npos || a[0] == '=')
            throw InputError("scene set " + path + ": '" + a + "': expected NAME=VALUE");
        // Splits at the first =, so the value may contain more of them: "a=b=c" sets a to "b=c".
        SetParameterText(*scene.Map()->GetParamBlock(0), a.substr(0, a.find('=')), a.substr(a.find('=') + 1), a);
    }
    ApplyEdits(scene.Map(), o.sets, o.maps, kEditLabels);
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
    // Reading the bytes first separates a file that cannot be read, which ends the command here,
    // from one that reads but does not load, which becomes a finding below.
    if (!ReadSceneFile(path, bytes, error)) throw InputError(path + ": " + error);
    std::vector<std::string> findings;
    try {
        Scene scene(path);
        findings = scene.Findings();
    } catch (const InputError& e) {
        // The loader names the file itself; a damaged file is the one finding there is.
        std::string what = e.what();
        // Drops the leading path, since the loop below prints it again. With the path "a.txs", the
        // message "a.txs: bad data" loses 5 + 2 characters and becomes "damaged: bad data". A
        // message without that prefix is kept whole.
        findings.push_back("damaged: " + what.substr(what.rfind(path + ": ", 0) == 0 ? path.size() + 2 : 0));
    }
    for (const std::string& f : findings) std::printf("%s: %s\n", path.c_str(), f.c_str());
    if (findings.empty()) {
        std::printf("%s: no problems found\n", path.c_str());
        return 0;
    }
    // Standard output may be buffered; flushing puts the findings out before the error is
    // reported.
    std::fflush(stdout);
    throw InputError("scene check " + path + ": " + std::to_string(findings.size()) +
                   (findings.size() == 1 ? " problem" : " problems"));
}

// The options of `tintrix scene`, in the order of its usage lines.
constexpr OptionRow kSceneOptions[] = {
    {"--set", "NAME=VALUE", Takes::List, nullptr, Into<&SceneOptions::sets>()},
    {"--map", "NAME=SPEC", Takes::List, nullptr, Into<&SceneOptions::maps>()},
    {"--force", "", Takes::Flag, nullptr, Into<&SceneOptions::force>(), kBreakAfter},
    {"--changed", "", Takes::Flag, nullptr, Into<&SceneOptions::changed>(), kBreakAfter},
    // The usage line of set, whose changes it names as NAME=VALUE after the file: --map alone.
    {"--map", "NAME=SPEC", Takes::List, nullptr},
};
// Which of them each action takes.
constexpr OptionRows kSceneSetOptions = OptionRows(kSceneOptions).subspan(0, 2);
// These slices go by position in kSceneOptions: rows 0 and 1 are --set and --map, row 2 is
// --force, row 3 is --changed. A row inserted or moved among them needs the numbers changed too.
constexpr OptionRows kSceneForceOption = OptionRows(kSceneOptions).subspan(2, 1);
constexpr OptionRows kSceneChangedOption = OptionRows(kSceneOptions).subspan(3, 1);

// The options are filled by parsing, after this function has returned, so the closure shares
// ownership of them. It also keeps plain pointers to the subcommands, so it must not be called
// once they are gone.
VerbRun DeclareScene(CLI::App& app) {
    auto o = std::make_shared<SceneOptions>();
    using Action = int (*)(const SceneOptions&, const GlobalOptions&);
    const std::pair<const char*, Action> actions[] = {
        {"new", SceneNew}, {"show", SceneShow}, {"set", SceneSet}, {"check", SceneCheck}, {"diff", SceneDiff}};
    std::vector<std::pair<CLI::App*, Action>> declared;
    for (const auto& [name, run] : actions) {
        CLI::App* action = AddAction(app, name);
        AddArguments(*action, "FILE", o->args);
        // The function pointer identifies the action, so check and diff get no option rows at all.
        if (run == SceneNew || run == SceneSet) DeclareRows(*action, kSceneSetOptions, {*o});
        if (run == SceneNew) DeclareRows(*action, kSceneForceOption, {*o});
        if (run == SceneShow) DeclareRows(*action, kSceneChangedOption, {*o});
        declared.emplace_back(action, run);
    }
    return [o, declared](const GlobalOptions& global) {
        for (const auto& [action, run] : declared)
            if (action->parsed()) return run(*o, global);
        // Reached when no subcommand was parsed, as with a bare `tintrix scene`.
        throw InputError("scene: needs new, show, set, check or diff");
    };
}

}  // namespace

// One usage line an action, each going on with the rows up to the next break.
const Verb kSceneVerb = {"scene", "make, show and change scene files",
    "usage: tintrix scene new FILE\n"
    "       tintrix scene show FILE\n"
    "       tintrix scene set FILE NAME=VALUE...\n"
    "       tintrix scene check FILE\n"
    "       tintrix scene diff A B", 0,
    "new writes a scene with one Tintrix map, and refuses a FILE that exists unless --force is given;\n"
    "show prints every parameter with its value or keys (in the block's units), every filled map slot,\n"
    "the map's file version and its mode, and with --changed only the values that differ from a new\n"
    "map's; set changes parameters of the map in FILE; check lists every value outside its range, map\n"
    "data newer than this build's and any damage, and exits 2 if there is any; diff lists each value\n"
    "and map that differs between A and B as NAME: A-VALUE -> B-VALUE and, like diff, exits 1 when\n"
    "any does. Keys are NAME=V@FRAME,V@FRAME,... Files are written to a temporary file beside the\n"
    "target and renamed into place, so a failed command never leaves a damaged file. A value outside\n"
    "its range in a file is kept as stored, with a warning.\n",
    kSceneOptions, 0, DeclareScene};
