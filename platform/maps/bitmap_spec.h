// What a bitmap map knew of its file beyond the pixels: the description the image files service
// gave, with every metadata attribute, for callers that write results of the same kind.
#pragma once
#include <memory>
#include <string>
#include "platform/imageio/image_io.h"
#include "platform/maps/bitmap_map.h"

struct BitmapMap::FileSpec {
    std::shared_ptr<const ImageMetadata> metadata;  // never null in a map's file spec
    std::string formatName;                         // "openexr", "png", ...
};
