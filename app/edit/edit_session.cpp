/*
 * Turns a person's actions on the page into operations on the dialog windows that show a map's
 * rollouts, and reports those windows back as JSON. Act finds the control, applies the action and
 * compares the scene's bytes before and after to decide whether there is a step to undo. Undo and
 * Redo swap in a whole scene rebuilt from stored bytes, through Restore. The scene, the open
 * rollouts, the current frame and the preview must agree, so a change of map or frame ends up in
 * Changed, which hands the preview the current map and time.
 */
#include "app/edit/edit_session.h"

#include <algorithm>
#include <filesystem>
#include "app/edit/dialog_units.h"
#include "app/host/input_error.h"
#include "app/host/scenes/param_args.h"
#include <thread>
#include <tuple>
#include "app/edit/dialog_units.h"
#include "app/host/images/grade_image.h"
#include "app/host/images/non_finite_note.h"
#include "app/host/input_error.h"
#include "app/host/scenes/param_args.h"
#include "platform/dialogs/rollout.h"
#include "platform/render/worker_pool.h"
#include "app/host/rollout_actions.h"
#include "app/host/usable_processors.h"

using nlohmann::json;

namespace {

// A map made for a slot that did not take it belongs to no one.
void DropOrDelete(HWND button, Texmap* map, const std::string& arg) {
    // A null map is a valid argument here: it is what the "none" action passes.
    if (DropMap(button, map)) return;
    // The map must be deleted before the refusal is thrown, since nothing after the throw runs and
    // no one else holds the pointer.
    if (map) map->DeleteMe();
    ThrowRefused(button, arg);
}

// The frame a time falls in, rounded down.
int FrameOf(TimeValue t) { return t >= 0 ? t / TICKS_PER_FRAME : -((-t + TICKS_PER_FRAME - 1) / TICKS_PER_FRAME); }

// An empty `param` means that no parameter is bound to the control, and the result then has no
// "param" or "animated" entry. `spinner` is the one paired with an edit, null for other controls;
// a spinner's own limits are filled in by the switch below.
json ControlState(HWND c, const DialogBaseUnits& units, const std::string& param, bool animated,
                  const HWND__* spinner) {
    const ControlKind kind = GetControlKind(c);
    json j = {
        {"id", c->id},
        {"kind", ControlKindName(kind)},
        {"x", DluToPixelsX(c->x, units)},
        {"y", DluToPixelsY(c->y, units)},
        {"w", DluToPixelsX(c->cx, units)},
        {"h", DluToPixelsY(c->cy, units)},
        {"text", c->text},
        {"enabled", c->enabled},
        {"tabstop", (c->style & WS_TABSTOP) != 0},
        {"tooltip", c->tooltipOn ? c->tooltip : std::string()},
    };
    if (!param.empty()) {
        j["param"] = param;
        j["animated"] = animated;
    }
    // An edit beside a spinner holds what it is typed within the spinner's limits.
    if (spinner) {
        j["min"] = spinner->minValue;
        j["max"] = spinner->maxValue;
    }
    switch (kind) {
        case ControlKind::CheckBox: j["checked"] = c->check == BST_CHECKED; break;
        case ControlKind::ComboBox:
            j["items"] = c->items;
            j["selected"] = c->curSel;
            // The closed box is as high as an edit line of the font; the template's height is
            // that of the opened list.
            j["h"] = DluToPixelsY(12, units);
            break;
        case ControlKind::Spinner:
            j["value"] = c->value;
            j["min"] = c->minValue;
            j["max"] = c->maxValue;
            j["step"] = c->scale;
            break;
        case ControlKind::Swatch: j["color"] = {c->color.r, c->color.g, c->color.b}; break;
        default: break;
    }
    return j;
}


}  // namespace

// The order matters: the scene must exist before the command-line edits are applied, and the
// preview before Changed is called. The edits go straight to the map rather than through Act, so
// they leave nothing to undo.
EditSession::EditSession(PluginHost& host, const EditOptions& options) : host_(host), options_(options) {
    // The renderer's threads are started now, while the page loads, rather than by the first preview.
    StartWorkers(Threads());
    namespace fs = std::filesystem;
    const std::string& path = options_.scenePath;
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is missing counts as
    // existing and goes to the loading branch instead of starting a new map.
    if (!path.empty() && !fs::exists(fs::symlink_status(path, ec))) {
        // A bare file name has an empty parent path, which stands for the current folder.
        const fs::path folder = fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path();
        if (!fs::is_directory(folder, ec)) throw InputError(path + ": its folder " + folder.string() + " does not exist");
        scene_ = std::make_unique<Scene>(host_.CreateTintrix());
    } else if (!path.empty()) {
        scene_ = std::make_unique<Scene>(path);
        WarnAboutFindings(*scene_, path);
    } else {
        scene_ = std::make_unique<Scene>(host_.CreateTintrix());
    }
    ApplyEdits(scene_->Map(), options_.sets, options_.maps, {"--set", "--map"});

    preview_ = std::make_unique<PreviewRenderer>(options_);

    FindFrameRange();
    // The slider reaches the frame the editor starts at, wherever that is.
    frame_ = FrameOf(options_.time);
    // With no keys the range is 0 to 100: starting at frame 150 makes it 0 to 150, and starting at
    // -5 makes it -5 to 100.
    firstFrame_ = std::min(firstFrame_, frame_);
    lastFrame_ = std::max(lastFrame_, frame_);
    Changed();
    editor_.SetTime(options_.time);
    if (!editor_.Edit(scene_->Map())) throw InputError("edit: the map has no parameter rollouts");
}

// The rollouts are closed while the map they show still exists; the members, the scene among them,
// are destroyed only after this body has run.
EditSession::~EditSession() { editor_.Close(); }

// The host's default range, widened to every key of the map's parameters.
void EditSession::FindFrameRange() {
    // Only parameter block 0 is searched, and the range only ever grows: if a key at frame 140 is
    // undone, the last frame stays 140.
    IParamBlock2* pb = scene_->Map()->GetParamBlock(0);
    if (!pb) return;
    for (int i = 0; i < pb->NumParams(); ++i)
        for (const ParamKey& k : pb->GetKeys(pb->IndextoID(i))) {
            // Rounding down matters for negative times: a key one tick before zero belongs to
            // frame -1, where plain division would give 0.
            const int f = FrameOf(k.t);
            firstFrame_ = std::min(firstFrame_, f);
            lastFrame_ = std::max(lastFrame_, f);
        }
}

json EditSession::PageState(const RollupPage& page, const std::map<const HWND__*, Binding>& bindings) const {
    HWND w = page.hwnd;
    // Template sizes are in dialog units, whose pixel size depends on the dialog's font, so the
    // page and all its controls are converted with the same base units. A page with no template,
    // or whose template names no font, gets the fallback at 8 points.
    const DialogTemplate* t = FindDialogTemplate(host_.Module().Instance(), MAKEINTRESOURCE(w->id));
    const DialogBaseUnits units = t && t->font ? BaseUnitsOfFont(t->font, t->pointSize) : BaseUnitsOfFont("", 8);
    json controls = json::array();
    for (const auto& child : w->children) {
        auto b = bindings.find(child.get());
        controls.push_back(b == bindings.end() ? ControlState(child.get(), units, "", false, nullptr)
                                               : ControlState(child.get(), units, b->second.param,
                                                              b->second.animated, b->second.spinner));
    }
    return json{{"title", page.title},
                {"open", page.open},
                {"template", w->id},
                {"width", DluToPixelsX(w->cx, units)},
                {"height", DluToPixelsY(w->cy, units)},
                {"controls", std::move(controls)}};
}

// The parameter behind each bound control, from the rollouts' own bindings.
std::map<const HWND__*, EditSession::Binding> EditSession::Bindings() const {
    std::map<const HWND__*, Binding> out;
    // Without a dialog of this type the result is empty; State still lists the controls, but as
    // unbound ones.
    auto* dlg = dynamic_cast<IAutoMParamDlg*>(editor_.Dialog());
    if (!dlg) return out;
    for (int m = 0; m < dlg->NumDlgs(); ++m) {
        IParamMap2* map = dlg->GetMap(m);
        IParamBlock2* pb = map ? map->GetParamBlock() : nullptr;
        if (!pb) continue;
        for (int i = 0; i < pb->NumParams(); ++i) {
            const ParamID id = pb->IndextoID(i);
            const Binding b{pb->GetParamDef(id).int_name, pb->IsAnimated(id), nullptr};
            // A parameter can have two controls, typically an edit and its spinner. Both get the
            // same binding, but only the first is given the spinner, and only if the second really
            // is one.
            HWND first = map->GetControl(id, 0);
            HWND second = map->GetControl(id, 1);
            if (first) out[first] = b;
            if (second) {
                out[second] = b;
                if (first && GetControlKind(second) == ControlKind::Spinner) out[first].spinner = second;
            }
        }
    }
    return out;
}

// Every frame on which a parameter has a key, in order.
std::vector<int> EditSession::KeyFrames() const {
    std::vector<int> frames;
    IParamBlock2* pb = scene_->Map()->GetParamBlock(0);
    if (!pb) return frames;
    for (int i = 0; i < pb->NumParams(); ++i)
        for (const ParamKey& k : pb->GetKeys(pb->IndextoID(i))) frames.push_back(FrameOf(k.t));
    // unique removes only neighbouring duplicates, so the sort must come first. Two parameters
    // with keys on frame 10, or two keys at different ticks of that frame, give a single 10.
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

json EditSession::State() const {
    // Bindings are gathered afresh for each call because they are keyed by window pointers, which
    // mean something only while those windows exist.
    const auto bindings = Bindings();
    json pages = json::array();
    for (const RollupPage& p : editor_.Pages()) pages.push_back(PageState(p, bindings));
    return json{{"scene", options_.scenePath},
                {"frame", frame_},
                {"firstFrame", firstFrame_},
                {"lastFrame", lastFrame_},
                {"keys", KeyFrames()},
                {"picture", {{"width", preview_->PictureWidth()}, {"height", preview_->PictureHeight()}}},
                {"colour", preview_->ColourPipeline()},
                {"exposure", preview_->ExposureActsOn()},
                {"spaces", preview_->ColourSpaces()},
                {"undo", undo_.size()},
                {"redo", redo_.size()},
                {"pages", std::move(pages)}};
}

void EditSession::Act(const ControlAction& a) {
    const std::string arg = "control " + std::to_string(a.control);
    HWND c = FindControl(editor_, std::to_string(a.control), arg, a.page);
    // What the map was, kept when the action changes it (a refused action or one that changes
    // nothing, such as a step past a limit, makes no step to undo).
    std::vector<unsigned char> before = scene_->Bytes();
    // The destructor does the recording, so it runs however the switch below is left: an action
    // that changes the map and then throws is still recorded.
    struct Record {
        EditSession& s;
        std::vector<unsigned char>& before;
        const ControlAction& a;
        ~Record() {
            std::vector<unsigned char> after;
            // An exception must not leave a destructor, as that would end the program; without the
            // new bytes there is nothing to compare, so no step is made.
            try {
                after = s.scene_->Bytes();
            } catch (...) {
                return;
            }
            if (after == before) return;
            s.Changed();
            // Continuing actions on one control share a step. A first action and two that continue
            // it push once, so a single Undo returns to the state before the first. After an Undo
            // the redo list is not empty, and a new step is begun even if the action continues.
            // This test must therefore come before redo_ is cleared.
            const bool sameGesture = a.continues && !s.undo_.empty() && s.undo_.back().control == a.control &&
                                     s.redo_.empty();
            if (!sameGesture) s.undo_.push_back(UndoStep{std::move(before), a.control});
            // The oldest steps go when there are many: each holds a whole scene.
            if (s.undo_.size() > kUndoSteps) s.undo_.erase(s.undo_.begin());
            s.redo_.clear();
            s.FindFrameRange();
        }
    } record{*this, before, a};
    using K = ControlAction::Kind;
    switch (a.kind) {
        case K::Click: ClickOrThrow(c, arg); break;
        // For a pick, `steps` carries the choice, passed on as decimal text.
        case K::Pick: PickOrThrow(c, std::to_string(a.steps), arg); break;
        case K::Type: TypeOrThrow(c, a.text, arg); break;
        case K::Spin:
            if (!SpinBy(c, a.steps)) ThrowRefused(c, arg);
            break;
        case K::SpinTo:
            if (!SpinTo(c, a.number)) ThrowRefused(c, arg);
            break;
        case K::Color:
            if (!PickColor(c, a.color)) ThrowRefused(c, arg);
            break;
        case K::Map:
            // The kind is checked before a map is made from the text, so a control of another kind
            // is refused with no map to dispose of.
            if (GetControlKind(c) != ControlKind::MapButton) ThrowRefused(c, arg);
            DropOrDelete(c, a.text == "none" ? nullptr : MakeMapFromSpec(a.text, arg + ": " + a.text), arg);
            break;
    }
}

void EditSession::SetPageOpen(int page, bool open) {
    const auto& pages = editor_.Pages();
    // `page` is the position in the editor's page list, the same order in which State reports the
    // pages.
    if (page < 0 || page >= static_cast<int>(pages.size())) throw InputError("no page " + std::to_string(page));
    editor_.SetPageOpen(pages[page].hwnd, open);
}

void EditSession::SetFrame(int frame) {
    // The frame is stored first because Changed computes the preview's time from it.
    frame_ = frame;
    editor_.SetTime(frame * TICKS_PER_FRAME);
    Changed();
}

// The map of the scene becomes the one `bytes` hold; the open rollouts are pointed at it.
void EditSession::Restore(const std::vector<unsigned char>& bytes) {
    // The new scene is built in a local, so bytes that fail to load leave the current scene in
    // place. The rollouts are moved to the new map before the swap, and the old scene, then held
    // by the local, lives until the function returns. The frame range and the preview are updated
    // last, since both read the swapped-in scene.
    auto scene = std::make_unique<Scene>(bytes, "the scene as it was");
    if (!editor_.Edit(scene->Map())) throw InputError("edit: the map has no parameter rollouts");
    std::swap(scene_, scene);
    editor_.SetTime(frame_ * TICKS_PER_FRAME);
    FindFrameRange();
    Changed();
}

// If the map went from A to B to C, undo_ holds A and B: Undo restores B and puts C on redo_, and
// a Redo then restores C and puts B back on undo_.
bool EditSession::Undo() {
    if (undo_.empty()) return false;
    // The current bytes must be taken before Restore replaces the scene.
    std::vector<unsigned char> now = scene_->Bytes();
    Restore(undo_.back().before);
    // The step is removed only after Restore returns: Restore reads the bytes by reference, and if
    // it throws, the step is still there.
    undo_.pop_back();
    redo_.push_back(std::move(now));
    return true;
}

bool EditSession::Redo() {
    if (redo_.empty()) return false;
    std::vector<unsigned char> now = scene_->Bytes();
    Restore(redo_.back());
    redo_.pop_back();
    // No trimming is needed here: Undo and Redo move a step from one list to the other, so the two
    // together never exceed kUndoSteps.
    undo_.push_back(UndoStep{std::move(now), 0});
    return true;
}

// Saving leaves the undo and redo lists as they are, so changes can still be stepped back
// afterwards.
std::string EditSession::Save() {
    if (options_.scenePath.empty()) throw InputError("no scene file was named when the editor started; nothing is saved");
    scene_->Save(options_.scenePath);
    return "saved " + options_.scenePath;
}

int EditSession::Threads() const { return UsableProcessors(); }

// Call this after scene_ or frame_ has been replaced, not before: it passes on the map pointer and
// the frame's first tick as they are at that moment.
void EditSession::Changed() { preview_->Changed(scene_->Map(), frame_ * TICKS_PER_FRAME); }

