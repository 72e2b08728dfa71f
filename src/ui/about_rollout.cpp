// The About page: the module's version line over the credits of template 103.
#include <cstdio>
#include <string>
#include "src/host/tintrix_desc.h"
#include "platform/core/version.h"
#include "res/resource.h"
#include "src/ui/tx_dlgproc.h"

namespace {

// The class name, a blank, the file version and a trailing blank: "Tintrix 3.4.105.14 ".
std::string VersionText() {
    const char* name = GetString(IDS_CLASS_NAME);
    std::string text = name ? name : "";
    text += ' ';
    WORD v[4] = {0, 0, 0, 0};
    if (GetModuleFileVersion(hInstance, v)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%u.%u.%u.%u ", unsigned{v[0]}, unsigned{v[1]}, unsigned{v[2]}, unsigned{v[3]});
        text += buf;
    }
    return text;
}

}  // namespace

INT_PTR AboutDlgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    // The page's map, kept from WM_INITDIALOG on; nothing on the page needs it yet.
    (void)GetWindowLongPtrA(hWnd, GWLP_USERDATA);
    switch (msg) {
        case WM_INITDIALOG:
            SetWindowLongPtrA(hWnd, GWLP_USERDATA, lParam);
            SetDlgItemTextA(hWnd, IDC_ABOUT_VERSION, VersionText().c_str());
            return TRUE;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            // The page is not a handle for dragging the panel; the mouse does nothing here.
            return FALSE;
        default:
            return FALSE;
    }
}
