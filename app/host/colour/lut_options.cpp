#include "app/host/colour/lut_options.h"

#include <algorithm>
#include <cmath>
#include "app/host/input_error.h"
#include "app/host/numbers.h"

namespace {

const std::string kBound = std::to_string(static_cast<long>(kLutDomainBound));

// A value as the error shows it: an empty one is shown as "" so that it can be seen.
std::string Shown(const std::string& text) { return text.empty() ? "\"\"" : text; }

std::string Shown(const std::vector<std::string>& values) {
    std::string s;
    for (const std::string& v : values) s += " " + Shown(v);
    return s;
}

InputError NotALatticeSize(const std::string& given) {
    return InputError(given + ": expected a lattice size from " + std::to_string(kMinLutSize) + " to " +
                      std::to_string(kMaxLutSize) + ", a whole number");
}

}  // namespace

void CheckLutSize(int size, const std::string& given) {
    if (size < kMinLutSize || size > kMaxLutSize) throw NotALatticeSize(given);
}

int ParseLutSize(const std::string& text, const std::string& option) {
    const std::string given = option + " " + Shown(text);
    int size = 0;
    if (!ParseInt(text, size)) throw NotALatticeSize(given);
    CheckLutSize(size, given);
    return size;
}

LutDomain CheckLutDomain(float lo, float hi, const std::string& given) {
    LutDomain d{lo, hi};
    if (!std::isfinite(d.lo) || !std::isfinite(d.hi) || !(d.lo < d.hi))
        throw InputError(given + ": expected two finite numbers, LO below HI");
    if (std::fabs(d.lo) > kLutDomainBound || std::fabs(d.hi) > kLutDomainBound)
        throw InputError(given + ": LO and HI must lie from -" + kBound + " to " + kBound);
    // In double, where neither the difference nor the bound rounds.
    const double span = static_cast<double>(d.hi) - d.lo;
    const double least = std::max({1.0, std::fabs(static_cast<double>(d.lo)), std::fabs(static_cast<double>(d.hi))}) / 1000.0;
    if (span < least)
        throw InputError(given + ": HI - LO must be at least " + FormatFloat(static_cast<float>(least)) +
                         " (1/1000 of the largest of 1, |LO| and |HI|), so that the lattice's points stay apart");
    return d;
}

LutDomain ParseLutDomain(const std::vector<std::string>& values, const std::string& option) {
    const std::string given = option + Shown(values);
    if (values.size() != 2)
        throw InputError(given + ": takes two numbers, LO HI, and was given " + std::to_string(values.size()) +
                         " (OUT goes before " + option + " or after --)");
    float lo = 0.0f, hi = 0.0f;
    if (!ParseFloat(values[0], lo) || !ParseFloat(values[1], hi))
        throw InputError(given + ": expected two finite numbers, LO below HI");
    return CheckLutDomain(lo, hi, given);
}
