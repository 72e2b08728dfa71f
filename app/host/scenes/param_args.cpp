/*
 * Applies NAME=VALUE texts to a map's parameters and slots, and prints parameter values back as
 * text. A value goes from ApplySet to SetParameterText, which parses it and ends in
 * SetConstantValue or SetKeyFrames; a map goes through ApplyMap, which finds the slot and has
 * MakeMapFromSpec build the map. Failures are thrown as InputError beginning with `where`, and the
 * checks run before the block or the slot is changed. Names are matched exactly, and near misses
 * only feed the suggestion at the end of a message.
 */
#include "app/host/scenes/param_args.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include "app/host/input_error.h"
#include "app/host/nearest_name.h"
#include "app/host/numbers.h"
#include "platform/maps/bitmap_map.h"
#include "platform/maps/constant_map.h"
#include "platform/maps/procedural_maps.h"
#include "platform/pblock/classdesc2.h"
#include "platform/core/win32.h"
#include "app/host/plugin_host.h"

namespace {

struct Assignment {
    std::string name, value;
};

Assignment SplitAssignment(const std::string& arg, const std::string& label) {
    auto eq = arg.find('=');
    // Only the first '=' splits, so a value such as a file path may hold more of them. An empty
    // value passes here; an empty name does not.
    if (eq == std::string::npos || eq == 0) throw InputError(label + " " + arg + ": expected NAME=VALUE");
    return {arg.substr(0, eq), arg.substr(eq + 1)};
}

// Written for the two types CheckValue tests, float and integer.
std::string RangeText(const ParamDef& def) {
    if (def.type == TYPE_INT) return std::to_string(def.range_low.i) + " to " + std::to_string(def.range_high.i);
    return FormatFloat(def.range_low.f) + " to " + FormatFloat(def.range_high.f);
}

// The scripting names of the parameters of one kind: maps (true) or values (false).
std::vector<std::string> NamesOf(const ParamBlockDesc2& desc, bool maps) {
    std::vector<std::string> names;
    for (int i = 0; i < desc.Count(); ++i)
        if ((desc.paramdefs(i).type == TYPE_TEXMAP) == maps) names.push_back(desc.paramdefs(i).int_name);
    return names;
}

// Takes exactly three numbers and throws; ParseColour below also takes an alpha and returns false
// instead, because there a colour is only one of the possible forms.
Color ParseColor(const std::string& text, const std::string& where) {
    auto parts = Split(text, ',');
    Color c;
    if (parts.size() != 3 || !ParseFloat(parts[0], c.r) || !ParseFloat(parts[1], c.g) || !ParseFloat(parts[2], c.b))
        throw InputError(where + ": expected a colour R,G,B");
    return c;
}

// One value of the parameter's type, checked against its declared range.
PB2Value ParseValue(const ParamDef& def, const std::string& text, const std::string& where) {
    PB2Value v;
    switch (def.type) {
        case TYPE_FLOAT:
            if (!ParseFloat(text, v.f)) throw InputError(where + ": not a number");
            break;
        case TYPE_INT:
            if (!ParseInt(text, v.i)) throw InputError(where + ": not an integer");
            break;
        case TYPE_BOOL:
            // A boolean is kept in the integer field, which is also where SetConstantValue and
            // DescribeValue read it.
            if (!ParseBool(text, v.i)) throw InputError(where + ": not a boolean (0/1, true/false, on/off)");
            break;
        case TYPE_RGBA:
            v.c = ParseColor(text, where);
            break;
        default:
            throw InputError(where + ": this parameter takes a map; use --map");
    }
    CheckValue(def, v, where);
    return v;
}

}  // namespace

void CheckValue(const ParamDef& def, const PB2Value& v, const std::string& where) {
    if (!def.has_range) return;
    // Written as "not inside" rather than "below or above" so that NaN, which fails both
    // comparisons, is refused too.
    if (def.type == TYPE_FLOAT && !(v.f >= def.range_low.f && v.f <= def.range_high.f))
        throw InputError(where + ": out of range " + RangeText(def));
    if (def.type == TYPE_INT && (v.i < def.range_low.i || v.i > def.range_high.i))
        throw InputError(where + ": out of range " + RangeText(def));
}

namespace {

// Splits at underscores, spaces and hyphens, and runs of them make no empty words: "Hue_- Shift "
// gives "hue" and "shift". The list starts with one empty word, so back() is valid from the first
// character.
std::vector<std::string> LowerWords(const std::string& text) {
    std::vector<std::string> words(1);
    for (char c : text) {
        if (c == '_' || c == ' ' || c == '-') {
            if (!words.back().empty()) words.emplace_back();
        } else {
            words.back() += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (words.back().empty()) words.pop_back();
    return words;
}

// The parameter's label from the module's string table, or an empty string when there is no class
// descriptor, no string id or no such string.
std::string DisplayName(const ParamBlockDesc2& desc, const ParamDef& def) {
    ClassDesc2* cd = desc.ClassDesc();
    char text[256] = {};
    if (!cd || def.local_name == 0 || LoadStringA(cd->HInstance(), static_cast<UINT>(def.local_name), text, sizeof text) <= 0)
        return "";
    return text;
}

}  // namespace

// Tries the scripting names first, by edit distance, and turns to the labels only when none is
// near. `maps` limits both searches to map slots or to values, so the suggestion fits the option
// in use.
std::string SuggestParameter(const ParamBlockDesc2& desc, const std::string& typed, bool maps) {
    const std::string near = NearestName(typed, NamesOf(desc, maps));
    if (!near.empty()) return "; did you mean " + near + "?";
    // A word of the rollout ("saturation", "lightness") rather than a scripting name.
    const std::vector<std::string> wanted = LowerWords(typed);
    // With no words to look for, the test below would hold for each parameter and suggest them
    // all.
    if (wanted.empty()) return "";
    std::string found;
    for (int i = 0; i < desc.Count(); ++i) {
        const ParamDef& def = desc.paramdefs(i);
        if ((def.type == TYPE_TEXMAP) != maps || def.int_name.empty()) continue;
        const std::string display = DisplayName(desc, def);
        const std::vector<std::string> words = LowerWords(display);
        bool all = true;
        // Each typed word must be a whole word of the label, in any order: "shift hue" finds "Hue
        // Shift", but "sat" does not find "Saturation".
        for (const std::string& w : wanted) all = all && std::find(words.begin(), words.end(), w) != words.end();
        if (all) found += (found.empty() ? "" : ", ") + def.int_name + " (\"" + display + "\")";
    }
    return found.empty() ? "" : "; did you mean " + found + "?";
}

const ParamDef& FindParameter(IParamBlock2& pb, const std::string& name, const std::string& where) {
    const ParamDef* def = pb.GetDesc()->FindParamByName(name);
    // The empty name is refused apart from the lookup, since a parameter may have an empty
    // scripting name.
    if (!def || name.empty())
        throw InputError(where + ": no parameter named '" + name + "'" + SuggestParameter(*pb.GetDesc(), name, false));
    return *def;
}

void SetConstantValue(IParamBlock2& pb, const ParamDef& def, const PB2Value& v, const std::string& where) {
    if (def.type == TYPE_TEXMAP) throw InputError(where + ": this parameter takes a map; use --map");
    CheckValue(def, v, where);
    // Keys are removed first so that the parameter ends up constant; DescribeValue, for one,
    // prints keys in preference to the constant.
    if (pb.IsAnimated(def.id)) pb.SetKeys(def.id, {});
    // Integers and booleans share the last branch, because both are held in the integer field.
    BOOL ok = def.type == TYPE_FLOAT  ? pb.SetValue(def.id, 0, v.f)
              : def.type == TYPE_RGBA ? pb.SetValue(def.id, 0, v.c)
                                      : pb.SetValue(def.id, 0, v.i);
    if (!ok) throw InputError(where + ": the parameter block refused the value");
}

// Replaces the parameter's keys with `frames`, which may come in any order. The whole list is
// checked before SetKeys is called, so a bad key leaves the old ones in place.
void SetKeyFrames(IParamBlock2& pb, const ParamDef& def, const std::vector<FrameKey>& frames, const std::string& where) {
    if (!(def.flags & P_ANIMATABLE)) throw InputError(where + ": '" + def.int_name + "' is not animatable, so it takes no keys");
    std::vector<ParamKey> keys;
    keys.reserve(frames.size());
    for (const FrameKey& k : frames) {
        const bool inRange = std::isfinite(k.frame) && std::fabs(k.frame) <= 1.0e7f;
        keys.push_back(ParamKey{inRange ? static_cast<TimeValue>(std::lround(static_cast<double>(k.frame) * TICKS_PER_FRAME)) : 0, k.value});
    }
    // The first key (in the order given) that lands on the tick of an earlier one, found by sorting
    // rather than by comparing every pair, which a long list of keys would wait on.
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // Ties go by position, so within a run of equal ticks each entry after the first is a
        // later repeat. Frames 5, 2, 5, 2 sort to positions 1, 3, 0, 2; the repeats are 3 and 2,
        // and the smaller, 2, is reported.
        return keys[a].t != keys[b].t ? keys[a].t < keys[b].t : a < b;
    });
    // One past the last index means no repeat, a value the loop below does not reach.
    std::size_t repeated = frames.size();
    for (std::size_t i = 1; i < order.size(); ++i)
        if (keys[order[i]].t == keys[order[i - 1]].t) repeated = std::min(repeated, order[i]);
    // Errors in the order of the keys, as a reader of the list meets them.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const FrameKey& k = frames[i];
        if (!std::isfinite(k.frame) || std::fabs(k.frame) > 1.0e7f)
            throw InputError(where + ": key '" + k.key + "' is not VALUE@FRAME");
        if (i == repeated) throw InputError(where + ": two keys at frame " + k.frameText);
        CheckValue(def, k.value, where);
    }
    pb.SetKeys(def.id, std::move(keys));
}

void ApplySet(IParamBlock2& pb, const std::string& arg, const std::string& label) {
    Assignment a = SplitAssignment(arg, label);
    SetParameterText(pb, a.name, a.value, label + " " + arg);
}

// An '@' anywhere in the value makes it a list of keys; without one it is a constant. "0.5@0,1@24"
// sets two keys, at ticks 0 and 3840.
void SetParameterText(IParamBlock2& pb, const std::string& name, const std::string& value, const std::string& where) {
    const ParamDef& def = FindParameter(pb, name, where);
    if (value.find('@') == std::string::npos) {
        SetConstantValue(pb, def, ParseValue(def, value, where), where);
        return;
    }
    // SetKeyFrames makes this test as well; made here, it comes before any complaint about the
    // text of a single key.
    if (!(def.flags & P_ANIMATABLE)) throw InputError(where + ": '" + name + "' is not animatable, so it takes no keys");
    std::vector<FrameKey> frames;
    // A colour has commas of its own, so its keys are parted by semicolons: "1,0,0@0;0,0,1@24".
    for (const std::string& k : Split(value, def.type == TYPE_RGBA ? ';' : ',')) {
        auto at = k.rfind('@');
        float frame;
        if (at == std::string::npos || !ParseFloat(k.substr(at + 1), frame) || !std::isfinite(frame) ||
            std::fabs(frame) > 1.0e7f)
            throw InputError(where + ": key '" + k + "' is not VALUE@FRAME");
        // The key's text and its frame's text travel along so that SetKeyFrames can quote them as
        // typed.
        frames.push_back(FrameKey{frame, ParseValue(def, k.substr(0, at), where), k, k.substr(at + 1)});
    }
    SetKeyFrames(pb, def, frames, where);
}

namespace {

using Params = std::vector<std::string>;

// Uses `rest` whole rather than the split values, so a path may contain colons.
Texmap* MakeBitmap(const std::string& rest, const Params&, const std::string& where) {
    if (rest.empty()) throw InputError(where + ": bitmap needs a file, bitmap:PATH");
    std::string error;
    BitmapMap* m = BitmapMap::Load(rest, error);
    if (!m) throw InputError(where + ": " + error);
    return m;
}

Texmap* MakeChecker(const std::string&, const Params& params, const std::string& where) {
    int n = 8;
    // "checker" alone keeps the default of 8, while "checker:" gives one empty value, which is no
    // integer and is refused.
    if (params.size() > 1 || (params.size() == 1 && (!ParseInt(params[0], n) || n < 1)))
        throw InputError(where + ": expected checker[:N] with N a positive integer");
    auto* m = new CheckerMap();
    if (!m->SetChecks(n)) {
        // The map is still a plain pointer held only here, so it is freed before the throw.
        delete m;
        throw InputError(where + ": checker count out of range 1 to " + std::to_string(CheckerMap::kMaxChecks));
    }
    return m;
}

Texmap* MakeGradient(const std::string&, const Params& params, const std::string& where) {
    if (params.size() > 1 || (params.size() == 1 && params[0] != "u" && params[0] != "v"))
        throw InputError(where + ": expected gradient[:u|v]");
    auto* m = new GradientMap();
    // Without a value the gradient runs along u.
    m->SetAxis(params.empty() || params[0] == "u" ? GradientMap::kAlongU : GradientMap::kAlongV);
    return m;
}

Texmap* MakeNoise(const std::string&, const Params& params, const std::string& where) {
    float scale = 4.0f;
    int seed = 0;
    // The form !(scale > 0) refuses NaN along with zero and negative numbers; the upper limit is
    // left to SetScale.
    if (params.size() > 2 || (params.size() >= 1 && (!ParseFloat(params[0], scale) || !(scale > 0.0f))) ||
        (params.size() == 2 && !ParseInt(params[1], seed)))
        throw InputError(where + ": expected noise[:SCALE[:SEED]] with SCALE above 0");
    auto* m = new NoiseMap();
    if (!m->SetScale(scale)) {
        delete m;
        throw InputError(where + ": noise scale out of range (0, " + FormatFloat(NoiseMap::kMaxScale) + "]");
    }
    // A negative seed is accepted and wraps: -1 becomes 4294967295.
    m->SetSeed(static_cast<std::uint32_t>(seed));
    return m;
}

// The host's maps a SPEC names by kind: KIND or KIND:REST, REST split at ':' into the kind's values.
struct MapKind {
    const char* name;
    const char* form;  // as messages show it
    // Receives the text after the first colon both whole and split, and uses whichever suits the
    // kind.
    Texmap* (*make)(const std::string& rest, const Params& params, const std::string& where);
};
// The one list of kinds: lookup, suggestions and the message listing the accepted forms all read
// it, so a new row reaches all three.
constexpr MapKind kMapKinds[] = {
    {"bitmap", "bitmap:PATH", MakeBitmap},
    {"checker", "checker[:N]", MakeChecker},
    {"gradient", "gradient[:u|v]", MakeGradient},
    {"noise", "noise[:SCALE[:SEED]]", MakeNoise},
};

const MapKind* KindOf(const std::string& spec) {
    const std::string kind = spec.substr(0, spec.find(':'));
    for (const MapKind& k : kMapKinds)
        if (kind == k.name) return &k;
    return nullptr;
}

// With three numbers `c.a` keeps what the caller put there, so callers pass a colour whose alpha
// is 1. After a failure `c` may be partly filled.
bool ParseColour(const std::string& spec, AColor& c) {
    auto parts = Split(spec, ',');
    return (parts.size() == 3 || parts.size() == 4) && ParseFloat(parts[0], c.r) && ParseFloat(parts[1], c.g) &&
           ParseFloat(parts[2], c.b) && (parts.size() == 3 || ParseFloat(parts[3], c.a));
}

}  // namespace

const std::vector<std::string>& MapKinds() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const MapKind& k : kMapKinds) n.emplace_back(k.name);
        return n;
    }();
    return names;
}

std::string NearestMapKind(const std::string& spec) {
    const std::string kind = spec.substr(0, spec.find(':'));
    if (KindOf(spec)) return kind;
    // "chekcer:4" is cut to "chekcer", one swap away from "checker"; the result is empty when no
    // kind is near.
    return NearestName(kind, MapKinds());
}

// Judges the kind or the colour only, not a kind's values: "checker:x" passes here and is refused
// by MakeMapFromSpec.
bool IsMapSpec(const std::string& spec) {
    AColor c(0.0f, 0.0f, 0.0f, 1.0f);
    return KindOf(spec) || ParseColour(spec, c);
}

Texmap* MakeMapFromSpec(const std::string& spec, const std::string& where) {
    if (const MapKind* kind = KindOf(spec)) {
        const auto colon = spec.find(':');
        const std::string rest = colon == std::string::npos ? "" : spec.substr(colon + 1);
        // No colon means no values at all, whereas Split would turn the empty rest into one empty
        // value, which the makers that read values refuse.
        return kind->make(rest, colon == std::string::npos ? Params{} : Split(rest, ':'), where);
    }
    AColor c(0.0f, 0.0f, 0.0f, 1.0f);
    if (ParseColour(spec, c)) return new ConstantMap(c);
    std::string forms = "R,G,B[,A]";
    for (std::size_t i = 0; i < std::size(kMapKinds); ++i)
        forms += std::string(i + 1 == std::size(kMapKinds) ? " or " : ", ") + kMapKinds[i].form;
    // A comma suggests that a colour was meant, so no kind is proposed then.
    const std::string near = spec.find(',') == std::string::npos ? NearestMapKind(spec) : "";
    throw InputError(where + ": expected " + forms + (near.empty() ? "" : "; did you mean " + near + "?"));
}

void ApplyMap(Texmap* tintrix, const std::string& arg, const std::string& label) {
    Assignment a = SplitAssignment(arg, label);
    ApplyMap(tintrix, a.name, a.value, label + " " + arg);
}

static const ParamDef& FindMapSlot(Texmap* tintrix, const std::string& name, const std::string& where) {
    IParamBlock2* pb = tintrix->GetParamBlock(0);
    const ParamDef* def = pb->GetDesc()->FindParamByName(name);
    if (!def || name.empty())
        throw InputError(where + ": no map slot named '" + name + "'" + SuggestParameter(*pb->GetDesc(), name, true));
    // A known name of the wrong type gets its own message, pointing to the option that sets
    // values.
    if (def->type != TYPE_TEXMAP)
        throw InputError(where + ": '" + name + "' is not a map slot; use --set" + DidYouMean(name, NamesOf(*pb->GetDesc(), true)));
    return *def;
}

void ApplyMap(Texmap* tintrix, const std::string& name, const std::string& spec, const std::string& where) {
    const ParamDef& def = FindMapSlot(tintrix, name, where);
    // Built after the slot is found and before it is set: a wrong name creates no map, and a bad
    // spec leaves the slot as it was.
    Texmap* m = MakeMapFromSpec(spec, where);
    // The slot is addressed by the parameter's sub-map number, not by its parameter id.
    SubMaps(tintrix)->SetSubTexmap(def.subtexno, m);
}

// Writes values in the form SetParameterText reads: a float keyed 0.5 at tick 0 and 1 at tick 3840
// becomes "0.5@0,1@24", and a parameter without keys gives its constant alone.
std::string DescribeValue(IParamBlock2& pb, const ParamDef& def) {
    auto one = [&](const PB2Value& v) -> std::string {
        switch (def.type) {
            case TYPE_FLOAT: return FormatFloat(v.f);
            case TYPE_RGBA: return FormatFloat(v.c.r) + "," + FormatFloat(v.c.g) + "," + FormatFloat(v.c.b);
            default: return std::to_string(v.i);
        }
    };
    const auto& keys = pb.GetKeys(def.id);
    if (keys.empty()) return one(pb.GetConstant(def.id));
    std::string out;
    for (const ParamKey& k : keys) {
        if (!out.empty()) out += def.type == TYPE_RGBA ? ";" : ",";
        out += one(k.v) + "@" + FormatFloat(static_cast<float>(k.t) / TICKS_PER_FRAME);
    }
    return out;
}
