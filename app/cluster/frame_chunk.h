// Splitting a run of frames into contiguous chunks, one for each task of a cluster job.
#pragma once
#include <functional>
#include <string>
#include <vector>

// Chunk `index` (1 to `count`) of `count`.
struct FrameChunk {
    int index = 1, count = 1;
};

// How an environment variable is looked up: null when it is not set. Tests give their own.
using EnvLookup = std::function<const char*(const char*)>;

// "I/N" with 1 <= I <= N, or "slurm" for the chunk of the Slurm array task this process runs in,
// read from `env`. Throws InputError naming --chunk and the problem.
FrameChunk ParseChunk(const std::string& text, const EnvLookup& env);

// The chunk of the running Slurm array task: its place among the array's indexes, which must form
// one range (with an optional step). Throws InputError outside an array job.
FrameChunk ChunkOfSlurmTask(const EnvLookup& env);

// The frames of `chunk` among first..last: the I-th of N contiguous runs, first + floor((I-1)F/N)
// to first + floor(IF/N) - 1 for F frames, so that the runs cover every frame once and differ in
// length by at most one; empty when there are more chunks than frames and this one gets none.
std::vector<int> FramesOfChunk(int first, int last, const FrameChunk& chunk);
