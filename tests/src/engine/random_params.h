// Random parameter sets and colours for the engine's tests, with a bias towards the values where
// implementations go wrong.
#pragma once
#include <limits>
#include <sstream>
#include <string>
#include <random>
#include "tests/src/engine/engine_fixture.h"

namespace txtest {

using txref::Raw;
using txref::Slots;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Random inputs with a bias towards the values where implementations go wrong: identities, ties,
// zero and negative zero alphas, values outside 0..1, and now and then a NaN or an infinity.
class Gen {
public:
    // The seed fixes the whole run: every draw advances the same engine, so adding, dropping or
    // reordering a draw changes the values that follow it for a given seed.
    explicit Gen(unsigned seed) : rng_(seed) {}

    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    // Int includes both ends, so Chance(0) never holds, Chance(100) always does, and Chance(5)
    // holds for the draws 0 to 4.
    bool Chance(int percent) { return Int(0, 99) < percent; }

    // One draw picks the class and, where needed, a second picks the value. Draws 95 and 96 give
    // negative zero, 97 NaN, 98 and 99 the infinities; without allowNonFinite, all of 95 to 99
    // give negative zero.
    float Component(bool allowNonFinite) {
        const int k = Int(0, 99);
        if (k < 60) return Uniform(0.0f, 1.0f);
        if (k < 75) return Uniform(-0.5f, 1.5f);
        if (k < 81) return 0.0f;
        if (k < 87) return 1.0f;
        if (k < 90) return 0.5f;
        if (k < 95) return Uniform(-50.0f, 50.0f);
        if (!allowNonFinite || k < 97) return -0.0f;
        if (k < 98) return kNaN;
        return k < 99 ? kInf : -kInf;
    }
    AColor Colour(bool allowNonFinite) {
        AColor c(Component(allowNonFinite), Component(allowNonFinite), Component(allowNonFinite), 1.0f);
        // Equal components matter because the hue formula is chosen by the indices of the smallest
        // and largest component, so a tie decides which formula runs. Six draws in ten leave the
        // colour as it is.
        const int tie = Int(0, 9);  // greys and two-way ties
        if (tie == 0) c.g = c.b = c.r;
        else if (tie == 1) c.g = c.r;
        else if (tie == 2) c.b = c.g;
        else if (tie == 3) c.b = c.r;
        const int a = Int(0, 9);
        // Zeros of both signs reach the un-multiply step's test for a zero alpha. When NaN is not
        // allowed, draw 5 falls through to the uniform range.
        c.a = a < 3 ? 1.0f : a == 3 ? 0.0f : a == 4 ? -0.0f : a == 5 && allowNonFinite ? kNaN : Uniform(-0.2f, 1.2f);
        return c;
    }
    // The caller passes the value that changes nothing, 0 for an offset and 100 for a gain. Four
    // draws in ten return it exactly, so that steps are often inactive and their skipping is
    // tested too.
    float Percent(float identity) {
        const int k = Int(0, 9);
        if (k < 4) return identity;
        if (k < 5) return 0.0f;
        if (k < 9) return Uniform(-150.0f, 250.0f);
        return Uniform(-1.0e4f, 1.0e4f);
    }
    float Degrees() {
        const int k = Int(0, 9);
        if (k < 4) return 0.0f;
        // Multiples of 45 from -360 to 360 land on whole turns and other exact fractions, where
        // wrapping has its edge cases.
        if (k < 5) return static_cast<float>(Int(-8, 8) * 45);
        if (k < 9) return Uniform(-720.0f, 720.0f);
        return Uniform(-1.0e5f, 1.0e5f);
    }
    float Gamma() {
        const int k = Int(0, 9);
        // Exactly 1 makes Prepare leave the gamma step inactive; the last branch below reaches
        // negative exponents.
        if (k < 4) return 1.0f;
        if (k < 5) return Chance(50) ? 2.0f : 0.5f;
        if (k < 9) return Uniform(0.01f, 10.0f);
        return Uniform(-2.0f, 0.01f);
    }
    // The two bounds of a clamp are drawn independently, so they may arrive reversed, which
    // OrderClamp has to put right.
    float Bound() { return Chance(5) ? 0.5f : Uniform(-0.5f, 1.5f); }
    // Any non-zero value means on, so 2 and -1 turn up now and then to catch code that compares
    // with 1.
    int Switch() { return Chance(50) ? (Chance(90) ? 1 : (Chance(50) ? 2 : -1)) : 0; }
    // 16 lies one past the last channel, and -3 and 20 lie well outside; ClampChannel turns them
    // into 15, 0 and 15.
    int Chan() { return Chance(95) ? Int(0, 16) : (Chance(50) ? -3 : 20); }

    // old_file_mode is not drawn and keeps its default of 0, so a test of that mode has to set it
    // afterwards.
    Raw Params() {
        Raw r;
        r.src_color = Color(Component(true), Component(true), Component(true));
        r.pre_on = Switch();
        r.brightness = Percent(0.0f);
        r.contrast = Percent(100.0f);
        r.gamma = Gamma();
        r.pre_unmultiply = Switch();
        r.pre_clamp_on = Switch();
        r.pre_clamp_min = Bound();
        // Equal bounds give a range of zero width, where normalising must not divide by zero.
        r.pre_clamp_max = Chance(10) ? r.pre_clamp_min : Bound();
        r.pre_clamp_norm = Switch();
        r.pre_invert = Switch();
        r.pre_mono = Switch();
        r.hsl_on = Switch();
        r.hsl_hue_off = Degrees();
        r.hsl_hue_gain = Degrees();
        r.hsl_sat_off = Percent(0.0f);
        r.hsl_sat_gain = Percent(100.0f);
        r.hsl_light_off = Percent(0.0f);
        r.hsl_light_gain = Percent(100.0f);
        r.hsv_on = Switch();
        r.hsv_hue_off = Degrees();
        r.hsv_hue_gain = Degrees();
        r.hsv_sat_off = Percent(0.0f);
        r.hsv_sat_gain = Percent(100.0f);
        r.hsv_val_off = Percent(0.0f);
        r.hsv_val_gain = Percent(100.0f);
        r.rgba_on = Switch();
        r.red_off = Percent(0.0f);
        r.red_gain = Percent(100.0f);
        r.green_off = Percent(0.0f);
        r.green_gain = Percent(100.0f);
        r.blue_off = Percent(0.0f);
        r.blue_gain = Percent(100.0f);
        r.alpha_off = Percent(0.0f);
        r.alpha_gain = Percent(100.0f);
        r.red_chan = Chan();
        r.green_chan = Chan();
        r.blue_chan = Chan();
        r.alpha_chan = Chan();
        r.pre_multiply = Switch();
        r.post_on = Switch();
        r.post_clamp_on = Switch();
        r.post_clamp_min = Bound();
        r.post_clamp_max = Chance(10) ? r.post_clamp_min : Bound();
        r.post_clamp_norm = Switch();
        r.post_invert = Switch();
        r.post_mono = Switch();
        return r;
    }
    Slots Maps() {
        Slots s;
        for (int k = 0; k < kNumSubMaps; ++k) {
            s.present[k] = Chance(k == 0 ? 60 : 20);
            // Only slot 0, the source colour, may hold NaN; the other slots act as factors on
            // parameters. An absent slot keeps its default colour.
            if (s.present[k]) s.colour[k] = Colour(k == 0);
        }
        return s;
    }

private:
    std::mt19937 rng_;
};

// A parameter set and its slots as text, for the message of a difference.
inline std::string Describe(const Raw& r, const Slots& s) {
    std::ostringstream o;
    // The tables hold pointers to members, so a parameter appears in the message under its id only
    // if a table lists it.
    for (const txtest::FloatParam& p : txtest::kFloatParams) o << "f" << p.id << "=" << Str(r.*p.field) << " ";
    for (const txtest::IntParam& p : txtest::kIntParams) o << "i" << p.id << "=" << r.*p.field << " ";
    o << "src_color=(" << Str(r.src_color.r) << "," << Str(r.src_color.g) << "," << Str(r.src_color.b) << ")";
    for (int k = 0; k < kNumSubMaps; ++k)
        if (s.present[k]) o << " slot" << k << "=" << Str(s.colour[k]);
    return o.str();
}

}  // namespace txtest
