// The stages as a list of steps chosen once per preparation, so that no stage switch is tested per
// sample. The steps run over short runs of samples held channel by channel: sixteen to a vector
// with AVX-512, eight with AVX2, one on a single lane; one sample is a row of one. Each step has
// one definition (row_steps.inc) over the lane operations of every width, so every path gives the
// bits of every other.
#pragma once
#include "src/params/map_slots.h"
#include "platform/core/color.h"
#include "platform/render/stage_probe.h"

// Each step is one pass over a run; what always follows a step within its stage (normalising after
// a clamp, premultiplying after the channel mapping) is done in the same pass, so that one sample
// (a run of one) carries its colour through as few steps as the stages allow.
enum class RowStep : unsigned char {
    Unmultiply,
    PreMono,
    Gamma,
    BrightnessContrast,
    PreClamp,   // and normalise, when that is on
    ToHsl,      // the HSL values, for a channel selector
    AdjustHsl,  // the HSL values, adjusted, and the colour made anew from them
    ToHsv,      // as for HSL
    AdjustHsv,
    ChannelMap,  // and premultiply, when that is on
    PostMono,
    PostInvert,
    PostClamp,  // and normalise, when that is on
};

// The stage a step belongs to, as the stage probe reports them.
ProbeStage StageOf(RowStep step);

// The code rows run on: one lane at a time, or eight samples to a vector (AVX2 with FMA), or
// sixteen (AVX-512).
enum class RowPath { Plain, Avx2, Avx512 };

struct RowKernel {
    static constexpr int kMaxSteps = 13;
    RowStep steps[kMaxSteps] = {};
    int count = 0;
    // Some step changes the colour; when none does the row is the source's.
    bool touches = false;
    // Some step reads the source colour as it came in (its intensity, or a channel selector's
    // in_* sources), so the run keeps a copy of it and its intensity beside the working colour.
    bool readsInput = false;
    // Bit j: step j maps each channel alone (gamma, brightness/contrast, a clamp), and the alpha it
    // would make is read by no later step before an adjustment makes the colour opaque. Such a step
    // leaves alpha alone, except where each stage's colour is reported.
    unsigned alphaUnread = 0;
    // A channel selector reads an HSL or an HSV value, which the hue steps then keep in the run.
    bool readsHsl = false;
    bool readsHsv = false;
    // The modulation slots with a map that the steps read, in the order the stages read them (a
    // sample evaluates the maps in this order); a slot without a map reads its value unscaled.
    unsigned char modSlots[kNumSubMaps] = {};
    int modCount = 0;
    // The best path the host allows, and the samples to a vector on it (1 on Plain).
    RowPath path = RowPath::Plain;
    int lanes = 1;
    // The gamma step runs the path's vector power: it matched the C library's powf when probed, and
    // the exponent is on its common path. Otherwise the step calls powf lane by lane.
    bool vectorPower = false;
};

struct EvalState;
class Texmap;

// The steps for `state` and the sub-maps present, in the pipeline's order, and the path they run on.
RowKernel ChooseRowKernel(const EvalState& state, Texmap* const subMaps[kNumSubMaps]);

// mod[slot] is the row of the slot's map (its EvalMono at each sample), indexed like `row`, or null.
// in[0 .. count) through the kernel on its path into out[0 .. count): whole vectors, then the rest
// one lane at a time. `in` is `out` for a row worked in place, or lies apart from it.
void RunKernelRow(const EvalState& state, const float* const* mod, const AColor* in, AColor* out, int count);
// One sample, a row of one.
void RunKernelSample(const EvalState& state, const float* const* mod, AColor& colour);
// One sample with the colour after each stage; colours[kProbeSource] holds the input and is kept.
void ProbeKernelSample(const EvalState& state, const float* const* mod, AColor (&colours)[kProbeStages]);
