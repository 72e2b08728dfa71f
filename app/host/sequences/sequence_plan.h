// One run over images, planned and checked before any output is written: a single image (or a
// pipe), a numbered sequence, or one still graded at every frame of a sequence; which frames it
// renders, where each is read and written, and the time it is graded at.
#pragma once
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "app/host/frame_pattern.h"
#include "app/host/images/memory_file.h"
#include "platform/core/time.h"

// What a run asks for, as typed: the front end's options record. "-" for IN reads standard input,
// for OUT writes standard output.
struct SequenceRequest {
    std::string in, out;
    std::string frames;       // a frame list (1-10, 1-10x2, 1,5,9); empty: one image
    std::string chunk;        // which part of those frames this run takes (I/N, slurm)
    std::string time;         // the time in frames of a single image
    std::string frameOffset;  // frame F is graded at the scene's frame F - N
    std::string threads;      // empty: every core
    std::string depth, format;
    bool inPlace = false, skipExisting = false, quiet = false, verbose = false;
    bool operator==(const SequenceRequest&) const = default;
};

// What the front end calls each of a request's values (its options), which messages name.
struct SequenceLabels {
    std::string frames, chunk, time, frameOffset, threads, depth, format, skipExisting, inPlace;
};

// The frames of the list that this run takes, from the chunk text (the cluster code knows chunks).
using ChunkFrames = std::function<std::vector<int>(const std::vector<int>& listed, const std::string& chunk)>;

struct SequencePlan {
    SequenceRequest request;
    SequenceLabels labels;
    int threads = 1;
    bool fromPipe = false, toPipe = false;
    bool stillInput = false;  // IN is one still for every frame
    FramePattern inPattern, outPattern;
    std::vector<int> frames;  // those left to render
    std::size_t skipped = 0;  // outputs a previous run completed, left out
    int offset = 0;
    TimeValue stillTime = 0;
    std::shared_ptr<MemoryFile> piped;  // standard input, read whole

    bool IsSequence() const { return !request.frames.empty(); }
    std::string InPath(int f) const;
    std::string OutPath(int f) const;
    TimeValue TimeOf(int f) const;
    // What names OUT's format: its file name, or the type the request's format gives.
    std::string OutFormat() const { return toPipe ? request.format : request.out; }
    // Where the summary goes: standard error when the image goes to standard output.
    std::FILE* Report() const { return toPipe ? stderr : stdout; }
    // Errors name standard input, not the memory file that holds it.
    std::string Named(std::string text) const;
    // An error about frame f of a sequence says which frame; a single image's needs no number.
    std::string FrameError(int f, const std::string& what) const;
};

// Checks the request's settings against each other and reads standard input when IN is "-".
SequencePlan PlanSequence(const SequenceRequest& request, const SequenceLabels& labels, const ChunkFrames& chunkFrames);

// Leaves out the frames whose output a previous run completed.
void DropCompleteOutputs(SequencePlan& plan);

// The outputs can be written as asked: none is its own input (unless in place), the first one's
// folder takes it, and its format holds the pixel type asked for.
void CheckSequenceOutputs(const SequencePlan& plan);

// Refuses OUT when it is the file IN, as apply and submit refuse it (`frameLabel` labels a sequence's;
// the message names `inPlaceLabel` as the way to allow it).
void RefuseOwnInput(const std::string& in, const std::string& out, const std::string& frameLabel,
                    const std::string& inPlaceLabel);
