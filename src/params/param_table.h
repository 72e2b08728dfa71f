// Every parameter of the block, each in one row, in the order the block declares them. The enum of
// ids, the block's definitions (scripting name, display string, default, range, control binding,
// sub-map slot, enable list), the sub-map slots' numbers, names and roles (map_slots.h), the engine's reading of the block into its prepared state and the
// conversion into the units it computes in, and the rollout's channel combo boxes all expand from here.
// Adding a parameter is a row here, plus its display string and control in the resource script.
//
// A row names the parameter by its scripting name (`stem`) and once more in capitals (`STEM`), the
// spelling of its resource ids, which the preprocessor cannot derive: tx_<stem> is the id's name,
// IDS_<STEM> its display string, IDC_<STEM> its control (IDC_<STEM>_EDIT and _SPIN for a spinner).
// Then come the id and what the kind needs. The kinds, each with the type, flags and control that
// every row of it shares:
//
//   SWATCH (stem, STEM, id, default, field)                 TYPE_RGBA, animatable, colour swatch
//   SWITCH (stem, STEM, id, default, field, enables)        TYPE_BOOL, check box; `enables` are the
//                                                           parameters whose controls it enables
//   SPINNER(stem, STEM, id, default, range, scale, field, unit)
//                                                           TYPE_FLOAT, animatable, edit and spinner
//                                                           stepping by `scale`
//   CHANNEL(stem, STEM, id, default, range, field)          TYPE_INT, a ChannelSource; no bound
//                                                           control, the rollout fills its list
//   MAP    (stem, STEM, id, slot, name, role, flags)        TYPE_TEXMAP, map button; the map of
//                                                           parameter `stem` (or the source map):
//                                                           scripting name <stem>_tex, sub-map
//                                                           `slot` (slot_<stem>) called `name`,
//                                                           owner's reference slot + 1; `role` is
//                                                           what it modulates (map_slots.h)
//   UNNAMED(stem, STEM, id, default)                        TYPE_BOOL with no scripting name, no
//                                                           display text and no control
//
// A default is one value of the type, (r, g, b) for the swatch; a range is (low, high), the limits
// of the spinner. `field` is the member of EvalState that the value is read into. `unit` is what the
// stored value is in, and so how the engine converts it: percent (times 0.01, into a fraction or a
// factor), degrees (divided by 360, into turns), contrast_percent (percent, negated while pre_invert
// is on) or none. Rows may use the names tx_<stem> of other rows (enable lists) and ChannelSource.
#pragma once

// The declared range of a value with no bounds of its own.
#define TX_UNBOUNDED (-1.0e30f, 1.0e30f)
// The declared range of a channel selector: one more than the last channel source, as blocks have
// always allowed; the engine reads that value as the last source.
#define TX_CHANNEL_RANGE (0, 16)

// Expands each row with the macro of its kind.
#define TX_PARAMETERS(SWATCH, SWITCH, SPINNER, CHANNEL, MAP, UNNAMED)                                                 \
    /* Source */                                                                                                       \
    SWATCH (src_color,       SRC_COLOR,       20, (1.0f, 0.0f, 0.0f), src_color)                                       \
                                                                                                                       \
    /* RGB pre-process */                                                                                              \
    SWITCH (pre_on,          PRE_ON,          63, 1, pre_on,                                                           \
        (tx_brightness, tx_contrast, tx_gamma, tx_pre_unmultiply, tx_pre_clamp_on, tx_pre_invert, tx_pre_mono))        \
    SPINNER(brightness,      BRIGHTNESS,      0,  0.0f,   TX_UNBOUNDED,   0.1f,  brightness,     percent)              \
    SPINNER(contrast,        CONTRAST,        1,  100.0f, TX_UNBOUNDED,   0.1f,  contrast,       contrast_percent)     \
    SPINNER(gamma,           GAMMA,           39, 1.0f,   (0.01f, 10.0f), 0.01f, gamma,          none)                 \
    SWITCH (pre_unmultiply,  PRE_UNMULTIPLY,  55, 0, pre_unmultiply, ())                                               \
    SWITCH (pre_clamp_on,    PRE_CLAMP_ON,    40, 0, pre.clamp_on,                                                     \
        (tx_pre_clamp_min, tx_pre_clamp_max, tx_pre_clamp_norm))                                                       \
    SPINNER(pre_clamp_min,   PRE_CLAMP_MIN,   41, 0.0f,   TX_UNBOUNDED,   0.01f, pre.clamp_min,  none)                 \
    SPINNER(pre_clamp_max,   PRE_CLAMP_MAX,   42, 1.0f,   TX_UNBOUNDED,   0.01f, pre.clamp_max,  none)                 \
    SWITCH (pre_clamp_norm,  PRE_CLAMP_NORM,  43, 0, pre.clamp_norm, ())                                               \
    SWITCH (pre_invert,      PRE_INVERT,      17, 0, pre.invert, ())                                                   \
    SWITCH (pre_mono,        PRE_MONO,        18, 0, pre.mono, ())                                                     \
                                                                                                                       \
    /* HSL adjustment */                                                                                               \
    SWITCH (hsl_on,          HSL_ON,          64, 0, hsl.on,                                                           \
        (tx_hsl_hue_off, tx_hsl_hue_gain, tx_hsl_sat_off, tx_hsl_sat_gain, tx_hsl_light_off, tx_hsl_light_gain,        \
         tx_hsl_hue_gain_tex, tx_hsl_sat_off_tex, tx_hsl_sat_gain_tex, tx_hsl_light_off_tex, tx_hsl_light_gain_tex))   \
    SPINNER(hsl_hue_off,     HSL_HUE_OFF,     49, 0.0f,   TX_UNBOUNDED,   0.1f,  hsl.hue_off,    degrees)              \
    SPINNER(hsl_hue_gain,    HSL_HUE_GAIN,    50, 0.0f,   TX_UNBOUNDED,   0.1f,  hsl.hue_gain,   degrees)              \
    SPINNER(hsl_sat_off,     HSL_SAT_OFF,     51, 0.0f,   TX_UNBOUNDED,   0.1f,  hsl.sat_off,    percent)              \
    SPINNER(hsl_sat_gain,    HSL_SAT_GAIN,    52, 100.0f, TX_UNBOUNDED,   0.1f,  hsl.sat_gain,   percent)              \
    SPINNER(hsl_light_off,   HSL_LIGHT_OFF,   53, 0.0f,   TX_UNBOUNDED,   0.1f,  hsl.lv_off,     percent)              \
    SPINNER(hsl_light_gain,  HSL_LIGHT_GAIN,  54, 100.0f, TX_UNBOUNDED,   0.1f,  hsl.lv_gain,    percent)              \
                                                                                                                       \
    /* HSV adjustment */                                                                                               \
    SWITCH (hsv_on,          HSV_ON,          65, 0, hsv.on,                                                           \
        (tx_hsv_hue_off, tx_hsv_hue_gain, tx_hsv_sat_off, tx_hsv_sat_gain, tx_hsv_val_off, tx_hsv_val_gain,            \
         tx_hsv_hue_gain_tex, tx_hsv_sat_off_tex, tx_hsv_sat_gain_tex, tx_hsv_val_off_tex, tx_hsv_val_gain_tex))       \
    SPINNER(hsv_hue_off,     HSV_HUE_OFF,     2,  0.0f,   TX_UNBOUNDED,   0.1f,  hsv.hue_off,    degrees)              \
    SPINNER(hsv_hue_gain,    HSV_HUE_GAIN,    3,  0.0f,   TX_UNBOUNDED,   0.1f,  hsv.hue_gain,   degrees)              \
    SPINNER(hsv_sat_off,     HSV_SAT_OFF,     4,  0.0f,   TX_UNBOUNDED,   0.1f,  hsv.sat_off,    percent)              \
    SPINNER(hsv_sat_gain,    HSV_SAT_GAIN,    5,  100.0f, TX_UNBOUNDED,   0.1f,  hsv.sat_gain,   percent)              \
    SPINNER(hsv_val_off,     HSV_VAL_OFF,     6,  0.0f,   TX_UNBOUNDED,   0.1f,  hsv.lv_off,     percent)              \
    SPINNER(hsv_val_gain,    HSV_VAL_GAIN,    7,  100.0f, TX_UNBOUNDED,   0.1f,  hsv.lv_gain,    percent)              \
                                                                                                                       \
    /* RGBA channel mapping */                                                                                         \
    SWITCH (rgba_on,         RGBA_ON,         66, 0, rgba_on,                                                          \
        (tx_red_off, tx_red_gain, tx_green_off, tx_green_gain, tx_blue_off, tx_blue_gain, tx_alpha_off, tx_alpha_gain, \
         tx_pre_multiply, tx_red_off_tex, tx_red_gain_tex, tx_green_off_tex, tx_green_gain_tex, tx_blue_off_tex,       \
         tx_blue_gain_tex, tx_alpha_off_tex, tx_alpha_gain_tex))                                                       \
    SPINNER(red_off,         RED_OFF,         8,  0.0f,   TX_UNBOUNDED,   0.1f,  red_off,        percent)              \
    SPINNER(red_gain,        RED_GAIN,        9,  100.0f, TX_UNBOUNDED,   0.1f,  red_gain,       percent)              \
    SPINNER(green_off,       GREEN_OFF,       10, 0.0f,   TX_UNBOUNDED,   0.1f,  green_off,      percent)              \
    SPINNER(green_gain,      GREEN_GAIN,      11, 100.0f, TX_UNBOUNDED,   0.1f,  green_gain,     percent)              \
    SPINNER(blue_off,        BLUE_OFF,        12, 0.0f,   TX_UNBOUNDED,   0.1f,  blue_off,       percent)              \
    SPINNER(blue_gain,       BLUE_GAIN,       13, 100.0f, TX_UNBOUNDED,   0.1f,  blue_gain,      percent)              \
    SPINNER(alpha_off,       ALPHA_OFF,       44, 0.0f,   TX_UNBOUNDED,   0.1f,  alpha_off,      percent)              \
    SPINNER(alpha_gain,      ALPHA_GAIN,      45, 100.0f, TX_UNBOUNDED,   0.1f,  alpha_gain,     percent)              \
    CHANNEL(red_chan,        RED_CHAN,        14, chan_red,      TX_CHANNEL_RANGE, red_chan)                           \
    CHANNEL(green_chan,      GREEN_CHAN,      15, chan_green,    TX_CHANNEL_RANGE, green_chan)                         \
    CHANNEL(blue_chan,       BLUE_CHAN,       16, chan_blue,     TX_CHANNEL_RANGE, blue_chan)                          \
    CHANNEL(alpha_chan,      ALPHA_CHAN,      48, chan_in_alpha, TX_CHANNEL_RANGE, alpha_chan)                         \
    SWITCH (pre_multiply,    PRE_MULTIPLY,    56, 0, pre_multiply, ())                                                 \
    /* The 20th value of the oldest layout: kept so that old scenes convert index for index; nothing */                \
    /* reads it, and it has no name and no control. */                                                                 \
    UNNAMED(unused_19,       UNUSED_19,       19, 0)                                                                   \
                                                                                                                       \
    /* RGB post-process */                                                                                             \
    SWITCH (post_on,         POST_ON,         67, 0, post_on, (tx_post_clamp_on, tx_post_invert, tx_post_mono))        \
    SWITCH (post_clamp_on,   POST_CLAMP_ON,   59, 0, post.clamp_on,                                                    \
        (tx_post_clamp_min, tx_post_clamp_max, tx_post_clamp_norm))                                                    \
    SPINNER(post_clamp_min,  POST_CLAMP_MIN,  60, 0.0f,   TX_UNBOUNDED,   0.01f, post.clamp_min, none)                 \
    SPINNER(post_clamp_max,  POST_CLAMP_MAX,  61, 1.0f,   TX_UNBOUNDED,   0.01f, post.clamp_max, none)                 \
    SWITCH (post_clamp_norm, POST_CLAMP_NORM, 62, 0, post.clamp_norm, ())                                              \
    SWITCH (post_invert,     POST_INVERT,     57, 0, post.invert, ())                                                  \
    SWITCH (post_mono,       POST_MONO,       58, 0, post.mono, ())                                                    \
                                                                                                                       \
    /* Maps: the source, then one per modulated offset or gain */                                                      \
    MAP    (src,            SRC,            21, 0,  "TX Source",   source,      P_OWNERS_REF)                          \
    MAP    (hsv_sat_off,    HSV_SAT_OFF,    22, 1,  "TX HSV SatO", hsv.satOff,  P_OWNERS_REF + P_NO_AUTO_LABELS)       \
    MAP    (hsv_val_off,    HSV_VAL_OFF,    23, 2,  "TX HSV ValO", hsv.lvOff,   P_OWNERS_REF + P_NO_AUTO_LABELS)       \
    MAP    (hsv_hue_gain,   HSV_HUE_GAIN,   24, 3,  "TX HSV HueG", hsv.hueGain, P_OWNERS_REF + P_NO_AUTO_LABELS)       \
    MAP    (hsv_sat_gain,   HSV_SAT_GAIN,   25, 4,  "TX HSV SatG", hsv.satGain, P_OWNERS_REF + P_NO_AUTO_LABELS)       \
    MAP    (hsv_val_gain,   HSV_VAL_GAIN,   26, 5,  "TX HSV ValG", hsv.lvGain,  P_OWNERS_REF + P_NO_AUTO_LABELS)       \
    MAP    (hsl_sat_off,    HSL_SAT_OFF,    27, 14, "TX HSL SatO", hsl.satOff,  P_OWNERS_REF + P_NO_AUTO_LABELS)       \
    MAP    (hsl_light_off,  HSL_LIGHT_OFF,  28, 15, "TX HSL LigO", hsl.lvOff,   P_OWNERS_REF + P_NO_AUTO_LABELS)       \
    MAP    (hsl_hue_gain,   HSL_HUE_GAIN,   29, 16, "TX HSL HueG", hsl.hueGain, P_OWNERS_REF + P_NO_AUTO_LABELS)       \
    MAP    (hsl_sat_gain,   HSL_SAT_GAIN,   30, 17, "TX HSL SatG", hsl.satGain, P_OWNERS_REF + P_NO_AUTO_LABELS)       \
    MAP    (hsl_light_gain, HSL_LIGHT_GAIN, 31, 18, "TX HSL LigG", hsl.lvGain,  P_OWNERS_REF + P_NO_AUTO_LABELS)       \
    MAP    (red_off,        RED_OFF,        32, 6,  "TX R Off.",   rgbaOff[0],  P_OWNERS_REF + P_NO_AUTO_LABELS)       \
    MAP    (green_off,      GREEN_OFF,      34, 7,  "TX G Off.",   rgbaOff[1],  P_OWNERS_REF + P_NO_AUTO_LABELS)       \
    MAP    (blue_off,       BLUE_OFF,       36, 8,  "TX B Off.",   rgbaOff[2],  P_OWNERS_REF + P_NO_AUTO_LABELS)       \
    MAP    (alpha_off,      ALPHA_OFF,      46, 12, "TX A Off.",   rgbaOff[3],  P_OWNERS_REF + P_NO_AUTO_LABELS)       \
    MAP    (red_gain,       RED_GAIN,       33, 9,  "TX R Gain",   rgbaGain[0], P_OWNERS_REF + P_NO_AUTO_LABELS)       \
    MAP    (green_gain,     GREEN_GAIN,     35, 10, "TX G Gain",   rgbaGain[1], P_OWNERS_REF + P_NO_AUTO_LABELS)       \
    MAP    (blue_gain,      BLUE_GAIN,      37, 11, "TX B Gain",   rgbaGain[2], P_OWNERS_REF + P_NO_AUTO_LABELS)       \
    MAP    (alpha_gain,     ALPHA_GAIN,     47, 13, "TX A Gain",   rgbaGain[3], P_OWNERS_REF + P_NO_AUTO_LABELS)       \
                                                                                                                       \
    /* Options */                                                                                                      \
    SWITCH (old_file_mode,   OLD_FILE_MODE,   38, 0, old_file_mode, ())

// Drops the parentheses around a list given as one macro argument.
#define TX_UNPARENTHESISE(...) __VA_ARGS__
