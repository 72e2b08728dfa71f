// The host's constant-colour map: the same colour at every sample.
#pragma once
#include <algorithm>
#include "platform/core/classdesc.h"
#include "platform/render/span.h"
#include "platform/render/texmap.h"
#pragma GCC visibility push(default)

constexpr Class_ID CONSTANT_MAP_CLASS_ID(0x3A7C1E01, 0x6D2B4F01);

class ConstantMap : public Texmap, public ISpanEval {
public:
    ConstantMap() = default;
    explicit ConstantMap(const AColor& c) : color_(c) {}

    const AColor& GetColor() const { return color_; }
    void SetColor(const AColor& c) { color_ = c; }

    Class_ID ClassID() override { return CONSTANT_MAP_CLASS_ID; }
    void GetClassName(MSTR& s) override { s = "Constant"; }
    ReferenceTarget* Clone(RemapDir& remap) override;

    // Safe to call from several threads at once: it only reads the colour.
    AColor EvalColor(ShadeContext&) override { return color_; }
    float EvalMono(ShadeContext&) override { return Intens(color_); }

    // A row is the colour, count times.
    void* GetInterface(ULONG id) override { return id == I_SPANEVAL ? static_cast<ISpanEval*>(this) : Texmap::GetInterface(id); }
    void EvalColorSpan(const SampleSpan& span, AColor* out) override { std::fill(out, out + span.count, color_); }
    void EvalMonoSpan(const SampleSpan& span, float* out) override { std::fill(out, out + span.count, Intens(color_)); }

    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    AColor color_{0.0f, 0.0f, 0.0f, 1.0f};
};

#pragma GCC visibility pop
