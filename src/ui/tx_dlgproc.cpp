#include "src/ui/tx_dlgproc.h"

#include <iterator>
#include <new>
#include "src/map/tintrix.h"
#include "src/params/channel_source.h"
#include "src/params/param_table.h"
#include "src/params/tintrix_params.h"
#include "res/resource.h"

namespace {

TX_DlgProc* theDlgProc = nullptr;

// In index order, so that an item's position in a list is the selector's value.
#define TX_CHANNEL_ITEM(stem, item) item,
constexpr const char* kChannelNames[] = {TX_CHANNEL_SOURCES(TX_CHANNEL_ITEM)};
#undef TX_CHANNEL_ITEM
static_assert(std::size(kChannelNames) == kChannelSourceCount);

// A channel selector's combo box, which the rollout fills and reads itself: the block binds no
// control to a selector.
struct ChannelCombo {
    int ctrl;
    ParamID param;
};

// In the block's order, red, green, blue, alpha, which is the order they are filled and selected in.
#define TX_COMBO(stem, STEM, id, def, range, field) {IDC_##STEM, tx_##stem},
#define TX_NONE(...)
const ChannelCombo kChannelCombos[] = {TX_PARAMETERS(TX_NONE, TX_NONE, TX_NONE, TX_COMBO, TX_NONE, TX_NONE)};
#undef TX_COMBO
#undef TX_NONE

// The group box and labels of a stage: a run of consecutive ids, then single controls.
struct StageControls {
    ParamID stageSwitch;
    int firstId;
    int count;
    int extra[6];
    int extraCount;
};

const StageControls kStages[] = {
    {tx_pre_on, IDC_PRE_GROUP, 4, {}, 0},
    {tx_hsl_on, IDC_HSL_GROUP, 6, {}, 0},
    {tx_hsv_on, IDC_HSV_GROUP, 6, {}, 0},
    {tx_rgba_on,
     IDC_RGBA_GROUP,
     5,
     {IDC_RGBA_OFF_LABEL, IDC_RGBA_GAIN_LABEL, IDC_RED_CHAN, IDC_GREEN_CHAN, IDC_BLUE_CHAN, IDC_ALPHA_CHAN},
     6},
    {tx_post_on, IDC_POST_GROUP, 1, {}, 0},
};

const char* const kResetCaption = "Reset Confirmation";
const char* const kResetText =
    "This will reset all the parameters and\n"
    "remove all the texture maps except the \"Source Image\"\n"
    "\n"
    "Are you sure you want to proceed reset action?";

}  // namespace

TX_DlgProc* GetTXDlgProc() {
    if (!theDlgProc) theDlgProc = new (std::nothrow) TX_DlgProc();
    return theDlgProc;
}

INT_PTR TX_DlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    IParamBlock2* pb = map ? map->GetParamBlock() : nullptr;
    if (msg == WM_INITDIALOG) {
        UpdateUI(TRUE, map);
        UpdateMapButtons();
    } else if (msg == WM_COMMAND) {
        const int ctrl = LOWORD(wParam);
        const int code = HIWORD(wParam);
        for (const ChannelCombo& c : kChannelCombos) {
            if (ctrl != c.ctrl) continue;
            if (code == CBN_SELCHANGE && pb) {
                LRESULT sel = SendDlgItemMessageA(hWnd, ctrl, CB_GETCURSEL, 0, 0);
                // A list with nothing selected has no index to write.
                if (sel != CB_ERR) pb->SetValue(c.param, t, static_cast<int>(sel), 0);
            }
            return FALSE;
        }
        if (ctrl == IDC_RESET && editedMap) {
            if (MessageBoxA(hWnd, kResetText, kResetCaption, MB_YESNO | MB_ICONQUESTION) == IDYES)
                editedMap->ResetKeepingSource();
        }
    }
    return FALSE;
}

void TX_DlgProc::SetThing(ReferenceTarget* m) {
    editedMap = dynamic_cast<Tintrix*>(m);
    UpdateMapButtons();
}

void TX_DlgProc::Update(TimeValue t, Interval& valid, IParamMap2* map) {
    (void)t;
    (void)valid;
    UpdateUI(FALSE, map);
}

void TX_DlgProc::SetParamBlock(IParamBlock2* pb) {
    editedMap = pb ? dynamic_cast<Tintrix*>(pb->GetOwner()) : nullptr;
}

void TX_DlgProc::UpdateUI(BOOL init, IParamMap2* map) {
    if (!map) return;
    HWND hWnd = map->GetHWnd();
    IParamBlock2* pb = map->GetParamBlock();
    if (init) {
        for (const ChannelCombo& c : kChannelCombos) {
            SendDlgItemMessageA(hWnd, c.ctrl, CB_RESETCONTENT, 0, 0);
            for (const char* name : kChannelNames)
                SendDlgItemMessageA(hWnd, c.ctrl, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        }
    }
    // A rollout without a block (a map whose old block could not be converted) has nothing to show.
    if (pb) {
        for (const ChannelCombo& c : kChannelCombos)
            SendDlgItemMessageA(hWnd, c.ctrl, CB_SETCURSEL, static_cast<WPARAM>(pb->GetInt(c.param, 0, 0)), 0);
    }
    UpdateMapButtons();
    if (!pb) return;
    for (const StageControls& s : kStages) {
        BOOL on = pb->GetInt(s.stageSwitch, 0, 0);
        for (int k = 0; k < s.count; ++k) EnableWindow(GetDlgItem(hWnd, s.firstId + k), on);
        for (int k = 0; k < s.extraCount; ++k) EnableWindow(GetDlgItem(hWnd, s.extra[k]), on);
    }
}

void TX_DlgProc::UpdateMapButtons() {
    if (!editedMap) return;
    IParamBlock2* pb = editedMap->GetParamBlock(0);
    if (!pb) return;
    IParamMap2* rollout = pb->GetMap(0);
    if (!rollout || rollout->GetUserDlgProc() != this) return;
    for (int i = 0; i < pb->NumParams(); ++i) {
        ParamID id = pb->IndextoID(i);
        const ParamDef& def = pb->GetParamDef(id);
        // The modulation maps; the source button is the host's to caption.
        if (pb->GetParameterType(id) != TYPE_TEXMAP || !(def.flags & P_NO_AUTO_LABELS)) continue;
        Texmap* tex = pb->GetTexmap(id, 0, 0);
        rollout->SetText(id, tex ? "M" : "", 0);
        MSTR tip = editedMap->GetSubTexmapSlotName(def.subtexno);
        if (tex) tip += ": " + tex->GetFullName();
        rollout->SetTooltip(id, true, tip.c_str(), 0);
    }
}
