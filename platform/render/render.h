// The host's renderer, reduced to what the command needs: every pixel of an image is one shading
// sample of a map at the UV of the pixel's centre, on any number of threads.
#pragma once
#include <atomic>
#include <functional>
#include "platform/render/texmap.h"
#pragma GCC visibility push(default)

// A step the renderer runs on the colours of each row, in place, on the thread that rendered the row
// (a colour conversion of the result, say). Runs on several threads at once.
class RowColourStep {
public:
    virtual ~RowColourStep() = default;
    virtual void Run(AColor* colours, int count) const = 0;
};

// Pixels of a result with a value that is not finite (NaN or infinite), in any channel stored.
struct NonFinitePixels {
    long long nan = 0;       // pixels with a NaN
    long long infinite = 0;  // pixels with an infinite value and no NaN
    int firstX = -1, firstY = -1;  // the first such pixel in row order; -1 when there is none
    long long Count() const { return nan + infinite; }
    // Adds `other`'s pixels, keeping the earlier first pixel.
    void Merge(const NonFinitePixels& other);
};

struct RenderJob {
    Texmap* map = nullptr;
    int width = 0, height = 0;
    // The pixels may be a window of a larger grid (a region of a picture at its full size, say):
    // the grid's size, 0 for the window's own, and where the window's top-left pixel lies in it.
    int gridWidth = 0, gridHeight = 0, gridX = 0, gridY = 0;
    int channels = 4;  // 3 (RGB) or 4 (RGBA) floats per pixel in `pixels`, rows top to bottom
    float* pixels = nullptr;
    TimeValue time = 0;
    // The material editor's sample: InMtlEditor is true and the screen position is the UV.
    bool inMtlEditor = false;
    int threads = 1;
    // Run on each row's colours (RGBA) after the map, before they are stored; may be null.
    const RowColourStep* afterRow = nullptr;
    // When given, each row's colours (after `afterRow`) go here instead of into `pixels` (which may
    // then be null), from the render threads, each row once: the place to store results of another
    // pixel type row by row while they are in the cache. `colours` is the thread's own buffer of
    // `width` colours and may be changed.
    std::function<void(int y, AColor* colours)> writeRow;
    // When given, receives the pixels of the result (after `afterRow`) that are not finite, counted
    // by each thread in the rows it renders and merged once the threads are done.
    NonFinitePixels* nonFinite = nullptr;
    // Told how many rows are done, from the calling thread, now and then; may be empty.
    std::function<void(int rowsDone)> progress;
};

// Pixel (x, y), row 0 at the top, is sampled at u = (gridX + x + 0.5) / gridWidth,
// v = 1 - (gridY + y + 0.5) / gridHeight: a window gives the bits of the same pixels of the whole grid.
// The map is updated for `time` first, on the calling thread, and only read while the threads run.
// Rows are shared out to the threads, each with its own sample context and row buffers, so the
// result does not depend on the count. The threads are the worker pool's, kept from render to
// render. What the map, afterRow, writeRow or progress throws on any thread stops every thread at
// its next row and is rethrown here; the pixels are then partly written and are not to be used.
PLATFORM_API void RenderImage(const RenderJob& job);

#pragma GCC visibility pop
