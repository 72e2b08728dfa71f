// Pixel values of the stored types (uint8, uint16, half, float) to and from the floats the map
// works in, by the image library's own conversion: the one it applies when `apply` reads a file
// of that type and when it writes one, so that pixels in memory get the same values as in files.
#pragma once
#include <cstddef>
#include <string>

// The stored types by name, narrowest first.
inline constexpr const char* kPixelTypes[] = {"uint8", "uint16", "half", "float"};
// True for the names in kPixelTypes.
bool IsPixelType(const std::string& type);
// "uint8, uint16, half or float", for a message that refuses another name.
std::string PixelTypeChoices();
// The one check of a pixel type asked for: empty (the input's type) or a pixel type; an error
// "LABEL DEPTH: expected ..." otherwise.
void CheckDepthName(const std::string& depth, const std::string& label);
// `count` values of `type` at `in` as floats (uint8 and uint16 scaled to 0..1). Both throw
// InputError for a name that is not a pixel type, or when the image library cannot be loaded.
void PixelsToFloat(const std::string& type, const void* in, std::size_t count, float* out);
// `count` floats as values of `type` (clamped and rounded for the integer types).
void FloatToPixels(const std::string& type, const float* in, std::size_t count, void* out);
// `count` floats as values of `type` read back as floats, as FloatToPixels then PixelsToFloat
// convert them; `out` may be `in`.
void RoundTripPixels(const std::string& type, const float* in, std::size_t count, float* out);
// Loads what the three above convert with, if it is not loaded yet. Throws InputError when it cannot
// be loaded: a caller whose conversions will run on render threads learns it before they start.
void RequirePixelConversions();
