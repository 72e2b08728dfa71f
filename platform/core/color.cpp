/*
 * Converts between packed RGB and 8-bit HSV in integer arithmetic, adding half the divisor before
 * each division so that results round to nearest.
 */
#include "platform/core/color.h"

#include <algorithm>

void RGBtoHSV(unsigned long rgb, int* h, int* s, int* v) {
    int r = static_cast<int>(rgb & 0xFF);
    int g = static_cast<int>((rgb >> 8) & 0xFF);
    int b = static_cast<int>((rgb >> 16) & 0xFF);
    int mx = std::max({r, g, b});
    int mn = std::min({r, g, b});
    int d = mx - mn;
    *v = mx;
    *s = mx == 0 ? 0 : (d * 255 + mx / 2) / mx;
    // A grey has no hue, and d would be a zero divisor below.
    if (d == 0) {
        *h = 0;
        return;
    }
    // Position on the hexcone in sixths of a turn, times d.
    int pos;
    // With blue above green the offset is negative, so a full turn of 6 * d is added. Rounding can
    // then reach 256, which the mask wraps: r 255, g 0, b 1 gives pos 1529, hue 256, stored as 0.
    if (mx == r) pos = g >= b ? g - b : 6 * d + g - b;
    else if (mx == g) pos = 2 * d + b - r;
    else pos = 4 * d + r - g;
    *h = ((pos * 256 + 3 * d) / (6 * d)) & 0xFF;
}

unsigned long HSVtoRGB(int h, int s, int v) {
    h &= 0xFF;
    s = std::clamp(s, 0, 255);
    v = std::clamp(v, 0, 255);
    if (s == 0) return RGB8(v, v, v);
    int pos = h * 6;     // 0..1530: sextant in the high bits, fraction in the low 8
    int sextant = pos >> 8;
    int f = pos & 0xFF;  // 0..255
    // The product of the saturation scale (255) and the fraction scale (256), so s * f / kOne is a
    // share of one.
    constexpr int kOne = 255 * 256;
    int p = (v * (255 - s) + 127) / 255;
    int q = (v * (kOne - s * f) + kOne / 2) / kOne;
    int t = (v * (kOne - s * (256 - f)) + kOne / 2) / kOne;
    switch (sextant) {
        case 0: return RGB8(v, t, p);
        case 1: return RGB8(q, v, p);
        case 2: return RGB8(p, v, t);
        case 3: return RGB8(p, q, v);
        case 4: return RGB8(t, p, v);
        default: return RGB8(v, p, q);
    }
}
