// Writes a few small valid scenes of the scene-stream tests' classes into the folder given, as seeds for
// scene_load_fuzz: a map with its block, keyed values, a shared sub-map, a legacy block, and the
// host's procedural maps.
#include <cstdio>
#include <string>
#include <vector>
#include "platform/maps/constant_map.h"
#include "platform/maps/host_maps.h"
#include "platform/maps/procedural_maps.h"
#include "platform/stream/scene_file.h"
#include "src/map/tintrix.h"
#include "src/map/tintrix_io.h"
#include "src/params/tintrix_params.h"
#include "tests/platform/stream/test_classes.h"
#include "tests/support/linked_module.h"

using namespace streamtest;

// Exits with 2 for a wrong argument count, 1 if any scene could not be saved, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: scene_fuzz_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    // Each entry pairs a file stem with the root objects of one scene. The vectors hold plain
    // pointers and free nothing, so the objects live until the loop at the end deletes them.
    std::vector<std::pair<std::string, std::vector<ReferenceTarget*>>> scenes;

    scenes.push_back({"map", {new TestMap(FALSE)}});

    auto* keyed = new TestMap(FALSE);
    keyed->SetName("Keyed");
    keyed->note = 5;
    // Two keys make the amount change over time, from 0.5 at time 0 to 1.5 at time 160. The tint
    // gets a single key and the count a plain value, so one file covers all three forms.
    keyed->Block()->SetKeys(kAmount, {{0, PB2Value{0.5f, 0, {}, nullptr}}, {160, PB2Value{1.5f, 0, {}, nullptr}}});
    keyed->Block()->SetKeys(kTint, {{0, PB2Value{0.0f, 0, Color(1.0f, 0.0f, 0.0f), nullptr}}});
    keyed->Block()->SetValue(kCount, 0, 9);
    scenes.push_back({"keyed", {keyed}});

    auto* a = new TestNode;
    auto* b = new TestNode;
    auto* shared = new TestMap(FALSE);
    auto* sub = new TestMap(FALSE);
    a->label = "a";
    // Here sub hangs under both shared and a, and shared under both roots, so the file has to
    // express one object with several dependents, even across roots.
    shared->ReplaceReference(1, sub);
    a->ReplaceReference(0, shared);
    a->ReplaceReference(1, sub);
    b->ReplaceReference(2, shared);
    scenes.push_back({"shared", {a, b}});

    auto* old = new TestMap(FALSE);
    IParamBlock* legacy = CreateParameterBlock(kLegacyLayout, 4, 1);
    legacy->SetValue(1, 2);
    legacy->SetKeys(0, {{0, PB2Value{0.25f, 0, {}, nullptr}}});
    // With the default deleteOld, the target displaced from slot 0 is deleted once nothing else
    // references it.
    old->ReplaceReference(0, legacy);
    scenes.push_back({"legacy", {old}});

    RegisterHostMaps();
    auto* host = new TestNode;
    auto* withConstant = new TestMap(FALSE);
    withConstant->ReplaceReference(1, new ConstantMap(AColor(0.25f, 0.5f, 0.75f, 1.0f)));
    host->ReplaceReference(0, withConstant);
    host->ReplaceReference(1, new CheckerMap);
    host->ReplaceReference(2, new NoiseMap);
    // The gradient is a root of its own, while the other host maps are reached only through
    // references.
    scenes.push_back({"host_maps", {host, new GradientMap}});

    AttachLinkedModule();
    // Add skips a descriptor that is already listed, so this holds whether or not attaching the
    // module registered it.
    ClassDirectory::Instance().Add(&GetTintrixDesc());
    auto* tintrix = new Tintrix(FALSE);
    tintrix->paramBlock->SetValue(tx_hsl_on, 0, 1);
    tintrix->paramBlock->SetKeys(tx_hsl_hue_off, {{0, PB2Value{0.0f, 0, {}, nullptr}}, {480, PB2Value{90.0f, 0, {}, nullptr}}});
    tintrix->SetSubTexmap(0, new ConstantMap(AColor(0.2f, 0.4f, 0.6f, 1.0f)));
    tintrix->SetSubTexmap(16, new NoiseMap);
    scenes.push_back({"tintrix", {tintrix}});

    // A map whose block is still of the legacy kind, as scenes of earlier versions hold it.
    auto* oldTintrix = new Tintrix(FALSE);
    IParamBlock* oldBlock = CreateParameterBlock(legacyLayoutV1, 21, 1);
    oldBlock->SetValue(14, 2);
    oldTintrix->ReplaceReference(0, oldBlock);
    scenes.push_back({"tintrix_legacy", {oldTintrix}});

    int status = 0;
    for (auto& [name, roots] : scenes) {
        std::string error;
        // A failed save is reported and remembered, but the loop goes on, so one bad scene does
        // not cost the remaining seeds.
        if (!SaveSceneFile(dir + "/" + name + ".txs", roots, error)) {
            std::fprintf(stderr, "scene_fuzz_seeds: %s/%s.txs: %s\n", dir.c_str(), name.c_str(), error.c_str());
            status = 1;
        }
        // Runs after a failed save too, and takes the whole root list at once because roots may
        // share sub-maps.
        DeleteSceneRoots(roots);
    }
    return status;
}
