/*
 * Gathers a description of the map's parameters by making a live instance and questioning it, then
 * turns types, units, controls and channel values into words. DescribeParameters does the
 * gathering in one pass over the block and one reading of the rollout; the naming functions need
 * only its results and no live map.
 */
#include "app/host/scenes/param_reference.h"

#include <algorithm>

#include "app/host/scenes/param_descriptions.h"
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/mtl_params.h"
#include "platform/core/win32.h"
#include "app/host/plugin_host.h"
#include "app/host/scenes/scene_io.h"

namespace {

// Text longer than the buffer is cut to 511 characters plus the terminator; an id with no string
// gives an empty result.
std::string LoadText(HINSTANCE module, int id) {
    char buf[512] = {};
    return LoadStringA(module, static_cast<UINT>(id), buf, static_cast<int>(sizeof buf)) > 0 ? buf : "";
}

// The items of the first list box on the map's rollout pages: the channel selectors' list.
std::vector<std::string> ChannelListOfRollout(Texmap* map) {
    MtlEditorSession session;
    session.Edit(map);
    std::vector<std::string> items;
    // The empty() test keeps the first combo box that has items: later ones are skipped, and a
    // combo box with no items does not end the search. The list is copied out before the session
    // closes.
    for (const RollupPage& p : session.Pages())
        for (const auto& child : p.hwnd->children)
            if (items.empty() && GetControlKind(child.get()) == ControlKind::ComboBox) items = child->items;
    session.Close();
    return items;
}

}  // namespace

ParamReference DescribeParameters(PluginHost& host) {
    ParamReference ref;
    // The scene must outlive the rollout reading below, which still uses its map.
    Scene scene(host.CreateTintrix());
    Texmap* map = scene.Map();
    ParamBlockDesc2& desc = *map->GetParamBlock(0)->GetDesc();
    HINSTANCE module = host.Module().Instance();
    for (int i = 0; i < desc.Count(); ++i) {
        ParamInfo p;
        // Points into the block's descriptor instead of copying it, so the entry relies on the
        // descriptor outlasting this function's scene.
        p.def = &desc.paramdefs(i);
        p.display = LoadText(module, p.def->local_name);
        if (p.def->type == TYPE_TEXMAP) p.slotName = SubMaps(map)->GetSubTexmapSlotName(p.def->subtexno);
        // The block's integers are its channel selectors; they have no control of their own, since
        // the rollout fills and reads their lists itself.
        p.channelSelector = p.def->type == TYPE_INT;
        const char* description = DescribeParameter(p.def->int_name);
        p.description = description ? description : "";
        ref.params.push_back(p);
    }
    ref.channelSources = ChannelListOfRollout(map);
    for (std::size_t i = 0; i < ref.channelSources.size(); ++i) {
        const char* description = DescribeChannelSource(ref.channelSources[i]);
        ref.channelDescriptions.emplace_back(description ? description : "");
    }
    return ref;
}

const char* TypeName(const ParamDef& def) {
    switch (def.type) {
        case TYPE_FLOAT: return "float";
        case TYPE_INT: return "integer";
        case TYPE_BOOL: return "boolean";
        case TYPE_RGBA: return "colour";
        case TYPE_POINT3: return "point";
        case TYPE_TEXMAP: return "map";
    }
    return "unknown";
}

const char* UnitName(const ParamDef& def) {
    switch (def.dim) {
        case stdPercentDim: return "percent";
        case stdAngleDegDim: return "degrees";
        default: return "plain";
    }
}

const char* ControlName(const ParamInfo& p) {
    switch (p.def->ui.type) {
        case TYPE_SPINNER: return "spinner";
        case TYPE_SINGLECHEKBOX: return "check box";
        case TYPE_COLORSWATCH: return "colour swatch";
        case TYPE_TEXMAPBUTTON: return "map button";
        default: return p.channelSelector ? "list" : "none";
    }
}

std::string NameChannelValue(const ParamReference& ref, int value) {
    std::string text = std::to_string(value);
    const int count = static_cast<int>(ref.channelSources.size());
    // The selectors' range ends one past the last source, which reads as the last; a stored value
    // outside the range names nothing.
    if (value < 0 || value > count || count == 0) return text;
    // Only the name is clamped, not the number: with sixteen sources, 16 gives "16" with the
    // sixteenth name, while 17 has already returned as a bare "17".
    return text + " (" + ref.channelSources[static_cast<std::size_t>(std::min(value, count - 1))] + ")";
}
