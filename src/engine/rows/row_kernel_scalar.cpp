// The row steps on one lane: single samples, the tails of vector rows, and whole rows where the
// host allows no vector path.
#include <cmath>

#include "src/engine/rows/row_lanes_scalar.h"

#include "src/engine/eval_state.h"
#include "src/engine/rows/row_kernel.h"

namespace {
using namespace scalar_lanes;
#include "src/engine/rows/row_steps.inc"
}  // namespace

void RunRowPlain(const EvalState& s, const float* const* mod, const AColor* in, AColor* out, int from, int to) {
    RunRow(s, mod, in, out, from, to);
}

void RunKernelSample(const EvalState& s, const float* const* mod, AColor& colour) {
    Run<1> run{};  // every channel set, so that none is read unset whichever a selector reads
    const RowKernel& k = s.kernel;
    LoadRun(k, &colour, 1, run);
    const StepArgs args{s, mod, 0, 1};
    for (int j = 0; j < k.count; ++j) RunStep(k.steps[j], args, run, k.alphaUnread >> j & 1);
    StoreRun(run, 1, &colour);
}

void ProbeKernelSample(const EvalState& s, const float* const* mod, AColor (&colours)[kProbeStages]) {
    Run<1> run{};  // every channel set, so that none is read unset whichever a selector reads
    const RowKernel& k = s.kernel;
    LoadRun(k, &colours[kProbeSource], 1, run);
    const StepArgs args{s, mod, 0, 1};
    AColor now = colours[kProbeSource];
    int next = kProbePre;  // the first stage not yet reported
    for (int j = 0; j < k.count; ++j) {
        const int stage = StageOf(k.steps[j]);
        for (; next < stage; ++next) colours[next] = now;  // the stages between ran no step
        RunStep(k.steps[j], args, run);  // every channel, since each stage's colour is reported
        StoreRun(run, 1, &now);
        colours[stage] = now;  // the stage's last step writes last
        next = stage + 1;
    }
    for (; next < kProbeStages; ++next) colours[next] = now;
}
