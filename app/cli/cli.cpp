#include "cli.h"

TimeValue ParseTime(const std::string& text) {
    float frames;
    if (!ParseFloat(text, frames)) throw InputError("--time " + text + ": not a time in frames");
    return FramesToTime(frames, "--time " + text);
}

int ParseThreads(const std::string& text) {
    int n = 0;
    if (!ParseInt(text, n) || n < 1 || n > 1024) throw InputError("--threads " + text + ": expected a count from 1 to 1024");
    return n;
}

std::string Counted(long long n, const std::string& noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

int ParseFrameOffset(const std::string& text) {
    int n = 0;
    if (!ParseInt(text, n) || n < -10000000 || n > 10000000)
        throw InputError("--frame-offset " + text + ": expected a whole number of frames, -10000000 to 10000000");
    return n;
}
