#include "app/edit/preview_renderer.h"
#include "app/host/images/non_finite_note.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include "app/host/images/grade_image.h"
#include "app/host/input_error.h"
#include "app/host/scenes/param_args.h"
#include "platform/render/span.h"
#include "platform/render/stage_probe.h"
#include "app/host/scenes/scene_io.h"
#include "app/host/usable_processors.h"

using nlohmann::json;

PreviewRenderer::PreviewRenderer(const EditOptions& options) : options_(options) {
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
}

PreviewRenderer::~PreviewRenderer() = default;

void PreviewRenderer::Changed(Texmap* map, TimeValue time) {
    map_ = map;
    time_ = time;
    Stale();
}

int PreviewRenderer::Threads() const { return UsableProcessors(); }

void PreviewRenderer::Stale() {
    gradedMap_.reset();
    full_.reset();
    fullShown_ = OutputImage();
    scopes_.reset();
    windowScopes_.reset();
}

void PreviewRenderer::UseColour(ColourChoice c) {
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
            const std::string display = config->DisplayView(c.display, "", "--display", "--view").first;
            c.view = ToneMappingView(space, display);
        }
        std::tie(c.display, c.view) = config->DisplayView(c.display, c.view, "--display", "--view");
        if (!c.look.empty()) config->CheckLooks(c.look, "--look");
    }
    if (config && !c.working.empty()) {
        ColourNames names;
        names.from = c.from;
        names.working = c.working;
        names.labels = {"--from", "--working", "--to", "--display", "--view", "--look", "--working SPACE"};
        const GradeSpaces spaces = ResolveGradeSpaces(*config, names, picture_.get(), options_.imagePath);
        pictureSpace = spaces.outputSpace;
        graded.toWorking = spaces.toWorking;
        graded.clampNegative = c.clampNegative;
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
    Stale();
}

std::string PreviewRenderer::ToneMappingView(const std::string& space, const std::string& display) const {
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

void PreviewRenderer::ChooseColour(const ColourRequest& r) {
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
    if (r.clampNegative) c.clampNegative = *r.clampNegative;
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
json PreviewRenderer::ColourPipeline() const {
    if (!graded_.Active()) return nullptr;
    json pipeline{{"from", pictureSpace_}, {"working", colour_.working}, {"display", colour_.display},
                  {"view", colour_.view}};
    if (!colour_.look.empty()) pipeline["look"] = colour_.look;
    return pipeline;
}

// What the pickers offer, in the config's order, and what is chosen; null without a config.
json PreviewRenderer::ColourSpaces() const {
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
                {"look", colour_.look},
                {"clampNegative", colour_.clampNegative}};
}

// A copy of the map with its own copy of the picture as its source (taken into the working space
// when there is one), and `sets` applied.
std::unique_ptr<Texmap, PreviewRenderer::DeleteMap> PreviewRenderer::GradedCopy(const std::vector<std::string>& sets) {
    RemapDir remap;
    std::unique_ptr<Texmap, DeleteMap> copy(static_cast<Texmap*>(map_->Clone(remap)));
    if (!copy) throw InputError("preview: the map could not be copied");
    RemapDir pictureRemap;
    PutSource(copy.get(), static_cast<Texmap*>(picture_->Clone(pictureRemap)), Spaces());
    if (!sets.empty()) ApplyEdits(copy.get(), sets, {}, {"--set", "--map"});
    return copy;
}

const GradeSpaces* PreviewRenderer::Spaces() const { return graded_.Active() ? &graded_ : nullptr; }

Texmap* PreviewRenderer::Graded() {
    if (!gradedMap_) {
        gradedMap_ = GradedCopy({});
        Interval valid = FOREVER;
        gradedMap_->Update(time_, valid);
    }
    return gradedMap_.get();
}

void PreviewRenderer::RenderFull() {
    if (full_) return;
    ViewGrid whole;
    whole.gridWidth = whole.width = picture_->Width();
    whole.gridHeight = whole.height = picture_->Height();
    OutputImage values, shown;
    RenderValuesAndShown(Graded(), whole, time_, Threads(), Spaces() ? graded_.fromWorking.get() : nullptr,
                         values, shown);
    if (Spaces()) shown.colourSpace = graded_.outputSpace;
    full_ = std::move(values);
    fullShown_ = std::move(shown);
}

const OutputImage& PreviewRenderer::FullValues() {
    RenderFull();
    return *full_;
}

const OutputImage& PreviewRenderer::FullShown() {
    RenderFull();
    return fullShown_.pixels.empty() ? *full_ : fullShown_;
}

OutputImage PreviewRenderer::RenderPicture(bool corrected) {
    if (!corrected) return shown_;
    // A picture no larger than the preview is shown at its full size, which the scopes read too.
    if (source_.width == picture_->Width() && source_.height == picture_->Height()) return FullShown();
    return RenderMap(Graded(), source_.width, source_.height, time_, false, Threads(), Spaces());
}

OutputImage PreviewRenderer::RenderSample() {
    return RenderMap(map_, kSampleSize, kSampleSize, time_, true, Threads());
}

const PictureScopes& PreviewRenderer::Scopes() {
    if (!scopes_) scopes_ = ComputeScopes(FullValues(), FullShown(), Threads());
    return *scopes_;
}

std::string PreviewRenderer::NonFiniteNote() {
    const NonFinitePixels& pixels = FullValues().nonFinite.pixels;
    if (pixels.Count() == 0) return "";
    // The full-size picture samples the file's pixels one for one: the first pixel's source is there.
    return ::NonFiniteNote(ExplainNonFinite(pixels, picture_.get(), Spaces()), "Clamp negatives");
}

const PictureScopes& PreviewRenderer::Scopes(const std::optional<ViewWindow>& window) {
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
        RenderValuesAndShown(Graded(), g, time_, Threads(),
                             Spaces() ? graded_.fromWorking.get() : nullptr, values, shown);
        windowScopes_ = ComputeScopes(values, shown.pixels.empty() ? values : shown, Threads());
        windowScoped_ = cut;
    }
    return *windowScopes_;
}

OutputImage PreviewRenderer::RenderView(const ViewRequest& r, ViewGrid& grid) {
    grid = GridOfWindow(r.window, picture_->Width(), picture_->Height());
    const TimeValue t = time_;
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

json PreviewRenderer::ScopeValues() const {
    if (!Spaces()) return json{{"histogram", "the values as stored"}, {"shown", "the values as stored"}};
    return json{{"histogram", colour_.working + " values (the working space's)"},
                {"shown", colour_.display + ", " + colour_.view + " (as shown, before exposure)"}};
}

ExposedDisplay PreviewRenderer::ShownThrough(float stops) const {
    if (!Spaces()) return ExposedDisplay(stops, nullptr, nullptr);
    // Without exposure the values go to the display as they are, in one conversion.
    if (stops == 0.0f || !exposure_.toDisplay) return ExposedDisplay(stops, nullptr, graded_.fromWorking);
    return ExposedDisplay(stops, exposure_.fromWorking, exposure_.toDisplay);
}

std::string PreviewRenderer::ExposureActsOn() const {
    if (!Spaces()) return "the values as stored (stops where they are linear)";
    if (exposure_.linear) return exposure_.space + " values (scene-linear)";
    return exposure_.space + " values (not scene-linear: not true stops)";
}

std::array<AColor, 7> PreviewRenderer::Shown(std::array<AColor, 7> colours, float stops) const {
    const ExposedDisplay step = ShownThrough(stops);
    step.Run(colours.data(), static_cast<int>(colours.size()));
    return colours;
}

std::array<AColor, 7> PreviewRenderer::Probe(int x, int y) {
    const int w = picture_->Width(), h = picture_->Height();
    if (x < 0 || y < 0 || x >= w || y >= h)
        throw InputError("probe: pixel " + std::to_string(x) + "," + std::to_string(y) + " is outside the " +
                       std::to_string(w) + " x " + std::to_string(h) + " picture");
    Texmap* map = Graded();
    auto* probe = static_cast<IStageProbe*>(map->GetInterface(I_STAGEPROBE));
    if (!probe) throw InputError("probe: the map does not show its stages");
    ShadeContext sc;
    sc.SetTime(time_);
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

OutputImage PreviewRenderer::RenderClipView() {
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

OutputImage PreviewRenderer::RenderClamps(const ViewGrid& grid) {
    const TimeValue t = time_;
    const int w = grid.width, h = grid.height;
    // The map's own results, before any display conversion, are what a clamp or an overflow made.
    const OutputImage graded = RenderWindow(Graded(), grid, t, Threads(), nullptr);
    IParamBlock2& pb = *map_->GetParamBlock(0);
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
