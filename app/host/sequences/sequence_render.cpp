/*
 * Decodes every input up front, then grades the frames one after another and hands each result to
 * ordered writes. ReadSequenceInputs runs first and leaves either the still or a slot per frame;
 * RenderSequence moves those images out as it goes, so the inputs serve one render only. Both need
 * a plan with at least one frame. The check can call spacesOf from several threads at once, so it
 * must allow that.
 */
#include "app/host/sequences/sequence_render.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <thread>
#include "app/host/images/frames_in_flight.h"
#include "app/host/images/grade_image.h"
#include "app/host/images/image_out.h"
#include "app/host/input_error.h"
#include "app/host/scenes/key_span.h"

namespace {

BitmapPtr CopyOf(BitmapMap& map) {
    RemapDir remap;
    return BitmapPtr(static_cast<BitmapMap*>(map.Clone(remap)));
}

}  // namespace

SequenceInputs ReadSequenceInputs(const SequencePlan& plan, const SpacesOf& spacesOf, SequenceWatcher& watcher) {
    const std::vector<int>& frames = plan.frames;
    SequenceInputs inputs;
    inputs.kept.resize(frames.size());
    std::vector<std::string> errors(frames.size());
    // The format that must hold the channels: OUT's name, or the type --format gives.
    auto formatOf = [&](int f) { return plan.toPipe ? plan.OutFormat() : plan.OutPath(f); };
    if (plan.stillInput) {
        try {
            inputs.still = LoadBitmap(plan.InPath(frames.front()));
        } catch (const InputError& e) {
            throw InputError(plan.FrameError(frames.front(), plan.Named(e.what())));
        }
        // The still's channels are checked against the format of each output, but its colour
        // spaces are resolved here only for the first frame.
        for (std::size_t i = 0; i < frames.size(); ++i) try {
                CheckOutputChannels(formatOf(frames[i]), *inputs.still);
                if (i == 0) spacesOf(*inputs.still, frames[i]);
            } catch (const InputError& e) {
                errors[i] = e.what();
            }
    } else {
        // Decoded frames are kept for the render while they fit in the memory bound, so a sequence
        // that fits is read once.
        std::atomic<std::size_t> next{0};
        std::atomic<long long> keptBytes{0};
        const long long budget = SequenceMemoryBound();
        std::atomic<int> checked{0};
        auto check = [&](bool reports) {
            // fetch_add gives each index to one worker, so kept[i] and errors[i] are written by a
            // single thread and need no lock.
            for (std::size_t i; (i = next.fetch_add(1)) < frames.size();) {
                if (reports) watcher.Checking(checked.load());
                const int f = frames[i];
                try {
                    BitmapPtr frame;
                    try {
                        frame = LoadBitmap(plan.InPath(f));
                    } catch (const InputError& e) {
                        throw InputError(plan.Named(e.what()));
                    }
                    CheckOutputChannels(formatOf(f), *frame);
                    spacesOf(*frame, f);
                    // At 16 bytes a pixel a 1920x1080 frame takes 33,177,600 bytes, so a budget of
                    // 100,000,000 keeps three and refuses the fourth. A refused frame's bytes stay
                    // in the sum, so later frames are refused too, even smaller ones. A run of one
                    // frame keeps it whatever its size.
                    const long long bytes = 16LL * frame->Width() * frame->Height();
                    if (frames.size() == 1 || keptBytes.fetch_add(bytes) + bytes <= budget)
                        inputs.kept[i] = std::move(frame);
                } catch (const std::exception& e) {
                    // An exception leaving a thread's function would end the process, so it is
                    // kept as text until the workers are done.
                    errors[i] = e.what();
                }
                ++checked;
            }
        };
        const int workers =
            static_cast<int>(std::min<std::size_t>(frames.size(), static_cast<std::size_t>(plan.threads)));
        std::vector<std::thread> pool;
        // The calling thread is one of the workers, so 8 threads and 3 frames start only 2 more.
        for (int w = 1; w < workers; ++w) pool.emplace_back(check, false);
        check(true);  // only the calling thread reports
        for (std::thread& t : pool) t.join();
    }
    // Scanned in list order after the joins, so the frame named does not depend on which worker
    // failed first.
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (!errors[i].empty()) throw InputError(plan.FrameError(frames[i], errors[i]));
    return inputs;
}

SequenceResult RenderSequence(const SequencePlan& plan, SequenceInputs& inputs, Texmap* map, const SpacesOf& spacesOf,
                              SequenceWatcher& watcher) {
    const std::vector<int>& frames = plan.frames;
    if (plan.IsSequence()) {
        const auto [low, high] = std::minmax_element(frames.begin(), frames.end());
        const std::string note = OutsideKeysNote(KeySpanOf(map), *low, *high, plan.TimeOf(*low), plan.TimeOf(*high));
        if (!note.empty()) watcher.Note(note);
    }
    watcher.StartRendering();
    SequenceResult result;
    struct Frame {
        OutputImage image;
        BitmapPtr like;  // the input's metadata and other channels, sharing its pixels
    };
    std::optional<OrderedWrites> writes;
    std::future<BitmapPtr> reading;
    const std::string& depth = plan.request.depth;
    const std::string& format = plan.request.format;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // A later frame that was not kept comes from the read begun in the round before; get()
        // empties the future, so one read serves one frame. Only a first frame that was not kept
        // is loaded on the spot.
        const int f = frames[i];
        // A still is read once; each frame grades a copy of it, which shares its pixels.
        BitmapPtr source = plan.stillInput   ? (frames.size() > 1 ? CopyOf(*inputs.still) : std::move(inputs.still))
                           : inputs.kept[i]  ? std::move(inputs.kept[i])
                           : reading.valid() ? reading.get()
                                             : LoadBitmap(plan.InPath(f));
        // If this early read fails, get() rethrows the error in the next round.
        if (!plan.stillInput && i + 1 < frames.size() && !inputs.kept[i + 1])
            reading = std::async(std::launch::async, LoadBitmap, plan.InPath(frames[i + 1]));
        // The first frame's size settles the number in flight for the whole run; 1920x1080 counts
        // as 99,532,800 bytes.
        if (!writes) {
            // In flight a frame holds its input, its result and the encoder's copy of it.
            const long long frameBytes = 3LL * 16 * source->Width() * source->Height();
            const long long bound = SequenceMemoryBound();
            const int inFlight = frames.size() == 1 ? 1 : FramesInFlight(plan.threads, frameBytes, bound);
            writes.emplace(inFlight);
            watcher.InFlight(inFlight, bound, frameBytes);
        }

        // Shared with the write, which may outlast this round of the loop.
        auto frame = std::make_shared<Frame>();
        // The copy, the height and the spaces are taken before source.release() below leaves
        // source null.
        frame->like = CopyOf(*source);
        const int height = source->Height();
        const GradeSpaces spaces = spacesOf(*source, f);
        // The input replaces whatever the scene's slot held.
        frame->image = GradeImage(map, source.release(), plan.TimeOf(f), plan.threads, [&](int rows) {
            watcher.Rendered(static_cast<int>(i), static_cast<double>(rows) / height);
        }, spaces.Active() ? &spaces : nullptr);
        const OutputImage& image = frame->image;
        result.pixels += static_cast<long long>(image.width) * image.height;
        result.nonFinite.Merge(image.nonFinite, plan.IsSequence() ? f : -1);
        result.described = std::to_string(image.width) + "x" + std::to_string(image.height) + " " +
                           (image.channels == 4 ? "RGBA" : "RGB") + " ";
        // The target, frame and i are captured by value because they change with every round;
        // depth, format and watcher refer to the caller's objects.
        writes->Start([&depth, &format, &watcher, target = plan.OutPath(f), frame,
                       i](const std::function<void()>& beforeRename) {
            std::string type = WriteImage(target, frame->image, frame->like.get(), depth, "", format, beforeRename);
            watcher.Kept(i + 1);  // outputs take their places in frame order, so the first i + 1 are kept
            return type;
        });
    }
    // Each round overwrote described, so it now holds the last frame's size and channels, ending
    // in the space that this text follows.
    result.described += writes->Finish();
    return result;
}
