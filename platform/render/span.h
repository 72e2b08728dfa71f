// Evaluating a run of samples at once: pixels of one row of an image grid, each at the UV of its
// centre. A map that offers ISpanEval through GetInterface(I_SPANEVAL) fills a whole row in one
// call; any other map is evaluated sample by sample, so every texmap still plugs in. For every
// sample a span gives exactly the bits EvalColor (EvalMono) gives for that sample.
#pragma once
#include <cstddef>
#include <vector>
#include "platform/render/texmap.h"
#pragma GCC visibility push(default)

constexpr ULONG I_SPANEVAL = 0x54585350;

// Scratch memory for the row arrays of span evaluation: one per render thread, made once and reused
// for every row, taken and given back like a stack, so nested maps (a map whose sub-maps have
// sub-maps) each get arrays of their own. It grows only while the first rows find their sizes.
class PLATFORM_API SpanScratch {
public:
    // `floats` floats of scratch, aligned for vector loads; valid until Release of an earlier mark.
    float* Take(std::size_t floats);
    std::size_t Mark() const { return used_; }
    void Release(std::size_t mark) { used_ = mark; }

private:
    // Blocks are never moved once handed out: a new one is added when the last is full.
    struct Block {
        std::vector<float> data;
        std::size_t start;  // the stack position of data[0]
    };
    std::vector<Block> blocks_;
    std::size_t used_ = 0;
};

// Pixels x0 .. x0 + count - 1 of row y of a width x height grid. Pixel (x, y), row 0 at the top,
// is sampled at u = (x + 0.5) / width, v = 1 - (y + 0.5) / height, computed in double and rounded
// to float, the screen position equal to the UV, as the per-sample renderer does.
struct SampleSpan {
    int width = 0, height = 0;
    int x0 = 0, y = 0, count = 0;
    ShadeContext* sc = nullptr;  // time and material-editor flag; the callee may set per-sample state
    SpanScratch* scratch = nullptr;
};

class ISpanEval {
public:
    virtual ~ISpanEval() = default;
    // Writes span.count colours / intensities; must equal EvalColor / EvalMono sample by sample.
    virtual void EvalColorSpan(const SampleSpan& span, AColor* out) = 0;
    virtual void EvalMonoSpan(const SampleSpan& span, float* out) = 0;
    // The span's colours where the map keeps them, when EvalColorSpan would only copy them from
    // there (a float RGBA picture on the span's own grid), so that a caller may read them in place
    // instead; null otherwise. They lie there until the map changes, unless the caller itself
    // writes over them (a render over the picture it reads).
    virtual const AColor* ColorSpanPixels(const SampleSpan& span) {
        (void)span;
        return nullptr;
    }
};

// Readies `sc` for sample i of `span` exactly as the per-sample renderer readies it for that pixel.
PLATFORM_API void PrepareSample(ShadeContext& sc, const SampleSpan& span, int i);

// Any map over a span: through its ISpanEval when it has one, else one sample at a time.
PLATFORM_API void EvalColorSpan(Texmap* map, const SampleSpan& span, AColor* out);
PLATFORM_API void EvalMonoSpan(Texmap* map, const SampleSpan& span, float* out);
// The map's ColorSpanPixels when it has ISpanEval, else null.
PLATFORM_API const AColor* ColorSpanPixels(Texmap* map, const SampleSpan& span);

#pragma GCC visibility pop
