// The rollout half of ClassDesc2: the automatic rollouts built from its block descriptors and the
// open ones. They live with the dialogs so that the blocks and their class descriptor know none.
#include <string>
#include <vector>
#include "platform/dialogs/rollout.h"
#include "platform/pblock/classdesc2.h"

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
