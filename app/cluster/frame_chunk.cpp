/*
 * Works out which share of a frame range one cluster task renders. ParseChunk takes the share from
 * I/N text or hands over to ChunkOfSlurmTask, which derives it from the array variables Slurm sets
 * for the task. FramesOfChunk then turns the pair into frame numbers. It relies on 1 <= index <=
 * count, which both parsers check before they return.
 */
#include "app/cluster/frame_chunk.h"

#include "app/host/input_error.h"
#include "app/host/numbers.h"

namespace {

// The largest array a cluster is configured for is far below this; it keeps I * F in range.
constexpr int kMostChunks = 1000000;

// An array index variable: a whole number from 0 up.
bool ReadIndex(const EnvLookup& env, const char* name, long long& out, bool required) {
    // An unset optional variable leaves `out` untouched, so the caller's default stands, as with a
    // step of 1.
    const char* text = env(name);
    if (!text) {
        if (required) throw InputError(std::string("--chunk slurm: ") + name + " is not set; is this a Slurm array job?");
        return false;
    }
    int value = 0;
    if (!ParseInt(text, value) || value < 0)
        throw InputError(std::string("--chunk slurm: ") + name + "=" + text + ": expected a whole number");
    out = value;
    return true;
}

}  // namespace

FrameChunk ParseChunk(const std::string& text, const EnvLookup& env) {
    if (text == "slurm") return ChunkOfSlurmTask(env);
    auto slash = text.find('/');
    FrameChunk c;
    // The order matters: the numbers are parsed only if there is a slash, and compared only if
    // both parsed. 2/5 passes, while 0/5 and 6/5 are refused.
    if (slash == std::string::npos || !ParseInt(text.substr(0, slash), c.index) ||
        !ParseInt(text.substr(slash + 1), c.count) || c.count < 1 || c.count > kMostChunks || c.index < 1 ||
        c.index > c.count)
        throw InputError("--chunk " + text + ": expected I/N with 1 <= I <= N <= " + std::to_string(kMostChunks) +
                       ", or slurm");
    return c;
}

FrameChunk ChunkOfSlurmTask(const EnvLookup& env) {
    // Checked ahead of the other variables so that an ordinary Slurm job and a run outside Slurm
    // each get a message of their own.
    if (!env("SLURM_ARRAY_TASK_ID")) {
        const char* job = env("SLURM_JOB_ID");
        throw InputError(job ? std::string("--chunk slurm: Slurm job ") + job + " is not an array job (no SLURM_ARRAY_TASK_ID)"
                           : std::string("--chunk slurm: not running in a Slurm array job (no SLURM_ARRAY_TASK_ID)"));
    }
    long long id = 0, min = 0, max = 0, count = 0, step = 1;
    ReadIndex(env, "SLURM_ARRAY_TASK_ID", id, true);
    ReadIndex(env, "SLURM_ARRAY_TASK_MIN", min, true);
    const bool hasMax = ReadIndex(env, "SLURM_ARRAY_TASK_MAX", max, false);
    const bool hasCount = ReadIndex(env, "SLURM_ARRAY_TASK_COUNT", count, false);
    if (ReadIndex(env, "SLURM_ARRAY_TASK_STEP", step, false) && step < 1)
        throw InputError("--chunk slurm: SLURM_ARRAY_TASK_STEP=0: expected a step of 1 or more");
    if (!hasMax && !hasCount)
        throw InputError("--chunk slurm: neither SLURM_ARRAY_TASK_MAX nor SLURM_ARRAY_TASK_COUNT is set");
    if (hasMax && max < min)
        throw InputError("--chunk slurm: SLURM_ARRAY_TASK_MAX is below SLURM_ARRAY_TASK_MIN");
    // For indexes 0, 4 and 8, min is 0, max 8 and step 4, so n is 8 / 4 + 1 = 3. Without a max the
    // count is taken as it is. The earlier checks rule out a zero step and a max below min. The
    // list 1,5,9 with step 1 would give n = 9 against a count of 3, and is refused below.
    const long long n = hasMax ? (max - min) / step + 1 : count;
    // An array of listed indexes (1,5,9) has as many tasks as its count but no place for each task
    // that its index alone would give.
    if ((hasMax && hasCount && count != n) || (hasMax && (max - min) % step != 0))
        throw InputError("--chunk slurm: the array's indexes are not one range " + std::to_string(min) + "-" +
                       std::to_string(hasMax ? max : min + (count - 1) * step) + "; give --chunk I/N");
    // Also catches a count of 0, for which no place is below n.
    if (id < min || (id - min) % step != 0 || (id - min) / step >= n)
        throw InputError("--chunk slurm: task " + std::to_string(id) + " is not in the array's range");
    if (n < 1 || n > kMostChunks)
        throw InputError("--chunk slurm: the array has " + std::to_string(n) + " tasks; expected 1 to " +
                       std::to_string(kMostChunks));
    FrameChunk c;
    // The place is counted from 1 whatever the array's first index: task 4 of 0, 4, 8 becomes
    // chunk 2 of 3.
    c.index = static_cast<int>((id - min) / step + 1);
    c.count = static_cast<int>(n);
    return c;
}

std::vector<int> FramesOfChunk(int first, int last, const FrameChunk& chunk) {
    // Widened before the subtraction, so that a range spanning most of int does not overflow.
    const long long frames = static_cast<long long>(last) - first + 1;
    // One chunk's end is the next one's begin, by the same formula, so rounding leaves no gap or
    // overlap. Frames 1 to 10 in 3 chunks give 1-3, 4-6 and 7-10. With 2 frames in 4 chunks, chunk
    // 1 begins and ends at 1 and is empty. A last below first also gives an empty list.
    const long long begin = first + (chunk.index - 1) * frames / chunk.count;
    const long long end = first + chunk.index * frames / chunk.count;
    std::vector<int> out;
    for (long long f = begin; f < end; ++f) out.push_back(static_cast<int>(f));
    return out;
}
