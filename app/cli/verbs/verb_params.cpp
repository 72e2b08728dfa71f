// tintrix params: the parameter reference of the loaded module, for people or (--json) for programs.
#include <algorithm>
#include <cstdio>
#include <memory>
#include "app/host/scenes/param_reference.h"
#include "app/host/plugin_host.h"
#include "app/cli/verb_options.h"
#include "app/cli/verbs.h"

namespace {

// Returns the text as a quoted JSON string. Only the quote, the backslash and control characters
// below 0x20 are escaped; other bytes pass through unchanged, so UTF-8 text stays UTF-8.
std::string Json(const std::string& s) {
    std::string out = "\"";
    // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative, pass
    // the test for < 0x20 and be escaped as control characters.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A value of the parameter's type, as text for people or as JSON.
std::string ValueText(const ParamDef& def, const PB2Value& v, bool json) {
    // The type decides which member of the value is read, so def must be the definition that v
    // belongs to.
    switch (def.type) {
        case TYPE_FLOAT: return FormatFloat(v.f);
        case TYPE_INT: return std::to_string(v.i);
        // JSON gets a real boolean, with any non-zero value as true; the text form shows the
        // stored integer.
        case TYPE_BOOL: return json ? (v.i ? "true" : "false") : std::to_string(v.i);
        case TYPE_RGBA: {
            // Three channels are written and no alpha: 1,0.5,0 as text, the same in brackets as a
            // JSON array.
            std::string c = FormatFloat(v.c.r) + "," + FormatFloat(v.c.g) + "," + FormatFloat(v.c.b);
            return json ? "[" + c + "]" : c;
        }
        // Other types have no printable value here. JSON still needs a token after the key, hence
        // null and not an empty string.
        default: return json ? "null" : "";
    }
}

// Joins the ids with the caller's separator: ids 7 and 8 give 7/8 in the text listing and 7, 8
// inside the JSON array. A parameter without controls gives an empty string.
std::string ControlIds(const ParamDef& def, const char* sep) {
    std::string ids;
    for (int id : def.ui.ctrlIds) ids += (ids.empty() ? "" : sep) + std::to_string(id);
    return ids;
}

// Writes one line per parameter, leaving out the parts a parameter does not have, so the columns
// line up only as far as the name. PrintJson, by contrast, keeps a fixed set of keys.
void PrintText(const ParamReference& ref) {
    std::printf("parameters (%zu, in block order; values in the units shown):\n", ref.params.size());
    for (const ParamInfo& p : ref.params) {
        const ParamDef& d = *p.def;
        std::string name = d.int_name.empty() ? std::string("(unnamed)") : d.int_name;
        // Pads short names to 16 columns. The max keeps resize from cutting a longer name.
        name.resize(std::max<std::size_t>(name.size(), 16), ' ');
        std::string line = "  " + name + "  " + TypeName(d);
        // The unit is shown for floats only; the JSON form gives it for every type.
        if (d.type == TYPE_FLOAT) line += std::string(" ") + UnitName(d);
        if (d.has_range)
            line += "  range " + ValueText(d, d.range_low, false) + " to " + ValueText(d, d.range_high, false);
        if (d.has_default) line += "  default " + ValueText(d, d.def, false);
        if (d.type == TYPE_INT && p.channelSelector) line += " (channel source)";
        line += (d.flags & P_ANIMATABLE) ? "  animatable" : "  not animatable";
        line += std::string("  ") + ControlName(p);
        // A colour or spinner may be served by several controls, so the ids are joined with a
        // slash.
        if (!d.ui.ctrlIds.empty()) line += " " + ControlIds(d, "/");
        if (d.type == TYPE_TEXMAP) line += "  slot " + std::to_string(d.subtexno) + " \"" + p.slotName + "\"";
        if (!p.display.empty()) line += "  \"" + p.display + "\"";
        if (!p.description.empty()) line += "  " + p.description;
        std::printf("%s\n", line.c_str());
    }
    std::printf("channel sources (the value of red_chan, green_chan, blue_chan, alpha_chan):\n");
    // One index runs through both lists, so channelDescriptions must have at least as many entries
    // as channelSources. The printed index is the number a channel parameter takes as its value.
    for (std::size_t i = 0; i < ref.channelSources.size(); ++i) {
        std::string name = ref.channelSources[i];
        name.resize(std::max<std::size_t>(name.size(), 10), ' ');
        std::printf("  %2zu  %s  %s\n", i, name.c_str(), ref.channelDescriptions[i].c_str());
    }
}

// The document is written piece by piece, one parameter to a line, so brackets and commas are
// placed by hand. Free text must go through Json; numbers and the output of ValueText are inserted
// as they are.
void PrintJson(const ParamReference& ref) {
    // The layout's own version: a reader can tell a later layout from this one.
    std::printf("{\n  \"document\": \"tintrix params\",\n  \"layout\": 1,\n  \"parameters\": [\n");
    for (std::size_t i = 0; i < ref.params.size(); ++i) {
        const ParamInfo& p = ref.params[i];
        const ParamDef& d = *p.def;
        std::string o = "    {\"index\": " + std::to_string(i) + ", \"id\": " + std::to_string(d.id) +
                        ", \"name\": " + Json(d.int_name) + ", \"display_name\": " + Json(p.display) +
                        ", \"type\": " + Json(TypeName(d)) + ", \"unit\": " + Json(UnitName(d));
        // A missing range or default is written as null and its key kept, so a reader finds the
        // same keys in each entry. Only slot and slot_name depend on the type.
        o += ", \"range\": " + (d.has_range ? "[" + ValueText(d, d.range_low, true) + ", " +
                                                  ValueText(d, d.range_high, true) + "]"
                                            : std::string("null"));
        o += ", \"default\": " + (d.has_default ? ValueText(d, d.def, true) : std::string("null"));
        o += std::string(", \"animatable\": ") + ((d.flags & P_ANIMATABLE) ? "true" : "false");
        // The ids are bare numbers in an array; without controls the array is empty, which is
        // still valid JSON.
        o += ", \"control\": " + Json(ControlName(p)) + ", \"control_ids\": [" + ControlIds(d, ", ") + "]";
        o += std::string(", \"channel_selector\": ") + (p.channelSelector ? "true" : "false");
        if (d.type == TYPE_TEXMAP)
            o += ", \"slot\": " + std::to_string(d.subtexno) + ", \"slot_name\": " + Json(p.slotName);
        o += ", \"description\": " + Json(p.description);
        // JSON allows no comma after the last element, so the last entry closes without one. The
        // comparison uses i + 1 because size() - 1 would wrap around for an empty list.
        o += i + 1 < ref.params.size() ? "},\n" : "}\n";
        // The entry is finished text that may contain a percent sign, so it must not be used as a
        // printf format.
        std::fputs(o.c_str(), stdout);
    }
    std::printf("  ],\n  \"channel_sources\": [\n");
    for (std::size_t i = 0; i < ref.channelSources.size(); ++i)
        std::printf("    {\"index\": %zu, \"name\": %s, \"description\": %s}%s\n", i,
                    Json(ref.channelSources[i]).c_str(), Json(ref.channelDescriptions[i]).c_str(),
                    i + 1 < ref.channelSources.size() ? "," : "");
    std::printf("  ]\n}\n");
}

struct ParamsOptions {
    bool json = false;
};

// The options of `tintrix params`, in the order its help lists them.
constexpr OptionRow kParamsOptions[] = {
    {"--json", "", Takes::Flag, "the same as one JSON document: {\"parameters\": [...], \"channel_sources\": [...]}",
     Into<&ParamsOptions::json>()},
};

// The closure shares ownership of the options, which the parser fills only after this function has
// returned.
VerbRun DeclareParams(CLI::App& app) {
    auto o = std::make_shared<ParamsOptions>();
    DeclareRows(app, kParamsOptions, {*o});
    return [o](const GlobalOptions& global) {
        // The host comes first so that the module is still loaded while the reference taken from
        // it is printed.
        PluginHost host(global.pluginDir);
        const ParamReference ref = DescribeParameters(host);
        if (o->json) PrintJson(ref);
        else PrintText(ref);
        return 0;
    };
}

}  // namespace

const Verb kParamsVerb = {"params", "list the parameters with units, ranges and defaults, and the channel sources",
    "usage: tintrix params", 0,
    "Lists every parameter of the map's block in block order: scripting name, type, unit (percent,\n"
    "degrees or plain), range, default, animatable or not, its rollout control and its display name;\n"
    "for a map slot its slot number and name. Then the sixteen channel sources by index, the values\n"
    "of red_chan, green_chan, blue_chan and alpha_chan. --set and scene files take values in these units.\n",
    kParamsOptions, 11, DeclareParams};
