// The dialog procedure of the parameter rollout: channel lists, stage enabling, map-button captions
// and the Reset button. One object serves every Tintrix rollout.
#pragma once
#include "platform/dialogs/rollout.h"

class Tintrix;

class TX_DlgProc : public ParamMap2UserDlgProc {
public:
    Tintrix* editedMap = nullptr;

    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    // The object outlives every rollout; letting go of one only forgets the map.
    void DeleteThis() override { editedMap = nullptr; }
    void SetThing(ReferenceTarget* m) override;
    void Update(TimeValue t, Interval& valid, IParamMap2* map) override;
    void Update(TimeValue t) override { (void)t; }
    void SetParamBlock(IParamBlock2* pb) override;

    // Fills the channel lists (when `init`), selects the channels, relabels the map buttons and
    // enables each stage's group box and labels with its switch.
    void UpdateUI(BOOL init, IParamMap2* map);
    // Captions and tooltips of the eighteen modulation-map buttons of the edited map's open rollout.
    void UpdateMapButtons();
};

// The single instance, made on the first call; null if it cannot be allocated (the next call retries).
TX_DlgProc* GetTXDlgProc();

// The window procedure of the About page.
INT_PTR AboutDlgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
