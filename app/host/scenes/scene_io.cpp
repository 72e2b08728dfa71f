/*
 * Turns scene bytes into a Scene that owns its root objects and points at the first Tintrix map
 * among them, and turns the roots back into bytes or a file. Loading goes through the bytes twice:
 * LoadScene builds the objects, then ReadMapVersions walks the same chunks for the version
 * numbers. Those are compared with the version that a freshly created and saved map carries, and
 * newer ones join the range findings. The path constructor reads the file and hands over to the
 * one that takes bytes.
 */
#include "app/host/scenes/scene_io.h"

#include <cstdio>
#include "app/host/input_error.h"
#include "app/host/numbers.h"
#include "app/host/scenes/param_args.h"
#include "platform/core/classdesc.h"
#include "platform/maps/bitmap_map.h"
#include "platform/maps/constant_map.h"
#include "platform/stream/scene_file.h"
#include "platform/stream/stream.h"
#include "app/host/plugin_host.h"
#include "app/host/scenes/scene_check.h"

namespace {

constexpr USHORT kMapVersionChunk = 0x1000;  // the map's own version chunk, inside its data

// Both ids must match, and the static_cast to Texmap in the Scene constructor rests on this test.
// A null root is no match.
bool IsTintrix(ReferenceTarget* t) { return t && t->SuperClassID() == TEXMAP_CLASS_ID && t->ClassID() == kTintrixClassId; }

// The version chunk inside the data of each Tintrix object of a scene, in file order; 0 for one
// that has none.
std::vector<int> ReadMapVersions(const std::vector<unsigned char>& bytes) {
    std::vector<int> versions;
    ILoad in(bytes.data(), bytes.size());
    while (in.OpenChunk() == IO_OK) {
        if (in.CurChunkID() == kSceneObjectChunk) {
            // Both are kept until the object's chunk ends, so its class and data chunks may come
            // in either order.
            bool tintrix = false;
            int version = 0;
            while (in.OpenChunk() == IO_OK) {
                if (in.CurChunkID() == kSceneClassChunk) {
                    std::uint32_t super = 0, a = 0, b = 0;
                    // A class chunk with fewer than three readable words leaves tintrix false, so
                    // its object adds no version.
                    if (ReadU32(&in, super) == IO_OK && ReadU32(&in, a) == IO_OK && ReadU32(&in, b) == IO_OK)
                        tintrix = super == TEXMAP_CLASS_ID && Class_ID(a, b) == kTintrixClassId;
                } else if (in.CurChunkID() == kSceneDataChunk) {
                    while (in.OpenChunk() == IO_OK) {
                        std::uint32_t v = 0;
                        if (in.CurChunkID() == kMapVersionChunk && ReadU32(&in, v) == IO_OK)
                            version = static_cast<int>(v);
                        // Closed whether or not the chunk was read, so that the next OpenChunk
                        // continues at this level.
                        in.CloseChunk();
                    }
                }
                in.CloseChunk();
            }
            if (tintrix) versions.push_back(version);
        }
        in.CloseChunk();
    }
    return versions;
}

// The version this build's map writes: asked of the module by saving a fresh map, so that it is
// not written down a second time here.
int CurrentMapVersion() {
    ClassDesc* cd = ClassDirectory::Instance().Find(TEXMAP_CLASS_ID, kTintrixClassId);
    auto* fresh = cd ? static_cast<ReferenceTarget*>(cd->Create(FALSE)) : nullptr;
    if (!fresh) return 0;
    std::vector<ReferenceTarget*> roots{fresh};
    std::vector<unsigned char> bytes;
    std::string error;
    const bool saved = SaveScene(roots, bytes, error);
    DeleteSceneRoots(roots);
    const std::vector<int> versions = saved ? ReadMapVersions(bytes) : std::vector<int>{};
    // A failed save or a map without a version chunk gives 0, and then every version above 0 in a
    // file is reported as newer.
    return versions.empty() ? 0 : versions.front();
}

}  // namespace

namespace {

std::vector<unsigned char> ReadBytesOrThrow(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::string error;
    if (!ReadSceneFile(path, bytes, error)) throw InputError(path + ": " + error);
    return bytes;
}

}  // namespace

Scene::Scene(const std::string& path) : Scene(ReadBytesOrThrow(path), path) {}

Scene::Scene(const std::vector<unsigned char>& bytes, const std::string& path) {
    std::string error;
    if (!LoadScene(bytes.data(), bytes.size(), roots_, error)) throw InputError(path + ": " + error);
    for (ReferenceTarget* r : roots_)
        if (IsTintrix(r)) {
            map_ = static_cast<Texmap*>(r);
            break;
        }
    if (!map_) {
        // A constructor that throws never reaches ~Scene, so the loaded roots are deleted here
        // first.
        DeleteSceneRoots(roots_);
        throw InputError(path + ": the scene holds no Tintrix map");
    }
    const std::vector<int> versions = ReadMapVersions(bytes);
    mapVersion_ = versions.empty() ? 0 : versions.front();
    findings_ = OutOfRangeValues(*map_->GetParamBlock(0));
    const int ours = CurrentMapVersion();
    // Every Tintrix object counts here, not only the one in map_: with ours at 3, versions 3, 5
    // and 4 add two findings.
    for (int v : versions)
        if (v > ours)
            findings_.push_back("a map's data has version " + std::to_string(v) + ", newer than the " +
                                std::to_string(ours) + " this build writes");
}



// The scene takes ownership of the map, since ~Scene deletes the roots. mapVersion_ stays -1 and
// findings_ empty.
Scene::Scene(Texmap* map) : roots_{map}, map_(map) {}

Scene::~Scene() { DeleteSceneRoots(roots_); }

std::vector<unsigned char> Scene::Bytes() const {
    std::vector<unsigned char> bytes;
    std::string error;
    if (!SaveScene(roots_, bytes, error)) throw InputError("the scene cannot be written: " + error);
    return bytes;
}

void Scene::Save(const std::string& path) const {
    std::string error;
    if (!SaveSceneFile(path, roots_, error)) throw InputError(path + ": " + error);
}

std::string DescribeMap(Texmap* m) {
    std::string text = m->GetFullName();
    if (auto* c = dynamic_cast<ConstantMap*>(m)) {
        const AColor& k = c->GetColor();
        text += " colour " + FormatFloat(k.r) + "," + FormatFloat(k.g) + "," + FormatFloat(k.b) + "," + FormatFloat(k.a);
    } else if (auto* b = dynamic_cast<BitmapMap*>(m)) {
        text += " file " + b->Path();
    }
    return text;
}

void WarnAboutFindings(const Scene& scene, const std::string& path) {
    for (const std::string& f : scene.Findings()) std::fprintf(stderr, "tintrix: warning: %s: %s\n", path.c_str(), f.c_str());
}

void ApplyEdits(Texmap* map, const std::vector<std::string>& sets, const std::vector<std::string>& maps,
                const EditLabels& labels) {
    IParamBlock2* pb = map->GetParamBlock(0);
    // Map assignments can go ahead without a parameter block: an empty `sets` skips the loop that
    // dereferences pb.
    if (!pb && !sets.empty()) throw InputError(sets.front() + ": the map has no parameter block");
    // An error in the third assignment leaves the first two made, since nothing here undoes them.
    for (const std::string& s : sets) ApplySet(*pb, s, labels.set);
    for (const std::string& m : maps) ApplyMap(map, m, labels.map);
}
