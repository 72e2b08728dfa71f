// Where a map's animation lies in time, for telling a person that the frames they render lie
// outside it (a scene keyed at 0..48 rendered as frames 1001-1240 does not change over them).
#pragma once
#include <string>
#include "platform/core/time.h"

class Texmap;

struct KeySpan {
    bool animated = false;        // some parameter of the map has keys
    TimeValue first = 0, last = 0;  // its earliest and latest key
};

// The keys of every parameter of the map's block.
KeySpan KeySpanOf(Texmap* map);

// For frames `firstFrame`..`lastFrame` of a sequence graded at scene times `firstTime`..`lastTime`:
// "frames 1001-1024 all lie after the last key, frame 23: the grade does not change over them"
// when every one lies on one side of the keys; empty otherwise (and for a map without keys).
std::string OutsideKeysNote(const KeySpan& keys, int firstFrame, int lastFrame, TimeValue firstTime,
                            TimeValue lastTime);
