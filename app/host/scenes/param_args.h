// Parameters and sub-maps set from text, as a command line or a script gives them.
#pragma once
#include <string>
#include <vector>
#include "platform/pblock/pblock.h"
#include "platform/render/texmap.h"

// Sets parameter `name` (its scripting name) from the text `value`, in the block's units: a number,
// a boolean (0/1, true/false, on/off) or, for src_color, R,G,B; an animatable parameter also takes
// keys, V@FRAME,V@FRAME,... (for src_color R,G,B@FRAME;R,G,B@FRAME). Throws InputError beginning
// with `where`, and changes nothing when it throws.
void SetParameterText(IParamBlock2& pb, const std::string& name, const std::string& value, const std::string& where);
// The same from one word NAME=VALUE; messages begin "LABEL NAME=VALUE", `label` being what the
// caller calls the assignment (its option).
void ApplySet(IParamBlock2& pb, const std::string& assignment, const std::string& label);

// The pieces of ApplySet for callers that hold values rather than text (the Python module). Each
// throws InputError beginning with `where` and naming the problem, and changes nothing when it throws.
const ParamDef& FindParameter(IParamBlock2& pb, const std::string& name, const std::string& where);
// What to say after "no parameter named 'NAME'": the nearest scripting name of a map slot (`maps`)
// or of a value, or else the parameters whose display names hold every word of NAME (split at '_'
// and spaces), as "; did you mean ...?"; empty when nothing is near.
std::string SuggestParameter(const ParamBlockDesc2& desc, const std::string& typed, bool maps);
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
// The kinds of map a SPEC names: bitmap, checker, gradient, noise.
const std::vector<std::string>& MapKinds();

// The map kind (bitmap, checker, gradient, noise) that the word before SPEC's first ':' is a slip
// of the fingers for, or is; empty when it is none.
std::string NearestMapKind(const std::string& spec);

// True when SPEC has one of those forms by its kind or is a colour, whatever the values after the
// kind: a text that MakeMapFromSpec takes as a spec rather than as something else (a file name).
bool IsMapSpec(const std::string& spec);

// Puts the map described by SPEC into the slot of map parameter NAME (src_tex or a modulation map),
// from one word NAME=SPEC; messages begin "LABEL NAME=SPEC".
void ApplyMap(Texmap* tintrix, const std::string& assignment, const std::string& label);
// The same with the slot name and SPEC apart; messages begin with `where`.
void ApplyMap(Texmap* tintrix, const std::string& name, const std::string& spec, const std::string& where);

// The text of a parameter's value or keys, in the block's units.
std::string DescribeValue(IParamBlock2& pb, const ParamDef& def);
