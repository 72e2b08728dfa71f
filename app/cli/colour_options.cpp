#include "colour_options.h"

#include <string_view>
#include "cli.h"
#include "platform/core/install_layout.h"
#include "verb_options.h"

void ColourOptions::Declare(CLI::App& app, OptionRows rows, bool conversions, bool output) {
    Bind(app, rows, "--config", config);
    if (!conversions) return;
    Bind(app, rows, "--working", working);
    Bind(app, rows, "--from", from);
    if (output) {
        Bind(app, rows, "--to", to);
        Bind(app, rows, "--display", display);
        Bind(app, rows, "--view", view);
        Bind(app, rows, "--look", look);
    }
    for (const OptionRow& row : rows)
        if (row.name == std::string_view("--clamp-negative")) Bind(app, rows, "--clamp-negative", clampNegative);
}

void ColourOptions::CheckClamp() const {
    if (clampNegative && !Converts())
        throw InputError("--clamp-negative: needs --working SPACE; it clamps what the conversion into it hands the map");
}

std::shared_ptr<const ColourConfig> ColourOptions::LoadConfig() const {
    return ColourConfig::Load(config, {OwnInstallLayout().shareFolder});
}

GradeSpaces ColourOptions::Resolve(const BitmapMap* input, const std::string& inputName) const {
    CheckColourNames(Names());
    if (!Converts()) {
        CheckClamp();
        return {};
    }
    GradeSpaces spaces = ResolveGradeSpaces(*LoadConfig(), Names(), input, inputName);
    spaces.clampNegative = clampNegative;
    return spaces;
}
