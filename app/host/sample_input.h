// The colours `eval` reads: one sample a line, four numbers R G B A.
#pragma once
#include <string>
#include "platform/core/color.h"

// Four numbers and nothing else (spaces or tabs between them); false for anything other.
bool ParseSampleLine(const std::string& line, AColor& c);

// A line that holds no sample: blank, or only a comment (from # to the end of the line).
bool IsBlankOrComment(const std::string& line);

// The line without its comment, from # to the end.
std::string WithoutComment(const std::string& line);
