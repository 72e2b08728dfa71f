/*
 * Works out from a request which frames to run, their input and output names and their scene
 * times, refusing settings that contradict each other. PlanSequence comes first and fills the
 * record; DropCompleteOutputs may then shorten its frame list, and CheckSequenceOutputs looks at
 * what is left, which must be at least one frame. A single image goes through the same steps as a
 * list of one frame.
 */
#include "app/host/sequences/sequence_plan.h"

#include <algorithm>
#include "app/host/images/complete_output.h"
#include "app/host/images/image_out.h"
#include "app/host/input_error.h"
#include "app/host/numbers.h"
#include "app/host/images/pixel_types.h"
#include "app/host/same_file.h"
#include "app/host/usable_processors.h"

std::string SequencePlan::InPath(int f) const {
    return fromPipe ? piped->Path() : stillInput ? request.in : inPattern.At(f);
}

std::string SequencePlan::OutPath(int f) const { return IsSequence() ? outPattern.At(f) : request.out; }

// A sequence's frame 10 with an offset of 3 gives 7 * TICKS_PER_FRAME; a single image ignores f
// and uses the time PlanSequence worked out.
TimeValue SequencePlan::TimeOf(int f) const { return IsSequence() ? (f - offset) * TICKS_PER_FRAME : stillTime; }

std::string SequencePlan::Named(std::string text) const {
    if (!fromPipe) return text;
    // Every search starts again at the beginning of the text, so the replacement must not itself
    // contain the path, or the loop would not end.
    for (std::size_t at; (at = text.find(piped->Path())) != std::string::npos;)
        text.replace(at, piped->Path().size(), "standard input");
    return text;
}

std::string SequencePlan::FrameError(int f, const std::string& what) const {
    return IsSequence() ? "frame " + std::to_string(f) + ": " + what : what;
}

SequencePlan PlanSequence(const SequenceRequest& r, const SequenceLabels& l, const ChunkFrames& chunkFrames) {
    SequencePlan plan;
    plan.request = r;
    plan.labels = l;
    CheckDepthName(r.depth, l.depth);
    plan.threads = r.threads.empty() ? UsableProcessors() : ParseThreads(r.threads, l.threads);

    plan.fromPipe = r.in == "-";
    plan.toPipe = r.out == "-";
    if (plan.toPipe && r.format.empty())
        throw InputError("apply: OUT - (standard output) needs " + l.format + " EXT naming the file type (png, exr, tif, ...)");
    if (!plan.toPipe && !r.format.empty())
        throw InputError(l.format + " " + r.format + ": only for OUT - (standard output); a file's name gives its type");
    if ((plan.fromPipe || plan.toPipe) && !r.frames.empty())
        throw InputError(l.frames + " " + r.frames + ": a sequence cannot come from or go to a pipe (-)");
    if (plan.toPipe && r.skipExisting)
        throw InputError(l.skipExisting + ": OUT - (standard output) is never there already");
    // Reading consumes standard input, so the contradictions about pipes are refused before this
    // point.
    if (plan.fromPipe) {
        plan.piped = std::make_shared<MemoryFile>();
        plan.piped->FillFromStandardInput();
    }

    plan.inPattern = plan.fromPipe ? FramePattern{} : FindPattern(r.in);
    plan.outPattern = plan.toPipe ? FramePattern{} : FindPattern(r.out);
    plan.stillInput = !plan.inPattern.width;
    // Frame F of the sequence (or a single image's time F) is the scene's frame F - offset.
    plan.offset = r.frameOffset.empty() ? 0 : ParseFrameOffset(r.frameOffset, l.frameOffset);
    const std::string offsetLabel = l.frameOffset + " " + r.frameOffset;
    if (!r.frames.empty()) {
        if (!plan.outPattern.width)
            throw InputError(l.frames + " " + r.frames +
                             ": IN and OUT need a frame number pattern (#### or %04d), or IN is one still for every frame");
        if (!r.time.empty())
            throw InputError(l.time + " " + r.time + ": each frame of " + l.frames + " is rendered at its own time");
        const std::vector<int> listed = ParseFrameList(r.frames, l.frames);
        // Every chunk of the list refuses the same frames.
        const auto [first, last] = std::minmax_element(listed.begin(), listed.end());
        // The results are dropped; the calls serve to refuse a time out of range. Time grows
        // steadily with the frame number, so if the lowest and highest frames pass, those between
        // do too: for 5,1,9 only 1 and 9 are tried.
        for (int f : {*first, *last})
            SceneTimeOf(f * TICKS_PER_FRAME, plan.offset, l.frames + " " + r.frames, offsetLabel, "frame " + std::to_string(f));
        plan.frames = r.chunk.empty() ? listed : chunkFrames(listed, r.chunk);
    } else {
        if (!r.chunk.empty()) throw InputError(l.chunk + " " + r.chunk + ": needs " + l.frames + " A-B");
        if (plan.inPattern.width || plan.outPattern.width)
            throw InputError("apply: " + (plan.inPattern.width ? r.in : r.out) +
                             " is a sequence pattern; give " + l.frames + " A-B");
        // Frame 0 lets the loops over frames treat a single image like a sequence; FrameError
        // leaves its number out because request.frames is empty.
        plan.frames.push_back(0);
    }
    // For a sequence r.time is empty here, and TimeOf does not use the result.
    plan.stillTime =
        SceneTimeOf(r.time.empty() ? 0 : ParseTime(r.time, l.time), plan.offset, l.time + " " + r.time, offsetLabel);
    return plan;
}

void DropCompleteOutputs(SequencePlan& plan) {
    const std::size_t before = plan.frames.size();
    // An output must have its input's size; an input that cannot be read leaves its frame to fail.
    // A still graded at every frame is read once.
    std::optional<std::string> lastInput;
    std::optional<ImageSize> size;
    // A frame is dropped only when its input's size is known and its output is complete at that
    // size. lastInput starts without a value, so the first frame always reads its input's size.
    std::erase_if(plan.frames, [&](int f) {
        const std::string in = plan.InPath(f);
        if (in != lastInput) size = ReadImageSize(in);
        lastInput = in;
        return size && IsCompleteImage(plan.OutPath(f), *size);
    });
    plan.skipped = before - plan.frames.size();
}

void RefuseOwnInput(const std::string& in, const std::string& out, const std::string& frameLabel,
                    const std::string& inPlaceLabel) {
    if (IsSameFile(in, out))
        throw InputError(frameLabel + out + ": is the input " + in + "; give " + inPlaceLabel + " to replace it");
}

void CheckSequenceOutputs(const SequencePlan& plan) {
    // A pipe has no file to compare. FrameError with an empty text gives just the label, "frame 7:
    // " in a sequence and nothing for a single image.
    if (!plan.request.inPlace && !plan.fromPipe && !plan.toPipe)
        for (int f : plan.frames)
            RefuseOwnInput(plan.InPath(f), plan.OutPath(f), plan.FrameError(f, ""), plan.labels.inPlace);
    // The own-input check stays outside this try because its message already carries the frame
    // label.
    try {
        if (!plan.toPipe) CheckOutputPath(plan.OutPath(plan.frames.front()));
        CheckOutputDepth(plan.OutFormat(), plan.request.depth, plan.labels.depth, plan.toPipe ? "standard output" : "");
    } catch (const InputError& e) {
        throw InputError(plan.FrameError(plan.frames.front(), e.what()));
    }
}
