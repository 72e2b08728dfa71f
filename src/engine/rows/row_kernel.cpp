/*
 * Plans a row once and then runs it. ChooseRowKernel turns the active stages into ordered steps,
 * notes which modulation maps and side values those steps need, and walks the list backwards to
 * find alpha work that can be skipped. RunKernelRow reads the plan from the state's kernel, so
 * that must be filled in before a row is run. It sends whole vectors to the chosen path and the
 * remainder to the plain one.
 */
#include "src/engine/rows/row_kernel.h"

#include "src/engine/eval_state.h"
#include "src/engine/power/power.h"
#include "src/params/channel_source.h"
#include "platform/render/vector_isa.h"

namespace {

RowPath PathAllowed() {
    switch (AllowedVectorIsa()) {
        case VectorIsa::Avx512: return RowPath::Avx512;
        case VectorIsa::Avx2: return RowPath::Avx2;
        case VectorIsa::None: break;
    }
    return RowPath::Plain;
}

// Plain counts as 1, not 0, because RunKernelRow divides by the lane count.
int LanesOf(RowPath path) { return path == RowPath::Avx512 ? 16 : path == RowPath::Avx2 ? 8 : 1; }

}  // namespace

ProbeStage StageOf(RowStep step) {
    switch (step) {
        case RowStep::Unmultiply:
        case RowStep::PreMono:
        case RowStep::Gamma:
        case RowStep::BrightnessContrast:
        case RowStep::PreClamp: return kProbePre;
        case RowStep::ToHsl:
        case RowStep::AdjustHsl: return kProbeHsl;
        case RowStep::ToHsv:
        case RowStep::AdjustHsv: return kProbeHsv;
        case RowStep::ChannelMap: return kProbeRgba;
        case RowStep::PostMono:
        case RowStep::PostInvert:
        case RowStep::PostClamp: break;
    }
    return kProbePost;
}

RowKernel ChooseRowKernel(const EvalState& s, Texmap* const subMaps[kNumSubMaps]) {
    RowKernel k;
    k.path = PathAllowed();
    k.lanes = LanesOf(k.path);
    auto add = [&k](RowStep step, bool touches = true) {
        k.steps[k.count++] = step;
        k.touches = k.touches || touches;
    };
    // Slots without a map are left out, so modCount can be smaller than the number of slots a
    // stage has. The order of the calls below is the order in which a sample evaluates its maps.
    auto reads = [&k, subMaps](std::initializer_list<SubMapSlot> slots) {
        for (SubMapSlot slot : slots)
            if (subMaps[slot]) k.modSlots[k.modCount++] = static_cast<unsigned char>(slot);
    };
    auto readsHueStage = [&reads](const HueStageSlots& h) { reads({h.hueGain, h.satGain, h.satOff, h.lvGain, h.lvOff}); };
    k.readsInput = (s.pre_active && s.pre.mono) || s.rgba_active;
    // True when some output channel's selector lies in first .. last, both included; this needs
    // the sources of one group to be numbered consecutively.
    auto selects = [&s](int first, int last) {
        for (const int c : {s.red_chan, s.green_chan, s.blue_chan, s.alpha_chan})
            if (c >= first && c <= last) return true;
        return false;
    };
    // Selectors matter only to ChannelMap, so with that stage off no hue values are kept, whatever
    // the selectors say.
    k.readsHsl = s.rgba_active && selects(chan_hsl_hue, chan_hsl_light);
    k.readsHsv = s.rgba_active && selects(chan_hsv_hue, chan_hsv_val);
    if (s.pre_active) {
        if (s.pre_unmultiply) add(RowStep::Unmultiply);
        if (s.pre.mono) add(RowStep::PreMono);
        if (s.gamma_active) {
            add(RowStep::Gamma);
            // The tests run left to right, so Plain never probes the vector power.
            k.vectorPower = k.path != RowPath::Plain && VectorPowerMatchesLibrary(k.path) && ExponentOnCommonPath(s.gamma);
        }
        if (s.bc_active) add(RowStep::BrightnessContrast);
        if (s.pre.clamp_on) add(RowStep::PreClamp);
    }
    if (s.hsl_active) {
        add(RowStep::AdjustHsl);
        readsHueStage(kHslSlots);
    } else if (s.hsl_needed) add(RowStep::ToHsl, false);
    // Comes after the HSL step, so HSV is taken from the colour HSL adjustment has already remade.
    if (s.hsv_active) {
        add(RowStep::AdjustHsv);
        readsHueStage(kHsvSlots);
    } else if (s.hsv_needed) add(RowStep::ToHsv, false);
    if (s.rgba_active) {
        add(RowStep::ChannelMap);
        const SubMapSlot(&off)[4] = kModulationSlots.rgbaOff;
        const SubMapSlot(&gain)[4] = kModulationSlots.rgbaGain;
        // All four offsets come before the gains, unlike the hue stages, where a gain precedes its
        // offset.
        reads({off[0], off[1], off[2], off[3], gain[0], gain[1], gain[2], gain[3]});
    }
    if (s.post_active) {
        if (s.post.mono) add(RowStep::PostMono);
        if (s.post.invert) add(RowStep::PostInvert);
        if (s.post.clamp_on) add(RowStep::PostClamp);
    }
    // Whether alpha is read after each step, from the last step back: the row's colour has it.
    bool alphaRead = true;
    // For Unmultiply, Gamma, AdjustHsl the walk meets AdjustHsl first and clears alphaRead, then
    // Gamma sets bit 1 (alphaUnread = 2), then Unmultiply, which divides by alpha, sets alphaRead
    // again for whatever precedes it.
    for (int j = k.count - 1; j >= 0; --j) {
        switch (k.steps[j]) {
            case RowStep::AdjustHsl:
            case RowStep::AdjustHsv: alphaRead = false; break;  // alpha made anew, not read
            case RowStep::Gamma:
            case RowStep::BrightnessContrast:
            case RowStep::PreClamp:
            case RowStep::PostClamp:  // alpha from alpha alone
                // alphaRead itself stays as it is: if this step's alpha is unread, so is the alpha
                // it would have been made from, and an earlier step of this kind is marked too.
                if (!alphaRead) k.alphaUnread |= 1u << j;
                break;
            case RowStep::Unmultiply: alphaRead = true; break;
            // The mapping writes a new alpha, so the old one counts only if a selector picks it.
            // With none doing so, a Gamma before it is marked even without a hue adjustment.
            case RowStep::ChannelMap: alphaRead = selects(chan_alpha, chan_alpha); break;
            case RowStep::PreMono:
            case RowStep::ToHsl:
            case RowStep::ToHsv:
            case RowStep::PostMono:
            case RowStep::PostInvert: break;  // alpha neither read nor made
        }
    }
    return k;
}

// These take the whole row's pointers with a range from .. to, so map rows stay indexed by
// position in the row.
void RunRowPlain(const EvalState& s, const float* const* mod, const AColor* in, AColor* out, int from, int to);
void RunRowAvx2(const EvalState& s, const float* const* mod, const AColor* in, AColor* out, int from, int to);
void RunRowAvx512(const EvalState& s, const float* const* mod, const AColor* in, AColor* out, int from, int to);

void RunKernelRow(const EvalState& s, const float* const* mod, const AColor* in, AColor* out, int count) {
    const RowKernel& k = s.kernel;
    // Rounds down to whole vectors: 37 samples at 16 lanes give 32, leaving 32 .. 36 for the plain
    // path. A row shorter than one vector gives 0, and the plain path does it all.
    const int vectored = count / k.lanes * k.lanes;
    if (k.path == RowPath::Avx512) RunRowAvx512(s, mod, in, out, 0, vectored);
    else if (k.path == RowPath::Avx2) RunRowAvx2(s, mod, in, out, 0, vectored);
    else {
        RunRowPlain(s, mod, in, out, 0, count);
        return;
    }
    if (vectored < count) RunRowPlain(s, mod, in, out, vectored, count);
}
