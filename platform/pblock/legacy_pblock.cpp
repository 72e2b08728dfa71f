/*
 * Holds the values of an old-style parameter block by index, and converts such a block into one of
 * the current kind after loading. The callback copies the layout tables when it is built; when
 * run, it picks the layout whose version matches the block and moves each constant and its keys to
 * the parameter id named at the same index. It then puts the new block in the old one's place in
 * the target's reference. The target and the new block's descriptor are kept as plain pointers, so
 * both must still exist when proc runs.
 */
#include "platform/pblock/legacy_pblock.h"

#include <algorithm>

bool IParamBlock::TypeSupported(ParamType t) {
    return t == TYPE_FLOAT || t == TYPE_INT || t == TYPE_BOOL || t == TYPE_RGBA || t == TYPE_POINT3;
}

IParamBlock::IParamBlock(std::vector<ParamType> types, int version) : version_(version) {
    params_.reserve(types.size());
    for (ParamType t : types) params_.push_back(Param{t, PB2Value{}, {}});
}

// A null table or a count of zero or less gives a block without parameters; otherwise the table
// must hold at least `count` entries. The caller receives a newly allocated block.
IParamBlock* CreateParameterBlock(const ParamBlockDescID* desc, int count, int version) {
    std::vector<ParamType> types;
    for (int i = 0; desc && i < count; ++i) types.push_back(desc[i].type);
    return new IParamBlock(std::move(types), version);
}

ReferenceTarget* IParamBlock::Clone(RemapDir& remap) {
    (void)remap;
    // Starts empty because the assignment below brings types, constants and keys together.
    auto* copy = new IParamBlock({}, version_);
    copy->params_ = params_;
    return copy;
}

ParamType IParamBlock::GetParameterType(int index) const {
    return index >= 0 && index < NumParams() ? params_[index].type : TYPE_FLOAT;
}

// A bad index yields a shared default value rather than an error, so callers that must tell the
// two apart have to check the index themselves.
const PB2Value& IParamBlock::GetConstant(int index) const {
    static const PB2Value none;
    return index >= 0 && index < NumParams() ? params_[index].value : none;
}

const std::vector<ParamKey>& IParamBlock::GetKeys(int index) const {
    static const std::vector<ParamKey> none;
    return index >= 0 && index < NumParams() ? params_[index].keys : none;
}

// Integers and booleans share the value's `i` field, colours and points its `c` field, so a value
// can pass between the two types of a pair without conversion.
static bool SameKind(ParamType have, ParamType want) {
    if (want == TYPE_INT || want == TYPE_BOOL) return have == TYPE_INT || have == TYPE_BOOL;
    if (want == TYPE_RGBA || want == TYPE_POINT3) return have == TYPE_RGBA || have == TYPE_POINT3;
    return have == want;
}

BOOL IParamBlock::Store(int index, ParamType want, const PB2Value& v) {
    if (index < 0 || index >= NumParams() || !SameKind(params_[index].type, want)) return FALSE;
    params_[index].value = v;
    return TRUE;
}

// Checks only the index, unlike SetValue: the caller answers for the value matching the
// parameter's type.
BOOL IParamBlock::SetConstant(int index, const PB2Value& v) {
    if (index < 0 || index >= NumParams()) return FALSE;
    params_[index].value = v;
    return TRUE;
}

BOOL IParamBlock::SetValue(int index, float v) {
    PB2Value pv;
    pv.f = v;
    return Store(index, TYPE_FLOAT, pv);
}

BOOL IParamBlock::SetValue(int index, int v) {
    PB2Value pv;
    pv.i = v;
    return Store(index, TYPE_INT, pv);
}

BOOL IParamBlock::SetValue(int index, const Color& v) {
    PB2Value pv;
    pv.c = v;
    return Store(index, TYPE_RGBA, pv);
}

BOOL IParamBlock::SetKeys(int index, std::vector<ParamKey> keys) {
    if (index < 0 || index >= NumParams()) return FALSE;
    // The sort is stable, so keys with equal times keep the order they were given in.
    std::stable_sort(keys.begin(), keys.end(), [](const ParamKey& a, const ParamKey& b) { return a.t < b.t; });
    params_[index].keys = std::move(keys);
    return TRUE;
}

ParamBlock2PLCB::ParamBlock2PLCB(const ParamVersionDesc* versions, int count, ParamBlockDesc2* pbdesc,
                                 ReferenceTarget* targ, int refNum)
    : pbdesc_(pbdesc), targ_(targ), refNum_(refNum) {
    // Copied, so that the caller's tables need not outlive the callback.
    for (int v = 0; versions && v < count; ++v) {
        // A version without a table still gets a layout, with no entries. A block of that version
        // is then replaced by one holding only defaults, instead of being left unconverted.
        Layout l{{}, versions[v].version};
        if (versions[v].desc && versions[v].count > 0)
            l.entries.assign(versions[v].desc, versions[v].desc + versions[v].count);
        layouts_.push_back(std::move(l));
    }
}

void ParamBlock2PLCB::proc(ILoad* iload) {
    (void)iload;
    if (!targ_ || !pbdesc_ || refNum_ < 0 || refNum_ >= targ_->NumRefs()) return;
    // The cast gives null both for an empty reference and for a block of another kind; either way
    // there is nothing to convert.
    auto* old = dynamic_cast<IParamBlock*>(targ_->GetReference(refNum_));
    if (!old) return;
    const Layout* layout = nullptr;
    // The search runs to the end, so if two layouts carry the same version, the later one is used.
    for (const Layout& l : layouts_)
        if (static_cast<int>(l.version) == old->GetVersion()) layout = &l;
    if (!layout) return;

    IParamBlock2* pb = CreateParameterBlock2(pbdesc_, targ_);
    // Only indices present in both are converted: with 5 stored values and 3 entries, the last 2
    // values are dropped.
    int n = std::min(old->NumParams(), static_cast<int>(layout->entries.size()));
    for (int i = 0; i < n; ++i) {
        const ParamBlockDescID& e = layout->entries[i];
        const ParamDef* def = pbdesc_->GetParamDef(static_cast<ParamID>(e.id));
        // A value whose stored type disagrees with the layout or with the parameter cannot be
        // trusted; the parameter keeps its default.
        if (!def || old->GetParameterType(i) != e.type || !SameKind(e.type, def->type)) continue;
        pb->SetConstant(def->id, old->GetConstant(i));
        // SetKeys refuses keys for a parameter that is not animatable; the constant set just
        // before then stands alone.
        if (!old->GetKeys(i).empty()) pb->SetKeys(def->id, old->GetKeys(i));
    }
    // Done last, because the loop above still reads from the old block, which the target may give
    // up here.
    targ_->ReplaceReference(refNum_, pb, TRUE);
}
