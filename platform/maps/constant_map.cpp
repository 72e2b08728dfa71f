/*
 * Copies a constant map and moves its colour to and from a scene stream through the shared chunk
 * framing; loading replaces the colour only after all four channels were read.
 */
#include "platform/maps/constant_map.h"

#include "platform/maps/map_io.h"

ReferenceTarget* ConstantMap::Clone(RemapDir& remap) {
    auto* m = new ConstantMap(color_);
    BaseClone(this, m, remap);
    return m;
}

IOResult ConstantMap::Save(ISave* isave) {
    return SaveHostMap(this, isave, [this](ISave* s) { return WriteAColor(s, color_); });
}

IOResult ConstantMap::Load(ILoad* iload) {
    return LoadHostMap(this, iload, [this](ILoad* l) {
        AColor c;
        IOResult r = ReadAColor(l, c);
        if (r == IO_OK) color_ = c;
        return r;
    });
}
