#include "edit_session.h"

#include <algorithm>
#include <filesystem>
#include "dialog_units.h"
#include "grade_image.h"
#include "input_error.h"
#include "param_args.h"
#include "rollout_actions.h"

using nlohmann::json;

namespace {

// A map made for a slot that did not take it belongs to no one.
void DropOrDelete(HWND button, Texmap* map, const std::string& arg) {
    if (DropMap(button, map)) return;
    if (map) map->DeleteMe();
    ThrowRefused(button, arg);
}

// The frame a time falls in, rounded down.
int FrameOf(TimeValue t) { return t >= 0 ? t / TICKS_PER_FRAME : -((-t + TICKS_PER_FRAME - 1) / TICKS_PER_FRAME); }

json ControlState(HWND c, const DialogBaseUnits& units) {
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

EditSession::EditSession(PluginHost& host, const EditOptions& options) : host_(host), options_(options) {
    namespace fs = std::filesystem;
    const std::string& path = options_.scenePath;
    std::error_code ec;
    if (!path.empty() && !fs::exists(fs::symlink_status(path, ec))) {
        const fs::path folder = fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path();
        if (!fs::is_directory(folder, ec)) throw InputError(path + ": its folder " + folder.string() + " does not exist");
        scene_ = std::make_unique<Scene>(host_.CreateTintrix());
    } else if (!path.empty()) {
        scene_ = std::make_unique<Scene>(path);
        WarnAboutFindings(*scene_, path);
    } else {
        scene_ = std::make_unique<Scene>(host_.CreateTintrix());
    }
    ApplyEdits(scene_->Map(), options_.sets, options_.maps);

    std::string error;
    picture_.reset(BitmapMap::Load(options_.imagePath, error));
    if (!picture_) throw InputError(error);
    const int w = picture_->Width(), h = picture_->Height();
    const double scale = std::min(1.0, static_cast<double>(kPreviewSize) / std::max(w, h));
    source_ = RenderMap(picture_.get(), std::max(1, static_cast<int>(w * scale + 0.5)),
                     std::max(1, static_cast<int>(h * scale + 0.5)), 0, false);
    shown_ = source_;
    if (options_.colourConfig && !options_.workingSpace.empty()) {
        const ColourConfig& config = *options_.colourConfig;
        const GradeSpaces spaces = ResolveGradeSpaces(config, options_.fromSpace, options_.workingSpace, "",
                                                      picture_.get(), options_.imagePath);
        const std::string from = options_.fromSpace.empty() ? spaces.outputSpace : config.Space(options_.fromSpace, "--from");
        const std::string working = config.Space(options_.workingSpace, "--working");
        graded_.toWorking = spaces.toWorking;
        graded_.fromWorking = config.ToDisplay(working, options_.display, options_.view);
        const auto pictureShown = config.ToDisplay(from, options_.display, options_.view);
        const std::size_t count = static_cast<std::size_t>(shown_.width) * shown_.height;
        pictureShown->RunPacked(shown_.pixels.data(), static_cast<long>(count), shown_.channels);
    }

    FindFrameRange();
    // The slider reaches the frame the editor starts at, wherever that is.
    frame_ = FrameOf(options_.time);
    firstFrame_ = std::min(firstFrame_, frame_);
    lastFrame_ = std::max(lastFrame_, frame_);
    editor_.SetTime(options_.time);
    if (!editor_.Edit(scene_->Map())) throw InputError("edit: the map has no parameter rollouts");
}

EditSession::~EditSession() { editor_.Close(); }

// The host's default range, widened to every key of the map's parameters.
void EditSession::FindFrameRange() {
    IParamBlock2* pb = scene_->Map()->GetParamBlock(0);
    if (!pb) return;
    for (int i = 0; i < pb->NumParams(); ++i)
        for (const ParamKey& k : pb->GetKeys(pb->IndextoID(i))) {
            const int f = FrameOf(k.t);
            firstFrame_ = std::min(firstFrame_, f);
            lastFrame_ = std::max(lastFrame_, f);
        }
}

json EditSession::PageState(const RollupPage& page) const {
    HWND w = page.hwnd;
    const DialogTemplate* t = FindDialogTemplate(host_.Module().Instance(), MAKEINTRESOURCE(w->id));
    const DialogBaseUnits units = t && t->font ? BaseUnitsOfFont(t->font, t->pointSize) : BaseUnitsOfFont("", 8);
    json controls = json::array();
    for (const auto& child : w->children) controls.push_back(ControlState(child.get(), units));
    return json{{"title", page.title},
                {"open", page.open},
                {"template", w->id},
                {"width", DluToPixelsX(w->cx, units)},
                {"height", DluToPixelsY(w->cy, units)},
                {"controls", std::move(controls)}};
}

json EditSession::State() const {
    json pages = json::array();
    for (const RollupPage& p : editor_.Pages()) pages.push_back(PageState(p));
    return json{{"scene", options_.scenePath},
                {"frame", frame_},
                {"firstFrame", firstFrame_},
                {"lastFrame", lastFrame_},
                {"pages", std::move(pages)}};
}

void EditSession::Act(const ControlAction& a) {
    const std::string arg = "control " + std::to_string(a.control);
    HWND c = FindControl(editor_, std::to_string(a.control), arg, a.page);
    using K = ControlAction::Kind;
    switch (a.kind) {
        case K::Click: ClickOrThrow(c, arg); break;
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
            if (GetControlKind(c) != ControlKind::MapButton) ThrowRefused(c, arg);
            DropOrDelete(c, a.text == "none" ? nullptr : MakeMapFromSpec(a.text, arg + ": " + a.text), arg);
            break;
    }
}

void EditSession::SetPageOpen(int page, bool open) {
    const auto& pages = editor_.Pages();
    if (page < 0 || page >= static_cast<int>(pages.size())) throw InputError("no page " + std::to_string(page));
    editor_.SetPageOpen(pages[page].hwnd, open);
}

void EditSession::SetFrame(int frame) {
    frame_ = frame;
    editor_.SetTime(frame * TICKS_PER_FRAME);
}

std::string EditSession::Save() {
    if (options_.scenePath.empty()) throw InputError("no scene file was named when the editor started; nothing is saved");
    scene_->Save(options_.scenePath);
    return "saved " + options_.scenePath;
}

OutputImage EditSession::RenderPicture(bool corrected) {
    if (!corrected) return shown_;
    RemapDir remap;
    std::unique_ptr<Texmap, DeleteMap> copy(static_cast<Texmap*>(scene_->Map()->Clone(remap)));
    if (!copy) throw InputError("preview: the map could not be copied");
    RemapDir pictureRemap;
    const GradeSpaces* spaces = graded_.Active() ? &graded_ : nullptr;
    PutSource(copy.get(), static_cast<Texmap*>(picture_->Clone(pictureRemap)), spaces);
    return RenderMap(copy.get(), source_.width, source_.height, frame_ * TICKS_PER_FRAME, false, 4, spaces);
}

OutputImage EditSession::RenderSample() {
    return RenderMap(scene_->Map(), kSampleSize, kSampleSize, frame_ * TICKS_PER_FRAME, true);
}
