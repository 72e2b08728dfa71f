// Parameters and sub-maps given on the command line: --set NAME=VALUE and --map NAME=SPEC.
#pragma once
#include <string>
#include <vector>
#include "platform/pblock/pblock.h"
#include "platform/render/texmap.h"

// Sets one parameter by its scripting name, in the block's units. VALUE is a number, a boolean
// (0/1, true/false, on/off) or, for src_color, R,G,B; an animatable parameter also takes keys,
// V@FRAME,V@FRAME,... (for src_color R,G,B@FRAME;R,G,B@FRAME). Throws InputError naming the argument.
void ApplySet(IParamBlock2& pb, const std::string& assignment);
// The same with messages beginning with `where` instead of "--set NAME=VALUE".
void ApplySet(IParamBlock2& pb, const std::string& assignment, const std::string& where);

// The pieces of ApplySet for callers that hold values rather than text (the Python module). Each
// throws InputError beginning with `where` and naming the problem, and changes nothing when it throws.
const ParamDef& FindParameter(IParamBlock2& pb, const std::string& name, const std::string& where);
// Refuses a value outside the parameter's declared range ("out of range LOW to HIGH").
void CheckValue(const ParamDef& def, const PB2Value& v, const std::string& where);
// Makes the parameter constant at `v` (dropping its keys), after checking it.
void SetConstantValue(IParamBlock2& pb, const ParamDef& def, const PB2Value& v, const std::string& where);
struct FrameKey {
    float frame;
    PB2Value value;
    std::string key, frameText;  // how the key and its frame were given, for messages
};
// Replaces the parameter's keys: frames become ticks (160 a frame), rounded; two keys on one tick,
// a frame that is not finite and a parameter that is not animatable are refused.
void SetKeyFrames(IParamBlock2& pb, const ParamDef& def, const std::vector<FrameKey>& keys, const std::string& where);

// A new map made from SPEC: R,G,B[,A] (constant), bitmap:PATH, checker[:N], gradient[:u|v] or
// noise[:SCALE[:SEED]].
Texmap* MakeMapFromSpec(const std::string& spec, const std::string& argForErrors);
// True when SPEC has one of those forms by its kind or is a colour, whatever the values after the
// kind: a text that MakeMapFromSpec takes as a spec rather than as something else (a file name).
bool IsMapSpec(const std::string& spec);

// Puts the map described by SPEC into the slot of map parameter NAME (src_tex or a modulation map).
void ApplyMap(Texmap* tintrix, const std::string& assignment);
// The same with the slot name and SPEC apart; messages begin with `where`.
void ApplyMap(Texmap* tintrix, const std::string& name, const std::string& spec, const std::string& where);

// The text of a parameter's value or keys, in the block's units.
std::string DescribeValue(IParamBlock2& pb, const ParamDef& def);
