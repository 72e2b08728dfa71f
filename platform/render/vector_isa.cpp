/*
 * Finds out once which vector code the processor can run and answers each caller with the lower of
 * that and a settable limit.
 */
#include "platform/render/vector_isa.h"

#include <atomic>

namespace {

VectorIsa Detect() {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return VectorIsa::None;
    return __builtin_cpu_supports("avx512f") ? VectorIsa::Avx512 : VectorIsa::Avx2;
}

// Read by Update on whichever thread prepares a map.
std::atomic<VectorIsa> limit{VectorIsa::Avx512};

}  // namespace

VectorIsa ProcessorVectorIsa() {
    static const VectorIsa isa = Detect();
    return isa;
}

VectorIsa AllowedVectorIsa() {
    const VectorIsa l = limit.load(std::memory_order_relaxed);
    const VectorIsa p = ProcessorVectorIsa();
    // The enumerators are compared as numbers, so they must stay in rising order: Avx512 limited
    // to Avx2 gives Avx2.
    return static_cast<int>(l) < static_cast<int>(p) ? l : p;
}

void LimitVectorIsaForTesting(VectorIsa l) { limit.store(l, std::memory_order_relaxed); }
