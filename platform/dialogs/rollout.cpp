/*
 * Keeps the controls of a rollout page in step with a parameter block, in both directions.
 * CreateMParamMap2 registers a ParamMap2 and has the panel build its page; WM_INITDIALOG then
 * binds controls to the descriptor's parameters and shows the block's values. User input arrives
 * as page messages, is written to the block and then passed to the user procedure, while
 * Invalidate carries values back to the controls. AutoMParamDlg groups the rollouts of one object
 * and moves them to another. The list behind OpenMaps is shared by all of them and decides which
 * rollouts DestroyMParamMap2 will still act on.
 */
#include "platform/dialogs/rollout.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "platform/pblock/classdesc2.h"
#include "platform/render/texmap.h"

namespace {

class ParamMap2;

// Open rollouts in order of creation. CreateMParamMap2 adds to the list and DestroyMParamMap2
// removes from it.
std::vector<ParamMap2*>& OpenMaps() {
    static std::vector<ParamMap2*> maps;
    return maps;
}

// What an edit shows of a float: three decimals, as the host's spinners do.
std::string FormatEditValue(float v) {
    // The longest finite float needs 45 bytes here: a sign, 39 digits, the point, three decimals
    // and the terminator.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(v));
    return buf;
}

// The whole text as one finite number, blanks around it allowed.
bool ParseEditValue(const std::string& text, float& out) {
    const char* s = text.c_str();
    char* end = nullptr;
    float v = std::strtof(s, &end);
    // Nothing was converted, as with an empty edit; blanks before a number are skipped by strtof
    // itself.
    if (end == s) return false;
    while (*end == ' ' || *end == '\t') ++end;
    // Rejects trailing text such as "1.5 x", and also "inf", "nan" or an overflowing "1e99", which
    // strtof accepts. On failure out keeps its old value.
    if (*end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// One open rollout. It owns neither the descriptor, the block nor the panel, so they must outlive
// its use of them; the user procedure is released through DeleteThis in Destroy.
class ParamMap2 final : public IParamMap2 {
public:
    ParamMap2(ParamBlockDesc2* desc, IParamBlock2* pb, IMtlParams* imp, ParamMap2UserDlgProc* proc)
        : desc_(desc), pb_(pb), imp_(imp), proc_(proc) {}

    static INT_PTR PageProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        // The map travels in lParam with this message alone, so it is stored in the page's slot
        // before the lookup below; a message that comes earlier finds no map and gets FALSE.
        if (msg == WM_INITDIALOG) SetWindowLongPtrA(hWnd, DWLP_USER, lParam);
        auto* self = reinterpret_cast<ParamMap2*>(GetWindowLongPtrA(hWnd, DWLP_USER));
        return self ? self->OnMessage(hWnd, msg, wParam, lParam) : FALSE;
    }

    HWND GetHWnd() override { return hwnd_; }
    IParamBlock2* GetParamBlock() override { return pb_; }
    ParamBlockDesc2* GetDesc() override { return desc_; }
    ParamMap2UserDlgProc* GetUserDlgProc() override { return proc_; }
    void SetUserDlgProc(ParamMap2UserDlgProc* proc) override { proc_ = proc; }

    // The old block must be let go while pb_ still points at it. A null block is allowed and
    // leaves the rollout open without values.
    void SetParamBlock(IParamBlock2* pb) override {
        Detach();
        pb_ = pb;
        if (pb_) pb_->SetMap(this);
        if (proc_) proc_->SetParamBlock(pb_);
    }

    void Invalidate(ParamID id) override {
        (void)id;  // every control is redrawn: cheap, and a switch changes the state of others
        // Writing a value from the user procedure's Update can lead back here. Such a nested call
        // only asks for another pass, which avoids recursion; an Update that changes something on
        // every pass would keep the loop going.
        if (refreshing_) {
            again_ = true;
            return;
        }
        refreshing_ = true;
        do {
            again_ = false;
            if (!hwnd_ || !pb_) break;
            ShowValues();
            ApplyEnableLists();
            // The user procedure runs last, so its captions and enable states override those just
            // set.
            if (proc_) {
                Interval valid = FOREVER;
                proc_->Update(Now(), valid, this);
            }
        } while (again_);
        refreshing_ = false;
    }

    void SetText(ParamID id, const char* text, int tabIndex) override {
        (void)tabIndex;
        // Writes the field directly, so the page gets no message. For a spinner binding, or a map
        // button without P_NO_AUTO_LABELS, the next ShowValues replaces this text.
        if (HWND c = GetControl(id, 0)) c->text = text ? text : "";
    }

    void SetTooltip(ParamID id, bool on, const char* text, int tabIndex) override {
        (void)tabIndex;
        const Binding* b = FindByParam(id);
        if (!b) return;
        for (HWND c : b->ctrls) {
            c->tooltipOn = on;
            c->tooltip = text ? text : "";
        }
    }

    HWND GetControl(ParamID id, int which) override {
        const Binding* b = FindByParam(id);
        if (!b || which < 0 || which >= static_cast<int>(b->ctrls.size())) return nullptr;
        return b->ctrls[which];
    }

    // The page goes first (its procedure sees WM_DESTROY with the block still there), then the
    // block lets go of the rollout, then the user procedure is told.
    void Destroy() {
        if (hwnd_ && imp_) imp_->DeleteRollupPage(hwnd_);
        // When the panel destroys the page, WM_DESTROY makes OnMessage clear hwnd_, so this call
        // is left for a page that is still there.
        if (hwnd_) DestroyWindow(hwnd_);
        hwnd_ = nullptr;
        Detach();
        pb_ = nullptr;
        if (proc_) proc_->DeleteThis();
    }

    void Detach() {
        // Another rollout may have become the block's map since; its link is then left alone.
        if (pb_ && pb_->GetMap() == this) pb_->SetMap(nullptr);
    }

private:
    // ctrls follows the order of the descriptor's ctrlIds, so position has meaning: for a spinner,
    // 0 is the edit and 1 the spinner. The handles belong to the page and are dropped at
    // WM_DESTROY.
    struct Binding {
        const ParamDef* def;
        std::vector<HWND> ctrls;
    };

    TimeValue Now() { return imp_ ? imp_->GetTime() : 0; }

    const Binding* FindByParam(ParamID id) const {
        for (const Binding& b : bindings_)
            if (b.def->id == id) return &b;
        return nullptr;
    }

    // Any control of a binding matches, and which receives its position; it is left unchanged when
    // nothing matches.
    const Binding* FindByControl(int ctrlId, int* which) const {
        for (const Binding& b : bindings_)
            for (std::size_t k = 0; k < b.ctrls.size(); ++k)
                if (b.ctrls[k]->id == ctrlId) {
                    *which = static_cast<int>(k);
                    return &b;
                }
        return nullptr;
    }

    // Finds the controls of every parameter that has a binding; a control the template lacks leaves
    // the parameter without that binding.
    void Bind() {
        bindings_.clear();
        for (int i = 0; i < desc_->Count(); ++i) {
            const ParamDef& d = desc_->paramdefs(i);
            if (d.ui.type == TYPE_NONE || d.ui.ctrlIds.empty()) continue;
            Binding b{&d, {}};
            for (int id : d.ui.ctrlIds)
                if (HWND c = GetDlgItem(hwnd_, id)) b.ctrls.push_back(c);
            // Only complete bindings are kept, so other methods can use ctrls[0] unchecked and
            // trust the positions.
            if (b.ctrls.size() != d.ui.ctrlIds.size()) continue;
            if (d.ui.type == TYPE_SPINNER && b.ctrls.size() == 2) {
                HWND spin = b.ctrls[1];
                // A window's limits start as 0 and 0, which would pin the spinner at 0, so a
                // parameter without a range gets the whole float span.
                spin->minValue = d.has_range ? d.range_low.f : -FLT_MAX;
                spin->maxValue = d.has_range ? d.range_high.f : FLT_MAX;
                spin->scale = d.ui.scale;
            }
            bindings_.push_back(std::move(b));
        }
    }

    // Sets the windows' fields without sending messages, so showing a value is not taken for user
    // input. The caller makes sure that pb_ is not null.
    void ShowValues() {
        TimeValue t = Now();
        for (const Binding& b : bindings_) {
            const ParamDef& d = *b.def;
            switch (d.ui.type) {
                case TYPE_SPINNER: {
                    float v = pb_->GetFloat(d.id, t);
                    b.ctrls[0]->text = FormatEditValue(v);
                    // The spinner keeps the full value while the edit is rounded: 0.12345 shows as
                    // "0.123", and entering that text again stores 0.123.
                    if (b.ctrls.size() > 1) b.ctrls[1]->value = v;
                    break;
                }
                case TYPE_SINGLECHEKBOX:
                    b.ctrls[0]->check = pb_->GetInt(d.id, t) ? BST_CHECKED : BST_UNCHECKED;
                    break;
                case TYPE_COLORSWATCH:
                    b.ctrls[0]->color = pb_->GetColor(d.id, t);
                    break;
                case TYPE_TEXMAPBUTTON:
                    if (!(d.flags & P_NO_AUTO_LABELS)) {
                        Texmap* tex = pb_->GetTexmap(d.id, t);
                        b.ctrls[0]->text = tex ? tex->GetFullName() : "None";
                    }
                    break;
                case TYPE_NONE:
                    break;
            }
        }
    }

    // Each switch enables or disables every control of the parameters it lists. When two switches
    // list the same parameter, the later one in the descriptor wins. A switch that is itself
    // disabled still applies its list.
    void ApplyEnableLists() {
        TimeValue t = Now();
        for (int i = 0; i < desc_->Count(); ++i) {
            const ParamDef& sw = desc_->paramdefs(i);
            if (sw.enable_ctrls.empty()) continue;
            BOOL on = pb_->GetInt(sw.id, t) != 0;
            for (ParamID id : sw.enable_ctrls)
                if (const Binding* b = FindByParam(id))
                    for (HWND c : b->ctrls) EnableWindow(c, on);
        }
    }

    // Writes what the user did to a bound control into the block; the block's change redraws.
    void TakeInput(UINT msg, WPARAM wParam, LPARAM lParam) {
        if (!pb_) return;
        int which = 0;
        const Binding* b = FindByControl(LOWORD(wParam), &which);
        // Every page message after WM_INITDIALOG comes through here, and a wParam may match a
        // control id by chance; the switch on msg ignores messages that carry no input.
        if (!b) return;
        const ParamDef& d = *b->def;
        TimeValue t = Now();
        switch (msg) {
            case WM_COMMAND:
                // The box has already toggled when the click arrives, so check holds the new
                // state.
                if (HIWORD(wParam) == BN_CLICKED && d.ui.type == TYPE_SINGLECHEKBOX)
                    pb_->SetValue(d.id, t, b->ctrls[0]->check == BST_CHECKED ? 1 : 0);
                break;
            case WM_CUSTEDIT_ENTER:
                if (d.ui.type == TYPE_SPINNER && which == 0) {
                    float v = 0.0f;
                    if (ParseEditValue(b->ctrls[0]->text, v)) pb_->SetValue(d.id, t, Limit(d, v));
                    else Invalidate(d.id);  // not a number: the edit shows the value again
                }
                break;
            case CC_SPINNER_CHANGE:
                if (d.ui.type == TYPE_SPINNER && which == 1) pb_->SetValue(d.id, t, Limit(d, b->ctrls[1]->value));
                break;
            case CC_COLOR_CHANGE:
                if (d.ui.type == TYPE_COLORSWATCH) pb_->SetValue(d.id, t, b->ctrls[0]->color);
                break;
            case CC_TEXMAP_DROP:
                // A null map is written too, which clears the parameter.
                if (d.ui.type == TYPE_TEXMAPBUTTON) pb_->SetValue(d.id, t, reinterpret_cast<Texmap*>(lParam));
                break;
            default:
                break;
        }
    }

    // With a range of 0 to 1, an input of 1.7 is stored as 1. The range's low end must not exceed
    // its high end, as std::clamp requires.
    static float Limit(const ParamDef& d, float v) {
        return d.has_range ? std::clamp(v, d.range_low.f, d.range_high.f) : v;
    }

    INT_PTR OnMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_INITDIALOG) {
            // AddRollupPage has not returned yet, so the window is taken from the message; the
            // user procedure can then already use GetHWnd and GetControl, and finds the values
            // shown.
            hwnd_ = hWnd;
            Bind();
            if (pb_) {
                ShowValues();
                ApplyEnableLists();
            }
            if (proc_) proc_->DlgProc(Now(), this, hWnd, msg, wParam, lParam);
            return TRUE;
        }
        // The block is written first, so the user procedure sees the new value when it handles the
        // same message.
        TakeInput(msg, wParam, lParam);
        INT_PTR r = proc_ ? proc_->DlgProc(Now(), this, hWnd, msg, wParam, lParam) : FALSE;
        // Cleared only after the user procedure has seen the message, so it can still reach the
        // controls there. From here on Invalidate does nothing.
        if (msg == WM_DESTROY && hWnd == hwnd_) {
            hwnd_ = nullptr;
            bindings_.clear();
        }
        return r;
    }

    ParamBlockDesc2* desc_;
    IParamBlock2* pb_;
    IMtlParams* imp_;
    ParamMap2UserDlgProc* proc_;
    HWND hwnd_ = nullptr;
    std::vector<Binding> bindings_;
    // True while Invalidate runs its passes; again_ records that a further pass was asked for
    // meanwhile.
    bool refreshing_ = false;
    bool again_ = false;
};

// Holds the rollouts of one object and closes them in DeleteThis, not in its destructor. The
// object shown is not owned.
class AutoMParamDlg final : public IAutoMParamDlg {
public:
    AutoMParamDlg(ClassDesc2* cd, ReferenceTarget* obj, std::vector<IParamMap2*> maps)
        : cd_(cd), thing_(obj), maps_(std::move(maps)) {}

    Class_ID ClassID() override { return cd_ ? cd_->ClassID() : Class_ID(); }
    ReferenceTarget* GetThing() override { return thing_; }

    // Each rollout moves to the new object's block of its descriptor, its procedure is told, and the
    // controls show the new values.
    void SetThing(ReferenceTarget* m) override {
        thing_ = m;
        for (IParamMap2* map : maps_) {
            // An object without a block of this descriptor gives null; the rollout then stays open
            // and its controls keep what they last showed.
            map->SetParamBlock(FindParamBlock(m, map->GetDesc()));
            if (ParamMap2UserDlgProc* proc = map->GetUserDlgProc()) proc->SetThing(m);
            map->Invalidate();
        }
    }

    void SetTime(TimeValue t) override {
        (void)t;  // the rollouts read the time from the session
        ReloadDialog();
    }

    void ReloadDialog() override {
        for (IParamMap2* map : maps_) map->Invalidate();
    }

    void DeleteThis() override {
        for (IParamMap2* map : maps_) DestroyMParamMap2(map);
        maps_.clear();
        // The dialog must come from new, and nothing may touch it after this call.
        delete this;
    }

    int NumDlgs() override { return static_cast<int>(maps_.size()); }
    IParamMap2* GetMap(int i) override { return i >= 0 && i < NumDlgs() ? maps_[i] : nullptr; }

private:
    ClassDesc2* cd_;
    ReferenceTarget* thing_;
    std::vector<IParamMap2*> maps_;
};

}  // namespace

IParamBlock2* FindParamBlock(ReferenceMaker* obj, ParamBlockDesc2* desc) {
    if (!obj || !desc) return nullptr;
    // References that are null or no parameter block fail the cast and are passed over.
    // Descriptors are compared by address, and the first match is returned.
    for (int i = 0; i < obj->NumRefs(); ++i)
        if (auto* pb = dynamic_cast<IParamBlock2*>(obj->GetReference(i)))
            if (pb->GetDesc() == desc) return pb;
    return nullptr;
}

IParamMap2* CreateMParamMap2(ParamBlockDesc2* desc, IParamBlock2* pb, IMtlParams* imp, HINSTANCE hInst,
                             LPCSTR dlgTemplate, LPCSTR title, DWORD rollupFlags, ParamMap2UserDlgProc* proc) {
    if (!desc || !imp) return nullptr;
    auto* map = new ParamMap2(desc, pb, imp, proc);
    OpenMaps().push_back(map);
    desc->LinkOpenMap(map);
    // The block knows its rollout before the page opens, so the procedure finds it at WM_INITDIALOG.
    if (pb) pb->SetMap(map);
    // The page's WM_INITDIALOG runs inside this call, so the map must be fully linked by now.
    HWND page = imp->AddRollupPage(hInst, dlgTemplate, &ParamMap2::PageProc, title, reinterpret_cast<LPARAM>(map),
                                   rollupFlags, ROLLUP_CAT_STANDARD);
    if (!page) {
        // Undoes each link made above, so that neither the block, the list nor the descriptor
        // keeps a pointer to the deleted map. The user procedure is not released and stays with
        // the caller.
        map->Detach();
        auto& all = OpenMaps();
        all.erase(std::remove(all.begin(), all.end(), map), all.end());
        desc->UnlinkOpenMap(map);
        delete map;
        return nullptr;
    }
    return map;
}

void DestroyMParamMap2(IParamMap2* m) {
    auto& all = OpenMaps();
    // The pointer is compared, not followed, so null or a rollout no longer listed is ignored.
    auto it = std::find(all.begin(), all.end(), m);
    if (it == all.end()) return;
    ParamMap2* map = *it;
    // Leaving the list before the page closes makes a nested call for the same rollout, say from
    // its user procedure, return early instead of deleting it twice.
    all.erase(it);
    map->GetDesc()->UnlinkOpenMap(map);
    map->Destroy();
    delete map;
}

IAutoMParamDlg* CreateAutoMParamDlg(ClassDesc2* cd, ReferenceTarget* obj, std::vector<IParamMap2*> maps) {
    return new AutoMParamDlg(cd, obj, std::move(maps));
}

int CountParamMaps(ClassDesc2* cd) {
    int n = 0;
    for (ParamMap2* m : OpenMaps())
        if (m->GetDesc()->ClassDesc() == cd) ++n;
    return n;
}

IParamMap2* GetOpenParamMap(ClassDesc2* cd, int i) {
    // The index counts down only on rollouts of this class. With classes A, B, A open and i = 1,
    // the first A lowers i to 0, B is skipped and the second A is returned. An index outside 0 to
    // CountParamMaps - 1 gives null.
    for (ParamMap2* m : OpenMaps())
        if (m->GetDesc()->ClassDesc() == cd && i-- == 0) return m;
    return nullptr;
}

