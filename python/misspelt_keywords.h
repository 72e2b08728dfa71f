// A misspelt keyword argument named as the program names a misspelt option: `m.apply(a, tme=3)`
// is "TypeError: apply() got an unexpected keyword argument 'tme'; did you mean time?", not the
// binding library's list of every signature and every argument given.
#pragma once
#include <pybind11/pybind11.h>

// Wraps each function of the module and each method of its classes whose keywords its signature
// lists; the wrapped function is called as it was and only its TypeError for an unknown keyword
// changes.
void NameMisspeltKeywords(pybind11::module_& m);
