/*
 * Evaluates a map over a run of pixels in one row and supplies scratch floats for such work. The
 * evaluating functions hand the whole run to the map's ISpanEval, or else ready the span's context
 * and call the map pixel by pixel. SpanScratch hands out memory by advancing one stack position
 * that runs on from block to block.
 */
#include "platform/render/span.h"

#include <algorithm>

namespace {
constexpr std::size_t kAlignFloats = 16;  // 64 bytes
constexpr std::size_t kFirstBlockFloats = std::size_t(1) << 16;
}  // namespace

float* SpanScratch::Take(std::size_t floats) {
    // Whole multiples of 16 keep the next array aligned too: a request for 20 floats takes 32.
    floats = (floats + kAlignFloats - 1) / kAlignFloats * kAlignFloats;
    for (Block& b : blocks_) {
        // The block holding the current top, if the request fits behind it.
        if (used_ >= b.start && used_ + floats <= b.start + b.data.size() - kAlignFloats) {
            float* base = b.data.data();
            // The vector's storage may start off a 64-byte boundary: 16 bytes past one gives skew
            // 4, and the array moves up 12 floats, into the padding the fit test leaves out.
            std::size_t skew = (reinterpret_cast<std::uintptr_t>(base) / sizeof(float)) % kAlignFloats;
            float* p = base + (used_ - b.start) + (skew ? kAlignFloats - skew : 0);
            used_ += floats;
            return p;
        }
    }
    // None fits: a new block behind every other, so nothing handed out moves.
    const std::size_t start = blocks_.empty() ? 0 : blocks_.back().start + blocks_.back().data.size();
    blocks_.push_back(Block{std::vector<float>(std::max(kFirstBlockFloats, 2 * floats) + kAlignFloats), start});
    used_ = start;
    // The second try fits, since the new block holds at least twice the request besides its
    // padding.
    return Take(floats);
}

void PrepareSample(ShadeContext& sc, const SampleSpan& span, int i) {
    const double fy = 1.0 - (static_cast<double>(span.y) + 0.5) / span.height;
    const double fx = (static_cast<double>(span.x0 + i) + 0.5) / span.width;
    const Point2 uv(static_cast<float>(fx), static_cast<float>(fy));
    sc.ResetCache();
    sc.SetUVW(Point3(uv.x, uv.y, 0.0f));
    sc.SetScreenUV(uv);
}

void EvalColorSpan(Texmap* map, const SampleSpan& span, AColor* out) {
    if (auto* s = static_cast<ISpanEval*>(map->GetInterface(I_SPANEVAL))) {
        s->EvalColorSpan(span, out);
        return;
    }
    for (int i = 0; i < span.count; ++i) {
        PrepareSample(*span.sc, span, i);
        out[i] = map->EvalColor(*span.sc);
    }
}

const AColor* ColorSpanPixels(Texmap* map, const SampleSpan& span) {
    auto* s = static_cast<ISpanEval*>(map->GetInterface(I_SPANEVAL));
    // On null the caller has no stored colours to read and must evaluate the span.
    return s ? s->ColorSpanPixels(span) : nullptr;
}

void EvalMonoSpan(Texmap* map, const SampleSpan& span, float* out) {
    if (auto* s = static_cast<ISpanEval*>(map->GetInterface(I_SPANEVAL))) {
        s->EvalMonoSpan(span, out);
        return;
    }
    for (int i = 0; i < span.count; ++i) {
        PrepareSample(*span.sc, span, i);
        out[i] = map->EvalMono(*span.sc);
    }
}
