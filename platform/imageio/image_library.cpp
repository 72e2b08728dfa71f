// Finds and opens the image files library once, on the first read or write of an image.
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/imageio/image_io.h"

// Defined when the library's code is linked into the program itself (the fuzz targets' static
// build); null otherwise.
extern "C" const ImageIO* tx_image_io(int version) __attribute__((weak));

namespace {

struct Loaded {
    const ImageIO* io = nullptr;
    std::string error;
};

// The folder this library was loaded from: the library sits beside it, in the build tree as where
// it is installed.
std::string OwnFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ImageLibrary), &info) == 0 || !info.dli_fname) return "";
    const std::string self = info.dli_fname;
    const std::size_t slash = self.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
    // Found through a run path such as $ORIGIN/../lib/tintrix: named plainly in messages.
    char* plain = realpath(folder.c_str(), nullptr);
    if (!plain) return folder;
    std::string named = plain;
    std::free(plain);
    return named;
}

Loaded Load() {
    Loaded l;
    ImageIOEntry entry = tx_image_io;
    std::string path;
    if (!entry) {
        path = OwnFolder() + "/" + kImageIOLibraryName;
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
