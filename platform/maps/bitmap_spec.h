// The image library's description of a bitmap map's file, for callers that link OpenImageIO.
#pragma once
#include <OpenImageIO/imageio.h>
#include "platform/maps/bitmap_map.h"

struct BitmapMap::FileSpec {
    OIIO::ImageSpec spec;     // size, channels, pixel type and every metadata attribute of the file
    std::string formatName;   // "openexr", "png", ...
};
