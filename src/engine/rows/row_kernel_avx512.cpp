// The row steps on AVX-512, sixteen samples to a vector. Only these functions use AVX-512; they are
// called only when the processor has it.
// GCC 12's AVX-512 headers start some intrinsics from an undefined vector, which its own
// uninitialised-value warnings then report at every use.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "src/engine/rows/row_lanes_avx512.h"

#include "src/engine/eval_state.h"
#include "src/engine/rows/row_kernel.h"

namespace {
using namespace avx512_lanes;
#include "src/engine/rows/row_steps.inc"
}  // namespace

TX_KERNEL void RunRowAvx512(const EvalState& s, const float* const* mod, const AColor* in, AColor* out, int from, int to) {
    RunRow(s, mod, in, out, from, to);
}
