// An image file's colour and alpha as floats in memory, read exactly as `apply` reads its input.
#pragma once
#include <memory>
#include <string>
#include "app/host/images/image_out.h"
#include "platform/maps/bitmap_map.h"

struct InputImage {
    OutputImage pixels;    // RGB, or RGBA when the file has alpha; grey becomes RGB
    std::string type;      // the file's pixel type: "uint8", "uint16", "half", "float", ...
};

// Throws InputError naming the file and the problem.
InputImage ReadImage(const std::string& path);

// A bitmap map of an image file, as apply takes its input; throws InputError naming the file and
// the problem.
struct DeleteBitmap {
    void operator()(BitmapMap* m) const { m->DeleteMe(); }
};
using BitmapPtr = std::unique_ptr<BitmapMap, DeleteBitmap>;
BitmapPtr LoadBitmap(const std::string& path);

// The colour and alpha of a loaded bitmap, as ReadImage gives a file's.
InputImage ImageOfBitmap(const BitmapMap& map);
