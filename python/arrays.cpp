/*
 * Checks NumPy arrays and converts between them and the pixel and colour types of the C++ side.
 * Images take one of two paths: CheckImageArray keeps the storage type and leaves conversion to
 * the functions from ToFloatOf and FromFloatOf, with CheckOutputArray or EmptyLike providing the
 * result array, while ReadPixelArray turns all values into floats at once and MakePixelArray turns
 * them back. kStoredTypes ties NumPy's type names to the image library's. Argument errors begin
 * with `what`, the caller's name for the argument, and describe what was passed.
 */
#include "python/arrays.h"

#include <cstring>
#include "app/host/images/pixel_types.h"
#include "python/result_memory.h"

namespace {

struct StoredType {
    const char* dtype;  // NumPy's name
    const char* type;   // the image library's
};
// float64 has no entry: the functions that accept it test for it separately, and the results made
// for it are float32.
constexpr StoredType kStoredTypes[] = {{"float32", "float"}, {"uint8", "uint8"}, {"uint16", "uint16"}, {"float16", "half"}};

std::string Shape(const py::array& a) {
    std::string s = "(";
    for (py::ssize_t i = 0; i < a.ndim(); ++i) s += (i ? ", " : "") + std::to_string(a.shape(i));
    // Follows Python's own form of a tuple: (4, 3) for two dimensions, (5,) for one.
    return s + (a.ndim() == 1 ? ",)" : ")");
}

std::string Describe(const py::handle& obj) {
    if (!py::isinstance<py::array>(obj)) return "a " + std::string(py::str(py::type::of(obj).attr("__name__")));
    auto a = py::reinterpret_borrow<py::array>(obj);
    return "a " + std::string(py::str(a.dtype())) + " array of shape " + Shape(a);
}

// The array itself when it is C-contiguous, else NumPy's contiguous copy of it. The copy of a
// broadcast or strided view can be far larger than the view, and NumPy may not be able to make it:
// that is a MemoryError (or, for any other reason, a ValueError) naming the argument, never an
// empty array for the next line to read. (pybind11's array::ensure would drop NumPy's error.)
py::array ContiguousCopy(const py::array& given, const std::string& what) {
    // No copy here: the result shares memory with the caller's array.
    if (given.flags() & py::array::c_style) return given;
    try {
        return py::module_::import("numpy").attr("ascontiguousarray")(given);
    } catch (py::error_already_set& e) {
        const bool memory = e.matches(PyExc_MemoryError);
        const std::string text = what + ": " + (memory ? "not enough memory for" : "cannot make") +
                                 " a contiguous copy of " + Describe(given) + " (" + e.what() + ")";
        // The error_already_set thrown next picks up the Python error set here, so the order of
        // the two statements matters.
        PyErr_SetString(memory ? PyExc_MemoryError : PyExc_ValueError, text.c_str());
        throw py::error_already_set();
    }
}

}  // namespace

// Anything other than a grey image of an accepted type comes back untouched rather than raising,
// so the result still has to be checked.
py::object AsColourImage(const py::handle& obj) {
    py::object image = py::reinterpret_borrow<py::object>(obj);
    if (!py::isinstance<py::array>(obj)) return image;
    auto given = py::reinterpret_borrow<py::array>(obj);
    const bool wide = given.dtype().equal(py::dtype("float64"));
    bool stored = false;
    for (const StoredType& t : kStoredTypes) stored = stored || given.dtype().equal(py::dtype(t.dtype));
    const bool grey = given.ndim() == 2 || (given.ndim() == 3 && given.shape(2) == 1);
    // `grey` implies at least two dimensions, so testing it first keeps shape(0) and shape(1) in
    // range.
    if ((!stored && !wide) || !grey || given.shape(0) < 1 || given.shape(1) < 1) return image;
    auto a = wide ? py::array(given.attr("astype")("float32")) : given;
    py::object numpy = py::module_::import("numpy");
    // A (2, 5) array is reshaped to (2, 5, 1) and repeated to (2, 5, 3). The result is a new
    // array, so writing to it does not reach the caller's data.
    return numpy.attr("repeat")(a.attr("reshape")(a.shape(0), a.shape(1), 1), 3, py::arg("axis") = 2);
}

ImageArray CheckImageArray(const py::handle& obj, const std::string& what) {
    const std::string expected = what + ": expected an H x W (grey), H x W x 1, x 3 or x 4 array of float32, uint8, "
                                        "uint16, float16 or float64";
    if (!py::isinstance<py::array>(obj)) throw py::type_error(expected + "; got " + Describe(obj));
    auto given = py::reinterpret_borrow<py::array>(obj);
    // float64 is noted as "double" and not converted here; ToFloatOf has the matching conversion.
    // ReadPixelArray, in contrast, converts it up front.
    const char* type = given.dtype().equal(py::dtype("float64")) ? "double" : nullptr;
    for (const StoredType& t : kStoredTypes)
        if (given.dtype().equal(py::dtype(t.dtype))) type = t.type;
    // Only three or four channels pass: AsColourImage is the step that brings grey to three.
    if (!type || given.ndim() != 3 || (given.shape(2) != 3 && given.shape(2) != 4) || given.shape(0) < 1 ||
        given.shape(1) < 1)
        throw py::type_error(expected + "; got " + Describe(obj));
    // The limit is 1048576 a side, inclusive, which also keeps the casts to int below from
    // overflowing.
    if (given.shape(0) > (1 << 20) || given.shape(1) > (1 << 20))
        throw py::value_error(what + ": an image of " + Shape(given) + " is too large");
    ImageArray out;
    out.array = ContiguousCopy(given, what);
    out.type = type;
    out.height = static_cast<int>(given.shape(0));
    out.width = static_cast<int>(given.shape(1));
    out.channels = static_cast<int>(given.shape(2));
    return out;
}

// The dtype of the result of `like`: its own, float32 for float64 or as floats.
static py::dtype ResultDtype(const ImageArray& like, const ResultLayout& layout) {
    return like.type == "double" || layout.asFloats ? py::dtype("float32") : like.array.dtype();
}

static int ResultChannels(const ImageArray& like, const ResultLayout& layout) { return layout.rgba ? 4 : like.channels; }

// `like` is taken by reference because its array may be replaced here, so the caller must take its
// input pointer from it after this call.
ImageArray CheckOutputArray(const py::handle& obj, ImageArray& like, const std::string& what, const ResultLayout& layout) {
    const py::dtype dtype = ResultDtype(like, layout);
    const int channels = ResultChannels(like, layout);
    const std::string shape = "(" + std::to_string(like.height) + ", " + std::to_string(like.width) + ", " +
                              std::to_string(channels) + ")";
    const std::string expected = what + ": expected a C-contiguous, writeable array of the " +
                                 (channels == like.channels ? "image's" : "result's") + " shape " + shape +
                                 " and dtype " + std::string(py::str(ResultDtype(like, layout)));
    if (!py::isinstance<py::array>(obj)) throw py::type_error(expected + "; got " + Describe(obj));
    auto given = py::reinterpret_borrow<py::array>(obj);
    if (!given.dtype().equal(dtype) || given.ndim() != 3 || given.shape(0) != like.height ||
        given.shape(1) != like.width || given.shape(2) != channels || !(given.flags() & py::array::c_style) ||
        !given.writeable())
        throw py::type_error(expected + "; got " + Describe(obj) +
                             (!(given.flags() & py::array::c_style) ? " (not C-contiguous)"
                              : !given.writeable()                  ? " (read-only)"
                                                                    : ""));
    const auto* a = static_cast<const unsigned char*>(like.array.data());
    const auto* b = static_cast<const unsigned char*>(given.data());
    const auto bytes = static_cast<std::size_t>(like.array.nbytes());
    // Two half-open ranges overlap when each starts before the other ends. An output that begins
    // exactly where a 100-byte image ends, a = 0 and b = 100, is separate because b < a + 100 is
    // false.
    const bool overlaps = a < b + given.nbytes() && b < a + bytes;
    // Working in place needs every result value to have the size and position of the value it
    // replaces; uint16 input with float results does not qualify, as 2 bytes differ from 4.
    const bool sameLayout = given.itemsize() == like.array.itemsize() && channels == like.channels;
    if (like.type == "double" && overlaps) {
        // Float32 rows written over the float64 image would overwrite values not read yet: the
        // image is taken to float32 first, as NumPy converts it, and read from there.
        like.array = like.array.attr("astype")("float32");
        // astype made a new array, so `like` no longer shares memory with the output, and the type
        // name has to follow the data.
        like.type = "float";
    } else if (overlaps && (a != b || !sameLayout)) {
        throw py::value_error(what + ": shares memory with the image without being it (or being it in another layout); "
                                     "give the image itself or a separate array");
    }
    ImageArray out = like;
    out.array = given;
    out.channels = channels;
    if (out.type == "double" || layout.asFloats) out.type = "float";
    return out;
}

ImageArray EmptyLike(const ImageArray& like, const ResultLayout& layout) {
    // The copy brings the size along; its array is still the image's own until the last assignment
    // replaces it.
    ImageArray out = like;
    if (like.type == "double" || layout.asFloats) out.type = "float";
    out.channels = ResultChannels(like, layout);
    out.array = NewResultArray(ResultDtype(like, layout), {static_cast<py::ssize_t>(like.height),
                                                           static_cast<py::ssize_t>(like.width),
                                                           static_cast<py::ssize_t>(out.channels)});
    return out;
}

ToFloat ToFloatOf(const std::string& type) {
    if (type == "uint8") return [](const void* in, std::size_t n, float* out) { PixelsToFloat("uint8", in, n, out); };
    if (type == "uint16") return [](const void* in, std::size_t n, float* out) { PixelsToFloat("uint16", in, n, out); };
    if (type == "half") return [](const void* in, std::size_t n, float* out) { PixelsToFloat("half", in, n, out); };
    // As NumPy's astype(float32) takes them: to the nearest float, infinity beyond the range.
    if (type == "double")
        return [](const void* in, std::size_t n, float* out) {
            const auto* d = static_cast<const double*>(in);
            for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(d[i]);
        };
    // Null for "float", which needs no conversion, and equally for a name not known here; the
    // caller must test before calling.
    return nullptr;
}

FromFloat FromFloatOf(const std::string& type) {
    if (type == "uint8") return [](const float* in, std::size_t n, void* out) { FloatToPixels("uint8", in, n, out); };
    if (type == "uint16") return [](const float* in, std::size_t n, void* out) { FloatToPixels("uint16", in, n, out); };
    if (type == "half") return [](const float* in, std::size_t n, void* out) { FloatToPixels("half", in, n, out); };
    // "double" has no entry because EmptyLike and CheckOutputArray turn such results into "float".
    return nullptr;
}

PixelArray ReadPixelArray(const py::handle& obj, const std::string& what) {
    const std::string expected = what + ": expected an H x W (grey), H x W x 1, x 3 or x 4 array of float32, uint8, "
                                        "uint16, float16 or float64";
    if (!py::isinstance<py::array>(obj)) throw py::type_error(expected + "; got " + Describe(obj));
    auto given = py::reinterpret_borrow<py::array>(obj);
    // float64 is what NumPy makes by default: its values are taken to float32, the map's own
    // precision, as a float file's would be.
    const bool wide = given.dtype().equal(py::dtype("float64"));
    // The float64 data is converted below, so the type name is already that of the converted
    // values.
    const char* type = wide ? "float" : nullptr;
    for (const StoredType& t : kStoredTypes)
        if (given.dtype().equal(py::dtype(t.dtype))) type = t.type;
    // Zero stands for any other number of dimensions and fails the next test before shape(0) is
    // touched.
    const py::ssize_t channels = given.ndim() == 2 ? 1 : given.ndim() == 3 ? given.shape(2) : 0;
    if (!type || (channels != 1 && channels != 3 && channels != 4) || given.shape(0) < 1 || given.shape(1) < 1)
        throw py::type_error(expected + "; got " + Describe(obj));
    if (given.shape(0) > (1 << 20) || given.shape(1) > (1 << 20))
        throw py::value_error(what + ": an image of " + Shape(given) + " is too large");
    // astype can keep a Fortran order, so the contiguous copy may still be needed after it.
    auto a = ContiguousCopy(wide ? py::array(given.attr("astype")("float32")) : given, what);
    PixelArray out;
    out.type = type;
    OutputImage& image = out.image;
    image.height = static_cast<int>(a.shape(0));
    image.width = static_cast<int>(a.shape(1));
    image.channels = channels == 1 ? 3 : static_cast<int>(channels);
    PixelBuffer values(static_cast<std::size_t>(a.size()));  // every value converted below
    PixelsToFloat(type, a.data(), values.size(), values.data());
    if (channels != 1) {
        image.pixels = std::move(values);
        return out;
    }
    // Grey is graded as a grey file is: R = G = B = Y, and comes back as RGB.
    image.pixels.resize(values.size() * 3);
    // Two grey values 0.2 and 0.7 become six: 0.2 0.2 0.2 0.7 0.7 0.7.
    for (std::size_t i = 0; i < values.size(); ++i)
        image.pixels[3 * i] = image.pixels[3 * i + 1] = image.pixels[3 * i + 2] = values[i];
    return out;
}

py::array MakePixelArray(const OutputImage& image, const std::string& type) {
    // Stays in place for a name without an entry in the table, such as "double".
    const char* dtype = "float32";
    for (const StoredType& t : kStoredTypes)
        if (type == t.type) dtype = t.dtype;
    py::array out(py::dtype(dtype), {static_cast<py::ssize_t>(image.height), static_cast<py::ssize_t>(image.width),
                                     static_cast<py::ssize_t>(image.channels)});
    // The count comes from `pixels` and the space from the shape, so `pixels` must hold height *
    // width * channels values.
    FloatToPixels(IsPixelType(type) ? type : "float", image.pixels.data(), image.pixels.size(), out.mutable_data());
    return out;
}

std::vector<AColor> ReadColourArray(const py::handle& obj, const std::string& what) {
    const std::string expected = what + ": expected an N x 4 float32 (or float64) array of colours R G B A";
    const std::string alsoRgb = "; an N x 3 array (R G B, alpha 1) is taken too";
    if (!py::isinstance<py::array>(obj)) throw py::type_error(expected + "; got " + Describe(obj) + alsoRgb);
    auto given = py::reinterpret_borrow<py::array>(obj);
    const bool wide = given.dtype().equal(py::dtype("float64"));
    // The number of rows is not tested: an array of shape (0, 4) is accepted and gives an empty
    // vector.
    if ((!wide && !given.dtype().equal(py::dtype("float32"))) || given.ndim() != 2 ||
        (given.shape(1) != 4 && given.shape(1) != 3))
        throw py::type_error(expected + "; got " + Describe(obj) + alsoRgb);
    auto a = ContiguousCopy(wide ? py::array(given.attr("astype")("float32")) : given, what);
    std::vector<AColor> colours(static_cast<std::size_t>(a.shape(0)));
    const auto* f = static_cast<const float*>(a.data());
    // R G B is a colour of alpha 1, as `tintrix eval` reads a line of three numbers.
    const std::size_t n = static_cast<std::size_t>(a.shape(1));
    // `n` is the row stride: with three columns, colour 2 reads f[6] to f[8] and takes alpha 1.
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = AColor(f[n * i], f[n * i + 1], f[n * i + 2], n == 4 ? f[n * i + 3] : 1.0f);
    return colours;
}

py::array MakeColourArray(const std::vector<AColor>& colours) {
    py::array_t<float> out({static_cast<py::ssize_t>(colours.size()), static_cast<py::ssize_t>(4)});
    // A freshly made array is C-contiguous, so one pointer can run through all rows; an empty list
    // gives shape (0, 4).
    float* f = out.mutable_data();
    for (const AColor& c : colours) {
        *f++ = c.r;
        *f++ = c.g;
        *f++ = c.b;
        *f++ = c.a;
    }
    return out;
}
