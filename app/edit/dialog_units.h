// Dialog units to pixels, as Windows lays out a dialog template: a horizontal unit is a quarter of
// the font's average character width and a vertical unit an eighth of its height, each rounded
// to the nearest pixel (MulDiv).
#pragma once
#include <string>

struct DialogBaseUnits {
    int x = 0, y = 0;  // average character width and character height in pixels
};

// The base units of a template's font at 96 pixels an inch: the measured values of the usual dialog
// fonts, and for any other an estimate from the point size.
DialogBaseUnits BaseUnitsOfFont(const std::string& face, int pointSize);

int DluToPixelsX(int dlu, const DialogBaseUnits& units);
int DluToPixelsY(int dlu, const DialogBaseUnits& units);
