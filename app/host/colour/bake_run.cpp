/*
 * Runs a bake in two steps: PrepareBake turns the settings into a request and resolved
 * conversions, and BakeMap grades a map with them, writes the LUT and words the report. The grade
 * reaches BakeLut as a callback that lays the colours it is handed out as an image, sends them
 * through GradeImage and puts the results back in place. BakeMap works on a copy of the prepared
 * request. Neither step calls CheckBakeFormat, so a caller that wants its refusals calls it
 * itself.
 */
#include "app/host/colour/bake_run.h"

#include <algorithm>
#include "app/host/images/grade_image.h"
#include "app/host/input_error.h"
#include "app/host/numbers.h"
#include "platform/core/install_layout.h"
#include "platform/maps/bitmap_map.h"
#include "platform/maps/constant_map.h"
#include "platform/pblock/pblock.h"
#include "app/host/plugin_host.h"
#include "app/host/scenes/scene_io.h"

namespace {

// A LUT is a function of the colour alone: every modulation slot must hold nothing or a constant.
// The source slot is where the bake's colours go.
void RefuseVaryingSlots(Texmap* map) {
    IParamBlock2* pb = map->GetParamBlock(0);
    const ParamBlockDesc2& desc = *pb->GetDesc();
    ISubMap* subs = SubMaps(map);
    for (int i = 0; i < desc.Count(); ++i) {
        const ParamDef& def = desc.paramdefs(i);
        // Parameters that are not maps are passed over, and so is sub-map 0, whatever it holds. An
        // empty slot and a ConstantMap pass the next test; the first slot with another map ends
        // the loop by throwing.
        if (def.type != TYPE_TEXMAP || def.subtexno == 0) continue;
        Texmap* m = subs->GetSubTexmap(def.subtexno);
        if (!m || dynamic_cast<ConstantMap*>(m)) continue;
        throw InputError("bake: the map slot " + def.int_name + " (" + subs->GetSubTexmapSlotName(def.subtexno) +
                         ") holds " + DescribeMap(m) +
                         ", which varies over the image; a LUT holds a grade of the colour alone, so a slot may hold "
                         "only a constant colour");
    }
}

// The colours of the example chart shipped with the program, which the error is measured on as well.
std::vector<AColor> ChartColours() {
    // The colours are copied out row by row, width times height of them, so the chart can be
    // released before the vector is returned. A chart that does not load stops the bake here,
    // before BakeLut is called.
    std::vector<AColor> colours;
    std::string error;
    const std::string path = OwnInstallLayout().shareFolder + "/" + kExampleChartName;
    BitmapMap* chart = BitmapMap::Load(path, error);
    if (!chart) throw InputError("bake: the example chart the error is measured on: " + error);
    for (int y = 0; y < chart->Height(); ++y)
        for (int x = 0; x < chart->Width(); ++x) colours.push_back(chart->Pixel(x, y));
    chart->DeleteMe();
    return colours;
}

}  // namespace

void CheckBakeFormat(const BakeSettings& s) {
    if (s.format.extension != "spi3d") return;
    if (s.domain.lo != 0.0f || s.domain.hi != 1.0f)
        throw InputError(s.words.domainGiven + ": a .spi3d LUT covers 0 to 1 only; write .cube or .clf");
    if (s.oneD) throw InputError(s.words.oneD + ": a .spi3d file holds a 3D LUT; write .cube or .clf for a 1D LUT");
}

PreparedBake PrepareBake(const BakeSettings& s) {
    const ColourNames& names = s.colour;
    const ColourNames::Labels& labels = names.labels;
    // A LUT has no file metadata to name its input space, and ResolveGradeSpaces gets a null image
    // below, so the name has to be given.
    if (names.Converts() && names.from.empty())
        throw InputError("bake: " + labels.working + " " + names.working + " needs " + labels.from +
                         " SPACE, the space of the LUT's input");
    CheckLutOutput(s.out);

    PreparedBake p;
    BakeRequest& q = p.request;
    q.format = s.format;
    q.size = s.size;
    q.lo = s.domain.lo;
    q.hi = s.domain.hi;
    q.alpha = s.alpha;
    q.oneD = s.oneD;
    q.domainWord = s.words.domain;
    q.oneDWord = s.words.oneD;
    if (names.Converts()) {
        auto config = ColourConfig::Load(s.config, s.configFolders);
        p.spaces = ResolveGradeSpaces(*config, names, nullptr, "bake");
        p.spaces.clampNegative = s.clampNegative;
        const std::string from = config->Space(names.from, labels.from);
        const std::string working = config->Space(names.working, labels.working);
        // Without a working space this stays false, and then only a domain end above 1 turns the
        // shaper on for a 3D LUT other than .spi3d: 0 to 16 does, 0 to 1 does not.
        p.sceneLinear = config->IsSceneLinear(from);
        q.notes.push_back("input " + from + ", graded in " + working + ", output " + p.spaces.outputSpace + " (" +
                          config->Path() + ")");
        if (!s.clampNegative)
            q.nonFiniteHint = "the conversion into " + working +
                              " may leave colours at the gamut's edge negative, and the map's gamma of a negative "
                              "channel is NaN; " + s.words.clampNegative +
                              " clamps what the conversion hands the map at 0";
    } else {
        // With no working space there is no conversion, so CheckColourNames refuses a leftover
        // input, output, display, view or look name instead of dropping it silently.
        CheckColourNames(names);
        if (s.clampNegative)
            throw InputError(s.words.clampNegative + ": needs " + labels.working +
                             " SPACE; it clamps what the conversion into it hands the map");
    }
    // Scene-linear values reach far above 1: a log shaper spreads the lattice over the stops.
    q.shaper = !q.oneD && q.format.extension != "spi3d" && (q.hi > 1.0f || p.sceneLinear);
    return p;
}

BakeOutcome BakeMap(Texmap* map, const BakeSettings& s, const PreparedBake& p) {
    RefuseVaryingSlots(map);
    BakeRequest q = p.request;
    // Goes in front of the notes PrepareBake made. The time is cast to float before the division,
    // so a time between two frames keeps its fraction.
    q.notes.insert(q.notes.begin(), "Tintrix grade at frame " +
                                        FormatFloat(static_cast<float>(s.time) / TICKS_PER_FRAME) +
                                        (s.scenePath.empty() ? "" : " of " + s.scenePath));
    q.notes.push_back("domain " + FormatFloat(q.lo) + " to " + FormatFloat(q.hi) + " on every axis" +
                      (q.shaper ? ", through a log shaper" : ""));
    q.extraColours = ChartColours();

    const GradeSpaces* spaces = p.spaces.Active() ? &p.spaces : nullptr;
    auto grade = [&](std::vector<float>& rgba) {
        const long long count = static_cast<long long>(rgba.size() / 4);
        // The image is at most 1024 wide, with the height rounded up: 2500 colours give 1024 by 3,
        // so 3072 pixels, of which the last 572 stay zero as padding.
        const int width = static_cast<int>(std::min<long long>(count, 1024));
        const int height = static_cast<int>((count + width - 1) / width);
        std::vector<float> grid(static_cast<std::size_t>(width) * height * 4, 0.0f);
        std::copy(rgba.begin(), rgba.end(), grid.begin());
        std::string error;
        BitmapMap* source = BitmapMap::FromPixels(width, height, 4, grid.data(), "bake colours", error);
        if (!source) throw InputError("bake: " + error);
        OutputImage graded = GradeImage(map, source, s.time, s.threads, {}, spaces);
        // Copies back as many floats as came in, which leaves the padding's results behind and
        // keeps each colour at its own index in BakeLut's buffer.
        std::copy(graded.pixels.begin(), graded.pixels.begin() + static_cast<std::ptrdiff_t>(rgba.size()), rgba.begin());
    };
    BakeOutcome outcome;
    outcome.report = BakeLut(s.out, q, grade);
    const BakeReport& report = outcome.report;

    std::vector<std::string>& lines = outcome.lines;
    const std::string n = std::to_string(q.size);
    lines.push_back("wrote " + s.out + " (" +
                    (q.oneD ? std::to_string(report.size) + "-entry 1D " : n + " x " + n + " x " + n + " ") +
                    q.format.name + " LUT)");
    const std::string lo = FormatFloat(q.lo), hi = FormatFloat(q.hi);
    // A scene-linear input of 4 lands on the same output as 1 when the domain ends at 1, so the
    // note offers a domain up to 16.
    if (p.sceneLinear && q.hi <= 1.0f)
        outcome.notes.push_back("bake: note: " + s.colour.labels.from + " " + s.colour.from +
                                " is scene-linear, and the domain " + lo + " to " + hi + " clamps every value above " +
                                hi + "; " + s.words.askDomain(lo, "16") + " holds highlights to 16");
    if (report.clampedExtras > 0)
        outcome.notes.push_back("bake: note: the example chart's colour " + FormatFloat(report.firstClamped.r) + " " +
                                FormatFloat(report.firstClamped.g) + " " + FormatFloat(report.firstClamped.b) +
                                " lies outside the domain " + lo + " to " + hi + " (" +
                                std::to_string(report.clampedExtras) + " such colours), and the LUT clamps it");
    if (report.eachChannelAlone)
        outcome.notes.push_back("bake: the grade maps each channel alone (no HSL, HSV, mono or channel mapping); " +
                                s.words.oneD + " writes a 1D LUT of it, far more exact");
    lines.insert(lines.end(), outcome.notes.begin(), outcome.notes.end());
    const AColor& worst = report.worstInput;
    const float largest = std::max({worst.r, worst.g, worst.b}), least = std::min({worst.r, worst.g, worst.b});
    // How far the worst input is from grey, as the spread over the largest channel: 0.50 0.49 0.48
    // gives 0.02 / 0.50 = 0.04, below 0.05 and so near grey. With no channel above 0 it is set to
    // 0, which avoids a division by zero and also counts as near grey.
    const double worstSat = largest > 0.0f ? (largest - least) / largest : 0.0;
    lines.push_back("bake: the largest error is at the input " + FormatFloat(worst.r) + " " + FormatFloat(worst.g) +
                    " " + FormatFloat(worst.b) +
                    (worstSat < 0.05 ? ", near grey, where hue turns on the smallest difference" : ""));
    lines.insert(lines.end(), report.rangeLines.begin(), report.rangeLines.end());
    lines.push_back(report.line);
    return outcome;
}
