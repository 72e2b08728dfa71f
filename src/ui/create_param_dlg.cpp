// What the material editor shows of a map: the automatic parameter rollout, then the About page.
#include "src/host/tintrix_desc.h"
#include "src/map/tintrix.h"
#include "res/resource.h"
#include "src/ui/tx_dlgproc.h"

ParamDlg* Tintrix::CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) {
    IAutoMParamDlg* dlg = GetTintrixDesc().CreateParamDlgs(hwMtlEdit, imp, this);
    // The rollout initialised while the procedure may still have served another map; point it here
    // so that the new buttons carry this map's captions.
    if (TX_DlgProc* proc = GetTXDlgProc()) {
        proc->editedMap = this;
        proc->UpdateMapButtons();
    }
    // The page is left to the material editor, which removes its pages when it stops editing.
    if (imp)
        aboutRollup = imp->AddRollupPage(hInstance, MAKEINTRESOURCE(IDD_ABOUT), AboutDlgProc, "About",
                                         reinterpret_cast<LPARAM>(this), APPENDROLL_CLOSED, ROLLUP_CAT_STANDARD);
    return dlg;
}
