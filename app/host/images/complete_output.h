// Whether an output a previous run wrote can stand, so that a rerun redoes only what is missing.
#pragma once
#include <string>

// True when `path` is a regular file that decodes in full, without any damage or truncation the
// image reader reports. A missing file, a folder, an empty, cut-off or otherwise damaged file is
// not complete.
bool IsCompleteImage(const std::string& path);
