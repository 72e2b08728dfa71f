/*
 * Carries out a person's action on a dialog control and turns a refusal into an InputError. A
 * caller finds the control with FindControl, then clicks, picks or types; when the dialog layer
 * returns false, ThrowRefused works out the reason from the control's state. The message box
 * functions translate button sets and answers without touching a control.
 */
#include "app/host/rollout_actions.h"

#include "app/host/input_error.h"
#include "app/host/numbers.h"

HWND FindControl(const MtlEditorSession& session, const std::string& idText, const std::string& arg, int page) {
    int id = 0;
    if (!ParseInt(idText, id)) throw InputError(arg + ": '" + idText + "' is not a control id");
    const auto& pages = session.Pages();
    if (page >= static_cast<int>(pages.size())) throw InputError(arg + ": no page " + std::to_string(page));
    for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
        // A negative `page` searches all the pages, and the first one that has the id wins.
        if (page >= 0 && i != page) continue;
        if (HWND c = GetDlgItem(pages[i].hwnd, id)) return c;
    }
    throw InputError(arg + ": no control " + idText + (page >= 0 ? " on that page" : " on the open pages"));
}

void ThrowRefused(HWND c, const std::string& arg) {
    // Tested first, so a disabled control is reported as disabled whatever its kind.
    if (!c->enabled) throw InputError(arg + ": the control is disabled");
    throw InputError(arg + ": a " + std::string(ControlKindName(GetControlKind(c))) + " does not take that");
}

void ClickOrThrow(HWND c, const std::string& arg) {
    if (!ClickControl(c)) ThrowRefused(c, arg);
}

void PickOrThrow(HWND c, const std::string& value, const std::string& arg) {
    int index = 0;
    if (!ParseInt(value, index)) throw InputError(arg + ": '" + value + "' is not an item index");
    // Only a combo box has its index checked here; another kind goes on to PickComboItem and is
    // refused by kind.
    if (GetControlKind(c) == ControlKind::ComboBox && (index < 0 || index >= static_cast<int>(c->items.size())))
        throw InputError(arg + ": the list has items 0 to " + std::to_string(c->items.size() - 1));
    if (!PickComboItem(c, index)) ThrowRefused(c, arg);
}

void TypeOrThrow(HWND c, const std::string& value, const std::string& arg) {
    if (!EnterText(c, value.c_str())) ThrowRefused(c, arg);
}

const char* MessageBoxButtons(UINT type) {
    // The mask drops the icon and default-button flags, which would keep the cases from matching.
    switch (type & MB_TYPEMASK) {
        case MB_YESNO: return "yes/no";
        case MB_YESNOCANCEL: return "yes/no/cancel";
        case MB_OKCANCEL: return "ok/cancel";
        default: return "ok";
    }
}

const char* MessageBoxAnswerName(int answer) {
    switch (answer) {
        case IDYES: return "Yes";
        case IDNO: return "No";
        case IDCANCEL: return "Cancel";
        default: return "OK";
    }
}

int MessageBoxAnswerFor(UINT type, bool yes) {
    switch (type & MB_TYPEMASK) {
        case MB_YESNO:
        case MB_YESNOCANCEL: return yes ? IDYES : IDNO;
        // Cancel even when `yes` is true, since the box has no Yes to give.
        case MB_OKCANCEL: return IDCANCEL;
        default: return IDOK;
    }
}
