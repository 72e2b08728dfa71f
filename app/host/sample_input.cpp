/*
 * Splits a sample line at white space and reads three or four floats from it; comments are
 * recognised by separate functions, so a caller strips them before parsing.
 */
#include "app/host/sample_input.h"

#include <sstream>
#include "app/host/numbers.h"

bool ParseSampleLine(const std::string& line, AColor& c) {
    std::istringstream in(line);
    std::string tok[4], extra;
    if (!(in >> tok[0] >> tok[1] >> tok[2])) return false;
    const bool alpha = static_cast<bool>(in >> tok[3]);
    if (alpha && (in >> extra)) return false;
    // Alpha is 1 when the line gives three numbers.
    c.a = 1.0f;
    return ParseFloat(tok[0], c.r) && ParseFloat(tok[1], c.g) && ParseFloat(tok[2], c.b) &&
           (!alpha || ParseFloat(tok[3], c.a));
}

std::string WithoutComment(const std::string& line) { return line.substr(0, line.find('#')); }

bool IsBlankOrComment(const std::string& line) {
    return WithoutComment(line).find_first_not_of(" \t\r\v\f") == std::string::npos;
}
