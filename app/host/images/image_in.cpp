/*
 * Loads an image file as a bitmap and copies its pixels, row by row, into packed floats, three or
 * four a pixel. ReadImage's bitmap is a temporary, released once the copy is made, so the result
 * owns its pixels.
 */
#include "app/host/images/image_in.h"

#include <memory>
#include "app/host/input_error.h"
#include "platform/maps/bitmap_map.h"

BitmapPtr LoadBitmap(const std::string& path) {
    std::string error;
    BitmapPtr map(BitmapMap::Load(path, error));
    if (!map) throw InputError(error);
    return map;
}

InputImage ReadImage(const std::string& path) { return ImageOfBitmap(*LoadBitmap(path)); }

InputImage ImageOfBitmap(const BitmapMap& bitmap) {
    const BitmapMap* map = &bitmap;
    InputImage in;
    in.type = map->PixelTypeName();
    OutputImage& image = in.pixels;
    image.width = map->Width();
    image.height = map->Height();
    image.channels = map->HasAlpha() ? 4 : 3;
    // The resize leaves the floats unset and the loops below fill each one: 2 by 2 pixels in RGB
    // make 12.
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * image.channels);
    float* p = image.pixels.data();
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const AColor c = map->Pixel(x, y);
            *p++ = c.r;
            *p++ = c.g;
            *p++ = c.b;
            if (image.channels == 4) *p++ = c.a;
        }
    return in;
}
