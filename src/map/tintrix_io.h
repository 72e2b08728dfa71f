// What a Tintrix map keeps in a scene file beyond its references, and the conversion of maps saved
// by earlier versions.
#pragma once
#include "platform/pblock/legacy_pblock.h"
#include "platform/stream/stream.h"

class Tintrix;

constexpr USHORT BASE_CHUNK = 0x4000;
constexpr USHORT VERSION_CHUNK = 0x1000;
constexpr int FILE_VERSION = 513;

// The oldest block layout: 21 values that land on parameter ids 0 to 20.
extern const ParamBlockDescID legacyLayoutV1[21];
extern const ParamVersionDesc legacyVersions[1];

// Runs after the whole scene is read: a map from a file without a version is switched to old-file
// compatibility mode with the stages that mode replays; every map stops loading.
class TXPostLoad : public PostLoadCallback {
public:
    TXPostLoad(Tintrix* m, int v) : map(m), version(v) {}
    void proc(ILoad* iload) override;

    Tintrix* map;
    int version;
};
