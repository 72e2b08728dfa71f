/*
 * Turns each row of the parameter table into a ParamDef and gives the list to the one block
 * descriptor, built during static initialisation. A macro for each kind of row pastes the row's
 * stem into its id, string and control names, then calls the helper that adds what the kind
 * shares. Ids are checked for repeats at compile time.
 */
#include "src/params/tintrix_params.h"

#include "src/host/tintrix_desc.h"
#include "src/params/channel_source.h"
#include "src/params/map_slots.h"
#include "res/resource.h"
#include "src/ui/tx_dlgproc.h"

namespace {

ParamDef Swatch(ParamID id, const char* name, int display, const Color& def, int ctrl) {
    return ParamDef(id, name, TYPE_RGBA, P_ANIMATABLE, display).p_default(def).p_ui(TYPE_COLORSWATCH, ctrl);
}

ParamDef Check(ParamID id, const char* name, int display, int def, int ctrl, std::initializer_list<ParamID> enables) {
    return ParamDef(id, name, TYPE_BOOL, 0, display)
        .p_default(def)
        .p_ui(TYPE_SINGLECHEKBOX, ctrl)
        .p_enable_ctrls(enables);
}

// The dimension a host shows a spinner's value in, by the unit the table gives it.
constexpr ParamDimension kDim_none = defaultDim;
constexpr ParamDimension kDim_percent = stdPercentDim;
// TX_SPINNER pastes the row's unit onto kDim_, so a unit word without a constant here does not
// compile. Contrast is shown as a plain percentage; its sign change under pre_invert belongs to
// the engine.
constexpr ParamDimension kDim_contrast_percent = stdPercentDim;
constexpr ParamDimension kDim_degrees = stdAngleDegDim;

ParamDef Spinner(ParamID id, const char* name, int display, float def, float low, float high, int edit, int spin,
                 float scale, ParamDimension dim) {
    return ParamDef(id, name, TYPE_FLOAT, P_ANIMATABLE, display)
        .p_default(def)
        .p_range(low, high)
        .p_dim(dim)
        .p_ui(TYPE_SPINNER, EDITTYPE_FLOAT, edit, spin, scale);
}

// No p_ui here: TX_DlgProc fills the combo box and writes the selected index to the block itself.
ParamDef Channel(ParamID id, const char* name, int display, ChannelSource def, int low, int high) {
    return ParamDef(id, name, TYPE_INT, 0, display).p_default(static_cast<int>(def)).p_range(low, high);
}

// Slot k of the map lives in the owner's reference k + 1.
ParamDef MapButton(ParamID id, const char* name, int flags, int display, SubMapSlot slot, int ctrl) {
    return ParamDef(id, name, TYPE_TEXMAP, flags, display)
        .p_refno(slot + 1)
        .p_subtexno(slot)
        .p_ui(TYPE_TEXMAPBUTTON, ctrl);
}

ParamDef Unnamed(ParamID id, int display, int def) { return ParamDef(id, "", TYPE_BOOL, 0, display).p_default(def); }

// The default keeps its parentheses, so Color def becomes a constructor call such as Color (1.0f,
// 0.0f, 0.0f).
#define TX_SWATCH(stem, STEM, id, def, field) Swatch(tx_##stem, #stem, IDS_##STEM, Color def, IDC_##STEM),
// Parentheses carry the enable list through as one macro argument; a row with () ends up with an
// empty list.
#define TX_SWITCH(stem, STEM, id, def, field, enables) \
    Check(tx_##stem, #stem, IDS_##STEM, def, IDC_##STEM, {TX_UNPARENTHESISE enables}),
// The unwrapped range supplies two arguments, low and high: gamma passes 0.01f, 10.0f.
#define TX_SPINNER(stem, STEM, id, def, range, scale, field, unit) \
    Spinner(tx_##stem, #stem, IDS_##STEM, def, TX_UNPARENTHESISE range, IDC_##STEM##_EDIT, IDC_##STEM##_SPIN, scale, \
            kDim_##unit),
#define TX_CHANNEL(stem, STEM, id, def, range, field) \
    Channel(tx_##stem, #stem, IDS_##STEM, def, TX_UNPARENTHESISE range),
// The _tex suffix keeps a map apart from the spinner of the same stem: tx_hsv_sat_off is 4,
// tx_hsv_sat_off_tex is 22.
#define TX_MAP(stem, STEM, id, slot, name, role, flags) \
    MapButton(tx_##stem##_tex, #stem "_tex", flags, IDS_##STEM##_TEX, slot_##stem, IDC_##STEM##_TEX),
#define TX_UNNAMED(stem, STEM, id, def) Unnamed(tx_##stem, IDS_##STEM, def),

#define TX_ROW_ID(stem, STEM, id, ...) id,
constexpr int kIds[] = {TX_PARAMETERS(TX_ROW_ID, TX_ROW_ID, TX_ROW_ID, TX_ROW_ID, TX_ROW_ID, TX_ROW_ID)};
#undef TX_ROW_ID

// An id given twice would still compile into the enum, as two names for one parameter.
constexpr bool IdsDistinct() {
    for (int a : kIds) {
        int seen = 0;
        // Each id also meets itself, so a unique one counts 1 and a repeated one at least 2.
        for (int b : kIds) seen += a == b;
        if (seen != 1) return false;
    }
    return true;
}
static_assert(IdsDistinct(), "two rows of the parameter table share an id");

// The list follows table order, not id order: src_color, id 20, comes first.
std::vector<ParamDef> Definitions() {
    return {TX_PARAMETERS(TX_SWATCH, TX_SWITCH, TX_SPINNER, TX_CHANNEL, TX_MAP, TX_UNNAMED)};
}

#undef TX_SWATCH
#undef TX_SWITCH
#undef TX_SPINNER
#undef TX_CHANNEL
#undef TX_MAP
#undef TX_UNNAMED

// Built during static initialisation, after the class descriptor, with which it registers itself.
ParamBlockDesc2 tintrixParamBlk(
    ParamBlockHeader{tintrix_params, "parameters", 0, &GetTintrixDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, 0,
                     IDD_TINTRIX, IDS_PARAMS, 0, 0, GetTXDlgProc()},
    Definitions());

}  // namespace

// Call only once this file's static initialisation has run; before that the descriptor is not yet
// constructed.
ParamBlockDesc2& TintrixParamBlockDesc() { return tintrixParamBlk; }
