// The picture as the viewer shows it: a window of the picture at some scale, each pixel one
// evaluation at its centre in the grid of that scale (at 1:1 and above the picture's own grid, so
// the window has the bits of the full-size grade), then the view's exposure and the display.
// Nothing here changes the grade: exposure and marks act on what is shown.
#pragma once
#include <memory>
#include <string>
#include "app/host/images/image_out.h"
#include "platform/render/render.h"

class Texmap;

// A window of a picture, in pixels of the picture at its full size, and the screen pixels each of
// them takes.
struct ViewWindow {
    int x = 0, y = 0, width = 0, height = 0;
    double scale = 1.0;
};

// Where a window falls in the grid it is rendered on: at 1:1 and above the picture's own pixels;
// below, the picture made `scale` times as large (rounded to whole pixels), so that each rendered
// pixel is one pixel of the screen.
struct ViewGrid {
    int gridWidth = 0, gridHeight = 0;  // the whole picture at the rendered scale
    int x = 0, y = 0, width = 0, height = 0;  // the window in that grid, held inside it
};

// The window `w` of a `pictureWidth` x `pictureHeight` picture as a grid; a window partly outside
// the picture is cut to it (at least one pixel stays).
ViewGrid GridOfWindow(const ViewWindow& w, int pictureWidth, int pictureHeight);

// Exposure in stops (a gain of 2^stops on the colour before it is shown) and then `display`
// (null: shown as the values are). The gain is a power of two, so the values keep their bits
// but for the exponent.
class ExposedDisplay final : public RowColourStep {
public:
    ExposedDisplay(float stops, std::shared_ptr<const RowColourStep> before,
                   std::shared_ptr<const RowColourStep> display);
    void Run(AColor* colours, int count) const override;
    float Gain() const { return gain_; }

private:
    float gain_;
    std::shared_ptr<const RowColourStep> before_, display_;
};

// Renders window `g` of `map`, RGBA, with `afterRow` (may be null) run on each row.
OutputImage RenderWindow(Texmap* map, const ViewGrid& g, TimeValue t, int threads, const RowColourStep* afterRow);

// The map's own results over window `g` (`values`, RGBA) and, in the same pass, each row as
// `display` shows it (`shown`, RGBA), converted while the row is still in the cache. With no display
// `shown` is left empty: the values are what is shown.
void RenderValuesAndShown(Texmap* map, const ViewGrid& g, TimeValue t, int threads, const RowColourStep* display,
                          OutputImage& values, OutputImage& shown);

// What the viewer marks of what the display clips: any channel above the display's white (over)
// or below its black (under, also a colour outside the display's gamut).
inline constexpr float kOverMark[3] = {1.0f, 0.0f, 0.0f};
inline constexpr float kUnderMark[3] = {0.0f, 0.25f, 1.0f};
// Replaces each pixel of shown values (4 floats a pixel) that the display clips by its mark.
void MarkClipped(OutputImage& shown);
