/*
 * Keeps dialog pages, host windows and their controls as plain objects and runs Win32-style calls
 * on them. Pages and host windows sit in one shared list, and a handle counts as live while it is
 * found there or among the children of a listed window. Program calls change a window's state
 * directly or through SendMessageA, which answers for controls and hands a page's messages to its
 * procedure. User actions check the control, store the new state and then notify the page, so its
 * procedure already reads the new value.
 */
#include "platform/dialogs/dialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

constexpr const char* kDialogClass = "#32770";

// Pages and host windows; controls belong to their page.
std::vector<std::unique_ptr<HWND__>>& TopWindows() {
    // The list holds pointers, so its growth moves those and not the windows; an HWND stays valid
    // until its window is destroyed.
    static std::vector<std::unique_ptr<HWND__>> windows;
    return windows;
}

// Compares addresses without reading through w, so a stale handle can be tested. A control's
// handle gives false.
bool IsTopWindow(HWND w) {
    if (!w) return false;
    for (const auto& p : TopWindows())
        if (p.get() == w) return true;
    return false;
}

bool ClassIs(HWND w, const char* name) { return strcasecmp(w->windowClass.c_str(), name) == 0; }

int CopyOut(const std::string& s, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // Leaves room for the terminator: "hello" with size 4 is stored as "hel" and returns 3.
    std::size_t n = std::min(s.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

LRESULT ComboMessage(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Taken before the switch, so CB_ADDSTRING returns the index of the item it adds: 0 for the
    // first, 1 for the second.
    const auto count = static_cast<LRESULT>(w->items.size());
    // Read as signed so that a wParam made from -1 fails the index < 0 tests instead of becoming a
    // huge index.
    const auto index = static_cast<LRESULT>(static_cast<std::intptr_t>(wParam));
    switch (msg) {
        case CB_RESETCONTENT:
            w->items.clear();
            w->curSel = -1;
            return CB_OKAY;
        case CB_ADDSTRING:
            w->items.emplace_back(lParam ? reinterpret_cast<const char*>(lParam) : "");
            return count;
        case CB_GETCOUNT:
            return count;
        case CB_GETCURSEL:
            return w->curSel < 0 ? CB_ERR : w->curSel;
        case CB_SETCURSEL:
            // An index outside the list leaves no item selected.
            if (index < 0 || index >= count) {
                w->curSel = -1;
                return CB_ERR;
            }
            w->curSel = static_cast<int>(index);
            return index;
        case CB_GETLBTEXTLEN:
            return index < 0 || index >= count ? CB_ERR : static_cast<LRESULT>(w->items[index].size());
        case CB_GETLBTEXT: {
            if (index < 0 || index >= count || !lParam) return CB_ERR;
            const std::string& s = w->items[index];
            // The message carries no buffer size, so the caller must provide the length from
            // CB_GETLBTEXTLEN plus one byte for the terminator.
            std::memcpy(reinterpret_cast<char*>(lParam), s.c_str(), s.size() + 1);
            return static_cast<LRESULT>(s.size());
        }
        default:
            return 0;
    }
}

bool IsCheckBox(HWND w) {
    DWORD t = w->style & BS_TYPEMASK;
    return ClassIs(w, "BUTTON") && (t == BS_AUTOCHECKBOX || t == BS_CHECKBOX);
}

// Sends a control's notification to its page.
LRESULT Notify(HWND control, UINT msg, WORD code, LPARAM lParam) {
    // The id goes in the low word and the code in the high word: id 1005 with CBN_SELCHANGE gives
    // 0x000103ED. An id wider than 16 bits is cut.
    WPARAM w = MAKEWPARAM(static_cast<WORD>(control->id), code);
    // The page's procedure runs inside this call and may destroy the page with the control, so
    // callers do not touch the control afterwards.
    return SendMessageA(control->parent, msg, w, lParam);
}

// IsWindow must come first, because the other tests read through the handle. A parent is required
// since the notification goes there.
bool TakesInput(HWND w, ControlKind kind) {
    return IsWindow(w) && w->parent && w->enabled && GetControlKind(w) == kind;
}

MessageBoxAnswerProvider& AnswerProvider() {
    // Starts empty, which MessageBoxA takes as the sign to use its default answers.
    static MessageBoxAnswerProvider provider;
    return provider;
}

}  // namespace

// Null is the one bad handle caught here; any other must be live, because its class and style are
// read. Class names match without regard to case.
ControlKind GetControlKind(HWND w) {
    if (!w) return ControlKind::Other;
    if (ClassIs(w, kDialogClass)) return ControlKind::Page;
    if (ClassIs(w, "ColorSwatch")) return ControlKind::Swatch;
    if (ClassIs(w, "CustButton")) return ControlKind::MapButton;
    if (ClassIs(w, "CustEdit")) return ControlKind::Edit;
    if (ClassIs(w, "SpinnerControl")) return ControlKind::Spinner;
    if (ClassIs(w, "COMBOBOX")) return ControlKind::ComboBox;
    if (ClassIs(w, "BUTTON")) {
        // The low four bits hold one number and not separate flags: BS_AUTOCHECKBOX is 3, which
        // contains the bits of both 1 and 2. Compare the masked value as a whole.
        switch (w->style & BS_TYPEMASK) {
            case BS_PUSHBUTTON:
            case BS_DEFPUSHBUTTON: return ControlKind::PushButton;
            case BS_CHECKBOX:
            case BS_AUTOCHECKBOX: return ControlKind::CheckBox;
            case BS_GROUPBOX: return ControlKind::GroupBox;
            default: return ControlKind::Other;
        }
    }
    if (ClassIs(w, "STATIC")) {
        switch (w->style & SS_TYPEMASK) {
            case SS_LEFT: return ControlKind::LabelLeft;
            case SS_RIGHT: return ControlKind::LabelRight;
            case SS_CENTER: return ControlKind::LabelCenter;
            default: return ControlKind::Other;
        }
    }
    return ControlKind::Other;
}

const char* ControlKindName(ControlKind kind) {
    switch (kind) {
        case ControlKind::Page: return "page";
        case ControlKind::Swatch: return "swatch";
        case ControlKind::MapButton: return "map button";
        case ControlKind::Edit: return "edit";
        case ControlKind::Spinner: return "spinner";
        case ControlKind::CheckBox: return "check box";
        case ControlKind::PushButton: return "push button";
        case ControlKind::GroupBox: return "group box";
        case ControlKind::ComboBox: return "combo box";
        case ControlKind::LabelLeft: return "label left";
        case ControlKind::LabelRight: return "label right";
        case ControlKind::LabelCenter: return "label center";
        // Without a default label, a compiler can warn when a new kind has no name here. Values
        // outside the enum also end up as "window".
        case ControlKind::Other: break;
    }
    return "window";
}

HWND CreateDialogParamA(HINSTANCE module, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    const DialogTemplate* t = FindDialogTemplate(module, name);
    if (!t) return nullptr;
    auto page = std::make_unique<HWND__>();
    page->id = t->id;
    page->windowClass = kDialogClass;
    page->style = t->style;
    page->exStyle = t->exStyle;
    page->x = t->x;
    page->y = t->y;
    page->cx = t->cx;
    page->cy = t->cy;
    // A std::string must not be built from a null pointer, so a missing caption becomes empty
    // text.
    page->text = t->caption ? t->caption : "";
    // The enabled flag repeats WS_DISABLED from the style; EnableWindow updates both to keep them
    // in step.
    page->enabled = !(t->style & WS_DISABLED);
    page->dlgProc = proc;
    page->parent = parent;
    for (int i = 0; i < t->itemCount; ++i) {
        const DialogItemTemplate& it = t->items[i];
        auto c = std::make_unique<HWND__>();
        c->id = it.id;
        c->windowClass = it.windowClass ? it.windowClass : "";
        c->style = it.style;
        c->exStyle = it.exStyle;
        c->x = it.x;
        c->y = it.y;
        c->cx = it.cx;
        c->cy = it.cy;
        c->text = it.caption ? it.caption : "";
        c->enabled = !(it.style & WS_DISABLED);
        // A plain back pointer: the page owns the control through its children list.
        c->parent = page.get();
        page->children.push_back(std::move(c));
    }
    HWND h = page.get();
    // The page must be listed before WM_INITDIALOG goes out, or GetDlgItem and the other calls its
    // procedure makes would not recognise it.
    TopWindows().push_back(std::move(page));
    if (proc) proc(h, WM_INITDIALOG, 0, param);
    return h;
}

HWND CreateHostWindow(LPCSTR windowClass, LPCSTR caption) {
    auto w = std::make_unique<HWND__>();
    w->windowClass = windowClass ? windowClass : "";
    w->text = caption ? caption : "";
    HWND h = w.get();
    TopWindows().push_back(std::move(w));
    return h;
}

BOOL DestroyWindow(HWND hWnd) {
    if (!IsTopWindow(hWnd)) return FALSE;
    // Sent while the page is still listed and its controls exist, so the procedure can still read
    // them and release what it keeps in the window's data slots.
    if (hWnd->dlgProc) hWnd->dlgProc(hWnd, WM_DESTROY, 0, 0);
    auto& all = TopWindows();
    // The procedure may have destroyed other windows meanwhile; find this one again.
    auto it = std::find_if(all.begin(), all.end(), [&](const auto& p) { return p.get() == hWnd; });
    if (it == all.end()) return TRUE;
    // Ownership is taken out before the list entry is erased, so the window and its controls are
    // freed on return, after the loop below has cleared references to it.
    std::unique_ptr<HWND__> dying = std::move(*it);
    all.erase(it);
    // Windows it owned lose their owner.
    for (const auto& p : all)
        if (p->parent == hWnd) p->parent = nullptr;
    return TRUE;
}

BOOL IsWindow(HWND hWnd) {
    if (!hWnd) return FALSE;
    for (const auto& p : TopWindows()) {
        if (p.get() == hWnd) return TRUE;
        for (const auto& c : p->children)
            if (c.get() == hWnd) return TRUE;
    }
    return FALSE;
}

// Searches the direct children in template order, so with a repeated id the first control is
// returned. A control's own handle gives null.
HWND GetDlgItem(HWND hDlg, int id) {
    if (!IsTopWindow(hDlg)) return nullptr;
    for (const auto& c : hDlg->children)
        if (c->id == id) return c.get();
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd) { return IsWindow(hWnd) ? hWnd->id : 0; }

HWND GetParent(HWND hWnd) { return IsWindow(hWnd) ? hWnd->parent : nullptr; }

BOOL EnableWindow(HWND hWnd, BOOL enable) {
    if (!IsWindow(hWnd)) return FALSE;
    // Read before the change, since the result describes the earlier state.
    BOOL wasDisabled = hWnd->enabled ? FALSE : TRUE;
    hWnd->enabled = enable != FALSE;
    if (hWnd->enabled) hWnd->style &= ~WS_DISABLED;
    else hWnd->style |= WS_DISABLED;
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd) { return IsWindow(hWnd) && hWnd->enabled ? TRUE : FALSE; }

// Changes the text without telling the page, unlike EnterText, so a procedure can set its own
// controls without triggering a notification.
BOOL SetWindowTextA(HWND hWnd, LPCSTR text) {
    if (!IsWindow(hWnd)) return FALSE;
    hWnd->text = text ? text : "";
    return TRUE;
}

int GetWindowTextA(HWND hWnd, LPSTR buffer, int size) {
    if (!IsWindow(hWnd)) {
        // Leaves the caller with an empty, terminated string instead of old buffer contents.
        CopyOut("", buffer, size);
        return 0;
    }
    return CopyOut(hWnd->text, buffer, size);
}

// An unknown id needs no test here: GetDlgItem gives null, which SetWindowTextA answers with
// FALSE.
BOOL SetDlgItemTextA(HWND hDlg, int id, LPCSTR text) { return SetWindowTextA(GetDlgItem(hDlg, id), text); }

UINT GetDlgItemTextA(HWND hDlg, int id, LPSTR buffer, int size) {
    return static_cast<UINT>(GetWindowTextA(GetDlgItem(hDlg, id), buffer, size));
}

BOOL CheckDlgButton(HWND hDlg, int id, UINT check) {
    HWND c = GetDlgItem(hDlg, id);
    if (!c) return FALSE;
    // TRUE means the control exists; one that is not a check box ignores the message.
    SendMessageA(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int id) {
    HWND c = GetDlgItem(hDlg, id);
    return c ? static_cast<UINT>(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
}

// The 0 for a dead window or an unsupported index looks the same as a stored 0. DWLP_USER exists
// on dialog pages alone.
LONG_PTR GetWindowLongPtrA(HWND hWnd, int index) {
    if (!IsWindow(hWnd)) return 0;
    if (index == GWLP_USERDATA) return hWnd->userData;
    if (index == DWLP_USER && ClassIs(hWnd, kDialogClass)) return hWnd->dlgUser;
    return 0;
}

LONG_PTR SetWindowLongPtrA(HWND hWnd, int index, LONG_PTR value) {
    if (!IsWindow(hWnd)) return 0;
    LONG_PTR* slot = index == GWLP_USERDATA                                  ? &hWnd->userData
                     : index == DWLP_USER && ClassIs(hWnd, kDialogClass) ? &hWnd->dlgUser
                                                                             : nullptr;
    if (!slot) return 0;
    LONG_PTR old = *slot;
    *slot = value;
    return old;
}

LRESULT SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(hWnd)) return 0;
    switch (msg) {
        // Text messages are answered here for pages too, so a page's procedure does not receive
        // them.
        case WM_SETTEXT: return SetWindowTextA(hWnd, reinterpret_cast<LPCSTR>(lParam));
        case WM_GETTEXT: return GetWindowTextA(hWnd, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(hWnd->text.size());
        default: break;
    }
    if (ClassIs(hWnd, kDialogClass)) return hWnd->dlgProc ? hWnd->dlgProc(hWnd, msg, wParam, lParam) : 0;
    if (ClassIs(hWnd, "COMBOBOX")) return ComboMessage(hWnd, msg, wParam, lParam);
    if (IsCheckBox(hWnd)) {
        if (msg == BM_GETCHECK) return hWnd->check;
        if (msg == BM_SETCHECK) {
            // Any value other than BST_CHECKED unchecks the box, so check holds one of two states.
            // No notification is sent.
            hWnd->check = wParam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
            return 0;
        }
    }
    return 0;
}

LRESULT SendDlgItemMessageA(HWND hDlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(hDlg, id);
    return c ? SendMessageA(c, msg, wParam, lParam) : 0;
}

MessageBoxAnswerProvider SetMessageBoxAnswerProvider(MessageBoxAnswerProvider provider) {
    // The old provider is moved out before the new one takes its place; the caller can pass it
    // back later to restore it.
    MessageBoxAnswerProvider old = std::move(AnswerProvider());
    AnswerProvider() = std::move(provider);
    return old;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (AnswerProvider()) return AnswerProvider()(owner, text ? text : "", caption ? caption : "", type);
    // Masking drops the icon bits: MB_YESNO | MB_ICONQUESTION is 0x24, which leaves 4 and answers
    // IDNO.
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
        case MB_YESNOCANCEL: return IDCANCEL;
        case MB_YESNO: return IDNO;
        default: return IDOK;
    }
}

BOOL ClickControl(HWND control) {
    if (!IsWindow(control) || !control->parent || !control->enabled) return FALSE;
    ControlKind k = GetControlKind(control);
    if (k == ControlKind::CheckBox) {
        // A BS_CHECKBOX button keeps its state and just notifies; changing the mark is left to the
        // page's procedure.
        if ((control->style & BS_TYPEMASK) == BS_AUTOCHECKBOX)
            control->check = control->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    } else if (k != ControlKind::PushButton && k != ControlKind::MapButton) {
        return FALSE;
    }
    Notify(control, WM_COMMAND, BN_CLICKED, reinterpret_cast<LPARAM>(control));
    return TRUE;
}

BOOL PickComboItem(HWND combo, int index) {
    if (!TakesInput(combo, ControlKind::ComboBox)) return FALSE;
    if (index < 0 || index >= static_cast<int>(combo->items.size())) return FALSE;
    // Picking the item already selected still sends the notification.
    combo->curSel = index;
    Notify(combo, WM_COMMAND, CBN_SELCHANGE, reinterpret_cast<LPARAM>(combo));
    return TRUE;
}

BOOL EnterText(HWND edit, LPCSTR text) {
    if (!TakesInput(edit, ControlKind::Edit)) return FALSE;
    edit->text = text ? text : "";
    Notify(edit, WM_CUSTEDIT_ENTER, 0, reinterpret_cast<LPARAM>(edit));
    return TRUE;
}

BOOL SpinTo(HWND spinner, float value) {
    // NaN is refused because its comparisons are all false, so std::clamp would let it through.
    if (!TakesInput(spinner, ControlKind::Spinner) || std::isnan(value)) return FALSE;
    // std::clamp needs its low limit no greater than its high one, so reversed limits leave the
    // value unclamped. Equal limits, including the initial 0 and 0, pin it to that number.
    if (spinner->minValue <= spinner->maxValue) value = std::clamp(value, spinner->minValue, spinner->maxValue);
    spinner->value = value;
    Notify(spinner, CC_SPINNER_CHANGE, 0, reinterpret_cast<LPARAM>(spinner));
    return TRUE;
}

BOOL SpinBy(HWND spinner, int steps) {
    // Checked here as well as in SpinTo, because the handle must be live before value and scale
    // are read.
    if (!TakesInput(spinner, ControlKind::Spinner)) return FALSE;
    // From 2.0 with scale 0.5, -3 steps ask for 0.5, which SpinTo then holds within the limits.
    return SpinTo(spinner, spinner->value + static_cast<float>(steps) * spinner->scale);
}

BOOL PickColor(HWND swatch, const Color& c) {
    if (!TakesInput(swatch, ControlKind::Swatch)) return FALSE;
    swatch->color = c;
    Notify(swatch, CC_COLOR_CHANGE, 0, reinterpret_cast<LPARAM>(swatch));
    return TRUE;
}

BOOL DropMap(HWND mapButton, Texmap* map) {
    if (!TakesInput(mapButton, ControlKind::MapButton)) return FALSE;
    // The button itself stores nothing; the map, or null, reaches the page's procedure in lParam.
    Notify(mapButton, CC_TEXMAP_DROP, 0, reinterpret_cast<LPARAM>(map));
    return TRUE;
}

INT_PTR SendMouse(HWND page, UINT msg, int x, int y) {
    // The three accepted messages have consecutive numbers, 0x0200 to 0x0202, so a range test
    // covers them.
    if (!IsTopWindow(page) || msg < WM_MOUSEMOVE || msg > WM_LBUTTONUP) return FALSE;
    // Packs y above x, 16 bits each. The masks keep a negative coordinate inside its half: x = 10,
    // y = -2 gives 0xFFFE000A, and the reader must sign-extend each half.
    auto lParam = static_cast<LPARAM>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) | static_cast<std::uint32_t>(x & 0xFFFF));
    return SendMessageA(page, msg, 0, lParam);
}
