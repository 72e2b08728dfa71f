// The colour pipeline: one shading sample through source, pre-process, HSL, HSV, channel mapping and
// post-process, or through the legacy evaluation in old-file mode.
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

// The legacy 8-bit evaluation of old-file mode (called after the cache check).
AColor EvalLegacy(const EvalInputs& in, ShadeContext& sc);

// The source's r, g and b as a packed 8-bit colour: each channel times 255, plus one half in double
// precision, truncated, low eight bits kept (so values outside 0..1 wrap).
unsigned long PackColor(const Color& c);
