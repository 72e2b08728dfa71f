// Parameter rollouts: the host builds them from a block descriptor and its dialog template, runs the
// bound controls, and calls a user dialog procedure for the rest.
#pragma once
#include "platform/pblock.h"
#include "platform/win32.h"
#pragma GCC visibility push(default)

class IParamMap2;
class ParamMap2UserDlgProc;

// A rollout built from a block descriptor: its window, its block and its user dialog procedure.
class IParamMap2 {
public:
    virtual ~IParamMap2() = default;
    virtual HWND GetHWnd() = 0;
    virtual IParamBlock2* GetParamBlock() = 0;
    virtual ParamMap2UserDlgProc* GetUserDlgProc() = 0;
    // Caption and tooltip of the control bound to parameter `id`.
    virtual void SetText(ParamID id, const char* text, int tabIndex = 0) = 0;
    virtual void SetTooltip(ParamID id, bool on, const char* text, int tabIndex = 0) = 0;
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

#pragma GCC visibility pop
