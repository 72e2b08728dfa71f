// The chunks of a PNG file, walked by their lengths: a chunk is its 4-byte big-endian length, its
// 4-letter type, its data and a 4-byte CRC, after the 8-byte signature.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include "platform/core/api.h"
#pragma GCC visibility push(default)

struct PngChunkHead {
    char type[4];
    std::uint32_t length;  // of the data
    bool whole;            // the data and the CRC lie inside the file
};

// True when the file open on `fd` starts with the PNG signature.
PLATFORM_API bool HasPngSignature(int fd);

// Hands each chunk head that lies inside the file (`size` bytes, open on `fd`) to `visit`, in file
// order from the first after the signature, until `visit` returns false or the heads run out.
PLATFORM_API void WalkPngChunks(int fd, off_t size, const std::function<bool(const PngChunkHead&)>& visit);

#pragma GCC visibility pop
