/*
 * Creates a map through the plug-in host just to read the description of its parameter block 0,
 * copies the named parameters into entries, and deletes the map again.
 */
#include "param_reference.h"

#include "platform/win32.h"
#include "plugin_host.h"

std::vector<ParamEntry> ParamReference(const PluginHost& host) {
    Texmap* map = host.CreateTintrix();
    const ParamBlockDesc2& desc = *map->GetParamBlock(0)->GetDesc();
    std::vector<ParamEntry> entries;
    for (int i = 0; i < desc.Count(); ++i) {
        const ParamDef& d = desc.paramdefs(i);
        // Unnamed parameters are skipped, so an entry's position in the result can differ from its
        // index in the block.
        if (d.int_name.empty()) continue;
        ParamEntry e;
        e.name = d.int_name;
        char text[256] = {};
        // Without a string resource, or when loading it fails, the display name stays empty.
        if (d.local_name && LoadStringA(host.ModuleInstance(), static_cast<UINT>(d.local_name), text, sizeof text) > 0)
            e.displayName = text;
        e.type = d.type;
        e.animatable = (d.flags & P_ANIMATABLE) != 0;
        e.hasRange = d.has_range;
        e.hasDefault = d.has_default;
        e.low = d.range_low;
        e.high = d.range_high;
        e.def = d.def;
        e.slot = d.type == TYPE_TEXMAP ? d.subtexno : -1;
        entries.push_back(e);
    }
    // `desc` was reached through the map, so the map is deleted only after the loop.
    map->DeleteMe();
    return entries;
}

const char* ParamTypeName(ParamType2 type) {
    switch (type) {
        case TYPE_FLOAT: return "float";
        case TYPE_INT: return "int";
        case TYPE_BOOL: return "bool";
        case TYPE_RGBA: return "color";
        case TYPE_TEXMAP: return "map";
        default: return "other";
    }
}
