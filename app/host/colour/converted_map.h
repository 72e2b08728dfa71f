// A map seen through a step on its colours: what the inner map gives, converted (a source in its
// file's colour space taken into the space the grade works in). The conversion runs where the
// inner map is evaluated, on the render's rows in the render's threads.
#pragma once
#include <memory>
#include "platform/render/render.h"
#include "platform/render/span.h"
#include "platform/render/texmap.h"

class ConvertedMap final : public Texmap, public ISpanEval {
public:
    // Takes `inner` as its one reference; the step is shared, and must outlive nothing but this map.
    ConvertedMap(Texmap* inner, std::shared_ptr<const RowColourStep> step);
    ~ConvertedMap() override;

    Class_ID ClassID() override;
    void GetClassName(MSTR& s) override { s = "Converted"; }
    ReferenceTarget* Clone(RemapDir& remap) override;
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? inner_ : nullptr; }
    void SetReference(int i, RefTargetHandle target) override;
    void Update(TimeValue t, Interval& valid) override;

    AColor EvalColor(ShadeContext& sc) override;
    void* GetInterface(ULONG id) override;
    void EvalColorSpan(const SampleSpan& span, AColor* out) override;
    void EvalMonoSpan(const SampleSpan& span, float* out) override;

private:
    Texmap* inner_ = nullptr;
    std::shared_ptr<const RowColourStep> step_;
};

// A step and then its colours' negative channels taken as 0 (alpha unchanged).
class NegativesClampedAfter final : public RowColourStep {
public:
    explicit NegativesClampedAfter(std::shared_ptr<const RowColourStep> step) : step_(std::move(step)) {}
    void Run(AColor* colours, int count) const override;

private:
    std::shared_ptr<const RowColourStep> step_;
};
