/*
 * Implements parameter blocks: a descriptor holds the ordered parameter definitions, and a block
 * keeps one slot per definition at the same index, holding a constant and a possibly empty list of
 * time-sorted keys. Typed reads and writes turn an id into a slot through Find, which also checks
 * the type, then go through ValueAt or Store; texture maps take their own path, since they may
 * live in the owner's references. Once a slot has keys, reads of numbers and colours come from
 * them and the constant is ignored. Successful writes end by notifying dependents and then
 * redrawing the open rollout.
 */
#include "platform/pblock/pblock.h"

#include <cstdint>

#include <algorithm>
#include "platform/pblock/classdesc2.h"
#include "platform/render/texmap.h"

ParamBlockDesc2::ParamBlockDesc2(const ParamBlockHeader& header, std::vector<ParamDef> defs)
    : header_(header), defs_(std::move(defs)) {
    // The class descriptor keeps this object's address until the destructor withdraws it, so it
    // must still exist when this descriptor is destroyed.
    if (header_.cd) header_.cd->AddParamBlockDesc(this);
}

ParamBlockDesc2::~ParamBlockDesc2() {
    if (header_.cd) header_.cd->RemoveParamBlockDesc(this);
}

int ParamBlockDesc2::IDtoIndex(ParamID id) const {
    for (int i = 0; i < Count(); ++i)
        if (defs_[i].id == id) return i;
    return -1;
}

ParamID ParamBlockDesc2::IndextoID(int index) const {
    return index >= 0 && index < Count() ? defs_[index].id : ParamID(-1);
}

// The pointer leads into the descriptor's own list, which is fixed after construction, so it stays
// good as long as the descriptor lives.
const ParamDef* ParamBlockDesc2::GetParamDef(ParamID id) const {
    int i = IDtoIndex(id);
    return i < 0 ? nullptr : &defs_[i];
}

const ParamDef* ParamBlockDesc2::FindParamByName(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (const ParamDef& d : defs_)
        if (d.int_name == name) return &d;
    return nullptr;
}

void ParamBlockDesc2::InvalidateUI(ParamID id, int tabIndex) {
    (void)tabIndex;
    // A rollout's procedure may close rollouts while it redraws: each is asked only while still open.
    const std::vector<ParamMapLink*> maps = openMaps_;
    // Walking the copy keeps the iteration valid when a redraw makes UnlinkOpenMap erase from the
    // live list.
    for (ParamMapLink* m : maps)
        if (std::find(openMaps_.begin(), openMaps_.end(), m) != openMaps_.end()) m->Invalidate(id);
}

void ParamBlockDesc2::UnlinkOpenMap(ParamMapLink* map) {
    openMaps_.erase(std::remove(openMaps_.begin(), openMaps_.end(), map), openMaps_.end());
}

IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner) {
    return new IParamBlock2(desc, owner);
}

IParamBlock2::IParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner) : desc_(desc), owner_(owner) {
    // Slots are matched to definitions by index alone, so the two lists must keep the same length
    // and order.
    slots_.resize(desc_->Count());
    for (int i = 0; i < desc_->Count(); ++i) slots_[i].value = desc_->paramdefs(i).def;
}

IParamBlock2::~IParamBlock2() {
    // An open rollout must not keep showing a block that is gone.
    if (map_) map_->SetParamBlock(nullptr);
}

// The first maker to reference an ownerless block becomes its owner; later ones do not displace
// it.
void IParamBlock2::RefAdded(RefMakerHandle rm) {
    if (!owner_) owner_ = rm;
}

ReferenceTarget* IParamBlock2::Clone(RemapDir& remap) {
    (void)remap;
    // The copy starts with no owner and no rollout. Until it gets an owner, its owner-referenced
    // maps read as null.
    auto* copy = new IParamBlock2(desc_, nullptr);
    copy->slots_ = slots_;
    // Maps held by the block itself are shared by reference in the copy; owner-referenced maps are
    // the owner's business.
    return copy;
}

ParamType2 IParamBlock2::GetParameterType(ParamID id) const {
    const ParamDef* d = desc_->GetParamDef(id);
    return d ? d->type : TYPE_FLOAT;
}

// An unknown id yields a shared placeholder whose id is -1, which tells it apart from a real float
// parameter; GetParameterType alone cannot.
const ParamDef& IParamBlock2::GetParamDef(ParamID id) const {
    const ParamDef* d = desc_->GetParamDef(id);
    static const ParamDef none(-1, "", TYPE_FLOAT, 0, 0);
    return d ? *d : none;
}

// A bool is kept in the same integer member as an int, so the int overloads serve both. Nothing
// else converts: reading an int parameter as float fails.
static bool TypeFits(ParamType2 have, ParamType2 want) {
    if (want == TYPE_INT) return have == TYPE_INT || have == TYPE_BOOL;
    return have == want;
}

IParamBlock2::Slot* IParamBlock2::Find(ParamID id, ParamType2 want) {
    int i = desc_->IDtoIndex(id);
    if (i < 0 || !TypeFits(desc_->paramdefs(i).type, want)) return nullptr;
    return &slots_[i];
}

static float Lerp(float a, float b, float u) { return a + (b - a) * u; }

PB2Value IParamBlock2::ValueAt(const ParamDef& def, const Slot& s, TimeValue t, Interval& valid) const {
    const std::vector<ParamKey>& k = s.keys;
    if (k.empty()) return s.value;
    // Outside the keys the nearest end key holds, so the value stays valid indefinitely in that
    // direction.
    if (t <= k.front().t) {
        valid &= Interval(TIME_NegInfinity, k.front().t);
        return k.front().v;
    }
    if (t >= k.back().t) {
        valid &= Interval(k.back().t, TIME_PosInfinity);
        return k.back().v;
    }
    // Here t lies strictly between the first and last key. The loop stops at the last key not
    // after t, so b is later than a and the division below cannot be by zero, even with several
    // keys at one time.
    std::size_t i = 0;
    while (i + 1 < k.size() && k[i + 1].t <= t) ++i;
    const ParamKey& a = k[i];
    const ParamKey& b = k[i + 1];
    if (a.v == b.v) {
        valid &= Interval(a.t, b.t);
        return a.v;
    }
    // Between differing keys the result is vouched for at this instant only.
    valid &= Interval(t, t);
    // Keys may lie further apart than an int spans (they come from files and command lines); the
    // differences are taken in 64 bits, which rounds to the same floats wherever int would not overflow.
    float u = static_cast<float>(static_cast<std::int64_t>(t) - a.t) / static_cast<float>(static_cast<std::int64_t>(b.t) - a.t);
    // Types not interpolated below keep the earlier key's value. For floats, keys 2.0 at 0 and 6.0
    // at 100 read at 25 give u = 0.25 and 3.0.
    PB2Value v = a.v;
    if (def.type == TYPE_FLOAT) {
        v.f = Lerp(a.v.f, b.v.f, u);
    } else if (def.type == TYPE_RGBA || def.type == TYPE_POINT3) {
        v.c = Color(Lerp(a.v.c.r, b.v.c.r, u), Lerp(a.v.c.g, b.v.c.g, u), Lerp(a.v.c.b, b.v.c.b, u));
    }
    return v;
}

// On an unknown id or wrong type, v and valid are left untouched.
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, float& v, Interval& valid, int) {
    Slot* s = Find(id, TYPE_FLOAT);
    if (!s) return FALSE;
    v = ValueAt(*desc_->GetParamDef(id), *s, t, valid).f;
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, int& v, Interval& valid, int) {
    Slot* s = Find(id, TYPE_INT);
    if (!s) return FALSE;
    v = ValueAt(*desc_->GetParamDef(id), *s, t, valid).i;
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Color& v, Interval& valid, int) {
    Slot* s = Find(id, TYPE_RGBA);
    if (!s) return FALSE;
    v = ValueAt(*desc_->GetParamDef(id), *s, t, valid).c;
    return TRUE;
}

// TRUE means only that the parameter exists and is a map: v is still null when no map is set, or
// when an owner-referenced map has no owner to ask.
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Texmap*& v, Interval& valid, int) {
    (void)t;
    (void)valid;
    Slot* s = Find(id, TYPE_TEXMAP);
    if (!s) return FALSE;
    const ParamDef& def = *desc_->GetParamDef(id);
    ReferenceTarget* r = s->value.r;
    if (def.flags & P_OWNERS_REF) r = owner_ ? owner_->GetReference(def.refno) : nullptr;
    v = dynamic_cast<Texmap*>(r);
    return TRUE;
}

// The result of GetValue is dropped, so a failed read looks like a stored 0; the other short
// getters fall back likewise.
int IParamBlock2::GetInt(ParamID id, TimeValue t, int tabIndex) {
    int v = 0;
    Interval iv = FOREVER;
    GetValue(id, t, v, iv, tabIndex);
    return v;
}

float IParamBlock2::GetFloat(ParamID id, TimeValue t, int tabIndex) {
    float v = 0.0f;
    Interval iv = FOREVER;
    GetValue(id, t, v, iv, tabIndex);
    return v;
}

Color IParamBlock2::GetColor(ParamID id, TimeValue t, int tabIndex) {
    Color v;
    Interval iv = FOREVER;
    GetValue(id, t, v, iv, tabIndex);
    return v;
}

Texmap* IParamBlock2::GetTexmap(ParamID id, TimeValue t, int tabIndex) {
    Texmap* v = nullptr;
    Interval iv = FOREVER;
    GetValue(id, t, v, iv, tabIndex);
    return v;
}

BOOL IParamBlock2::Store(ParamID id, TimeValue t, ParamType2 want, const PB2Value& v) {
    Slot* s = Find(id, want);
    if (!s) return FALSE;
    if (s->keys.empty()) {
        s->value = v;
    } else {
        // Finds the first key at or after t, which keeps the list sorted. With keys at 0, 10 and
        // 20, writing at 10 replaces that key, while writing at 15 inserts before 20.
        auto it = std::lower_bound(s->keys.begin(), s->keys.end(), t,
                                   [](const ParamKey& k, TimeValue tt) { return k.t < tt; });
        if (it != s->keys.end() && it->t == t) it->v = v;
        else s->keys.insert(it, ParamKey{t, v});
    }
    Changed();
    return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, float v, int) {
    PB2Value pv;
    pv.f = v;
    return Store(id, t, TYPE_FLOAT, pv);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, int v, int) {
    PB2Value pv;
    pv.i = v;
    return Store(id, t, TYPE_INT, pv);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Color& v, int) {
    PB2Value pv;
    pv.c = v;
    return Store(id, t, TYPE_RGBA, pv);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, Texmap* v, int) {
    (void)t;
    Slot* s = Find(id, TYPE_TEXMAP);
    if (!s) return FALSE;
    const ParamDef& def = *desc_->GetParamDef(id);
    if (def.flags & P_OWNERS_REF) {
        if (!owner_) return FALSE;
        // The owner's reference is the storage here; the block's slot is not written.
        owner_->ReplaceReference(def.refno, v, TRUE);
    } else {
        s->value.r = v;
    }
    Changed();
    return TRUE;
}

BOOL IParamBlock2::SetKeys(ParamID id, std::vector<ParamKey> keys) {
    int i = desc_->IDtoIndex(id);
    if (i < 0) return FALSE;
    const ParamDef& def = desc_->paramdefs(i);
    if (!keys.empty() && !(def.flags & P_ANIMATABLE)) return FALSE;
    // ValueAt and Store both rely on time order. Keys at equal times keep the order they were
    // given in.
    std::stable_sort(keys.begin(), keys.end(), [](const ParamKey& a, const ParamKey& b) { return a.t < b.t; });
    Slot& s = slots_[i];
    // The constant may date from before the parameter was keyed, so the value at time 0 must be
    // taken before the keys are replaced.
    if (keys.empty() && !s.keys.empty()) {
        Interval iv = FOREVER;
        s.value = ValueAt(def, s, 0, iv);
    }
    s.keys = std::move(keys);
    Changed();
    return TRUE;
}

const std::vector<ParamKey>& IParamBlock2::GetKeys(ParamID id) const {
    static const std::vector<ParamKey> none;
    int i = desc_->IDtoIndex(id);
    return i < 0 ? none : slots_[i].keys;
}

// For a keyed parameter this may differ from what GetValue returns, as writes then go to the keys.
const PB2Value& IParamBlock2::GetConstant(ParamID id) const {
    static const PB2Value none;
    int i = desc_->IDtoIndex(id);
    return i < 0 ? none : slots_[i].value;
}

void IParamBlock2::ResetAll(BOOL updateUI, BOOL callSetHandlers) {
    (void)callSetHandlers;
    for (int i = 0; i < desc_->Count(); ++i) {
        const ParamDef& def = desc_->paramdefs(i);
        if (def.type == TYPE_TEXMAP && (def.flags & P_OWNERS_REF)) continue;
        slots_[i].value = def.def;
        // Keys left behind would hide the restored default.
        slots_[i].keys.clear();
    }
    // One notice covers the whole reset, and dependents get it even when updateUI is false.
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    if (updateUI && map_) map_->Invalidate();
}

// The notice names neither parameter nor time span, so dependents must treat the whole block as
// changed.
void IParamBlock2::Changed() {
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    if (map_) map_->Invalidate();
}
