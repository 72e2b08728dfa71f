// The legacy 8-bit evaluation of old-file mode, which keeps scenes saved by earlier versions looking
// as they did. The same threading rules as the pipeline's hold.
#pragma once
#include "src/engine/pipeline.h"

// One sample in old-file mode; the pipeline hands it over after its cache check.
AColor EvalLegacy(const EvalInputs& in, ShadeContext& sc);

// The source's r, g and b as a packed 8-bit colour: each channel times 255, plus one half in double
// precision, truncated, low eight bits kept (so values outside 0..1 wrap).
unsigned long PackColor(const Color& c);
