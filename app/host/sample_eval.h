// Evaluating a map one sample at a time on colours that stand for its source map, as `eval` does.
#pragma once
#include "platform/maps/constant_map.h"
#include "platform/render/texmap.h"

class SourceColourEval {
public:
    // Puts a constant map into the source slot (replacing what it held) and updates `map` for `t`.
    SourceColourEval(Texmap* map, TimeValue t);
    // The map's answer when its source delivers `source`.
    AColor operator()(const AColor& source);

private:
    Texmap* map_;
    ConstantMap* feed_;
    TimeValue t_;
};

// One sample of the map as it is (its source slot untouched) at time `t`.
AColor EvalSwatch(Texmap* map, TimeValue t);
