// Parameter rollouts: the host builds them from a block descriptor and its dialog template, runs the
// bound controls, and calls a user dialog procedure for the rest.
#pragma once
#include "platform/dialogs/dialog.h"
#include "platform/pblock/pblock.h"
#include "platform/core/win32.h"
#pragma GCC visibility push(default)

class IParamMap2;
class ParamMap2UserDlgProc;

// Rollup page flags and categories.
constexpr DWORD APPENDROLL_CLOSED = 1;  // the page is added rolled up
constexpr int ROLLUP_CAT_STANDARD = 4000;

// The material editor's side of one editing: the panel that holds the rollout pages and the time.
class IMtlParams {
public:
    virtual ~IMtlParams() = default;
    // Builds a page from `dlgTemplate` of `hInst` with procedure `dlgProc` (which gets `param` with
    // WM_INITDIALOG) and adds it below the others under `title`; null when it cannot be built.
    virtual HWND AddRollupPage(HINSTANCE hInst, LPCSTR dlgTemplate, DLGPROC dlgProc, LPCSTR title,
                               LPARAM param = 0, DWORD rollupFlags = 0, int category = ROLLUP_CAT_STANDARD) = 0;
    // Takes a page out of the panel and destroys it.
    virtual void DeleteRollupPage(HWND hRollup) = 0;
    virtual TimeValue GetTime() = 0;
};

// A rollout built from a block descriptor: its window, its block and its user dialog procedure.
class IParamMap2 : public ParamMapLink {
public:
    virtual ~IParamMap2() = default;
    IParamMap2* Map() final { return this; }
    virtual HWND GetHWnd() = 0;
    virtual IParamBlock2* GetParamBlock() = 0;
    virtual ParamBlockDesc2* GetDesc() = 0;
    virtual ParamMap2UserDlgProc* GetUserDlgProc() = 0;
    virtual void SetUserDlgProc(ParamMap2UserDlgProc* proc) = 0;
    // Points the rollout at another block of the same descriptor (or at none) and tells the user
    // procedure; the controls show the new values at the next Invalidate.
    void SetParamBlock(IParamBlock2* pb) override = 0;
    // Shows the block's values again, applies the enable lists and lets the user procedure update.
    void Invalidate(ParamID id = -1) override = 0;
    // Caption and tooltip of the control bound to parameter `id`.
    virtual void SetText(ParamID id, const char* text, int tabIndex = 0) = 0;
    virtual void SetTooltip(ParamID id, bool on, const char* text, int tabIndex = 0) = 0;
    // Control `which` of the binding of parameter `id` (for a spinner binding 0 is the edit and 1 the
    // spinner); null when the parameter has no such control.
    virtual HWND GetControl(ParamID id, int which = 0) = 0;
};

class ParamMap2UserDlgProc : public MaxHeapOperators {
public:
    virtual ~ParamMap2UserDlgProc() = default;
    virtual INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    virtual void DeleteThis() = 0;
    virtual void SetThing(ReferenceTarget* m) { (void)m; }
    virtual void Update(TimeValue t, Interval& valid, IParamMap2* map) { (void)t; (void)valid; (void)map; }
    virtual void Update(TimeValue t) { (void)t; }
    virtual void SetParamBlock(IParamBlock2* pb) { (void)pb; }
};

// What the material editor holds while it shows an object's parameters.
class ParamDlg : public MaxHeapOperators {
public:
    virtual ~ParamDlg() = default;
    virtual Class_ID ClassID() = 0;
    // Shows another object of the same class in the same rollouts.
    virtual void SetThing(ReferenceTarget* m) = 0;
    virtual ReferenceTarget* GetThing() = 0;
    virtual void SetTime(TimeValue t) = 0;
    virtual void ReloadDialog() = 0;
    // Closes the rollouts and frees the dialog.
    virtual void DeleteThis() = 0;
    virtual void ActivateDlg(BOOL onOff) { (void)onOff; }
};

// The automatic rollouts of an object's parameter blocks.
class IAutoMParamDlg : public ParamDlg {
public:
    virtual int NumDlgs() = 0;
    virtual IParamMap2* GetMap(int i) = 0;
};

// Builds the rollout of block `pb` (of descriptor `desc`) as a page of `imp`; null when the page
// cannot be built. The rollout binds the controls of the template to the descriptor's parameters.
PLATFORM_API IParamMap2* CreateMParamMap2(ParamBlockDesc2* desc, IParamBlock2* pb, IMtlParams* imp,
                                          HINSTANCE hInst, LPCSTR dlgTemplate, LPCSTR title, DWORD rollupFlags,
                                          ParamMap2UserDlgProc* proc);
// Removes the rollout's page, lets go of its block and tells the user procedure (DeleteThis).
PLATFORM_API void DestroyMParamMap2(IParamMap2* map);
// A dialog for `obj` holding `maps`, which it destroys with itself.
PLATFORM_API IAutoMParamDlg* CreateAutoMParamDlg(ClassDesc2* cd, ReferenceTarget* obj, std::vector<IParamMap2*> maps);
// The block of descriptor `desc` among `obj`'s references; null when it has none.
PLATFORM_API IParamBlock2* FindParamBlock(ReferenceMaker* obj, ParamBlockDesc2* desc);

// Open rollouts: those of a class.
PLATFORM_API int CountParamMaps(ClassDesc2* cd);
PLATFORM_API IParamMap2* GetOpenParamMap(ClassDesc2* cd, int i);

#pragma GCC visibility pop
