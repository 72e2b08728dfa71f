// The tintrix Python module: the Tintrix map on NumPy arrays, through the same host code as the
// tintrix program, so that a script gets the program's results to the bit.
#include <algorithm>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include "python/arrays.h"
#include "app/host/colour/colour_spaces.h"
#include "python/misspelt_keywords.h"
#include "python/loaded_plugin.h"
#include "app/host/images/image_in.h"
#include "app/host/images/image_out.h"
#include "app/host/scenes/param_descriptions.h"
#include "app/host/input_error.h"
#include "app/host/scenes/param_reference.h"
#include "python/path_argument.h"
#include "platform/maps/bitmap_spec.h"
#include "app/host/plugin_host.h"
#include "app/host/images/pixel_types.h"
#include "python/py_map.h"

namespace {

// The part of a float's range a slider spans: the declared range where it is a working one, else
// what the unit makes sensible (a gain of 0 to 200 percent, an offset of -100 to 100, a hue turn
// either way, a clamp limit of 0 to 1); the field itself still takes any value in the range.
py::object SoftRange(const ParamDef& def) {
    if (def.type != TYPE_FLOAT) return py::none();
    // A limit of this size or beyond counts as none. Both ends have to lie inside it: a declared 0
    // to 10 is returned as it is, while 0 to 1e30 falls through to the span chosen by unit below.
    constexpr float kUnbounded = 1.0e29f;
    if (def.has_range && def.range_high.f < kUnbounded && def.range_low.f > -kUnbounded)
        return py::make_tuple(def.range_low.f, def.range_high.f);
    const std::string name = def.int_name;
    // The length test keeps the start position from wrapping below zero for short names. For
    // "hue_gain", eight characters, the last five are compared from position 3 and match; a name
    // that is just "_gain" does not count.
    const bool gain = name.size() > 5 && name.compare(name.size() - 5, 5, "_gain") == 0;
    switch (def.dim) {
        case stdPercentDim: return gain || name == "contrast" ? py::make_tuple(0.0f, 200.0f) : py::make_tuple(-100.0f, 100.0f);
        case stdAngleDegDim: return gain ? py::make_tuple(-360.0f, 360.0f) : py::make_tuple(-180.0f, 180.0f);
        // Floats of any other unit, and those with none, end here, so a new unit needs a case of
        // its own if 0 to 1 does not suit it.
        default: return py::make_tuple(0.0f, 1.0f);
    }
}

// Walks the host's table in its own order and turns each named entry into a dictionary with the
// same keys. None stands where a key does not apply, so a script can read a key without testing
// for it first. Host() loads the plug-in if nothing has yet, so the first call can raise its
// RuntimeError. The list and its dictionaries are new at each call.
py::list Params() {
    py::list out;
    const ParamReference ref = DescribeParameters(Host());
    for (const ParamInfo& p : ref.params) {
        const ParamDef& def = *p.def;
        if (def.int_name.empty()) continue;
        py::dict d;
        d["name"] = def.int_name;
        d["display_name"] = p.display;
        d["type"] = TypeName(def);
        d["unit"] = UnitName(def);
        d["animatable"] = (def.flags & P_ANIMATABLE) != 0;
        d["default"] = def.has_default ? ValueToPython(def, def.def) : py::none();
        // Both arms of ?: need one type, hence the py::object around the tuple. The two ends go
        // through the same conversion as the default, so all three have the same form.
        d["range"] = def.has_range ? py::object(py::make_tuple(ValueToPython(def, def.range_low), ValueToPython(def, def.range_high)))
                                   : py::none();
        // None, not 0, marks the types that are no map, as 0 could be read as a slot's number.
        d["slot"] = def.type == TYPE_TEXMAP ? py::object(py::int_(def.subtexno)) : py::none();
        d["slot_name"] = def.type == TYPE_TEXMAP ? py::object(py::str(p.slotName)) : py::none();
        d["description"] = p.description;
        d["control"] = ControlName(p);
        d["sources"] = p.channelSelector ? py::object(py::cast(ref.channelSources)) : py::none();
        d["soft_range"] = SoftRange(def);
        out.append(d);
    }
    return out;
}

// What a file held besides its pixels, kept for writing a result like it: the loaded bitmap, whose
// file description (metadata, colour space, other channels) the writer copies.
class PyMetadata {
public:
    explicit PyMetadata(BitmapMap* map) : map_(map) {}
    const BitmapMap& Map() const { return *map_; }
    // Null when the bitmap has no file description or the description has no metadata, so callers
    // test it before use. The pointer is borrowed and lasts no longer than the bitmap.
    const ImageMetadata* Spec() const { return map_->GetFileSpec() ? map_->GetFileSpec()->metadata.get() : nullptr; }

private:
    // The bitmap is let go through its own DeleteMe() and not by `delete`, so the unique_ptr needs
    // this deleter; the default one would bypass that call.
    struct DeleteMap {
        void operator()(BitmapMap* m) const { m->DeleteMe(); }
    };
    std::unique_ptr<BitmapMap, DeleteMap> map_;
};

// The file's attributes by name, each as Python holds its value.
py::dict Attributes(const PyMetadata& meta) {
    py::dict out;
    const ImageMetadata* spec = meta.Spec();
    if (!spec) return out;
    for (const ImageMetadata::Attribute& a : spec->Attributes()) {
        py::object value;
        if (a.kind == ImageMetadata::Attribute::kInt) value = py::int_(a.integer);
        else if (a.kind == ImageMetadata::Attribute::kFloat) value = py::float_(a.real);
        else value = py::str(a.text);
        // Keyed by name, so of two attributes with one name the later stays, and the dictionary is
        // then shorter than the count in the object's repr.
        out[py::str(a.name)] = value;
    }
    return out;
}

// Sets the Python error first and then throws error_already_set, which picks up the pending error
// and carries it to the caller; the interpreter lock has to be held. It is needed because an
// InputError left to itself becomes a ValueError, while trouble with a file is to be an OSError.
[[noreturn]] void RaiseOSError(const std::string& what) {
    PyErr_SetString(PyExc_OSError, what.c_str());
    throw py::error_already_set();
}

// Loads the file once into a bitmap and makes the array from it. The bitmap then either goes to
// Python as a Metadata object beside the array, or is freed on return when only the array was
// asked for.
py::object ReadImageFile(const py::object& path, bool withMetadata) {
    const std::string p = PathArgument(path, "read_image");
    BitmapPtr map;
    try {
        map = LoadBitmap(p);
    } catch (const InputError& e) {
        RaiseOSError(e.what());
    }
    // The metadata object owns the bitmap from here on, so it is freed on each way out, a warning
    // turned into an error included. The image below is taken from that bitmap, so `meta` has to
    // stay until the array is made.
    auto meta = std::make_unique<PyMetadata>(map.release());
    const InputImage in = ImageOfBitmap(meta->Map());
    py::array pixels = MakePixelArray(in.pixels, IsPixelType(in.type) ? in.type : "float");
    if (!withMetadata) {
        // Where the program would carry them through, the array alone cannot: say so, not lose them unseen.
        if (const std::size_t extra = meta->Map().ExtraChannels().size(); extra > 0) {
            // The count decides the wording: 1 gives "1 channel", 3 gives "3 channels". Where a
            // script turns warnings into errors, PyErr_WarnEx returns non-zero with the error
            // already set; that error is thrown and the script gets no array.
            const std::string note = p + ": " + std::to_string(extra) +
                                     (extra == 1 ? " channel" : " channels") +
                                     " beyond colour and alpha (depth, masks, passes) are not in the array; "
                                     "read_image(path, metadata=True) keeps them, and write_image(..., metadata=md) "
                                     "writes them back beside the colours, as tintrix apply does";
            // Level 2: the caller's line, past the keyword check's frame around this function.
            if (PyErr_WarnEx(PyExc_UserWarning, note.c_str(), 2) != 0) throw py::error_already_set();
        }
        return pixels;
    }
    return py::make_tuple(pixels, py::cast(std::move(meta)));
}

// NumPy's names of the stored types, and the image library's.
std::string StoredTypeOf(const std::string& depth) {
    // Either spelling is taken and the image library's comes out: 'float32' and 'float' both give
    // "float". The match is exact, so 'Float32' or 'uint32' raises the ValueError at the end.
    if (depth == "float32" || depth == "float") return "float";
    if (depth == "float16" || depth == "half") return "half";
    if (depth == "uint8" || depth == "uint16") return depth;
    throw py::value_error("depth='" + depth + "': expected 'uint8', 'uint16', 'float16' or 'float32'");
}

// The way back from StoredTypeOf, for messages and Metadata.dtype: "half" becomes "float16", and a
// name it does not know passes unchanged, as "uint8" does.
std::string NumpyName(const std::string& type) {
    return type == "float" ? "float32" : type == "half" ? "float16" : type;
}

// The checks come first and WriteImage last: the path, the array and the depth, then the output
// path and what its format holds. An InputError from the output path or from the writing becomes
// an OSError, while a depth that is unknown or that the format cannot hold is a ValueError.
void WriteImageFile(const py::object& path, const py::object& array, const py::object& depthArg,
                    const PyMetadata* metadata) {
    const std::string p = PathArgument(path, "write_image");
    PixelArray a = ReadPixelArray(array, "write_image");
    const bool asked = !depthArg.is_none();
    // str() is taken of whatever was given, so numpy.dtype('uint8') works as 'uint8' does. Without
    // a depth the array's own type is the file's, already in the image library's spelling.
    const std::string depth = asked ? StoredTypeOf(py::str(depthArg)) : a.type;
    try {
        CheckOutputPath(p);
        // As apply refuses a --depth the format cannot hold, an array whose type the format would
        // narrow is refused, unless a depth to convert to is given.
        const std::vector<std::string> held = DepthsHeldBy(p);
        // An empty list sets no limit here, and the depth goes on to WriteImage as it is.
        if (!held.empty() && std::find(held.begin(), held.end(), depth) == held.end()) {
            std::string list;
            // The first name stands alone, the last is joined by "or" and those between by commas:
            // uint8, uint16 and half give 'uint8', 'uint16' or 'float16', and a single type gives
            // just its name.
            for (std::size_t i = 0; i < held.size(); ++i)
                list += (i == 0 ? "'" : i + 1 == held.size() ? " or '" : ", '") + NumpyName(held[i]) + "'";
            const std::string fix = asked ? "; it holds " + list : "; give depth=" + list + " to convert";
            PyErr_SetString(PyExc_ValueError, (p + ": this format cannot hold " + NumpyName(depth) + " pixels" + fix).c_str());
            // The handler below catches InputError only, so this error passes it and stays a
            // ValueError.
            throw py::error_already_set();
        }
        // The pixels go in as floats together with the type to store them as; a null bitmap means
        // there is no source file to take metadata from.
        WriteImage(p, a.image, metadata ? &metadata->Map() : nullptr, depth);
    } catch (const InputError& e) {
        RaiseOSError(e.what());
    }
}

// The Map docstring's list: what each parameter does, from the host's table.
std::string ParameterList() {
    // Each entry starts with a line break and four spaces, so the list can follow straight after
    // the heading's colon in the docstring. Entries without a name are skipped.
    std::string text;
    for (const ParameterDescription& d : ParameterDescriptions())
        if (!d.name.empty()) text += "\n    " + std::string(d.name) + ": " + d.text;
    return text;
}

}  // namespace

PYBIND11_MODULE(tintrix, m) {
    m.doc() =
        "The Tintrix colour-correction map for scripts.\n\n"
        "A Map holds the map's parameters, set by their scripting names in the units the block stores\n"
        "(percent, degrees, colour values), and its sub-maps. apply() grades an image array with it,\n"
        "eval() evaluates colours, preview() renders the material editor's sample. The results are the\n"
        "bits the tintrix program gives for the same pixels: both load Tintrix.dlm through the same host.\n\n"
        "    import numpy, tintrix\n"
        "    m = tintrix.Map(hsl_hue_off=40, gamma=1.2)\n"
        "    graded = m.apply(tintrix.read_image('in.png'))\n"
        "    tintrix.write_image('out.png', graded)\n";

    // The host's InputError (a bad parameter value, map spec or time) is a ValueError to scripts.
    py::register_exception_translator([](std::exception_ptr p) {
        // pybind11 offers an exception to the registered translators in turn. One that is not an
        // InputError is rethrown here and not caught, so it goes on to the next translator; that
        // is how the runtime_error from Host() still becomes a RuntimeError.
        try {
            if (p) std::rethrow_exception(p);
        } catch (const InputError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        }
    });
    // SceneErrorType() returns a place that holds the class for C++ code, so it is filled here,
    // before a script can call anything. The borrow adds a count to the new reference
    // PyErr_NewExceptionWithDoc already returns, so the class keeps a count of its own for as long
    // as the process runs.
    SceneErrorType() = py::reinterpret_borrow<py::object>(
        py::handle(PyErr_NewExceptionWithDoc("tintrix.SceneError",
                                             "A scene file that cannot be loaded; the message is the loader's one-line reason.",
                                             PyExc_Exception, nullptr)));
    m.attr("SceneError") = SceneErrorType();
    // Stored the same way. RuntimeWarning is its base, so a filter set for RuntimeWarning covers
    // it too, while a script can still silence this one alone.
    NonFiniteWarningType() = py::reinterpret_borrow<py::object>(
        py::handle(PyErr_NewExceptionWithDoc("tintrix.NonFiniteWarning",
                                             "A result holds NaN or infinite values (the map's own, as it defines them); "
                                             "the message says how many, the first pixel and the likely cause.",
                                             PyExc_RuntimeWarning, nullptr)));
    m.attr("NonFiniteWarning") = NonFiniteWarningType();

    // pybind11 writes type names into a function's signature when the function is defined; with
    // this class known first, a signature below can show its Python name and not the C++ one.
    DefineBakeReport(m);

    static const std::string mapDoc =
        "One Tintrix map: its parameter block and its map slots.\n\n"
                      "Map(**params) makes a new map with every parameter at its default and then sets the\n"
                      "ones given, by scripting name; tintrix.params() lists them. m[name] reads a parameter\n"
                      "(at frame 0) and m[name] = value writes it with the checks of tintrix --set: a value\n"
                      "outside the range raises ValueError naming the parameter and its range, and the map is\n"
                      "left as it was. A string value is read as --set reads it (\"1.5\", \"on\", \"1,0.5,0\",\n"
                      "or keys \"0@0,40@24\").\n\n"
        "Parameters (tintrix.params() gives their types, units, ranges and defaults):" + ParameterList();
    py::class_<PyMap>(m, "Map", mapDoc.c_str())
        .def(py::init([](const py::kwargs& params) {
                 // The map has its defaults before the first keyword is set, and the keywords then
                 // go one by one, in the order given, through the same Set as m[name] = value. If
                 // one is refused, the exception frees the half-set map and the script gets no
                 // object. This constructor takes no positional arguments; a scene file comes in
                 // through load().
                 auto map = std::make_unique<PyMap>();
                 for (auto item : params) map->Set(py::str(item.first), py::reinterpret_borrow<py::object>(item.second));
                 return map;
             }),
             "Map(**params): a new map; each keyword sets the parameter of that scripting name.")
        .def("__getitem__", [](const PyMap& self, const std::string& name) { return self.Get(name, 0.0); },
             py::arg("name"),
             "m[name]: the parameter's value at frame 0: a float, an int, a bool or an (R, G, B) tuple; for a\n"
             "map slot, what it holds as text, or None when empty. KeyError for an unknown name.")
        .def("__setitem__", &PyMap::Set, py::arg("name"), py::arg("value"),
             "m[name] = value: sets the parameter, constant from then on (any keys are dropped).")
        .def("__contains__", [](const PyMap& self, const std::string& name) {
                 // Kept in a variable so that begin() and end() belong to the same list; two calls
                 // of Names() could give two lists.
                 const auto names = self.Names();
                 return std::find(names.begin(), names.end(), name) != names.end();
             }, py::arg("name"), "name in m: whether the map has a parameter or map slot of that scripting name.")
        .def("value", &PyMap::Get, py::arg("name"), py::arg("time") = 0.0,
             "value(name, time=0): the parameter's value at `time` (in frames), keys interpolated.")
        .def("names", &PyMap::Names, "names(): the scripting names of every parameter and map slot, in block order.")
        .def("keys", &PyMap::Keys, py::arg("name"),
             "keys(name): the parameter's animation keys as {frame: value}; empty when it is constant.")
        .def("keys", &PyMap::SetKeys, py::arg("name"), py::arg("keys"),
             "keys(name, {frame: value, ...}): animates the parameter with these keys (frames become ticks,\n"
             "160 a frame, rounded). Every key is checked before any is set; an empty dict makes the\n"
             "parameter constant at its value at frame 0. ValueError for a parameter that is not\n"
             "animatable, a value out of range or two keys on one tick.")
        .def("set_map", &PyMap::SetMap, py::arg("slot"), py::arg("value"),
             "set_map(slot, value): fills a map slot (src_tex, or a modulation map), as tintrix --map does.\n"
             "value is a colour (R, G, B[, A]); a spec \"checker[:N]\", \"gradient[:u|v]\",\n"
             "\"noise[:SCALE[:SEED]]\", \"R,G,B[,A]\" or \"bitmap:PATH\"; a path of an image file (str or\n"
             "os.PathLike); an image array (H x W x 3|4, as apply takes them, rows top to bottom), copied\n"
             "into a bitmap map that the map reads by UV as it reads a file's; or None to empty the slot.")
        .def("save", &PyMap::Save, py::arg("path"),
             "save(path): writes the scene (this map and what it references) to a temporary file beside\n"
             "`path`, checked and renamed into place; OSError when it cannot, with `path` as it was.")
        .def(
            "apply",
            [](const PyMap& m, const py::object& image, double time, const py::object& threads, const py::object& from,
               const py::object& working, const py::object& to, const py::object& config, const py::object& out,
               int frameOffset, const py::object& display, const py::object& view, const py::object& look,
               bool clampNegative, const py::object& roundTo, bool premultiply) {
                // The braces fill a struct by position, and its order is not that of the Python
                // arguments: `config` comes fourth among the colour keywords but seventh here,
                // after display, view and look. All of them but the flag are py::object, so the
                // compiler would not notice two swapped.
                return m.Apply(image, time, threads, {from, working, to, display, view, look, config, clampNegative},
                               out, frameOffset, {roundTo, premultiply});
            },
            py::arg("image"), py::arg("time") = 0.0, py::arg("threads") = py::none(), py::arg("from_space") = py::none(),
            py::arg("working_space") = py::none(), py::arg("to_space") = py::none(), py::arg("config") = py::none(),
            py::arg("out") = py::none(), py::arg("frame_offset") = 0, py::arg("display") = py::none(),
            py::arg("view") = py::none(), py::arg("look") = py::none(), py::arg("clamp_negative") = false,
            py::arg("round_to") = py::none(), py::arg("premultiply") = false,
             "apply(image, time=0, threads=None, from_space=None, working_space=None, to_space=None,\n"
             "config=None, out=None, frame_offset=0, display=None, view=None, look=None, clamp_negative=False,\n"
             "round_to=None, premultiply=False):\n"
             "the image graded by the map, a new array of the image's shape and dtype, or `out` filled and\n"
             "returned: an array of that shape and dtype,\n"
             "C-contiguous and writeable, which may be `image` itself (graded in place). With frame_offset\n"
             "N, `time` is a frame of a sequence numbered N frames after the scene's own (as tintrix\n"
             "--frame-offset): it is graded at scene frame time - N.\n\n"
             "With working_space the map grades in that colour space: the image is converted into it from\n"
             "from_space (which it then needs) as the map reads it, and the result out of it to to_space\n"
             "(default from_space), alpha unchanged, as `tintrix apply --from --working --to` does, or\n"
             "instead of to_space as `display` shows it through `view` (either alone: the config's default\n"
             "for the other), as `--display --view` do; `look` sends the result through OpenColorIO's\n"
             "look (or list of looks) on its way, as `--look` does; config names the colour config (default $OCIO, else the one shipped with tintrix). ValueError for a\n"
             "space the config does not hold or a config that does not load. clamp_negative=True takes as\n"
             "0 the negative channels the conversion hands the map (a conversion leaves colours at the\n"
             "gamut's edge a little below 0, and the map's gamma makes NaN of a negative channel).\n\n"
             "A result with NaN or infinite values is returned as the map gives it, with a\n"
             "tintrix.NonFiniteWarning (a RuntimeWarning) saying how many, the first pixel and the likely\n"
             "cause, as `tintrix apply` notes it.\n\n"
             "`image` is an H x W x 3 (RGB) or H x W x 4 (RGBA) array of float32, uint8, uint16 or float16,\n"
             "or a grey H x W or H x W x 1 array, graded as R = G = B and returned as H x W x 3, as a grey\n"
             "file is. A float64 array is taken to float32 on the way in (the map's own precision) and the\n"
             "result is float32. It becomes the map's source for this call (the map's own source slot is\n"
             "left alone), and\n"
             "every pixel is one evaluation at the UV of its centre, at `time` in frames, on `threads`\n"
             "threads (default: every processor the process may run on). Integer and half values are\n"
             "converted to floats and back as\n"
             "`tintrix apply` converts a file of that type, so the result equals the program's output on\n"
             "the same pixels byte for byte. A C-contiguous image is read where it lies, converted a row at\n"
             "a time; other Python threads run for the whole call. TypeError for an array of another shape\n"
             "or dtype, or an `out` that does not fit.\n\n"
             "For a host that keeps every image as floats (Blender does), the result can be handed over as\n"
             "it holds them, in the same pass: round_to='uint8' (or 'uint16', 'half') rounds the result as\n"
             "a file of that type holds it and returns those values as float32 (a byte as the program reads\n"
             "it back, 0..1); premultiply=True multiplies RGB by alpha last (RGBA images); an `out` of four\n"
             "channels for an RGB image takes the result with alpha one (a float32 result only).")
        .def(
            "bake",
            [](const PyMap& m, const py::object& path, const py::object& size, const py::object& domain, double time,
               const py::object& alpha, const py::object& threads, const py::object& from, const py::object& working,
               const py::object& to, const py::object& display, const py::object& view, const py::object& look,
               const py::object& config, bool oneD, bool clampNegative) {
                // The colour options go in the same order as for apply. `one_d` is no part of them
                // and goes last, though it comes before clamp_negative in the keywords; both are
                // bools, so a swap would compile unseen.
                return m.Bake(path, size, domain, time, alpha, threads,
                              {from, working, to, display, view, look, config, clampNegative}, oneD);
            },
            py::arg("path"), py::arg("size") = 33, py::arg("domain") = py::make_tuple(0, 1), py::arg("time") = 0.0,
            py::arg("alpha") = 1.0, py::arg("threads") = py::none(), py::arg("from_space") = py::none(),
            py::arg("working_space") = py::none(), py::arg("to_space") = py::none(), py::arg("display") = py::none(),
            py::arg("view") = py::none(), py::arg("look") = py::none(), py::arg("config") = py::none(),
            py::arg("one_d") = false, py::arg("clamp_negative") = false,
            "bake(path, size=33, domain=(0, 1), time=0, alpha=1, threads=None, from_space=None,\n"
            "working_space=None, to_space=None, display=None, view=None, look=None, config=None,\n"
            "one_d=False, clamp_negative=False): writes the map's grade at `time` as a LUT file, in the\n"
            "format path's extension names (.cube, .clf or .spi3d), and returns a tintrix.BakeReport of what\n"
            "the LUT loses, as `tintrix bake` does with the same options: a size x size x size lattice\n"
            "over `domain` (LO, HI) on every axis (.spi3d holds 0 to 1 only), through a log shaper for a\n"
            "domain above 1 or a scene-linear from_space; with one_d=True a 1D LUT, one curve a channel,\n"
            "for a grade that maps each channel alone (the report says when it does). Every colour is\n"
            "graded with alpha `alpha`; a map slot holding anything but a constant colour is refused. The\n"
            "colour keywords are apply's, the conversions around the grade baked in as well. The file is\n"
            "written whole or not at all, through a temporary file renamed into place; other Python\n"
            "threads run meanwhile. ValueError naming the keyword for a value that does not do; OSError\n"
            "for a file that cannot be written.")
        .def("eval", &PyMap::Eval, py::arg("colours"), py::arg("time") = 0.0,
             "eval(colours, time=0): an N x 4 (R G B A) or N x 3 (R G B, alpha 1) float32 array of source\n"
             "colours in, the map's N x 4 float32 answers out, as `tintrix eval` gives them: each colour\n"
             "stands for the source map.\n"
             "float64 colours are taken to float32 first.")
        .def("swatch", &PyMap::Swatch, py::arg("time") = 0.0,
             "swatch(time=0): one sample of the map as it is, its source slot untouched, as (R, G, B, A);\n"
             "`tintrix eval --swatch`.")
        .def("preview", &PyMap::Preview, py::arg("size") = 256, py::arg("time") = 0.0, py::arg("frame_offset") = 0,
             "preview(size=256, time=0, frame_offset=0): the material editor's sample at scene frame\n"
             "time - frame_offset, a size x size x 4 float32 array:\n"
             "UV 0..1 over the square, v growing upward, so row 0 has the largest v.")
        .def_property_readonly("path", &PyMap::Path, "The scene file the map was loaded from, or ''.")
        .def("__repr__", &PyMap::ReprText);

    // Returning a unique_ptr makes Python the owner of the new map. If the PyMap constructor
    // throws, no object reaches the script, so there is no half-loaded map to handle.
    m.def(
        "load", [](const py::object& path) { return std::make_unique<PyMap>(PathArgument(path, "load")); }, py::arg("path"),
        "load(path): the Tintrix map of a scene file. A file that cannot be read or is damaged raises\n"
        "SceneError with the loader's one-line reason; values outside their ranges, kept as stored, are\n"
        "reported as warnings.");
    m.def("params", &Params,
          "params(): the parameter reference, one dict per parameter in block order: name (scripting\n"
          "name), display_name, type ('float', 'integer', 'boolean', 'colour' or 'map', as `tintrix\n"
          "params --json` names them), unit, animatable, default, range (low, high) or None, slot (the\n"
          "sub-map number of a map slot) or None, slot_name, description (what it does), control (the\n"
          "rollout's control: 'spinner', 'check box', 'colour swatch', 'map button' or 'list'), sources\n"
          "(for a channel selector, the names of the sixteen sources by index; else None) and soft_range\n"
          "(for a float, the (low, high) a slider spans; else None).");

    // No constructor is defined, so scripts get a Metadata only from read_image. It is registered
    // before the two functions that use it, so that their signatures can show its Python name.
    py::class_<PyMetadata>(m, "Metadata",
                           "What an image file held besides the pixels read_image returns: its metadata (colour\n"
                           "space, ICC profile, gamma, ...), its pixel type and any channels beyond colour and\n"
                           "alpha. write_image(..., metadata=md) writes a file that carries them, as `tintrix\n"
                           "apply` carries its input's.")
        .def_property_readonly("attributes", &Attributes, "The file's metadata attributes by name.")
        .def_property_readonly("path", [](const PyMetadata& md) { return md.Map().Path(); }, "The file it came from.")
        .def_property_readonly("dtype", [](const PyMetadata& md) { return NumpyName(md.Map().PixelTypeName()); },
                               "The file's pixel type by NumPy's name ('uint8', 'uint16', 'float16', 'float32', ...).")
        .def("__repr__", [](const PyMetadata& md) {
            return "<tintrix.Metadata of " + md.Map().Path() + ", " + NumpyName(md.Map().PixelTypeName()) + ", " +
                   std::to_string(md.Spec() ? md.Spec()->Attributes().size() : 0) + " attributes>";
        });

    m.def(
        "colorspaces",
        [](const py::object& config) {
            std::string file;
            // The path is taken from the Python object before the lock is released, as Python
            // objects may not be touched without it.
            if (!config.is_none()) file = PathArgument(config, "colorspaces config");
            try {
                // Other threads run while the config is read (seconds for a large one).
                py::gil_scoped_release unlocked;
                // Only C++ values are handled while the lock is released: pybind11 makes the
                // Python list from the returned names after `unlocked` has gone and the lock is
                // held again. The handler below has the lock too, as the try block's objects are
                // destroyed before it runs.
                return ColourConfig::Load(file, ConfigFolders())->SpaceNames();
            } catch (const InputError& e) {
                throw py::value_error(e.what());
            }
        },
        py::arg("config") = py::none(),
        "colorspaces(config=None): the names of the colour spaces of the colour config (config, else\n"
        "$OCIO, else the one shipped with tintrix), in the config's order, as `tintrix colorspaces`\n"
        "lists them. ValueError with OpenColorIO's reason for a config that does not load.");
    m.def("read_image", &ReadImageFile, py::arg("path"), py::arg("metadata") = false,
          "read_image(path, metadata=False): an image file's colour and alpha as `tintrix apply` reads\n"
          "them, an H x W x 3 or x 4 array of the file's type (uint8, uint16, float16 or float32; float32\n"
          "for others); grey becomes RGB. With metadata=True, the pair (array, Metadata), for a\n"
          "write_image that keeps what the file held, the channels beyond colour and alpha (depth, masks,\n"
          "passes) included; without it, a file that has such channels gives a UserWarning that the array\n"
          "leaves them out. OSError naming the file and the problem.");
    // None for `metadata` arrives as a null pointer. A given Metadata is only read during the call
    // and stays the script's, so one can serve several files.
    m.def("write_image", &WriteImageFile, py::arg("path"), py::arg("image"), py::arg("depth") = py::none(),
          py::arg("metadata") = nullptr,
          "write_image(path, image, depth=None, metadata=None): writes an H x W x 3 or x 4 array (or a\n"
          "grey H x W one, as RGB) to an image file (its format from the extension), values as they are,\n"
          "through a temporary file renamed into place.\n\n"
          "The file takes the array's type, or `depth` ('uint8', 'uint16', 'float16', 'float32'); a type\n"
          "the format cannot hold (float32 into PNG) is a ValueError that names the types it holds, as\n"
          "`tintrix apply --depth` refuses it. `metadata`, from read_image(path, metadata=True), gives the\n"
          "file the metadata of that one (and its other channels, when the sizes agree). OSError naming\n"
          "the file and the problem, with `path` as it was.");

    // Has to come after the definitions above, as it wraps what the module holds at this moment; a
    // function added below keeps the binding library's own message. read_image counts on the
    // wrapper: its warning goes up two frames, the first of them the wrapper's, to land on the
    // script's line.
    NameMisspeltKeywords(m);

    // Read on first use, so that importing loads nothing: the module's version, as tintrix --version.
    m.def("__getattr__", [](const std::string& name) -> py::object {
        // Python asks here only for names the module does not hold. The version is not stored, so
        // each read comes here again, but Host() loads the plug-in just once. Where it cannot be
        // loaded, reading the version raises the RuntimeError, and the import itself has still
        // worked.
        if (name == "__version__") return py::str(ModuleFileVersion(Host().Module()));
        // An AttributeError is what hasattr() and getattr() with a default expect for a missing
        // name; another type would escape from them.
        throw py::attribute_error("module 'tintrix' has no attribute '" + name + "'");
    });
}
