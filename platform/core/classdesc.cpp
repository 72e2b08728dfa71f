/*
 * Supplies the shared defaults of class descriptors and the single directory that finds them by
 * identity or by name. Lookups walk the list in order of registration, so the first of two
 * matching descriptors answers.
 */
#include "platform/core/classdesc.h"

#include <algorithm>
#include <cstring>
#include <string>

const char* const TEXMAP_CAT_COLMOD = "Color Mods";

ClassDesc::~ClassDesc() = default;
IOResult ClassDesc::Save(ISave*) { return IO_OK; }
IOResult ClassDesc::Load(ILoad*) { return IO_OK; }

const char* ClassDesc::GetRsrcString(INT_PTR id) {
    static char buf[256];
    // The one static buffer serves every descriptor and holds at most 255 characters. A missing
    // string and an empty one both copy 0 characters, so both give null.
    return LoadStringA(HInstance(), static_cast<UINT>(id), buf, sizeof buf) ? buf : nullptr;
}

ClassDirectory& ClassDirectory::Instance() {
    static ClassDirectory dir;
    return dir;
}

void ClassDirectory::Add(ClassDesc* cd) {
    if (std::find(classes_.begin(), classes_.end(), cd) == classes_.end()) classes_.push_back(cd);
}

void ClassDirectory::Remove(ClassDesc* cd) {
    classes_.erase(std::remove(classes_.begin(), classes_.end(), cd), classes_.end());
}

ClassDesc* ClassDirectory::Find(SClass_ID super, const Class_ID& id) const {
    for (ClassDesc* cd : classes_)
        if (cd->SuperClassID() == super && cd->ClassID() == id) return cd;
    return nullptr;
}

ClassDesc* ClassDirectory::FindByName(const char* name) const {
    for (ClassDesc* cd : classes_) {
        const char* n = cd->ClassName();
        if (n && name && std::strcmp(n, name) == 0) return cd;
    }
    return nullptr;
}
