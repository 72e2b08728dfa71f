/*
 * Lets Python scripts read, set and save a map, grade images with it and bake it. A setting goes
 * from a Python object through a checked value (ValueOf), or through the program's own text
 * reader, into parameter block 0; reads come back through ValueToPython. An evaluation first turns
 * its arguments into C++ values, then clones the map into a MapCopy and, where the work is long,
 * releases the interpreter lock. Warnings and Python errors are raised once the lock is held
 * again, since they call into Python.
 */
#include "python/py_map.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <cmath>
#include <limits>
#include "python/arrays.h"
#include "app/host/colour/bake_run.h"
#include "app/host/images/grade_image.h"
#include "python/loaded_plugin.h"
#include "app/host/input_error.h"
#include "app/host/colour/lut_options.h"
#include "app/host/numbers.h"
#include "app/host/usable_processors.h"
#include "app/host/scenes/param_args.h"
#include "python/path_argument.h"
#include "app/host/images/pixel_types.h"
#include "platform/maps/constant_map.h"
#include "platform/render/render.h"
#include "app/host/plugin_host.h"
#include "python/result_memory.h"
#include "app/host/sample_eval.h"

namespace {

std::string Repr(const py::handle& v) { return py::repr(v); }

// A private copy of the map for one evaluation: what renders without the interpreter lock must not
// be reachable from other Python threads, which may change or evaluate the map meanwhile.
struct MapCopy {
    // The callers still hold the interpreter lock here, so no other Python thread can change the
    // map halfway through the clone.
    explicit MapCopy(Texmap* map) {
        RemapDir remap;
        copy = static_cast<Texmap*>(map->Clone(remap));
        // The destructor does not run for a constructor that throws, so DeleteMe is not called on
        // a null `copy`.
        if (!copy) throw std::bad_alloc();
    }
    ~MapCopy() { copy->DeleteMe(); }
    MapCopy(const MapCopy&) = delete;
    MapCopy& operator=(const MapCopy&) = delete;
    Texmap* copy;
};

// The text names the frame as a Python float, so time=10 is reported as time=10.0. Making it needs
// the interpreter lock.
TimeValue TimeOf(double frames) {
    return FramesToTime(static_cast<float>(frames), "time=" + Repr(py::float_(frames)));
}

IParamBlock2& Block(Texmap* map) { return *map->GetParamBlock(0); }

// KeyError, as a dict says it, with the nearest names as the program gives them (of the other kind
// when none of the kind asked for is near).
[[noreturn]] void NoSuchName(Texmap* map, const std::string& what, const std::string& name, bool slots) {
    const ParamBlockDesc2& desc = *Block(map).GetDesc();
    std::string near = SuggestParameter(desc, name, slots);
    if (near.empty()) near = SuggestParameter(desc, name, !slots);
    throw py::key_error("no " + what + " named '" + name + "'" + near);
}

const ParamDef& Parameter(Texmap* map, const std::string& name) {
    const ParamDef* def = Block(map).GetDesc()->FindParamByName(name);
    // A description may hold unnamed parameters, which Names skips. Without the test for an empty
    // name, '' could match one of them. NoSuchName does not return, so `def` is valid below.
    if (!def || name.empty()) NoSuchName(map, "parameter", name, false);
    return *def;
}

float NumberOf(const py::handle& v, const std::string& where) {
    if (py::isinstance<py::str>(v) || !PyNumber_Check(v.ptr())) throw py::type_error(where + ": expected a number");
    const double d = PyFloat_AsDouble(v.ptr());
    // -1.0 is both an ordinary result and the sign of failure, so the error indicator decides. It
    // is cleared so that no stale Python exception stays behind the C++ one.
    if (d == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        throw py::type_error(where + ": expected a number");
    }
    // A finite double past the float range has no single-precision value (the cast would be
    // undefined); infinities and NaN carry over as they are, for the range checks to judge.
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
        throw py::value_error(where + ": " + Repr(v) + " is beyond single precision");
    return static_cast<float>(d);
}

// One value of the parameter's type from a Python object: a number, an integer, a boolean or a
// colour (R, G, B), checked against the parameter's range.
PB2Value ValueOf(const ParamDef& def, const py::handle& v, const std::string& where) {
    if (def.type == TYPE_TEXMAP) throw py::value_error(where + ": '" + def.int_name + "' is a map slot; use set_map");
    PB2Value out;
    switch (def.type) {
        case TYPE_FLOAT:
            out.f = NumberOf(v, where);
            break;
        case TYPE_INT:
        case TYPE_BOOL: {
            // A float is refused even when whole, so 2.0 is a TypeError; True and numpy integers
            // pass, since they offer __index__.
            if (py::isinstance<py::float_>(v) || !PyIndex_Check(v.ptr()))
                throw py::type_error(where + (def.type == TYPE_INT ? ": expected an integer" : ": expected a boolean"));
            int overflow = 0;
            // py::int_ makes a true Python int of, say, a numpy integer. For a value beyond long
            // long n is -1 and `overflow` is non-zero, so n must not be judged alone.
            const long long n = PyLong_AsLongLongAndOverflow(py::int_(py::reinterpret_borrow<py::object>(v)).ptr(), &overflow);
            if (def.type == TYPE_BOOL) {
                if (overflow || (n != 0 && n != 1)) throw py::value_error(where + ": not a boolean (0/1, true/false, on/off)");
                out.i = static_cast<int>(n);
            } else {
                out.i = overflow < 0 || n < INT_MIN ? INT_MIN : overflow > 0 || n > INT_MAX ? INT_MAX : static_cast<int>(n);
                if (overflow || n < INT_MIN || n > INT_MAX) throw py::value_error(where + ": not an integer");
            }
            break;
        }
        case TYPE_RGBA: {
            // A str is a sequence too: without its own test 'red' would pass as three items and
            // fail later as a bad number.
            if (py::isinstance<py::str>(v) || !py::isinstance<py::sequence>(v) || py::len(v) != 3)
                throw py::type_error(where + ": expected a colour (R, G, B)");
            auto seq = py::reinterpret_borrow<py::sequence>(v);
            out.c = Color(NumberOf(seq[0], where), NumberOf(seq[1], where), NumberOf(seq[2], where));
            break;
        }
        default:
            throw py::type_error(where + ": a parameter of a type scripts cannot set");
    }
    CheckValue(def, out, where);
    return out;
}

}  // namespace

// The counterpart of ValueOf, so that what Get and Keys return can be given back to Set and
// SetKeys: a colour leaves as a 3-tuple and is accepted as one.
py::object ValueToPython(const ParamDef& def, const PB2Value& v) {
    switch (def.type) {
        case TYPE_FLOAT: return py::float_(v.f);
        case TYPE_INT: return py::int_(v.i);
        case TYPE_BOOL: return py::bool_(v.i != 0);
        case TYPE_RGBA: return py::make_tuple(v.c.r, v.c.g, v.c.b);
        default: return py::none();
    }
}

// Holds a null object until it is assigned through the returned reference, which has to happen
// before WarnNonFinite needs it.
py::object& NonFiniteWarningType() {
    static py::object type;
    return type;
}

void WarnNonFinite(const NonFiniteResult& result) {
    if (result.pixels.Count() == 0) return;
    const std::string note = NonFiniteNote(result, "clamp_negative=True");
    // A negative return means a warning filter made the warning an exception. Python already has
    // it set, so it is passed on rather than raised anew.
    if (PyErr_WarnEx(NonFiniteWarningType().ptr(), note.c_str(), 2) < 0) throw py::error_already_set();
}

py::object& SceneErrorType() {
    static py::object type;
    return type;
}

PyMap::PyMap() : scene_(std::make_unique<Scene>(Host().CreateTintrix())) {}

PyMap::PyMap(const std::string& scenePath) : path_(scenePath) {
    PluginHost& host = Host();
    (void)host;
    try {
        scene_ = std::make_unique<Scene>(scenePath);
    } catch (const InputError& e) {
        PyErr_SetString(SceneErrorType().ptr(), e.what());
        throw py::error_already_set();
    }
    // Findings do not stop the load. If a filter turns one into an exception, the constructor
    // throws and scene_ is freed with the other members.
    for (const std::string& f : scene_->Findings()) {
        const std::string text = scenePath + ": " + f;
        if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 2) != 0) throw py::error_already_set();
    }
}

py::object PyMap::Get(const std::string& name, double time) const {
    const ParamDef& def = Parameter(Map(), name);
    // Converted before the type is looked at, so a bad time is refused for a map slot too, whose
    // answer ignores it.
    const TimeValue t = TimeOf(time);
    IParamBlock2& pb = Block(Map());
    if (def.type == TYPE_TEXMAP) {
        Texmap* m = SubMaps(Map())->GetSubTexmap(def.subtexno);
        return m ? py::object(py::str(DescribeMap(m))) : py::none();
    }
    PB2Value v;
    switch (def.type) {
        case TYPE_FLOAT: v.f = pb.GetFloat(def.id, t); break;
        case TYPE_RGBA: v.c = pb.GetColor(def.id, t); break;
        default: v.i = pb.GetInt(def.id, t); break;
    }
    return ValueToPython(def, v);
}

void PyMap::Set(const std::string& name, const py::object& value) {
    const ParamDef& def = Parameter(Map(), name);
    const std::string where = name + "=" + (py::isinstance<py::str>(value) ? std::string(py::str(value)) : Repr(value));
    if (py::isinstance<py::str>(value)) {
        // This message uses the repr, which writes the NUL as an escape; the bare text in `where`
        // would carry the NUL itself and cut the message short.
        RefuseNul(std::string(py::str(value)), name + "=" + Repr(value));
        if (def.type == TYPE_TEXMAP) throw py::value_error(where + ": '" + name + "' is a map slot; use set_map");
        // Text is read exactly as the program reads a parameter's text, keys and all.
        SetParameterText(Block(Map()), name, std::string(py::str(value)), where);
        return;
    }
    SetConstantValue(Block(Map()), def, ValueOf(def, value, where), where);
}

py::dict PyMap::Keys(const std::string& name) const {
    const ParamDef& def = Parameter(Map(), name);
    py::dict out;
    // Ticks are divided as doubles so that a key between two frames keeps its fraction: one
    // halfway from 10 to 11 gets the dict key 10.5.
    for (const ParamKey& k : Block(Map()).GetKeys(def.id))
        out[py::float_(static_cast<double>(k.t) / TICKS_PER_FRAME)] = ValueToPython(def, k.v);
    return out;
}

void PyMap::SetKeys(const std::string& name, const py::dict& keys) {
    const ParamDef& def = Parameter(Map(), name);
    const std::string where = name + " keys " + Repr(keys);
    // All items are converted before the map is touched, so one bad item leaves the existing keys
    // alone. Each entry also carries its text: {10: 0.5} gives '0.5@10' and '10'.
    std::vector<FrameKey> frames;
    for (auto item : keys) {
        const float frame = NumberOf(item.first, where);
        frames.push_back(FrameKey{frame, ValueOf(def, item.second, where), Repr(item.second) + "@" + Repr(item.first),
                                  Repr(item.first)});
    }
    SetKeyFrames(Block(Map()), def, frames, where);
}

void PyMap::SetMap(const std::string& slot, const py::object& value) {
    const std::string where = slot + "=" + (py::isinstance<py::str>(value) ? std::string(py::str(value)) : Repr(value));
    const ParamDef* found = Block(Map()).GetDesc()->FindParamByName(slot);
    if (!found || slot.empty()) NoSuchName(Map(), "map slot", slot, true);
    if (found->type != TYPE_TEXMAP)
        throw py::value_error(where + ": '" + slot + "' is not a map slot; set it with m['" + slot + "'] = value");
    const ParamDef& def = *found;
    // The order of the cases matters because they overlap: str, bytes and numpy arrays are
    // sequences too. Were the colour case tried first, it would take a three-letter file name or
    // an array of three rows for a colour.
    if (value.is_none()) {
        SubMaps(Map())->SetSubTexmap(def.subtexno, nullptr);
        return;
    }
    if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) || py::hasattr(value, "__fspath__")) {
        const std::string text = PathArgument(value, "set_map " + slot);
        // A word near a map kind ("chekcer:4") that names no file is a mistyped kind, answered as
        // --map answers it, not a missing bitmap.
        const bool spec = py::isinstance<py::str>(value) &&
                          (IsMapSpec(text) || (!NearestMapKind(text).empty() && !std::filesystem::exists(text)));
        // Bytes and path objects are not read as specs: Path('checker:4') becomes
        // 'bitmap:checker:4', so a file with such a name can still be given.
        ApplyMap(Map(), slot, spec ? text : "bitmap:" + text, where);
        return;
    }
    if (py::isinstance<py::array>(value)) {
        const PixelArray a = ReadPixelArray(AsColourImage(value), "set_map " + slot);
        std::string error;
        BitmapMap* bitmap = BitmapMap::FromPixels(a.image.width, a.image.height, a.image.channels, a.image.pixels.data(),
                                                  "array", error);
        if (!bitmap) throw py::value_error(where + ": " + error);
        SubMaps(Map())->SetSubTexmap(def.subtexno, bitmap);
        return;
    }
    if (!py::isinstance<py::sequence>(value) || (py::len(value) != 3 && py::len(value) != 4))
        throw py::type_error(where + ": expected a colour (R, G, B[, A]), a map spec, a bitmap path or an image array");
    auto seq = py::reinterpret_borrow<py::sequence>(value);
    AColor c(NumberOf(seq[0], where), NumberOf(seq[1], where), NumberOf(seq[2], where),
             py::len(value) == 4 ? NumberOf(seq[3], where) : 1.0f);
    SubMaps(Map())->SetSubTexmap(def.subtexno, new ConstantMap(c));
}

std::vector<std::string> PyMap::Names() const {
    std::vector<std::string> names;
    const ParamBlockDesc2& desc = *Block(Map()).GetDesc();
    for (int i = 0; i < desc.Count(); ++i)
        if (!desc.paramdefs(i).int_name.empty()) names.push_back(desc.paramdefs(i).int_name);
    return names;
}

void PyMap::Save(const py::object& path) const {
    const std::string p = PathArgument(path, "save");
    try {
        scene_->Save(p);
    } catch (const InputError& e) {
        PyErr_SetString(PyExc_OSError, e.what());
        throw py::error_already_set();
    }
}

// Frame `time` of a sequence numbered `offset` frames after the scene's own frames, as the program grades it.
static TimeValue SceneTimeArgument(double time, int offset) {
    // The offset is bounded before it is combined with the time. The message spells the limits as
    // digits, so it must change along with kMaxFrameOffset.
    if (offset < -kMaxFrameOffset || offset > kMaxFrameOffset)
        throw py::value_error("frame_offset=" + std::to_string(offset) + ": expected -10000000 to 10000000 frames");
    try {
        return SceneTimeOf(TimeOf(time), offset, "time=" + Repr(py::float_(time)),
                           "frame_offset=" + std::to_string(offset));
    } catch (const InputError& e) {
        throw py::value_error(e.what());
    }
}

namespace {

// A colour-space argument of `verb`: None, or a str; config= is a path (str, bytes or os.PathLike).
std::string SpaceArgument(const py::object& value, const char* name, bool path = false, const char* verb = "apply") {
    // None gives the same empty text as an empty str, so the two cannot be told apart later:
    // SpacesOf asks for from_space in both cases.
    if (value.is_none()) return "";
    if (path) return PathArgument(value, std::string(verb) + " " + name);
    if (!py::isinstance<py::str>(value)) throw py::type_error(std::string(name) + "=" + Repr(value) + ": expected a str or None");
    const std::string text = py::str(value);
    RefuseNul(text, std::string(verb) + " " + name);
    return text;
}

// threads=: None for every processor the process may run on, else a count from 1 to kMaxRenderThreads.
int ThreadsArgument(const py::object& threads) {
    if (threads.is_none()) return UsableProcessors();
    if (py::isinstance<py::float_>(threads) || !PyIndex_Check(threads.ptr()))
        throw py::type_error("threads=" + Repr(threads) + ": expected an integer");
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(py::int_(threads).ptr(), &overflow);
    try {
        // A count too large for long long is passed as 0, below the lowest allowed count, so it is
        // refused while the message still shows what the script gave.
        return CheckThreadCount(overflow ? 0 : n, "threads=" + Repr(threads));
    } catch (const InputError& e) {
        throw py::value_error(e.what());
    }
}

// What bake was given, as the host library takes it: each value checked, a bad one refused with a
// ValueError (TypeError for one of the wrong type) naming the keyword; the colour names checked
// against the config later, in PrepareBake.
BakeSettings BakeSettingsOf(const std::string& out, const py::object& size, const py::object& domain, double time,
                            const py::object& alpha, const py::object& threads,
                            const PyMap::ColourArguments& colour, bool oneD) {
    BakeSettings s;
    s.out = out;
    s.words.domain = "domain";
    s.words.domainGiven = "domain=" + Repr(domain);
    s.words.askDomain = [](const std::string& lo, const std::string& hi) { return "domain=(" + lo + ", " + hi + ")"; };
    s.words.oneD = "one_d=True";
    s.words.clampNegative = "clamp_negative=True";
    s.format = LutFormatOf(out);
    const std::string sizeGiven = "size=" + Repr(size);
    // A Python bool is an int, so without its own test size=True would be read as 1.
    if (py::isinstance<py::float_>(size) || py::isinstance<py::bool_>(size) || !PyIndex_Check(size.ptr()))
        throw py::type_error(sizeGiven + ": expected an integer");
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(py::int_(size).ptr(), &overflow);
    // A size outside the limits becomes 0 before the cast, for CheckLutSize to refuse. Cast
    // directly, 4294967329 would wrap to 33 and look like a real size.
    s.size = overflow || n < kMinLutSize || n > kMaxLutSize ? 0 : static_cast<int>(n);
    CheckLutSize(s.size, sizeGiven);
    if (py::isinstance<py::str>(domain) || !py::isinstance<py::sequence>(domain) || py::len(domain) != 2)
        throw py::type_error(s.words.domainGiven + ": expected (LO, HI), two numbers");
    const auto bounds = py::reinterpret_borrow<py::sequence>(domain);
    s.domain = CheckLutDomain(NumberOf(bounds[0], s.words.domainGiven), NumberOf(bounds[1], s.words.domainGiven),
                              s.words.domainGiven);
    s.oneD = oneD;
    // Format, size, domain and one_d are set by now. Alpha, time, threads and the colours are
    // filled in below, so this check must not depend on them.
    CheckBakeFormat(s);
    s.alpha = NumberOf(alpha, "alpha=" + Repr(alpha));
    // NumberOf lets infinities and NaN through, so they are stopped here.
    if (!std::isfinite(s.alpha)) throw py::value_error("alpha=" + Repr(alpha) + ": expected a finite number");
    s.time = TimeOf(time);
    s.threads = ThreadsArgument(threads);
    ColourNames& names = s.colour;
    names.from = SpaceArgument(colour.from, "from_space", false, "bake");
    names.working = SpaceArgument(colour.working, "working_space", false, "bake");
    names.to = SpaceArgument(colour.to, "to_space", false, "bake");
    names.display = SpaceArgument(colour.display, "display", false, "bake");
    names.view = SpaceArgument(colour.view, "view", false, "bake");
    names.look = SpaceArgument(colour.look, "look", false, "bake");
    names.labels = {"from_space", "working_space", "to_space", "display", "view", "look", "working_space"};
    s.config = SpaceArgument(colour.config, "config", true, "bake");
    s.configFolders = ConfigFolders();
    s.clampNegative = colour.clampNegative;
    return s;
}

// Setting the error needs the interpreter lock. Bake calls this from a catch handler, which runs
// after the guard that released the lock has unwound.
[[noreturn]] void RaiseOSError(const std::string& what) {
    PyErr_SetString(PyExc_OSError, what.c_str());
    throw py::error_already_set();
}

// The conversions of one apply; none without working_space. ValueError for a name or config that
// does not do, with the program's message.
GradeSpaces SpacesOf(const PyMap::ColourArguments& colour) {
    ColourNames names;
    names.labels = {"from_space", "working_space", "to_space", "display", "view", "look", "working_space"};
    names.from = SpaceArgument(colour.from, "from_space");
    names.working = SpaceArgument(colour.working, "working_space");
    names.to = SpaceArgument(colour.to, "to_space");
    names.display = SpaceArgument(colour.display, "display");
    names.view = SpaceArgument(colour.view, "view");
    names.look = SpaceArgument(colour.look, "look");
    // This is the last Python object to be read; all of them must be C++ strings before the lock
    // is released below.
    const std::string file = SpaceArgument(colour.config, "config", true);
    try {
        CheckColourNames(names);
        if (!names.Converts()) return {};
        if (names.from.empty()) throw InputError("working_space needs from_space: an array names no colour space");
        // Other threads run while the config and its LUT files are read (seconds for a large one).
        py::gil_scoped_release unlocked;
        return ResolveGradeSpaces(*ColourConfig::Load(file, ConfigFolders()), names, nullptr, "");
    } catch (const InputError& e) {
        throw py::value_error(std::string("apply: ") + e.what());
    }
}

}  // namespace

namespace {

// A row's RGBA colours as `channels` floats a pixel, packed into `floats` (which may be the
// colours' own memory: each pixel's values move only down).
void PackRow(const AColor* colours, int width, int channels, float* floats) {
    if (channels == 4) {
        // A four-channel row packed in place is already right, and memcpy must not be given the
        // same memory twice.
        if (static_cast<const void*>(colours) != floats) std::memcpy(floats, colours, sizeof(AColor) * width);
        return;
    }
    // Pixel x is read from floats 4x to 4x + 3 and written to 3x to 3x + 2, so x must go upwards.
    // Pixel 3 lands on 9 to 11, where pixel 2 lay; going downwards would destroy pixel 2 before it
    // is read.
    for (int x = 0; x < width; ++x) {
        const AColor c = colours[x];
        floats[3 * x] = c.r;
        floats[3 * x + 1] = c.g;
        floats[3 * x + 2] = c.b;
    }
}

// `n` pixels of `channels` floats into `out` of `outChannels` (an RGB pixel's alpha one), RGB
// times alpha when `premultiply`. `out` may be `in`.
void StoreRun(const float* in, int n, int channels, bool premultiply, float* out, int outChannels) {
    // Working in place needs outChannels no larger than channels: from 3 to 4, the alpha of pixel
    // 0 would land on the red of pixel 1. Premultiplied, (0.8, 0.4, 0.2, 0.5) becomes (0.4, 0.2,
    // 0.1, 0.5), with alpha itself kept.
    for (int i = 0; i < n; ++i) {
        const float* p = in + static_cast<std::size_t>(i) * channels;
        float* q = out + static_cast<std::size_t>(i) * outChannels;
        const float a = channels == 4 ? p[3] : 1.0f;
        const float r = p[0], g = p[1], b = p[2];
        q[0] = premultiply ? r * a : r;
        q[1] = premultiply ? g * a : g;
        q[2] = premultiply ? b * a : b;
        if (outChannels == 4) q[3] = a;
    }
}

// round_to=: a stored type other than float, whose rounding the result gets; empty for none.
std::string RoundToArgument(const py::object& value) {
    if (value.is_none()) return "";
    if (!py::isinstance<py::str>(value)) throw py::type_error("round_to=" + Repr(value) + ": expected a str or None");
    const std::string type = py::str(value);
    if (!IsPixelType(type)) throw py::value_error("round_to=" + Repr(value) + ": expected " + PixelTypeChoices());
    return type == "float" ? "" : type;
}

// An `out` of four channels for an RGB image: the result's layout it asks for.
bool AsksForRgba(const py::object& out, const ImageArray& in) {
    if (in.channels != 3 || !py::isinstance<py::array>(out)) return false;
    const auto given = py::reinterpret_borrow<py::array>(out);
    return given.ndim() == 3 && given.shape(2) == 4;
}

}  // namespace

py::array PyMap::Apply(const py::object& array, double time, const py::object& threadsArg, const ColourArguments& colour,
                       const py::object& outArg, int frameOffset, const ResultForm& form) const {
    ImageArray in = CheckImageArray(AsColourImage(array), "apply");
    const std::string roundTo = RoundToArgument(form.roundTo);
    ResultLayout layout;
    // With round_to the values are rounded to the named type but stay stored as float32, which the
    // first writeRow below relies on when it writes through a float pointer.
    layout.asFloats = !roundTo.empty();
    layout.rgba = AsksForRgba(outArg, in);
    ImageArray out = outArg.is_none() ? EmptyLike(in, layout) : CheckOutputArray(outArg, in, "apply: out", layout);
    // The branch that stores through fromFloat writes `channels` values a pixel, so it would put
    // three values a pixel into rows laid out for four.
    if (layout.rgba && out.type != "float")
        throw py::type_error("apply: out: four channels for an RGB image need a float32 result (round_to, or a float image)");
    GradeSpaces spaces = SpacesOf(colour);
    if (colour.clampNegative && !spaces.Active())
        throw py::value_error("apply: clamp_negative needs working_space; it clamps what the conversion into it hands the map");
    spaces.clampNegative = colour.clampNegative;
    const TimeValue t = SceneTimeArgument(time, frameOffset);
    const int threads = ThreadsArgument(threadsArg);
    // Declared outside the block that releases the interpreter lock, so the clone is destroyed
    // with the lock held again, also when the render throws.
    MapCopy map(Map());
    // The array is read where it lies, a row at a time, and the results go straight into `out`;
    // values of other types than float32 (float64 too) are converted row by row on the render threads.
    BitmapMap::PixelView view;
    view.pixels = in.array.data();
    view.channels = in.channels;
    view.valueBytes = static_cast<std::size_t>(in.array.itemsize());
    view.toFloat = ToFloatOf(in.type);
    view.pixelType = in.type == "double" ? "float" : in.type;
    const FromFloat fromFloat = FromFloatOf(out.type);
    // Loaded here if need be, not first on a render thread, where a failure could not be raised.
    if ((view.toFloat && in.type != "double") || fromFloat || !roundTo.empty()) RequirePixelConversions();
    std::string error;
    BitmapMap* source = BitmapMap::OverPixels(in.width, in.height, view, "array", error);
    if (!source) throw py::value_error("apply: " + error);
    // Fetched while the lock is held, since mutable_data throws for a read-only array; the rows
    // are then written through the bare pointer.
    auto* target = static_cast<unsigned char*>(out.array.mutable_data());
    NonFinitePixels nonFinite;
    const int channels = in.channels, outChannels = out.channels, width = in.width;
    const bool premultiply = form.premultiply && channels == 4;
    // Values are counted in the image's channels, bytes in the result's. An RGB row 100 pixels
    // wide has 300 values, and stored as float32 RGBA it takes 100 * 4 * 4 = 1600 bytes.
    const std::size_t rowValues = static_cast<std::size_t>(width) * channels;
    const std::size_t outRowBytes = static_cast<std::size_t>(width) * outChannels * static_cast<std::size_t>(out.array.itemsize());
    {
        // No Python object may be touched until this block ends, and that includes the writeRow
        // functions, which use raw pointers and C++ values.
        py::gil_scoped_release unlocked;
        if (outArg.is_none()) FaultInResult(target, static_cast<std::size_t>(out.array.nbytes()), threads);
        PutSource(map.copy, source, spaces.Active() ? &spaces : nullptr);
        RenderJob job;
        job.map = map.copy;
        job.width = in.width;
        job.height = in.height;
        job.channels = in.channels;
        job.time = t;
        job.threads = threads;
        // PutSource takes the spaces for the way in, and this converts finished rows on the way
        // out. The job holds a bare pointer, so `spaces` must outlive RenderImage.
        if (spaces.Active()) job.afterRow = spaces.fromWorking.get();
        job.nonFinite = &nonFinite;
        // A row is stored in one of four ways. Each call writes within the bytes of its own row y,
        // so rows finished on different threads need no lock between them.
        if (!roundTo.empty()) {
            job.writeRow = [&](int y, AColor* colours) {
                auto* floats = reinterpret_cast<float*>(colours);
                PackRow(colours, width, channels, floats);
                // Rounding comes before premultiplying, so the product is made from the rounded
                // colour and alpha and is not rounded again.
                RoundTripPixels(roundTo, floats, rowValues, floats);
                StoreRun(floats, width, channels, premultiply,
                         reinterpret_cast<float*>(target + static_cast<std::size_t>(y) * outRowBytes), outChannels);
            };
        } else if (fromFloat) {
            job.writeRow = [&](int y, AColor* colours) {
                // RGB rows are packed in place first: the colours buffer is the row's own.
                auto* floats = reinterpret_cast<float*>(colours);
                PackRow(colours, width, channels, floats);
                // Here the order is reversed: the product with alpha is what gets converted to the
                // stored type. In place works because the channel count stays the same.
                if (premultiply) StoreRun(floats, width, channels, true, floats, channels);
                fromFloat(floats, rowValues, target + static_cast<std::size_t>(y) * outRowBytes);
            };
        } else if (premultiply || outChannels != channels) {
            job.writeRow = [&](int y, AColor* colours) {
                auto* floats = reinterpret_cast<float*>(colours);
                PackRow(colours, width, channels, floats);
                StoreRun(floats, width, channels, premultiply,
                         reinterpret_cast<float*>(target + static_cast<std::size_t>(y) * outRowBytes), outChannels);
            };
        } else {
            // A float32 result with the image's own channels and no premultiplying already has the
            // final layout, so it needs no step per row.
            job.pixels = reinterpret_cast<float*>(target);
        }
        RenderImage(job);
    }
    // The lock is held again, as a warning needs. If a filter makes it an exception, the script
    // gets no return value, though an `out` it passed is already filled.
    WarnNonFinite(ExplainNonFinite(nonFinite, source, spaces.Active() ? &spaces : nullptr));
    return out.array;
}

PyBakeReport PyMap::Bake(const py::object& pathArg, const py::object& size, const py::object& domain, double time,
                         const py::object& alpha, const py::object& threads, const ColourArguments& colour,
                         bool oneD) const {
    const std::string out = PathArgument(pathArg, "bake");
    // The Python arguments become C++ values before the map is cloned and the lock released, so a
    // bad one is refused before any costly work.
    BakeSettings settings = BakeSettingsOf(out, size, domain, time, alpha, threads, colour, oneD);
    settings.scenePath = path_;
    MapCopy map(Map());
    PyBakeReport report{out, settings.format, {}};
    try {
        // Other threads run while the config is read and the map is graded, over a million colours.
        py::gil_scoped_release unlocked;
        const PreparedBake prepared = PrepareBake(settings);
        report.outcome = BakeMap(map.copy, settings, prepared);
    } catch (const LutFileError& e) {
        // The lock is held again by now, as RaiseOSError needs. Errors other than LutFileError
        // leave Bake as they are.
        RaiseOSError(e.what());
    }
    return report;
}

py::array PyMap::Eval(const py::object& colours, double time) const {
    // The colours are read into a vector first, so the loop below can run without the interpreter
    // lock and does not depend on the script's array.
    const std::vector<AColor> in = ReadColourArray(colours, "eval");
    const TimeValue t = TimeOf(time);
    MapCopy map(Map());
    std::vector<AColor> out(in.size());
    {
        py::gil_scoped_release unlocked;
        SourceColourEval eval(map.copy, t);
        for (std::size_t i = 0; i < in.size(); ++i) out[i] = eval(in[i]);
    }
    return MakeColourArray(out);
}

py::tuple PyMap::Swatch(double time) const {
    const TimeValue t = TimeOf(time);
    // This is a single colour, so the lock is kept, unlike in Eval and Preview, but the evaluation
    // still runs on a clone.
    MapCopy map(Map());
    const AColor c = EvalSwatch(map.copy, t);
    return py::make_tuple(c.r, c.g, c.b, c.a);
}

py::array PyMap::Preview(int size, double time, int frameOffset) const {
    if (size < 1 || size > 16384) throw py::value_error("size=" + std::to_string(size) + ": expected a size from 1 to 16384 pixels");
    const TimeValue t = SceneTimeArgument(time, frameOffset);
    MapCopy map(Map());
    OutputImage out;
    {
        py::gil_scoped_release unlocked;
        out = RenderPreview(map.copy, size, t);
    }
    // The image is a C++ value up to here; the warning and the Python array both need the lock
    // back.
    WarnNonFinite(out.nonFinite);
    return MakePixelArray(out, "float");
}

std::string PyMap::ReprText() const {
    IParamBlock2& pb = Block(Map());
    const ParamBlockDesc2& desc = *pb.GetDesc();
    // Values as Python would write them, floats in their shortest exact form (1.2, not 1.2000000476837158).
    auto text = [](const ParamDef& def, const PB2Value& v) -> std::string {
        switch (def.type) {
            case TYPE_FLOAT: return FormatFloat(v.f);
            case TYPE_RGBA: return "(" + FormatFloat(v.c.r) + ", " + FormatFloat(v.c.g) + ", " + FormatFloat(v.c.b) + ")";
            case TYPE_BOOL: return v.i ? "True" : "False";
            default: return std::to_string(v.i);
        }
    };
    std::string out;
    // The first item follows a space and later ones a comma, so a map with nothing to report
    // prints its type name alone.
    auto add = [&](const std::string& item) { out += (out.empty() ? " " : ", ") + item; };
    for (int i = 0; i < desc.Count(); ++i) {
        const ParamDef& def = desc.paramdefs(i);
        if (def.int_name.empty()) continue;
        if (def.type == TYPE_TEXMAP) {
            if (Texmap* m = SubMaps(Map())->GetSubTexmap(def.subtexno)) add(def.int_name + "=" + Repr(py::str(DescribeMap(m))));
            continue;
        }
        // A keyed parameter is shown even if its values equal the default, as it has no single
        // constant to compare. A key of 1.2 at frame 10.5 prints as {10.5: 1.2}.
        if (const auto& keys = pb.GetKeys(def.id); !keys.empty()) {
            std::string dict;
            for (const ParamKey& k : keys)
                dict += (dict.empty() ? "" : ", ") + FormatFloat(static_cast<float>(k.t) / TICKS_PER_FRAME) + ": " + text(def, k.v);
            add(def.int_name + "={" + dict + "}");
            continue;
        }
        const PB2Value v = pb.GetConstant(def.id);
        // Numbers are compared exactly, so the smallest change from the default shows, and so does
        // NaN, which equals nothing. Booleans are compared by truth: 1 and 2 count as the same.
        const bool same = def.type == TYPE_FLOAT  ? v.f == def.def.f
                          : def.type == TYPE_RGBA ? v.c.r == def.def.c.r && v.c.g == def.def.c.g && v.c.b == def.def.c.b
                          : def.type == TYPE_BOOL ? (v.i != 0) == (def.def.i != 0)
                                                  : v.i == def.def.i;
        if (!same) add(def.int_name + "=" + text(def, v));
    }
    if (!path_.empty()) add("path=" + Repr(py::str(path_)));
    return "<tintrix.Map" + out + ">";
}
