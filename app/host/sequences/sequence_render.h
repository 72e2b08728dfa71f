// The read, render and write pipeline of a planned run. Every input frame is read and checked
// before any output is written; then frame i renders on every thread while frame i + 1 is read and
// the frames before it are encoded, several at once as memory allows, each output taking its place
// in frame order.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "app/host/colour/colour_spaces.h"
#include "app/host/images/image_in.h"
#include "platform/maps/bitmap_map.h"
#include "app/host/sequences/sequence_plan.h"

// What a run tells the front end that started it, as it goes.
class SequenceWatcher {
public:
    virtual ~SequenceWatcher() = default;
    // Before rendering: `checked` of the frames have been read and checked (from the calling thread).
    virtual void Checking(int /*checked*/) {}
    // A line for the person, said once (the frames lie outside the keys).
    virtual void Note(const std::string& /*line*/) {}
    virtual void StartRendering() {}
    // Frame `index` of the plan's frames (from 0) is `fraction` rendered (from the calling thread).
    virtual void Rendered(int /*index*/, double /*fraction*/) {}
    // How many frames are encoded at once, and the memory bound that limits it.
    virtual void InFlight(int /*inFlight*/, long long /*boundBytes*/, long long /*frameBytes*/) {}
    // The first `count` outputs are in place (from the writing threads, in order).
    virtual void Kept(std::size_t /*count*/) {}
};

// The colour conversions for one input of frame `frame`; none (a default GradeSpaces) without a
// working space. Throws InputError when the input's space cannot be resolved.
using SpacesOf = std::function<GradeSpaces(const BitmapMap& input, int frame)>;

// The inputs, read and checked: a still read once, or the frames that fit in memory (the rest are
// read again in their turn).
struct SequenceInputs {
    BitmapPtr still;
    std::vector<BitmapPtr> kept;
};

// Reads every input frame in full (damage inside the pixels shows only in a full decode), several
// at once, and checks that its output's format holds its channels and that its colour space
// resolves. The first failure, in frame order, is thrown as an InputError naming its frame.
SequenceInputs ReadSequenceInputs(const SequencePlan& plan, const SpacesOf& spacesOf, SequenceWatcher& watcher);

struct SequenceResult {
    long long pixels = 0;   // pixels rendered, all frames
    std::string described;  // the last frame: "640x480 RGBA uint8 PNG"
    NonFiniteResult nonFinite;  // the results' pixels that are not finite, all frames
};

// Renders and writes every frame with `map` (its source slot takes each input in turn).
SequenceResult RenderSequence(const SequencePlan& plan, SequenceInputs& inputs, Texmap* map, const SpacesOf& spacesOf,
                              SequenceWatcher& watcher);
