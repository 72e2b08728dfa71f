#include "engine/pipeline.h"

#include <algorithm>
#include <cmath>
#include "engine/colour_spaces.h"
#include "engine/float_to_int.h"
#include "engine/legacy.h"
#include "engine/modulation.h"
#include "engine/row_kernel.h"
#include "params/channel_source.h"

namespace {

inline float WrapHue(float h) {
    h = h - static_cast<float>(TruncToInt(h));
    if (h < 0.0f) h = h + 1.0f;
    return h;
}

inline float Clamp(float x, float lo, float hi) {
    float larger = lo > x ? lo : x;
    if (larger > hi) return hi;
    if (lo > x) return lo;
    return x;
}

inline void ClampAndNormalise(const ToneStage& s, AColor& w) {
    if (!s.clamp_on) return;
    w.r = Clamp(w.r, s.clamp_min, s.clamp_max);
    w.g = Clamp(w.g, s.clamp_min, s.clamp_max);
    w.b = Clamp(w.b, s.clamp_min, s.clamp_max);
    w.a = Clamp(w.a, s.clamp_min, s.clamp_max);
    if (!s.clamp_norm) return;
    w.r = (w.r - s.norm_base.r) * s.norm_scale;
    w.g = (w.g - s.norm_base.g) * s.norm_scale;
    w.b = (w.b - s.norm_base.b) * s.norm_scale;
    w.a = (w.a - s.norm_base.a) * s.norm_scale;
}

inline float BrightnessContrast(float x, float contrast, float brightness) {
    return ((x - 0.5f) * contrast + brightness) + 0.5f;
}

// Inlined into both instantiations of RunStages: as a call it costs the default sample (pre-process on,
// every step idle) a fifth more instructions.
[[gnu::always_inline]] inline void PreProcess(const EvalState& s, float inputIntensity, AColor& w) {
    if (s.pre_unmultiply && w.a != 0.0f) {
        w.r = w.r / w.a;
        w.g = w.g / w.a;
        w.b = w.b / w.a;
    }
    if (s.pre.mono) w.r = w.g = w.b = inputIntensity;
    if (s.gamma_active) {
        w.r = powf(w.r, s.gamma);
        w.g = powf(w.g, s.gamma);
        w.b = powf(w.b, s.gamma);
        w.a = powf(w.a, s.gamma);
    }
    if (s.bc_active) {
        w.r = BrightnessContrast(w.r, s.contrast, s.brightness);
        w.g = BrightnessContrast(w.g, s.contrast, s.brightness);
        w.b = BrightnessContrast(w.b, s.contrast, s.brightness);
        w.a = BrightnessContrast(w.a, s.contrast, s.brightness);
    }
    ClampAndNormalise(s.pre, w);
}

// Hue turned by the modulated gain plus the offset and wrapped; saturation and lightness or value
// scaled and offset.
template <class Triple, class Mod>
void AdjustHueStage(const HueStage& st, const HueStageSlots& slots, float Triple::*lv, Triple& t, Mod& mod) {
    float hueGain = mod(slots.hueGain, st.hue_gain);
    t.h = WrapHue(t.h + (hueGain + st.hue_off));
    float satGain = mod(slots.satGain, st.sat_gain);
    float satOff = mod(slots.satOff, st.sat_off);
    t.s = t.s * satGain + satOff;
    float lvGain = mod(slots.lvGain, st.lv_gain);
    float lvOff = mod(slots.lvOff, st.lv_off);
    t.*lv = t.*lv * lvGain + lvOff;
}

// The values a channel selector can pick, indexed by ChannelSource.
struct ChannelSources {
    const AColor& work;
    const AColor& input;
    float workIntensity;
    float inputIntensity;
    const HSL& hsl;
    const HSV& hsv;

    float operator[](int source) const {
        switch (source) {
            case chan_red: return work.r;
            case chan_green: return work.g;
            case chan_blue: return work.b;
            case chan_alpha: return work.a;
            case chan_intensity: return workIntensity;
            case chan_in_red: return input.r;
            case chan_in_green: return input.g;
            case chan_in_blue: return input.b;
            case chan_in_alpha: return input.a;
            case chan_in_intensity: return inputIntensity;
            case chan_hsl_hue: return hsl.h;
            case chan_hsl_sat: return hsl.s;
            case chan_hsl_light: return hsl.l;
            case chan_hsv_hue: return hsv.h;
            case chan_hsv_sat: return hsv.s;
            case chan_hsv_val:
            default: return hsv.v;  // preparation leaves no selection past the last source
        }
    }
};


// Told the working colour after each stage; for EvalColor it does nothing and compiles away.
struct NoProbe {
    void operator()(ProbeStage, const AColor&) const {}
};

// Everything after the source: the five stages, each only when its flag is set. `mod(slot, value)`
// is the modulated value of a prepared offset or gain, `value` scaled by its slot's map at this
// sample when one is there, so that one sample and a row of samples run the same arithmetic.
template <class Mod, class Probe = NoProbe>
AColor RunStages(const EvalState& s, const AColor& input, Mod& mod, const Probe& probe = {}) {
    // Only pre-process mono and the channel source chan_in_intensity read the source's intensity: its
    // division is done for the samples that need it.
    const bool readsInputIntensity = (s.pre_active && s.pre.mono) || s.rgba_active;
    const float inputIntensity = readsInputIntensity ? Intens(input) : 0.0f;
    AColor work = input;

    if (s.pre_active) PreProcess(s, inputIntensity, work);
    probe(kProbePre, work);

    // An adjustment's result is opaque, whatever alpha the colour had: hue, saturation and lightness
    // or value describe a colour without alpha, and the adjusted colour is made anew from them. The
    // channel mapping's default alpha source, chan_in_alpha, is what gives back the source's alpha;
    // scenes made with earlier versions rely on both.
    HSL hsl{0.0f, 0.0f, 0.0f};
    if (s.hsl_needed) {
        hsl = ColorToHsl(Color(work.r, work.g, work.b));
        if (s.hsl_active) {
            AdjustHueStage(s.hsl, kHslSlots, &HSL::l, hsl, mod);
            work = AColor(HslToColor(hsl), 1.0f);
        }
    }
    probe(kProbeHsl, work);

    HSV hsv{0.0f, 0.0f, 0.0f};
    if (s.hsv_needed) {
        hsv = ColorToHsv(Color(work.r, work.g, work.b));
        if (s.hsv_active) {
            AdjustHueStage(s.hsv, kHsvSlots, &HSV::v, hsv, mod);
            work = AColor(HsvToColor(hsv), 1.0f);
        }
    }
    probe(kProbeHsv, work);

    if (s.rgba_active) {
        const float workIntensity = Intens(work);
        const ChannelSources sources{work, input, workIntensity, inputIntensity, hsl, hsv};
        const float R = sources[s.red_chan];
        const float G = sources[s.green_chan];
        const float B = sources[s.blue_chan];
        const float A = sources[s.alpha_chan];
        const float redOff = mod(slot_red_off, s.red_off);
        const float greenOff = mod(slot_green_off, s.green_off);
        const float blueOff = mod(slot_blue_off, s.blue_off);
        const float alphaOff = mod(slot_alpha_off, s.alpha_off);
        const float redGain = mod(slot_red_gain, s.red_gain);
        const float greenGain = mod(slot_green_gain, s.green_gain);
        const float blueGain = mod(slot_blue_gain, s.blue_gain);
        const float alphaGain = mod(slot_alpha_gain, s.alpha_gain);
        work = AColor(redGain * R + redOff, greenGain * G + greenOff, blueGain * B + blueOff, alphaGain * A + alphaOff);
        if (s.pre_multiply) {
            work.r = work.r * work.a;
            work.g = work.g * work.a;
            work.b = work.b * work.a;
        }
    }
    probe(kProbeRgba, work);

    if (s.post_active) {
        if (s.post.mono) work.r = work.g = work.b = Intens(work);
        if (s.post.invert) {
            work.r = 1.0f - work.r;
            work.g = 1.0f - work.g;
            work.b = 1.0f - work.b;
        }
        ClampAndNormalise(s.post, work);
    }
    probe(kProbePost, work);
    return work;
}

// The modulation maps evaluated at the sample itself.
struct SampleModulation {
    const EvalInputs& in;
    ShadeContext& sc;
    float operator()(int slot, float value) const { return Modulated(in, slot, value, sc); }
};

// The modulation maps read from rows evaluated beforehand: rows[slot] holds the map's EvalMono
// for every sample of the row, or is null when the slot is empty.
struct RowModulation {
    const float* const* rows;
    int i;
    float operator()(int slot, float value) const { return rows[slot] ? rows[slot][i] * value : value; }
};

}  // namespace

AColor EvalTintrixColor(const EvalInputs& in, ShadeContext& sc) {
    AColor cached;
    if (sc.GetCache(in.self, cached)) return cached;
    const EvalState& s = in.state;
    if (s.old_file_mode) return EvalLegacy(in, sc);
    if (in.gbufferId != 0) sc.SetGBufferID(in.gbufferId);

    Texmap* src = in.subMaps[slot_src];
    const AColor input = src ? src->EvalColor(sc) : AColor(s.src_color.r, s.src_color.g, s.src_color.b, 1.0f);
    SampleModulation mod{in, sc};
    // As for a row: when no step would touch the colour, the answer is the source's.
    const AColor work = s.kernel.touches ? RunStages(s, input, mod) : input;
    sc.PutCache(in.self, work);
    return work;
}

void ProbeTintrixStages(const EvalInputs& in, ShadeContext& sc, AColor (&colours)[kProbeStages]) {
    const EvalState& s = in.state;
    if (in.gbufferId != 0) sc.SetGBufferID(in.gbufferId);
    Texmap* src = in.subMaps[slot_src];
    const AColor input = src ? src->EvalColor(sc) : AColor(s.src_color.r, s.src_color.g, s.src_color.b, 1.0f);
    for (AColor& c : colours) c = input;
    if (s.old_file_mode) {
        // The legacy evaluation has no stages of its own to show: only its result differs.
        colours[kProbeResult] = EvalLegacy(in, sc);
        return;
    }
    AColor work = input;
    if (s.kernel.touches) {
        SampleModulation mod{in, sc};
        work = RunStages(s, input, mod, [&colours](ProbeStage stage, const AColor& c) { colours[stage] = c; });
    }
    colours[kProbeResult] = work;
    sc.PutCache(in.self, work);
}

void EvalTintrixSpan(const EvalInputs& in, const SampleSpan& span, AColor* out) {
    const EvalState& s = in.state;
    ShadeContext& sc = *span.sc;
    // The old-file evaluation is rare and kept sample by sample.
    if (s.old_file_mode) {
        for (int i = 0; i < span.count; ++i) {
            PrepareSample(sc, span, i);
            out[i] = EvalLegacy(in, sc);
        }
        return;
    }
    if (in.gbufferId != 0) sc.SetGBufferID(in.gbufferId);

    if (Texmap* src = in.subMaps[slot_src]) EvalColorSpan(src, span, out);
    else std::fill(out, out + span.count, AColor(s.src_color.r, s.src_color.g, s.src_color.b, 1.0f));
    // When no step would touch the colour the answer is the source, and the row is already done:
    // every stage off, or on with each of its steps idle (the defaults: the pre-process is on, with
    // brightness 0, contrast 100 and gamma 1).
    if (!s.kernel.touches) return;

    // A row of each modulation map that a stage which is on reads, and only those.
    const std::size_t mark = span.scratch->Mark();
    const float* rows[kNumSubMaps] = {};
    auto need = [&](int slot) {
        Texmap* m = in.subMaps[slot];
        if (!m || rows[slot]) return;
        float* row = span.scratch->Take(static_cast<std::size_t>(span.count));
        EvalMonoSpan(m, span, row);
        rows[slot] = row;
    };
    for (const HueStageSlots* stage : {s.hsl_active ? &kHslSlots : nullptr, s.hsv_active ? &kHsvSlots : nullptr})
        if (stage)
            for (int slot : {stage->hueGain, stage->satGain, stage->satOff, stage->lvGain, stage->lvOff}) need(slot);
    if (s.rgba_active)
        for (int slot : {slot_red_off, slot_green_off, slot_blue_off, slot_alpha_off, slot_red_gain, slot_green_gain,
                         slot_blue_gain, slot_alpha_gain})
            need(slot);
    // Whole vectors on the vector kernels, the rest (or all, without them) sample by sample.
    const RowPath path = ActiveRowPath();
    const int lanes = RowLanes(path);
    const int vectored = lanes > 0 ? span.count / lanes * lanes : 0;
    if (vectored > 0) RunVectorRow(path, s, rows, out, vectored);
    for (int i = vectored; i < span.count; ++i) {
        RowModulation mod{rows, i};
        out[i] = RunStages(s, out[i], mod);
    }
    span.scratch->Release(mark);
}
