/*
 * Works out which pixels a viewer's window needs, renders only those, and prepares them for
 * display. GridOfWindow places the window in a grid, and WindowImage and WindowJob turn that grid
 * into a buffer and a render job. RenderWindow and RenderValuesAndShown both run such a job
 * through RenderImage and differ in where the rows go. ExposedDisplay can serve as the step run on
 * each row, while MarkClipped works afterwards on finished pixels.
 */
#include "app/edit/picture_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "platform/render/render.h"

ViewGrid GridOfWindow(const ViewWindow& w, int pictureWidth, int pictureHeight) {
    ViewGrid g;
    if (w.scale >= 1.0) {
        g.gridWidth = pictureWidth;
        g.gridHeight = pictureHeight;
        g.x = w.x;
        g.y = w.y;
        g.width = w.width;
        g.height = w.height;
    } else {
        g.gridWidth = std::max(1, static_cast<int>(std::lround(pictureWidth * w.scale)));
        g.gridHeight = std::max(1, static_cast<int>(std::lround(pictureHeight * w.scale)));
        // Taken from the rounded grid rather than from `scale`, so that the picture's far edge
        // meets the grid's: 1001 pixels at 0.5 make a grid of 501, and 1001 * sx is 501 again.
        const double sx = static_cast<double>(g.gridWidth) / pictureWidth;
        const double sy = static_cast<double>(g.gridHeight) / pictureHeight;
        g.x = static_cast<int>(std::floor(w.x * sx));
        g.y = static_cast<int>(std::floor(w.y * sy));
        // Rounding the start down and the end up keeps pixels that are partly covered. At a ratio
        // of 0.5, x 3 and width 4 run from 1.5 to 3.5, which gives x 1 and width 3.
        g.width = static_cast<int>(std::ceil((w.x + w.width) * sx)) - g.x;
        g.height = static_cast<int>(std::ceil((w.y + w.height) * sy)) - g.y;
    }
    // Held inside the grid, one pixel at least.
    g.x = std::clamp(g.x, 0, g.gridWidth - 1);
    g.y = std::clamp(g.y, 0, g.gridHeight - 1);
    // The origin must be held first, since the room left depends on it: x 90 and width 30 in a
    // grid of 100 leave a width of 10.
    g.width = std::clamp(g.width, 1, g.gridWidth - g.x);
    g.height = std::clamp(g.height, 1, g.gridHeight - g.y);
    return g;
}

ExposedDisplay::ExposedDisplay(float stops, std::shared_ptr<const RowColourStep> before,
                               std::shared_ptr<const RowColourStep> display)
    : gain_(std::exp2(stops)), before_(std::move(before)), display_(std::move(display)) {}

void ExposedDisplay::Run(AColor* colours, int count) const {
    if (before_) before_->Run(colours, count);
    // Zero stops give a gain of exactly 1, and the loop is skipped. Alpha is not scaled.
    if (gain_ != 1.0f)
        for (int i = 0; i < count; ++i) {
            colours[i].r *= gain_;
            colours[i].g *= gain_;
            colours[i].b *= gain_;
        }
    if (display_) display_->Run(colours, count);
}

namespace {

// An RGBA image the size of window `g`.
OutputImage WindowImage(const ViewGrid& g) {
    OutputImage image;
    image.width = g.width;
    image.height = g.height;
    image.channels = 4;
    image.pixels.resize(static_cast<std::size_t>(g.width) * g.height * 4);
    return image;
}

// The render of window `g` of the map's grid at time `t`; where its rows go is the caller's.
RenderJob WindowJob(Texmap* map, const ViewGrid& g, TimeValue t, int threads) {
    RenderJob job;
    job.map = map;
    job.width = g.width;
    job.height = g.height;
    job.gridWidth = g.gridWidth;
    job.gridHeight = g.gridHeight;
    job.gridX = g.x;
    job.gridY = g.y;
    job.channels = 4;
    job.time = t;
    job.threads = threads;
    return job;
}

}  // namespace

OutputImage RenderWindow(Texmap* map, const ViewGrid& g, TimeValue t, int threads, const RowColourStep* afterRow) {
    OutputImage image = WindowImage(g);
    RenderJob job = WindowJob(map, g, t, threads);
    // The job points into the image's own buffer, which must not be resized until RenderImage
    // returns.
    job.pixels = image.pixels.data();
    job.afterRow = afterRow;
    // The grade's own values are counted; shown values are the display's, not the grade's.
    if (!afterRow) job.nonFinite = &image.nonFinite.pixels;
    RenderImage(job);
    return image;
}

void RenderValuesAndShown(Texmap* map, const ViewGrid& g, TimeValue t, int threads, const RowColourStep* display,
                          OutputImage& values, OutputImage& shown) {
    if (!display) {
        values = RenderWindow(map, g, t, threads, nullptr);
        // Clears whatever the caller's image held, since empty pixels are the sign that `values`
        // are to be shown.
        shown = OutputImage();
        return;
    }
    const std::size_t rowFloats = static_cast<std::size_t>(g.width) * 4;
    values = WindowImage(g);
    shown = WindowImage(g);
    RenderJob job = WindowJob(map, g, t, threads);
    // The values must be copied out before the display runs, because it converts the row in place.
    // The copies treat each AColor as four packed floats.
    job.writeRow = [&](int y, AColor* colours) {
        std::memcpy(values.pixels.data() + rowFloats * y, colours, sizeof(float) * rowFloats);
        display->Run(colours, g.width);
        std::memcpy(shown.pixels.data() + rowFloats * y, colours, sizeof(float) * rowFloats);
    };
    job.nonFinite = &values.nonFinite.pixels;  // counted on the grade's values, before the display
    RenderImage(job);
}

void MarkClipped(OutputImage& shown) {
    const std::size_t n = static_cast<std::size_t>(shown.width) * shown.height;
    const int c = shown.channels;
    for (std::size_t i = 0; i < n; ++i) {
        float* p = &shown.pixels[i * c];
        const float* mark = nullptr;
        // Over is tested first, so (1.2, -0.1, 0) gets the over mark. Exactly 0 or 1 is not
        // marked, and a NaN channel fails both tests.
        if (p[0] > 1.0f || p[1] > 1.0f || p[2] > 1.0f) mark = kOverMark;
        else if (p[0] < 0.0f || p[1] < 0.0f || p[2] < 0.0f) mark = kUnderMark;
        if (mark) std::copy(mark, mark + 3, p);
    }
}
