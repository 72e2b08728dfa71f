/*
 * Splits a path around its frame number, puts numbers back in, and reads frame ranges. FindPattern
 * fills a FramePattern whose At then builds the path of one frame; ParseFrames supplies the
 * checked bounds of a run and stands apart from the other two.
 */
#include "frame_pattern.h"

#include <cctype>
#include "cli.h"

// The width is a minimum: at width 4, frame 7 gives "0007" and frame 12345 keeps its five digits.
std::string FramePattern::At(int frame) const {
    std::string num = std::to_string(frame);
    if (num.size() < static_cast<std::size_t>(width)) num.insert(0, static_cast<std::size_t>(width) - num.size(), '0');
    return before + num + after;
}

// A run of # wins over a % wherever the two stand. "shot.####.exr" gives "shot.", width 4 and
// ".exr"; a later run of # stays in the tail as plain text.
FramePattern FindPattern(const std::string& path) {
    FramePattern p;
    auto hash = path.find('#');
    if (hash != std::string::npos) {
        auto end = path.find_first_not_of('#', hash);
        if (end == std::string::npos) end = path.size();
        p.before = path.substr(0, hash);
        p.after = path.substr(end);
        p.width = static_cast<int>(end - hash);
        return p;
    }
    auto pct = path.find('%');
    if (pct != std::string::npos) {
        std::size_t i = pct + 1;
        int width = 0;
        if (i < path.size() && path[i] == '0') ++i;
        // The bound on width ends the loop soon after it passes 32, so a long string of digits
        // cannot overflow the int; the test below then refuses the pattern.
        while (i < path.size() && isdigit(static_cast<unsigned char>(path[i])) && width <= 32)
            width = width * 10 + (path[i++] - '0');
        if (i < path.size() && path[i] == 'd' && width <= 32) {
            p.before = path.substr(0, pct);
            p.after = path.substr(i + 1);
            // A plain "%d" has no width, yet 0 would mean no pattern, so it counts as 1.
            p.width = width > 0 ? width : 1;
        }
    }
    return p;
}

void ParseFrames(const std::string& text, int& first, int& last) {
    // The search starts at the second character so that a leading minus stays with its number:
    // "-5" is read as -5 and refused as negative, not split into nothing and 5.
    auto dash = text.find('-', 1);
    std::string a = dash == std::string::npos ? text : text.substr(0, dash);
    std::string b = dash == std::string::npos ? text : text.substr(dash + 1);
    if (!ParseInt(a, first) || !ParseInt(b, last) || first > last || first < 0 || last > 9999999)
        throw CliError("--frames " + text + ": expected A-B with 0 <= A <= B");
}
