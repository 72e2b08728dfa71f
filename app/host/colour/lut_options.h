// The lattice size and the domain of a LUT to bake. Each is checked whole before anything is
// graded: a value that is there must be one well-formed value in range, or it is refused with an
// InputError naming `label` (what the caller calls it) and what it was given.
#pragma once
#include <string>
#include <vector>

// Lattice points along each axis: a whole number from 2 to 129.
constexpr int kMinLutSize = 2, kMaxLutSize = 129;
int ParseLutSize(const std::string& text, const std::string& label);

// LO and HI, the same on every axis: two finite numbers, each from -kLutDomainBound to
// kLutDomainBound, with HI - LO at least 1/1000 of the largest of 1, |LO| and |HI|. Within these the
// span and the lattice's steps are finite, and the lattice's points and its cells' centres stay
// distinct single-precision numbers at every size, so every colour of the domain has its own cell.
// `values` are the words the option was given, which must be two.
constexpr float kLutDomainBound = 1e6f;
struct LutDomain {
    float lo = 0.0f, hi = 1.0f;
};
LutDomain ParseLutDomain(const std::vector<std::string>& values, const std::string& label);
