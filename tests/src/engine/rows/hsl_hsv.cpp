// The conversions of one colour, through the one definition every row path uses.
#include "tests/src/engine/rows/hsl_hsv.h"

#include "src/engine/rows/row_lanes_scalar.h"

namespace {
using namespace scalar_lanes;
#include "src/engine/rows/colour_lanes.inc"
}  // namespace

HSL ColorToHsl(const Color& c) {
    HSL out;
    RgbToHsl(c.r, c.g, c.b, out.h, out.s, out.l);
    return out;
}

HSV ColorToHsv(const Color& c) {
    HSV out;
    RgbToHsv(c.r, c.g, c.b, out.h, out.s, out.v);
    return out;
}

Color HslToColor(const HSL& hsl) {
    Color out;
    HslToRgb(hsl.h, hsl.s, hsl.l, out.r, out.g, out.b);
    return out;
}

Color HsvToColor(const HSV& hsv) {
    Color out;
    HsvToRgb(hsv.h, hsv.s, hsv.v, out.r, out.g, out.b);
    return out;
}
