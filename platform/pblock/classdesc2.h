// The class descriptor of classes whose values live in parameter blocks: it keeps the class's
// block descriptors, builds their blocks for a new object and opens their automatic rollouts.
#pragma once
#include <vector>
#include "platform/core/classdesc.h"
#include "platform/pblock/pblock.h"
#pragma GCC visibility push(default)

// Adds the registry of parameter-block descriptors and the automatic rollouts made from them.
class ClassDesc2 : public ClassDesc {
public:
    ~ClassDesc2() override;
    int NumParamBlockDescs() override { return static_cast<int>(pbDescs_.size()); }
    ParamBlockDesc2* GetParamBlockDesc(int i) override;
    ParamBlockDesc2* GetParamBlockDescByID(BlockID id) override;
    void AddParamBlockDesc(ParamBlockDesc2* pbd) override;
    void RemoveParamBlockDesc(ParamBlockDesc2* pbd);
    // Builds every auto-constructed block of this class for `owner`, each as the owner's reference
    // given by its descriptor.
    void MakeAutoParamBlocks(ReferenceMaker* owner) override;
    void InvalidateUI(ParamBlockDesc2* pbd) override;
    // The rollout members below are defined with the dialogs (dialogs/classdesc2_rollouts.cpp).
    // Builds the automatic rollouts of `obj`'s blocks in the material editor session `imp`: for each
    // descriptor with P_AUTO_UI, a page from its template under its title, with its user procedure.
    virtual IAutoMParamDlg* CreateParamDlgs(HWND hwMtlEdit, IMtlParams* imp, ReferenceTarget* obj);
    // The open rollouts of this class's blocks.
    int NumParamMaps() override;
    IParamMap2* GetParamMap(int i) override;
    using ClassDesc::GetParamMap;
    // Gives the descriptor's rollouts, open and to come, another user dialog procedure.
    BOOL SetUserDlgProc(ParamBlockDesc2* pbd, MapID mapId, ParamMap2UserDlgProc* proc);
    BOOL SetUserDlgProc(ParamBlockDesc2* pbd, ParamMap2UserDlgProc* proc = nullptr) override {
        return SetUserDlgProc(pbd, 0, proc);
    }
    ParamMap2UserDlgProc* GetUserDlgProc(ParamBlockDesc2* pbd = nullptr) override;

private:
    std::vector<ParamBlockDesc2*> pbDescs_;
};

#pragma GCC visibility pop
