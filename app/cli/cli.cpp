/*
 * Turns the texts of --time and --threads into checked values, refusing others with an InputError
 * that quotes option and text.
 */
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
