// File paths from scripts: a str, bytes or os.PathLike, as Python's own open() takes them.
#pragma once
#include <pybind11/pybind11.h>
#include <string>

namespace py = pybind11;

// The path as text for the host. A NUL inside it would cut the name short at the system call, so
// it is refused with ValueError, as open() refuses it; TypeError for what is not a path at all.
std::string PathArgument(const py::handle& path, const std::string& what);

// ValueError when `text` (a map spec, a parameter's text) holds a NUL, which would cut it short.
void RefuseNul(const std::string& text, const std::string& what);
