// Frame numbers in paths and on the command line: "####" or "%04d" in a file name, "A-B" for --frames.
#pragma once
#include <string>

// A frame pattern: "####" (any run of #) or "%0Nd" in a path.
struct FramePattern {
    std::string before, after;
    int width = 0;  // 0: no pattern
    std::string At(int frame) const;
};

// The first frame pattern in `path`; width 0 when it has none.
FramePattern FindPattern(const std::string& path);

// "A-B" (or a single frame "A") with 0 <= A <= B <= 9999999; throws CliError naming the text.
void ParseFrames(const std::string& text, int& first, int& last);
