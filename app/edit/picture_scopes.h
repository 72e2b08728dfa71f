// The scopes a colourist reads beside the picture: a histogram of R, G, B and luma, an RGB parade
// and a vectorscope, computed from every pixel of the graded picture on all cores.
#pragma once
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>
#include "app/host/images/image_out.h"

struct PictureScopes {
    static constexpr int kBins = 256;         // histogram bins and parade levels
    static constexpr int kParadeColumns = 256;  // at most; fewer for a narrower picture
    static constexpr int kVectorSize = 256;

    int width = 0, height = 0;
    // r, g, b, luma: a finite value v is counted in bin floor(v * 256), held to 0..255.
    std::array<std::array<std::uint64_t, kBins>, 4> histogram{};
    std::array<std::uint64_t, 4> nonFinite{};  // NaN and infinities, counted apart
    // r, g, b, luma in stops, for a picture that goes above 1: kStopBinsPerStop bins to each stop
    // from 2^kLowestStop up, each a sixteenth of its stop's range (the top bits of the float's
    // mantissa); below 2^kLowestStop (zero and less too) in bin 0, from 2^(kLowestStop + 16) up in
    // the last.
    static constexpr int kLowestStop = -8;
    static constexpr int kStopBinsPerStop = 16;
    std::array<std::array<std::uint64_t, kBins>, 4> stops{};
    std::uint64_t aboveOne = 0;  // pixels with a finite channel above 1
    int paradeColumns = 0;
    // Per channel r, g, b, then level (0 at the bottom), then column: pixels of that column at that level.
    std::vector<std::uint32_t> parade;
    // Rows top (+Cr) to bottom, columns left (-Cb) to right: pixels of that chroma.
    std::vector<std::uint32_t> vectorscope;
};

// Luma of a pixel as the scopes weigh it (BT.709), in single precision.
float ScopeLuma(float r, float g, float b);

// `image` holds 3 or 4 floats a pixel; alpha is not looked at.
PictureScopes ComputeScopes(const OutputImage& image, int threads);
// The histograms, the counts of values that are not finite and of values above 1 from `image`, the
// parade and the vectorscope from `shown`, the same pixels as the display shows them (of the same
// size; 3 or 4 floats a pixel): the grade's own values where their range matters, the display's
// where what is seen does.
PictureScopes ComputeScopes(const OutputImage& image, const OutputImage& shown, int threads);

// {"r": [256 counts], "g": [...], "b": [...], "luma": [...]}
nlohmann::json HistogramJson(const PictureScopes& scopes);
nlohmann::json NonFiniteJson(const PictureScopes& scopes);
// {"lowest": -8, "perStop": 16, "r": [256 counts], ...}
nlohmann::json StopHistogramJson(const PictureScopes& scopes);
// The bin of the histogram in stops of a finite value.
int StopBinOf(float v);

// The parade (three panels side by side) and the vectorscope as pictures, brighter where more pixels fall.
OutputImage ParadePicture(const PictureScopes& scopes);
OutputImage VectorscopePicture(const PictureScopes& scopes);
