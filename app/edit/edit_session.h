// One editing of a map in the browser: the scene, the material editor showing the map's rollouts,
// the changes to undo and redo, and the time; what it shows of the map is its preview renderer's
// (preview_renderer.h). It holds no rollout behaviour of its own: a person's actions become the
// window messages of the platform's dialog machinery, and the state it reports is what the windows
// hold. Every call is made on the editor's loop thread (editor_loop.h).
#pragma once
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>
#include "app/edit/edit_options.h"
#include "app/edit/edit_requests.h"
#include "platform/dialogs/mtl_params.h"
#include "app/host/plugin_host.h"
#include "app/edit/preview_renderer.h"
#include "app/host/scenes/scene_io.h"
#include "app/edit/edit_requests.h"
#include "app/host/colour/colour_spaces.h"
#include "app/host/images/image_out.h"
#include "app/edit/picture_scopes.h"
#include "app/edit/picture_view.h"
#include "platform/maps/bitmap_map.h"
#include "app/host/plugin_host.h"
#include "app/host/scenes/scene_io.h"

class EditSession {
public:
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

    // Steps back through the changes the person made (actions that changed the map), and forward
    // again; the map then is what it was, so Save writes it. False when there is nothing to step to.
    bool Undo();
    bool Redo();

    // The picture, the sample, the scopes, the probe and the colour spaces of the map as it is now.
    PreviewRenderer& Preview() { return *preview_; }

private:
    struct Binding {
        std::string param;
        bool animated = false;
        const HWND__* spinner = nullptr;  // an edit's spinner, whose limits it takes
    };
    nlohmann::json PageState(const RollupPage& page, const std::map<const HWND__*, Binding>& bindings) const;
    std::map<const HWND__*, Binding> Bindings() const;
    std::vector<int> KeyFrames() const;
    void FindFrameRange();
    // The map changed (or the time): what was rendered from it is stale.
    void Changed();
    void Restore(const std::vector<unsigned char>& bytes);
    int Threads() const;

    PluginHost& host_;
    EditOptions options_;
    std::unique_ptr<Scene> scene_;
    std::unique_ptr<PreviewRenderer> preview_;
    struct UndoStep {
        std::vector<unsigned char> before;
        int control = 0;  // the control whose action made it; 0 for a redone step
    };
    std::vector<UndoStep> undo_;
    std::vector<std::vector<unsigned char>> redo_;
    MtlEditorSession editor_;
    int frame_ = 0, firstFrame_ = 0, lastFrame_ = 100;
};
