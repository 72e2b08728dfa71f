// Finds and opens the image files library once, on the first read or write of an image.
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "platform/core/install_layout.h"
#include "platform/imageio/image_io.h"

// Defined when the library's code is linked into the program itself (the fuzz targets' static
// build); null otherwise.
extern "C" const ImageIO* tx_image_io(int version) __attribute__((weak));

namespace {

struct Loaded {
    const ImageIO* io = nullptr;
    std::string error;
};

Loaded Load() {
    Loaded l;
    ImageIOEntry entry = tx_image_io;
    std::string path;
    if (!entry) {
        path = OwnInstallLayout().libraryFolder + "/" + kImageIOLibraryName;
        // Kept for the life of the process: its objects outlive every caller. Local, so that its
        // codecs' symbols bind nothing else.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            l.error = "the image library " + path + " cannot be loaded (" + (why ? why : "no reason given") + ")";
            return l;
        }
        entry = reinterpret_cast<ImageIOEntry>(dlsym(handle, kImageIOEntryName));
        if (!entry) {
            l.error = "the image library " + path + " has no entry " + kImageIOEntryName;
            return l;
        }
    }
    l.io = entry(kImageIOVersion);
    if (!l.io)
        l.error = "the image library " + (path.empty() ? std::string("in the program") : path) +
                  " is of another version than this platform";
    return l;
}

}  // namespace

const ImageIO* ImageLibrary(std::string& error) {
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = Load(); });
    if (!loaded.io) error = loaded.error;
    return loaded.io;
}
