// NumPy arrays in and out: images as H x W x 3 or H x W x 4 arrays, colours as N x 4 arrays.
#pragma once
#include <pybind11/numpy.h>
#include <string>
#include <vector>
#include "image_out.h"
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

// A new H x W x channels array of the stored type `type`, converted as `apply` writes a file of it.
py::array MakePixelArray(const OutputImage& image, const std::string& type);

// An N x 4 float32 array of colours; TypeError naming `what` for anything else.
std::vector<AColor> ReadColourArray(const py::handle& obj, const std::string& what);
py::array MakeColourArray(const std::vector<AColor>& colours);
