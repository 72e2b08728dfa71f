#include "png_chunks.h"

#include <cstdint>
#include <cstring>
#include <fstream>

bool PngHasColourChunks(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char signature[8];
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!in.read(reinterpret_cast<char*>(signature), 8) || std::memcmp(signature, kPng, 8) != 0) return false;
    // Colour chunks come before the first IDAT; a chunk is its length, type, data and CRC.
    unsigned char head[8];
    while (in.read(reinterpret_cast<char*>(head), 8)) {
        const std::uint32_t length = (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) |
                                     (std::uint32_t{head[2]} << 8) | head[3];
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        if (type == "gAMA" || type == "sRGB" || type == "cHRM" || type == "iCCP") return true;
        if (type == "IDAT" || type == "IEND") return false;
        in.seekg(static_cast<std::streamoff>(length) + 4, std::ios::cur);
    }
    return false;
}
