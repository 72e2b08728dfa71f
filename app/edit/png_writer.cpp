/*
 * Turns float pixels into a whole PNG file held in a string. EncodePreviewPng lays out the rows as
 * bytes through PreviewByte, deflates them in one go, then appends the signature and three chunks.
 * PutChunk frames each chunk and PutU32 writes its numbers, both adding to the end of the string
 * they are given, so the order of calls is the order in the file.
 */
#include "png_writer.h"

#include <zlib.h>
#include <stdexcept>

namespace {

// Most significant byte first, as PNG wants its integers: 258 becomes 00 00 01 02.
void PutU32(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

// The length counts the data alone, while the checksum covers the type and the data, so the two
// are joined before crc32. An empty chunk such as IEND still gets a length of 0 and a checksum of
// its four letters.
void PutChunk(std::string& out, const char* type, const std::string& data) {
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    PutU32(out, static_cast<std::uint32_t>(
                    crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

std::uint8_t PreviewByte(float v) {
    // Written as a negated test because a comparison with NaN is false: NaN leaves here and does
    // not reach the cast, where it would be undefined.
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    // 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

std::string EncodePreviewPng(const float* pixels, int width, int height, int channels) {
    // Each row starts with filter type 0 (none): previews are small and fast beats small here.
    std::string raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        const float* row = pixels + static_cast<std::size_t>(y) * width * channels;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) raw += static_cast<char>(PreviewByte(row[x * channels + c]));
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 1) != Z_OK)
        throw std::runtime_error("preview: the image could not be compressed");
    // compress2 has replaced the worst-case bound in packedSize with the length it really wrote;
    // the unused tail must go before the chunk is measured.
    packed.resize(packedSize);

    std::string header;
    PutU32(header, static_cast<std::uint32_t>(width));
    PutU32(header, static_cast<std::uint32_t>(height));
    header += '\x08';  // bits per channel
    header += '\x02';  // RGB
    header += std::string(3, '\0');  // deflate, adaptive filtering, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", "");
    return png;
}
