// A row of samples through the stages by a list of steps chosen once per preparation, so that no
// stage switch is tested per sample. The steps run over short runs of the row held channel by channel,
// sixteen samples to a vector with AVX-512 or eight with AVX2, with exactly the arithmetic and order
// of the single-sample pipeline, so each sample keeps the bits of one EvalColor.
#pragma once
#include "platform/core/color.h"

enum class RowStep : unsigned char {
    InputIntensity,  // the source's intensity, for pre-process mono and the channel selectors
    Unmultiply,
    PreMono,
    Gamma,
    BrightnessContrast,
    PreClamp,
    PreNormalise,
    ToHsl,      // the HSL values, for a channel selector
    AdjustHsl,  // the HSL values, adjusted, and the colour made anew from them
    ToHsv,      // as for HSL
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
    // Some step reads the source colour as it came in (its intensity, or a channel selector's
    // in_* sources), so the run keeps a copy of it beside the working colour.
    bool readsInput = false;
};

struct EvalState;

// The steps for `state`, in the pipeline's order.
RowKernel ChooseRowKernel(const EvalState& state);

// The code a row runs on: sample by sample, or eight samples to a vector (AVX2 with FMA), or sixteen
// (AVX-512). The best one the processor has is used unless the environment (TINTRIX_SCALAR_ROWS=1)
// or UseRowPath asks for another; every path gives the same bits.
enum class RowPath { Plain, Avx2, Avx512 };
RowPath BestRowPath();
RowPath ActiveRowPath();
void UseRowPath(RowPath path);  // for comparing the paths; one the processor lacks is not taken
int RowLanes(RowPath path);     // 0 for Plain

// Runs `state.kernel` over row[0 .. count), count a multiple of the path's lanes, on a vector path.
// mod[slot] is the row of the slot's map (its EvalMono at each sample) or null.
void RunVectorRow(RowPath path, const EvalState& state, const float* const* mod, AColor* row, int count);
