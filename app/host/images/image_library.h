// The host's image files service, as the host library's writers and converters reach it.
#pragma once
#include <string>
#include "platform/imageio/image_io.h"

// The service, loaded on first use. Throws InputError "WHAT: cannot DOING: why" when the
// library cannot be loaded.
const ImageIO& ImageFiles(const std::string& what, const std::string& doing);
