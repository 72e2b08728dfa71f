// The rollout procedure: channel lists, stage enabling, map-button captions, Reset and the About page.
#include "tests/src/ui/ui_fixture.h"

namespace {

// A name's position in this list is the number stored in a channel parameter, so the order matters
// as much as the text: 0 is "Red", 8 is "In Alpha", 15 is "HSV Val".
const std::vector<std::string> kChannelNames = {
    "Red",      "Green",     "Blue",    "Alpha",   "Intens",  "In Red",  "In Green", "In Blue",
    "In Alpha", "In Intens", "HSL Hue", "HSL Sat", "HSL Lum", "HSV Hue", "HSV Sat",  "HSV Val",
};

// In the order red, green, blue, alpha; the first test pairs this array by index with its list of
// default names.
const int kCombos[] = {IDC_RED_CHAN, IDC_GREEN_CHAN, IDC_BLUE_CHAN, IDC_ALPHA_CHAN};

// The modulation-map parameters: those whose buttons the procedure captions.
std::vector<const ParamDef*> ModulationMaps(IParamBlock2& pb) {
    std::vector<const ParamDef*> out;
    for (int i = 0; i < pb.NumParams(); ++i) {
        const ParamDef& d = pb.GetParamDef(pb.IndextoID(i));
        // Both conditions are needed: a texture map parameter without the flag is left out. The
        // vector keeps addresses, so it relies on GetParamDef returning a reference to a
        // definition that outlives the call.
        if (d.type == TYPE_TEXMAP && (d.flags & P_NO_AUTO_LABELS)) out.push_back(&d);
    }
    return out;
}

using RolloutTest = RolloutFixture;

TEST_F(RolloutTest, EachChannelListHoldsTheSixteenSourcesAfterInitialisation) {
    Open();
    // Alpha is the odd one out: it starts at item 8, "In Alpha", while the other three start at
    // the items of their own names, 0 to 2.
    const char* defaults[] = {"Red", "Green", "Blue", "In Alpha"};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(kCombos[k]);
        EXPECT_EQ(Items(Ctrl(kCombos[k])), kChannelNames);
        EXPECT_EQ(Selected(Ctrl(kCombos[k])), defaults[k]);
    }
    // Whatever the lists held before, initialisation leaves exactly the sixteen.
    for (int id : kCombos) SendMessageA(Ctrl(id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("stale"));
    // Passing TRUE runs the initialising update again. Each list holds 17 items at this point, so
    // an update that only appended would leave 33 and one that did nothing would leave 17.
    GetTXDlgProc()->UpdateUI(TRUE, Rollout());
    for (int id : kCombos) EXPECT_EQ(Items(Ctrl(id)), kChannelNames) << id;
}

TEST_F(RolloutTest, ChoosingAnItemWritesItsIndexAndUpdateReselectsWithoutRefilling) {
    Open();
    // A disabled list takes no choice: rgba_on is off.
    EXPECT_FALSE(PickComboItem(Ctrl(IDC_GREEN_CHAN), 13));
    // Green still holds its default of 1, so the refused choice did not reach the parameter block.
    EXPECT_EQ(pb().GetInt(tx_green_chan), 1);
    ASSERT_TRUE(ClickControl(Ctrl(IDC_RGBA_ON)));
    struct Row {
        int combo;
        ParamID param;
        // The indices include both ends of the list, 0 and 15, and each differs from the default
        // of its channel, so a choice that wrote nothing would be noticed.
        int index;
    } rows[] = {{IDC_RED_CHAN, tx_red_chan, 15}, {IDC_GREEN_CHAN, tx_green_chan, 13},
                {IDC_BLUE_CHAN, tx_blue_chan, 0}, {IDC_ALPHA_CHAN, tx_alpha_chan, 4}};
    for (const Row& r : rows) {
        ASSERT_TRUE(PickComboItem(Ctrl(r.combo), r.index));
        EXPECT_EQ(pb().GetInt(r.param), r.index) << r.combo;
    }

    // A later change of the value reaches the list through Update: selected again, not refilled.
    SendMessageA(Ctrl(IDC_RED_CHAN), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("extra"));
    // The value is set on the parameter block and not through the list, so the selection can only
    // follow if the open rollout is told of the change. The extra item is the marker: a refill
    // would bring the count back from 17 to 16.
    pb().SetValue(tx_red_chan, 0, 5);
    EXPECT_EQ(SendMessageA(Ctrl(IDC_RED_CHAN), CB_GETCURSEL, 0, 0), 5);
    EXPECT_EQ(SendMessageA(Ctrl(IDC_RED_CHAN), CB_GETCOUNT, 0, 0), 17);
}

TEST_F(RolloutTest, SelectorBeyondTheListLeavesNoItemSelected) {
    Open();
    // The valid indices are 0 to 15, so 16 is the first one past the end. The list shows no
    // selection, yet the parameter keeps 16 and is not clamped to fit the list.
    pb().SetValue(tx_alpha_chan, 0, 16);
    EXPECT_EQ(SendMessageA(Ctrl(IDC_ALPHA_CHAN), CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(Items(Ctrl(IDC_ALPHA_CHAN)).size(), 16u);
    EXPECT_EQ(pb().GetInt(tx_alpha_chan), 16);
}

// One switch and the controls around it. The control lists are kept apart by what is expected of
// them: the first two must follow the switch, the last must not move with it.
struct StageRow {
    const char* name;
    int switchCtrl;
    ParamID switchParam;
    std::vector<int> byProcedure;  // group box, labels, combo boxes
    std::vector<int> byEnableList;  // a few bound controls of the switch's list
    std::vector<int> untouched;     // controls the switch does not govern
};

class StageEnablingTest : public RolloutFixture, public ::testing::WithParamInterface<StageRow> {};

TEST_P(StageEnablingTest, SwitchEnablesItsControls) {
    const StageRow& r = GetParam();
    Open();
    // Reads the row through the captured reference and checks both governed lists against one
    // expected state. The control number in the message tells which entry failed.
    auto expectState = [&](bool on) {
        for (int id : r.byProcedure) EXPECT_EQ(IsWindowEnabled(Ctrl(id)), on ? TRUE : FALSE) << "control " << id;
        for (int id : r.byEnableList) EXPECT_EQ(IsWindowEnabled(Ctrl(id)), on ? TRUE : FALSE) << "control " << id;
    };
    // The states are recorded and not assumed, because these controls may be on or off for reasons
    // of their own. The test asks only that they stay as they were found.
    std::vector<BOOL> before;
    for (int id : r.untouched) before.push_back(IsWindowEnabled(Ctrl(id)));

    // Starts from the stored value, so the test holds whichever way a stage is switched by
    // default.
    bool on = pb().GetInt(r.switchParam) != 0;
    expectState(on);
    // Two clicks cover both directions, and the second brings the switch back to where it started.
    // Parameter, governed controls and untouched controls are checked after each click.
    for (int click = 0; click < 2; ++click) {
        ASSERT_TRUE(ClickControl(Ctrl(r.switchCtrl)));
        on = !on;
        EXPECT_EQ(pb().GetInt(r.switchParam), on ? 1 : 0);
        expectState(on);
        for (std::size_t k = 0; k < r.untouched.size(); ++k)
            EXPECT_EQ(IsWindowEnabled(Ctrl(r.untouched[k])), before[k]) << "control " << r.untouched[k];
    }
}

// Neighbouring stages list each other's group box as untouched, hsl against hsv and rgba against
// post, so a switch that reached into the wrong stage would fail. The row's name becomes part of
// the test name, so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Stages, StageEnablingTest,
    ::testing::Values(
        StageRow{"pre", IDC_PRE_ON, tx_pre_on, {1111, 1112, 1113, 1114},
                 {IDC_BRIGHTNESS_EDIT, IDC_GAMMA_SPIN, IDC_PRE_CLAMP_ON, IDC_PRE_UNMULTIPLY},
                 {IDC_PRE_CLAMP_MIN_EDIT, IDC_PRE_CLAMP_NORM}},
        StageRow{"hsl", IDC_HSL_ON, tx_hsl_on, {1115, 1116, 1117, 1118, 1119, 1120},
                 {IDC_HSL_HUE_OFF_EDIT, IDC_HSL_LIGHT_GAIN_SPIN, IDC_HSL_SAT_OFF_TEX}, {IDC_HSV_GROUP}},
        StageRow{"hsv", IDC_HSV_ON, tx_hsv_on, {1121, 1122, 1123, 1124, 1125, 1126},
                 {IDC_HSV_HUE_OFF_EDIT, IDC_HSV_VAL_GAIN_TEX}, {IDC_HSL_GROUP}},
        StageRow{"rgba", IDC_RGBA_ON, tx_rgba_on,
                 {1127, 1128, 1129, 1130, 1131, 1133, 1134, IDC_RED_CHAN, IDC_GREEN_CHAN, IDC_BLUE_CHAN,
                  IDC_ALPHA_CHAN},
                 {IDC_RED_OFF_EDIT, IDC_ALPHA_GAIN_TEX, IDC_PRE_MULTIPLY}, {IDC_POST_GROUP}},
        StageRow{"post", IDC_POST_ON, tx_post_on, {1132},
                 {IDC_POST_CLAMP_ON, IDC_POST_MONO, IDC_POST_INVERT},
                 {IDC_POST_CLAMP_MIN_EDIT, IDC_POST_CLAMP_NORM, IDC_RGBA_GROUP}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RolloutTest, ResetAnsweredNoChangesNothing) {
    auto* source = new CountingMap();
    map->SetSubTexmap(0, source);
    map->SetSubTexmap(1, new CountingMap());
    // Values that differ from the defaults and a map in a second slot give a reset something to
    // destroy, so an unwanted one would show.
    pb().SetValue(tx_brightness, 0, 12.0f);
    pb().SetValue(tx_hsv_on, 0, 1);
    Open();
    // The fixture reads the answer when the box is shown, so it has to be set before the click.
    answer = IDNO;
    ASSERT_TRUE(ClickControl(Ctrl(IDC_RESET)));

    // An ASSERT, since the lines after it index the first entry and an empty vector has none.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].owner, page);
    EXPECT_EQ(asked[0].caption, "Reset Confirmation");
    EXPECT_EQ(asked[0].type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(asked[0].text,
              "This will reset all the parameters and\nremove all the texture maps except the \"Source Image\"\n\n"
              "Are you sure you want to proceed reset action?");
    EXPECT_EQ(pb().GetFloat(tx_brightness), 12.0f);
    EXPECT_EQ(pb().GetInt(tx_hsv_on), 1);
    EXPECT_EQ(map->GetSubTexmap(0), source);
    EXPECT_NE(map->GetSubTexmap(1), nullptr);
}

TEST_F(RolloutTest, ResetAnsweredYesRestoresDefaultsAndKeepsOnlyTheSource) {
    auto* source = new CountingMap();
    map->SetSubTexmap(0, source);
    // Fills the slots from 1 upward. Slot 0 is the source image, the one map that must survive.
    for (int k = 1; k < kNumSubMaps; ++k) map->SetSubTexmap(k, new CountingMap());
    pb().SetValue(tx_gamma, 0, 2.5f);
    pb().SetValue(tx_rgba_on, 0, 1);
    pb().SetValue(tx_alpha_chan, 0, 3);
    pb().SetValue(tx_src_color, 0, Color(0.1f, 0.2f, 0.3f));
    // An animated parameter checks that reset removes the keys as well as restoring the value; the
    // IsAnimated check in the loop below depends on this.
    pb().SetKeys(tx_contrast, {FloatKey(0, 50.0f), FloatKey(160, 80.0f)});
    Open();
    answer = IDYES;
    ASSERT_TRUE(ClickControl(Ctrl(IDC_RESET)));

    EXPECT_EQ(asked.size(), 1u);
    ParamBlockDesc2& desc = TintrixParamBlockDesc();
    // Goes through the whole descriptor and not just the parameters changed above, so a newly
    // added parameter is covered without touching this test.
    for (int i = 0; i < desc.Count(); ++i) {
        const ParamDef& d = desc.paramdefs(i);
        // Map parameters are checked by slot after the loop, because the source is meant to differ
        // from its default.
        if (d.type == TYPE_TEXMAP) continue;
        EXPECT_EQ(pb().GetConstant(d.id), d.def) << d.int_name;
        EXPECT_FALSE(pb().IsAnimated(d.id)) << d.int_name;
    }
    EXPECT_EQ(map->GetSubTexmap(0), source);
    for (int k = 1; k < kNumSubMaps; ++k) EXPECT_EQ(map->GetSubTexmap(k), nullptr) << "slot " << k;
    // The open rollout shows the reset map.
    EXPECT_EQ(SendMessageA(Ctrl(IDC_ALPHA_CHAN), CB_GETCURSEL, 0, 0), 8);
    // rgba_on was set to 1 before the rollout opened, so a disabled group shows that the controls
    // followed the reset and not only the stored value.
    EXPECT_FALSE(IsWindowEnabled(Ctrl(IDC_RGBA_GROUP)));
    EXPECT_EQ(Ctrl(IDC_HSV_SAT_OFF_TEX)->text, "");
}

TEST_F(RolloutTest, MapButtonsShowCaptionsAndTooltipsOfTheirSlots) {
    Open();
    // With no maps assigned, a caption is empty and the tooltip is just the slot name.
    for (const ParamDef* d : ModulationMaps(pb())) {
        HWND button = Rollout()->GetControl(d->id);
        ASSERT_NE(button, nullptr) << d->int_name;
        EXPECT_EQ(button->text, "") << d->int_name;
        EXPECT_TRUE(button->tooltipOn) << d->int_name;
        EXPECT_EQ(button->tooltip, map->GetSubTexmapSlotName(d->subtexno)) << d->int_name;
    }
    // Guards the loop above, which would pass without checking anything if the filter returned an
    // empty list.
    EXPECT_EQ(ModulationMaps(pb()).size(), 18u);

    // Assigned through the map, relabelled through the open rollout.
    auto* mod = new CountingMap();
    map->SetSubTexmap(1, mod);
    HWND satOff = Ctrl(IDC_HSV_SAT_OFF_TEX);
    EXPECT_EQ(satOff->text, "M");
    // rfind with position 0 looks only at the start of the string, so this is a prefix test. The
    // next line then checks the whole tooltip: slot name, colon, space, full name of the map.
    EXPECT_EQ(satOff->tooltip.rfind("TX HSV SatO: ", 0), 0u) << satOff->tooltip;
    EXPECT_EQ(satOff->tooltip, "TX HSV SatO: " + mod->GetFullName());
    map->SetSubTexmap(1, nullptr);
    EXPECT_EQ(satOff->text, "");
    EXPECT_EQ(satOff->tooltip, "TX HSV SatO");

    // The source button is the host's: captioned with its map's name, never given a tooltip here.
    HWND src = Ctrl(IDC_SRC_TEX);
    EXPECT_EQ(src->text, "None");
    auto* source = new CountingMap();
    map->SetSubTexmap(0, source);
    EXPECT_EQ(src->text, source->GetFullName());
    EXPECT_FALSE(src->tooltipOn);
    EXPECT_EQ(src->tooltip, "");
}

// Once the procedure has let go of its map, the caption "M" must stay although the slot has been
// emptied. The outdated caption is the proof that UpdateMapButtons did not touch the button.
TEST_F(RolloutTest, AfterDeleteThisTheButtonsAreLeftAlone) {
    map->SetSubTexmap(1, new CountingMap());
    Open();
    ASSERT_EQ(Ctrl(IDC_HSV_SAT_OFF_TEX)->text, "M");
    TX_DlgProc* proc = GetTXDlgProc();
    // The pointer is used again after this call, so DeleteThis must detach the procedure without
    // freeing it.
    proc->DeleteThis();
    EXPECT_EQ(proc->editedMap, nullptr);
    map->SetSubTexmap(1, nullptr);
    proc->UpdateMapButtons();
    EXPECT_EQ(Ctrl(IDC_HSV_SAT_OFF_TEX)->text, "M");
    // Without an edited map the Reset button asks nothing.
    ASSERT_TRUE(ClickControl(Ctrl(IDC_RESET)));
    EXPECT_TRUE(asked.empty());
}

TEST_F(RolloutTest, ClosingTheEditorLetsGoOfTheMap) {
    Open();
    // The handle has to be taken before Close, which empties the page list. The parameter page's
    // handle is already kept by the fixture.
    HWND about = session.Pages()[1].hwnd;
    session.Close();
    EXPECT_EQ(GetTXDlgProc()->editedMap, nullptr);
    // The parameter block can still be asked here because the map outlives the editor; the fixture
    // deletes it in TearDown.
    EXPECT_EQ(pb().GetMap(0), nullptr);
    EXPECT_FALSE(IsWindow(page));
    EXPECT_FALSE(IsWindow(about));
    EXPECT_TRUE(session.Pages().empty());
}

TEST_F(RolloutTest, AboutPageShowsTheVersionRolledUpAndIgnoresTheMouse) {
    Open();
    ASSERT_EQ(session.Pages().size(), 2u);
    EXPECT_EQ(session.Pages()[0].title, "Tintrix Parameters");
    EXPECT_TRUE(session.Pages()[0].open);
    const RollupPage& about = session.Pages()[1];
    EXPECT_EQ(about.title, "About");
    EXPECT_FALSE(about.open);
    EXPECT_EQ(about.hwnd, map->aboutRollup);
    EXPECT_EQ(about.hwnd->id, IDD_ABOUT);

    char text[64];
    GetDlgItemTextA(about.hwnd, IDC_ABOUT_VERSION, text, sizeof text);
    // The trailing space is part of the expected text.
    EXPECT_STREQ(text, "Tintrix 3.4.105.14 ");
    EXPECT_EQ(GetWindowLongPtrA(about.hwnd, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(map));

    // Joins each child's text with its enabled state, so a control reading "OK" gives "OK+" when
    // enabled and "OK-" when disabled. Comparing two snapshots then shows a change in either.
    auto snapshot = [&] {
        std::vector<std::string> s;
        for (const auto& c : about.hwnd->children) s.push_back(c->text + (c->enabled ? "+" : "-"));
        return s;
    };
    const std::vector<std::string> before = snapshot();
    // FALSE is the dialog procedure's answer for a message it did not handle.
    for (UINT msg : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}) EXPECT_EQ(SendMouse(about.hwnd, msg, 20, 30), FALSE);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(GetWindowLongPtrA(about.hwnd, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(map));
    EXPECT_FALSE(session.Pages()[1].open);
}

TEST_F(RolloutTest, NewRolloutCarriesItsOwnMapsCaptionsWhateverTheProcedureServedBefore) {
    Tintrix* filled = NewMap();
    filled->SetSubTexmap(1, new CountingMap());
    filled->SetSubTexmap(6, new CountingMap());
    Open();  // the procedure now serves `map`, which has no modulation maps
    ASSERT_EQ(GetTXDlgProc()->editedMap, map);

    // A second session is needed, because editing another map in the first one would reuse the
    // open rollout instead of creating one. This overload leaves `page` alone, so Ctrl() still
    // looks in the first map's page and the controls here are found through filledPage.
    HWND filledPage = Open(filled, other);
    EXPECT_EQ(GetTXDlgProc()->editedMap, filled);
    IParamMap2* rollout = filled->paramBlock->GetMap(0);
    ASSERT_NE(rollout, nullptr);
    EXPECT_EQ(rollout->GetHWnd(), filledPage);
    for (const ParamDef* d : ModulationMaps(*filled->paramBlock)) {
        bool has = filled->GetSubTexmap(d->subtexno) != nullptr;
        EXPECT_EQ(rollout->GetControl(d->id)->text, has ? "M" : "") << d->int_name;
    }
    EXPECT_EQ(GetDlgItem(filledPage, IDC_RED_OFF_TEX)->text, "M");
}

// The second map differs from the first in a slot, a switch and a channel, so each kind of control
// has something to show after the change of map.
TEST_F(RolloutTest, EditingAnotherMapOfTheClassRetargetsTheOpenRollout) {
    Tintrix* second = NewMap();
    second->SetSubTexmap(4, new CountingMap());
    second->paramBlock->SetValue(tx_hsl_on, 0, 1);
    second->paramBlock->SetValue(tx_blue_chan, 0, 11);
    Open();
    ParamDlg* dlg = session.Dialog();
    IParamMap2* rollout = Rollout();

    // The same dialog comes back, and with it the same rollout: it is attached to the second block
    // and the first block is left without one. `page` therefore stays valid for the Ctrl() calls
    // below.
    EXPECT_EQ(session.Edit(second), dlg);
    EXPECT_EQ(second->paramBlock->GetMap(0), rollout);
    EXPECT_EQ(pb().GetMap(0), nullptr);
    EXPECT_EQ(rollout->GetParamBlock(), second->paramBlock);
    EXPECT_EQ(GetTXDlgProc()->editedMap, second);
    EXPECT_EQ(Ctrl(IDC_HSV_SAT_GAIN_TEX)->text, "M");
    EXPECT_TRUE(IsWindowEnabled(Ctrl(IDC_HSL_GROUP)));
    // Item 11 is "HSL Sat", whereas the first map's blue channel would show "Blue".
    EXPECT_EQ(Selected(Ctrl(IDC_BLUE_CHAN)), kChannelNames[11]);
    EXPECT_EQ(Ctrl(IDC_HSL_ON)->check, BST_CHECKED);
}

}  // namespace
