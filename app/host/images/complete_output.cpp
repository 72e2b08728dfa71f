#include "app/host/images/complete_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include "platform/files/stderr_capture.h"
#include "platform/imageio/image_io.h"
#include "platform/maps/bitmap_map.h"

namespace {

// The header of the image file at `path`, its pixels left unread. The file is opened once, without
// waiting (a FIFO under the name gives no header), and read through that descriptor only.
std::optional<ImageHeader> ReadHeader(const std::string& path, std::string* format) {
    std::string unavailable;
    const ImageIO* io = ImageLibrary(unavailable);
    if (!io) return std::nullopt;
    if (format) *format = io->FormatOf(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::FILE* stream = nullptr;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) {
        const int copy = ::dup(fd);
        stream = copy >= 0 ? ::fdopen(copy, "rb") : nullptr;
        if (!stream && copy >= 0) ::close(copy);
    }
    std::optional<ImageHeader> header;
    if (stream) {
        StderrCapture quiet;  // what a decoder prints of a file that is not its kind
        std::string why;
        if (std::unique_ptr<ImageReader> in = io->Open(stream, fd, path, why)) header = in->Header();
        io->ClearErrors();
        std::fclose(stream);
    }
    ::close(fd);
    return header;
}

}  // namespace

std::optional<ImageSize> ReadImageSize(const std::string& path) {
    const std::optional<ImageHeader> header = ReadHeader(path, nullptr);
    if (!header) return std::nullopt;
    return ImageSize{header->width, header->height};
}

bool IsCompleteImage(const std::string& path, const ImageSize& size) {
    std::string format;
    const std::optional<ImageHeader> header = ReadHeader(path, &format);
    if (!header || format.empty() || header->format != format || header->width != size.width ||
        header->height != size.height)
        return false;
    // The reader that takes inputs: it decodes every pixel and fails on any damage it meets.
    std::string error;
    BitmapMap* image = BitmapMap::Load(path, error);
    if (!image) return false;
    image->DeleteMe();
    return true;
}
