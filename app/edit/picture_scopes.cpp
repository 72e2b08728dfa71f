/*
 * Counts a picture's pixels into histograms, a parade and a vectorscope, and turns the results
 * into JSON or pictures. ComputeScopes shares out bands of rows among workers, each of which fills
 * its own Tally through TallyRows without locks, and then adds the tallies up. The counts are
 * integers, so the totals don't depend on which worker took which band. The JSON and picture
 * functions only read the finished PictureScopes.
 */
#include "app/edit/picture_scopes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include "platform/render/worker_pool.h"

namespace {

constexpr int kBins = PictureScopes::kBins;
constexpr int kVector = PictureScopes::kVectorSize;

// floor(v * 256) held to 0..255; v is finite. The product is exact (a power of two) unless it
// overflows, which the comparison holds at the top bin.
int BinOf(float v) {
    const float x = v * 256.0f;
    // Written as a negated comparison so that NaN would also land in bin 0; the cast below sees
    // only 1 up to 255. For example, 0.5 gives bin 128.
    if (!(x >= 1.0f)) return 0;
    if (x >= 255.0f) return 255;
    return static_cast<int>(x);
}

// Neutral (0) falls in cell 128 and 0.25 in cell 192; 0.5 would give 256 and is held to 255.
int ChromaCell(float c) {
    // c is -0.5 .. 0.5 for colours inside the unit cube; beyond it sits on the edge.
    const float x = (c + 0.5f) * static_cast<float>(kVector);
    if (!(x >= 1.0f)) return 0;
    if (x >= static_cast<float>(kVector - 1)) return kVector - 1;
    return static_cast<int>(x);
}

// One worker's private counts, which is why plain increments are enough. The vectors stay empty
// until the first band, which marks a worker that never got one.
struct Tally {
    std::array<std::array<std::uint64_t, kBins>, 4> histogram{}, stops{};
    std::uint64_t aboveOne = 0;
    std::array<std::uint64_t, 4> nonFinite{};
    std::vector<std::uint32_t> parade, vectorscope;
};

// Adds rows y0 .. y1 - 1 to `t`, whose arrays are sized on first use: the histograms and counts
// of `image`, the parade and the vectorscope of `shown` (of the same size).
void TallyRows(const OutputImage& image, const OutputImage& shown, const std::vector<int>& columnOf, int columns,
               int y0, int y1, Tally& t) {
    if (t.parade.empty()) {
        t.parade.assign(static_cast<std::size_t>(3) * kBins * columns, 0);
        t.vectorscope.assign(static_cast<std::size_t>(kVector) * kVector, 0);
    }
    const int n = image.channels, m = shown.channels;
    for (int y = y0; y < y1; ++y) {
        const float* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width * n;
        const float* shownRow = shown.pixels.data() + static_cast<std::size_t>(y) * shown.width * m;
        for (int x = 0; x < image.width; ++x) {
            const float* p = row + static_cast<std::size_t>(x) * n;
            const float rgb[3] = {p[0], p[1], p[2]};
            for (int c = 0; c < 3; ++c) {
                // Only this channel is left out; the pixel's finite channels are still counted.
                if (!std::isfinite(rgb[c])) {
                    ++t.nonFinite[c];
                    continue;
                }
                ++t.histogram[c][BinOf(rgb[c])];
                ++t.stops[c][StopBinOf(rgb[c])];
            }
            // One NaN or infinite channel makes the luma non-finite too, so such a pixel also
            // counts in nonFinite[3].
            const float luma = ScopeLuma(rgb[0], rgb[1], rgb[2]);
            if (!std::isfinite(luma)) {
                ++t.nonFinite[3];
            } else {
                ++t.histogram[3][BinOf(luma)];
                ++t.stops[3][StopBinOf(luma)];
            }
            // A pixel counts once however many channels are above 1: (1.5, 2, 0) adds one. An
            // infinite channel alone adds nothing.
            if ((std::isfinite(rgb[0]) && rgb[0] > 1.0f) || (std::isfinite(rgb[1]) && rgb[1] > 1.0f) ||
                (std::isfinite(rgb[2]) && rgb[2] > 1.0f))
                ++t.aboveOne;

            const float* q = shownRow + static_cast<std::size_t>(x) * m;
            const float seen[3] = {q[0], q[1], q[2]};
            const int column = columnOf[x];
            bool finite = true;
            for (int c = 0; c < 3; ++c) {
                if (!std::isfinite(seen[c])) {
                    finite = false;
                    continue;
                }
                // With 256 columns, green at level 2 in column 5 is entry (256 + 2) * 256 + 5 =
                // 66053.
                ++t.parade[(static_cast<std::size_t>(c) * kBins + BinOf(seen[c])) * columns + column];
            }
            const float seenLuma = ScopeLuma(seen[0], seen[1], seen[2]);
            // Chroma needs all three channels, so a pixel with a non-finite one is missing here
            // although its finite channels are in the parade.
            if (finite && std::isfinite(seenLuma)) {
                // The divisors are 2 * (1 - 0.0722) and 2 * (1 - 0.2126), which bring both
                // differences to -0.5 .. 0.5. Pure blue has luma 0.0722, so cb is 0.9278 / 1.8556
                // = 0.5, the right edge.
                const float cb = (seen[2] - seenLuma) / 1.8556f;
                const float cr = (seen[0] - seenLuma) / 1.5748f;
                const int u = ChromaCell(cb);
                // Flipped because row 0 is the top: a neutral cr, cell 128, goes to row 127.
                const int v = kVector - 1 - ChromaCell(cr);
                ++t.vectorscope[static_cast<std::size_t>(v) * kVector + u];
            }
        }
    }
}

// Brightness of a cell holding `count` of the picture's pixels: logarithmic, so that a few pixels
// still show beside a flat area of thousands.
float Glow(std::uint32_t count, float logOfMost) {
    // Without this return an empty cell would glow at 0.25. With a fullest cell of 1000 pixels, a
    // single pixel gives 0.25 + 0.75 * 0.693 / 6.909, about 0.33, and the fullest gives 1.
    // `logOfMost` must be above zero.
    if (count == 0) return 0.0f;
    return std::min(1.0f, 0.25f + 0.75f * std::log1p(static_cast<float>(count)) / logOfMost);
}

}  // namespace

int StopBinOf(float v) {
    constexpr float kLowest = 0x1p-8f, kTop = 0x1p8f;
    static_assert(PictureScopes::kLowestStop == -8 && PictureScopes::kStopBinsPerStop * 16 == kBins);
    // Turns away NaN, zero and negatives. What passes both tests is a positive normal float, so
    // the sign bit is clear and the exponent can be read straight from the bits.
    if (!(v >= kLowest)) return 0;
    if (v >= kTop) return kBins - 1;
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // 0.75 is 1.5 * 2^-1: exponent -1 and sixteenth 8 give bin (-1 + 8) * 16 + 8 = 120. The value
    // 1.0 starts bin 128.
    const int exponent = static_cast<int>(bits >> 23) - 127;
    const int sixteenth = static_cast<int>((bits >> 19) & 15u);
    return (exponent - PictureScopes::kLowestStop) * PictureScopes::kStopBinsPerStop + sixteenth;
}

float ScopeLuma(float r, float g, float b) { return (0.2126f * r + 0.7152f * g) + 0.0722f * b; }

PictureScopes ComputeScopes(const OutputImage& image, int threads) { return ComputeScopes(image, image, threads); }

PictureScopes ComputeScopes(const OutputImage& image, const OutputImage& shown, int threads) {
    // TallyRows walks both pictures with the same x and y, so a smaller `shown` would be read past
    // its end. The channel counts may differ.
    if (shown.width != image.width || shown.height != image.height)
        throw std::invalid_argument("scopes: the picture as shown is not the size of its values");
    PictureScopes s;
    s.width = image.width;
    s.height = image.height;
    // A picture 100 pixels wide gets 100 columns, one for each x; one 1920 wide gets 256, each
    // taking 7 or 8 pixels.
    s.paradeColumns = std::max(1, std::min(PictureScopes::kParadeColumns, image.width));
    // The parade column of each x, worked out once rather than divided for every pixel.
    std::vector<int> columnOf(static_cast<std::size_t>(image.width));
    // The product is formed in 64 bits so that it can't overflow. Rounding down keeps the last x
    // inside: 1919 * 256 / 1920 is 255.
    for (int x = 0; x < image.width; ++x)
        columnOf[x] = static_cast<int>(static_cast<long long>(x) * s.paradeColumns / image.width);
    // Bands of rows go to the renderer's threads as they come free; no thread gets fewer pixels
    // than it costs to wake.
    constexpr int kBandRows = 16;
    const long long pixels = static_cast<long long>(image.width) * image.height;
    // At least one worker runs, even for a tiny picture or a thread count of zero.
    const int workers = static_cast<int>(std::max(1LL, std::min<long long>(threads, pixels / kMinPixelsPerThread)));
    std::vector<Tally> tallies(static_cast<std::size_t>(workers));
    std::atomic<int> nextBand{0};
    RunOnWorkers(workers, [&](int worker) {
        // fetch_add gives each band to exactly one worker, and a worker stops at the first band
        // below the picture. A height of 50 makes bands at 0, 16, 32 and 48, the last with two
        // rows.
        for (int band; (band = nextBand.fetch_add(1)) * kBandRows < image.height;) {
            const int y0 = band * kBandRows;
            TallyRows(image, shown, columnOf, s.paradeColumns, y0, std::min(image.height, y0 + kBandRows), tallies[worker]);
        }
    });
    s.parade.assign(static_cast<std::size_t>(3) * kBins * s.paradeColumns, 0);
    s.vectorscope.assign(static_cast<std::size_t>(kVector) * kVector, 0);
    for (const Tally& t : tallies) {
        // Its vectors have no elements, so the sums below would read past their end.
        if (t.parade.empty()) continue;  // a worker that found no band left
        s.aboveOne += t.aboveOne;
        for (int c = 0; c < 4; ++c) {
            s.nonFinite[c] += t.nonFinite[c];
            for (int b = 0; b < kBins; ++b) s.histogram[c][b] += t.histogram[c][b];
            for (int b = 0; b < kBins; ++b) s.stops[c][b] += t.stops[c][b];
        }
        for (std::size_t i = 0; i < s.parade.size(); ++i) s.parade[i] += t.parade[i];
        for (std::size_t i = 0; i < s.vectorscope.size(); ++i) s.vectorscope[i] += t.vectorscope[i];
    }
    return s;
}

nlohmann::json HistogramJson(const PictureScopes& s) {
    return nlohmann::json{{"r", s.histogram[0]}, {"g", s.histogram[1]}, {"b", s.histogram[2]}, {"luma", s.histogram[3]}};
}

nlohmann::json NonFiniteJson(const PictureScopes& s) {
    return nlohmann::json{{"r", s.nonFinite[0]}, {"g", s.nonFinite[1]}, {"b", s.nonFinite[2]}, {"luma", s.nonFinite[3]}};
}

// The first two fields let a reader place the bins: bin b starts at 2^(lowest + b / perStop) * (1
// + (b % perStop) / perStop), with whole-number division in the exponent. Bin 120 starts at 0.5 *
// 1.5 = 0.75.
nlohmann::json StopHistogramJson(const PictureScopes& s) {
    return nlohmann::json{{"lowest", PictureScopes::kLowestStop}, {"perStop", PictureScopes::kStopBinsPerStop},
                          {"r", s.stops[0]}, {"g", s.stops[1]}, {"b", s.stops[2]}, {"luma", s.stops[3]}};
}

OutputImage ParadePicture(const PictureScopes& s) {
    OutputImage out;
    const int columns = s.paradeColumns;
    out.width = 3 * columns;
    out.height = kBins;
    out.channels = 3;
    out.pixels.assign(static_cast<std::size_t>(out.width) * out.height * 3, 0.0f);
    const std::uint32_t most = s.parade.empty() ? 0 : *std::max_element(s.parade.begin(), s.parade.end());
    // Taking at least 1 keeps the logarithm above zero, since Glow divides by it, even when
    // nothing was counted.
    const float logOfMost = std::log1p(static_cast<float>(std::max<std::uint32_t>(most, 1)));
    for (int c = 0; c < 3; ++c)
        for (int level = 0; level < kBins; ++level)
            for (int x = 0; x < columns; ++x) {
                const float g = Glow(s.parade[(static_cast<std::size_t>(c) * kBins + level) * columns + x], logOfMost);
                // Level 0 goes to the bottom row, and `c * columns` picks the panel: with 256
                // columns, green's column 5 at level 0 is at x 261, row 255.
                float* p = &out.pixels[(static_cast<std::size_t>(kBins - 1 - level) * out.width + c * columns + x) * 3];
                // A quarter of the glow in the other two channels keeps each panel in its own tint
                // but lighter than a pure primary.
                p[0] = c == 0 ? g : 0.25f * g;
                p[1] = c == 1 ? g : 0.25f * g;
                p[2] = c == 2 ? g : 0.25f * g;
            }
    return out;
}

OutputImage VectorscopePicture(const PictureScopes& s) {
    OutputImage out;
    out.width = kVector;
    out.height = kVector;
    out.channels = 3;
    out.pixels.assign(static_cast<std::size_t>(kVector) * kVector * 3, 0.0f);
    const std::uint32_t most =
        s.vectorscope.empty() ? 0 : *std::max_element(s.vectorscope.begin(), s.vectorscope.end());
    const float logOfMost = std::log1p(static_cast<float>(std::max<std::uint32_t>(most, 1)));
    for (int y = 0; y < kVector; ++y)
        for (int x = 0; x < kVector; ++x) {
            float* p = &out.pixels[(static_cast<std::size_t>(y) * kVector + x) * 3];
            const float g = Glow(s.vectorscope[static_cast<std::size_t>(y) * kVector + x], logOfMost);
            // The axes through neutral, faintly, under the trace.
            const float axis = (x == kVector / 2 || y == kVector / 2) ? 0.18f : 0.0f;
            // The larger of the two wins, so a faint trace doesn't darken an axis: at a glow of
            // 0.25, red would be 0.15 and stays at 0.18.
            p[0] = std::max(axis, 0.6f * g);
            p[1] = std::max(axis, g);
            p[2] = std::max(axis, 0.6f * g);
        }
    return out;
}
