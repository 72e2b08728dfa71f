// Parameter blocks in a scene file. The host writes blocks itself, so that every plug-in's values
// and keys are stored one way: an IParamBlock2 names its descriptor by the owner class and block id,
// a legacy block stores its version and its typed values in order.
#pragma once
#include <string>
#include "platform/pblock/legacy_pblock.h"
#include "platform/stream/stream.h"
#pragma GCC visibility push(default)

// Each writes its chunks into the chunk open in `isave`; on failure `error` says why.
PLATFORM_API IOResult SaveParamBlock2(ISave* isave, IParamBlock2* pb, std::string& error);
PLATFORM_API IOResult SaveLegacyBlock(ISave* isave, IParamBlock* pb, std::string& error);

// Each reads the chunks of the current level of `iload` and returns a new block without owner, or
// null with `error` set. Parameters the data does not mention keep their defaults.
PLATFORM_API IParamBlock2* LoadParamBlock2(ILoad* iload, std::string& error);
PLATFORM_API IParamBlock* LoadLegacyBlock(ILoad* iload, std::string& error);

#pragma GCC visibility pop
