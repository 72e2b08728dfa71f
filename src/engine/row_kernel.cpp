#include "engine/row_kernel.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include "engine/eval_state.h"
#include "engine/power.h"

RowKernel ChooseRowKernel(const EvalState& s) {
    RowKernel k;
    auto add = [&k](RowStep step, bool touches = true) {
        k.steps[k.count++] = step;
        k.touches = k.touches || touches;
    };
    if ((s.pre_active && s.pre.mono) || s.rgba_active) add(RowStep::InputIntensity, false);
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
    if (s.hsl_needed) {
        add(RowStep::ToHsl, false);
        if (s.hsl_active) add(RowStep::AdjustHsl);
    }
    if (s.hsv_needed) {
        add(RowStep::ToHsv, false);
        if (s.hsv_active) add(RowStep::AdjustHsv);
    }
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

namespace {

bool ProcessorHasVectors() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

bool AskedForScalar() {
    const char* v = std::getenv("TINTRIX_SCALAR_ROWS");
    return v && std::strcmp(v, "1") == 0;
}

std::atomic<bool>& VectorSwitch() {
    static std::atomic<bool> on{ProcessorHasVectors() && !AskedForScalar()};
    return on;
}

}  // namespace

bool VectorRowsEnabled() { return VectorSwitch().load(std::memory_order_relaxed); }

void UseVectorRows(bool on) { VectorSwitch().store(on && ProcessorHasVectors(), std::memory_order_relaxed); }
