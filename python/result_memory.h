// The memory of the large arrays apply returns. NumPy takes such a block from the system afresh each
// time and gives it back when the array goes, so every result is faulted in and zeroed by the
// kernel page by page while the render threads write it (and at once by several threads when their
// rows share a huge page), which costs as much as the render. Here the blocks of results that have
// gone are kept for the next results of about their size, as a program reuses its frame buffer;
// not where a kept block would hold memory that another allocation of the process may then be
// refused (a limit on its address space, a strict commit limit), and given back when a mapping of
// a new result fails.
#pragma once
#include <pybind11/numpy.h>
#include <cstddef>
#include <vector>

namespace py = pybind11;

// A new C-contiguous array of `shape` and `dtype`, its values not set. Needs the interpreter lock.
// Its memory is an ordinary NumPy array's to Python (it owns it, may be resized); only when it is
// freed does a large block come back here instead of going to the system.
py::array NewResultArray(const py::dtype& dtype, const std::vector<py::ssize_t>& shape);

// Faults in the pages of a new result's `bytes` at `data` on `threads` threads at once, each its own
// huge pages: left to the render, threads writing neighbouring rows fault on the same huge page
// together and the kernel clears it for each of them. Pages already there cost next to nothing.
void FaultInResult(void* data, std::size_t bytes, int threads);
