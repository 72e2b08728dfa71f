// The lattice size and the domain of a LUT to bake. Each is checked whole before anything is
// graded: a value that is there must be one well-formed value in range, or it is refused with an
// InputError naming it as the caller gave it (`given`, such as Python's "size=500"; `option`,
// the option's own word, for the words a command line gave it).
#pragma once
#include <string>
#include <vector>

// Lattice points along each axis: a whole number from 2 to 129.
constexpr int kMinLutSize = 2, kMaxLutSize = 129;
void CheckLutSize(int size, const std::string& given);
// The words an option gave the size.
int ParseLutSize(const std::string& text, const std::string& option);

// LO and HI, the same on every axis: two finite numbers, each from -kLutDomainBound to
// kLutDomainBound, with HI - LO at least 1/1000 of the largest of 1, |LO| and |HI|. Within these the
// span and the lattice's steps are finite, and the lattice's points and its cells' centres stay
// distinct single-precision numbers at every size, so every colour of the domain has its own cell.
constexpr float kLutDomainBound = 1e6f;
struct LutDomain {
    float lo = 0.0f, hi = 1.0f;
};
LutDomain CheckLutDomain(float lo, float hi, const std::string& given);
// `values` are the words the option was given, which must be two.
LutDomain ParseLutDomain(const std::vector<std::string>& values, const std::string& option);
