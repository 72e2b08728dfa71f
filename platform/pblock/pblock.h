// Parameter blocks: a descriptor that lists typed parameter definitions, and the blocks made from it
// that hold each map's values, constant or keyed over time.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>
#include "platform/core/classdesc.h"
#include "platform/core/color.h"
#include "platform/core/ref.h"
#pragma GCC visibility push(default)

using ParamID = short;
using MapID = short;

class Texmap;
class ClassDesc2;
class IParamBlock2;
class IParamMap2;
class ParamMap2UserDlgProc;

// What a block and its descriptor ask of an open rollout that shows them. The rollouts are the
// dialogs' (IParamMap2 is one), which link themselves to their block and descriptor while open, so
// that blocks know no dialog.
class ParamMapLink {
public:
    // The rollout under its host name.
    virtual IParamMap2* Map() = 0;
    // Points the rollout at another block of the same descriptor, or at none when its block is gone.
    virtual void SetParamBlock(IParamBlock2* pb) = 0;
    // Shows the block's values again.
    virtual void Invalidate(ParamID id = -1) = 0;

protected:
    ~ParamMapLink() = default;
};

enum ParamType2 : int {
    TYPE_FLOAT = 0,
    TYPE_INT = 1,
    TYPE_RGBA = 2,
    TYPE_POINT3 = 3,
    TYPE_BOOL = 4,
    TYPE_TEXMAP = 15,
};

// Parameter flags.
constexpr int P_ANIMATABLE = 0x0001;
constexpr int P_OWNERS_REF = 0x0010;
constexpr int P_NO_AUTO_LABELS = 0x2000;

// Block flags.
constexpr int P_AUTO_CONSTRUCT = 0x0001;
constexpr int P_AUTO_UI = 0x0002;

// Control kinds of a parameter's binding to the rollout.
enum ControlType2 : int {
    TYPE_NONE = 0,
    TYPE_SPINNER = 1,
    TYPE_SINGLECHEKBOX = 2,
    TYPE_COLORSWATCH = 3,
    TYPE_TEXMAPBUTTON = 4,
};

enum EditSpinnerType : int {
    EDITTYPE_NONE = 0,
    EDITTYPE_FLOAT = 1,
    EDITTYPE_INT = 2,
};

// What a float parameter's stored value measures, so that a host can show it with its unit.
enum ParamDimension : int {
    defaultDim = 0,      // a plain value
    stdPercentDim = 1,   // percent: 100 is the whole
    stdAngleDegDim = 2,  // an angle in degrees
};

// One value of any parameter type; only the member of the parameter's type is meaningful.
struct PB2Value {
    float f = 0.0f;
    int i = 0;
    Color c;
    ReferenceTarget* r = nullptr;
    bool operator==(const PB2Value& o) const { return f == o.f && i == o.i && c == o.c && r == o.r; }
};

// The rollout binding of a parameter (its p_ui item).
struct ParamUIDesc {
    ControlType2 type = TYPE_NONE;
    EditSpinnerType editType = EDITTYPE_NONE;
    std::vector<int> ctrlIds;  // edit then spinner, or the single control
    float scale = 0.0f;        // value change per spinner step
};

// One parameter definition. The tag methods mirror the host's tagged items and may be chained in any
// order after the five leading fields.
struct ParamDef {
    ParamID id = -1;
    std::string int_name;  // scripting name
    ParamType2 type = TYPE_FLOAT;
    int flags = 0;
    int local_name = 0;  // string id of the display name

    PB2Value def;
    bool has_default = false;
    PB2Value range_low, range_high;
    bool has_range = false;
    ParamUIDesc ui;
    int refno = -1;
    int subtexno = -1;
    std::vector<ParamID> enable_ctrls;
    ParamDimension dim = defaultDim;

    ParamDef(ParamID id_, const char* name, ParamType2 type_, int flags_, int localName)
        : id(id_), int_name(name), type(type_), flags(flags_), local_name(localName) {}

    ParamDef& p_default(float v) { def.f = v; has_default = true; return *this; }
    ParamDef& p_default(int v) { def.i = v; has_default = true; return *this; }
    ParamDef& p_default(const Color& v) { def.c = v; has_default = true; return *this; }
    ParamDef& p_range(float lo, float hi) { range_low.f = lo; range_high.f = hi; has_range = true; return *this; }
    ParamDef& p_range(int lo, int hi) { range_low.i = lo; range_high.i = hi; has_range = true; return *this; }
    ParamDef& p_ui(ControlType2 t, EditSpinnerType e, int editId, int spinId, float scale) {
        ui = ParamUIDesc{t, e, {editId, spinId}, scale};
        return *this;
    }
    ParamDef& p_ui(ControlType2 t, int ctrlId) { ui = ParamUIDesc{t, EDITTYPE_NONE, {ctrlId}, 0.0f}; return *this; }
    ParamDef& p_refno(int n) { refno = n; return *this; }
    ParamDef& p_subtexno(int n) { subtexno = n; return *this; }
    ParamDef& p_enable_ctrls(std::initializer_list<ParamID> ids) { enable_ctrls.assign(ids); return *this; }
    ParamDef& p_dim(ParamDimension d) { dim = d; return *this; }
};

// The header fields of a block descriptor, in the host's order.
struct ParamBlockHeader {
    BlockID id;
    const char* int_name;
    int local_name;
    ClassDesc2* cd;
    int flags;
    int ref_no;
    int dlg_template;
    int title;
    int flag_mask;
    int rollup_flags;
    ParamMap2UserDlgProc* proc;
};

class ParamBlockDesc2 {
public:
    // Registers itself with the header's class descriptor.
    ParamBlockDesc2(const ParamBlockHeader& header, std::vector<ParamDef> defs);
    ~ParamBlockDesc2();
    ParamBlockDesc2(const ParamBlockDesc2&) = delete;
    ParamBlockDesc2& operator=(const ParamBlockDesc2&) = delete;

    BlockID ID() const { return header_.id; }
    const ParamBlockHeader& Header() const { return header_; }
    ClassDesc2* ClassDesc() const { return header_.cd; }
    int Count() const { return static_cast<int>(defs_.size()); }
    const ParamDef& paramdefs(int index) const { return defs_[index]; }
    int IDtoIndex(ParamID id) const;
    ParamID IndextoID(int index) const;
    const ParamDef* GetParamDef(ParamID id) const;
    // Parameter by scripting name; null for an unknown or empty name.
    const ParamDef* FindParamByName(const std::string& name) const;

    // Redraws the rollout control of parameter `id` in every open rollout of this descriptor.
    void InvalidateUI(ParamID id = -1, int tabIndex = -1);
    // The rollouts of this descriptor open now, in the order they opened: each links itself when it
    // opens and unlinks itself when it closes.
    void LinkOpenMap(ParamMapLink* map) { openMaps_.push_back(map); }
    void UnlinkOpenMap(ParamMapLink* map);

    ParamMap2UserDlgProc* UserDlgProc() const { return header_.proc; }
    void SetUserDlgProc(ParamMap2UserDlgProc* proc) { header_.proc = proc; }

private:
    ParamBlockHeader header_;
    std::vector<ParamDef> defs_;
    std::vector<ParamMapLink*> openMaps_;
};

// A key of an animated parameter.
struct ParamKey {
    TimeValue t;
    PB2Value v;
};

constexpr Class_ID PARAMBLOCK2_CLASS_ID(0x56EB2B58, 0x5ED32F1D);

class IParamBlock2 : public ReferenceTarget {
public:
    IParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);
    ~IParamBlock2() override;

    Class_ID ClassID() override { return PARAMBLOCK2_CLASS_ID; }
    SClass_ID SuperClassID() override { return PARAMETER_BLOCK2_CLASS_ID; }
    ReferenceTarget* Clone(RemapDir& remap) override;
    void RefAdded(RefMakerHandle rm) override;

    BlockID ID() const { return desc_->ID(); }
    ParamBlockDesc2* GetDesc() const { return desc_; }
    ReferenceMaker* GetOwner() const { return owner_; }
    void SetOwner(ReferenceMaker* owner) { owner_ = owner; }
    int NumParams() const { return desc_->Count(); }
    ParamID IndextoID(int index) const { return desc_->IndextoID(index); }
    int IDtoIndex(ParamID id) const { return desc_->IDtoIndex(id); }
    ParamType2 GetParameterType(ParamID id) const;
    const ParamDef& GetParamDef(ParamID id) const;

    // Reads at time t and narrows `valid` to the span over which the value holds.
    BOOL GetValue(ParamID id, TimeValue t, float& v, Interval& valid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, int& v, Interval& valid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, Color& v, Interval& valid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, Texmap*& v, Interval& valid, int tabIndex = 0);
    int GetInt(ParamID id, TimeValue t = 0, int tabIndex = 0);
    float GetFloat(ParamID id, TimeValue t = 0, int tabIndex = 0);
    Color GetColor(ParamID id, TimeValue t = 0, int tabIndex = 0);
    Texmap* GetTexmap(ParamID id, TimeValue t = 0, int tabIndex = 0);

    // Writes the value (at time t, when the parameter is keyed: into the key at t, or a new key there)
    // and tells the owner with REFMSG_CHANGE.
    BOOL SetValue(ParamID id, TimeValue t, float v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, int v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, const Color& v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, Texmap* v, int tabIndex = 0);

    // Animation: replaces a parameter's constant by keys (sorted by time; at least one). Only
    // animatable parameters take keys. An empty list makes the parameter constant again at its
    // current value at time 0.
    BOOL SetKeys(ParamID id, std::vector<ParamKey> keys);
    const std::vector<ParamKey>& GetKeys(ParamID id) const;
    bool IsAnimated(ParamID id) const { return !GetKeys(id).empty(); }
    // Raw stored constant (what a keyed parameter falls back to is its keys).
    const PB2Value& GetConstant(ParamID id) const;
    // Restores a stored constant as it is, telling no one: for the host while it reads a scene.
    BOOL SetConstant(ParamID id, const PB2Value& v);

    // Every parameter back to its default; maps held in the owner's references are left alone. With
    // `updateUI` the open rollout shows the defaults.
    void ResetAll(BOOL updateUI = TRUE, BOOL callSetHandlers = TRUE);

    // The open rollout of this block, told of every change so that it shows the values.
    IParamMap2* GetMap(MapID id = 0) const { return id == 0 && map_ ? map_->Map() : nullptr; }
    void SetMap(ParamMapLink* m, MapID id = 0) { if (id == 0) map_ = m; }

private:
    struct Slot {
        PB2Value value;
        std::vector<ParamKey> keys;
    };
    Slot* Find(ParamID id, ParamType2 want);
    PB2Value ValueAt(const ParamDef& def, const Slot& s, TimeValue t, Interval& valid) const;
    BOOL Store(ParamID id, TimeValue t, ParamType2 want, const PB2Value& v);
    void Changed();

    ParamBlockDesc2* desc_;
    ReferenceMaker* owner_;
    std::vector<Slot> slots_;
    ParamMapLink* map_ = nullptr;
};

PLATFORM_API IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);

#pragma GCC visibility pop
