// An image file's colour and alpha as floats in memory, read exactly as `apply` reads its input.
#pragma once
#include <string>
#include "image_out.h"

struct InputImage {
    OutputImage pixels;    // RGB, or RGBA when the file has alpha; grey becomes RGB
    std::string type;      // the file's pixel type: "uint8", "uint16", "half", "float", ...
};

// Throws InputError naming the file and the problem.
InputImage ReadImage(const std::string& path);
