// The parameters of the map's block as a reference for people and scripts: each one's scripting
// name, display name, type, range, default and whether it takes keys, in block order.
#pragma once
#include <string>
#include <vector>
#include "platform/pblock.h"

class PluginHost;

struct ParamEntry {
    std::string name, displayName;
    ParamType2 type;
    bool animatable = false;
    bool hasRange = false, hasDefault = false;
    PB2Value low, high, def;
    int slot = -1;  // the sub-map number of a map slot
};

std::vector<ParamEntry> ParamReference(const PluginHost& host);

// "float", "int", "bool", "color" or "map".
const char* ParamTypeName(ParamType2 type);
