// The Tintrix texture map: a parameter block, nineteen sub-map slots, and the prepared evaluation
// state through which every shading sample is answered.
#pragma once
#include "src/engine/eval_state.h"
#include "platform/pblock/pblock.h"
#include "platform/render/span.h"
#include "platform/render/stage_probe.h"
#include "platform/render/texmap.h"

class TX_DlgProc;

class Tintrix : public MultiTex, public ISpanEval, public IStageProbe {
public:
    explicit Tintrix(BOOL loading);
    ~Tintrix() override;

    // Identity
    Class_ID ClassID() override;
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
    void GetClassName(MSTR& s) override;

    // References: 0 the block, 1..19 the sub-map slots
    int NumRefs() override { return 20; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;

    // Sub-animations
    int NumSubs() override { return 20; }
    Animatable* SubAnim(int i) override { return GetReference(i); }
    MSTR SubAnimName(int i) override;
    int SubNumToRefNum(int subNum) override { return subNum; }

    // Parameter blocks
    int NumParamBlocks() override { return 1; }
    IParamBlock2* GetParamBlock(int i) override { return i == 0 ? paramBlock : nullptr; }
    IParamBlock2* GetParamBlockByID(short id) override;

    // Sub-map facet
    int NumSubTexmaps() override { return kNumSubMaps; }
    Texmap* GetSubTexmap(int i) override;
    void SetSubTexmap(int i, Texmap* m) override;
    MSTR GetSubTexmapSlotName(int i) override;

    // Material editor: the parameter rollout and the About page
    ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) override;

    // Life cycle and change
    void Reset() override;
    void ResetKeepingSource();
    ReferenceTarget* Clone(RemapDir& remap) override;
    void DeleteThis() override { delete this; }
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;

    // Scene files
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

    // Preparation and evaluation
    void Update(TimeValue t, Interval& valid) override;
    Interval Validity(TimeValue t) override;
    // EvalMono is the host's: the intensity of EvalColor, so it shares EvalColor's sample cache.
    AColor EvalColor(ShadeContext& sc) override;
    Point3 EvalNormalPerturb(ShadeContext& sc) override;
    // Rows of samples (images), with the bits EvalColor gives sample by sample.
    void* GetInterface(ULONG id) override;
    void EvalColorSpan(const SampleSpan& span, AColor* out) override;
    void EvalMonoSpan(const SampleSpan& span, float* out) override;
    // The colour after each stage of one sample, for tools that show what every stage did.
    void ProbeStages(ShadeContext& sc, AColor (&colours)[kProbeStages]) override;

    IParamBlock2* paramBlock = nullptr;
    Texmap* subMaps[kNumSubMaps] = {};
    Interval validity = NEVER;
    HWND aboutRollup = nullptr;
    BOOL loading = FALSE;
    EvalState state;

private:
    // What the host keeps in reference 0: normally paramBlock, but while a scene from an earlier
    // version loads, a block of the legacy kind until its conversion has run.
    RefTargetHandle blockRef_ = nullptr;
    // The open rollout's dialog procedure relabels the modulation-map buttons.
    void RefreshMapButtons();
};
