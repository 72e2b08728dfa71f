#include "params/tintrix_params.h"

#include "host/tintrix_desc.h"
#include "resource.h"
#include "ui/tx_dlgproc.h"

namespace {

constexpr float kLow = -1.0e30f;  // the declared range of an unbounded value
constexpr float kHigh = 1.0e30f;
constexpr int kMapFlags = P_OWNERS_REF + P_NO_AUTO_LABELS;

ParamDef Spinner(ParamID id, const char* name, int display, float def, int edit, int spin, float scale) {
    return ParamDef(id, name, TYPE_FLOAT, P_ANIMATABLE, display)
        .p_default(def)
        .p_range(kLow, kHigh)
        .p_ui(TYPE_SPINNER, EDITTYPE_FLOAT, edit, spin, scale);
}

ParamDef Check(ParamID id, const char* name, int display, int def, int ctrl) {
    return ParamDef(id, name, TYPE_BOOL, 0, display).p_default(def).p_ui(TYPE_SINGLECHEKBOX, ctrl);
}

ParamDef Channel(ParamID id, const char* name, int display, int def) {
    return ParamDef(id, name, TYPE_INT, 0, display).p_default(def).p_range(0, 16);
}

ParamDef MapButton(ParamID id, const char* name, int flags, int display, int subtexno, int ctrl) {
    return ParamDef(id, name, TYPE_TEXMAP, flags, display)
        .p_refno(subtexno + 1)
        .p_subtexno(subtexno)
        .p_ui(TYPE_TEXMAPBUTTON, ctrl);
}

std::vector<ParamDef> Definitions() {
    return {
        // Source and options
        ParamDef(tx_src_color, "src_color", TYPE_RGBA, P_ANIMATABLE, IDS_SRC_COLOR)
            .p_default(Color(1.0f, 0.0f, 0.0f))
            .p_ui(TYPE_COLORSWATCH, IDC_SRC_COLOR),

        // RGB pre-process
        Check(tx_pre_on, "pre_on", IDS_PRE_ON, 1, IDC_PRE_ON)
            .p_enable_ctrls({tx_brightness, tx_contrast, tx_gamma, tx_pre_unmultiply, tx_pre_clamp_on,
                             tx_pre_invert, tx_pre_mono}),
        Spinner(tx_brightness, "brightness", IDS_BRIGHTNESS, 0.0f, IDC_BRIGHTNESS_EDIT, IDC_BRIGHTNESS_SPIN, 0.1f),
        Spinner(tx_contrast, "contrast", IDS_CONTRAST, 100.0f, IDC_CONTRAST_EDIT, IDC_CONTRAST_SPIN, 0.1f),
        Spinner(tx_gamma, "gamma", IDS_GAMMA, 1.0f, IDC_GAMMA_EDIT, IDC_GAMMA_SPIN, 0.01f).p_range(0.01f, 10.0f),
        Check(tx_pre_unmultiply, "pre_unmultiply", IDS_PRE_UNMULTIPLY, 0, IDC_PRE_UNMULTIPLY),
        Check(tx_pre_clamp_on, "pre_clamp_on", IDS_PRE_CLAMP_ON, 0, IDC_PRE_CLAMP_ON)
            .p_enable_ctrls({tx_pre_clamp_min, tx_pre_clamp_max, tx_pre_clamp_norm}),
        Spinner(tx_pre_clamp_min, "pre_clamp_min", IDS_PRE_CLAMP_MIN, 0.0f, IDC_PRE_CLAMP_MIN_EDIT,
                IDC_PRE_CLAMP_MIN_SPIN, 0.01f),
        Spinner(tx_pre_clamp_max, "pre_clamp_max", IDS_PRE_CLAMP_MAX, 1.0f, IDC_PRE_CLAMP_MAX_EDIT,
                IDC_PRE_CLAMP_MAX_SPIN, 0.01f),
        Check(tx_pre_clamp_norm, "pre_clamp_norm", IDS_PRE_CLAMP_NORM, 0, IDC_PRE_CLAMP_NORM),
        Check(tx_pre_invert, "pre_invert", IDS_PRE_INVERT, 0, IDC_PRE_INVERT),
        Check(tx_pre_mono, "pre_mono", IDS_PRE_MONO, 0, IDC_PRE_MONO),

        // HSL adjustment
        Check(tx_hsl_on, "hsl_on", IDS_HSL_ON, 0, IDC_HSL_ON)
            .p_enable_ctrls({tx_hsl_hue_off, tx_hsl_hue_gain, tx_hsl_sat_off, tx_hsl_sat_gain, tx_hsl_light_off,
                             tx_hsl_light_gain, tx_hsl_hue_gain_tex, tx_hsl_sat_off_tex, tx_hsl_sat_gain_tex,
                             tx_hsl_light_off_tex, tx_hsl_light_gain_tex}),
        Spinner(tx_hsl_hue_off, "hsl_hue_off", IDS_HSL_HUE_OFF, 0.0f, IDC_HSL_HUE_OFF_EDIT, IDC_HSL_HUE_OFF_SPIN, 0.1f),
        Spinner(tx_hsl_hue_gain, "hsl_hue_gain", IDS_HSL_HUE_GAIN, 0.0f, IDC_HSL_HUE_GAIN_EDIT, IDC_HSL_HUE_GAIN_SPIN,
                0.1f),
        Spinner(tx_hsl_sat_off, "hsl_sat_off", IDS_HSL_SAT_OFF, 0.0f, IDC_HSL_SAT_OFF_EDIT, IDC_HSL_SAT_OFF_SPIN, 0.1f),
        Spinner(tx_hsl_sat_gain, "hsl_sat_gain", IDS_HSL_SAT_GAIN, 100.0f, IDC_HSL_SAT_GAIN_EDIT,
                IDC_HSL_SAT_GAIN_SPIN, 0.1f),
        Spinner(tx_hsl_light_off, "hsl_light_off", IDS_HSL_LIGHT_OFF, 0.0f, IDC_HSL_LIGHT_OFF_EDIT,
                IDC_HSL_LIGHT_OFF_SPIN, 0.1f),
        Spinner(tx_hsl_light_gain, "hsl_light_gain", IDS_HSL_LIGHT_GAIN, 100.0f, IDC_HSL_LIGHT_GAIN_EDIT,
                IDC_HSL_LIGHT_GAIN_SPIN, 0.1f),

        // HSV adjustment
        Check(tx_hsv_on, "hsv_on", IDS_HSV_ON, 0, IDC_HSV_ON)
            .p_enable_ctrls({tx_hsv_hue_off, tx_hsv_hue_gain, tx_hsv_sat_off, tx_hsv_sat_gain, tx_hsv_val_off,
                             tx_hsv_val_gain, tx_hsv_hue_gain_tex, tx_hsv_sat_off_tex, tx_hsv_sat_gain_tex,
                             tx_hsv_val_off_tex, tx_hsv_val_gain_tex}),
        Spinner(tx_hsv_hue_off, "hsv_hue_off", IDS_HSV_HUE_OFF, 0.0f, IDC_HSV_HUE_OFF_EDIT, IDC_HSV_HUE_OFF_SPIN, 0.1f),
        Spinner(tx_hsv_hue_gain, "hsv_hue_gain", IDS_HSV_HUE_GAIN, 0.0f, IDC_HSV_HUE_GAIN_EDIT, IDC_HSV_HUE_GAIN_SPIN,
                0.1f),
        Spinner(tx_hsv_sat_off, "hsv_sat_off", IDS_HSV_SAT_OFF, 0.0f, IDC_HSV_SAT_OFF_EDIT, IDC_HSV_SAT_OFF_SPIN, 0.1f),
        Spinner(tx_hsv_sat_gain, "hsv_sat_gain", IDS_HSV_SAT_GAIN, 100.0f, IDC_HSV_SAT_GAIN_EDIT,
                IDC_HSV_SAT_GAIN_SPIN, 0.1f),
        Spinner(tx_hsv_val_off, "hsv_val_off", IDS_HSV_VAL_OFF, 0.0f, IDC_HSV_VAL_OFF_EDIT, IDC_HSV_VAL_OFF_SPIN, 0.1f),
        Spinner(tx_hsv_val_gain, "hsv_val_gain", IDS_HSV_VAL_GAIN, 100.0f, IDC_HSV_VAL_GAIN_EDIT,
                IDC_HSV_VAL_GAIN_SPIN, 0.1f),

        // RGBA channel mapping
        Check(tx_rgba_on, "rgba_on", IDS_RGBA_ON, 0, IDC_RGBA_ON)
            .p_enable_ctrls({tx_red_off, tx_red_gain, tx_green_off, tx_green_gain, tx_blue_off, tx_blue_gain,
                             tx_alpha_off, tx_alpha_gain, tx_pre_multiply, tx_red_off_tex, tx_red_gain_tex,
                             tx_green_off_tex, tx_green_gain_tex, tx_blue_off_tex, tx_blue_gain_tex,
                             tx_alpha_off_tex, tx_alpha_gain_tex}),
        Spinner(tx_red_off, "red_off", IDS_RED_OFF, 0.0f, IDC_RED_OFF_EDIT, IDC_RED_OFF_SPIN, 0.1f),
        Spinner(tx_red_gain, "red_gain", IDS_RED_GAIN, 100.0f, IDC_RED_GAIN_EDIT, IDC_RED_GAIN_SPIN, 0.1f),
        Spinner(tx_green_off, "green_off", IDS_GREEN_OFF, 0.0f, IDC_GREEN_OFF_EDIT, IDC_GREEN_OFF_SPIN, 0.1f),
        Spinner(tx_green_gain, "green_gain", IDS_GREEN_GAIN, 100.0f, IDC_GREEN_GAIN_EDIT, IDC_GREEN_GAIN_SPIN, 0.1f),
        Spinner(tx_blue_off, "blue_off", IDS_BLUE_OFF, 0.0f, IDC_BLUE_OFF_EDIT, IDC_BLUE_OFF_SPIN, 0.1f),
        Spinner(tx_blue_gain, "blue_gain", IDS_BLUE_GAIN, 100.0f, IDC_BLUE_GAIN_EDIT, IDC_BLUE_GAIN_SPIN, 0.1f),
        Spinner(tx_alpha_off, "alpha_off", IDS_ALPHA_OFF, 0.0f, IDC_ALPHA_OFF_EDIT, IDC_ALPHA_OFF_SPIN, 0.1f),
        Spinner(tx_alpha_gain, "alpha_gain", IDS_ALPHA_GAIN, 100.0f, IDC_ALPHA_GAIN_EDIT, IDC_ALPHA_GAIN_SPIN, 0.1f),
        Channel(tx_red_chan, "red_chan", IDS_RED_CHAN, 0),
        Channel(tx_green_chan, "green_chan", IDS_GREEN_CHAN, 1),
        Channel(tx_blue_chan, "blue_chan", IDS_BLUE_CHAN, 2),
        Channel(tx_alpha_chan, "alpha_chan", IDS_ALPHA_CHAN, 8),
        Check(tx_pre_multiply, "pre_multiply", IDS_PRE_MULTIPLY, 0, IDC_PRE_MULTIPLY),
        ParamDef(tx_unused_19, "", TYPE_BOOL, 0, IDS_UNUSED_19).p_default(0),

        // RGB post-process
        Check(tx_post_on, "post_on", IDS_POST_ON, 0, IDC_POST_ON)
            .p_enable_ctrls({tx_post_clamp_on, tx_post_invert, tx_post_mono}),
        Check(tx_post_clamp_on, "post_clamp_on", IDS_POST_CLAMP_ON, 0, IDC_POST_CLAMP_ON)
            .p_enable_ctrls({tx_post_clamp_min, tx_post_clamp_max, tx_post_clamp_norm}),
        Spinner(tx_post_clamp_min, "post_clamp_min", IDS_POST_CLAMP_MIN, 0.0f, IDC_POST_CLAMP_MIN_EDIT,
                IDC_POST_CLAMP_MIN_SPIN, 0.01f),
        Spinner(tx_post_clamp_max, "post_clamp_max", IDS_POST_CLAMP_MAX, 1.0f, IDC_POST_CLAMP_MAX_EDIT,
                IDC_POST_CLAMP_MAX_SPIN, 0.01f),
        Check(tx_post_clamp_norm, "post_clamp_norm", IDS_POST_CLAMP_NORM, 0, IDC_POST_CLAMP_NORM),
        Check(tx_post_invert, "post_invert", IDS_POST_INVERT, 0, IDC_POST_INVERT),
        Check(tx_post_mono, "post_mono", IDS_POST_MONO, 0, IDC_POST_MONO),

        // Maps: slot k lives in the owner's reference k + 1
        MapButton(tx_src_tex, "src_tex", P_OWNERS_REF, IDS_SRC_TEX, 0, IDC_SRC_TEX),
        MapButton(tx_hsv_sat_off_tex, "hsv_sat_off_tex", kMapFlags, IDS_HSV_SAT_OFF_TEX, 1, IDC_HSV_SAT_OFF_TEX),
        MapButton(tx_hsv_val_off_tex, "hsv_val_off_tex", kMapFlags, IDS_HSV_VAL_OFF_TEX, 2, IDC_HSV_VAL_OFF_TEX),
        MapButton(tx_hsv_hue_gain_tex, "hsv_hue_gain_tex", kMapFlags, IDS_HSV_HUE_GAIN_TEX, 3, IDC_HSV_HUE_GAIN_TEX),
        MapButton(tx_hsv_sat_gain_tex, "hsv_sat_gain_tex", kMapFlags, IDS_HSV_SAT_GAIN_TEX, 4, IDC_HSV_SAT_GAIN_TEX),
        MapButton(tx_hsv_val_gain_tex, "hsv_val_gain_tex", kMapFlags, IDS_HSV_VAL_GAIN_TEX, 5, IDC_HSV_VAL_GAIN_TEX),
        MapButton(tx_hsl_sat_off_tex, "hsl_sat_off_tex", kMapFlags, IDS_HSL_SAT_OFF_TEX, 14, IDC_HSL_SAT_OFF_TEX),
        MapButton(tx_hsl_light_off_tex, "hsl_light_off_tex", kMapFlags, IDS_HSL_LIGHT_OFF_TEX, 15,
                  IDC_HSL_LIGHT_OFF_TEX),
        MapButton(tx_hsl_hue_gain_tex, "hsl_hue_gain_tex", kMapFlags, IDS_HSL_HUE_GAIN_TEX, 16, IDC_HSL_HUE_GAIN_TEX),
        MapButton(tx_hsl_sat_gain_tex, "hsl_sat_gain_tex", kMapFlags, IDS_HSL_SAT_GAIN_TEX, 17, IDC_HSL_SAT_GAIN_TEX),
        MapButton(tx_hsl_light_gain_tex, "hsl_light_gain_tex", kMapFlags, IDS_HSL_LIGHT_GAIN_TEX, 18,
                  IDC_HSL_LIGHT_GAIN_TEX),
        MapButton(tx_red_off_tex, "red_off_tex", kMapFlags, IDS_RED_OFF_TEX, 6, IDC_RED_OFF_TEX),
        MapButton(tx_green_off_tex, "green_off_tex", kMapFlags, IDS_GREEN_OFF_TEX, 7, IDC_GREEN_OFF_TEX),
        MapButton(tx_blue_off_tex, "blue_off_tex", kMapFlags, IDS_BLUE_OFF_TEX, 8, IDC_BLUE_OFF_TEX),
        MapButton(tx_alpha_off_tex, "alpha_off_tex", kMapFlags, IDS_ALPHA_OFF_TEX, 12, IDC_ALPHA_OFF_TEX),
        MapButton(tx_red_gain_tex, "red_gain_tex", kMapFlags, IDS_RED_GAIN_TEX, 9, IDC_RED_GAIN_TEX),
        MapButton(tx_green_gain_tex, "green_gain_tex", kMapFlags, IDS_GREEN_GAIN_TEX, 10, IDC_GREEN_GAIN_TEX),
        MapButton(tx_blue_gain_tex, "blue_gain_tex", kMapFlags, IDS_BLUE_GAIN_TEX, 11, IDC_BLUE_GAIN_TEX),
        MapButton(tx_alpha_gain_tex, "alpha_gain_tex", kMapFlags, IDS_ALPHA_GAIN_TEX, 13, IDC_ALPHA_GAIN_TEX),

        ParamDef(tx_old_file_mode, "old_file_mode", TYPE_BOOL, 0, IDS_OLD_FILE_MODE)
            .p_default(0)
            .p_ui(TYPE_SINGLECHEKBOX, IDC_OLD_FILE_MODE),
    };
}

// Built during static initialisation, after the class descriptor, with which it registers itself.
ParamBlockDesc2 tintrixParamBlk(
    ParamBlockHeader{tintrix_params, "parameters", 0, &GetTintrixDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, 0,
                     IDD_TINTRIX, IDS_PARAMS, 0, 0, GetTXDlgProc()},
    Definitions());

}  // namespace

ParamBlockDesc2& TintrixParamBlockDesc() { return tintrixParamBlk; }
