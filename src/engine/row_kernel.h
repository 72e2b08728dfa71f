// A row of samples through the stages by a list of steps chosen once per preparation, so that no
// stage switch is tested per sample. The steps run over short runs of the row held channel by channel,
// eight samples to a vector where the processor has AVX2, with exactly the arithmetic and order of the
// single-sample pipeline, so each sample keeps the bits of one EvalColor.
#pragma once
#include "platform/color.h"

enum class RowStep : unsigned char {
    InputIntensity,  // the source's intensity, for pre-process mono and the channel selectors
    Unmultiply,
    PreMono,
    Gamma,
    BrightnessContrast,
    PreClamp,
    PreNormalise,
    ToHsl,      // the HSL values, for the adjustment or a channel selector
    AdjustHsl,  // the adjustment and the colour made anew from it
    ToHsv,
    AdjustHsv,
    ChannelMap,
    Premultiply,
    PostMono,
    PostInvert,
    PostClamp,
    PostNormalise,
};

struct RowKernel {
    static constexpr int kMaxSteps = 17;
    RowStep steps[kMaxSteps] = {};
    int count = 0;
    // Some step changes the colour; when none does the row is the source's.
    bool touches = false;
};

struct EvalState;

// The steps for `state`, in the pipeline's order.
RowKernel ChooseRowKernel(const EvalState& state);

// Whether rows run on the vector kernels: the processor has AVX2 and FMA, and neither the
// environment (TINTRIX_SCALAR_ROWS=1) nor UseVectorRows(false) asked for the plain path.
bool VectorRowsEnabled();
void UseVectorRows(bool on);  // for comparing the two paths

// Runs `state.kernel` over row[0 .. count), count a multiple of 8, on the vector kernels.
// mod[slot] is the row of the slot's map (its EvalMono at each sample) or null. Only when
// VectorRowsEnabled().
void RunVectorRow(const EvalState& state, const float* const* mod, AColor* row, int count);
