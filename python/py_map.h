// tintrix.Map: one Tintrix map (and the scene it came from) as a Python object.
#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <memory>
#include <string>
#include "python/bake_report.h"
#include "app/host/images/non_finite_note.h"
#include "platform/pblock/pblock.h"
#include "app/host/scenes/scene_io.h"

namespace py = pybind11;

// A parameter value as Python holds it: float, int, bool, an (R, G, B) tuple; None for a map.
py::object ValueToPython(const ParamDef& def, const PB2Value& v);

class PyMap {
public:
    PyMap();                            // a new map with every parameter at its default
    explicit PyMap(const std::string& scenePath);  // the map of a scene file; SceneError on failure

    py::object Get(const std::string& name, double time) const;
    void Set(const std::string& name, const py::object& value);
    py::dict Keys(const std::string& name) const;
    void SetKeys(const std::string& name, const py::dict& keys);
    void SetMap(const std::string& slot, const py::object& value);
    std::vector<std::string> Names() const;
    void Save(const py::object& path) const;

    // The colour keywords of apply, each None or as given.
    struct ColourArguments {
        py::object from, working, to, display, view, look, config;
        bool clampNegative = false;
    };
    // How the result is handed over: `roundTo` (a stored type, None for none) rounds its values as a
    // file of that type holds them and gives them as float32; `premultiply` multiplies its RGB by
    // alpha last; an `out` of four channels takes an RGB image's result with alpha one.
    struct ResultForm {
        py::object roundTo = py::none();
        bool premultiply = false;
    };
    // `frameOffset` as --frame-offset: frame `time` is graded at scene frame time - frameOffset.
    py::array Apply(const py::object& image, double time, const py::object& threads, const ColourArguments& colour,
                    const py::object& out, int frameOffset, const ResultForm& form) const;
    // The grade baked into the LUT file `path`, with the report of what the LUT loses.
    PyBakeReport Bake(const py::object& path, const py::object& size, const py::object& domain, double time,
                      const py::object& alpha, const py::object& threads, const ColourArguments& colour,
                      bool oneD) const;
    py::array Eval(const py::object& colours, double time) const;
    py::tuple Swatch(double time) const;
    py::array Preview(int size, double time, int frameOffset = 0) const;

    const std::string& Path() const { return path_; }
    // <tintrix.Map gamma=1.2, hsl_on=True, ...>: the parameters that differ from their defaults
    // (keys as {frame: value}) and the filled map slots, and the file it came from.
    std::string ReprText() const;

private:
    Texmap* Map() const { return scene_->Map(); }
    std::unique_ptr<Scene> scene_;
    std::string path_;
};

// The SceneError exception type, made by the module at import.
py::object& SceneErrorType();
// tintrix.NonFiniteWarning, a RuntimeWarning: a result holds NaN or infinite values.
py::object& NonFiniteWarningType();
// Warns (NonFiniteWarning) of a result's values that are not finite, with the note the program gives.
void WarnNonFinite(const NonFiniteResult& result);
