/*
 * Runs the panel in which one object is edited: a window, its list of rollout pages and at most
 * one parameter dialog. Edit decides whether the open dialog can be pointed at the new object or
 * must be closed and rebuilt. The dialog can call back into AddRollupPage and DeleteRollupPage, so
 * the page list may change while Edit or Close is still running.
 */
#include "platform/dialogs/mtl_params.h"

#include <algorithm>

MtlEditorSession::MtlEditorSession() : window_(CreateHostWindow("MtlEditor", "Material Editor")) {}

MtlEditorSession::~MtlEditorSession() {
    Close();
    DestroyWindow(window_);
}

HWND MtlEditorSession::AddRollupPage(HINSTANCE hInst, LPCSTR dlgTemplate, DLGPROC dlgProc, LPCSTR title,
                                     LPARAM param, DWORD rollupFlags, int category) {
    HWND page = CreateDialogParamA(hInst, dlgTemplate, window_, dlgProc, param);
    if (!page) return nullptr;
    RollupPage p{title ? title : "", page, !(rollupFlags & APPENDROLL_CLOSED), category};
    // Stops at the first page of a higher category: with pages 4000 and 5000, a new 4000 lands
    // between them.
    auto at = std::find_if(pages_.begin(), pages_.end(), [&](const RollupPage& q) { return q.category > category; });
    pages_.insert(at, std::move(p));
    return page;
}

void MtlEditorSession::DeleteRollupPage(HWND hRollup) {
    auto it = std::find_if(pages_.begin(), pages_.end(), [&](const RollupPage& p) { return p.hwnd == hRollup; });
    if (it == pages_.end()) return;
    // The entry goes before the window, so a repeated call made during WM_DESTROY finds nothing.
    pages_.erase(it);
    DestroyWindow(hRollup);
}

ParamDlg* MtlEditorSession::Edit(MtlBase* m) {
    if (m && m == edited_) return dlg_;
    // The dialog knows its class; the object it showed may be gone already and is not asked.
    if (m && dlg_ && dlg_->ClassID() == m->ClassID()) {
        edited_ = m;
        dlg_->SetThing(m);
        return dlg_;
    }
    Close();
    if (!m) return nullptr;
    edited_ = m;
    dlg_ = m->CreateParamDlg(window_, this);
    return dlg_;
}

void MtlEditorSession::Close() {
    if (ParamDlg* d = dlg_) {
        // Cleared first, because DeleteThis can call back into this session.
        dlg_ = nullptr;
        d->DeleteThis();
    }
    while (!pages_.empty()) DeleteRollupPage(pages_.back().hwnd);
    edited_ = nullptr;
}

void MtlEditorSession::SetTime(TimeValue t) {
    time_ = t;
    if (dlg_) dlg_->SetTime(t);
}

const RollupPage* MtlEditorSession::FindPage(HWND page) const {
    for (const RollupPage& p : pages_)
        if (p.hwnd == page) return &p;
    return nullptr;
}

BOOL MtlEditorSession::SetPageOpen(HWND page, bool open) {
    for (RollupPage& p : pages_)
        if (p.hwnd == page) {
            p.open = open;
            return TRUE;
        }
    return FALSE;
}
