// One bake of a map's grade into a LUT file, as `tintrix bake` and Python's Map.bake run it: what
// was asked checked against itself, the conversions around the grade, the map's slots, the colours
// the error is measured on, the grade, and the report's lines. The front end turns what it was
// given into BakeSettings; every word that names one of its options comes from it, in BakeWords,
// so that each front end's messages name its own options.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "app/host/colour/colour_spaces.h"
#include "app/host/colour/lut_bake.h"
#include "app/host/colour/lut_options.h"
#include "platform/core/time.h"

class Texmap;

// How the front end spells what it was given.
struct BakeWords {
    std::string domain;       // the domain's own word: the program's option, or Python's "domain"
    std::string domainGiven;  // the domain as it was given, such as Python's "domain=(0, 16)"
    // What would ask for the domain LO to HI, in the front end's words ("domain=(0, 16)" in Python).
    std::function<std::string(const std::string& lo, const std::string& hi)> askDomain;
    std::string oneD;           // what asks for a 1D LUT ("one_d=True" in Python)
    std::string clampNegative;  // what asks for the clamp ("clamp_negative=True" in Python)
};

struct BakeSettings {
    std::string out;
    LutFormat format;  // LutFormatOf(out)
    int size = 33;
    LutDomain domain;
    float alpha = 1.0f;
    TimeValue time = 0;
    int threads = 1;
    bool oneD = false;
    // The conversions around the grade, with the front end's words for them in `colour.labels`;
    // `config` as ColourConfig::Load takes it, the shipped config looked for in `configFolders`.
    ColourNames colour;
    std::string config;
    std::vector<std::string> configFolders;
    bool clampNegative = false;
    std::string scenePath;  // named in the LUT's first comment; empty for a map of no scene file
    BakeWords words;
};

// What the format holds: a .spi3d LUT covers 0 to 1 only, in 3D. Throws InputError.
void CheckBakeFormat(const BakeSettings& settings);

// A bake ready to grade: the request as BakeLut takes it, less the map's own notes and colours,
// and the conversions around the grade.
struct PreparedBake {
    BakeRequest request;
    GradeSpaces spaces;
    bool sceneLinear = false;  // the LUT's input is a scene-linear space
};

// Refuses colour names that do not hold together (a working space needs the LUT's input space,
// the clamp a working space) and an OUT that cannot be written (LutFileError), then reads the
// config and resolves the conversions, before any map is opened. Throws InputError.
PreparedBake PrepareBake(const BakeSettings& settings);

struct BakeOutcome {
    BakeReport report;
    // The lines the report is told in, as the program prints them: what was written, the notes,
    // where the largest error is, the error by range, and last the report's own line.
    std::vector<std::string> lines;
    std::vector<std::string> notes;  // the lines of `lines` that are notes ("bake: note: ...", the 1D offer)
};

// Refuses a map slot that holds anything but a constant colour (a LUT is a grade of the colour
// alone), grades the map on `settings.threads` threads through `prepared`'s conversions, writes
// OUT and measures it, on the example chart's colours too. Throws InputError, LutFileError for a
// file that cannot be written.
BakeOutcome BakeMap(Texmap* map, const BakeSettings& settings, const PreparedBake& prepared);
