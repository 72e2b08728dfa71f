// The class descriptors of the host's own maps, through which a scene file recreates them.
#pragma once
#include "platform/core/classdesc.h"
#pragma GCC visibility push(default)

// Category under which the host's own maps are listed.
PLATFORM_API extern const char* const HOST_MAPS_CATEGORY;

PLATFORM_API ClassDesc* GetConstantMapDesc();
PLATFORM_API ClassDesc* GetBitmapMapDesc();
PLATFORM_API ClassDesc* GetCheckerMapDesc();
PLATFORM_API ClassDesc* GetGradientMapDesc();
PLATFORM_API ClassDesc* GetNoiseMapDesc();

// Adds the descriptors above to the ClassDirectory; calling it again adds nothing.
PLATFORM_API void RegisterHostMaps();

#pragma GCC visibility pop
