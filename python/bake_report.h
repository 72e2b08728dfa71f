// tintrix.BakeReport: what Map.bake wrote and what the LUT loses, as numbers and as the lines
// `tintrix bake` prints.
#pragma once
#include <pybind11/pybind11.h>
#include <string>
#include "app/host/colour/bake_run.h"

namespace py = pybind11;

struct PyBakeReport {
    std::string path;
    LutFormat format;
    BakeOutcome outcome;
};

// Defines tintrix.BakeReport in `m`, before the functions that return one.
void DefineBakeReport(py::module_& m);
