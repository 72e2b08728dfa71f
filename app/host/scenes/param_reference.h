// What the loaded module says about its parameters, for people and for other programs: each
// parameter of the block with its display name, type, unit, range, default and control, the names
// of the map slots, and the names of the channel sources that a channel selector's value indexes.
#pragma once
#include <string>
#include <vector>
#include "platform/pblock/pblock.h"

class PluginHost;

struct ParamInfo {
    const ParamDef* def = nullptr;  // in the class's block descriptor, which the module keeps
    std::string display;            // the display name, from the module's string table
    std::string slotName;           // for a map: the name the map gives its slot
    bool channelSelector = false;   // its value is the index of a channel source
};

struct ParamReference {
    std::vector<ParamInfo> params;            // in block order
    std::vector<std::string> channelSources;  // by index, as the rollout lists them
};

// Reads it all from the module: the block descriptor, the string table, the map's slot names and
// the rollout's channel list (the module fills that list itself, so it is read from an open rollout).
ParamReference DescribeParameters(PluginHost& host);

const char* TypeName(const ParamDef& def);     // float, integer, boolean, colour, map
const char* UnitName(const ParamDef& def);     // percent, degrees, plain
const char* ControlName(const ParamInfo& p);   // spinner, check box, colour swatch, map button, list, none

// A channel selector's value with the name of its source: "8 (In Alpha)". The value one past the
// last source reads as the last, as the map evaluates it; a value outside the range is left bare.
std::string NameChannelValue(const ParamReference& ref, int value);
