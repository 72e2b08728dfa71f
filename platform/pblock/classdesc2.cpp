#include "platform/pblock/classdesc2.h"

#include <algorithm>
#include <string>
#include "platform/dialogs/rollout.h"

ClassDesc2::~ClassDesc2() = default;

ParamBlockDesc2* ClassDesc2::GetParamBlockDesc(int i) {
    return i >= 0 && i < NumParamBlockDescs() ? pbDescs_[i] : nullptr;
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDescByID(BlockID id) {
    for (ParamBlockDesc2* d : pbDescs_)
        if (d->ID() == id) return d;
    return nullptr;
}

void ClassDesc2::AddParamBlockDesc(ParamBlockDesc2* pbd) { pbDescs_.push_back(pbd); }

void ClassDesc2::RemoveParamBlockDesc(ParamBlockDesc2* pbd) {
    pbDescs_.erase(std::remove(pbDescs_.begin(), pbDescs_.end(), pbd), pbDescs_.end());
}

void ClassDesc2::MakeAutoParamBlocks(ReferenceMaker* owner) {
    for (ParamBlockDesc2* d : pbDescs_) {
        if (!(d->Header().flags & P_AUTO_CONSTRUCT)) continue;
        owner->ReplaceReference(d->Header().ref_no, CreateParameterBlock2(d, owner));
    }
}

void ClassDesc2::InvalidateUI(ParamBlockDesc2* pbd) {
    if (pbd) pbd->InvalidateUI();
}

IAutoMParamDlg* ClassDesc2::CreateParamDlgs(HWND hwMtlEdit, IMtlParams* imp, ReferenceTarget* obj) {
    (void)hwMtlEdit;  // the pages go into the panel of `imp`
    if (!imp || !obj) return nullptr;
    std::vector<IParamMap2*> maps;
    for (ParamBlockDesc2* d : pbDescs_) {
        const ParamBlockHeader& h = d->Header();
        if (!(h.flags & P_AUTO_UI)) continue;
        IParamBlock2* pb = FindParamBlock(obj, d);
        if (!pb) continue;
        const char* title = GetRsrcString(h.title);
        std::string titleText = title ? title : "";
        if (IParamMap2* m = CreateMParamMap2(d, pb, imp, HInstance(), MAKEINTRESOURCE(h.dlg_template),
                                             titleText.c_str(), static_cast<DWORD>(h.rollup_flags), d->UserDlgProc()))
            maps.push_back(m);
    }
    return CreateAutoMParamDlg(this, obj, std::move(maps));
}

int ClassDesc2::NumParamMaps() { return CountParamMaps(this); }

IParamMap2* ClassDesc2::GetParamMap(int i) { return GetOpenParamMap(this, i); }

BOOL ClassDesc2::SetUserDlgProc(ParamBlockDesc2* pbd, MapID mapId, ParamMap2UserDlgProc* proc) {
    if (!pbd || mapId != 0) return FALSE;
    pbd->SetUserDlgProc(proc);
    for (int i = 0; IParamMap2* m = GetOpenParamMap(this, i); ++i)
        if (m->GetDesc() == pbd) m->SetUserDlgProc(proc);
    return TRUE;
}

ParamMap2UserDlgProc* ClassDesc2::GetUserDlgProc(ParamBlockDesc2* pbd) {
    if (!pbd) pbd = GetParamBlockDesc(0);
    return pbd ? pbd->UserDlgProc() : nullptr;
}

