/*
 * Turns the enabled stages of an EvalState into an ordered list of steps, and settles which
 * instruction set rows run on. The path in use starts from the environment and the processor, and
 * UseRowPath can replace it later. RunVectorRow runs on the path its caller passes and does not
 * look up the active one.
 */
#include "engine/row_kernel.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include "engine/eval_state.h"
#include "engine/power.h"

RowKernel ChooseRowKernel(const EvalState& s) {
    RowKernel k;
    // No bounds check: each step is added at most once and the hue steps exclude each other in
    // pairs, so at most 15 of the 17 places fill.
    auto add = [&k](RowStep step, bool touches = true) {
        k.steps[k.count++] = step;
        k.touches = k.touches || touches;
    };
    // Goes first because PreMono copies the stored intensity and ChannelMap may select it.
    k.readsInput = (s.pre_active && s.pre.mono) || s.rgba_active;
    if (k.readsInput) add(RowStep::InputIntensity, false);
    if (s.pre_active) {
        if (s.pre_unmultiply) add(RowStep::Unmultiply);
        if (s.pre.mono) add(RowStep::PreMono);
        if (s.gamma_active) {
            add(RowStep::Gamma);
            VectorPowerMatchesLibrary();
        }
        if (s.bc_active) add(RowStep::BrightnessContrast);
        if (s.pre.clamp_on) {
            add(RowStep::PreClamp);
            if (s.pre.clamp_norm) add(RowStep::PreNormalise);
        }
    }
    if (s.hsl_active) add(RowStep::AdjustHsl);
    else if (s.hsl_needed) add(RowStep::ToHsl, false);
    if (s.hsv_active) add(RowStep::AdjustHsv);
    else if (s.hsv_needed) add(RowStep::ToHsv, false);
    if (s.rgba_active) {
        add(RowStep::ChannelMap);
        if (s.pre_multiply) add(RowStep::Premultiply);
    }
    if (s.post_active) {
        if (s.post.mono) add(RowStep::PostMono);
        if (s.post.invert) add(RowStep::PostInvert);
        if (s.post.clamp_on) {
            add(RowStep::PostClamp);
            if (s.post.clamp_norm) add(RowStep::PostNormalise);
        }
    }
    return k;
}

void RunRowAvx2(const EvalState& s, const float* const* mod, AColor* row, int count);
void RunRowAvx512(const EvalState& s, const float* const* mod, AColor* row, int count);

namespace {

RowPath ProcessorPath() {
    __builtin_cpu_init();
    // The AVX2 kernels are compiled for FMA as well, so a processor lacking either gets Plain.
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return RowPath::Plain;
    return __builtin_cpu_supports("avx512f") ? RowPath::Avx512 : RowPath::Avx2;
}

bool AskedForPlain() {
    const char* v = std::getenv("TINTRIX_SCALAR_ROWS");
    return v && std::strcmp(v, "1") == 0;
}

std::atomic<RowPath>& ActivePath() {
    // The environment is read once, on first use; changing the variable later has no effect.
    static std::atomic<RowPath> path{AskedForPlain() ? RowPath::Plain : ProcessorPath()};
    return path;
}

}  // namespace

RowPath BestRowPath() {
    static const RowPath best = ProcessorPath();
    return best;
}

RowPath ActiveRowPath() { return ActivePath().load(std::memory_order_relaxed); }

void UseRowPath(RowPath path) {
    // Relies on RowPath being declared from narrowest to widest: Avx512 asked of an AVX2 processor
    // stores Avx2.
    if (static_cast<int>(path) > static_cast<int>(BestRowPath())) path = BestRowPath();
    ActivePath().store(path, std::memory_order_relaxed);
}

int RowLanes(RowPath path) { return path == RowPath::Avx512 ? 16 : path == RowPath::Avx2 ? 8 : 0; }

void RunVectorRow(RowPath path, const EvalState& s, const float* const* mod, AColor* row, int count) {
    // Plain would land in the AVX2 branch, so callers must handle it themselves.
    if (path == RowPath::Avx512) RunRowAvx512(s, mod, row, count);
    else RunRowAvx2(s, mod, row, count);
}
