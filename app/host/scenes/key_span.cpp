/*
 * Finds the earliest and latest key over the parameters of a map's first block, and words a note
 * when a frame range lies wholly on one side of them. A null map or one without a block gives a
 * span that is not animated, for which the note is empty.
 */
#include "app/host/scenes/key_span.h"

#include <algorithm>
#include "app/host/numbers.h"
#include "platform/pblock/pblock.h"
#include "platform/render/texmap.h"

KeySpan KeySpanOf(Texmap* map) {
    KeySpan span;
    IParamBlock2* pb = map ? map->GetParamBlock(0) : nullptr;
    if (!pb) return span;
    const ParamBlockDesc2& desc = *pb->GetDesc();
    for (int i = 0; i < desc.Count(); ++i)
        for (const ParamKey& k : pb->GetKeys(desc.paramdefs(i).id)) {
            // The first key found sets both ends, so the zeros in a fresh KeySpan do not count as
            // a key.
            span.first = span.animated ? std::min(span.first, k.t) : k.t;
            span.last = span.animated ? std::max(span.last, k.t) : k.t;
            span.animated = true;
        }
    return span;
}

std::string OutsideKeysNote(const KeySpan& keys, int firstFrame, int lastFrame, TimeValue firstTime,
                            TimeValue lastTime) {
    if (!keys.animated || firstFrame == lastFrame) return "";
    // Both ends are tested, and a time exactly on the last key counts as after it.
    const bool after = firstTime >= keys.last && lastTime >= keys.last;
    const bool before = firstTime <= keys.first && lastTime <= keys.first;
    if (!after && !before) return "";
    const float keyFrame = static_cast<float>(after ? keys.last : keys.first) / TICKS_PER_FRAME;
    return "frames " + std::to_string(firstFrame) + "-" + std::to_string(lastFrame) + " all lie " +
           (after ? "after the last key, frame " : "before the first key, frame ") + FormatFloat(keyFrame) +
           ": the grade does not change over them";
}
