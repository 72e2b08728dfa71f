// The colour of one sample after each stage of a map's fixed correction chain, for tools that show
// what every stage did. A map offers it through GetInterface(I_STAGEPROBE).
#pragma once
#include "platform/render/texmap.h"
#pragma GCC visibility push(default)

constexpr ULONG I_STAGEPROBE = 0x54585342;

enum ProbeStage { kProbeSource, kProbePre, kProbeHsl, kProbeHsv, kProbeRgba, kProbePost, kProbeResult, kProbeStages };

class IStageProbe {
public:
    virtual ~IStageProbe() = default;
    // colours[k] is the colour after stage k; a stage that is off or idle passes its input on unchanged.
    // colours[kProbeResult] is bit for bit what EvalColor(sc) returns for the same sample.
    virtual void ProbeStages(ShadeContext& sc, AColor (&colours)[kProbeStages]) = 0;
};

#pragma GCC visibility pop
