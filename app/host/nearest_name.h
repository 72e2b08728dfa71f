// "Did you mean ...?": the known name closest to what a person typed.
#pragma once
#include <string>
#include <vector>

// The name of `known` nearest to `typed` by edits (an insertion, deletion, change or swap of
// neighbours counts one), when it is near enough to be a slip of the fingers rather than another
// word; empty otherwise.
std::string NearestName(const std::string& typed, const std::vector<std::string>& known);

// "; did you mean NAME?" for the nearest name, or nothing.
std::string DidYouMean(const std::string& typed, const std::vector<std::string>& known);
