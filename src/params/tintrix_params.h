// The parameter block of a Tintrix map: parameter ids and the block descriptor, both from the table
// of parameters.
#pragma once
#include "src/params/param_table.h"
#include "platform/pblock/pblock.h"

#define TX_ID(stem, STEM, id, ...) tx_##stem = id,
#define TX_MAP_ID(stem, STEM, id, ...) tx_##stem##_tex = id,
enum TintrixParamId : ParamID { TX_PARAMETERS(TX_ID, TX_ID, TX_ID, TX_ID, TX_MAP_ID, TX_ID) };
#undef TX_ID
#undef TX_MAP_ID

constexpr BlockID tintrix_params = 0;

#define TX_ONE(...) +1
constexpr int kTintrixParamCount = 0 TX_PARAMETERS(TX_ONE, TX_ONE, TX_ONE, TX_ONE, TX_ONE, TX_ONE);
#undef TX_ONE

// The module's one block descriptor.
ParamBlockDesc2& TintrixParamBlockDesc();
