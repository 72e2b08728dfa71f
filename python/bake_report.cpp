/*
 * Shows a finished bake to Python as a read-only object. A PyBakeReport keeps the path, the format
 * and the outcome as members, and the getters measure nothing and open no file: they pick fields
 * out of that stored outcome. The text forms are made on demand: str() joins the outcome's lines,
 * `ranges` builds a dictionary, and repr() cuts its text out of the report's closing line. The
 * class has no constructor for scripts, so a report is made in C++ only.
 */
#include "python/bake_report.h"

#include <pybind11/stl.h>

namespace {

// Line breaks go between the lines and not after the last: the separator is left out while the
// text is still empty, so the lines "a" and "b" give "a\nb", and no lines at all give an empty
// string.
std::string Text(const PyBakeReport& r) {
    std::string text;
    for (const std::string& line : r.outcome.lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

// Each range's figures by the range's name, relative to each colour's largest channel.
py::dict Ranges(const PyBakeReport& r) {
    // A new dictionary is built at each read, so a script that changes it leaves the report as it
    // was. The range's name is the key, so names have to differ: a second range of the same name
    // would replace the first.
    py::dict out;
    for (const RangeError& range : r.outcome.report.ranges) {
        py::dict d;
        d["max_error"] = range.maxRelative;
        d["mean_error"] = range.meanRelative;
        d["colours"] = range.colours;
        out[py::str(range.name)] = d;
    }
    return out;
}

}  // namespace

void DefineBakeReport(py::module_& m) {
    py::class_<PyBakeReport>(m, "BakeReport",
                             "What Map.bake wrote and what the LUT loses, measured against the exact grade on over\n"
                             "a million colours of the domain (random ones, the lattice's cells' centres and the\n"
                             "example chart's colours) as OpenColorIO reads the file back. str() is the lines\n"
                             "`tintrix bake` prints, in this module's words for its options; the last is the line\n"
                             "written into the file: 'bake: max error E, mean error M over N colours (size S, FORMAT)'.")
        .def_property_readonly("path", [](const PyBakeReport& r) { return r.path; }, "The LUT file written.")
        .def_property_readonly("format", [](const PyBakeReport& r) { return r.format.name; },
                               "The file's format as the report names it: 'cube', 'CLF' or 'spi3d'.")
        .def_property_readonly("size", [](const PyBakeReport& r) { return r.outcome.report.size; },
                               "Lattice points along each axis, or a 1D LUT's entries.")
        .def_property_readonly("max_error", [](const PyBakeReport& r) { return r.outcome.report.maxError; },
                               "The largest absolute error of any channel.")
        .def_property_readonly("mean_error", [](const PyBakeReport& r) { return r.outcome.report.meanError; },
                               "The mean absolute error over every channel of every colour.")
        .def_property_readonly("colours", [](const PyBakeReport& r) { return r.outcome.report.colours; },
                               "How many colours the LUT was measured on.")
        .def_property_readonly("worst_input",
                               [](const PyBakeReport& r) {
                                   // The tuple takes the three colour channels and leaves out the
                                   // stored colour's alpha.
                                   const AColor& c = r.outcome.report.worstInput;
                                   return py::make_tuple(c.r, c.g, c.b);
                               },
                               "The input (R, G, B) where the largest error is.")
        .def_property_readonly("ranges", &Ranges,
                               "The error relative to each colour's largest channel, by the range of the input's\n"
                               "largest channel ('below 0.18', '0.18 to 1', 'above 1'; colours from 0.01 up), as\n"
                               "{range: {'max_error': ..., 'mean_error': ..., 'colours': ...}}, fractions of 1;\n"
                               "a range no colour of the domain falls in is left out.")
        .def_property_readonly("each_channel_alone",
                               [](const PyBakeReport& r) { return r.outcome.report.eachChannelAlone; },
                               "Whether the grade maps each channel alone, so that one_d=True holds it far more\n"
                               "exactly (False for a 1D LUT, which is one already).")
        .def_property_readonly("clamped_colours", [](const PyBakeReport& r) { return r.outcome.report.clampedExtras; },
                               "How many of the example chart's colours lie outside the domain, which the LUT clamps.")
        .def_property_readonly("notes", [](const PyBakeReport& r) { return r.outcome.notes; },
                               "The report's notes: highlights a domain clamps, chart colours outside it, the offer\n"
                               "of a 1D LUT.")
        .def_property_readonly("lines", [](const PyBakeReport& r) { return r.outcome.lines; },
                               "The lines of str(), as a list.")
        .def("__str__", &Text)
        .def("__repr__", [](const PyBakeReport& r) {
            // The report's line is expected to start with "bake: ", and those six characters are
            // cut off, so "bake: max error E, ..." shows as "<tintrix.BakeReport PATH: max error
            // E, ...>". They are cut by length and not compared, so a change of that prefix has to
            // be made here as well.
            return "<tintrix.BakeReport " + r.path + ": " + r.outcome.report.line.substr(std::string("bake: ").size()) + ">";
        });
}
