// What a result's pixels that are not finite (NaN or infinite) are said to be: how many, the first,
// and the likely cause where the source tells it. The map's results are never changed; the person
// is told, and shown the way out when there is one.
#pragma once
#include <string>
#include "app/host/colour/colour_spaces.h"
#include "platform/maps/bitmap_map.h"
#include "platform/render/render.h"

struct NonFiniteResult {
    NonFinitePixels pixels;
    int firstFrame = -1;  // the frame of the first such pixel, in a run of frames; -1 for a still
    std::string cause;    // "" when not known
    // The conversion into the working space left the first pixel's source negative: clamping what
    // the conversion hands the map at 0 is the way out.
    bool conversionNegative = false;
    // Adds `other`'s pixels (of frame `frame`, -1 for none), keeping the earlier first pixel and its cause.
    void Merge(const NonFiniteResult& other, int frame);
};

// The likely cause of the first pixel of `pixels`, from the source pixel the map read there (in
// its file's space, converted as `spaces` converts it).
NonFiniteResult ExplainNonFinite(const NonFinitePixels& pixels, const BitmapMap* source, const GradeSpaces* spaces);

// The note, one line, without a prefix: "36000 pixels of the result are not finite (36000 NaN, 0
// infinite), the first at x 12 y 0: ...". `wayOut` names the clamp the front end offers
// (the program's option, Python's "clamp_negative=True"); empty when there are none to tell of.
std::string NonFiniteNote(const NonFiniteResult& result, const std::string& wayOut);
