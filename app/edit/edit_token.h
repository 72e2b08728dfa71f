// The secret that every request to the editor's server must carry.
#pragma once
#include <string>

// 32 bytes from the kernel's random source (getrandom), as 64 lower-case hex digits. Throws
// std::runtime_error when the source cannot be read.
std::string NewEditToken();

// Compares in time that depends only on the lengths, so that a wrong guess reveals nothing of
// how much of it was right.
bool SameToken(const std::string& given, const std::string& token);
