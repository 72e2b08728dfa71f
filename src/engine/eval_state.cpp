#include "engine/eval_state.h"

#include "params/tintrix_params.h"
#include "platform/pblock.h"
#include "platform/texmap.h"

namespace {

int ClampChannel(int c) { return c < 0 ? 0 : (c > 15 ? 15 : c); }

void PrepareClamp(ToneStage& s) {
    if (s.clamp_min > s.clamp_max) {
        float m = s.clamp_min;
        s.clamp_min = s.clamp_max;
        s.clamp_max = m;
    }
    s.norm_base = AColor(s.clamp_min, s.clamp_min, s.clamp_min, s.clamp_min);
    s.norm_scale = s.clamp_max == s.clamp_min ? 1.0f : 1.0f / (s.clamp_max - s.clamp_min);
}

// Differs, or either is NaN.
bool Ne(float a, float b) { return !(a == b); }

int HueStageChanges(const HueStage& h) {
    return Ne(h.hue_off, 0.0f) || Ne(h.hue_gain, 0.0f) || Ne(h.sat_off, 0.0f) || Ne(h.sat_gain, 1.0f) ||
           Ne(h.lv_off, 0.0f) || Ne(h.lv_gain, 1.0f);
}

bool AnyChannelIn(const EvalState& s, int a, int b, int c) {
    for (int ch : {s.red_chan, s.green_chan, s.blue_chan, s.alpha_chan})
        if (ch == a || ch == b || ch == c) return true;
    return false;
}

void ReadParameters(EvalState& s, IParamBlock2& pb, TimeValue t, Interval& iv) {
    pb.GetValue(tx_src_color, t, s.src_color, iv);
    pb.GetValue(tx_pre_on, t, s.pre_on, iv);
    pb.GetValue(tx_contrast, t, s.contrast, iv);
    pb.GetValue(tx_brightness, t, s.brightness, iv);
    pb.GetValue(tx_gamma, t, s.gamma, iv);
    pb.GetValue(tx_pre_invert, t, s.pre.invert, iv);
    pb.GetValue(tx_pre_mono, t, s.pre.mono, iv);
    pb.GetValue(tx_pre_clamp_on, t, s.pre.clamp_on, iv);
    pb.GetValue(tx_pre_clamp_norm, t, s.pre.clamp_norm, iv);
    pb.GetValue(tx_pre_clamp_min, t, s.pre.clamp_min, iv);
    pb.GetValue(tx_pre_clamp_max, t, s.pre.clamp_max, iv);
    pb.GetValue(tx_pre_unmultiply, t, s.pre_unmultiply, iv);
    pb.GetValue(tx_pre_multiply, t, s.pre_multiply, iv);

    pb.GetValue(tx_hsl_on, t, s.hsl.on, iv);
    pb.GetValue(tx_hsl_hue_off, t, s.hsl.hue_off, iv);
    pb.GetValue(tx_hsl_hue_gain, t, s.hsl.hue_gain, iv);
    pb.GetValue(tx_hsl_sat_off, t, s.hsl.sat_off, iv);
    pb.GetValue(tx_hsl_sat_gain, t, s.hsl.sat_gain, iv);
    pb.GetValue(tx_hsl_light_off, t, s.hsl.lv_off, iv);
    pb.GetValue(tx_hsl_light_gain, t, s.hsl.lv_gain, iv);

    pb.GetValue(tx_hsv_on, t, s.hsv.on, iv);
    pb.GetValue(tx_hsv_hue_off, t, s.hsv.hue_off, iv);
    pb.GetValue(tx_hsv_hue_gain, t, s.hsv.hue_gain, iv);
    pb.GetValue(tx_hsv_sat_off, t, s.hsv.sat_off, iv);
    pb.GetValue(tx_hsv_sat_gain, t, s.hsv.sat_gain, iv);
    pb.GetValue(tx_hsv_val_off, t, s.hsv.lv_off, iv);
    pb.GetValue(tx_hsv_val_gain, t, s.hsv.lv_gain, iv);

    pb.GetValue(tx_rgba_on, t, s.rgba_on, iv);
    pb.GetValue(tx_red_off, t, s.red_off, iv);
    pb.GetValue(tx_red_gain, t, s.red_gain, iv);
    pb.GetValue(tx_green_off, t, s.green_off, iv);
    pb.GetValue(tx_green_gain, t, s.green_gain, iv);
    pb.GetValue(tx_blue_off, t, s.blue_off, iv);
    pb.GetValue(tx_blue_gain, t, s.blue_gain, iv);
    pb.GetValue(tx_alpha_off, t, s.alpha_off, iv);
    pb.GetValue(tx_alpha_gain, t, s.alpha_gain, iv);
    pb.GetValue(tx_red_chan, t, s.red_chan, iv);
    pb.GetValue(tx_green_chan, t, s.green_chan, iv);
    pb.GetValue(tx_blue_chan, t, s.blue_chan, iv);
    pb.GetValue(tx_alpha_chan, t, s.alpha_chan, iv);

    pb.GetValue(tx_post_on, t, s.post_on, iv);
    pb.GetValue(tx_post_invert, t, s.post.invert, iv);
    pb.GetValue(tx_post_mono, t, s.post.mono, iv);
    pb.GetValue(tx_post_clamp_on, t, s.post.clamp_on, iv);
    pb.GetValue(tx_post_clamp_norm, t, s.post.clamp_norm, iv);
    pb.GetValue(tx_post_clamp_min, t, s.post.clamp_min, iv);
    pb.GetValue(tx_post_clamp_max, t, s.post.clamp_max, iv);
    pb.GetValue(tx_old_file_mode, t, s.old_file_mode, iv);
}

void Convert(EvalState& s) {
    s.brightness = s.brightness * 0.01f;
    s.contrast = s.contrast * (s.pre.invert ? -0.01f : 0.01f);
    for (HueStage* h : {&s.hsl, &s.hsv}) {
        h->hue_off = h->hue_off / 360.0f;
        h->hue_gain = h->hue_gain / 360.0f;
        h->sat_off = h->sat_off * 0.01f;
        h->sat_gain = h->sat_gain * 0.01f;
        h->lv_off = h->lv_off * 0.01f;
        h->lv_gain = h->lv_gain * 0.01f;
    }
    for (float* f : {&s.red_off, &s.red_gain, &s.green_off, &s.green_gain, &s.blue_off, &s.blue_gain,
                     &s.alpha_off, &s.alpha_gain})
        *f = *f * 0.01f;
    PrepareClamp(s.pre);
    PrepareClamp(s.post);
}

void DeriveFlags(EvalState& s, Texmap* const subMaps[kNumSubMaps]) {
    s.bc_active = Ne(s.brightness, 0.0f) || Ne(s.contrast, 1.0f);
    s.gamma_active = Ne(s.gamma, 1.0f);
    s.hsl_changes = HueStageChanges(s.hsl) || subMaps[slot_hsl_hue_gain] || subMaps[slot_hsl_sat_off] ||
                    subMaps[slot_hsl_sat_gain] || subMaps[slot_hsl_light_off] || subMaps[slot_hsl_light_gain];
    s.hsv_changes = HueStageChanges(s.hsv) || subMaps[slot_hsv_hue_gain] || subMaps[slot_hsv_sat_off] ||
                    subMaps[slot_hsv_sat_gain] || subMaps[slot_hsv_val_off] || subMaps[slot_hsv_val_gain];
    s.pre_active = s.pre_on;
    s.hsl_active = s.hsl.on && s.hsl_changes;
    s.hsv_active = s.hsv.on && s.hsv_changes;
    s.rgba_active = s.rgba_on;
    s.post_active = s.post_on;
    s.hsl_needed = s.hsl_changes || AnyChannelIn(s, 10, 11, 12);
    s.hsv_needed = s.hsv_changes || AnyChannelIn(s, 13, 14, 15);
}

}  // namespace

void UpdateEvalState(EvalState& s, Interval& validity, IParamBlock2& pb, Texmap* const subMaps[kNumSubMaps],
                     TimeValue t, Interval& valid) {
    if (!validity.InInterval(t)) {
        validity = FOREVER;
        ReadParameters(s, pb, t, validity);
        s.red_chan = ClampChannel(s.red_chan);
        s.green_chan = ClampChannel(s.green_chan);
        s.blue_chan = ClampChannel(s.blue_chan);
        s.alpha_chan = ClampChannel(s.alpha_chan);
        for (int k = 0; k < kNumSubMaps; ++k)
            if (subMaps[k]) subMaps[k]->Update(t, validity);
        Convert(s);
        DeriveFlags(s, subMaps);
    }
    valid &= validity;
}
