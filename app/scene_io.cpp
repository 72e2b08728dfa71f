/*
 * Turns a scene file or a newly made map into a Scene that owns its root objects, and applies
 * command-line settings to its map. Loading goes over the same bytes twice: LoadScene builds the
 * objects, then ReadMapVersion walks the chunks for the version number. MapOptions gathers
 * arguments through Take first; Open then creates the Scene and changes its map.
 */
#include "scene_io.h"

#include <fstream>
#include <iterator>
#include "cli.h"
#include "platform/maps/bitmap_map.h"
#include "platform/maps/constant_map.h"
#include "platform/scene_file.h"
#include "platform/stream.h"
#include "param_args.h"
#include "plugin_host.h"

namespace {

constexpr USHORT kMapVersionChunk = 0x1000;  // the map's own version chunk, inside its data

bool IsTintrix(ReferenceTarget* t) { return t && t->SuperClassID() == TEXMAP_CLASS_ID && t->ClassID() == kTintrixClassId; }

// The version chunk inside the data of the first Tintrix object of a scene; 0 when it has none.
int ReadMapVersion(const std::vector<unsigned char>& bytes) {
    ILoad in(bytes.data(), bytes.size());
    while (in.OpenChunk() == IO_OK) {
        if (in.CurChunkID() == kSceneObjectChunk) {
            // The class and the data may come in either order, so both findings are kept until the
            // object's chunks run out.
            bool tintrix = false;
            int version = 0;
            // This walks the chunks inside the object; it ends when they run out, and the outer
            // CloseChunk then leaves the object itself.
            while (in.OpenChunk() == IO_OK) {
                if (in.CurChunkID() == kSceneClassChunk) {
                    std::uint32_t super = 0, a = 0, b = 0;
                    if (ReadU32(&in, super) == IO_OK && ReadU32(&in, a) == IO_OK && ReadU32(&in, b) == IO_OK)
                        tintrix = super == TEXMAP_CLASS_ID && Class_ID(a, b) == kTintrixClassId;
                } else if (in.CurChunkID() == kSceneDataChunk) {
                    while (in.OpenChunk() == IO_OK) {
                        std::uint32_t v = 0;
                        if (in.CurChunkID() == kMapVersionChunk && ReadU32(&in, v) == IO_OK)
                            version = static_cast<int>(v);
                        in.CloseChunk();
                    }
                }
                in.CloseChunk();
            }
            if (tintrix) return version;
        }
        in.CloseChunk();
    }
    return 0;
}

}  // namespace

Scene::Scene(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw CliError(path + ": cannot open the scene file");
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) throw CliError(path + ": cannot read the scene file");
    std::string error;
    if (!LoadScene(bytes.data(), bytes.size(), roots_, error)) throw CliError(path + ": " + error);
    for (ReferenceTarget* r : roots_)
        if (IsTintrix(r)) {
            map_ = static_cast<Texmap*>(r);
            break;
        }
    if (!map_) {
        // The destructor does not run for an object whose constructor throws, so the roots are
        // deleted here.
        DeleteSceneRoots(roots_);
        throw CliError(path + ": the scene holds no Tintrix map");
    }
    mapVersion_ = ReadMapVersion(bytes);
}

// The map becomes the only root, so the Scene's destructor deletes it.
Scene::Scene(Texmap* map) : roots_{map}, map_(map) {}

Scene::~Scene() { DeleteSceneRoots(roots_); }

void Scene::Save(const std::string& path) const {
    std::string error;
    if (!SaveSceneFile(path, roots_, error)) throw CliError(path + ": " + error);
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

// False means the argument is not one of these three, and the caller can try it elsewhere. A
// repeated --scene replaces the earlier path, while --set and --map accumulate in order.
bool MapOptions::Take(const std::string& arg, Args& args) {
    if (arg == "--scene") scenePath = args.Value(arg);
    else if (arg == "--set") sets.push_back(args.Value(arg));
    else if (arg == "--map") maps.push_back(args.Value(arg));
    else return false;
    return true;
}

std::unique_ptr<Scene> MapOptions::Open(const PluginHost& host) const {
    // The Scene is held by a unique_ptr from the start, so a setting that throws below also frees
    // the map.
    auto scene = scenePath.empty() ? std::make_unique<Scene>(host.CreateTintrix()) : std::make_unique<Scene>(scenePath);
    Texmap* map = scene->Map();
    IParamBlock2* pb = map->GetParamBlock(0);
    // Only --set needs the block here; without any, `pb` may be null and is not dereferenced.
    if (!pb && !sets.empty()) throw CliError(sets.front() + ": the map has no parameter block");
    // All settings are applied before any sub-map, however the two were mixed on the command line.
    for (const std::string& s : sets) ApplySet(*pb, s);
    for (const std::string& m : maps) ApplyMap(map, m);
    return scene;
}
