#include "src/engine/pipeline.h"

#include <algorithm>
#include <cstdint>
#include "src/engine/legacy.h"
#include "src/engine/rows/row_kernel.h"

namespace {

// The modulation maps the kernel's steps read, evaluated at one sample: mod[slot] points at the
// value of each present map, in the order the stages read them, and is null for the others.
struct SampleModulation {
    float values[kNumSubMaps];
    const float* mod[kNumSubMaps] = {};

    SampleModulation(const EvalInputs& in, ShadeContext& sc) {
        const RowKernel& k = in.state.kernel;
        for (int j = 0; j < k.modCount; ++j) {
            const int slot = k.modSlots[j];
            if (Texmap* m = in.subMaps[slot]) {
                values[slot] = m->EvalMono(sc);
                mod[slot] = &values[slot];
            }
        }
    }
};

// Rows of `count` colours that share some but not all of their memory, which the steps, reading a
// run before writing it, could not be given as their input and output.
bool Overlap(const AColor* a, const AColor* b, int count) {
    const auto x = reinterpret_cast<std::uintptr_t>(a), y = reinterpret_cast<std::uintptr_t>(b);
    const std::uintptr_t bytes = static_cast<std::uintptr_t>(count) * sizeof(AColor);
    return x < y + bytes && y < x + bytes;
}

AColor Source(const EvalInputs& in, ShadeContext& sc) {
    const Color& swatch = in.state.src_color;
    Texmap* src = in.subMaps[slot_src];
    return src ? src->EvalColor(sc) : AColor(swatch.r, swatch.g, swatch.b, 1.0f);
}

}  // namespace

AColor EvalTintrixColor(const EvalInputs& in, ShadeContext& sc) {
    AColor cached;
    if (sc.GetCache(in.self, cached)) return cached;
    const EvalState& s = in.state;
    if (s.old_file_mode) return EvalLegacy(in, sc);
    if (in.gbufferId != 0) sc.SetGBufferID(in.gbufferId);

    AColor work = Source(in, sc);
    // As for a row: when no step would touch the colour, the answer is the source's.
    if (s.kernel.touches) {
        const SampleModulation mod(in, sc);
        RunKernelSample(s, mod.mod, work);
    }
    sc.PutCache(in.self, work);
    return work;
}

void ProbeTintrixStages(const EvalInputs& in, ShadeContext& sc, AColor (&colours)[kProbeStages]) {
    const EvalState& s = in.state;
    if (in.gbufferId != 0) sc.SetGBufferID(in.gbufferId);
    const AColor input = Source(in, sc);
    for (AColor& c : colours) c = input;
    if (s.old_file_mode) {
        // The legacy evaluation has no stages of its own to show: only its result differs.
        colours[kProbeResult] = EvalLegacy(in, sc);
        return;
    }
    if (s.kernel.touches) {
        const SampleModulation mod(in, sc);
        ProbeKernelSample(s, mod.mod, colours);
    }
    sc.PutCache(in.self, colours[kProbeResult]);
}

void EvalTintrixSpan(const EvalInputs& in, const SampleSpan& span, AColor* out) {
    const EvalState& s = in.state;
    ShadeContext& sc = *span.sc;
    // The old-file evaluation is rare and kept sample by sample.
    if (s.old_file_mode) {
        for (int i = 0; i < span.count; ++i) {
            PrepareSample(sc, span, i);
            out[i] = EvalLegacy(in, sc);
        }
        return;
    }
    if (in.gbufferId != 0) sc.SetGBufferID(in.gbufferId);

    // The steps read the source's row where it lies when it offers it, rather than a copy made in
    // `out` first: the reading and the arithmetic then overlap in one pass over the row.
    Texmap* src = in.subMaps[slot_src];
    const AColor* source = src && s.kernel.touches ? ColorSpanPixels(src, span) : nullptr;
    if (source && source != out && Overlap(source, out, span.count)) source = nullptr;
    if (!source) {
        if (src) EvalColorSpan(src, span, out);
        else std::fill(out, out + span.count, AColor(s.src_color.r, s.src_color.g, s.src_color.b, 1.0f));
        source = out;
    }
    // When no step would touch the colour the answer is the source, and the row is already done:
    // every stage off, or on with each of its steps idle (the defaults: the pre-process is on, with
    // brightness 0, contrast 100 and gamma 1).
    if (!s.kernel.touches) return;

    // A row of each modulation map that a stage which is on reads, and only those.
    const std::size_t mark = span.scratch->Mark();
    const float* rows[kNumSubMaps] = {};
    const RowKernel& k = s.kernel;
    for (int j = 0; j < k.modCount; ++j) {
        const int slot = k.modSlots[j];
        if (Texmap* m = in.subMaps[slot]) {
            float* row = span.scratch->Take(static_cast<std::size_t>(span.count));
            EvalMonoSpan(m, span, row);
            rows[slot] = row;
        }
    }
    RunKernelRow(s, rows, source, out, span.count);
    span.scratch->Release(mark);
}
