/*
 * Finds a likely cause for a result's first non-finite pixel, adds up such pixels over frames and
 * words the note about them. The cause comes from testing the source pixel at that position in the
 * order its value travels: not finite as stored, negative as stored, then negative after
 * conversion into the working space. The first test that matches decides, and when none does the
 * cause stays empty and the note gives only counts and position.
 */
#include "app/host/images/non_finite_note.h"

#include <cmath>
#include <cstdio>

namespace {

std::string Value(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", v);
    return text;
}

// "G -1.6e-06" for each negative channel of `c`.
std::string NegativeChannels(const AColor& c) {
    std::string text;
    const float values[3] = {c.r, c.g, c.b};
    const char names[3] = {'R', 'G', 'B'};
    // Alpha is left out, and the strict comparison passes over NaN and negative zero, so an empty
    // text means no colour channel is below zero.
    for (int i = 0; i < 3; ++i)
        if (values[i] < 0.0f) text += (text.empty() ? "" : ", ") + std::string(1, names[i]) + " " + Value(values[i]);
    return text;
}

bool Finite(const AColor& c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a); }

}  // namespace

void NonFiniteResult::Merge(const NonFiniteResult& other, int frame) {
    if (other.pixels.Count() == 0) return;
    // This must be tested before the sums below make the count nonzero. Merging in frame order
    // keeps the earliest: frames 3, 4 and 5 with 0, 2 and 7 NaN pixels end with `firstFrame` 4 and
    // `nan` 9.
    if (pixels.Count() == 0) {
        pixels.firstX = other.pixels.firstX;
        pixels.firstY = other.pixels.firstY;
        firstFrame = frame;
        cause = other.cause;
        conversionNegative = other.conversionNegative;
    }
    pixels.nan += other.pixels.nan;
    pixels.infinite += other.pixels.infinite;
}

NonFiniteResult ExplainNonFinite(const NonFinitePixels& pixels, const BitmapMap* source, const GradeSpaces* spaces) {
    NonFiniteResult result;
    result.pixels = pixels;
    if (pixels.Count() == 0 || !source) return result;
    AColor c = source->Pixel(pixels.firstX, pixels.firstY);
    if (!Finite(c)) {
        result.cause = "the source pixel there is not finite itself";
        return result;
    }
    // A pixel negative in the file is blamed on the file, even when a conversion follows;
    // `conversionNegative` stays false, so the note offers no clamp for it.
    if (const std::string negative = NegativeChannels(c); !negative.empty()) {
        result.cause = "the source pixel there has a negative channel (" + negative +
                       "), and the map's gamma of a negative channel is NaN";
        return result;
    }
    if (spaces && spaces->toWorking) {
        // Converts the local copy in place as a row of one pixel; the bitmap keeps its value.
        spaces->toWorking->Run(&c, 1);
        // With the clamp on, the map never received this negative value, so it cannot be the
        // cause.
        if (const std::string negative = NegativeChannels(c); !negative.empty() && !spaces->clampNegative) {
            result.cause = "the conversion into the working space leaves the source pixel there negative (" + negative +
                           "), and the map's gamma of a negative channel is NaN";
            result.conversionNegative = true;
        }
    }
    return result;
}

std::string NonFiniteNote(const NonFiniteResult& r, const std::string& wayOut) {
    const NonFinitePixels& p = r.pixels;
    std::string note = std::to_string(p.Count()) + (p.Count() == 1 ? " pixel of the result is" : " pixels of the result are") +
                       " not finite (" + std::to_string(p.nan) + " NaN, " +
                       std::to_string(p.infinite) + " infinite), the first at x " + std::to_string(p.firstX) + " y " +
                       std::to_string(p.firstY) + (r.firstFrame >= 0 ? " of frame " + std::to_string(r.firstFrame) : "");
    if (!r.cause.empty()) note += ": likely " + r.cause;
    // The way out is told only where the conversion made the negative value, the one case this
    // clamp addresses.
    if (r.conversionNegative && !wayOut.empty()) note += "; " + wayOut + " clamps what the conversion hands the map at 0";
    return note;
}
