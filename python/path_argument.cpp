/*
 * Turns a Python path object into text fit for a system call: its type is checked first, then
 * os.fsdecode converts it, then a NUL is refused.
 */
#include "python/path_argument.h"

void RefuseNul(const std::string& text, const std::string& what) {
    if (text.find('\0') != std::string::npos) throw py::value_error(what + ": embedded null byte");
}

std::string PathArgument(const py::handle& path, const std::string& what) {
    py::module_ os = py::module_::import("os");
    py::object given = py::reinterpret_borrow<py::object>(path);
    if (!py::isinstance<py::str>(given) && !py::isinstance<py::bytes>(given) && !py::hasattr(given, "__fspath__"))
        throw py::type_error(what + ": expected a path (str, bytes or os.PathLike), got " +
                             std::string(py::str(py::type::of(given).attr("__name__"))));
    // fsdecode takes all three and gives the name as the file system encodes it.
    const std::string text = py::str(os.attr("fsdecode")(given));
    // Checked on the decoded text, since bytes and __fspath__ results can carry a NUL too.
    RefuseNul(text, what + " " + std::string(py::repr(given)));
    return text;
}
