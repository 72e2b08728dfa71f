/*
 * Keeps a class's block descriptors as plain pointers in the order they were added, finds them by
 * position or id, and builds a new object's blocks from them; the descriptors are not deleted
 * here.
 */
#include "platform/pblock/classdesc2.h"

#include <algorithm>

ClassDesc2::~ClassDesc2() = default;

ParamBlockDesc2* ClassDesc2::GetParamBlockDesc(int i) {
    return i >= 0 && i < NumParamBlockDescs() ? pbDescs_[i] : nullptr;
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDescByID(BlockID id) {
    // When two descriptors share an id, the one added first wins.
    for (ParamBlockDesc2* d : pbDescs_)
        if (d->ID() == id) return d;
    return nullptr;
}

void ClassDesc2::AddParamBlockDesc(ParamBlockDesc2* pbd) { pbDescs_.push_back(pbd); }

void ClassDesc2::RemoveParamBlockDesc(ParamBlockDesc2* pbd) {
    // Drops every occurrence of the pointer; later descriptors move down, so their indices change.
    pbDescs_.erase(std::remove(pbDescs_.begin(), pbDescs_.end(), pbd), pbDescs_.end());
}

void ClassDesc2::MakeAutoParamBlocks(ReferenceMaker* owner) {
    for (ParamBlockDesc2* d : pbDescs_) {
        // Without this flag the owner's reference is left untouched.
        if (!(d->Header().flags & P_AUTO_CONSTRUCT)) continue;
        owner->ReplaceReference(d->Header().ref_no, CreateParameterBlock2(d, owner));
    }
}

void ClassDesc2::InvalidateUI(ParamBlockDesc2* pbd) {
    if (pbd) pbd->InvalidateUI();
}

ParamMap2UserDlgProc* ClassDesc2::GetUserDlgProc(ParamBlockDesc2* pbd) {
    // Null selects the first descriptor; if none is registered, the result is null.
    if (!pbd) pbd = GetParamBlockDesc(0);
    return pbd ? pbd->UserDlgProc() : nullptr;
}

