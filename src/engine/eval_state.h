// The evaluation state: every parameter a sample needs, read once per time, converted into the
// units the pipeline computes in, and summarised into stage flags.
#pragma once
#include "src/engine/rows/row_kernel.h"
#include "src/params/map_slots.h"
#include "platform/core/color.h"
#include "platform/core/time.h"

class IParamBlock2;
class Texmap;

// Invert, mono and clamp with normalisation: the same fields for the pre- and the post-process.
struct ToneStage {
    int invert = 0;
    int mono = 0;
    int clamp_on = 0;
    int clamp_norm = 0;
    float clamp_min = 0.0f;  // colour units, never above clamp_max after preparation
    float clamp_max = 0.0f;
    AColor norm_base;        // clamp_min in all four channels
    float norm_scale = 0.0f;
};

// Hue, saturation and lightness or value, each with an offset and a gain.
struct HueStage {
    int on = 0;
    float hue_off = 0.0f;   // turns
    float hue_gain = 0.0f;  // turns added to the hue; identity 0
    float sat_off = 0.0f;   // fraction
    float sat_gain = 0.0f;  // factor, identity 1
    float lv_off = 0.0f;    // lightness (HSL) or value (HSV) offset, fraction
    float lv_gain = 0.0f;   // factor, identity 1
};

struct EvalState {
    Color src_color;
    int pre_on = 0;
    float contrast = 0.0f;    // fraction, negated when pre.invert is on
    float brightness = 0.0f;  // fraction
    float gamma = 0.0f;       // exponent
    ToneStage pre;
    int pre_unmultiply = 0;
    int pre_multiply = 0;
    HueStage hsl;
    HueStage hsv;
    int rgba_on = 0;
    float red_off = 0.0f, red_gain = 0.0f;
    float green_off = 0.0f, green_gain = 0.0f;
    float blue_off = 0.0f, blue_gain = 0.0f;
    float alpha_off = 0.0f, alpha_gain = 0.0f;
    int red_chan = 0, green_chan = 0, blue_chan = 0, alpha_chan = 0;  // ChannelSource, clamped into the sixteen
    int post_on = 0;
    ToneStage post;
    int old_file_mode = 0;

    // Decided once per preparation, so that a sample tests one flag instead of the values behind it.
    // Whether each stage runs at all: a stage that is off costs a sample one test.
    int pre_active = 0;   // pre_on
    int hsl_active = 0;   // hsl_on and hsl_changes: a switched-on adjustment that changes nothing is
                          // skipped, so it neither evaluates its maps nor makes the colour opaque
    int hsv_active = 0;   // hsv_on and hsv_changes, likewise
    int rgba_active = 0;  // rgba_on
    int post_active = 0;  // post_on
    // Whether the brightness/contrast step (which is also the pre-process invert) runs. At brightness
    // 0 and contrast 1 it is skipped, so that the default pre-process returns the colour exactly: the
    // step itself would round values near 0 on the way through x - 0.5.
    int bc_active = 0;
    int gamma_active = 0;  // the power step runs: gamma is not 1
    // An HSL value is off its identity or an HSL map is present: the adjustment would change the colour.
    int hsl_changes = 0;
    // The HSL values of the working colour are computed: for the adjustment, or because a channel
    // selector reads one of them, whether or not the adjustment is on.
    int hsl_needed = 0;
    int hsv_changes = 0;  // as hsl_changes, for the HSV adjustment
    int hsv_needed = 0;   // as hsl_needed, for the HSV values

    // The steps a row of samples runs, chosen from the flags above.
    RowKernel kernel;
};

// Brings `state` up to date for time t unless `validity` already contains t, then narrows `valid`
// to `validity`. Reads the block, updates each present sub-map, converts and derives the flags.
void UpdateEvalState(EvalState& state, Interval& validity, IParamBlock2& pb, Texmap* const subMaps[kNumSubMaps],
                     TimeValue t, Interval& valid);
