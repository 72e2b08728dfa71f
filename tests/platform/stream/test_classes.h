// Small classes registered in the class directory for the scene-stream tests: a map with a parameter
// block and one sub-map that converts a legacy block when it loads, and a plain node with three
// references for building graphs.
#pragma once
#include <string>
#include "platform/pblock/classdesc2.h"
#include "platform/pblock/legacy_pblock.h"
#include "platform/stream/scene_file.h"
#include "platform/stream/stream.h"
#include "platform/render/texmap.h"

namespace streamtest {

enum : ParamID { kAmount = 0, kCount = 1, kFlag = 2, kTint = 3, kExtra = 4, kSubMap = 5 };
constexpr float kExtraDefault = 7.5f;
constexpr Class_ID kTestMapID(0x1234A001, 0x5678B001);
constexpr Class_ID kTestNodeID(0x1234A002, 0x5678B002);
constexpr USHORT kNoteChunk = 0x0100;   // TestMap: a 32-bit number
constexpr USHORT kLabelChunk = 0x0200;  // TestNode: its label
constexpr USHORT kTreeChunk = 0x0201;   // TestNode: nested chunks it walks through

// The legacy layout the map converts: index 0 amount, 1 count, 2 flag, 3 tint (version 1).
extern const ParamBlockDescID kLegacyLayout[4];
extern const ParamVersionDesc kLegacyVersions[1];

class TestMap : public Texmap {
public:
    static int live;
    explicit TestMap(BOOL loading);
    ~TestMap() override { --live; }
    Class_ID ClassID() override { return kTestMapID; }
    void GetClassName(MSTR& s) override { s = "TestMap"; }
    int NumRefs() override { return 2; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? block : i == 1 ? sub : nullptr; }
    void SetReference(int i, RefTargetHandle t) override {
        if (i == 0) block = t;
        else if (i == 1) sub = dynamic_cast<Texmap*>(t);
    }
    AColor EvalColor(ShadeContext&) override { return AColor(); }
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;
    IParamBlock2* Block() { return dynamic_cast<IParamBlock2*>(block); }

    ReferenceTarget* block = nullptr;  // a legacy block while a scene is read
    Texmap* sub = nullptr;
    int note = 0;
};

class TestNode : public ReferenceTarget {
public:
    static int live;
    TestNode() { ++live; }
    ~TestNode() override { --live; }
    Class_ID ClassID() override { return kTestNodeID; }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    void GetClassName(MSTR& s) override { s = "TestNode"; }
    int NumRefs() override { return 3; }
    RefTargetHandle GetReference(int i) override { return i >= 0 && i < 3 ? refs[i] : nullptr; }
    void SetReference(int i, RefTargetHandle t) override {
        if (i >= 0 && i < 3) refs[i] = t;
    }
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

    ReferenceTarget* refs[3] = {nullptr, nullptr, nullptr};
    std::string label;
};

ParamBlockDesc2& TestMapBlockDesc();

}  // namespace streamtest
