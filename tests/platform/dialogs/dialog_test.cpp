// The host's dialog machinery: pages from templates, bound controls writing into the block, user
// actions delivered as messages, message boxes and the life of a rollout.
#include <cstdlib>

#include "tests/src/ui/ui_fixture.h"

namespace {

using DialogTest = RolloutFixture;

// The checks compare the parsed number, so they don't depend on how many digits the control
// prints. strtof gives 0 for text without a leading number, so an empty edit would also pass as
// 0.0f.
float EditValue(HWND edit) { return std::strtof(edit->text.c_str(), nullptr); }

TEST_F(DialogTest, PageIsBuiltFromTheTemplateWithEveryControlInOrder) {
    Open();
    const DialogTemplate* t = FindDialogTemplate(hInstance, MAKEINTRESOURCE(IDD_TINTRIX));
    ASSERT_NE(t, nullptr);
    // The sizes must agree before the loop starts, because it indexes the children by the
    // template's count and would run past a shorter list.
    ASSERT_EQ(page->children.size(), static_cast<std::size_t>(t->itemCount));
    for (int i = 0; i < t->itemCount; ++i) {
        const HWND c = page->children[i].get();
        EXPECT_EQ(c->id, t->items[i].id);
        EXPECT_EQ(c->windowClass, t->items[i].windowClass);
        EXPECT_EQ(c->x, t->items[i].x);
        EXPECT_EQ(c->cy, t->items[i].cy);
        EXPECT_EQ(GetParent(c), page);
    }
    EXPECT_EQ(page->parent, session.Window());
    EXPECT_EQ(GetControlKind(Ctrl(IDC_SRC_COLOR)), ControlKind::Swatch);
    EXPECT_EQ(GetControlKind(Ctrl(IDC_RESET)), ControlKind::PushButton);
    EXPECT_EQ(GetControlKind(Ctrl(IDC_RGBA_GROUP)), ControlKind::GroupBox);
    EXPECT_EQ(GetControlKind(Ctrl(IDC_GAMMA_LABEL)), ControlKind::LabelRight);
    EXPECT_EQ(GetControlKind(Ctrl(IDC_RED_LABEL)), ControlKind::LabelLeft);
}

TEST_F(DialogTest, BoundControlsShowTheBlockAndWriteEditsBack) {
    // The value goes into the block before the page exists, so the checks below show that opening
    // alone fills both the edit and the spinner.
    pb().SetValue(tx_hsv_hue_off, 0, -30.0f);
    Open();
    EXPECT_EQ(EditValue(Ctrl(IDC_HSV_HUE_OFF_EDIT)), -30.0f);
    EXPECT_EQ(Ctrl(IDC_HSV_HUE_OFF_SPIN)->value, -30.0f);
    EXPECT_EQ(Ctrl(IDC_PRE_ON)->check, BST_CHECKED);
    EXPECT_EQ(Ctrl(IDC_SRC_COLOR)->color, Color(1.0f, 0.0f, 0.0f));

    ASSERT_TRUE(EnterText(Ctrl(IDC_BRIGHTNESS_EDIT), "12.5"));
    EXPECT_EQ(pb().GetFloat(tx_brightness), 12.5f);
    // Edit and spinner are bound to the same parameter: what is typed into one has to move the
    // other.
    EXPECT_EQ(Ctrl(IDC_BRIGHTNESS_SPIN)->value, 12.5f);

    // Held within the declared range; a text that is no number leaves the value and is shown again.
    ASSERT_TRUE(EnterText(Ctrl(IDC_GAMMA_EDIT), "20"));
    EXPECT_EQ(pb().GetFloat(tx_gamma), 10.0f);
    EXPECT_EQ(EditValue(Ctrl(IDC_GAMMA_EDIT)), 10.0f);
    ASSERT_TRUE(EnterText(Ctrl(IDC_GAMMA_EDIT), "bright"));
    EXPECT_EQ(pb().GetFloat(tx_gamma), 10.0f);
    EXPECT_EQ(EditValue(Ctrl(IDC_GAMMA_EDIT)), 10.0f);
    // The spinner carries the parameter's lower limit, which is why spinning to 0 further down
    // ends at 0.01.
    EXPECT_EQ(Ctrl(IDC_GAMMA_SPIN)->minValue, 0.01f);

    ASSERT_TRUE(SpinBy(Ctrl(IDC_CONTRAST_SPIN), -3));
    // Three steps of 0.1 down from 100, about 99.7. The sum is spelled out in float arithmetic
    // because the literal 99.7f could round to a different last bit.
    EXPECT_EQ(pb().GetFloat(tx_contrast), 100.0f + -3.0f * 0.1f);
    ASSERT_TRUE(SpinTo(Ctrl(IDC_GAMMA_SPIN), 0.0f));
    EXPECT_EQ(pb().GetFloat(tx_gamma), 0.01f);

    ASSERT_TRUE(ClickControl(Ctrl(IDC_PRE_MONO)));
    EXPECT_EQ(pb().GetInt(tx_pre_mono), 1);
    ASSERT_TRUE(PickColor(Ctrl(IDC_SRC_COLOR), Color(0.25f, 0.5f, 0.75f)));
    EXPECT_EQ(pb().GetColor(tx_src_color), Color(0.25f, 0.5f, 0.75f));

    auto* source = new CountingMap();
    ASSERT_TRUE(DropMap(Ctrl(IDC_SRC_TEX), source));
    EXPECT_EQ(map->GetSubTexmap(0), source);
    EXPECT_EQ(Ctrl(IDC_SRC_TEX)->text, source->GetFullName());
    EXPECT_FALSE(DropMap(Ctrl(IDC_RED_GAIN_TEX), nullptr));  // disabled: rgba_on is off
}

TEST_F(DialogTest, DisabledOrMismatchedControlsTakeNoInput) {
    Open();
    // The refusals below prove something only if the edit really is disabled, so that is settled
    // first.
    ASSERT_FALSE(IsWindowEnabled(Ctrl(IDC_HSL_HUE_OFF_EDIT)));
    EXPECT_FALSE(EnterText(Ctrl(IDC_HSL_HUE_OFF_EDIT), "45"));
    EXPECT_FALSE(SpinBy(Ctrl(IDC_HSL_HUE_OFF_SPIN), 10));
    EXPECT_EQ(pb().GetFloat(tx_hsl_hue_off), 0.0f);
    // From here on it is the target that does not fit: a label can't be clicked, a check box has
    // no list to pick from, and neither a null handle nor the page itself counts as a control.
    EXPECT_FALSE(ClickControl(Ctrl(IDC_BRIGHTNESS_LABEL)));
    EXPECT_FALSE(PickComboItem(Ctrl(IDC_PRE_ON), 0));
    EXPECT_FALSE(EnterText(nullptr, "1"));
    EXPECT_FALSE(ClickControl(page));
}

TEST_F(DialogTest, AnimatedValuesAreShownAndWrittenAtTheEditorsTime) {
    pb().SetKeys(tx_brightness, {FloatKey(0, 0.0f), FloatKey(160, 10.0f)});
    Open();
    EXPECT_EQ(EditValue(Ctrl(IDC_BRIGHTNESS_EDIT)), 0.0f);
    session.SetTime(80);
    // Compared with the block's own value at 80, so the test does not depend on how the keys are
    // interpolated.
    EXPECT_EQ(EditValue(Ctrl(IDC_BRIGHTNESS_EDIT)), pb().GetFloat(tx_brightness, 80));
    ASSERT_TRUE(EnterText(Ctrl(IDC_BRIGHTNESS_EDIT), "-4"));
    // Typing at time 80, between the keys at 0 and 160, adds a third key there and leaves the one
    // at 160 as it was.
    ASSERT_EQ(pb().GetKeys(tx_brightness).size(), 3u);
    EXPECT_EQ(pb().GetFloat(tx_brightness, 80), -4.0f);
    EXPECT_EQ(pb().GetFloat(tx_brightness, 160), 10.0f);
}

TEST_F(DialogTest, ComboBoxAnswersTheListMessages) {
    Open();
    HWND combo = Ctrl(IDC_RED_CHAN);
    EXPECT_EQ(SendMessageA(combo, CB_RESETCONTENT, 0, 0), CB_OKAY);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a")), 0);
    EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("b")), 1);
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 1, 0), 1);
    // Index 2 is past the end of a list of two. The call fails and also clears the selection, so
    // the next query answers CB_ERR and not the earlier 1.
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 2, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXTLEN, 5, 0), CB_ERR);
    EXPECT_EQ(SendDlgItemMessageA(page, 4242, CB_GETCOUNT, 0, 0), 0);
}

TEST(MessageBoxTest, WithoutAProviderTheAnswerChangesNothing) {
    // The provider being replaced is handed back and restored at the end. The checks between are
    // EXPECTs, so a failing row does not skip the restoring.
    MessageBoxAnswerProvider old = SetMessageBoxAnswerProvider(nullptr);
    struct Row {
        UINT type;
        int answer;
    } rows[] = {{MB_YESNO | MB_ICONQUESTION, IDNO}, {MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNOCANCEL, IDCANCEL}};
    // The answer is the declining button: Cancel where the box has one, No where it has only Yes
    // and No. A box with OK alone can give nothing but IDOK. The icon flag must not disturb the
    // choice.
    for (const Row& r : rows) EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", r.type), r.answer) << r.type;
    SetMessageBoxAnswerProvider(old);
}

TEST_F(DialogTest, WindowDataAndTextCalls) {
    Open();
    EXPECT_EQ(SetWindowLongPtrA(page, GWLP_USERDATA, 77), 0);
    // Setting returns the value that was there before, so the second call gives back the 77 of the
    // first.
    EXPECT_EQ(SetWindowLongPtrA(page, GWLP_USERDATA, 78), 77);
    EXPECT_EQ(GetWindowLongPtrA(page, GWLP_USERDATA), 78);
    EXPECT_TRUE(SetDlgItemTextA(page, IDC_GAMMA_LABEL, "Gamma!"));
    char buf[4];
    // Four bytes hold three characters and the terminator, and the count returned leaves the
    // terminator out.
    EXPECT_EQ(GetDlgItemTextA(page, IDC_GAMMA_LABEL, buf, sizeof buf), 3u);
    EXPECT_STREQ(buf, "Gam");
    EXPECT_FALSE(SetDlgItemTextA(page, 4242, "x"));
    // EnableWindow tells whether the window was disabled before the call, not whether it worked:
    // FALSE while the label was still enabled, nonzero once it had been disabled.
    EXPECT_EQ(EnableWindow(Ctrl(IDC_GAMMA_LABEL), FALSE), FALSE);
    EXPECT_NE(EnableWindow(Ctrl(IDC_GAMMA_LABEL), TRUE), FALSE);
}

TEST_F(DialogTest, MapDeletedWhileItsRolloutIsOpenLeavesNothingDangling) {
    Open();
    // Fetched while the map still lives, because the rollout outlasts it and is asked for its
    // block afterwards.
    IParamMap2* rollout = Rollout();
    maps.erase(maps.begin());
    map->DeleteMe();
    EXPECT_EQ(rollout->GetParamBlock(), nullptr);
    EXPECT_EQ(GetTXDlgProc()->editedMap, nullptr);
    EXPECT_TRUE(ClickControl(Ctrl(IDC_PRE_MONO)));  // shown, written nowhere
    session.Close();
    EXPECT_FALSE(IsWindow(page));
}

TEST_F(DialogTest, ClassDescriptorKnowsItsOpenRollouts) {
    EXPECT_EQ(GetTintrixDesc().NumParamMaps(), 0);
    Open();
    // Asserted, since the next line reads entry 0 and needs it to exist.
    ASSERT_EQ(GetTintrixDesc().NumParamMaps(), 1);
    EXPECT_EQ(GetTintrixDesc().GetParamMap(0), Rollout());
    EXPECT_EQ(Rollout()->GetUserDlgProc(), GetTXDlgProc());
    EXPECT_EQ(Rollout()->GetDesc(), &TintrixParamBlockDesc());
    session.Close();
    EXPECT_EQ(GetTintrixDesc().NumParamMaps(), 0);
}

}  // namespace
