// The vector instruction sets a plug-in may use for its row code: the best the processor has,
// unless the host narrows it. A plug-in asks when it prepares (Update), never per sample, and
// keeps its choice in its prepared state; every path must give the same bits, so narrowing
// changes speed only. The host's tests narrow it to run every path a machine has.
#pragma once
#include "platform/core/api.h"

enum class VectorIsa {
    None,    // scalar code only
    Avx2,    // AVX2 with FMA
    Avx512,  // AVX-512 F, with AVX2 and FMA
};

// What the processor offers.
PLATFORM_API VectorIsa ProcessorVectorIsa();
// What plug-ins may use: the processor's, narrowed by the limit below.
PLATFORM_API VectorIsa AllowedVectorIsa();
// For tests and benchmarks only: allow at most `limit` from now on (VectorIsa::Avx512 lifts the
// limit). Takes effect for maps prepared afterwards; not to be called while anything renders.
PLATFORM_API void LimitVectorIsaForTesting(VectorIsa limit);
