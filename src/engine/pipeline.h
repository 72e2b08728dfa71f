// The colour pipeline: one shading sample through source, pre-process, HSL, HSV, channel mapping and
// post-process, or through the legacy evaluation (engine/legacy.h) in old-file mode.
//
// Safe to call from many threads at once on the same map, each with its own ShadeContext, as long as
// no Update of the map runs meanwhile: it reads the prepared state and the sub-map pointers, and
// writes only its locals and the sample context.
#pragma once
#include "src/engine/eval_state.h"
#include "platform/render/span.h"
#include "platform/render/stage_probe.h"
#include "platform/render/texmap.h"

struct EvalInputs {
    const EvalState& state;
    Texmap* const* subMaps;  // kNumSubMaps slots
    Texmap* self;            // the map, as the sample cache knows it
    int gbufferId;
};

AColor EvalTintrixColor(const EvalInputs& in, ShadeContext& sc);

// One sample as EvalTintrixColor computes it, with the colour after each stage: colours[k] is
// what the chain would give with only the stages up to k. The sample's cache is not consulted
// (every stage is computed) but is given the result, as EvalTintrixColor gives it.
void ProbeTintrixStages(const EvalInputs& in, ShadeContext& sc, AColor (&colours)[kProbeStages]);

// A row of samples at once, with exactly the bits of EvalTintrixColor for each: the source as a row,
// then a row of each modulation map a stage that is on reads, then the stages over the row. A source
// that keeps its row as float RGBA (ISpanEval::ColorSpanPixels) is read there by the stages, which
// write `out` as they go, instead of being copied into `out` first. With every stage off the row is
// the source's. Same threading rules as EvalTintrixColor; the row
// arrays come from span.scratch, so nothing is allocated once the scratch has grown.
void EvalTintrixSpan(const EvalInputs& in, const SampleSpan& span, AColor* out);
