// What a PNG file says about its colours, read from its chunks: the image library reports a PNG
// without any colour chunk as sRGB, the same as one that carries the sRGB chunk, and writes the
// chunks back for either.
#pragma once
#include <string>

// True when the file at `path` is a PNG whose header chunks include gAMA, sRGB, cHRM or iCCP.
bool PngHasColourChunks(const std::string& path);
