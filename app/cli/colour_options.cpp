#include "colour_options.h"

#include <unistd.h>
#include <climits>
#include "cli.h"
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
    return ColourConfig::Load(config, ProgramConfigFolders());
}

GradeSpaces ColourOptions::Resolve(const BitmapMap* input, const std::string& inputName) const {
    CheckColourNames(Names());
    if (!Converts()) return {};
    return ResolveGradeSpaces(*LoadConfig(), Names(), input, inputName);
}

std::vector<std::string> ProgramConfigFolders() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    const std::string exe(buf, static_cast<std::size_t>(n));
    const std::string binDir = exe.substr(0, exe.find_last_of('/'));
    return {binDir.substr(0, binDir.find_last_of('/')) + "/share/tintrix"};
}
