/*
 * Holds the map's block and sub-maps as references and answers shading samples from a state
 * prepared beforehand. Replacing a sub-map, resetting or a change message sets validity to NEVER;
 * Update hands that interval and the state to UpdateEvalState, and the evaluation methods pass the
 * state on to the engine, so Update has to come before them. Slot k is reference k + 1 throughout,
 * reference 0 being the block.
 */
#include "src/map/tintrix.h"

#include "src/engine/pipeline.h"
#include "src/host/tintrix_desc.h"
#include "src/params/map_slots.h"
#include "src/params/tintrix_params.h"
#include "platform/dialogs/rollout.h"
#include "src/ui/tx_dlgproc.h"

Tintrix::Tintrix(BOOL loadingFlag) {
    validity = NEVER;
    loading = loadingFlag;
    aboutRollup = nullptr;
    paramBlock = nullptr;
    for (Texmap*& m : subMaps) m = nullptr;
    // The block is made before Reset, which skips the block's values when there is none.
    GetTintrixDesc().MakeAutoParamBlocks(this);
    Reset();
}

Tintrix::~Tintrix() = default;

Class_ID Tintrix::ClassID() { return TINTRIX_CLASS_ID; }

void Tintrix::GetClassName(MSTR& s) {
    const char* name = GetString(IDS_CLASS_NAME);
    s = name ? name : "";
}

RefTargetHandle Tintrix::GetReference(int i) {
    if (i == 0) return blockRef_;
    if (i >= 1 && i <= kNumSubMaps) return subMaps[i - 1];
    return nullptr;
}

void Tintrix::SetReference(int i, RefTargetHandle target) {
    if (i == 0) {
        blockRef_ = target;
        // A block of another kind casts to null here, yet GetReference(0) still returns it through
        // blockRef_.
        paramBlock = dynamic_cast<IParamBlock2*>(target);
    } else if (i >= 1 && i <= kNumSubMaps) subMaps[i - 1] = dynamic_cast<Texmap*>(target);
}

MSTR Tintrix::SubAnimName(int i) {
    if (i == 0) return "Parameters";
    if (i >= 1 && i <= kNumSubMaps) return MSTR(kSlotNames[i - 1]) + " Texture";
    return MSTR();
}

IParamBlock2* Tintrix::GetParamBlockByID(short id) {
    return paramBlock && paramBlock->ID() == id ? paramBlock : nullptr;
}

Texmap* Tintrix::GetSubTexmap(int i) { return i >= 0 && i < kNumSubMaps ? subMaps[i] : nullptr; }

MSTR Tintrix::GetSubTexmapSlotName(int i) { return i >= 0 && i < kNumSubMaps ? MSTR(kSlotNames[i]) : MSTR(); }

// Callers check paramBlock first, as it is used here without a test. With no rollout open there is
// nothing to relabel.
void Tintrix::RefreshMapButtons() {
    IParamMap2* rollout = paramBlock->GetMap(0);
    if (!rollout) return;
    if (auto* proc = dynamic_cast<TX_DlgProc*>(rollout->GetUserDlgProc())) proc->UpdateMapButtons();
}

void Tintrix::SetSubTexmap(int i, Texmap* m) {
    if (i < 0 || i >= kNumSubMaps) return;
    ReplaceReference(i + 1, m, TRUE);
    validity = NEVER;
    if (!paramBlock) return;
    RefreshMapButtons();
    if (i == 0) paramBlock->GetDesc()->InvalidateUI(tx_src_tex, -1);
}

// Reference 1 is the source map, so it goes here; ResetKeepingSource starts at reference 2.
void Tintrix::Reset() {
    DeleteReference(1);
    ResetKeepingSource();
}

void Tintrix::ResetKeepingSource() {
    validity = NEVER;
    for (int r = 2; r <= kNumSubMaps; ++r) DeleteReference(r);
    if (paramBlock) paramBlock->ResetAll(TRUE, TRUE);
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE, NOTIFY_ALL, TRUE, nullptr);
}

RefResult Tintrix::NotifyRefChanged(Interval, RefTargetHandle hTarget, PartID&, RefMessage message) {
    // While a scene loads, the buttons are left alone; validity below is still dropped on a
    // change.
    if (!loading && paramBlock) {
        for (int k = 0; k < kNumSubMaps; ++k)
            if (hTarget == subMaps[k]) RefreshMapButtons();
    }
    if (message == REFMSG_CHANGE) validity = NEVER;
    return REF_SUCCEED;
}

ReferenceTarget* Tintrix::Clone(RemapDir& remap) {
    auto* copy = new Tintrix(FALSE);
    BaseClone(this, copy, remap);
    // The new map was constructed with a block of its own, which the clone of this map's block
    // replaces.
    copy->ReplaceReference(0, remap.CloneRef(paramBlock), TRUE);
    copy->validity = NEVER;
    for (int k = 0; k < kNumSubMaps; ++k)
        if (subMaps[k]) copy->ReplaceReference(k + 1, remap.CloneRef(subMaps[k]), TRUE);
    return copy;
}

void Tintrix::Update(TimeValue t, Interval& valid) {
    // Only a legacy block that no conversion knows leaves the map without a block of its own; the
    // state then stays as it was.
    if (!paramBlock) return;
    UpdateEvalState(state, validity, *paramBlock, subMaps, t, valid);
}

// Update narrows the scratch interval for its caller; the answer is the map's own validity,
// brought up to date by the same call.
Interval Tintrix::Validity(TimeValue t) {
    Interval scratch = FOREVER;
    Update(t, scratch);
    return validity;
}

AColor Tintrix::EvalColor(ShadeContext& sc) { return EvalTintrixColor(EvalInputs{state, subMaps, this, gbufID_}, sc); }

// The casts matter: each interface is a separate base at its own address, so a caller must turn
// the void pointer back into exactly the type its id names.
void* Tintrix::GetInterface(ULONG id) {
    if (id == I_SPANEVAL) return static_cast<ISpanEval*>(this);
    if (id == I_STAGEPROBE) return static_cast<IStageProbe*>(this);
    return MultiTex::GetInterface(id);
}

void Tintrix::EvalColorSpan(const SampleSpan& span, AColor* out) {
    EvalTintrixSpan(EvalInputs{state, subMaps, this, gbufID_}, span, out);
}

void Tintrix::ProbeStages(ShadeContext& sc, AColor (&colours)[kProbeStages]) {
    ProbeTintrixStages(EvalInputs{state, subMaps, this, gbufID_}, sc, colours);
}

void Tintrix::EvalMonoSpan(const SampleSpan& span, float* out) {
    // The colours in scratch, then their intensities, as EvalMono takes them of EvalColor.
    const std::size_t mark = span.scratch->Mark();
    // Four floats for each sample, one per channel: 16 samples take 64. The mark is released only
    // after the intensities have been read from them.
    auto* colours = reinterpret_cast<AColor*>(span.scratch->Take(4 * static_cast<std::size_t>(span.count)));
    EvalColorSpan(span, colours);
    for (int i = 0; i < span.count; ++i) out[i] = Intens(colours[i]);
    span.scratch->Release(mark);
}

// Only the source map bends the normal; the modulation maps have no part in it, and an empty
// source slot gives no perturbation.
Point3 Tintrix::EvalNormalPerturb(ShadeContext& sc) {
    return subMaps[slot_src] ? subMaps[slot_src]->EvalNormalPerturb(sc) : Point3(0.0f, 0.0f, 0.0f);
}
