// Feeds arbitrary text to the parsers of what people type: --set and --map on a real Tintrix map,
// --frames and frame patterns, --time and the number parsers, and eval's sample lines. A parser
// either accepts or throws InputError; anything else is a fault. What a parser accepts must also mean
// what it says: a refused --set or --map leaves the map as it was, the settings a map prints read
// back to the same settings, and a number prints and reads back to the same number.
//
// The first byte picks the parser (s: settings, m: a map spec, f: frames, n: numbers, e: eval's
// samples, b: bake's --size and --domain; any other byte by its value), so that seeds stay
// readable; the rest is the text, one argument a line where a parser takes several. Map specs that would open a file (bitmap:PATH) are never passed on.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include "app/host/frame_pattern.h"
#include "app/host/input_error.h"
#include "app/host/colour/lut_options.h"
#include "app/host/numbers.h"
#include "app/host/scenes/param_args.h"
#include "platform/core/classdesc.h"
#include "platform/maps/host_maps.h"
#include "platform/pblock/pblock.h"
#include "app/host/plugin_host.h"
#include "app/host/sample_input.h"
#include "app/host/scenes/scene_io.h"
#include "tests/support/linked_module.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "input_parse_fuzz: %s\n", what.c_str());
    std::abort();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines = Split(text, '\n');
    for (std::string& l : lines)
        if (!l.empty() && l.back() == '\r') l.pop_back();
    return lines;
}

// Only the forms made from the text alone: R,G,B[,A], checker, gradient and noise.
bool SpecOpensNoFile(const std::string& spec) {
    auto colon = spec.find(':');
    if (colon == std::string::npos) return true;
    std::string kind = spec.substr(0, colon);
    return kind == "checker" || kind == "gradient" || kind == "noise";
}

bool MapArgOpensNoFile(const std::string& arg) {
    auto eq = arg.find('=');
    return eq == std::string::npos || SpecOpensNoFile(arg.substr(eq + 1));
}

Texmap* NewTintrix() {
    auto* map = static_cast<Texmap*>(GetTintrixDesc().Create(FALSE));
    if (!map) Fail("the class made no map");
    return map;
}

// Everything a person can see of the map's settings: each parameter's value or keys, each slot's map.
std::string Describe(Texmap* map) {
    IParamBlock2& pb = *map->GetParamBlock(0);
    const ParamBlockDesc2& desc = *pb.GetDesc();
    std::string out;
    for (int i = 0; i < desc.Count(); ++i) {
        const ParamDef& def = desc.paramdefs(i);
        out += def.int_name;
        out += '=';
        if (def.type == TYPE_TEXMAP) {
            Texmap* sub = SubMaps(map)->GetSubTexmap(def.subtexno);
            out += sub ? DescribeMap(sub) : std::string("none");
        } else {
            out += DescribeValue(pb, def);
        }
        out += '\n';
    }
    return out;
}

// The map settles every value it has at times around its keys; none of that may go wrong.
void Evaluate(Texmap* map) {
    IParamBlock2& pb = *map->GetParamBlock(0);
    const ParamBlockDesc2& desc = *pb.GetDesc();
    std::set<TimeValue> times{0};
    for (int i = 0; i < desc.Count() && times.size() < 8; ++i)
        for (const ParamKey& k : pb.GetKeys(desc.paramdefs(i).id)) {
            times.insert(k.t);
            times.insert(k.t / 2 + 1);
        }
    for (TimeValue t : times) {
        Interval valid = FOREVER;
        map->Update(t, valid);
        ShadeContext sc;
        sc.SetTime(t);
        sc.SetUVW(Point3(0.3f, 0.6f, 0.0f));
        sc.SetScreenUV(Point2(0.3f, 0.6f));
        (void)map->EvalColor(sc);
        (void)map->EvalMono(sc);
    }
}

// Lines of --set NAME=VALUE, or of --map NAME=SPEC when they start with '+'.
void FuzzSettings(const std::string& text) {
    Texmap* map = NewTintrix();
    IParamBlock2& pb = *map->GetParamBlock(0);
    for (const std::string& line : Lines(text)) {
        const bool isMap = !line.empty() && line[0] == '+';
        const std::string arg = isMap ? line.substr(1) : line;
        if (isMap && !MapArgOpensNoFile(arg)) continue;
        const std::string before = Describe(map);
        try {
            if (isMap) ApplyMap(map, arg, "--map");
            else ApplySet(pb, arg, "--set");
        } catch (const InputError&) {
            if (Describe(map) != before) Fail("a refused '" + line + "' changed the map");
        }
    }
    Evaluate(map);

    // What the map prints of each value, given back to a new map, gives the same settings.
    Texmap* copy = NewTintrix();
    IParamBlock2& copyPb = *copy->GetParamBlock(0);
    const ParamBlockDesc2& desc = *pb.GetDesc();
    for (int i = 0; i < desc.Count(); ++i) {
        const ParamDef& def = desc.paramdefs(i);
        if (def.type == TYPE_TEXMAP || def.int_name.empty()) continue;
        const std::string arg = def.int_name + "=" + DescribeValue(pb, def);
        try {
            ApplySet(copyPb, arg, "--set");
        } catch (const InputError& e) {
            Fail("the printed setting '" + arg + "' does not read back: " + e.what());
        }
        if (DescribeValue(copyPb, def) != DescribeValue(pb, def))
            Fail("'" + arg + "' reads back as '" + DescribeValue(copyPb, def) + "'");
    }
    copy->DeleteMe();
    map->DeleteMe();
}

void FuzzSpec(const std::string& spec) {
    if (!SpecOpensNoFile(spec)) return;
    try {
        Texmap* m = MakeMapFromSpec(spec, "--map x=" + spec);
        if (!m) Fail("no map and no error for '" + spec + "'");
        m->DeleteMe();
    } catch (const InputError&) {
    }
}

void FuzzFrames(const std::string& text) {
    FramePattern p = FindPattern(text);
    if (p.width < 0) Fail("negative frame width for '" + text + "'");
    if (p.width > 0) {
        if (text.compare(0, p.before.size(), p.before) != 0 || p.before.size() + p.after.size() > text.size() ||
            text.compare(text.size() - p.after.size(), p.after.size(), p.after) != 0)
            Fail("the pattern of '" + text + "' is not part of it");
        for (int f : {0, 7, 1234, 9999999}) {
            std::string path = p.At(f);
            std::string number = path.substr(p.before.size(), path.size() - p.before.size() - p.after.size());
            int back = -1;
            if (path.size() < p.before.size() + p.after.size() || number.size() < static_cast<std::size_t>(p.width) ||
                !ParseInt(number, back) || back != f)
                Fail("frame " + std::to_string(f) + " of '" + text + "' is '" + path + "'");
        }
    }
    std::vector<int> frames;
    try {
        frames = ParseFrameList(text, "--frames");
    } catch (const InputError&) {
        return;
    }
    if (frames.empty()) Fail("'" + text + "' gave no frames and no error");
    std::vector<bool> seen(10000000);
    for (int f : frames) {
        if (f < 0 || f > 9999999 || seen[static_cast<std::size_t>(f)]) Fail("'" + text + "' gave a frame out of range or twice");
        seen[static_cast<std::size_t>(f)] = true;
    }
}

bool SameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

void FuzzNumbers(const std::string& text) {
    float f;
    if (ParseFloat(text, f)) {
        float back;
        if (!ParseFloat(FormatFloat(f), back) || !SameFloat(f, back))
            Fail("'" + text + "' prints as '" + FormatFloat(f) + "', which does not read back");
    }
    int i;
    if (ParseInt(text, i)) {
        int back;
        if (!ParseInt(std::to_string(i), back) || back != i) Fail("the integer '" + text + "' does not read back");
    }
    int b = -1;
    if (ParseBool(text, b) && b != 0 && b != 1) Fail("'" + text + "' is a boolean " + std::to_string(b));
    try {
        TimeValue t = ParseTime(text, "--time");
        if (std::llabs(static_cast<long long>(t)) > 10000000LL * TICKS_PER_FRAME) Fail("'" + text + "' is too late a time");
    } catch (const InputError&) {
    }
    // Colours and keys are split on commas; the pieces must be the whole text.
    const std::vector<std::string> parts = Split(text, ',');
    std::string joined = parts.at(0);
    for (std::size_t k = 1; k < parts.size(); ++k) joined += "," + parts[k];
    if (joined != text) Fail("'" + text + "' does not split into its own pieces");
}

void FuzzSamples(const std::string& text) {
    for (const std::string& line : Lines(text)) {
        AColor c;
        if (!ParseSampleLine(line, c)) continue;
        AColor back;
        const std::string printed = FormatFloat(c.r) + " " + FormatFloat(c.g) + "\t" + FormatFloat(c.b) + "  " + FormatFloat(c.a);
        if (!ParseSampleLine(printed, back) || !SameFloat(c.r, back.r) || !SameFloat(c.g, back.g) ||
            !SameFloat(c.b, back.b) || !SameFloat(c.a, back.a))
            Fail("the sample '" + line + "' does not read back from '" + printed + "'");
    }
}

// The first line as --size, the others as the words --domain was given. What is accepted is in
// range, and a domain accepted keeps the points of the finest lattice apart.
void FuzzBakeOptions(const std::string& text) {
    std::vector<std::string> lines = Lines(text);
    try {
        const int size = ParseLutSize(lines.at(0), "--size");
        if (size < kMinLutSize || size > kMaxLutSize) Fail("--size '" + lines[0] + "' gave " + std::to_string(size));
    } catch (const InputError&) {
    }
    lines.erase(lines.begin());
    LutDomain d;
    try {
        d = ParseLutDomain(lines, "--domain");
    } catch (const InputError&) {
        return;
    }
    const std::string given = "--domain of " + std::to_string(lines.size()) + " words";
    if (lines.size() != 2 || !std::isfinite(d.lo) || !std::isfinite(d.hi) || !(d.lo < d.hi) ||
        std::fabs(d.lo) > kLutDomainBound || std::fabs(d.hi) > kLutDomainBound)
        Fail(given + " accepted as " + FormatFloat(d.lo) + " to " + FormatFloat(d.hi));
    const int cells = kMaxLutSize - 1;
    float previous = d.lo;
    for (int i = 1; i <= 2 * cells; ++i) {
        // Points and cells' centres, as the bake makes them.
        const float x = static_cast<float>(d.lo + (static_cast<double>(d.hi) - d.lo) * (0.5 * i / cells));
        if (!(x > previous)) Fail(given + ": points of " + FormatFloat(d.lo) + " to " + FormatFloat(d.hi) + " meet");
        previous = x;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    AttachLinkedModule();
    ClassDirectory::Instance().Add(&GetTintrixDesc());
    RegisterHostMaps();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Bytes other than the picks keep the parsers they had before 'b' was added.
    static const char kPicks[] = "smfneb";
    const auto* hit = static_cast<const char*>(std::memchr(kPicks, data[0], 6));
    switch (hit ? *hit : kPicks[data[0] % 5]) {
        case 's': FuzzSettings(text); break;
        case 'm': FuzzSpec(text); break;
        case 'f': FuzzFrames(text); break;
        case 'n': FuzzNumbers(text); break;
        case 'b': FuzzBakeOptions(text); break;
        default: FuzzSamples(text); break;
    }
    return 0;
}
