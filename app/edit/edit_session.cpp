#include "edit_session.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>
#include <tuple>
#include "input_error.h"
#include "dialog_units.h"
#include "grade_image.h"
#include "input_error.h"
#include "param_args.h"
#include "platform/dialogs/rollout.h"
#include "platform/render/span.h"
#include "platform/render/stage_probe.h"
#include "platform/render/worker_pool.h"
#include "rollout_actions.h"
#include "usable_processors.h"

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

EditSession::EditSession(PluginHost& host, const EditOptions& options) : host_(host), options_(options) {
    // The renderer's threads are started now, while the page loads, rather than by the first preview.
    StartWorkers(Threads());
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
                     std::max(1, static_cast<int>(h * scale + 0.5)), 0, false, Threads());
    if (options_.colourConfig) {
        std::string named;
        fileSpace_ = options_.colourConfig->SpaceOfFile(*picture_, named);
    }
    UseColour(ColourChoice{options_.fromSpace, options_.workingSpace, options_.display, options_.view, options_.look});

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

json EditSession::PageState(const RollupPage& page, const std::map<const HWND__*, Binding>& bindings) const {
    HWND w = page.hwnd;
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
    auto* dlg = dynamic_cast<IAutoMParamDlg*>(editor_.Dialog());
    if (!dlg) return out;
    for (int m = 0; m < dlg->NumDlgs(); ++m) {
        IParamMap2* map = dlg->GetMap(m);
        IParamBlock2* pb = map ? map->GetParamBlock() : nullptr;
        if (!pb) continue;
        for (int i = 0; i < pb->NumParams(); ++i) {
            const ParamID id = pb->IndextoID(i);
            const Binding b{pb->GetParamDef(id).int_name, pb->IsAnimated(id), nullptr};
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

void EditSession::UseColour(ColourChoice c) {
    const ColourConfig* config = options_.colourConfig.get();
    GradeSpaces graded;
    std::string pictureSpace;
    std::shared_ptr<const ColourConversion> pictureShown;
    Exposure exposure;
    OutputImage shown = source_;
    // The names are the config's own even while unused, so that the page's pickers show them.
    if (config) {
        if (!c.from.empty()) c.from = config->Space(c.from, "--from");
        if (!c.working.empty()) c.working = config->Space(c.working, "--working");
        // A scene-linear picture is first shown through a view that tone-maps, where the
        // display has one: through the plain view most of an HDR plate is white.
        const std::string& space = c.from.empty() ? fileSpace_ : c.from;
        if (c.view.empty() && !space.empty() && config->IsSceneLinear(space)) {
            const std::string display = config->DisplayView(c.display, "").first;
            c.view = ToneMappingView(space, display);
        }
        std::tie(c.display, c.view) = config->DisplayView(c.display, c.view);
        if (!c.look.empty()) config->CheckLooks(c.look, "--look");
    }
    if (config && !c.working.empty()) {
        ColourNames names;
        names.from = c.from;
        names.working = c.working;
        const GradeSpaces spaces = ResolveGradeSpaces(*config, names, picture_.get(), options_.imagePath);
        pictureSpace = spaces.outputSpace;
        graded.toWorking = spaces.toWorking;
        // The picture before the map goes through the same looks, so that the two differ by the grade alone.
        graded.fromWorking = config->ToDisplay(c.working, c.display, c.view, c.look);
        const std::size_t count = static_cast<std::size_t>(shown.width) * shown.height;
        pictureShown = config->ToDisplay(pictureSpace, c.display, c.view, c.look);
        pictureShown->RunPacked(shown.pixels.data(), static_cast<long>(count), shown.channels);
        // Exposure is a gain on scene-linear values, where it is true stops: the working space's
        // when it is scene-linear, else the config's scene-linear space, else (there is none) the
        // working space's values as they are.
        const std::string linear = config->IsSceneLinear(c.working) ? c.working : config->SceneLinearSpace();
        exposure.space = linear.empty() ? c.working : linear;
        exposure.linear = !linear.empty();
        if (exposure.space != c.working) {
            exposure.fromWorking = config->Conversion(c.working, exposure.space);
            exposure.fromPicture = config->Conversion(pictureSpace, exposure.space);
            exposure.toDisplay = config->ToDisplay(exposure.space, c.display, c.view, c.look);
        }
    }
    colour_ = std::move(c);
    exposure_ = std::move(exposure);
    graded_ = std::move(graded);
    pictureSpace_ = std::move(pictureSpace);
    pictureShown_ = std::move(pictureShown);
    shown_ = std::move(shown);
    Changed();
}

std::string EditSession::ToneMappingView(const std::string& space, const std::string& display) const {
    const ColourConfig& config = *options_.colourConfig;
    for (const std::string& view : config.Views(display)) {
        // Eight times diffuse white and 18% grey, as the view shows them.
        AColor probe[2] = {AColor(8.0f, 8.0f, 8.0f, 1.0f), AColor(0.18f, 0.18f, 0.18f, 1.0f)};
        config.ToDisplay(space, display, view)->Run(probe, 2);
        const bool holdsBright = probe[0].r < 0.999f && probe[0].g < 0.999f && probe[0].b < 0.999f;
        const bool greyShows = probe[1].g > 0.05f;
        if (holdsBright && greyShows) return view;
    }
    return "";
}

void EditSession::ChooseColour(const ColourRequest& r) {
    const ColourConfig* config = options_.colourConfig.get();
    if (!config) throw InputError("colour spaces: no colour config is loaded: " + options_.colourProblem);
    ColourChoice c = colour_;
    if (r.from) c.from = *r.from;
    if (r.working) c.working = *r.working;
    if (r.display) c.display = *r.display;
    // Another display shows through its own default view unless a view is named with it.
    if (r.view) c.view = *r.view;
    else if (r.display) c.view.clear();
    if (r.look) c.look = *r.look;
    // A name the config does not know is the request's fault, whatever else is chosen.
    try {
        if (!c.from.empty()) config->Space(c.from, "from");
        if (!c.working.empty()) config->Space(c.working, "working");
        config->DisplayView(c.display, c.view, "display", "view");
        if (!c.look.empty()) config->CheckLooks(c.look, "look");
    } catch (const InputError& e) {
        throw BadRequest(e.what());
    }
    if (!c.working.empty() && c.from.empty() && fileSpace_.empty())
        throw InputError(options_.imagePath + ": its file names no colour space the config holds; choose the space it is in");
    UseColour(std::move(c));
}

// The spaces the picture goes through on its way to the screen; null when the editor grades the
// file's values as they are.
json EditSession::ColourPipeline() const {
    if (!graded_.Active()) return nullptr;
    json pipeline{{"from", pictureSpace_}, {"working", colour_.working}, {"display", colour_.display},
                  {"view", colour_.view}};
    if (!colour_.look.empty()) pipeline["look"] = colour_.look;
    return pipeline;
}

// What the pickers offer, in the config's order, and what is chosen; null without a config.
json EditSession::ColourSpaces() const {
    const ColourConfig* config = options_.colourConfig.get();
    if (!config) return nullptr;
    json displays = json::array();
    for (const std::string& d : config->Displays()) displays.push_back({{"name", d}, {"views", config->Views(d)}});
    return json{{"config", config->Path()},
                {"names", config->SpaceNames()},
                {"displays", std::move(displays)},
                {"file", fileSpace_},
                {"from", colour_.from},
                {"working", colour_.working},
                {"display", colour_.display},
                {"view", colour_.view},
                {"looks", config->LookNames()},
                {"look", colour_.look}};
}

// Every frame on which a parameter has a key, in order.
std::vector<int> EditSession::KeyFrames() const {
    std::vector<int> frames;
    IParamBlock2* pb = scene_->Map()->GetParamBlock(0);
    if (!pb) return frames;
    for (int i = 0; i < pb->NumParams(); ++i)
        for (const ParamKey& k : pb->GetKeys(pb->IndextoID(i))) frames.push_back(FrameOf(k.t));
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

json EditSession::State() const {
    const auto bindings = Bindings();
    json pages = json::array();
    for (const RollupPage& p : editor_.Pages()) pages.push_back(PageState(p, bindings));
    return json{{"scene", options_.scenePath},
                {"frame", frame_},
                {"firstFrame", firstFrame_},
                {"lastFrame", lastFrame_},
                {"keys", KeyFrames()},
                {"picture", {{"width", picture_->Width()}, {"height", picture_->Height()}}},
                {"colour", ColourPipeline()},
                {"exposure", ExposureActsOn()},
                {"spaces", ColourSpaces()},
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
    struct Record {
        EditSession& s;
        std::vector<unsigned char>& before;
        const ControlAction& a;
        ~Record() {
            std::vector<unsigned char> after;
            try {
                after = s.scene_->Bytes();
            } catch (...) {
                return;
            }
            if (after == before) return;
            s.Changed();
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
    Changed();
}

// The map of the scene becomes the one `bytes` hold; the open rollouts are pointed at it.
void EditSession::Restore(const std::vector<unsigned char>& bytes) {
    auto scene = std::make_unique<Scene>(bytes, "the scene as it was");
    if (!editor_.Edit(scene->Map())) throw InputError("edit: the map has no parameter rollouts");
    std::swap(scene_, scene);
    editor_.SetTime(frame_ * TICKS_PER_FRAME);
    FindFrameRange();
    Changed();
}

bool EditSession::Undo() {
    if (undo_.empty()) return false;
    std::vector<unsigned char> now = scene_->Bytes();
    Restore(undo_.back().before);
    undo_.pop_back();
    redo_.push_back(std::move(now));
    return true;
}

bool EditSession::Redo() {
    if (redo_.empty()) return false;
    std::vector<unsigned char> now = scene_->Bytes();
    Restore(redo_.back());
    redo_.pop_back();
    undo_.push_back(UndoStep{std::move(now), 0});
    return true;
}

std::string EditSession::Save() {
    if (options_.scenePath.empty()) throw InputError("no scene file was named when the editor started; nothing is saved");
    scene_->Save(options_.scenePath);
    return "saved " + options_.scenePath;
}

int EditSession::Threads() const { return UsableProcessors(); }

void EditSession::Changed() {
    gradedMap_.reset();
    full_.reset();
    fullShown_ = OutputImage();
    scopes_.reset();
    windowScopes_.reset();
}

// A copy of the map with its own copy of the picture as its source (taken into the working space
// when there is one), and `sets` applied.
std::unique_ptr<Texmap, EditSession::DeleteMap> EditSession::GradedCopy(const std::vector<std::string>& sets) {
    RemapDir remap;
    std::unique_ptr<Texmap, DeleteMap> copy(static_cast<Texmap*>(scene_->Map()->Clone(remap)));
    if (!copy) throw InputError("preview: the map could not be copied");
    RemapDir pictureRemap;
    PutSource(copy.get(), static_cast<Texmap*>(picture_->Clone(pictureRemap)), Spaces());
    if (!sets.empty()) ApplyEdits(copy.get(), sets, {});
    return copy;
}

const GradeSpaces* EditSession::Spaces() const { return graded_.Active() ? &graded_ : nullptr; }

Texmap* EditSession::Graded() {
    if (!gradedMap_) {
        gradedMap_ = GradedCopy({});
        Interval valid = FOREVER;
        gradedMap_->Update(frame_ * TICKS_PER_FRAME, valid);
    }
    return gradedMap_.get();
}

void EditSession::RenderFull() {
    if (full_) return;
    ViewGrid whole;
    whole.gridWidth = whole.width = picture_->Width();
    whole.gridHeight = whole.height = picture_->Height();
    OutputImage values, shown;
    RenderValuesAndShown(Graded(), whole, frame_ * TICKS_PER_FRAME, Threads(), Spaces() ? graded_.fromWorking.get() : nullptr,
                         values, shown);
    if (Spaces()) shown.colourSpace = graded_.outputSpace;
    full_ = std::move(values);
    fullShown_ = std::move(shown);
}

const OutputImage& EditSession::FullValues() {
    RenderFull();
    return *full_;
}

const OutputImage& EditSession::FullShown() {
    RenderFull();
    return fullShown_.pixels.empty() ? *full_ : fullShown_;
}

OutputImage EditSession::RenderPicture(bool corrected) {
    if (!corrected) return shown_;
    // A picture no larger than the preview is shown at its full size, which the scopes read too.
    if (source_.width == picture_->Width() && source_.height == picture_->Height()) return FullShown();
    return RenderMap(Graded(), source_.width, source_.height, frame_ * TICKS_PER_FRAME, false, Threads(), Spaces());
}

OutputImage EditSession::RenderSample() {
    return RenderMap(scene_->Map(), kSampleSize, kSampleSize, frame_ * TICKS_PER_FRAME, true, Threads());
}

const PictureScopes& EditSession::Scopes() {
    if (!scopes_) scopes_ = ComputeScopes(FullValues(), FullShown(), Threads());
    return *scopes_;
}

const PictureScopes& EditSession::Scopes(const std::optional<ViewWindow>& window) {
    if (!window) return Scopes();
    const ViewGrid g = GridOfWindow(ViewWindow{window->x, window->y, window->width, window->height, 1.0},
                                    picture_->Width(), picture_->Height());
    if (g.width == g.gridWidth && g.height == g.gridHeight) return Scopes();
    const ViewWindow cut{g.x, g.y, g.width, g.height, 1.0};
    const bool same = windowScopes_ && windowScoped_.x == cut.x && windowScoped_.y == cut.y &&
                      windowScoped_.width == cut.width && windowScoped_.height == cut.height;
    if (!same) {
        // The window's pixels are those of the full-size picture, as the whole picture's scopes read them.
        OutputImage values, shown;
        RenderValuesAndShown(Graded(), g, frame_ * TICKS_PER_FRAME, Threads(),
                             Spaces() ? graded_.fromWorking.get() : nullptr, values, shown);
        windowScopes_ = ComputeScopes(values, shown.pixels.empty() ? values : shown, Threads());
        windowScoped_ = cut;
    }
    return *windowScopes_;
}

OutputImage EditSession::RenderView(const ViewRequest& r, ViewGrid& grid) {
    grid = GridOfWindow(r.window, picture_->Width(), picture_->Height());
    const TimeValue t = frame_ * TICKS_PER_FRAME;
    OutputImage out;
    if (r.picture == ViewRequest::Picture::Clamps) return RenderClamps(grid);
    if (r.picture == ViewRequest::Picture::Before) {
        // The picture as it comes from its file; into the working space first when the exposure
        // acts there, so that before and after are exposed alike.
        std::shared_ptr<const RowColourStep> into, display;
        if (Spaces()) {
            if (r.stops == 0.0f) display = pictureShown_;
            else if (exposure_.toDisplay) into = exposure_.fromPicture, display = exposure_.toDisplay;
            else into = graded_.toWorking, display = graded_.fromWorking;
        }
        const ExposedDisplay step(r.stops, into, display);
        out = RenderWindow(picture_.get(), grid, t, Threads(), &step);
    } else {
        const ExposedDisplay step = ShownThrough(r.stops);
        out = RenderWindow(Graded(), grid, t, Threads(), &step);
    }
    if (r.marks) MarkClipped(out);
    return out;
}

json EditSession::ScopeValues() const {
    if (!Spaces()) return json{{"histogram", "the values as stored"}, {"shown", "the values as stored"}};
    return json{{"histogram", colour_.working + " values (the working space's)"},
                {"shown", colour_.display + ", " + colour_.view + " (as shown, before exposure)"}};
}

ExposedDisplay EditSession::ShownThrough(float stops) const {
    if (!Spaces()) return ExposedDisplay(stops, nullptr, nullptr);
    // Without exposure the values go to the display as they are, in one conversion.
    if (stops == 0.0f || !exposure_.toDisplay) return ExposedDisplay(stops, nullptr, graded_.fromWorking);
    return ExposedDisplay(stops, exposure_.fromWorking, exposure_.toDisplay);
}

std::string EditSession::ExposureActsOn() const {
    if (!Spaces()) return "the values as stored (stops where they are linear)";
    if (exposure_.linear) return exposure_.space + " values (scene-linear)";
    return exposure_.space + " values (not scene-linear: not true stops)";
}

std::array<AColor, 7> EditSession::Shown(std::array<AColor, 7> colours, float stops) const {
    const ExposedDisplay step = ShownThrough(stops);
    step.Run(colours.data(), static_cast<int>(colours.size()));
    return colours;
}

std::array<AColor, 7> EditSession::Probe(int x, int y) {
    const int w = picture_->Width(), h = picture_->Height();
    if (x < 0 || y < 0 || x >= w || y >= h)
        throw InputError("probe: pixel " + std::to_string(x) + "," + std::to_string(y) + " is outside the " +
                       std::to_string(w) + " x " + std::to_string(h) + " picture");
    Texmap* map = Graded();
    auto* probe = static_cast<IStageProbe*>(map->GetInterface(I_STAGEPROBE));
    if (!probe) throw InputError("probe: the map does not show its stages");
    ShadeContext sc;
    sc.SetTime(frame_ * TICKS_PER_FRAME);
    SampleSpan span;
    span.width = w;
    span.height = h;
    span.y = y;
    span.x0 = x;
    span.count = 1;
    span.sc = &sc;
    PrepareSample(sc, span, 0);
    AColor colours[kProbeStages];
    probe->ProbeStages(sc, colours);
    std::array<AColor, 7> out;
    static_assert(kProbeStages == 7, "one colour for each stage the page shows");
    for (int k = 0; k < kProbeStages; ++k) out[k] = colours[k];
    return out;
}

namespace {

bool SameBits(const float* a, const float* b, int n) { return std::memcmp(a, b, sizeof(float) * n) == 0; }

bool Switch(IParamBlock2& pb, const char* name, TimeValue t) {
    for (int i = 0; i < pb.NumParams(); ++i) {
        const ParamID id = pb.IndextoID(i);
        if (pb.GetParamDef(id).int_name == name) return pb.GetInt(id, t) != 0;
    }
    return false;
}

}  // namespace

OutputImage EditSession::RenderClipView() {
    ViewGrid whole;
    whole.gridWidth = whole.width = source_.width;
    whole.gridHeight = whole.height = source_.height;
    OutputImage out = RenderClamps(whole);
    // RGB, as it always was.
    const std::size_t n = static_cast<std::size_t>(out.width) * out.height;
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) out.pixels[i * 3 + c] = out.pixels[i * 4 + c];
    out.channels = 3;
    out.pixels.resize(n * 3);
    return out;
}

OutputImage EditSession::RenderClamps(const ViewGrid& grid) {
    const TimeValue t = frame_ * TICKS_PER_FRAME;
    const int w = grid.width, h = grid.height;
    // The map's own results, before any display conversion, are what a clamp or an overflow made.
    const OutputImage graded = RenderWindow(Graded(), grid, t, Threads(), nullptr);
    IParamBlock2& pb = *scene_->Map()->GetParamBlock(0);
    const bool pre = Switch(pb, "pre_on", t);
    const bool oldFile = Switch(pb, "old_file_mode", t);
    // Where a clamp acts, found by the map itself: the chain with the clamp and without it (and
    // without the normalisation that maps the clamp's range, and for the pre-process without the
    // stages after it), compared bit for bit.
    std::vector<bool> clamped(static_cast<std::size_t>(w) * h, false);
    auto compare = [&](std::vector<std::string> with, const char* clampOff) {
        auto a = GradedCopy(with);
        with.push_back(std::string(clampOff) + "=0");
        auto b = GradedCopy(with);
        const OutputImage ia = RenderWindow(a.get(), grid, t, Threads(), nullptr);
        const OutputImage ib = RenderWindow(b.get(), grid, t, Threads(), nullptr);
        for (std::size_t i = 0; i < clamped.size(); ++i)
            if (!SameBits(&ia.pixels[i * 4], &ib.pixels[i * 4], 4)) clamped[i] = true;
    };
    if (!oldFile && pre && Switch(pb, "pre_clamp_on", t))
        compare({"pre_clamp_norm=0", "hsl_on=0", "hsv_on=0", "rgba_on=0", "post_on=0"}, "pre_clamp_on");
    if (!oldFile && Switch(pb, "post_on", t) && Switch(pb, "post_clamp_on", t))
        compare({"post_clamp_norm=0"}, "post_clamp_on");
    const bool unmultiply = !oldFile && pre && Switch(pb, "pre_unmultiply", t);
    OutputImage source;
    if (unmultiply) source = RenderWindow(picture_.get(), grid, t, Threads(), nullptr);

    OutputImage out;
    out.width = w;
    out.height = h;
    out.channels = 4;
    out.pixels.assign(static_cast<std::size_t>(w) * h * 4, 1.0f);
    for (std::size_t i = 0; i < clamped.size(); ++i) {
        const float* g = &graded.pixels[i * 4];
        float* o = &out.pixels[i * 4];
        const bool bad = !std::isfinite(g[0]) || !std::isfinite(g[1]) || !std::isfinite(g[2]) || !std::isfinite(g[3]);
        // The map's source here is the picture, whose alpha the un-multiply reads.
        const bool skipped = unmultiply && source.pixels[i * 4 + 3] == 0.0f;
        const float mark[3] = {bad ? 1.0f : skipped ? 0.0f : 1.0f, bad ? 0.0f : skipped ? 1.0f : 0.0f,
                               bad ? 0.0f : 1.0f};
        if (bad || clamped[i] || skipped) {
            for (int c = 0; c < 3; ++c) o[c] = mark[c];
        } else {
            // Everything else dimmed, so that the marks stand out.
            const float y = ScopeLuma(std::isfinite(g[0]) ? g[0] : 0.0f, g[1], g[2]);
            for (int c = 0; c < 3; ++c) o[c] = 0.35f * std::min(1.0f, std::max(0.0f, y));
        }
    }
    return out;
}
