// What a sequence run says when SIGINT stops it: the frames that were finished and kept (outputs are
// written one at a time, in order, each whole before the next), so a person knows where to pick up.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Keeps a copy of standard error as the program started with it, for the line: an image library's
// output may be being captured (platform/files/stderr_capture.h) when the signal comes. Called once,
// before any thread starts.
void KeepStandardErrorForInterrupts();

// A run of `frames`, written to `outputs`, starts / has written its first `kept` frames / is over.
void BeginSequence(const std::vector<int>& frames, const std::vector<std::string>& outputs);
void FramesKept(std::size_t kept);
void EndSequence();

// For the SIGINT handler: writes the one line with write(2) (nothing else is safe in a handler) and
// returns true when a sequence is running; false, writing nothing, otherwise.
bool WriteInterruptedSequenceLine();
