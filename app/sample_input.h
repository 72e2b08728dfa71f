// The colours `eval` reads: one sample a line, four numbers R G B A.
#pragma once
#include <string>
#include "platform/color.h"

// Four numbers and nothing else (spaces or tabs between them); false for anything other.
bool ParseSampleLine(const std::string& line, AColor& c);
