// 8-bit RGB PNG files in memory, for the editor's previews.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One byte of a channel value as the previews show it: 0 below zero (and for NaN), 255 from one up,
// else value * 255 rounded half up, in single precision.
std::uint8_t PreviewByte(float v);

// The PNG of an image of `channels` (3 or 4) floats a pixel, rows top to bottom; alpha is dropped,
// so that a browser shows the colour as it is rather than blended with the page.
std::string EncodePreviewPng(const float* pixels, int width, int height, int channels);
