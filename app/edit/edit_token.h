// The secret that every request to the editor's server must carry.
#pragma once
#include <string>
#include <string_view>

// 32 bytes from the kernel's random source (getrandom), as 64 lower-case hex digits. Throws
// std::runtime_error when the source cannot be read.
std::string NewEditToken();

// Compares in time that depends only on the lengths, so that a wrong guess reveals nothing of
// how much of it was right.
bool SameToken(const std::string& given, const std::string& token);

// Whether the head of a request (its line and headers, as sent) carries `token` where a request
// of the page may: in the X-Tintrix-Token header, or as ?token= of the first load of the page.
bool HeadShowsToken(std::string_view head, const std::string& token);
