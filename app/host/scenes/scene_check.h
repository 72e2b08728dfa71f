// What is wrong with a loaded scene although it loaded: values outside their parameter's range
// (old files and other writers may hold them; they are kept as stored) and map data newer than
// this build writes.
#pragma once
#include <string>
#include <vector>
#include "platform/pblock/pblock.h"

// One line per value outside its range, constant or key: "alpha_chan = 117440520 is outside its
// range 0 to 16" ("... key at frame 10 ..." for a key). Booleans range over 0 and 1.
std::vector<std::string> OutOfRangeValues(IParamBlock2& pb);
