/*
 * Loads an OpenColorIO config and turns names of spaces, displays, views and looks into
 * conversions that run on packed float pixels. ColourConfig::Load fixes the config and the list of
 * files it names; the name methods check what was typed against it, and Conversion, ToDisplay and
 * ThroughLooks build a CPU processor and wrap it in a ColourConversion. ResolveGradeSpaces drives
 * them: it picks the input space, then builds the conversion into the working space and the one
 * out of it. The named files are checked again before each processor is built, and OpenColorIO's
 * exceptions from loading or building are rethrown as InputError.
 */
#include "app/host/colour/colour_spaces.h"

#include <OpenColorIO/OpenColorIO.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include "app/host/colour/colour_files.h"
#include "app/host/input_error.h"
#include "app/host/nearest_name.h"
#include "platform/maps/bitmap_spec.h"
#include "app/host/images/png_chunks.h"

namespace OCIO = OCIO_NAMESPACE;

struct ColourConversion::Processor {
    OCIO::ConstCPUProcessorRcPtr cpu;
};

// Load fills both members from one reading of the config's text, so the file list matches the
// config OpenColorIO parsed.
struct ColourConfig::Impl {
    OCIO::ConstConfigRcPtr config;
    // The LUT and CDL files its transforms name, checked again before each processor is built.
    std::vector<std::string> files;

    // The files the config names, checked again just before a processor opens them.
    void CheckFiles(const std::string& configPath) const { CheckNamedFiles(*config, files, configPath); }
    // The InputError a bad file raises is no OCIO::Exception, so it passes the callers' handlers
    // with its own message. New code that needs a processor from the config should ask through
    // these two overloads, since they put the check right before the build.
    OCIO::ConstProcessorRcPtr Processor(const std::string& configPath, const OCIO::ConstTransformRcPtr& t) const {
        CheckNamedFiles(*config, files, configPath);
        return config->getProcessor(t);
    }
    OCIO::ConstProcessorRcPtr Processor(const std::string& configPath, const std::string& from, const std::string& to) const {
        CheckNamedFiles(*config, files, configPath);
        return config->getProcessor(from.c_str(), to.c_str());
    }
};

namespace {

std::string OneLine(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string Absolute(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    return ec ? path : p.string();
}

// "; did you mean NAME?" for a slip of the fingers, else the names there are.
std::string NearestOrKnown(const std::string& typed, const std::vector<std::string>& known, const std::string& what) {
    if (std::string near = DidYouMean(typed, known); !near.empty()) return near;
    if (known.empty()) return "; it has no " + what;
    std::string list;
    for (const std::string& k : known) list += (list.empty() ? "\"" : ", \"") + k + "\"";
    return "; its " + what + ": " + list;
}

// The names in a list of looks as OpenColorIO takes them ("A, +B, -C", "|" between alternatives).
std::vector<std::string> LookNamesIn(const std::string& looks) {
    // Splits at commas and bars, trims blanks and drops one leading sign: "A, +B | -C" gives A, B
    // and C. Empty pieces are kept so that CheckLooks can refuse them; the loop also runs when
    // `at` equals the size, which makes "A," give A and an empty name. An empty string gives one
    // empty name, so callers test for no looks first.
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at <= looks.size()) {
        std::size_t end = looks.find_first_of(",|", at);
        if (end == std::string::npos) end = looks.size();
        std::string name = looks.substr(at, end - at);
        const std::size_t first = name.find_first_not_of(" \t");
        name = first == std::string::npos ? "" : name.substr(first, name.find_last_not_of(" \t") - first + 1);
        if (!name.empty() && (name[0] == '+' || name[0] == '-')) name.erase(0, 1);
        names.push_back(name);
        at = end + 1;
    }
    return names;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

ColourConversion::ColourConversion(std::shared_ptr<const Processor> processor) : processor_(std::move(processor)) {}
ColourConversion::~ColourConversion() = default;

bool ColourConversion::IsIdentity() const { return processor_->cpu->isNoOp(); }

void ColourConversion::Run(AColor* colours, int count) const {
    // RunPacked sees the colours as plain floats, so the assertion stops the build if AColor ever
    // gains padding or a member.
    static_assert(sizeof(AColor) == 4 * sizeof(float), "colours are packed RGBA floats");
    RunPacked(reinterpret_cast<float*>(colours), count, 4);
}

// Works in place on `count` pixels, taken as an image one row high. A channel count other than 3
// is read as RGBA, so the buffer must then hold four floats a pixel. An empty run and an identity
// conversion return at once and leave the pixels untouched.
void ColourConversion::RunPacked(float* pixels, long count, int channels) const {
    if (count <= 0 || processor_->cpu->isNoOp()) return;
    if (channels == 3) {
        OCIO::PackedImageDesc image(pixels, count, 1, 3);
        processor_->cpu->apply(image);
        return;
    }
    // Packed RGBA is the processor's fastest layout, but its matrices mix a NaN colour channel into
    // alpha (0 * NaN), and alpha is carried through unchanged: it is kept aside and put back. The
    // thread's buffer grows to the longest row once and is reused for every row after.
    thread_local std::vector<float> alpha;
    if (alpha.size() < static_cast<std::size_t>(count)) alpha.resize(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i) alpha[static_cast<std::size_t>(i)] = pixels[i * 4 + 3];
    OCIO::PackedImageDesc image(pixels, count, 1, 4);
    processor_->cpu->apply(image);
    for (long i = 0; i < count; ++i) pixels[i * 4 + 3] = alpha[static_cast<std::size_t>(i)];
}

// The first of these that is not empty wins: the path given, $OCIO, then the first folder that
// holds a readable shipped config. A path or $OCIO that turns out unusable throws; it does not
// fall through to the next choice.
std::shared_ptr<const ColourConfig> ColourConfig::Load(const std::string& path, const std::vector<std::string>& shippedIn) {
    std::string chosen = path;
    std::string why;  // where the path came from, for the message
    if (chosen.empty()) {
        if (const char* env = std::getenv("OCIO"); env && *env) {
            chosen = env;
            why = "$OCIO ";
        }
    }
    if (chosen.empty()) {
        for (const std::string& folder : shippedIn) {
            const std::string candidate = folder + "/" + kShippedConfigName;
            if (access(candidate.c_str(), R_OK) == 0) {
                chosen = candidate;
                break;
            }
        }
        if (chosen.empty()) {
            std::string list;
            for (const std::string& f : shippedIn) list += (list.empty() ? "" : ", ") + f;
            throw InputError(std::string(kShippedConfigName) + ": the colour config shipped with the program is not in " +
                           (list.empty() ? "any folder" : list) + "; give --config FILE or set $OCIO");
        }
    }
    std::shared_ptr<ColourConfig> loaded(new ColourConfig());
    // Later messages name the config by this absolute path; those thrown by Load itself use the
    // path as it was given, with $OCIO in front when it came from there.
    loaded->path_ = Absolute(chosen);
    loaded->impl_ = std::make_unique<Impl>();
    try {
        // Read here rather than by OpenColorIO, which would read a FIFO or a device without end.
        // Relative names in the config (its search path) are from the folder it is in, as
        // OpenColorIO takes them when it opens the file itself.
        const std::string text = ReadConfigText(chosen);
        std::istringstream stream(text);
        // CreateFromStream returns a const config, and one read from a stream knows no folder of
        // its own. The editable copy lets the working folder be set, so /show/config.ocio finds
        // its relative names from /show.
        OCIO::ConfigRcPtr config = OCIO::Config::CreateFromStream(stream)->createEditableCopy();
        std::error_code ec;
        config->setWorkingDir(std::filesystem::absolute(chosen, ec).parent_path().c_str());
        // Throws on a config whose parts do not fit together, such as a view naming a space that
        // is not there, so this shows at load and not at the first conversion.
        config->validate();
        loaded->impl_->files = FilesNamedIn(text);
        loaded->impl_->config = config;
    } catch (const OCIO::Exception& e) {
        throw InputError(why + chosen + ": not a usable colour config: " + OneLine(e.what()));
    } catch (const InputError& e) {
        throw InputError(why + chosen + ": not a usable colour config: " + e.what());
    }
    // Stands outside the try because its error already names the config; inside, the handler would
    // put the name in front a second time. It needs the config and the file list, so it comes
    // after both are set.
    CheckNamedFiles(*loaded->impl_->config, loaded->impl_->files, why + chosen);
    return loaded;
}

ColourConfig::~ColourConfig() = default;

// Takes in inactive spaces and display-referred ones as well, so the suggestions in Space are
// drawn from the whole config.
std::vector<std::string> ColourConfig::SpaceNames() const {
    const OCIO::ConstConfigRcPtr& c = impl_->config;
    std::vector<std::string> names;
    const int n = c->getNumColorSpaces(OCIO::SEARCH_REFERENCE_SPACE_ALL, OCIO::COLORSPACE_ALL);
    for (int i = 0; i < n; ++i)
        names.emplace_back(c->getColorSpaceNameByIndex(OCIO::SEARCH_REFERENCE_SPACE_ALL, OCIO::COLORSPACE_ALL, i));
    return names;
}

// getColorSpace also accepts aliases and roles, so the returned name can differ from the one
// typed; callers go on with the returned one.
std::string ColourConfig::Space(const std::string& name, const std::string& label) const {
    if (OCIO::ConstColorSpaceRcPtr cs = impl_->config->getColorSpace(name.c_str())) return cs->getName();
    const std::vector<std::string> known = SpaceNames();
    // The nearest names: a slip of the fingers, else those sharing a word with what was typed.
    std::vector<std::string> nearest;
    if (std::string near = NearestName(name, known); !near.empty()) nearest.push_back(near);
    const std::string typed = Lower(name);
    for (const std::string& k : known) {
        const std::string lk = Lower(k);
        bool shares = false;
        // Cuts the typed name at blanks, hyphens, underscores and brackets. Words under three
        // letters are skipped, as they would match far too much: "ACES cg" looks for "aces" alone,
        // and each space with that in its name becomes a candidate.
        for (std::size_t at = 0; at < typed.size();) {
            std::size_t end = typed.find_first_of(" -_()", at);
            if (end == std::string::npos) end = typed.size();
            const std::string word = typed.substr(at, end - at);
            if (word.size() >= 3 && lk.find(word) != std::string::npos) shares = true;
            at = end + 1;
        }
        if (shares && std::find(nearest.begin(), nearest.end(), k) == nearest.end()) nearest.push_back(k);
    }
    std::string list;
    for (std::size_t i = 0; i < nearest.size() && i < 3; ++i) list += (i ? ", \"" : "\"") + nearest[i] + "\"";
    throw InputError(label + " " + name + ": no colour space of that name in " + path_ +
                   (list.empty() ? "; `tintrix colorspaces` lists them" : "; nearest: " + list));
}

// The caller can tell three outcomes apart: a space's name; empty with `named` set, when the file
// names a space the config lacks; and empty with `named` empty, when the file says nothing.
// ResolveGradeSpaces words its error by the difference.
std::string ColourConfig::SpaceOfFile(const BitmapMap& file, std::string& named) const {
    named.clear();
    const BitmapMap::FileSpec* spec = file.GetFileSpec();
    if (!spec) return "";
    // The image library names a colour space for every file it reads, guessing when the file says
    // nothing (every PNG is "sRGB", every OpenEXR "Linear"); only what the file itself says counts.
    named = spec->metadata->TextAttribute("colorSpace");
    if (named.empty()) {
        const std::string library = spec->metadata->TextAttribute("oiio:ColorSpace");
        const std::string format = file.FormatName();
        // A PNG reported as sRGB counts as a guess unless PngNamesItsGamma says otherwise, and an
        // OpenEXR reported as Linear counts as one too. Another answer, such as a PNG reported as
        // Rec709, is taken as the file's own.
        const bool guessed = (format == "png" && library == "sRGB" && !PngNamesItsGamma(file.Path())) ||
                             (format == "openexr" && library == "Linear");
        if (!guessed) named = library;
    }
    if (named.empty()) return "";
    OCIO::ConstColorSpaceRcPtr cs = impl_->config->getColorSpace(named.c_str());
    return cs ? cs->getName() : "";
}

// Goes by the encoding the config declares for the space, not by its transforms, so a linear space
// without that entry gives false, as does an unknown name.
bool ColourConfig::IsSceneLinear(const std::string& space) const {
    OCIO::ConstColorSpaceRcPtr cs = impl_->config->getColorSpace(space.c_str());
    return cs && std::string(cs->getEncoding()) == "scene-linear";
}

// The role alone is not enough: when it points to a space with another encoding or none, the
// result is empty.
std::string ColourConfig::SceneLinearSpace() const {
    if (!impl_->config->hasRole(OCIO::ROLE_SCENE_LINEAR)) return "";
    OCIO::ConstColorSpaceRcPtr cs = impl_->config->getColorSpace(OCIO::ROLE_SCENE_LINEAR);
    if (!cs || std::string(cs->getEncoding()) != "scene-linear") return "";
    return cs->getName();
}

std::shared_ptr<const ColourConversion> ColourConfig::Conversion(const std::string& from, const std::string& to) const {
    auto processor = std::make_shared<ColourConversion::Processor>();
    try {
        processor->cpu = impl_->Processor(path_, from, to)->getDefaultCPUProcessor();
    } catch (const OCIO::Exception& e) {
        throw InputError(path_ + ": cannot convert " + from + " to " + to + ": " + OneLine(e.what()));
    }
    return std::make_shared<ColourConversion>(std::move(processor));
}

std::vector<std::string> ColourConfig::Displays() const {
    const OCIO::ConstConfigRcPtr& c = impl_->config;
    std::vector<std::string> displays;
    for (int i = 0; i < c->getNumDisplays(); ++i) displays.emplace_back(c->getDisplay(i));
    return displays;
}

std::vector<std::string> ColourConfig::Views(const std::string& display) const {
    const OCIO::ConstConfigRcPtr& c = impl_->config;
    std::vector<std::string> views;
    for (int i = 0; i < c->getNumViews(display.c_str()); ++i) views.emplace_back(c->getView(display.c_str(), i));
    return views;
}

std::pair<std::string, std::string> ColourConfig::DisplayView(const std::string& display, const std::string& view,
                                                              const std::string& displayLabel,
                                                              const std::string& viewLabel) const {
    const OCIO::ConstConfigRcPtr& c = impl_->config;
    const std::vector<std::string> displays = Displays();
    // The default view depends on the display, so the display is settled first. Defaults go
    // through the same search as typed names, and that search is exact: "srgb" does not match
    // "sRGB".
    const std::string d = display.empty() ? c->getDefaultDisplay() : display;
    if (std::find(displays.begin(), displays.end(), d) == displays.end())
        throw InputError(displayLabel + " " + d + ": no display of that name in " + path_ +
                         NearestOrKnown(d, displays, "displays"));
    const std::vector<std::string> views = Views(d);
    const std::string v = view.empty() ? c->getDefaultView(d.c_str()) : view;
    if (std::find(views.begin(), views.end(), v) == views.end())
        throw InputError(viewLabel + " " + v + ": display " + d + " of " + path_ + " has no view of that name" +
                         NearestOrKnown(v, views, "views"));
    return {d, v};
}

std::string ColourConfig::ViewSpace(const std::string& display, const std::string& view) const {
    const char* space = impl_->config->getDisplayViewColorSpaceName(display.c_str(), view.c_str());
    OCIO::ConstColorSpaceRcPtr cs = space ? impl_->config->getColorSpace(space) : nullptr;
    // Falls back to the text the view gives when the config holds no space of that name, and to
    // empty when the view gives none.
    return cs ? cs->getName() : (space ? space : "");
}

std::vector<std::string> ColourConfig::LookNames() const {
    const OCIO::ConstConfigRcPtr& c = impl_->config;
    std::vector<std::string> looks;
    for (int i = 0; i < c->getNumLooks(); ++i) looks.emplace_back(c->getLookNameByIndex(i));
    return looks;
}

// Alternatives split by a bar must all exist, though OpenColorIO needs just one that works: "A |
// B" is refused when B is missing.
void ColourConfig::CheckLooks(const std::string& looks, const std::string& label) const {
    const std::vector<std::string> known = LookNames();
    for (const std::string& name : LookNamesIn(looks)) {
        if (name.empty()) throw InputError(label + " " + looks + ": a look without a name");
        if (!impl_->config->getLook(name.c_str()))
            throw InputError(label + " " + name + ": no look of that name in " + path_ + NearestOrKnown(name, known, "looks"));
    }
}

std::shared_ptr<const ColourConversion> ColourConfig::ToDisplay(const std::string& from, const std::string& display,
                                                              const std::string& view, const std::string& looks) const {
    const OCIO::ConstConfigRcPtr& c = impl_->config;
    // Checks again, with fixed labels, what ResolveGradeSpaces has checked with the front end's
    // own. Its checks come first, so that a wrong name is reported in the user's terms.
    const auto [d, v] = DisplayView(display, view, "display", "view");
    if (!looks.empty()) CheckLooks(looks, "look");
    auto processor = std::make_shared<ColourConversion::Processor>();
    try {
        OCIO::DisplayViewTransformRcPtr t = OCIO::DisplayViewTransform::Create();
        t->setSrc(from.c_str());
        t->setDisplay(d.c_str());
        t->setView(v.c_str());
        if (looks.empty()) {
            processor->cpu = impl_->Processor(path_, t)->getDefaultCPUProcessor();
        } else {
            // The looks take the place of the view's own, as a viewer's look override does.
            OCIO::LegacyViewingPipelineRcPtr pipeline = OCIO::LegacyViewingPipeline::Create();
            pipeline->setDisplayViewTransform(t);
            // OpenColorIO ignores the override string unless the override is enabled.
            pipeline->setLooksOverrideEnabled(true);
            pipeline->setLooksOverride(looks.c_str());
            // The pipeline asks the config for its processor itself and does not go through
            // Impl::Processor, so the file check has to be made here.
            impl_->CheckFiles(path_);
            processor->cpu = pipeline->getProcessor(c)->getDefaultCPUProcessor();
        }
    } catch (const OCIO::Exception& e) {
        throw InputError(path_ + ": cannot show " + from + " on " + d + " / " + v + ": " + OneLine(e.what()));
    }
    return std::make_shared<ColourConversion>(std::move(processor));
}

std::shared_ptr<const ColourConversion> ColourConfig::ThroughLooks(const std::string& from, const std::string& to,
                                                                   const std::string& looks) const {
    // No looks means a plain conversion; otherwise one processor carries the colours from the
    // source space through the looks to the destination.
    if (looks.empty()) return Conversion(from, to);
    CheckLooks(looks, "look");
    auto processor = std::make_shared<ColourConversion::Processor>();
    try {
        OCIO::LookTransformRcPtr t = OCIO::LookTransform::Create();
        t->setSrc(from.c_str());
        t->setDst(to.c_str());
        t->setLooks(looks.c_str());
        processor->cpu = impl_->Processor(path_, t)->getDefaultCPUProcessor();
    } catch (const OCIO::Exception& e) {
        throw InputError(path_ + ": cannot convert " + from + " to " + to + " through " + looks + ": " + OneLine(e.what()));
    }
    return std::make_shared<ColourConversion>(std::move(processor));
}

void CheckColourNames(const ColourNames& n) {
    const ColourNames::Labels& l = n.labels;
    if (!n.Converts()) {
        const std::pair<const std::string*, const std::string*> given[] = {
            {&n.from, &l.from}, {&n.to, &l.to}, {&n.display, &l.display}, {&n.view, &l.view}, {&n.look, &l.look}};
        for (const auto& [value, label] : given)
            if (!value->empty())
                throw InputError(*label + " " + *value + ": needs " + l.workingAsked + ", the space the map grades in");
        return;
    }
    // The message quotes the display when one was given, else the view, since a view alone also
    // asks for a display output.
    if (!n.to.empty() && n.ToDisplay())
        throw InputError(l.to + " " + n.to + " and " + (n.display.empty() ? l.view + " " + n.view : l.display + " " + n.display) +
                         ": give one; " + l.to + " names the output's colour space, " + l.display + " and " + l.view +
                         " the display and view it is shown through");
}

GradeSpaces ResolveGradeSpaces(const ColourConfig& config, const ColourNames& n, const BitmapMap* input,
                               const std::string& inputName) {
    CheckColourNames(n);
    GradeSpaces spaces;
    if (!n.Converts()) return spaces;
    const ColourNames::Labels& l = n.labels;
    const std::string workingSpace = config.Space(n.working, l.working);
    std::string fromSpace;
    if (!n.from.empty()) {
        fromSpace = config.Space(n.from, l.from);
    } else {
        std::string named;
        if (input) fromSpace = config.SpaceOfFile(*input, named);
        if (fromSpace.empty())
            throw InputError(inputName + ": " +
                           (named.empty() ? "names no colour space in its metadata"
                                          : "names the colour space \"" + named + "\", which " + config.Path() +
                                                " does not hold") +
                           "; give " + l.from + " SPACE");
    }
    spaces.toWorking = config.Conversion(fromSpace, workingSpace);
    if (!n.look.empty()) config.CheckLooks(n.look, l.look);
    if (n.ToDisplay()) {
        const auto [display, view] = config.DisplayView(n.display, n.view, l.display, l.view);
        spaces.fromWorking = config.ToDisplay(workingSpace, display, view, n.look);
        spaces.outputSpace = config.ViewSpace(display, view);
    } else {
        // With no output asked for, the grade returns to the input's space: an image in ACEScg
        // graded in ACEScct comes out in ACEScg.
        const std::string toSpace = n.to.empty() ? fromSpace : config.Space(n.to, l.to);
        spaces.fromWorking = config.ThroughLooks(workingSpace, toSpace, n.look);
        spaces.outputSpace = toSpace;
    }
    return spaces;
}
