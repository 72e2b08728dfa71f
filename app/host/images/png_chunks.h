// What a PNG file says about its colours, read from its chunks: the image library reports a PNG
// without any colour chunk as sRGB, the same as one that carries the sRGB chunk, and writes the
// chunks back for either.
#pragma once
#include <string>

// True when the file at `path` is a PNG that names a transfer of its own, a gAMA or sRGB chunk (an
// ICC profile alone, or chromaticities alone, name none the library would write back).
bool PngNamesItsGamma(const std::string& path);
