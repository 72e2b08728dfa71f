// What the editor shows of the map it edits: the picture through the map (or before it, or the
// clamp view) in the viewer's window, the material editor's sample, the scopes, the probe of a
// pixel's stages, and the colour spaces the picture is graded in and shown through. It renders
// from the map it is given and changes nothing of it; the session tells it when the map or the
// time changes. Every call is made on the editor's loop thread (editor_loop.h).
#pragma once
#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>
#include "app/host/colour/colour_spaces.h"
#include "app/edit/edit_options.h"
#include "app/edit/edit_requests.h"
#include "app/host/images/image_out.h"
#include "app/edit/picture_scopes.h"
#include "app/edit/picture_view.h"
#include "platform/maps/bitmap_map.h"

class PreviewRenderer {
public:
    // The longer side of the image preview; a smaller picture keeps its size.
    static constexpr int kPreviewSize = 512;
    static constexpr int kSampleSize = 256;

    // Reads the picture and chooses the colour spaces `options` names. Throws InputError naming the
    // input and the problem.
    explicit PreviewRenderer(const EditOptions& options);
    ~PreviewRenderer();
    PreviewRenderer(const PreviewRenderer&) = delete;
    PreviewRenderer& operator=(const PreviewRenderer&) = delete;

    // The map to render (the session's, which it keeps) or the time changed: what was rendered
    // from it is stale.
    void Changed(Texmap* map, TimeValue time);

    int PictureWidth() const { return picture_->Width(); }
    int PictureHeight() const { return picture_->Height(); }

    // Chooses the spaces the picture is graded in and shown through, as the command line's
    // --from, --working, --display, --view and --look do; the map is unchanged. Throws BadRequest for a
    // name the config does not know, InputError for a choice that cannot be made (no config, or a
    // picture whose file names no space and no `from`); either way nothing changes.
    void ChooseColour(const ColourRequest& request);
    // The spaces the picture goes through on its way to the screen; null without a working space.
    nlohmann::json ColourPipeline() const;
    // What the pickers offer, in the config's order, and what is chosen; null without a config.
    nlohmann::json ColourSpaces() const;
    // What exposure multiplies, as the page says it.
    std::string ExposureActsOn() const;

    // The picture as the map's source sees it (`corrected` false) or through the map, at the
    // current time, at preview size; each pixel one evaluation at its centre, as `tintrix apply` renders.
    OutputImage RenderPicture(bool corrected);
    // The material editor's sample of the map.
    OutputImage RenderSample();
    // The scopes of the graded picture at its full size: the histograms and the counts of values that
    // are not finite read the map's results (in the working space when there is one), the parade and
    // the vectorscope those results as the display shows them, before exposure.
    const PictureScopes& Scopes();
    // The note on the pixels of the graded picture at its full size that are not finite, as
    // `tintrix apply` makes it: how many, the first, the likely cause and the page's clamp when
    // that is the way out; empty when every pixel is finite.
    std::string NonFiniteNote();
    // The same, of the whole or of a window of the picture.
    const PictureScopes& Scopes(const std::optional<ViewWindow>& window);
    // Which values the histogram and the other scopes read, as the page names them.
    nlohmann::json ScopeValues() const;
    // The colour after each stage at pixel (x, y) of the picture at full size. Throws InputError for a
    // pixel outside it.
    std::array<AColor, 7> Probe(int x, int y);
    // Colours of the map's working space (or as stored, without one) as the viewer shows them
    // through `stops` of exposure (a gain on scene-linear values where the config knows a
    // scene-linear space) and the display.
    std::array<AColor, 7> Shown(std::array<AColor, 7> colours, float stops) const;
    // The preview with the pixels marked that a clamp changed (magenta), whose result is NaN or
    // infinite (red), and whose alpha of zero the un-multiply skips (cyan).
    OutputImage RenderClipView();
    // What the viewer shows of `request.window`: the picture after the map, before it or the clamp
    // view, on the grid of the window's scale (`grid` receives it), through the exposure and the
    // display, RGBA. Nothing of the map changes.
    OutputImage RenderView(const ViewRequest& request, ViewGrid& grid);

private:
    struct DeleteMap {
        void operator()(ReferenceMaker* m) const { m->DeleteMe(); }
    };
    // The spaces in use, by the config's names: an empty `from` is the space the file names, an
    // empty `working` grades the values as they are, an empty `look` is the view's own.
    struct ColourChoice {
        std::string from, working, display, view, look;
        bool clampNegative = false;
    };
    // Makes `choice` the one in use: the conversions around the grade and the picture as the
    // display shows it. Throws InputError, changing nothing.
    void UseColour(ColourChoice choice);
    // The view of `display` that tone-maps a scene-linear `space` (keeps a bright value below the
    // display's white and mid grey off black); empty when it has none.
    std::string ToneMappingView(const std::string& space, const std::string& display) const;
    // The working space's values through `stops` of exposure to the display.
    ExposedDisplay ShownThrough(float stops) const;
    OutputImage RenderClamps(const ViewGrid& grid);
    // What was rendered from the map is stale.
    void Stale();
    // The copy of the map with the picture as its source, prepared for the current time.
    Texmap* Graded();
    // The graded picture at its full size: the map's results, and them as the display shows them.
    void RenderFull();
    const OutputImage& FullValues();
    const OutputImage& FullShown();
    std::unique_ptr<Texmap, DeleteMap> GradedCopy(const std::vector<std::string>& sets);
    int Threads() const;
    // The colour spaces the picture is graded in and shown through; null when there are none.
    const GradeSpaces* Spaces() const;

    EditOptions options_;
    Texmap* map_ = nullptr;  // the session's map
    TimeValue time_ = 0;
    std::unique_ptr<BitmapMap, DeleteMap> picture_;
    OutputImage source_;  // the picture at preview size, made once
    OutputImage shown_;   // source_ as the display shows it
    GradeSpaces graded_;  // into the working space, and from it to the display
    std::shared_ptr<const ColourConversion> pictureShown_;  // the picture's space to the display
    std::string pictureSpace_;  // the space the picture is taken from, when there are spaces
    std::string fileSpace_;     // the space the picture's file names, when the config knows it
    ColourChoice colour_;
    // Where exposure acts when that is not the working space: the conversions into that space
    // from the working space and from the picture's, and from it to the display.
    struct Exposure {
        std::string space;
        bool linear = false;
        std::shared_ptr<const ColourConversion> fromWorking, fromPicture, toDisplay;
    } exposure_;
    std::unique_ptr<Texmap, DeleteMap> gradedMap_;  // the map with the picture as its source
    std::optional<OutputImage> full_;
    OutputImage fullShown_;  // empty when no display converts full_
    std::optional<PictureScopes> scopes_;
    std::optional<PictureScopes> windowScopes_;
    ViewWindow windowScoped_;  // the window windowScopes_ are of
};
