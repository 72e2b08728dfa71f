// A grade baked into a 3D LUT file (.cube, .clf, .spi3d), and what the LUT loses: the exact chain
// against the written file as OpenColorIO reads and interpolates it.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "platform/core/color.h"

struct LutFormat {
    std::string extension;  // "cube", "clf", "spi3d"
    std::string name;       // as the report names it: "cube", "CLF", "spi3d"
};

// The format OUT's extension names; throws InputError naming OUT and the formats there are.
LutFormat LutFormatOf(const std::string& out);

// Checks that OUT can be written (its folder exists and is writable, it is not a folder or a
// read-only file) before anything is graded. Throws InputError naming OUT.
void CheckLutOutput(const std::string& out);

struct BakeRequest {
    LutFormat format;
    int size = 33;                 // lattice points along each axis, 2 to 129
    float lo = 0.0f, hi = 1.0f;    // the input domain, every axis
    float alpha = 1.0f;            // the alpha every colour is graded with
    bool shaper = false;           // a log shaper before the table (CLF only)
    std::vector<std::string> notes;  // comment lines written into the file
    std::vector<AColor> extraColours;  // colours the error is measured on besides random ones and cell centres
};

struct BakeReport {
    double maxError = 0.0, meanError = 0.0;
    long long colours = 0;
    AColor worstInput;  // where the largest error is
    std::string line;   // "bake: max error E, mean error M over N colours (size S, FORMAT)"
};

// Grades `rgba` in place: count colours of four floats, the exact chain the LUT stands for.
using ExactGrade = std::function<void(std::vector<float>& rgba)>;

// Writes the LUT to `out` (whole or not at all), with the report line as its last comment, after
// measuring it on at least a million colours of the domain. Throws InputError.
BakeReport BakeLut(const std::string& out, const BakeRequest& request, const ExactGrade& grade);

// The log shaper of a domain that reaches `hi`: x to lattice coordinate and back, as the CLF file
// states it (base 2, a linear segment below `lo`).
struct LogShaper {
    double offset, slope, base;  // v = slope * (log2(x + offset) - base)
    explicit LogShaper(double lo, double hi);
    double ToLattice(double x) const;
    double FromLattice(double v) const;
};
