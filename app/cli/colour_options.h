// --config, --working, --from, --to, --display, --view and --look, which the verbs that grade
// images take.
#pragma once
#include <memory>
#include <string>
#include "app/host/colour/colour_spaces.h"
#include "app/cli/verb_options.h"


struct ColourOptions {
    std::string config, working, from, to, display, view, look;
    bool clampNegative = false;  // --clamp-negative, for the verbs whose rows have it

    // Which of them a verb takes: --config always.
    struct Parts {
        bool conversions = true;  // --working and --from
        bool to = true;           // --to
        bool display = true;      // --display, --view and --look
        bool clamp = false;       // --clamp-negative
    };
    // Declares the options of `parts`, in the order of kColourRows.
    void Declare(CLI::App& app, Parts parts);
    bool operator==(const ColourOptions&) const = default;
    // True when the map grades in a working space.
    bool Converts() const { return !working.empty(); }
    // The names as the host library takes them.
    ColourNames Names() const;
    // The config they name: --config, else $OCIO, else the one shipped beside the program.
    std::shared_ptr<const ColourConfig> LoadConfig() const;
    // The conversions for an input `input` (null for none) named `inputName` in messages; none
    // without --working, and then no config is read. Throws InputError.
    GradeSpaces Resolve(const BitmapMap* input, const std::string& inputName) const;
    // Refuses --clamp-negative without --working. Throws InputError.
    void CheckClamp() const;
};

// Their rows, which declare them: --config, --working, --from, --to, --display, --view, --look,
// --clamp-negative. A verb's help lists them in rows of its own.
extern const OptionRows kColourRows;
// Their names, as the host library's colour checks name them in messages.
extern const ColourNames::Labels kColourLabels;

// The help of --clamp-negative, beside the note on pixels that are not finite, which names it.
inline constexpr const char* kClampNegativeHelp =
    "take as 0 the negative channels the conversion into --working hands the\n"
    "map. A conversion leaves colours at the gamut's edge a little below 0, and the\n"
    "map's gamma makes NaN of a negative channel; when a result has pixels that are\n"
    "NaN or infinite, a note says how many, the first, and the likely cause";
