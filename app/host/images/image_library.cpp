/*
 * Turns a null service from ImageLibrary into an InputError built from the caller's words.
 */
#include "app/host/images/image_library.h"

#include "app/host/input_error.h"

const ImageIO& ImageFiles(const std::string& what, const std::string& doing) {
    std::string error;
    const ImageIO* io = ImageLibrary(error);
    if (!io) throw InputError(what + ": cannot " + doing + ": " + error);
    return *io;
}
