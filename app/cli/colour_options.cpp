/*
 * Declares the colour options a verb takes and turns their values into the conversions its grading
 * uses. One table of rows feeds the declarations, the help and the names used in messages, so a
 * renamed option changes in all of them at once. A verb calls Declare, the parser fills the
 * strings, and Resolve then checks them and loads a config only when --working is set.
 */
#include "app/cli/colour_options.h"

#include "app/cli/counted.h"
#include "app/host/input_error.h"
#include "platform/core/install_layout.h"
#include "app/cli/verb_options.h"

namespace {
// Other code here picks rows by position (0 is --config, 7 is --clamp-negative), so a row inserted
// or moved means changing those indexes and the subspans in Declare.
constexpr OptionRow kColourOptionRows[] = {
    {"--config", "FILE", Takes::Value, nullptr, Into<&ColourOptions::config>()},
    {"--working", "SPACE", Takes::Value, nullptr, Into<&ColourOptions::working>()},
    {"--from", "SPACE", Takes::Value, nullptr, Into<&ColourOptions::from>()},
    {"--to", "SPACE", Takes::Value, nullptr, Into<&ColourOptions::to>()},
    {"--display", "D", Takes::Value, nullptr, Into<&ColourOptions::display>()},
    {"--view", "V", Takes::Value, nullptr, Into<&ColourOptions::view>()},
    {"--look", "L", Takes::Value, nullptr, Into<&ColourOptions::look>()},
    {"--clamp-negative", "", Takes::Flag, nullptr, Into<&ColourOptions::clampNegative>()},
};
}  // namespace

const OptionRows kColourRows = kColourOptionRows;
// The order is that of the Labels fields, from before working, not that of the rows. The last
// label joins name and value into "--working SPACE".
const ColourNames::Labels kColourLabels = {
    kColourOptionRows[2].name, kColourOptionRows[1].name, kColourOptionRows[3].name, kColourOptionRows[4].name,
    kColourOptionRows[5].name, kColourOptionRows[6].name,
    std::string(kColourOptionRows[1].name) + " " + kColourOptionRows[1].value};

ColourNames ColourOptions::Names() const { return ColourNames{from, working, to, display, view, look, kColourLabels}; }

void ColourOptions::Declare(CLI::App& app, Parts parts) {
    const OptionRows rows = kColourRows;
    DeclareRows(app, rows.subspan(0, 1), {*this});
    if (parts.conversions) DeclareRows(app, rows.subspan(1, 2), {*this});
    if (parts.to) DeclareRows(app, rows.subspan(3, 1), {*this});
    if (parts.display) DeclareRows(app, rows.subspan(4, 3), {*this});
    if (parts.clamp) DeclareRows(app, rows.subspan(7, 1), {*this});
}

void ColourOptions::CheckClamp() const {
    if (clampNegative && !Converts())
        throw InputError(std::string(kColourOptionRows[7].name) + ": needs " + kColourLabels.workingAsked + "; it clamps what the conversion into it hands the map");
}

std::shared_ptr<const ColourConfig> ColourOptions::LoadConfig() const {
    return ColourConfig::Load(config, {OwnInstallLayout().shareFolder});
}

// The names are checked even without --working, so a bad combination is refused before the early
// return.
GradeSpaces ColourOptions::Resolve(const BitmapMap* input, const std::string& inputName) const {
    CheckColourNames(Names());
    if (!Converts()) {
        CheckClamp();
        return {};
    }
    GradeSpaces spaces = ResolveGradeSpaces(*LoadConfig(), Names(), input, inputName);
    // ResolveGradeSpaces is not given the flag, so it is copied in afterwards.
    spaces.clampNegative = clampNegative;
    return spaces;
}
