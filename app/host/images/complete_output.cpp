#include "complete_output.h"

#include <sys/stat.h>
#include "platform/maps/bitmap_map.h"

bool IsCompleteImage(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The reader that takes inputs: it decodes every pixel and fails on any damage it meets.
    std::string error;
    BitmapMap* image = BitmapMap::Load(path, error);
    if (!image) return false;
    image->DeleteMe();
    return true;
}
