#include "app/edit/dialog_units.h"

#include <algorithm>
#include <cmath>

namespace {

struct KnownFont {
    const char* face;
    int pointSize;
    DialogBaseUnits units;
};

// What GetDialogBaseUnits-style measurement gives for these faces at 96 dpi.
const KnownFont kKnownFonts[] = {
    {"MS Sans Serif", 8, {6, 13}},
    {"MS Shell Dlg", 8, {6, 13}},
    {"MS Shell Dlg 2", 8, {6, 13}},
    {"Tahoma", 8, {6, 13}},
    {"Segoe UI", 9, {7, 15}},
};

// MulDiv: the product over the divisor, rounded half away from zero.
int MulDiv(int number, int numerator, int denominator) {
    const long long p = static_cast<long long>(number) * numerator;
    const long long q = (p >= 0 ? p + denominator / 2 : p - denominator / 2) / denominator;
    return static_cast<int>(q);
}

}  // namespace

DialogBaseUnits BaseUnitsOfFont(const std::string& face, int pointSize) {
    for (const KnownFont& f : kKnownFonts)
        if (face == f.face && pointSize == f.pointSize) return f.units;
    // A sans-serif face is about 1.2 em high with characters a little under half as wide.
    const int pixelsPerEm = static_cast<int>(std::lround(pointSize * 96.0 / 72.0));
    const int height = static_cast<int>(std::lround(pixelsPerEm * 1.2));
    return DialogBaseUnits{std::max(1, static_cast<int>(std::lround(height * 0.46))), std::max(1, height)};
}

int DluToPixelsX(int dlu, const DialogBaseUnits& units) { return MulDiv(dlu, units.x, 4); }
int DluToPixelsY(int dlu, const DialogBaseUnits& units) { return MulDiv(dlu, units.y, 8); }
