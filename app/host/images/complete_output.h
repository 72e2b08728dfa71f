// Whether an output a previous run wrote can stand, so that a rerun redoes only what is missing.
#pragma once
#include <optional>
#include <string>

// The pixel size of the image file at `path`, from its header alone; nothing when it is not an
// image file that can be read.
struct ImageSize {
    int width = 0, height = 0;
    bool operator==(const ImageSize&) const = default;
};
std::optional<ImageSize> ReadImageSize(const std::string& path);

// True when `path` is what a run would have written there: a regular file in the format its name
// is written in, of `size`, that decodes in full, without any damage or truncation the image reader
// reports. Its header is read first, and the pixels only of a file that passes. A missing file, a
// folder, an empty, cut-off or otherwise damaged file, another format or another size is not
// complete.
bool IsCompleteImage(const std::string& path, const ImageSize& size);
