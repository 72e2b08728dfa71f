#include "src/engine/eval_state.h"

#include <variant>
#include "src/params/channel_source.h"
#include "src/params/param_table.h"
#include "src/params/tintrix_params.h"
#include "platform/pblock/pblock.h"
#include "platform/render/texmap.h"

namespace {

// What a stored value is in, and so what Convert does to it. The block keeps what the user types;
// the pipeline computes in fractions, factors and turns.
enum class Unit {
    none,              // used as stored: flags, channel selections, gamma, clamp bounds, the swatch
    percent,           // times 0.01: offsets become fractions, gains factors (100 becomes 1)
    degrees,           // divided by 360: hue offsets and gains become turns
    contrast_percent,  // percent, and negated while pre_invert is on: that sign is the whole invert
};

// Where a parameter's value lands in the state. Flags and channel selections are read as integers,
// the swatch as a colour, everything else as a float.
using FieldRef = std::variant<int*, float*, Color*>;

struct StateField {
    ParamID id;
    FieldRef (*at)(EvalState&);
    Unit unit;
};

#define TX_FIELD(stem, field, unit) {tx_##stem, [](EvalState& s) -> FieldRef { return &s.field; }, Unit::unit},
#define TX_SWATCH(stem, STEM, id, def, field) TX_FIELD(stem, field, none)
#define TX_SWITCH(stem, STEM, id, def, field, enables) TX_FIELD(stem, field, none)
#define TX_SPINNER(stem, STEM, id, def, range, scale, field, unit) TX_FIELD(stem, field, unit)
#define TX_CHANNEL(stem, STEM, id, def, range, field) TX_FIELD(stem, field, none)
#define TX_NOT_READ(...)

// Every parameter but the maps (the engine takes those from the owner's references) and the unnamed
// value of the oldest layout, which nothing reads.
constexpr StateField kStateFields[] = {
    TX_PARAMETERS(TX_SWATCH, TX_SWITCH, TX_SPINNER, TX_CHANNEL, TX_NOT_READ, TX_NOT_READ)};

#undef TX_FIELD
#undef TX_SWATCH
#undef TX_SWITCH
#undef TX_SPINNER
#undef TX_CHANNEL
#undef TX_NOT_READ

// The block allows one more than the last source; a selection outside the sixteen reads the nearest.
int ClampChannel(int c) {
    return c < kFirstChannelSource ? kFirstChannelSource : (c > kLastChannelSource ? kLastChannelSource : c);
}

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

bool AnyMapIn(Texmap* const subMaps[kNumSubMaps], const HueStageSlots& k) {
    return subMaps[k.hueGain] || subMaps[k.satGain] || subMaps[k.satOff] || subMaps[k.lvGain] || subMaps[k.lvOff];
}

bool AnyChannelIn(const EvalState& s, ChannelSource a, ChannelSource b, ChannelSource c) {
    for (int ch : {s.red_chan, s.green_chan, s.blue_chan, s.alpha_chan})
        if (ch == a || ch == b || ch == c) return true;
    return false;
}

void ReadParameters(EvalState& s, IParamBlock2& pb, TimeValue t, Interval& iv) {
    for (const StateField& f : kStateFields)
        std::visit([&](auto* value) { pb.GetValue(f.id, t, *value, iv); }, f.at(s));
}

// Only floats carry a unit. The constants are single precision, so that 100 percent is exactly 1.
void Convert(EvalState& s) {
    for (const StateField& f : kStateFields) {
        FieldRef ref = f.at(s);
        float* const* value = std::get_if<float*>(&ref);
        if (!value) continue;
        float& x = **value;
        switch (f.unit) {
            case Unit::none: break;
            case Unit::percent: x = x * 0.01f; break;
            case Unit::degrees: x = x / 360.0f; break;
            case Unit::contrast_percent: x = x * (s.pre.invert ? -0.01f : 0.01f); break;
        }
    }
    PrepareClamp(s.pre);
    PrepareClamp(s.post);
}

void DeriveFlags(EvalState& s, Texmap* const subMaps[kNumSubMaps]) {
    s.bc_active = Ne(s.brightness, 0.0f) || Ne(s.contrast, 1.0f);
    s.gamma_active = Ne(s.gamma, 1.0f);
    s.hsl_changes = HueStageChanges(s.hsl) || AnyMapIn(subMaps, kHslSlots);
    s.hsv_changes = HueStageChanges(s.hsv) || AnyMapIn(subMaps, kHsvSlots);
    s.pre_active = s.pre_on;
    s.hsl_active = s.hsl.on && s.hsl_changes;
    s.hsv_active = s.hsv.on && s.hsv_changes;
    s.rgba_active = s.rgba_on;
    s.post_active = s.post_on;
    s.hsl_needed = s.hsl_changes || AnyChannelIn(s, chan_hsl_hue, chan_hsl_sat, chan_hsl_light);
    s.hsv_needed = s.hsv_changes || AnyChannelIn(s, chan_hsv_hue, chan_hsv_sat, chan_hsv_val);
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
        s.kernel = ChooseRowKernel(s, subMaps);
    }
    valid &= validity;
}
