// Scene files as the command sees them: the Tintrix map they hold, and saving them back.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "platform/render/texmap.h"

class Scene {
public:
    // Loads FILE and finds its Tintrix map; throws InputError naming the file and the problem.
    explicit Scene(const std::string& path);
    // The same from the bytes of a scene file; `path` names them in messages.
    Scene(const std::vector<unsigned char>& bytes, const std::string& path);
    // A scene holding one new map.
    explicit Scene(Texmap* map);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Texmap* Map() const { return map_; }
    // The version the map's own data carries (0 when it has none), or -1 for a map not from a file.
    int MapFileVersion() const { return mapVersion_; }
    // What is wrong with the map although it loaded (scene_check.h): values outside their ranges,
    // kept as stored since old files may rely on them, and map data newer than this build's.
    const std::vector<std::string>& Findings() const { return findings_; }
    // The bytes Save would write. Throws InputError when the scene cannot be written.
    std::vector<unsigned char> Bytes() const;
    // Writes every root to `path` through a temporary file renamed into place.
    void Save(const std::string& path) const;

private:
    std::vector<ReferenceTarget*> roots_;
    Texmap* map_ = nullptr;
    int mapVersion_ = -1;
    std::vector<std::string> findings_;
};

// One warning line on standard error for each finding of a scene loaded from `path`.
void WarnAboutFindings(const Scene& scene, const std::string& path);

// What a slot holds, for people: its name, and what it is made of for the host's own maps.
std::string DescribeMap(Texmap* m);

// What the caller calls the assignments of ApplyEdits (its options), which messages begin with.
struct EditLabels {
    std::string set, map;
};
// The parameter assignments (NAME=VALUE) and then the map assignments (NAME=SPEC) on `map`, each
// checked as it comes; throws InputError at the first that cannot be made.
void ApplyEdits(Texmap* map, const std::vector<std::string>& sets, const std::vector<std::string>& maps,
                const EditLabels& labels);
