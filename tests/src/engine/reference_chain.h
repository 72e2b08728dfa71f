// A second, deliberately plain implementation of the colour engine, written independently of
// src/engine so that the tests can compare the two bit for bit. Everything is single precision in
// the order of operations the engine promises; nothing here is shared with the code under test
// except the platform's colour helpers (MinComponent, MaxComponent, ClampMax, the 8-bit HSV pair).
#pragma once
#include <climits>
#include <cmath>
#include "src/params/map_slots.h"
#include "platform/core/color.h"

namespace txref {

// Truncation toward zero with a defined answer when the value does not fit in 32 bits.
inline int Trunc(float x) {
    // Both limits are exact floats. NaN fails the comparisons and gets INT_MIN as well, where a
    // bare cast would be undefined.
    if (x >= -2147483648.0f && x < 2147483648.0f) return static_cast<int>(x);
    return INT_MIN;
}
inline int Trunc(double x) {
    // The lower limit is exclusive and one further down than in the float version, because a
    // double such as -2147483648.5 still truncates to a value that fits.
    if (x > -2147483649.0 && x < 2147483648.0) return static_cast<int>(x);
    return INT_MIN;
}

// The grouping is part of the result: float addition is not associative, so another order could
// change the last bit.
inline float Intensity(float r, float g, float b) { return ((r + g) + b) / 3.0f; }

// Hue is in turns, so 1 is a full circle. The zero defaults are what remains when a conversion is
// skipped.
struct Triple {
    float h = 0.0f, s = 0.0f, x = 0.0f;  // x is lightness or value
};

// ---------------------------------------------------------------------------------------------
// Colour spaces

inline float Sextant(const Color& c, int mx, int mn, float M, float d) {
    // The result is the hue in sixths of a turn. For (1, 0.5, 0) it is 1 - 0.5 / 1 = 0.5. Pure red
    // gives 6 when mn is 1 and 0 when mn is 2, so both ends of the circle occur. Callers come here
    // only when mn and mx differ.
    if (mx == 0) return mn == 1 ? (M - c.b) / d + 5.0f : 1.0f - (M - c.g) / d;
    if (mx == 1) return mn == 2 ? (M - c.r) / d + 1.0f : 3.0f - (M - c.b) / d;
    return mn == 0 ? (M - c.g) / d + 3.0f : 5.0f - (M - c.r) / d;
}

inline Triple RgbToHsl(const Color& c) {
    const int mn = MinComponent(c), mx = MaxComponent(c);
    const float M = c[mx], m = c[mn];
    Triple out;
    out.x = (M + m) * 0.5f;
    const float d = M - m;
    if (mn == mx) {
        out.h = 0.0f;
        out.s = 0.0f;
    } else {
        // The divisor is the widest spread possible at this lightness. For (1, 0.5, 0), lightness
        // is 0.5 and takes the second form: 1 / (2 - 1) = 1.
        out.s = 0.5f > out.x ? d / (out.x * 2.0f) : d / (2.0f - out.x * 2.0f);
        // Multiplying by the rounded sixth is not the same as dividing by 6; the last bit may
        // differ.
        out.h = Sextant(c, mx, mn, M, d) * 0.16666667f;
    }
    return out;
}

inline Triple RgbToHsv(const Color& c) {
    const int mn = MinComponent(c), mx = MaxComponent(c);
    const float M = c[mx];
    Triple out;
    if (mn == mx) {
        out.h = 0.0f;
        out.s = 0.0f;
    } else {
        const float d = M - c[mn];
        out.s = d / M;
        out.h = Sextant(c, mx, mn, M, d) * 0.16666667f;
    }
    out.x = M;
    return out;
}

inline Color HslToRgb(const Triple& t) {
    const float x = t.h * 6.0f;
    Color ramp;
    // The ramps overshoot before ClampMax trims them: a hue of 0.5 sixths gives (1.5, 0.5, 0).
    if (2.0f > x) ramp = Color(2.0f - x, x, 0.0f);
    else if (4.0f > x) ramp = Color(0.0f, 4.0f - x, x - 2.0f);
    else ramp = Color(x - 4.0f, 0.0f, 6.0f - x);
    ClampMax(ramp);
    const float k = t.s * 2.0f, u = 1.0f - t.s;
    Color out;
    for (int i = 0; i < 3; ++i) {
        const float e = k * ramp[i] + u;
        // With saturation 0, e is 1 and both forms return the lightness. With saturation 1 and
        // lightness 0.5, ramp values 1, 0.5 and 0 give e of 2, 1 and 0, and so the components 1,
        // 0.5 and 0.
        out[i] = 0.5f > t.x ? e * t.x : (2.0f - e) * t.x + (e - 1.0f);
    }
    return out;
}

// `open` is set when the hue falls outside the sextants 0..6, for which no answer is promised.
inline Color HsvToRgb(const Triple& t, bool* open = nullptr) {
    const float x = t.h * 6.0f;
    const int i = Trunc(x);
    float f = x - static_cast<float>(i);
    // Flipping the fraction in even sextants lets q serve for both the rising and the falling
    // component.
    if (i % 2 == 0) f = 1.0f - f;
    const float V = t.x;
    const float p = (1.0f - t.s) * V;
    const float q = (1.0f - f * t.s) * V;
    switch (i) {
        case 0:
        // A hue of exactly 1 gives sextant 6 with f = 1 after the flip, so q equals p and the
        // colour matches that of hue 0.
        case 6: return Color(V, q, p);
        case 1: return Color(q, V, p);
        case 2: return Color(p, V, q);
        case 3: return Color(p, q, V);
        case 4: return Color(q, p, V);
        case 5: return Color(V, p, q);
        default:
            // A NaN hue also ends here, since Trunc answers INT_MIN for it.
            if (open) *open = true;
            return Color();
    }
}

// ---------------------------------------------------------------------------------------------
// Parameters as the block holds them (percent, degrees), and their prepared form

struct Raw {
    Color src_color{1.0f, 0.0f, 0.0f};
    int pre_on = 1;
    float brightness = 0.0f, contrast = 100.0f, gamma = 1.0f;
    int pre_unmultiply = 0, pre_clamp_on = 0;
    float pre_clamp_min = 0.0f, pre_clamp_max = 1.0f;
    int pre_clamp_norm = 0, pre_invert = 0, pre_mono = 0;
    int hsl_on = 0;
    // Hue gain defaults to 0, not 100, because it is added to the hue rather than multiplied with
    // it; without a map it acts as a second offset.
    float hsl_hue_off = 0.0f, hsl_hue_gain = 0.0f, hsl_sat_off = 0.0f, hsl_sat_gain = 100.0f;
    float hsl_light_off = 0.0f, hsl_light_gain = 100.0f;
    int hsv_on = 0;
    float hsv_hue_off = 0.0f, hsv_hue_gain = 0.0f, hsv_sat_off = 0.0f, hsv_sat_gain = 100.0f;
    float hsv_val_off = 0.0f, hsv_val_gain = 100.0f;
    int rgba_on = 0;
    float red_off = 0.0f, red_gain = 100.0f, green_off = 0.0f, green_gain = 100.0f;
    float blue_off = 0.0f, blue_gain = 100.0f, alpha_off = 0.0f, alpha_gain = 100.0f;
    // Alpha defaults to channel 8, the input's alpha, and not to 3, the working alpha, which the
    // HSL and HSV steps reset to 1.
    int red_chan = 0, green_chan = 1, blue_chan = 2, alpha_chan = 8;
    int pre_multiply = 0;
    int post_on = 0, post_clamp_on = 0;
    float post_clamp_min = 0.0f, post_clamp_max = 1.0f;
    int post_clamp_norm = 0, post_invert = 0, post_mono = 0;
    int old_file_mode = 0;
};

// Serves both the pre and the post step. Evaluate reads invert only for post; for pre, the
// inversion is already in the sign of the contrast.
struct Tone {
    int invert = 0, mono = 0, clamp_on = 0, clamp_norm = 0;
    float clamp_min = 0.0f, clamp_max = 0.0f;
    AColor norm_base;
    float norm_scale = 0.0f;
};

struct Hue {
    int on = 0;
    float hue_off = 0.0f, hue_gain = 0.0f, sat_off = 0.0f, sat_gain = 0.0f, lv_off = 0.0f, lv_gain = 0.0f;
};

struct Prep {
    Color src_color;
    int pre_on = 0;
    float contrast = 0.0f, brightness = 0.0f, gamma = 0.0f;
    Tone pre, post;
    int pre_unmultiply = 0, pre_multiply = 0;
    Hue hsl, hsv;
    int rgba_on = 0;
    float red_off = 0.0f, red_gain = 0.0f, green_off = 0.0f, green_gain = 0.0f;
    float blue_off = 0.0f, blue_gain = 0.0f, alpha_off = 0.0f, alpha_gain = 0.0f;
    int red_chan = 0, green_chan = 0, blue_chan = 0, alpha_chan = 0;
    int post_on = 0;
    int old_file_mode = 0;
    bool pre_active = false, hsl_active = false, hsv_active = false, rgba_active = false, post_active = false;
    bool bc_active = false, gamma_active = false;
    // "Changes" means that the adjustment would alter something, and "needed" that the triple must
    // be computed, either for the adjustment or because an output channel reads it.
    bool hsl_changes = false, hsl_needed = false, hsv_changes = false, hsv_needed = false;
};

// NaN differs from everything, so a NaN parameter counts as a change and its step runs.
inline bool Differs(float a, float b) { return !(a == b); }

// The range 0 to 15 matches the 16 entries of the channel table in Evaluate, which is indexed
// without a further check.
inline int ClampChannel(int c) { return c < 0 ? 0 : (c > 15 ? 15 : c); }

inline void OrderClamp(Tone& t) {
    // Clamp relies on the bounds being in order, so reversed ones are swapped before the base and
    // the scale are derived. Bounds 0.25 and 0.75 give a scale of 2, which maps 0.5 to 0.5. Equal
    // bounds take a scale of 1 instead of dividing by zero.
    if (t.clamp_min > t.clamp_max) {
        const float m = t.clamp_min;
        t.clamp_min = t.clamp_max;
        t.clamp_max = m;
    }
    t.norm_base = AColor(t.clamp_min, t.clamp_min, t.clamp_min, t.clamp_min);
    t.norm_scale = t.clamp_max == t.clamp_min ? 1.0f : 1.0f / (t.clamp_max - t.clamp_min);
}

inline bool HueChanges(const Hue& h, const bool present[kNumSubMaps], const int slots[5]) {
    bool any = Differs(h.hue_off, 0.0f) || Differs(h.hue_gain, 0.0f) || Differs(h.sat_off, 0.0f) ||
               Differs(h.sat_gain, 1.0f) || Differs(h.lv_off, 0.0f) || Differs(h.lv_gain, 1.0f);
    // A present map counts as a change even when the numbers are neutral, because it may scale a
    // gain away from 1.
    for (int i = 0; i < 5; ++i) any = any || present[slots[i]];
    return any;
}

inline Prep Prepare(const Raw& r, const bool present[kNumSubMaps]) {
    Prep p;
    p.src_color = r.src_color;
    p.pre_on = r.pre_on;
    // The product with 0.01f is the promised operation, not a division by 100. A gain of 100 still
    // rounds to exactly 1, so the comparisons with the identity below hold.
    p.brightness = r.brightness * 0.01f;
    // Negating the contrast inverts around 0.5: with contrast -1, 0.25 becomes (0.25 - 0.5) * -1 +
    // 0.5 = 0.75. It also makes bc_active true, so the inversion runs even when brightness and
    // contrast are neutral.
    p.contrast = r.contrast * (r.pre_invert ? -0.01f : 0.01f);
    p.gamma = r.gamma;
    // The values follow the order of Tone's members; the last two are placeholders until
    // OrderClamp fills them.
    p.pre = Tone{r.pre_invert, r.pre_mono, r.pre_clamp_on, r.pre_clamp_norm, r.pre_clamp_min, r.pre_clamp_max, {}, 0.0f};
    p.post = Tone{r.post_invert, r.post_mono, r.post_clamp_on, r.post_clamp_norm, r.post_clamp_min, r.post_clamp_max,
                  {}, 0.0f};
    p.pre_unmultiply = r.pre_unmultiply;
    p.pre_multiply = r.pre_multiply;
    p.hsl = Hue{r.hsl_on, r.hsl_hue_off / 360.0f, r.hsl_hue_gain / 360.0f, r.hsl_sat_off * 0.01f,
                r.hsl_sat_gain * 0.01f, r.hsl_light_off * 0.01f, r.hsl_light_gain * 0.01f};
    p.hsv = Hue{r.hsv_on, r.hsv_hue_off / 360.0f, r.hsv_hue_gain / 360.0f, r.hsv_sat_off * 0.01f,
                r.hsv_sat_gain * 0.01f, r.hsv_val_off * 0.01f, r.hsv_val_gain * 0.01f};
    p.rgba_on = r.rgba_on;
    p.red_off = r.red_off * 0.01f;
    p.red_gain = r.red_gain * 0.01f;
    p.green_off = r.green_off * 0.01f;
    p.green_gain = r.green_gain * 0.01f;
    p.blue_off = r.blue_off * 0.01f;
    p.blue_gain = r.blue_gain * 0.01f;
    p.alpha_off = r.alpha_off * 0.01f;
    p.alpha_gain = r.alpha_gain * 0.01f;
    p.red_chan = ClampChannel(r.red_chan);
    p.green_chan = ClampChannel(r.green_chan);
    p.blue_chan = ClampChannel(r.blue_chan);
    p.alpha_chan = ClampChannel(r.alpha_chan);
    p.post_on = r.post_on;
    p.old_file_mode = r.old_file_mode;
    OrderClamp(p.pre);
    OrderClamp(p.post);

    p.bc_active = Differs(p.brightness, 0.0f) || Differs(p.contrast, 1.0f);
    p.gamma_active = Differs(p.gamma, 1.0f);
    // Slots for hue gain, saturation offset and gain, then lightness or value offset and gain.
    // They must agree with the numbers that Evaluate passes to Mod; the hue offset has no slot.
    static constexpr int kHslSlots[5] = {16, 14, 17, 15, 18};
    static constexpr int kHsvSlots[5] = {3, 1, 4, 2, 5};
    p.hsl_changes = HueChanges(p.hsl, present, kHslSlots);
    p.hsv_changes = HueChanges(p.hsv, present, kHsvSlots);
    p.pre_active = p.pre_on != 0;
    // A neutral step is skipped even when switched on, since the round trip through the colour
    // space could change bits and would set alpha to 1.
    p.hsl_active = p.hsl.on != 0 && p.hsl_changes;
    p.hsv_active = p.hsv.on != 0 && p.hsv_changes;
    p.rgba_active = p.rgba_on != 0;
    p.post_active = p.post_on != 0;
    const int chans[4] = {p.red_chan, p.green_chan, p.blue_chan, p.alpha_chan};
    p.hsl_needed = p.hsl_changes;
    p.hsv_needed = p.hsv_changes;
    for (int c : chans) {
        // Channels 10 to 12 read the HSL triple and 13 to 15 the HSV one, so choosing one forces
        // the conversion even with the step switched off.
        p.hsl_needed = p.hsl_needed || (c >= 10 && c <= 12);
        p.hsv_needed = p.hsv_needed || (c >= 13 && c <= 15);
    }
    return p;
}

// ---------------------------------------------------------------------------------------------
// One sample

// The sub-maps of a sample as constant colours: slot 0 gives the source colour, every other slot
// its intensity as the modulation value.
struct Slots {
    bool present[kNumSubMaps] = {};
    AColor colour[kNumSubMaps];

    float Mono(int slot) const {
        const AColor& c = colour[slot];
        return Intensity(c.r, c.g, c.b);
    }
    // A map scales the parameter instead of replacing it: a colour of intensity 0.6 turns a gain
    // of 0.5 into 0.3. Without a map the parameter passes unchanged.
    float Mod(int slot, float value) const { return present[slot] ? Mono(slot) * value : value; }
};

struct Sample {
    AColor c;
    bool open = false;  // no answer is promised here (a hue out of range)
};

// Brings a hue into one turn, with 1 itself possible: 1.75 becomes 0.75 and -0.25 becomes 0.75,
// while a tiny negative hue rounds up to exactly 1. NaN passes through.
inline float WrapHue(float h, bool& open) {
    if (std::isnan(h)) return h;
    const int i = Trunc(h);
    // INT_MIN is both Trunc's answer for a value that does not fit and the true result for
    // -2147483648, so the second test tells them apart.
    if (i == INT_MIN && h != -2147483648.0f) {
        open = true;
        return 0.0f;
    }
    h = h - static_cast<float>(i);
    if (h < 0.0f) h += 1.0f;
    return h;
}

inline float Clamp(float x, float lo, float hi) {
    const float larger = lo < x ? x : lo;  // NaN x leaves lo, so NaN passes through untouched
    if (larger > hi) return hi;
    if (lo > x) return lo;
    // Returning x itself keeps the sign of a negative zero at a lower bound of 0, which a bitwise
    // comparison would notice.
    return x;
}

inline void ToneClamp(const Tone& t, AColor& w) {
    if (!t.clamp_on) return;
    float* ch[4] = {&w.r, &w.g, &w.b, &w.a};
    for (float* x : ch) *x = Clamp(*x, t.clamp_min, t.clamp_max);
    // Normalising happens only when the clamp is on, and it covers alpha as well as the colours.
    if (t.clamp_norm) {
        const float base[4] = {t.norm_base.r, t.norm_base.g, t.norm_base.b, t.norm_base.a};
        for (int i = 0; i < 4; ++i) *ch[i] = (*ch[i] - base[i]) * t.norm_scale;
    }
}

inline Sample Evaluate(const Prep& p, const Slots& m) {
    Sample out;
    const AColor input = m.present[0] ? m.colour[0] : AColor(p.src_color.r, p.src_color.g, p.src_color.b, 1.0f);
    // Taken before the un-multiply, so pre mono uses the input as it came and overwrites whatever
    // the division gave.
    const float inputIntensity = Intensity(input.r, input.g, input.b);
    AColor w = input;

    if (p.pre_active) {
        // Zero of either sign skips the division; a NaN alpha does not equal zero and so spreads
        // to the colours.
        if (p.pre_unmultiply && w.a != 0.0f) {
            w.r = w.r / w.a;
            w.g = w.g / w.a;
            w.b = w.b / w.a;
        }
        if (p.pre.mono) w.r = w.g = w.b = inputIntensity;
        if (p.gamma_active) {
            w.r = powf(w.r, p.gamma);
            w.g = powf(w.g, p.gamma);
            w.b = powf(w.b, p.gamma);
            w.a = powf(w.a, p.gamma);
        }
        if (p.bc_active) {
            // Contrast pivots on 0.5 and brightness is added after it: 0.75 with contrast 2 and
            // brightness 0.1 gives 0.5 + 0.1 + 0.5 = 1.1. Alpha gets the same treatment.
            w.r = ((w.r - 0.5f) * p.contrast + p.brightness) + 0.5f;
            w.g = ((w.g - 0.5f) * p.contrast + p.brightness) + 0.5f;
            w.b = ((w.b - 0.5f) * p.contrast + p.brightness) + 0.5f;
            w.a = ((w.a - 0.5f) * p.contrast + p.brightness) + 0.5f;
        }
        ToneClamp(p.pre, w);
    }

    Triple hsl, hsv;
    if (p.hsl_needed) hsl = RgbToHsl(Color(w.r, w.g, w.b));
    if (p.hsl_active) {
        hsl.h = WrapHue(hsl.h + (m.Mod(16, p.hsl.hue_gain) + p.hsl.hue_off), out.open);
        hsl.s = hsl.s * m.Mod(17, p.hsl.sat_gain) + m.Mod(14, p.hsl.sat_off);
        hsl.x = hsl.x * m.Mod(18, p.hsl.lv_gain) + m.Mod(15, p.hsl.lv_off);
        // Alpha restarts at 1 here; the original one can then be reached only through channel 8.
        w = AColor(HslToRgb(hsl), 1.0f);
    }
    // Works on the colour that the HSL step left, so the two adjustments run in sequence.
    if (p.hsv_needed) hsv = RgbToHsv(Color(w.r, w.g, w.b));
    if (p.hsv_active) {
        hsv.h = WrapHue(hsv.h + (m.Mod(3, p.hsv.hue_gain) + p.hsv.hue_off), out.open);
        hsv.s = hsv.s * m.Mod(4, p.hsv.sat_gain) + m.Mod(1, p.hsv.sat_off);
        hsv.x = hsv.x * m.Mod(5, p.hsv.lv_gain) + m.Mod(2, p.hsv.lv_off);
        w = AColor(HsvToRgb(hsv, &out.open), 1.0f);
    }
    const float workIntensity = Intensity(w.r, w.g, w.b);

    if (p.rgba_active) {
        // The position in this table is the channel number. The HSL and HSV entries hold the
        // adjusted triples if their steps ran.
        const float src[16] = {w.r,     w.g,     w.b,     w.a,     workIntensity, input.r, input.g, input.b,
                               input.a, inputIntensity, hsl.h, hsl.s, hsl.x,  hsv.h,   hsv.s,   hsv.x};
        // All four sources are read before w is overwritten, so swapping channels works.
        const float R = src[p.red_chan], G = src[p.green_chan], B = src[p.blue_chan], A = src[p.alpha_chan];
        w = AColor(m.Mod(9, p.red_gain) * R + m.Mod(6, p.red_off), m.Mod(10, p.green_gain) * G + m.Mod(7, p.green_off),
                   m.Mod(11, p.blue_gain) * B + m.Mod(8, p.blue_off), m.Mod(13, p.alpha_gain) * A + m.Mod(12, p.alpha_off));
        // Uses the alpha just computed, and happens only as part of the RGBA step.
        if (p.pre_multiply) {
            w.r = w.r * w.a;
            w.g = w.g * w.a;
            w.b = w.b * w.a;
        }
    }

    if (p.post_active) {
        if (p.post.mono) w.r = w.g = w.b = Intensity(w.r, w.g, w.b);
        // Unlike the pre inversion, this one leaves alpha alone. It follows mono and precedes the
        // clamp, so the bounds apply to inverted values.
        if (p.post.invert) {
            w.r = 1.0f - w.r;
            w.g = 1.0f - w.g;
            w.b = 1.0f - w.b;
        }
        ToneClamp(p.post, w);
    }
    out.c = w;
    return out;
}

// ---------------------------------------------------------------------------------------------
// The 8-bit evaluation of old-file mode (without the mark)

inline unsigned long Pack(const Color& c) {
    unsigned long packed = 0;
    for (int i = 0; i < 3; ++i) {
        const float scaled = c[i] * 255.0f;
        // Rounds halves up in double precision: 0.5 gives 127.5 and then 128. The mask wraps
        // instead of clamping, so 2.0 gives 510, stored as 254. Red goes into the lowest byte.
        const int n = Trunc(static_cast<double>(scaled) + 0.5);
        packed |= static_cast<unsigned long>(n & 0xFF) << (8 * i);
    }
    return packed;
}

inline int Cap255(float x) {
    // The negated test sends NaN to 255 too. There is no lower limit, so negative values pass on
    // truncated.
    if (!(x < 255.0f)) x = 255.0f;
    return Trunc(x);
}

// The on switches of the steps are not consulted, nor is old_file_mode; choosing this evaluation
// is up to the caller.
inline AColor EvaluateLegacy(const Prep& p, const Slots& m) {
    const AColor src = m.present[0] ? m.colour[0] : AColor(p.src_color.r, p.src_color.g, p.src_color.b, 1.0f);
    int h = 0, s = 0, v = 0;
    RGBtoHSV(Pack(Color(src.r, src.g, src.b)), &h, &s, &v);
    // The mask wraps the hue around 256 steps: 200 with a gain of 0.5 and no map or offset gives
    // 327.5, truncated to 327 and wrapped to 71.
    h = Trunc((m.Mod(3, p.hsv.hue_gain) + p.hsv.hue_off) * 255.0f + static_cast<float>(h)) & 0xFF;
    if (p.pre.mono) s = 0;
    else s = Cap255(static_cast<float>(s) * m.Mod(4, p.hsv.sat_gain) + m.Mod(1, p.hsv.sat_off) * 255.0f);
    v = Cap255(static_cast<float>(v) * m.Mod(5, p.hsv.lv_gain) + m.Mod(2, p.hsv.lv_off) * 255.0f);
    const unsigned long rgb = HSVtoRGB(h, s, v);
    const int bytes[3] = {static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                          static_cast<int>((rgb >> 16) & 0xFF)};
    // Only channels 0 to 2 exist here and any higher one reads as 0. Prepare has already ruled out
    // negative indices.
    auto pick = [&](int chan) { return chan <= 2 ? bytes[chan] : 0; };
    const float offs[3] = {m.Mod(6, p.red_off), m.Mod(7, p.green_off), m.Mod(8, p.blue_off)};
    const float gains[3] = {m.Mod(9, p.red_gain), m.Mod(10, p.green_gain), m.Mod(11, p.blue_gain)};
    const int chans[3] = {p.red_chan, p.green_chan, p.blue_chan};
    float out[3];
    for (int i = 0; i < 3; ++i) {
        const int n = pick(chans[i]);
        // Contrast pivots on 127 and the scale is 1/256, so with neutral settings 255 becomes
        // 0.99609375 and not 1. The offset is added after scaling and is not affected by the gain.
        out[i] = ((static_cast<float>(n - 127) * p.contrast + p.brightness * 255.0f + 127.0f) * gains[i]) * 0.00390625f +
                 offs[i];
    }
    return AColor(out[0], out[1], out[2], src.a);
}

}  // namespace txref
