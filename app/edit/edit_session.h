// One editing of a map in the browser: the scene, the material editor showing the map's rollouts,
// and the previews. It holds no rollout behaviour of its own: a person's actions become the window
// messages of the platform's dialog machinery, and the state it reports is what the windows hold.
// Every call is made on the editor's loop thread (editor_loop.h).
#pragma once
#include <array>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>
#include "edit_requests.h"
#include "colour_spaces.h"
#include "image_out.h"
#include "platform/dialogs/mtl_params.h"
#include "picture_scopes.h"
#include "picture_view.h"
#include "platform/maps/bitmap_map.h"
#include "plugin_host.h"
#include "scene_io.h"

struct EditOptions {
    std::string scenePath;  // the one file Save writes; empty: nothing can be saved
    std::string imagePath;  // the preview's picture
    std::vector<std::string> sets, maps;
    TimeValue time = 0;
    // With a working space the map grades in it: the picture is taken from `fromSpace` (default:
    // the space its file names) into it, and both previews are shown through the config's display
    // and view (empty: its defaults), through the looks `look` when given. Without a config the
    // page offers no spaces to choose; `colourProblem` then says why.
    std::shared_ptr<const ColourConfig> colourConfig;
    std::string colourProblem;
    std::string fromSpace, workingSpace, display, view, look;
};

class EditSession {
public:
    // The longer side of the image preview; a smaller picture keeps its size.
    static constexpr int kPreviewSize = 512;
    static constexpr int kSampleSize = 256;
    // Changes that can be undone, the latest kept.
    static constexpr std::size_t kUndoSteps = 1000;

    // Opens the scene (a new map when the file does not exist yet), applies --set and --map and
    // reads the picture. Throws InputError naming the input and the problem.
    EditSession(PluginHost& host, const EditOptions& options);
    ~EditSession();
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    // The pages and their controls as the windows hold them, in pixels, with the time and the
    // frame range.
    nlohmann::json State() const;
    // Throws InputError when the control does not take the action.
    void Act(const ControlAction& action);
    void SetPageOpen(int page, bool open);
    void SetFrame(int frame);
    // Writes the scene file; returns what to tell the person. Throws InputError saying why not.
    std::string Save();

    // Chooses the spaces the picture is graded in and shown through, as the command line's
    // --from, --working, --display, --view and --look do; the map is unchanged. Throws BadRequest for a
    // name the config does not know, InputError for a choice that cannot be made (no config, or a
    // picture whose file names no space and no `from`); either way nothing changes.
    void ChooseColour(const ColourRequest& request);

    // Steps back through the changes the person made (actions that changed the map), and forward
    // again; the map then is what it was, so Save writes it. False when there is nothing to step to.
    bool Undo();
    bool Redo();

    // The picture as the map's source sees it (`corrected` false) or through the map, at the
    // current time, at preview size; each pixel one evaluation at its centre, as `tintrix apply` renders.
    OutputImage RenderPicture(bool corrected);
    // The material editor's sample of the map.
    OutputImage RenderSample();
    // The scopes of the graded picture at its full size: the histograms and the counts of values that
    // are not finite read the map's results (in the working space when there is one), the parade and
    // the vectorscope those results as the display shows them, before exposure.
    const PictureScopes& Scopes();
    // Which values the histogram and the other scopes read, as the page names them.
    nlohmann::json ScopeValues() const;
    // The colour after each stage at pixel (x, y) of the picture at full size. Throws InputError for a
    // pixel outside it.
    std::array<AColor, 7> Probe(int x, int y);
    // The preview with the pixels marked that a clamp changed (magenta), whose result is NaN or
    // infinite (red), and whose alpha of zero the un-multiply skips (cyan).
    OutputImage RenderClipView();

    // What the viewer shows of `request.window`: the picture after the map, before it or the clamp
    // view, on the grid of the window's scale (`grid` receives it), through the exposure and the
    // display, RGBA. Nothing of the map changes.
    OutputImage RenderView(const ViewRequest& request, ViewGrid& grid);
    // The scopes of the graded picture at its full size, of the whole or of a window of it.
    const PictureScopes& Scopes(const std::optional<ViewWindow>& window);
    // Colours of the map's working space (or as stored, without one) as the viewer shows them
    // through `stops` of exposure (a gain on scene-linear values where the config knows a
    // scene-linear space) and the display.
    std::array<AColor, 7> Shown(std::array<AColor, 7> colours, float stops) const;

private:
    struct DeleteMap {
        void operator()(ReferenceMaker* m) const { m->DeleteMe(); }
    };
    struct Binding {
        std::string param;
        bool animated = false;
        const HWND__* spinner = nullptr;  // an edit's spinner, whose limits it takes
    };
    nlohmann::json PageState(const RollupPage& page, const std::map<const HWND__*, Binding>& bindings) const;
    std::map<const HWND__*, Binding> Bindings() const;
    std::vector<int> KeyFrames() const;
    // The spaces in use, by the config's names: an empty `from` is the space the file names, an
    // empty `working` grades the values as they are, an empty `look` is the view's own.
    struct ColourChoice {
        std::string from, working, display, view, look;
    };
    // Makes `choice` the one in use: the conversions around the grade and the picture as the
    // display shows it. Throws InputError, changing nothing.
    void UseColour(ColourChoice choice);
    nlohmann::json ColourPipeline() const;
    // The working space's values through `stops` of exposure to the display.
    ExposedDisplay ShownThrough(float stops) const;
    // What exposure multiplies, as the page says it.
    std::string ExposureActsOn() const;
    // The view of `display` that tone-maps a scene-linear `space` (keeps a bright value below the
    // display's white and mid grey off black); empty when it has none.
    std::string ToneMappingView(const std::string& space, const std::string& display) const;
    OutputImage RenderClamps(const ViewGrid& grid);
    nlohmann::json ColourSpaces() const;
    void FindFrameRange();
    // The map changed (or the time): what was rendered from it is stale.
    void Changed();
    // The copy of the map with the picture as its source, prepared for the current time.
    Texmap* Graded();
    // The graded picture at its full size: the map's results, and them as the display shows them.
    void RenderFull();
    const OutputImage& FullValues();
    const OutputImage& FullShown();
    std::unique_ptr<Texmap, DeleteMap> GradedCopy(const std::vector<std::string>& sets);
    void Restore(const std::vector<unsigned char>& bytes);
    int Threads() const;
    // The colour spaces the picture is graded in and shown through; null when there are none.
    const GradeSpaces* Spaces() const;

    PluginHost& host_;
    EditOptions options_;
    std::unique_ptr<Scene> scene_;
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
    struct UndoStep {
        std::vector<unsigned char> before;
        int control = 0;  // the control whose action made it; 0 for a redone step
    };
    std::vector<UndoStep> undo_;
    std::vector<std::vector<unsigned char>> redo_;
    MtlEditorSession editor_;
    int frame_ = 0, firstFrame_ = 0, lastFrame_ = 100;
};
