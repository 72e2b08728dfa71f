// Nanoseconds per EvalColor sample of one Tintrix map, from defaults to every stage with every map;
// per sample of a UHD-wide row through the comparison chain of bench_vs_ocio (the row steps'
// arithmetic without the frame's memory traffic); and per element of the gamma
// step's power: the C library's powf, and the vector power on each path the processor has.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "src/engine/power/power.h"
#include "src/map/tintrix.h"
#include "src/params/tintrix_params.h"
#include "platform/maps/constant_map.h"
#include "platform/render/span.h"
#include "platform/render/vector_isa.h"
#include "bench/ratio_reporter.h"
#include "tests/support/linked_module.h"

namespace {

enum class Setup { Defaults, AllStages, AllStagesGamma, AllStagesMaps };

Tintrix* MakeMap(Setup setup) {
    AttachLinkedModule();
    auto* map = static_cast<Tintrix*>(GetTintrixDesc().Create(FALSE));
    map->SetSubTexmap(slot_src, new ConstantMap(AColor(0.8f, 0.45f, 0.2f, 0.9f)));
    IParamBlock2& pb = *map->paramBlock;
    if (setup != Setup::Defaults) {
        pb.SetValue(tx_brightness, 0, 5.0f);
        pb.SetValue(tx_contrast, 0, 110.0f);
        pb.SetValue(tx_pre_clamp_on, 0, 1);
        pb.SetValue(tx_hsl_on, 0, 1);
        pb.SetValue(tx_hsl_hue_off, 0, 20.0f);
        pb.SetValue(tx_hsl_sat_gain, 0, 90.0f);
        pb.SetValue(tx_hsv_on, 0, 1);
        pb.SetValue(tx_hsv_val_gain, 0, 95.0f);
        pb.SetValue(tx_hsv_hue_gain, 0, 10.0f);
        pb.SetValue(tx_rgba_on, 0, 1);
        pb.SetValue(tx_red_chan, 0, 10);    // HSL hue
        pb.SetValue(tx_green_chan, 0, 14);  // HSV saturation
        pb.SetValue(tx_alpha_chan, 0, 9);
        pb.SetValue(tx_pre_multiply, 0, 1);
        pb.SetValue(tx_post_on, 0, 1);
        pb.SetValue(tx_post_clamp_on, 0, 1);
        pb.SetValue(tx_post_clamp_norm, 0, 1);
        pb.SetValue(tx_post_clamp_min, 0, 0.1f);
        pb.SetValue(tx_post_clamp_max, 0, 0.9f);
    }
    if (setup == Setup::AllStagesGamma || setup == Setup::AllStagesMaps) pb.SetValue(tx_gamma, 0, 2.2f);
    if (setup == Setup::AllStagesMaps)
        for (int k = 1; k < kNumSubMaps; ++k) map->SetSubTexmap(k, new ConstantMap(AColor(0.9f, 0.8f, 0.7f, 1.0f)));
    Interval iv = FOREVER;
    map->Update(0, iv);
    return map;
}

void BM_EvalColor(benchmark::State& st, Setup setup) {
    Tintrix* map = MakeMap(setup);
    ShadeContext sc;
    for (auto _ : st) {
        sc.ResetCache();
        AColor c = map->EvalColor(sc);
        benchmark::DoNotOptimize(c);
    }
    st.SetItemsProcessed(st.iterations());
    map->DeleteMe();
}

// Brightness/contrast, an HSV adjustment and a clamp, as bench_vs_ocio has them, with or without a
// 1.2 gamma, over one row of 3840 samples of a constant source; the processor's widest path. The
// row steps' arithmetic alone: the source costs a fill, and the row stays in cache.
void BM_Row(benchmark::State& st, bool gamma) {
    constexpr int kWidth = 3840;
    AttachLinkedModule();
    auto* map = static_cast<Tintrix*>(GetTintrixDesc().Create(FALSE));
    map->SetSubTexmap(slot_src, new ConstantMap(AColor(0.8f, 0.45f, 0.2f, 0.9f)));
    IParamBlock2& pb = *map->paramBlock;
    pb.SetValue(tx_contrast, 0, 110.0f);
    pb.SetValue(tx_brightness, 0, 7.0f);
    pb.SetValue(tx_hsv_on, 0, 1);
    pb.SetValue(tx_hsv_hue_off, 0, 36.0f);
    pb.SetValue(tx_hsv_sat_gain, 0, 80.0f);
    pb.SetValue(tx_hsv_sat_off, 0, 5.0f);
    pb.SetValue(tx_hsv_val_gain, 0, 105.0f);
    pb.SetValue(tx_post_on, 0, 1);
    pb.SetValue(tx_post_clamp_on, 0, 1);
    if (gamma) pb.SetValue(tx_gamma, 0, 1.2f);
    Interval iv = FOREVER;
    map->Update(0, iv);
    std::vector<AColor> out(kWidth);
    ShadeContext sc;
    SpanScratch scratch;
    SampleSpan span;
    span.width = kWidth;
    span.height = 1;
    span.count = kWidth;
    span.sc = &sc;
    span.scratch = &scratch;
    for (auto _ : st) {
        map->EvalColorSpan(span, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations() * kWidth);
    map->DeleteMe();
}

enum class Power { Library, Avx2, Avx512 };

// Colour values as an image has them (0 .. 1, a few above), 4096 to a pass, raised to 2.2.
// Only the paths the processor has are registered (main), so that every machine runs the whole
// program without an error.
void BM_Power(benchmark::State& st, Power how) {
    std::mt19937 rng(7u);
    std::uniform_real_distribution<float> value(0.001f, 1.2f);
    std::vector<float> in(4096), x(in.size());
    for (float& v : in) v = value(rng);
    for (auto _ : st) {
        x = in;
        switch (how) {
            case Power::Library:
                for (float& v : x) v = powf(v, 2.2f);
                break;
            case Power::Avx2: PowerAvx2(x.data(), static_cast<int>(x.size()), 2.2f); break;
            case Power::Avx512: PowerAvx512(x.data(), static_cast<int>(x.size()), 2.2f); break;
        }
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(in.size()));
}

}  // namespace

BENCHMARK_CAPTURE(BM_Row, no_gamma, false);
BENCHMARK_CAPTURE(BM_Row, gamma, true);
BENCHMARK_CAPTURE(BM_EvalColor, defaults, Setup::Defaults);
BENCHMARK_CAPTURE(BM_EvalColor, all_stages_no_gamma, Setup::AllStages);
BENCHMARK_CAPTURE(BM_EvalColor, all_stages_gamma, Setup::AllStagesGamma);
BENCHMARK_CAPTURE(BM_EvalColor, all_stages_gamma_18_maps, Setup::AllStagesMaps);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const VectorIsa isa = ProcessorVectorIsa();
    benchmark::RegisterBenchmark("BM_Power/library", BM_Power, Power::Library);
    if (isa != VectorIsa::None) benchmark::RegisterBenchmark("BM_Power/avx2", BM_Power, Power::Avx2);
    if (isa == VectorIsa::Avx512) benchmark::RegisterBenchmark("BM_Power/avx512", BM_Power, Power::Avx512);
    benchmark::AddCustomContext("widest vector path", isa == VectorIsa::Avx512 ? "AVX-512" : isa == VectorIsa::Avx2 ? "AVX2" : "none");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios (above 1: the vector power is faster):\n");
    reporter.Ratio("powf / vector power on AVX2", "BM_Power/library", "BM_Power/avx2");
    reporter.Ratio("powf / vector power on AVX-512", "BM_Power/library", "BM_Power/avx512");
    benchmark::Shutdown();
    return 0;
}
