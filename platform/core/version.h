// A module's version resource, as a host reads it from the module's image.
#pragma once
#include "platform/core/resources.h"

// The four numbers of the module's file version (3.4.105.14 is {3, 4, 105, 14}); FALSE, leaving
// `version` alone, when the module has no version resource.
PLATFORM_API BOOL GetModuleFileVersion(HINSTANCE module, WORD version[4]);
