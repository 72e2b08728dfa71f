/*
 * Keeps both ends of each reference in step: the maker's slot and the target's list of dependents.
 * Dropping and deleting all come down to ReplaceReference, which deletes a target when its last
 * dependent leaves, and that deletion releases the target's own references in turn. Change
 * messages travel the other way, from a target up through its dependents.
 */
#include "platform/core/ref.h"

#include <algorithm>
#include <cstdlib>

void* MaxHeapOperators::operator new(std::size_t size) {
    // malloc(0) may return null, which would look like a lack of memory.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void* MaxHeapOperators::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size ? size : 1);
}
void MaxHeapOperators::operator delete(void* p) noexcept { std::free(p); }
void MaxHeapOperators::operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

static void RemoveDependent(ReferenceTarget* target, ReferenceMaker* maker,
                            std::vector<ReferenceMaker*>& deps) {
    // Erases one entry only. A maker holding the target in two slots is listed twice, and the
    // other slot must keep it alive.
    auto it = std::find(deps.begin(), deps.end(), maker);
    if (it != deps.end()) deps.erase(it);
    target->RefDeleted(maker);
}

RefResult ReferenceMaker::ReplaceReference(int which, RefTargetHandle target, BOOL deleteOld) {
    if (which < 0 || which >= NumRefs()) return REF_FAIL;
    RefTargetHandle old = GetReference(which);
    if (old == target) return REF_SUCCEED;
    if (target) {
        // The new target is hooked up before the old one goes. When a map is replaced by its own
        // sub-map, deleting the map drops one of the sub-map's two dependents, and this entry
        // keeps it alive.
        target->dependents_.push_back(this);
        target->RefAdded(this);
    }
    // The slot must stop pointing at the old target before that may be deleted below.
    SetReference(which, target);
    if (old) {
        RemoveDependent(old, this, old->dependents_);
        if (deleteOld && old->dependents_.empty()) old->DeleteMe();
    }
    return REF_SUCCEED;
}

RefResult ReferenceMaker::DeleteReference(int which) { return ReplaceReference(which, nullptr, TRUE); }

RefResult ReferenceMaker::DeleteAllRefsFromMe() {
    for (int i = 0; i < NumRefs(); ++i) DeleteReference(i);
    return REF_SUCCEED;
}

void ReferenceMaker::DeleteMe() {
    // Must come before DeleteThis, because targets keep plain pointers to this object in their
    // dependents.
    DeleteAllRefsFromMe();
    DeleteThis();
}

ReferenceTarget::~ReferenceTarget() = default;

RefResult ReferenceTarget::NotifyDependents(Interval changeInt, PartID partID, RefMessage message,
                                            SClass_ID sclass, BOOL propagate, RefTargetHandle hTarg) {
    RefTargetHandle sender = hTarg ? hTarg : this;
    // A dependent may drop its reference while it is told, so walk a copy.
    std::vector<ReferenceMaker*> deps = dependents_;
    for (ReferenceMaker* dep : deps) {
        if (sclass != NOTIFY_ALL && dep->SuperClassID() != sclass) continue;
        // NotifyRefChanged can alter the part, so each dependent gets a fresh copy, and a change
        // affects only the path above that dependent.
        PartID part = partID;
        RefResult r = dep->NotifyRefChanged(changeInt, sender, part, message);
        if (r == REF_STOP || !propagate || !dep->IsRefTarget()) continue;
        // The class filter applies to direct dependents only. No target is passed on, so at the
        // next level dep itself is the sender.
        static_cast<ReferenceTarget*>(dep)->NotifyDependents(changeInt, part, message, NOTIFY_ALL, propagate);
    }
    return REF_SUCCEED;
}

void ReferenceTarget::BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap) {
    if (from && to) remap.AddEntry(from, to);
}

RefTargetHandle RemapDir::CloneRef(RefTargetHandle oldTarget) {
    if (!oldTarget) return nullptr;
    if (RefTargetHandle done = FindMapping(oldTarget)) return done;
    RefTargetHandle copy = oldTarget->Clone(*this);
    // A failed clone is not recorded, so a later request for the same target tries again.
    if (copy) AddEntry(oldTarget, copy);
    return copy;
}

RefTargetHandle RemapDir::FindMapping(RefTargetHandle from) {
    auto it = map_.find(from);
    return it == map_.end() ? nullptr : it->second;
}

void RemapDir::AddEntry(RefTargetHandle from, RefTargetHandle to) { map_[from] = to; }
