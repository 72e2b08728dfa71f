// Setting a parameter's animation keys from a list (tintrix --set VALUE@FRAME,..., Python's
// Map.keys(name, dict)): the time should grow with the number of keys as a scene's loading does,
// not with its square.
#include <benchmark/benchmark.h>

#include "src/map/tintrix.h"
#include "src/params/tintrix_params.h"
#include "app/host/scenes/param_args.h"
#include "tests/support/linked_module.h"

namespace {

void SetManyKeys(benchmark::State& state) {
    AttachLinkedModule();
    auto* map = static_cast<Tintrix*>(GetTintrixDesc().Create(FALSE));
    IParamBlock2& pb = *map->paramBlock;
    const ParamDef& def = *pb.GetDesc()->FindParamByName("brightness");
    std::vector<FrameKey> frames;
    for (int i = 0; i < state.range(0); ++i) {
        PB2Value v;
        v.f = static_cast<float>(i % 100);
        frames.push_back(FrameKey{static_cast<float>(i), v, "", std::to_string(i)});
    }
    for (auto _ : state) SetKeyFrames(pb, def, frames, "brightness");
    state.SetComplexityN(state.range(0));
    map->DeleteThis();
}
BENCHMARK(SetManyKeys)->RangeMultiplier(8)->Range(1 << 10, 1 << 19)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
