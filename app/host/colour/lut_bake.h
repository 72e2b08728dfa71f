// A grade baked into a LUT file (.cube, .clf, .spi3d), and what the LUT loses: the exact chain
// against the written file as OpenColorIO reads and interpolates it.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "app/host/input_error.h"
#include "platform/core/color.h"

// The LUT file, or the scratch file it is read back from, cannot be written: an InputError about
// a file rather than a value, which Python raises as an OSError.
class LutFileError : public InputError {
public:
    using InputError::InputError;
};

struct LutFormat {
    std::string extension;  // "cube", "clf", "spi3d"
    std::string name;       // as the report names it: "cube", "CLF", "spi3d"
};

// The format OUT's extension names; throws InputError naming OUT and the formats there are.
LutFormat LutFormatOf(const std::string& out);

// Checks that OUT can be written (its folder exists and is writable, it is not a folder or a
// read-only file) before anything is graded. Throws LutFileError naming OUT.
void CheckLutOutput(const std::string& out);

struct BakeRequest {
    LutFormat format;
    int size = 33;                 // lattice points along each axis, 2 to 129
    float lo = 0.0f, hi = 1.0f;    // the input domain, every axis
    float alpha = 1.0f;            // the alpha every colour is graded with
    bool shaper = false;           // a log shaper before the 3D table (CLF and .cube)
    bool oneD = false;             // a 1D LUT, one curve a channel, for a grade that maps each channel alone
    std::vector<std::string> notes;  // comment lines written into the file
    std::vector<AColor> extraColours;  // colours the error is measured on besides random ones and cell centres
    // Said after "which no LUT can hold" when the grade gives a value that is not finite: what the
    // caller knows of the cause and the way out.
    std::string nonFiniteHint;
    // How the caller's front end asks for a domain and for a 1D LUT, for messages.
    std::string domainWord, oneDWord;
};

// The error of the colours whose largest channel lies in one range, relative to the largest channel
// of each colour's exact grade.
struct RangeError {
    const char* name;  // "below 0.18", "0.18 to 1", "above 1"
    double maxRelative = 0.0, meanRelative = 0.0;
    long long colours = 0;
};

struct BakeReport {
    double maxError = 0.0, meanError = 0.0;
    long long colours = 0;
    AColor worstInput;  // where the largest error is
    int size = 0;       // lattice points along each axis, or a 1D LUT's entries
    std::vector<RangeError> ranges;  // colours from kDarkestMeasured up, by range; empty ranges left out
    // Each channel of the result depends on that channel of the input alone (checked bit for bit on
    // every lattice point), so that a 1D LUT holds the grade.
    bool eachChannelAlone = false;
    long long clampedExtras = 0;  // extraColours outside the domain, which the LUT clamps
    AColor firstClamped;
    std::vector<std::string> rangeLines;  // "bake: below 0.18: max error ..." for each range
    std::string line;   // "bake: max error E, mean error M over N colours (size S, FORMAT)"
};

// The darkest largest channel the relative error is measured from: below it a colour is a black
// whose every error is large against itself.
inline constexpr double kDarkestMeasured = 0.01;
// Entries of a 1D LUT: every half value for CLF, evenly over the domain for .cube.
inline constexpr int kOneDEntries = 65536;

// Grades `rgba` in place: count colours of four floats, the exact chain the LUT stands for.
using ExactGrade = std::function<void(std::vector<float>& rgba)>;

// Writes the LUT to `out` (whole or not at all), with the report line as its last comment, after
// measuring it on at least a million colours of the domain. Throws InputError, among others for a
// 1D LUT of a grade that mixes channels, and LutFileError for a file that cannot be written.
BakeReport BakeLut(const std::string& out, const BakeRequest& request, const ExactGrade& grade);

// The log shaper of a domain that reaches `hi`: x to lattice coordinate and back, as the CLF file
// states it (base 2, a linear segment below `lo`) and a .cube file's 1D shaper samples it.
struct LogShaper {
    double offset, slope, base;  // v = slope * (log2(x + offset) - base)
    explicit LogShaper(double lo, double hi);
    double ToLattice(double x) const;
    double FromLattice(double v) const;
};
