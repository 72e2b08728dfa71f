/*
 * Turns the words given for a LUT's lattice size and domain into checked values. Each parser
 * either returns a value that passed all its checks or throws an InputError that begins with the
 * label and the words as given, so a caller never receives one out of range.
 */
#include "lut_options.h"

#include <algorithm>
#include <cmath>
#include "input_error.h"
#include "numbers.h"

namespace {

// Cast to a whole number first, since to_string of a float would add six decimals to the message.
const std::string kBound = std::to_string(static_cast<long>(kLutDomainBound));

// A value as the error shows it: an empty one is shown as "" so that it can be seen.
std::string Shown(const std::string& text) { return text.empty() ? "\"\"" : text; }

// A space goes before each word, so the result can follow the label directly.
std::string Shown(const std::vector<std::string>& values) {
    std::string s;
    for (const std::string& v : values) s += " " + Shown(v);
    return s;
}

}  // namespace

int ParseLutSize(const std::string& text, const std::string& label) {
    int size = 0;
    if (!ParseInt(text, size) || size < kMinLutSize || size > kMaxLutSize)
        throw InputError(label + " " + Shown(text) + ": expected a lattice size from " + std::to_string(kMinLutSize) +
                         " to " + std::to_string(kMaxLutSize) + ", a whole number");
    return size;
}

LutDomain ParseLutDomain(const std::vector<std::string>& values, const std::string& label) {
    const std::string given = label + Shown(values);
    // The count must be settled before values[0] and values[1] are read.
    if (values.size() != 2)
        throw InputError(given + ": takes two numbers, LO HI, and was given " + std::to_string(values.size()) +
                         " (OUT goes before " + label + " or after --)");
    LutDomain d;
    if (!ParseFloat(values[0], d.lo) || !ParseFloat(values[1], d.hi) || !std::isfinite(d.lo) ||
        !std::isfinite(d.hi) || !(d.lo < d.hi))
        throw InputError(given + ": expected two finite numbers, LO below HI");
    if (std::fabs(d.lo) > kLutDomainBound || std::fabs(d.hi) > kLutDomainBound)
        throw InputError(given + ": LO and HI must lie from -" + kBound + " to " + kBound);
    // In double, where neither the difference nor the bound rounds.
    const double span = static_cast<double>(d.hi) - d.lo;
    // For 1000 to 1000.5 this is 1.0005, so the span of 0.5 is refused; the 1.0 keeps the minimum
    // at 0.001 for domains close to zero.
    const double least = std::max({1.0, std::fabs(static_cast<double>(d.lo)), std::fabs(static_cast<double>(d.hi))}) / 1000.0;
    if (span < least)
        throw InputError(given + ": HI - LO must be at least " + FormatFloat(static_cast<float>(least)) +
                         " (1/1000 of the largest of 1, |LO| and |HI|), so that the lattice's points stay apart");
    return d;
}
