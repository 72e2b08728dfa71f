// The modulated value of a prepared offset or gain: scaled by its slot's map, when one is there.
#pragma once
#include "src/engine/pipeline.h"

inline float Modulated(const EvalInputs& in, int slot, float value, ShadeContext& sc) {
    Texmap* m = in.subMaps[slot];
    return m ? m->EvalMono(sc) * value : value;
}
