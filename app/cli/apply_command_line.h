// apply's options record turned back into the words that give it: what a task elsewhere (an array
// task of `submit`) runs to render as this program would here.
#pragma once
#include <string>
#include <vector>
#include "scene_io.h"
#include "sequence_plan.h"

// IN OUT, then each option the record sets, by the names apply declares for them (a field with no
// apply option is a mistake of the program, reported as such).
std::vector<std::string> ApplyCommandLine(const SequenceRequest& run, const MapOptions& map);
