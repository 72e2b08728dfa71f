// Writing rendered images: the input's kind of file, encoded straight into an OutputFile, so that a
// failed or interrupted write never leaves a half-written or damaged file and never touches the old one.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "app/host/images/non_finite_note.h"
#include "app/host/images/pixel_buffer.h"
#include "platform/maps/bitmap_map.h"

// Checks that OUT can be written: its folder exists and is writable, OUT is not a folder or a
// read-only file, and its extension names a format the image library writes. Throws InputError naming OUT.
void CheckOutputPath(const std::string& out);

// Checks that the file format of OUT can hold every channel of `like` (a format without channels
// beyond RGBA cannot take an image's depth or mask channels). Throws InputError naming both.
void CheckOutputChannels(const std::string& out, const BitmapMap& like);

// Checks that the file format of OUT holds pixels of type `depth` (uint8, uint16, half, float;
// empty for the input's own, which a format may narrow). Throws InputError naming OUT and the types
// the format can hold.
// `label` is what the caller calls the type asked for; `shownAs` names OUT in the message when it
// is not a file name (standard output).
void CheckOutputDepth(const std::string& out, const std::string& depth, const std::string& label,
                      const std::string& shownAs = "");
// The pixel types (uint8, uint16, half, float) a file of OUT's format holds without narrowing them;
// empty when the image library cannot tell.
std::vector<std::string> DepthsHeldBy(const std::string& out);

struct OutputImage {
    int width = 0, height = 0, channels = 4;  // 3 or 4 floats a pixel, rows top to bottom
    PixelBuffer pixels;  // a resize leaves the values it adds unset
    // The colour space the pixels are in, named in the file's metadata; empty to keep what the
    // input's metadata said.
    std::string colourSpace;
    // The pixels that are not finite, and what is known of why (GradeImage and RenderMap count them).
    NonFiniteResult nonFinite;
};

// Writes `image` to `out`. With a `like` bitmap the file takes its pixel data type, its metadata
// and, after colour and alpha, its other channels unchanged; `depth` ("", "uint8", "uint16",
// "half", "float") overrides the type. Returns the pixel type the file was written with (a format
// may not take the type asked for). An image without a DateTime of its own is dated by the
// modification time of `like`'s file, or else of `datedBy` (the epoch when neither is given), never
// by the clock, so that the same command writes the same bytes. Throws InputError naming OUT; OUT is
// then as it was. OUT "-" is standard output, in the format named by `streamFormat` (png, exr, ...).
// `beforeRename`, when given, runs once the file is whole, just before it takes OUT's place; what
// it throws leaves OUT as it was and passes on.
std::string WriteImage(const std::string& out, const OutputImage& image, const BitmapMap* like, const std::string& depth,
                       const std::string& datedBy = "", const std::string& streamFormat = "",
                       const std::function<void()>& beforeRename = {});

// One byte of a channel value as previews show it: 0 below zero (and for NaN), 255 from one up,
// else value * 255 rounded half up, in single precision.
std::uint8_t PreviewByte(float v);

// The 8-bit RGB PNG, in memory, of an image of `channels` (3 or 4) floats a pixel, rows top to
// bottom, each value made a byte by PreviewByte; alpha is dropped, so that a browser shows the
// colour as it is rather than blended with the page. Fast rather than small: the editor sends one
// for every change.
std::string EncodePreviewPng(const float* pixels, int width, int height, int channels);
