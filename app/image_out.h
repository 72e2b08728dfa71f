// Writing rendered images: the input's kind of file, written beside the target and renamed into
// place so that a failed or interrupted write never leaves a half-written or damaged file.
#pragma once
#include <string>
#include <vector>
#include "platform/maps/bitmap_map.h"

// Checks that OUT can be written: its folder exists and its extension names a format the image
// library writes. Throws CliError naming OUT.
void CheckOutputPath(const std::string& out);

// Checks that IN exists and is an image the library can open. Throws CliError naming IN.
void CheckInputImage(const std::string& in);

struct OutputImage {
    int width = 0, height = 0, channels = 4;  // 3 or 4 floats a pixel, rows top to bottom
    std::vector<float> pixels;
};

// Writes `image` to `out`. With a `like` bitmap the file takes its pixel data type and metadata;
// `depth` ("", "uint8", "uint16", "half", "float") overrides the type. Returns the pixel type the
// file was written with (a format may not take the type asked for).
std::string WriteImage(const std::string& out, const OutputImage& image, const BitmapMap* like, const std::string& depth);
