// The material editor as far as a map's rollouts need it: a panel of rollout pages, each open or
// rolled up, the current time, and the parameter dialog of the map being edited.
#pragma once
#include <string>
#include <vector>
#include "platform/dialogs/rollout.h"
#include "platform/render/texmap.h"
#pragma GCC visibility push(default)

struct RollupPage {
    std::string title;
    HWND hwnd = nullptr;
    bool open = true;
    int category = ROLLUP_CAT_STANDARD;
};

class MtlEditorSession : public IMtlParams {
public:
    MtlEditorSession();
    ~MtlEditorSession() override;  // closes the dialog and the editor's window
    MtlEditorSession(const MtlEditorSession&) = delete;
    MtlEditorSession& operator=(const MtlEditorSession&) = delete;

    // Pages are kept in category order, a new page after those of its category.
    HWND AddRollupPage(HINSTANCE hInst, LPCSTR dlgTemplate, DLGPROC dlgProc, LPCSTR title, LPARAM param = 0,
                       DWORD rollupFlags = 0, int category = ROLLUP_CAT_STANDARD) override;
    void DeleteRollupPage(HWND hRollup) override;
    TimeValue GetTime() override { return time_; }

    // Shows the parameters of `m`. A dialog already open for an object of the same class is pointed
    // at `m` (its SetThing); otherwise the open dialog is closed and `m`'s CreateParamDlg builds the
    // rollouts. Returns the dialog, null when `m` has none.
    ParamDlg* Edit(MtlBase* m);
    // Stops editing: the dialog closes its rollouts, and the pages left (such as a map's own pages)
    // are removed with it.
    void Close();
    // Moves to another time; the open rollouts show the values there.
    void SetTime(TimeValue t);

    HWND Window() const { return window_; }
    MtlBase* Edited() const { return edited_; }
    ParamDlg* Dialog() const { return dlg_; }
    const std::vector<RollupPage>& Pages() const { return pages_; }
    // The page with that window, or null.
    const RollupPage* FindPage(HWND page) const;
    // A person opens or rolls up a page; FALSE when it is no page of this editor.
    BOOL SetPageOpen(HWND page, bool open);

private:
    HWND window_ = nullptr;
    std::vector<RollupPage> pages_;
    MtlBase* edited_ = nullptr;
    ParamDlg* dlg_ = nullptr;
    TimeValue time_ = 0;
};

#pragma GCC visibility pop
