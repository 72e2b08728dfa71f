// Whether two paths name one file, as the system sees it: the same device and inode, however the
// paths reach it (links, symlinked folders, "..", a relative and an absolute name).
#pragma once
#include <string>

// A path that does not exist yet is compared by its canonical form (symlinked folders resolved),
// so that a file about to be written is known as an existing one before it is.
bool IsSameFile(const std::string& a, const std::string& b);
