/*
 * Recognises a PNG and steps through its chunks with positioned reads of the eight-byte heads
 * alone, leaving the descriptor's offset unmoved and the CRCs unchecked.
 */
#include "platform/imageio/png_chunk_walk.h"

#include <unistd.h>

#include <cstring>

bool HasPngSignature(int fd) {
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char signature[8];
    // A file shorter than eight bytes fails here, before unfilled bytes are compared.
    return ::pread(fd, signature, sizeof signature, 0) == static_cast<ssize_t>(sizeof signature) &&
           std::memcmp(signature, kPng, sizeof kPng) == 0;
}

void WalkPngChunks(int fd, off_t size, const std::function<bool(const PngChunkHead&)>& visit) {
    off_t at = 8;  // the signature
    unsigned char head[8];
    while (at + 8 <= size) {
        if (::pread(fd, head, sizeof head, at) != static_cast<ssize_t>(sizeof head)) return;
        PngChunkHead chunk;
        chunk.length = (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) |
                       (std::uint32_t{head[2]} << 8) | head[3];
        std::memcpy(chunk.type, head + 4, 4);
        // Length, type and CRC add 12 bytes: an empty chunk at 8 ends at 20.
        const off_t end = at + 12 + static_cast<off_t>(chunk.length);
        // A cut chunk is still visited; its end past `size` then stops the loop.
        chunk.whole = end <= size;
        if (!visit(chunk)) return;
        at = end;
    }
}
