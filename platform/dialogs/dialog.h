// Windows and dialogs: a dialog page made from a template is a window with one child window per
// control. Every window is plain state that anyone may read (a front end draws it); procedures
// change it through the Win32 calls below, and a person's actions reach the page's procedure as
// the messages Windows would send for them (see "User actions").
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "platform/core/color.h"
#include "platform/core/resources.h"
#include "platform/core/win32.h"
#pragma GCC visibility push(default)

class Texmap;

using DLGPROC = INT_PTR (*)(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Window messages.
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_USER = 0x0400;

// Buttons: notification code, messages and check states.
constexpr WORD BN_CLICKED = 0;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;
constexpr DWORD BS_CHECKBOX = 0x00000002;
constexpr DWORD BS_DEFPUSHBUTTON = 0x00000001;

// Combo boxes: notification code and messages.
constexpr WORD CBN_SELCHANGE = 1;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr LRESULT CB_OKAY = 0;
constexpr LRESULT CB_ERR = -1;

// Notifications of the host's custom controls to their page. wParam carries the control id in its
// low word, lParam the control's window (the dropped map for CC_TEXMAP_DROP).
constexpr UINT WM_CUSTEDIT_ENTER = WM_USER + 0x0685;  // an edit's text was entered
constexpr UINT CC_SPINNER_CHANGE = WM_USER + 0x0600;  // a spinner took a new value
constexpr UINT CC_COLOR_CHANGE = WM_USER + 0x0603;    // a swatch took a new colour
constexpr UINT CC_TEXMAP_DROP = WM_USER + 0x0610;     // a map was dropped on a map button (DropMap)

// Window data.
constexpr int GWLP_USERDATA = -21;
constexpr int DWLP_USER = 16;  // the dialog's own slot, for the procedure that runs the page

// Message boxes: button sets, icons and answers.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

constexpr DWORD WS_DISABLED = 0x08000000;

// A window: a dialog page, a control on it, or a host window such as the material editor.
// Controls are owned by their page and die with it; pages and host windows live until
// DestroyWindow.
struct HWND__ {
    // From the template
    int id = 0;
    std::string windowClass;  // "#32770" for a dialog page
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;  // dialog units, from the page's top-left corner

    // What the control shows
    bool enabled = true;
    std::string text;  // caption; the text of an edit
    std::string tooltip;
    bool tooltipOn = false;
    int check = BST_UNCHECKED;         // check boxes
    std::vector<std::string> items;    // combo boxes: the list
    int curSel = -1;                   // combo boxes: the selected item, -1 for none
    float value = 0.0f;                // spinners
    float minValue = 0.0f, maxValue = 0.0f, scale = 0.0f;
    Color color;                       // swatches

    // Window data and relations
    LONG_PTR userData = 0;  // GWLP_USERDATA
    LONG_PTR dlgUser = 0;   // DWLP_USER
    DLGPROC dlgProc = nullptr;
    HWND parent = nullptr;  // the page of a control; the owner of a page
    std::vector<std::unique_ptr<HWND__>> children;
};

// What a control is, from its window class and style.
enum class ControlKind {
    Page,
    Swatch,
    MapButton,
    Edit,
    Spinner,
    CheckBox,
    PushButton,
    GroupBox,
    ComboBox,
    LabelLeft,
    LabelRight,
    LabelCenter,
    Other,
};
PLATFORM_API ControlKind GetControlKind(HWND hWnd);
// "swatch", "map button", "edit", "spinner", "check box", "push button", "group box", "combo box",
// "label left", "label right", "label center", "page", "window".
PLATFORM_API const char* ControlKindName(ControlKind kind);

// Builds a page from dialog template `name` of `module`, owned by `parent`, then sends it
// WM_INITDIALOG with `param` as lParam. Null when the module has no such template.
PLATFORM_API HWND CreateDialogParamA(HINSTANCE module, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param);
// A window of the host itself, with no controls and no procedure.
PLATFORM_API HWND CreateHostWindow(LPCSTR windowClass, LPCSTR caption);
// Sends a page WM_DESTROY and frees it with its controls. FALSE for a handle that is no live
// page or host window.
PLATFORM_API BOOL DestroyWindow(HWND hWnd);
// TRUE for a live page, host window or control.
PLATFORM_API BOOL IsWindow(HWND hWnd);

PLATFORM_API HWND GetDlgItem(HWND hDlg, int id);
PLATFORM_API int GetDlgCtrlID(HWND hWnd);
PLATFORM_API HWND GetParent(HWND hWnd);
// Returns non-zero when the window was disabled before the call.
PLATFORM_API BOOL EnableWindow(HWND hWnd, BOOL enable);
PLATFORM_API BOOL IsWindowEnabled(HWND hWnd);
PLATFORM_API BOOL SetWindowTextA(HWND hWnd, LPCSTR text);
PLATFORM_API int GetWindowTextA(HWND hWnd, LPSTR buffer, int size);
PLATFORM_API BOOL SetDlgItemTextA(HWND hDlg, int id, LPCSTR text);
PLATFORM_API UINT GetDlgItemTextA(HWND hDlg, int id, LPSTR buffer, int size);
PLATFORM_API BOOL CheckDlgButton(HWND hDlg, int id, UINT check);
PLATFORM_API UINT IsDlgButtonChecked(HWND hDlg, int id);
PLATFORM_API LONG_PTR GetWindowLongPtrA(HWND hWnd, int index);
// Returns the previous value.
PLATFORM_API LONG_PTR SetWindowLongPtrA(HWND hWnd, int index, LONG_PTR value);

// A page passes the message to its procedure; a control answers the messages of its kind (text,
// check state, combo-box list) and 0 to any other.
PLATFORM_API LRESULT SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
PLATFORM_API LRESULT SendDlgItemMessageA(HWND hDlg, int id, UINT msg, WPARAM wParam, LPARAM lParam);

// Message boxes are answered by a provider: a person in an interactive front end, a test otherwise.
using MessageBoxAnswerProvider = std::function<int(HWND owner, const char* text, const char* caption, UINT type)>;
// Installs `provider` (an empty one restores the default) and returns the one it replaces. Without
// a provider every box is answered with the button that changes nothing: Cancel where the box has
// one, else No, else OK.
PLATFORM_API MessageBoxAnswerProvider SetMessageBoxAnswerProvider(MessageBoxAnswerProvider provider);
PLATFORM_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// User actions: what a person does to a control, delivered to its page as Windows would deliver it.
// Each returns FALSE, and sends nothing, when the control is missing, disabled or of another kind,
// since a disabled control takes no input.
//
// A check box toggles and its page gets WM_COMMAND with BN_CLICKED; a push button or a map button
// sends the same without changing.
PLATFORM_API BOOL ClickControl(HWND control);
// A combo box selects item `index` of its list and its page gets WM_COMMAND with CBN_SELCHANGE.
PLATFORM_API BOOL PickComboItem(HWND combo, int index);
// An edit takes `text` and its page gets WM_CUSTEDIT_ENTER.
PLATFORM_API BOOL EnterText(HWND edit, LPCSTR text);
// A spinner goes to `value` (held within its limits), or by `steps` times its scale, and its page
// gets CC_SPINNER_CHANGE.
PLATFORM_API BOOL SpinTo(HWND spinner, float value);
PLATFORM_API BOOL SpinBy(HWND spinner, int steps);
// A swatch takes colour `c` and its page gets CC_COLOR_CHANGE.
PLATFORM_API BOOL PickColor(HWND swatch, const Color& c);
// A map (or null, to clear the button) is dropped on a map button; its page gets CC_TEXMAP_DROP
// with the control's id in wParam and the map in lParam.
PLATFORM_API BOOL DropMap(HWND mapButton, Texmap* map);
// A mouse message (WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP) at x, y of a page; returns what the
// page's procedure answered.
PLATFORM_API INT_PTR SendMouse(HWND page, UINT msg, int x, int y);

#pragma GCC visibility pop
