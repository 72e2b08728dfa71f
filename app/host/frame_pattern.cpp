/*
 * Finds where a frame number goes in a path, writes numbers into that place, and expands the text
 * of a frame list into single frames. FindPattern splits the path around the pattern and At joins
 * the pieces again with the padded number between them. A path without a pattern comes back with
 * width 0 and both pieces empty, so check the width before calling At.
 */
#include "app/host/frame_pattern.h"

#include <cctype>
#include "app/host/input_error.h"
#include "app/host/numbers.h"

std::string FramePattern::At(int frame) const {
    std::string num = std::to_string(frame);
    // Pads but never cuts: at width 4, frame 7 becomes 0007 and frame 12345 keeps its five digits.
    if (num.size() < static_cast<std::size_t>(width)) num.insert(0, static_cast<std::size_t>(width) - num.size(), '0');
    return before + num + after;
}

FramePattern FindPattern(const std::string& path) {
    FramePattern p;
    // A run of # wins over a % form wherever it stands: a%04d_##.png gets width 2, and %04d stays
    // as plain text in before.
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
        // Stopping once width passes 32 keeps a long row of digits from overflowing the int; the
        // check after the loop then refuses it.
        while (i < path.size() && isdigit(static_cast<unsigned char>(path[i])) && width <= 32)
            width = width * 10 + (path[i++] - '0');
        if (i < path.size() && path[i] == 'd' && width <= 32) {
            p.before = path.substr(0, pct);
            p.after = path.substr(i + 1);
            p.width = width > 0 ? width : 1;
        }
    }
    return p;
}

std::vector<int> ParseFrameList(const std::string& text, const std::string& label) {
    constexpr int kLastFrame = 9999999;
    const auto bad = [&](const std::string& why) {
        return InputError(label + " " + text + ": " + why);
    };
    const std::string expected = "expected A-B, A-BxN or a list F,G,... with 0 <= A <= B <= " + std::to_string(kLastFrame);
    std::vector<int> frames;
    std::vector<bool> seen;
    for (const std::string& item : Split(text, ',')) {
        const auto x = item.find('x');
        const std::string range = item.substr(0, x);
        int step = 1;
        if (x != std::string::npos && (!ParseInt(item.substr(x + 1), step) || step < 1)) throw bad(expected);
        // The search starts at 1 so that a leading minus stays with the first number, which is
        // then refused as negative.
        const auto dash = range.find('-', 1);
        int first = 0, last = 0;
        if (!ParseInt(range.substr(0, dash), first) ||
            !ParseInt(dash == std::string::npos ? range : range.substr(dash + 1), last) || first < 0 || first > last ||
            last > kLastFrame || (x != std::string::npos && dash == std::string::npos))
            throw bad(expected);
        // The range check above has already capped last, so this grows to at most ten million
        // bits.
        if (seen.size() <= static_cast<std::size_t>(last)) seen.resize(static_cast<std::size_t>(last) + 1);
        // A long long because f + step can pass the int range when the step is huge. 1-10x4 gives
        // 1, 5, 9.
        for (long long f = first; f <= last; f += step) {
            if (seen[static_cast<std::size_t>(f)]) throw bad("frame " + std::to_string(f) + " is given twice");
            seen[static_cast<std::size_t>(f)] = true;
            frames.push_back(static_cast<int>(f));
        }
    }
    return frames;
}
