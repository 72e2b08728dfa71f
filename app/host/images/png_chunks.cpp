#include "app/host/images/png_chunks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include "platform/imageio/png_chunk_walk.h"

namespace {

// Whether a chunk of one of `types` comes before the image data of the PNG at `path`: colour
// chunks come before the first IDAT.
bool HasHeaderChunk(const std::string& path, std::initializer_list<const char*> types) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool found = false;
    if (::fstat(fd, &st) == 0 && HasPngSignature(fd))
        WalkPngChunks(fd, st.st_size, [&](const PngChunkHead& chunk) {
            for (const char* t : types)
                if (std::memcmp(chunk.type, t, 4) == 0) {
                    found = true;
                    return false;
                }
            return std::memcmp(chunk.type, "IDAT", 4) != 0 && std::memcmp(chunk.type, "IEND", 4) != 0;
        });
    ::close(fd);
    return found;
}

}  // namespace

bool PngNamesItsGamma(const std::string& path) { return HasHeaderChunk(path, {"gAMA", "sRGB"}); }
