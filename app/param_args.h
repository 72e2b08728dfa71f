// Parameters and sub-maps given on the command line: --set NAME=VALUE and --map NAME=SPEC.
#pragma once
#include <string>
#include "platform/pblock.h"
#include "platform/texmap.h"

// Sets one parameter by its scripting name, in the block's units. VALUE is a number, a boolean
// (0/1, true/false, on/off) or, for src_color, R,G,B; an animatable parameter also takes keys,
// V@FRAME,V@FRAME,... (for src_color R,G,B@FRAME;R,G,B@FRAME). Throws CliError naming the argument.
void ApplySet(IParamBlock2& pb, const std::string& assignment);

// A new map made from SPEC: R,G,B[,A] (constant), bitmap:PATH, checker[:N], gradient[:u|v] or
// noise[:SCALE[:SEED]].
Texmap* MakeMapFromSpec(const std::string& spec, const std::string& argForErrors);

// Puts the map described by SPEC into the slot of map parameter NAME (src_tex or a modulation map).
void ApplyMap(Texmap* tintrix, const std::string& assignment);

// The text of a parameter's value or keys, in the block's units.
std::string DescribeValue(IParamBlock2& pb, const ParamDef& def);
