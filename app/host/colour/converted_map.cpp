/*
 * Evaluates an inner map, then runs a colour step in place over what it gave, for one sample or a
 * whole span. Without an inner map the step still runs, on transparent black, so the result is
 * whatever the step makes of that. Mono output goes through the colour span, so intensity is taken
 * from converted colours.
 */
#include "app/host/colour/converted_map.h"

ConvertedMap::ConvertedMap(Texmap* inner, std::shared_ptr<const RowColourStep> step) : step_(std::move(step)) {
    ReplaceReference(0, inner);
}

ConvertedMap::~ConvertedMap() = default;

Class_ID ConvertedMap::ClassID() { return Class_ID(0x3A7C1E7C, 0x6D2B4F7C); }

ReferenceTarget* ConvertedMap::Clone(RemapDir& remap) {
    auto* inner = inner_ ? static_cast<Texmap*>(remap.CloneRef(inner_)) : nullptr;
    // The copy has its own inner map from the remap but shares the const step.
    auto* m = new ConvertedMap(inner, step_);
    BaseClone(this, m, remap);
    return m;
}

void ConvertedMap::SetReference(int i, RefTargetHandle target) {
    if (i == 0) inner_ = static_cast<Texmap*>(target);
}

void ConvertedMap::Update(TimeValue t, Interval& valid) {
    if (inner_) inner_->Update(t, valid);
}

AColor ConvertedMap::EvalColor(ShadeContext& sc) {
    AColor c = inner_ ? inner_->EvalColor(sc) : AColor(0.0f, 0.0f, 0.0f, 0.0f);
    step_->Run(&c, 1);
    return c;
}

void* ConvertedMap::GetInterface(ULONG id) {
    // The cast comes before the conversion to void*, because the ISpanEval base may sit at a
    // different address from this.
    return id == I_SPANEVAL ? static_cast<ISpanEval*>(this) : Texmap::GetInterface(id);
}

void ConvertedMap::EvalColorSpan(const SampleSpan& span, AColor* out) {
    if (!inner_) {
        for (int i = 0; i < span.count; ++i) out[i] = AColor(0.0f, 0.0f, 0.0f, 0.0f);
    } else {
        ::EvalColorSpan(inner_, span, out);
    }
    step_->Run(out, span.count);
}

void ConvertedMap::EvalMonoSpan(const SampleSpan& span, float* out) {
    SpanScratch& scratch = *span.scratch;
    const std::size_t mark = scratch.Mark();
    auto* colours = reinterpret_cast<AColor*>(scratch.Take(static_cast<std::size_t>(span.count) * 4));
    EvalColorSpan(span, colours);
    for (int i = 0; i < span.count; ++i) out[i] = Intens(colours[i]);
    // Released only after the loop, since colours points into the scratch.
    scratch.Release(mark);
}

void NegativesClampedAfter::Run(AColor* colours, int count) const {
    step_->Run(colours, count);
    // Only the low side is cut: (-0.02, 0.5, 1.7) becomes (0, 0.5, 1.7).
    for (int i = 0; i < count; ++i) {
        AColor& c = colours[i];
        // Written so that NaN stays NaN: a clamp that hid it would hide a fault of the conversion.
        if (c.r < 0.0f) c.r = 0.0f;
        if (c.g < 0.0f) c.g = 0.0f;
        if (c.b < 0.0f) c.b = 0.0f;
    }
}
