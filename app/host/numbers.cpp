/*
 * Reads numbers from text, prints floats back and turns frames into ticks. The parsers that return
 * bool report bad text by returning false and leave `out` alone; the checks built on them throw
 * InputError with the caller's label and text in front. ParseTime runs through ParseFloat and
 * FramesToTime, and ParseThreads through ParseInt and CheckThreadCount, so a value given as a
 * number and one given as text meet the same limits.
 */
#include "app/host/numbers.h"

#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <thread>
#include "app/host/input_error.h"

bool ParseFloat(const std::string& s, float& out) {
    // strtof skips leading white space by itself, which would let " 1" pass as a whole-string
    // number.
    if (s.empty() || isspace(static_cast<unsigned char>(s[0]))) return false;
    char* end = nullptr;
    // strtof also reads inf, nan and hexadecimal, so a caller that needs a finite value tests for
    // it, as FramesToTime does.
    float v = std::strtof(s.c_str(), &end);
    if (end == s.c_str() + s.size()) {
        out = v;
        return true;
    }
    // A C literal may carry the float suffix: 1.5f, 2e-3F.
    if (s.size() > 1 && (s.back() == 'f' || s.back() == 'F') && end == s.c_str() + s.size() - 1 &&
        end != s.c_str()) {
        out = v;
        return true;
    }
    return false;
}

bool ParseInt(const std::string& s, int& out) {
    if (s.empty() || isspace(static_cast<unsigned char>(s[0]))) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success; a stale ERANGE would refuse
    // a good number.
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    if (end != s.c_str() + s.size() || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

bool ParseBool(const std::string& s, int& out) {
    if (s == "1" || s == "true" || s == "on") out = 1;
    else if (s == "0" || s == "false" || s == "off") out = 0;
    else return false;
    return true;
}

// Keeps empty parts: "a,,b" gives three, and an empty string gives one empty part, so the result
// has at least one element.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t p = s.find(sep, start);
        parts.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) return parts;
        start = p + 1;
    }
}

std::string FormatFloat(float v) {
    char buf[64];
    // Nine significant digits tell any two floats apart, so the last round is enough; 0.1f already
    // reads back at six and prints as "0.1".
    for (int prec = 6; prec <= 9; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, static_cast<double>(v));
        if (std::strtof(buf, nullptr) == v) break;
    }
    return buf;
}

TimeValue FramesToTime(float frames, const std::string& where) {
    // At the limit of 10^7 frames the result is 1.6e9 ticks, which still fits 32 bits.
    if (!std::isfinite(frames) || std::fabs(frames) > 1.0e7f) throw InputError(where + ": not a time in frames");
    // In double: a frame past 104857 times 160 no longer fits a float's 24 bits, and a whole frame
    // would land a fraction of a frame off.
    return static_cast<TimeValue>(std::lround(static_cast<double>(frames) * TICKS_PER_FRAME));
}

TimeValue ParseTime(const std::string& text, const std::string& label) {
    const std::string where = label + " " + text;
    float frames;
    if (!ParseFloat(text, frames)) throw InputError(where + ": not a time in frames");
    return FramesToTime(frames, where);
}

int CheckThreadCount(long long count, const std::string& where) {
    if (count < 1 || count > kMaxRenderThreads)
        throw InputError(where + ": expected a count from 1 to " + std::to_string(kMaxRenderThreads));
    return static_cast<int>(count);
}

int ParseThreads(const std::string& text, const std::string& label) {
    int n = 0;
    // Text that is no integer becomes 0, which is out of range and gets the same message as a bad
    // count.
    return CheckThreadCount(ParseInt(text, n) ? n : 0, label + " " + text);
}

int ParseFrameOffset(const std::string& text, const std::string& label) {
    int n = 0;
    if (!ParseInt(text, n) || n < -kMaxFrameOffset || n > kMaxFrameOffset)
        throw InputError(label + " " + text + ": expected a whole number of frames, -" + std::to_string(kMaxFrameOffset) +
                         " to " + std::to_string(kMaxFrameOffset));
    return n;
}

TimeValue SceneTimeOf(TimeValue sequenceTime, int offset, const std::string& where, const std::string& offsetLabel,
                      const std::string& subject) {
    constexpr long long kLastTick = static_cast<long long>(kLastSceneFrame) * TICKS_PER_FRAME;
    // Worked in 64 bits because the offset alone can reach 1.6e9 ticks. Frame 1001 with offset
    // 1000 is 160160 - 160000 = 160 ticks, the scene's frame 1.
    const long long ticks = static_cast<long long>(sequenceTime) - static_cast<long long>(offset) * TICKS_PER_FRAME;
    if (ticks < -kLastTick || ticks > kLastTick) {
        char frame[32];
        std::snprintf(frame, sizeof frame, "%.10g", static_cast<double>(ticks) / TICKS_PER_FRAME);
        throw InputError(where + ": with " + offsetLabel + " " + subject + " is the scene's frame " + frame +
                         ", outside the scene's frames -" + std::to_string(kLastSceneFrame) + " to " +
                         std::to_string(kLastSceneFrame));
    }
    return static_cast<TimeValue>(ticks);
}
