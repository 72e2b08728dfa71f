// The row steps on AVX2, eight samples to a vector. Only these functions use AVX2; they are called
// only when the processor has it.
#include "src/engine/rows/row_lanes_avx2.h"

#include "src/engine/eval_state.h"
#include "src/engine/rows/row_kernel.h"

namespace {
using namespace avx2_lanes;
#include "src/engine/rows/row_steps.inc"
}  // namespace

TX_KERNEL void RunRowAvx2(const EvalState& s, const float* const* mod, const AColor* in, AColor* out, int from, int to) {
    RunRow(s, mod, in, out, from, to);
}
