// The row steps' conversions of one colour between RGB and hue/saturation/lightness or value
// (colour_lanes.inc on one scalar lane), for the tests: the module itself only runs them in rows.
// Hue is in turns: 0 red, 1/3 green, 2/3 blue. Nothing is clamped on the way in; the order of operations is part of
// the definition, since results are reproduced to the last bit.
#pragma once
#include "platform/core/color.h"

struct HSL {
    float h, s, l;
};
struct HSV {
    float h, s, v;
};

HSL ColorToHsl(const Color& c);
HSV ColorToHsv(const Color& c);
Color HslToColor(const HSL& hsl);
Color HsvToColor(const HSV& hsv);
