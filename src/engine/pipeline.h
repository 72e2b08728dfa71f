// The colour pipeline: one shading sample through source, pre-process, HSL, HSV, channel mapping and
// post-process, or through the legacy evaluation (engine/legacy.h) in old-file mode.
//
// Safe to call from many threads at once on the same map, each with its own ShadeContext, as long as
// no Update of the map runs meanwhile: it reads the prepared state and the sub-map pointers, and
// writes only its locals and the sample context.
#pragma once
#include "engine/eval_state.h"
#include "platform/texmap.h"

struct EvalInputs {
    const EvalState& state;
    Texmap* const* subMaps;  // kNumSubMaps slots
    Texmap* self;            // the map, as the sample cache knows it
    int gbufferId;
};

AColor EvalTintrixColor(const EvalInputs& in, ShadeContext& sc);
