// Frame numbers in paths and on the command line: "####" or "%04d" in a file name, frame lists
// ("1-10", "1-10x2", "1,5,9" and mixtures of them) for --frames.
#pragma once
#include <string>
#include <vector>

// A frame pattern: "####" (any run of #) or "%0Nd" in a path.
struct FramePattern {
    std::string before, after;
    int width = 0;  // 0: no pattern
    std::string At(int frame) const;
};

// The first frame pattern in `path`; width 0 when it has none.
FramePattern FindPattern(const std::string& path);

// The frames of a list: items separated by commas, each a frame F, a range A-B or every Nth frame
// of a range A-BxN, with 0 <= A <= B <= 9999999; in the order given, none twice. Throws InputError
// "LABEL TEXT: ...".
std::vector<int> ParseFrameList(const std::string& text, const std::string& label);
