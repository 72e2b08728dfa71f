// Colour spaces through OpenColorIO: the config in use, the names of its spaces, and the
// conversions between them that run on the render's rows. Every conversion is OpenColorIO's own.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "platform/render/render.h"

class BitmapMap;

// The file name of the config that ships with the program.
inline constexpr const char* kShippedConfigName = "tintrix.ocio";

// A conversion from one space to another on runs of RGBA colours, in place, alpha unchanged: an
// optimised CPU processor made once and then run from any number of threads at once.
class ColourConversion final : public RowColourStep {
public:
    struct Processor;
    explicit ColourConversion(std::shared_ptr<const Processor> processor);
    ~ColourConversion() override;
    void Run(AColor* colours, int count) const override;
    // `count` pixels of `channels` (3 or 4) floats each.
    void RunPacked(float* pixels, long count, int channels) const;
    bool IsIdentity() const;

private:
    std::shared_ptr<const Processor> processor_;
};

class ColourConfig {
public:
    // `path` names the config; empty means $OCIO when it is set, else the config shipped with the
    // program, the first `shippedIn` folder holding kShippedConfigName. Throws InputError with the
    // path and OpenColorIO's reason in one line, and for a config, or a LUT file it names, that is
    // not a regular file or is too large (colour_files.h). The time is OpenColorIO's parse, which
    // grows with the square of the number of spaces: some 8 seconds or more for 16,000.
    static std::shared_ptr<const ColourConfig> Load(const std::string& path, const std::vector<std::string>& shippedIn);
    ~ColourConfig();

    // Absolute.
    const std::string& Path() const { return path_; }
    // Every colour space, scene and display, in the config's order.
    std::vector<std::string> SpaceNames() const;
    // The config's own name of the space `name` names (an alias, or another case, gives the
    // space's name). Throws InputError "LABEL NAME: no colour space of that name in PATH" with the
    // nearest names.
    std::string Space(const std::string& name, const std::string& label) const;
    // The space a file names in its metadata (the colorSpace attribute, or the colour space the image
    // library read from the file's own chunks), by the config's name for it; empty when the file
    // names none the config knows. `named` receives what the file named, if anything.
    std::string SpaceOfFile(const BitmapMap& file, std::string& named) const;
    // True for a space whose values may go far above 1 (scene-linear), which a LUT's domain needs a
    // shaper for.
    bool IsSceneLinear(const std::string& space) const;
    // The space the config's scene_linear role names, when that space is scene-linear; else empty.
    std::string SceneLinearSpace() const;
    // From one space to another (both the config's names).
    std::shared_ptr<const ColourConversion> Conversion(const std::string& from, const std::string& to) const;
    // The displays, in the config's order, and the views of one of them.
    std::vector<std::string> Displays() const;
    std::vector<std::string> Views(const std::string& display) const;
    // `display` and `view` as the config names them, an empty one its default (the config's default
    // display, that display's default view). Throws InputError naming an unknown display or view
    // by what the caller calls them, `displayLabel` and `viewLabel`.
    std::pair<std::string, std::string> DisplayView(const std::string& display, const std::string& view,
                                                    const std::string& displayLabel,
                                                    const std::string& viewLabel) const;
    // The display space a view of a display ends in ("sRGB - Display"), or the view's own colour
    // space; both by the config's names.
    std::string ViewSpace(const std::string& display, const std::string& view) const;
    // From a space to how `display` shows it through `view` (empty: the config's default display,
    // and that display's default view), with the looks `looks` in place of the view's own when
    // given. The caller checks the names it was given first (DisplayView, CheckLooks), which say
    // what it calls them; an unknown one here is still an InputError.
    std::shared_ptr<const ColourConversion> ToDisplay(const std::string& from, const std::string& display,
                                                      const std::string& view, const std::string& looks = "") const;
    // The looks, in the config's order.
    std::vector<std::string> LookNames() const;
    // `looks` checked: one look or a list ("A, +B, -C", as OpenColorIO takes them, - for a look's
    // inverse). Throws InputError "LABEL NAME: no look of that name in PATH" with the nearest
    // name, or the looks there are.
    void CheckLooks(const std::string& looks, const std::string& label) const;
    // From one space to another through the looks `looks` (an empty list: as Conversion).
    std::shared_ptr<const ColourConversion> ThroughLooks(const std::string& from, const std::string& to,
                                                         const std::string& looks) const;

    struct Impl;
    const Impl& Internals() const { return *impl_; }

private:
    ColourConfig() = default;
    std::string path_;
    std::unique_ptr<Impl> impl_;
};

// The conversions around a grade in a working space: the source into it before the map grades, the
// result out of it after. Null steps convert nothing; `outputSpace` names the result's space.
struct GradeSpaces {
    std::shared_ptr<const ColourConversion> toWorking, fromWorking;
    std::string outputSpace;
    // Negative channels of what the conversion into the working space hands the map are taken as 0
    // (a conversion leaves colours at the edge of the gamut a little below 0).
    bool clampNegative = false;
    bool Active() const { return toWorking || fromWorking; }
};

// The colour options of a run by name, each empty when not given, and what the caller calls each
// (an option, or a keyword in Python), for messages.
struct ColourNames {
    std::string from, working, to, display, view, look;
    struct Labels {
        std::string from, working, to, display, view, look;
        std::string workingAsked;  // how a message asks for a working space (the program's option and its value)
    } labels;
    bool Converts() const { return !working.empty(); }
    // Shown through a display rather than converted to a space.
    bool ToDisplay() const { return !display.empty() || !view.empty(); }
};

// What can be told from the names alone, with no config read: refuses from, to, display, view and
// look without a working space, and to with display or view. Throws InputError.
void CheckColourNames(const ColourNames& names);

// The names resolved against `config`: `from` defaults to the space `input` names in its metadata
// (refused, naming `inputName`, when it names none the config knows). The result goes to `to`
// (default `from`), or to `display` through `view` (an empty one its default: the config's
// default display, that display's default view), through the looks `look` when given. Throws
// InputError.
GradeSpaces ResolveGradeSpaces(const ColourConfig& config, const ColourNames& names, const BitmapMap* input,
                               const std::string& inputName);
