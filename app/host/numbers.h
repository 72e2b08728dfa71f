// Numbers in text, as people type them and as the library prints them back.
#pragma once
#include <string>
#include <vector>
#include "platform/core/time.h"

// Whole-string conversions; false when the text is not one number of that kind.
bool ParseFloat(const std::string& s, float& out);
bool ParseInt(const std::string& s, int& out);
bool ParseBool(const std::string& s, int& out);
std::vector<std::string> Split(const std::string& s, char sep);
std::string FormatFloat(float v);  // shortest form that reads back to the same float
// Frames as ticks, rounded to the nearest; refuses a time that is not finite or beyond 10^7 frames
// with an InputError naming `where`.
TimeValue FramesToTime(float frames, const std::string& where);
// The values that every front end checks alike. `label` is what the caller calls the value (an
// option, a keyword): an InputError begins "LABEL TEXT: ".
// The most render threads a run takes.
constexpr int kMaxRenderThreads = 1024;
// A render thread count, 1 to kMaxRenderThreads; an InputError "WHERE: expected a count ..." otherwise.
int CheckThreadCount(long long count, const std::string& where);
int ParseThreads(const std::string& text, const std::string& label);
// A time given in frames (160 ticks each).
TimeValue ParseTime(const std::string& text, const std::string& label);
// A frame offset N: a whole number of frames, up to 10^7 either way; frame F is graded at scene
// frame F - N.
int ParseFrameOffset(const std::string& text, const std::string& label);
// The largest frame offset either way.
constexpr int kMaxFrameOffset = 10000000;
// The scene's frames either way: the whole frames that 32 bits of ticks hold.
constexpr int kLastSceneFrame = TIME_PosInfinity / TICKS_PER_FRAME;
// The scene's time of a sequence's time under `offset` (frame F is the scene's frame F - offset).
// A time beyond the scene's frames would wrap round to another; it is refused with an InputError
// "WHERE: with OFFSET_LABEL SUBJECT is the scene's frame F, outside ...".
TimeValue SceneTimeOf(TimeValue sequenceTime, int offset, const std::string& where, const std::string& offsetLabel,
                      const std::string& subject = "it");
