#include "colour_options.h"

#include "cli.h"
#include "platform/core/install_layout.h"
#include "verb_options.h"

void ColourOptions::Declare(CLI::App& app, OptionRows rows, bool conversions, bool output) {
    Bind(app, rows, "--config", config);
    if (!conversions) return;
    Bind(app, rows, "--working", working);
    Bind(app, rows, "--from", from);
    if (!output) return;
    Bind(app, rows, "--to", to);
    Bind(app, rows, "--display", display);
    Bind(app, rows, "--view", view);
    Bind(app, rows, "--look", look);
}

std::shared_ptr<const ColourConfig> ColourOptions::LoadConfig() const {
    return ColourConfig::Load(config, {OwnInstallLayout().shareFolder});
}

GradeSpaces ColourOptions::Resolve(const BitmapMap* input, const std::string& inputName) const {
    CheckColourNames(Names());
    if (!Converts()) return {};
    return ResolveGradeSpaces(*LoadConfig(), Names(), input, inputName);
}
