// The host's older kind of parameter block, which scenes from earlier plug-in versions still hold,
// and the post-load callback that turns one into a block of the current kind.
#pragma once
#include <vector>
#include "platform/pblock/pblock.h"
#include "platform/stream/stream.h"
#pragma GCC visibility push(default)

class UserType;
using ParamType = ParamType2;

// One value of a legacy layout: its type, and the id of the current parameter that receives it. The
// entry's position in its table is the value's index in the legacy block.
struct ParamBlockDescID {
    ParamType type;
    UserType* user;
    BOOL animatable;
    DWORD id;
};

// A legacy layout and the block version that was saved with it.
struct ParamVersionDesc {
    const ParamBlockDescID* desc = nullptr;
    int count = 0;
    DWORD version = 0;
    ParamVersionDesc() = default;
    ParamVersionDesc(const ParamBlockDescID* d, int c, DWORD v) : desc(d), count(c), version(v) {}
};

// Values by index, each with its type and, for animated ones, keys. Types are TYPE_FLOAT, TYPE_INT,
// TYPE_BOOL, TYPE_RGBA and TYPE_POINT3.
class IParamBlock : public ReferenceTarget {
public:
    static constexpr Class_ID kClassID = Class_ID(0x2F1C6B0A, 0x51E04D93);

    IParamBlock(std::vector<ParamType> types, int version);
    Class_ID ClassID() override { return kClassID; }
    SClass_ID SuperClassID() override { return PARAMETER_BLOCK_CLASS_ID; }
    void GetClassName(MSTR& s) override { s = "legacy parameter block"; }
    ReferenceTarget* Clone(RemapDir& remap) override;

    int GetVersion() const { return version_; }
    int NumParams() const { return static_cast<int>(params_.size()); }
    // TYPE_FLOAT for an index out of range.
    ParamType GetParameterType(int index) const;
    const PB2Value& GetConstant(int index) const;
    const std::vector<ParamKey>& GetKeys(int index) const;

    // Set the constant of a parameter of a matching type (integers fit TYPE_BOOL too).
    BOOL SetValue(int index, float v);
    BOOL SetValue(int index, int v);
    BOOL SetValue(int index, const Color& v);
    // Restores a stored constant as it is.
    BOOL SetConstant(int index, const PB2Value& v);
    // Keys sorted by time; an empty list leaves the constant alone.
    BOOL SetKeys(int index, std::vector<ParamKey> keys);

    static bool TypeSupported(ParamType t);

private:
    struct Param {
        ParamType type;
        PB2Value value;
        std::vector<ParamKey> keys;
    };
    BOOL Store(int index, ParamType want, const PB2Value& v);

    std::vector<Param> params_;
    int version_;
};

// A legacy block laid out as `desc` describes, every value zero.
PLATFORM_API IParamBlock* CreateParameterBlock(const ParamBlockDescID* desc, int count, int version);

// Registered by an object while it loads; when run, converts the legacy block in reference `refNum`
// of `targ` into a block made from `pbdesc`, if its version is one of `versions`. Values whose index
// has an entry go to the parameter of that entry's id (keys too); every other parameter keeps its
// default. A block of the current kind in that reference is left alone. The host frees this callback
// after running it.
class ParamBlock2PLCB : public PostLoadCallback {
public:
    ParamBlock2PLCB(const ParamVersionDesc* versions, int count, ParamBlockDesc2* pbdesc, ReferenceTarget* targ,
                    int refNum);
    void proc(ILoad* iload) override;
    int Priority() override { return 0; }

private:
    struct Layout {
        std::vector<ParamBlockDescID> entries;
        DWORD version;
    };
    std::vector<Layout> layouts_;
    ParamBlockDesc2* pbdesc_;
    ReferenceTarget* targ_;
    int refNum_;
};

#pragma GCC visibility pop
