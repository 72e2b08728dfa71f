/*
 * Runs a piece of Python over the finished module, which puts wrappers around the public functions
 * and methods whose docstrings list keywords. A wrapper passes the call on unchanged. When the
 * binding library rejects the arguments, it compares the keywords given with those read from the
 * signatures and raises a shorter TypeError.
 */
#include "python/misspelt_keywords.h"

#include <pybind11/eval.h>
#include <pybind11/stl.h>
#include "app/host/nearest_name.h"

namespace py = pybind11;

namespace {

// Run once at import, over what the module defines. The keywords of each function are those of
// the signatures the binding library writes at the head of its docstring, every overload's.
const char* kWrapper = R"(
import functools, re

def keywords_of(name, doc):
    found = set()
    for arguments in re.findall(r'^(?:\d+\. )?' + re.escape(name) + r'\((.*)\) -> ', doc or '', re.M):
        found.update(re.findall(r'(?:^|, )(\w+): ', arguments))
    found.discard('self')
    return found

def wrap(owner, name, shown):
    f = getattr(owner, name)
    known = keywords_of(name, getattr(f, '__doc__', ''))
    if not known:
        return
    @functools.wraps(f)
    def call(*args, **kwargs):
        try:
            return f(*args, **kwargs)
        except TypeError as e:
            wrong = [k for k in kwargs if k not in known]
            if not wrong or 'incompatible function arguments' not in str(e):
                raise
            near = nearest(wrong[0], sorted(known))
            hint = ('; did you mean %s?' % near) if near else '; it takes ' + ', '.join(sorted(known))
            raise TypeError("%s() got an unexpected keyword argument '%s'%s" % (shown, wrong[0], hint)) from None
    setattr(owner, name, call)

for name, value in list(vars(module).items()):
    if name.startswith('_'):
        continue
    if isinstance(value, type):
        for method, f in list(vars(value).items()):
            if not method.startswith('_') and callable(f) and type(f).__name__ == 'instancemethod':
                wrap(value, method, method)
    elif type(value).__name__ == 'builtin_function_or_method':
        wrap(module, name, name)
)";

}  // namespace

void NameMisspeltKeywords(py::module_& m) {
    py::dict scope;
    // The script gets a dictionary of its own, so its helpers do not become names of the module;
    // the wrappers keep it alive as their globals.
    scope["__builtins__"] = py::module_::import("builtins");
    scope["module"] = m;
    // Called when a wrapped call fails, not at import: `tme` given to apply is looked up among
    // apply's sorted keywords, and an empty answer makes the message list them all instead.
    scope["nearest"] = py::cpp_function(
        [](const std::string& typed, const std::vector<std::string>& known) { return NearestName(typed, known); });
    py::exec(kWrapper, scope);
}
