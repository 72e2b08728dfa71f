// NumPy arrays in and out: images as H x W x 3 or H x W x 4 arrays, colours as N x 4 arrays.
#pragma once
#include <pybind11/numpy.h>
#include <string>
#include <vector>
#include "app/host/images/image_out.h"
#include "platform/core/color.h"

namespace py = pybind11;

// An image array as floats, converted from its dtype as `apply` converts a file's pixels of that
// type; `type` is the dtype's name among the stored types ("uint8", "uint16", "half", "float").
// Throws TypeError, naming `what` and the shapes and dtypes it takes, for any other array.
struct PixelArray {
    OutputImage image;
    std::string type;
};
PixelArray ReadPixelArray(const py::handle& obj, const std::string& what);

// An image array as apply renders it: checked as ReadPixelArray checks one, C-contiguous (the given
// array itself when it is, else a contiguous copy), its values left where they are. Its values are
// of a stored type, or float64 ("double"), which the render takes to float32 row by row as it reads.
struct ImageArray {
    py::array array;
    std::string type;  // among the stored types, or "double"
    int width = 0, height = 0, channels = 0;
};
ImageArray CheckImageArray(const py::handle& obj, const std::string& what);
// What apply takes besides RGB and RGBA arrays, made one of those: a grey H x W or H x W x 1 array
// as RGB with R = G = B, as a grey file is graded (float64 as float32, the map's own precision).
// Anything else is returned as it is, for the checks.
py::object AsColourImage(const py::handle& obj);
// How apply hands its result over besides as the image's own type: with `asFloats`, float32
// whatever the image's type; with `rgba`, four channels for an RGB image too (alpha one).
struct ResultLayout {
    bool asFloats = false;
    bool rgba = false;
};
// `out=` for apply: an array exactly like the result for `like` (its shape, and its dtype but
// float32 for float64, each as `layout` makes them), C-contiguous and writeable, that either is
// `like`'s own memory or shares none of it; TypeError or ValueError naming `what` else. One over
// the memory of a float64 `like` makes `like` a float32 copy of it.
ImageArray CheckOutputArray(const py::handle& obj, ImageArray& like, const std::string& what,
                            const ResultLayout& layout = {});
// A new array for the result of `like`: its shape, its dtype but float32 for float64 (as `layout`
// makes them), its values not yet set.
ImageArray EmptyLike(const ImageArray& like, const ResultLayout& layout = {});
// Converters of one stored type's values (or float64's, to floats only) to floats and back, as
// PixelsToFloat / FloatToPixels convert them; null for float32, which needs none.
using ToFloat = void (*)(const void* in, std::size_t count, float* out);
using FromFloat = void (*)(const float* in, std::size_t count, void* out);
ToFloat ToFloatOf(const std::string& type);
FromFloat FromFloatOf(const std::string& type);

// A new H x W x channels array of the stored type `type`, converted as `apply` writes a file of it.
py::array MakePixelArray(const OutputImage& image, const std::string& type);

// An N x 4 float32 array of colours; TypeError naming `what` for anything else.
std::vector<AColor> ReadColourArray(const py::handle& obj, const std::string& what);
py::array MakeColourArray(const std::vector<AColor>& colours);
