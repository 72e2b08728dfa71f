// The host library's one error: what a caller gave cannot be used (a file, a value, a name, a
// frame list). Its text names the input and the problem, ready to be shown as it stands; the
// program prints it as "tintrix: WHAT" and Python raises it as a ValueError.
#pragma once
#include <stdexcept>

class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
