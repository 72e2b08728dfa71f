#include "engine/colour_spaces.h"

#include "engine/float_to_int.h"

namespace {

constexpr float kSixth = 0.16666667f;  // multiplied by, not divided: 0x3E2AAAAB

// The hue of a colour whose largest component is c[mx] and smallest c[mn], mx != mn, in turns.
float Hue(const Color& c, int mx, int mn, float M, float d) {
    float h;
    switch (mx) {
        case 0: h = mn == 1 ? (M - c.b) / d + 5.0f : 1.0f - (M - c.g) / d; break;
        case 1: h = mn == 2 ? (M - c.r) / d + 1.0f : 3.0f - (M - c.b) / d; break;
        default: h = mn == 0 ? (M - c.g) / d + 3.0f : 5.0f - (M - c.r) / d; break;
    }
    return h * kSixth;
}

}  // namespace

HSL ColorToHsl(const Color& c) {
    int mn = MinComponent(c);
    int mx = MaxComponent(c);
    float M = c[mx];
    float m = c[mn];
    float L = (M + m) * 0.5f;
    float d = M - m;
    if (mn == mx) return HSL{0.0f, 0.0f, L};
    float S = 0.5f > L ? d / (L * 2.0f) : d / (2.0f - L * 2.0f);
    return HSL{Hue(c, mx, mn, M, d), S, L};
}

HSV ColorToHsv(const Color& c) {
    int mn = MinComponent(c);
    int mx = MaxComponent(c);
    float M = c[mx];
    if (mn == mx) return HSV{0.0f, 0.0f, M};
    float d = M - c[mn];
    float S = d / M;
    return HSV{Hue(c, mx, mn, M, d), S, M};
}

Color HslToColor(const HSL& hsl) {
    float x = hsl.h * 6.0f;
    Color t;
    if (2.0f > x) t = Color(2.0f - x, x, 0.0f);
    else if (4.0f > x) t = Color(0.0f, 4.0f - x, x - 2.0f);
    else t = Color(x - 4.0f, 0.0f, 6.0f - x);
    ClampMax(t);
    float k = hsl.s * 2.0f;
    float u = 1.0f - hsl.s;
    Color out;
    for (int i = 0; i < 3; ++i) {
        float e = k * t[i] + u;
        out[i] = 0.5f > hsl.l ? e * hsl.l : (2.0f - e) * hsl.l + (e - 1.0f);
    }
    return out;
}

Color HsvToColor(const HSV& hsv) {
    float x = hsv.h * 6.0f;
    int i = TruncToInt(x);
    float f = x - static_cast<float>(i);
    if ((i & 1) == 0) f = 1.0f - f;
    const float V = hsv.v;
    const float p = (1.0f - hsv.s) * V;
    const float q = (1.0f - f * hsv.s) * V;
    // Which of V, p and q each channel takes, by sextant (0 and 6 alike), picked from a table rather
    // than by a switch, so that a row of varied hues does not stall on mispredicted branches. A hue
    // outside 0..1 (NaN, infinite or huge) has no sextant: the last row answers the value as a grey.
    static constexpr unsigned char kPick[8][3] = {{0, 2, 1}, {2, 0, 1}, {1, 0, 2}, {1, 2, 0},
                                                  {2, 1, 0}, {0, 1, 2}, {0, 2, 1}, {0, 0, 0}};
    const float vpq[3] = {V, p, q};
    const unsigned char* pick = kPick[static_cast<unsigned>(i) <= 6u ? i : 7];
    return Color(vpq[pick[0]], vpq[pick[1]], vpq[pick[2]]);
}
