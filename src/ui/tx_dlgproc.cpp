#include "ui/tx_dlgproc.h"

#include <new>
#include "map/tintrix.h"

static TX_DlgProc* theDlgProc = nullptr;

TX_DlgProc* GetTXDlgProc() {
    if (!theDlgProc) theDlgProc = new (std::nothrow) TX_DlgProc();
    return theDlgProc;
}

INT_PTR TX_DlgProc::DlgProc(TimeValue, IParamMap2*, HWND, UINT, WPARAM, LPARAM) { return FALSE; }

void TX_DlgProc::SetThing(ReferenceTarget* m) {
    editedMap = dynamic_cast<Tintrix*>(m);
    UpdateMapButtons();
}

void TX_DlgProc::Update(TimeValue, Interval&, IParamMap2* map) { UpdateUI(FALSE, map); }

void TX_DlgProc::SetParamBlock(IParamBlock2* pb) {
    editedMap = pb ? dynamic_cast<Tintrix*>(pb->GetOwner()) : nullptr;
}

void TX_DlgProc::UpdateUI(BOOL, IParamMap2*) {}

void TX_DlgProc::UpdateMapButtons() {}
