// One editing of a map in the browser: the scene, the material editor showing the map's rollouts,
// and the previews. It holds no rollout behaviour of its own: a person's actions become the window
// messages of the platform's dialog machinery, and the state it reports is what the windows hold.
// Every call is made on the editor's loop thread (editor_loop.h).
#pragma once
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>
#include "edit_requests.h"
#include "colour_spaces.h"
#include "image_out.h"
#include "platform/dialogs/mtl_params.h"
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
    // and view (empty: its defaults).
    std::shared_ptr<const ColourConfig> colourConfig;
    std::string fromSpace, workingSpace, display, view;
};

class EditSession {
public:
    // The longer side of the image preview; a smaller picture keeps its size.
    static constexpr int kPreviewSize = 512;
    static constexpr int kSampleSize = 256;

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

    // The picture as the map's source sees it (`corrected` false) or through the map, at the
    // current time; each pixel one evaluation at its centre, as `tintrix apply` renders.
    OutputImage RenderPicture(bool corrected);
    // The material editor's sample of the map.
    OutputImage RenderSample();

private:
    struct DeleteMap {
        void operator()(ReferenceMaker* m) const { m->DeleteMe(); }
    };
    nlohmann::json PageState(const RollupPage& page) const;
    void FindFrameRange();

    PluginHost& host_;
    EditOptions options_;
    std::unique_ptr<Scene> scene_;
    std::unique_ptr<BitmapMap, DeleteMap> picture_;
    OutputImage source_;  // the picture at preview size, made once
    OutputImage shown_;   // source_ as the display shows it
    GradeSpaces graded_;  // into the working space, and from it to the display
    MtlEditorSession editor_;
    int frame_ = 0, firstFrame_ = 0, lastFrame_ = 100;
};
