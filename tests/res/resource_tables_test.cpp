// The module's resource tables as the resource compiler made them from the resource script.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/module.h"
#include "platform/core/resources.h"
#include "res/resource.h"

// Compares the linked module's strings, two dialog templates and version block with expected
// values written out here. Module() wraps the table in one shared instance handle, and the string
// and dialog lookups go through it, while the version test and the string count read the table
// directly. The rollout tests build on kRollout and StyleOf: one test compares the whole template
// row by row, and the later ones check relations between controls, such as unique ids, placement
// inside the page, consecutive id runs and tab order.
extern "C" const ModuleResources ModuleResourceTable;

namespace {

// The handle is made on the first call and reused afterwards, so all lookups in these tests go
// through the same instance.
HINSTANCE Module() {
    static HINSTANCE instance = MakeLinkedModuleInstance(&ModuleResourceTable);
    return instance;
}

// Returns the text of a string id, or an empty string when LoadStringA reports no characters, so
// an absent id fails the comparison with its row instead of stopping the loop. The length comes
// from the return value and not from a search for the terminator.
std::string LoadString(UINT id) {
    char buffer[256];
    int n = LoadStringA(Module(), id, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Throws when the template is absent, so callers can use the reference without a null check;
// GoogleTest reports the exception as a failure of the running test.
const DialogTemplate& Dialog(int id) {
    const DialogTemplate* d = FindDialogTemplate(Module(), MAKEINTRESOURCE(id));
    if (!d) throw std::runtime_error("no dialog template " + std::to_string(id));
    return *d;
}

// ---- string table

struct StringRow {
    UINT id;
    const char* text;
};

// Ids ascend with gaps at 3, 25 and 65. The texts are compared character for character, so a
// change of wording in the resource script, even of one letter or space, has to be made here as
// well. Two ids may carry the same text, as 4 and 5 do.
const StringRow kStrings[] = {
        {2, "Tintrix Parameters"},
        {4, "Tintrix"},
        {5, "Tintrix"},
        {6, "Preprocess Brigtness"},
        {7, "Preprocess Contrast"},
        {8, "HSV Hue Offset"},
        {9, "HSV Hue Gain"},
        {10, "HSV Saturation Offset"},
        {11, "HSV Saturation Gain"},
        {12, "HSV Value Offset"},
        {13, "HSV Value Gain"},
        {14, "RGB Red Offset"},
        {15, "RGB Red Gain"},
        {16, "RGB Green Offset"},
        {17, "RGB Green Gain"},
        {18, "RGB Blue Offset"},
        {19, "RGB Blue Gain"},
        {20, "RGB Red Channel"},
        {21, "RGB Green Channel"},
        {22, "RGB Blue Channel"},
        {23, "Preprocess Invert"},
        {24, "Preprocess Mono"},
        {26, "Source Color"},
        {27, "Source Texture"},
        {28, "HSV Saturation Offset Texture"},
        {29, "HSV Value Offset Texture"},
        {30, "HSV Hue Gain Texture"},
        {31, "HSV Saturation Gain Texture"},
        {32, "HSV Value Gain Texture"},
        {33, "HSL Saturation Offset Texture"},
        {34, "HSL Lightness Offset Texture"},
        {35, "HSL Hue Gain Texture"},
        {36, "HSL Saturation Gain Texture"},
        {37, "HSL Lightness Gain Texture"},
        {38, "RGB Red Offset Texture"},
        {39, "RGB Red Gain Offset Texture"},
        {40, "RGB Green Offset Texture"},
        {41, "RGB Green Gain Texture"},
        {42, "RGB Blue Offset Texture"},
        {43, "RGB Blue Gain Texture"},
        {44, "Old File Compatibility Mode"},
        {45, "Preprocess Gamma"},
        {46, "Preprocess Clamp ON"},
        {47, "Preprocess Clamp Min"},
        {48, "Preprocess Clamp Max"},
        {49, "Preprocess Clamp Normalize"},
        {50, "RGB Alpha Offset"},
        {51, "RGB Alpha Gain"},
        {52, "RGB Alpha Offset Texture"},
        {53, "RGB Alpha Gain Texture"},
        {54, "RGB Alpha Channel"},
        {55, "HSL Hue Offset"},
        {56, "HSL Hue Gain"},
        {57, "HSL Saturation Offset"},
        {58, "HSL Saturation Gain"},
        {59, "HSL Lightness Offset"},
        {60, "HSL Lightness Gain"},
        {61, "Preprocess Un-multiply Alpha"},
        {62, "Postprocess premutiply Alpha"},
        {63, "Postprocess Invert"},
        {64, "Postprocess Mono"},
        {66, "Postprocess Clamp ON"},
        {67, "Postprocess Clamp Min"},
        {68, "Postprocess Clamp Max"},
        {69, "Preprocess ON"},
        {70, "HSL process ON"},
        {71, "HSV process ON"},
        {72, "RGB process ON"},
        {73, "Postprocess ON"},
        {74, "Postprocess Clamp Normalize"},
};

TEST(StringTable, HoldsExactlyTheTitleNamesAndDisplayNames) {
    for (const StringRow& row : kStrings) {
        SCOPED_TRACE("string " + std::to_string(row.id));
        EXPECT_EQ(LoadString(row.id), row.text);
    }
    // The loop proves that the listed strings exist; the count proves that there are no others. A
    // string added to the script without a row here would pass the loop and fail at this line.
    EXPECT_EQ(ModuleResourceTable.stringCount, static_cast<int>(std::size(kStrings)));
}

TEST(StringTable, UnusedIdsHaveNoText) {
    // 3 was never used; 25 belongs to the value of the oldest layout that has no name.
    for (UINT id : {0u, 1u, 3u, 25u, 65u, 75u}) {
        SCOPED_TRACE("string " + std::to_string(id));
        // Starts with text in it so that the second check shows the failed lookup wrote an empty
        // string, rather than finding a buffer that was empty already.
        char buffer[16] = "x";
        EXPECT_EQ(LoadStringA(Module(), id, buffer, sizeof buffer), 0);
        EXPECT_STREQ(buffer, "");
    }
}

// ---- template 101

enum Kind { kSwatch, kMapButton, kEdit, kSpinner, kCheck, kPush, kGroup, kCombo, kLabelRight, kLabelLeft };

struct KindStyle {
    const char* windowClass;
    DWORD style;  // besides WS_CHILD | WS_VISIBLE
};

// Gives the class and style for a kind. Check box, push button and group box share the class
// BUTTON and differ in the style bits alone, so a wrong button type shows up in the style
// comparison. Group boxes and labels get no WS_TABSTOP, which the tab order test relies on.
KindStyle StyleOf(Kind k) {
    switch (k) {
        case kSwatch: return {"ColorSwatch", WS_TABSTOP};
        case kMapButton: return {"CustButton", WS_TABSTOP};
        case kEdit: return {"CustEdit", WS_TABSTOP};
        case kSpinner: return {"SpinnerControl", WS_TABSTOP};
        case kCheck: return {"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP};
        case kPush: return {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP};
        case kGroup: return {"BUTTON", BS_GROUPBOX};
        case kCombo: return {"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP};
        case kLabelRight: return {"STATIC", SS_RIGHT | WS_GROUP};
        case kLabelLeft: return {"STATIC", SS_LEFT | WS_GROUP};
    }
    return {"", 0};
}

struct ControlRow {
    int id;
    Kind kind;
    const char* caption;
    // Position and size in dialog units, which scale with the dialog font, and not in pixels.
    short x, y, cx, cy;
};

// In template order: the order of creation and of the tab stops.
const ControlRow kRollout[] = {
        {1066, kSwatch, "Color", 38, 8, 22, 12},
        {1003, kMapButton, "Source Texture", 63, 8, 142, 12},
        {1029, kEdit, "Custom1", 78, 47, 30, 10},
        {1030, kSpinner, "Custom2", 108, 47, 7, 10},
        {1054, kEdit, "Custom1", 78, 61, 30, 10},
        {1064, kSpinner, "Custom2", 108, 61, 7, 10},
        {1086, kEdit, "Custom1", 78, 75, 30, 10},
        {1087, kSpinner, "Custom2", 108, 75, 7, 10},
        {1095, kCheck, "Mono", 131, 47, 37, 10},
        {1031, kCheck, "Invert", 131, 61, 43, 10},
        {1070, kCheck, "Clamp", 28, 91, 32, 10},
        {1067, kEdit, "Custom1", 63, 91, 27, 10},
        {1068, kSpinner, "Custom2", 91, 91, 7, 10},
        {1072, kEdit, "Custom1", 103, 91, 27, 10},
        {1073, kSpinner, "Custom2", 131, 91, 7, 10},
        {1071, kCheck, "Normalize", 150, 91, 47, 10},
        {1074, kEdit, "Custom1", 90, 127, 30, 10},
        {1077, kSpinner, "Custom2", 120, 127, 7, 10},
        {1025, kEdit, "+", 150, 127, 30, 10},
        {1028, kSpinner, "Custom2", 180, 127, 7, 10},
        {1083, kMapButton, "M", 190, 127, 10, 10},
        {1075, kEdit, "Custom1", 90, 141, 30, 10},
        {1078, kSpinner, "Custom2", 120, 141, 7, 10},
        {1081, kMapButton, "M", 130, 141, 10, 10},
        {1026, kEdit, "Custom1", 150, 141, 30, 10},
        {1055, kSpinner, "Custom2", 180, 141, 7, 10},
        {1084, kMapButton, "M", 190, 141, 10, 10},
        {1076, kEdit, "Custom1", 90, 155, 30, 10},
        {1079, kSpinner, "Custom2", 120, 155, 7, 10},
        {1082, kMapButton, "M", 130, 155, 10, 10},
        {1027, kEdit, "Custom1", 150, 155, 30, 10},
        {1080, kSpinner, "Custom2", 180, 155, 7, 10},
        {1085, kMapButton, "M", 190, 155, 10, 10},
        {1056, kEdit, "Custom1", 90, 193, 30, 10},
        {1057, kSpinner, "Custom2", 120, 193, 7, 10},
        {1017, kEdit, "+", 150, 193, 30, 10},
        {1018, kSpinner, "Custom2", 180, 193, 7, 10},
        {1016, kMapButton, "M", 190, 193, 10, 10},
        {1058, kEdit, "Custom1", 90, 207, 30, 10},
        {1059, kSpinner, "Custom2", 120, 207, 7, 10},
        {1062, kMapButton, "M", 130, 207, 10, 10},
        {1019, kEdit, "Custom1", 150, 207, 30, 10},
        {1020, kSpinner, "Custom2", 180, 207, 7, 10},
        {1023, kMapButton, "M", 190, 207, 10, 10},
        {1060, kEdit, "Custom1", 90, 221, 30, 10},
        {1061, kSpinner, "Custom2", 120, 221, 7, 10},
        {1063, kMapButton, "M", 130, 221, 10, 10},
        {1021, kEdit, "Custom1", 150, 221, 30, 10},
        {1022, kSpinner, "Custom2", 180, 221, 7, 10},
        {1024, kMapButton, "M", 190, 221, 10, 10},
        {1033, kCombo, "", 23, 261, 55, 150},
        {1036, kEdit, "Custom1", 90, 262, 30, 10},
        {1037, kSpinner, "Custom2", 120, 262, 7, 10},
        {1041, kMapButton, "M", 130, 262, 10, 10},
        {1039, kEdit, "Custom1", 150, 262, 30, 10},
        {1040, kSpinner, "Custom2", 180, 262, 7, 10},
        {1038, kMapButton, "M", 190, 262, 10, 10},
        {1034, kCombo, "", 23, 276, 55, 150},
        {1042, kEdit, "Custom1", 90, 277, 30, 10},
        {1043, kSpinner, "Custom2", 120, 277, 7, 10},
        {1047, kMapButton, "M", 130, 277, 10, 10},
        {1045, kEdit, "Custom1", 150, 277, 30, 10},
        {1046, kSpinner, "Custom2", 180, 277, 7, 10},
        {1044, kMapButton, "M", 190, 277, 10, 10},
        {1035, kCombo, "", 23, 291, 55, 150},
        {1048, kEdit, "Custom1", 90, 292, 30, 10},
        {1049, kSpinner, "Custom2", 120, 292, 7, 10},
        {1053, kMapButton, "M", 130, 292, 10, 10},
        {1051, kEdit, "Custom1", 150, 292, 30, 10},
        {1052, kSpinner, "Custom2", 180, 292, 7, 10},
        {1050, kMapButton, "M", 190, 292, 10, 10},
        {1096, kCombo, "", 23, 306, 55, 169},
        {1097, kEdit, "Custom1", 90, 307, 30, 10},
        {1098, kSpinner, "Custom2", 120, 307, 7, 10},
        {1099, kMapButton, "M", 130, 307, 10, 10},
        {1100, kEdit, "Custom1", 150, 307, 30, 10},
        {1101, kSpinner, "Custom2", 180, 307, 7, 10},
        {1102, kMapButton, "M", 190, 307, 10, 10},
        {1032, kCheck, "Mono", 63, 344, 37, 10},
        {1094, kCheck, "Invert", 102, 344, 43, 10},
        {1088, kCheck, "Clamp", 23, 358, 35, 10},
        {1089, kEdit, "Custom1", 63, 358, 27, 10},
        {1090, kSpinner, "Custom2", 91, 358, 7, 10},
        {1091, kEdit, "Custom1", 105, 358, 27, 10},
        {1092, kSpinner, "Custom2", 133, 358, 7, 10},
        {1093, kCheck, "Normalize", 150, 358, 47, 10},
        {1069, kCheck, "Old File Compatibility Mode", 23, 384, 100, 10},
        {1065, kPush, "Reset", 150, 383, 50, 12},
        {-1, kGroup, "Options", 7, 374, 198, 25},
        {1132, kGroup, "RGB Space Post Process", 7, 335, 198, 39},
        {1127, kGroup, "RGBA Space Channel Mapping", 7, 237, 198, 98},
        {1121, kGroup, "HSV Space", 7, 172, 198, 65},
        {1115, kGroup, "HSL Space", 7, 106, 198, 66},
        {1111, kGroup, "RGB Space ( Pre-Process )", 7, 25, 198, 81},
        {1122, kLabelRight, "Hue (deg)", 30, 194, 48, 8},
        {1123, kLabelRight, "Saturation (%)", 30, 208, 48, 8},
        {1124, kLabelRight, "Value (%)", 30, 222, 48, 8},
        {1125, kLabelLeft, "Offset", 90, 182, 30, 10},
        {1126, kLabelLeft, "Gain", 150, 182, 30, 10},
        {-1, kLabelLeft, "Source", 10, 9, 26, 10},
        {1112, kLabelRight, "Brightness (%)", 27, 48, 48, 8},
        {1128, kLabelLeft, "R=", 11, 263, 12, 9},
        {1129, kLabelLeft, "G=", 11, 278, 12, 9},
        {1130, kLabelLeft, "B=", 11, 293, 12, 9},
        {1113, kLabelRight, "Contrast (%)", 27, 62, 48, 8},
        {1116, kLabelRight, "Hue (deg)", 30, 128, 48, 8},
        {1117, kLabelRight, "Saturation (%)", 30, 142, 48, 8},
        {1118, kLabelRight, "Lightness (%)", 30, 156, 48, 8},
        {1119, kLabelLeft, "Offset", 90, 116, 30, 10},
        {1120, kLabelLeft, "Gain", 150, 116, 30, 10},
        {1114, kLabelRight, "Gamma", 50, 76, 25, 8},
        {1131, kLabelLeft, "A=", 11, 308, 12, 9},
        {1103, kCheck, "Un-multiply Alpha", 131, 75, 70, 10},
        {1104, kCheck, "Pre-Multiply New Alpha", 23, 321, 89, 10},
        {1133, kLabelLeft, "Offset", 90, 251, 30, 10},
        {1134, kLabelLeft, "Gain", 150, 251, 30, 10},
        {1106, kCheck, "ON", 11, 36, 27, 10},
        {1107, kCheck, "ON", 11, 116, 27, 10},
        {1108, kCheck, "ON", 11, 182, 27, 10},
        {1109, kCheck, "ON", 11, 246, 27, 10},
        {1110, kCheck, "ON", 11, 344, 27, 10},
};

// Finds a control by id and throws if there is none. The first match wins, so it suits ids that
// occur once; for -1 it would give the Options box and never the Source label.
const DialogItemTemplate& Item(const DialogTemplate& d, int id) {
    for (int i = 0; i < d.itemCount; ++i)
        if (d.items[i].id == id) return d.items[i];
    throw std::runtime_error("no control " + std::to_string(id));
}

// Zero-based index of the control in the template, or -1 if the id is absent. That index is also
// its place in the creation and tab order, and callers check it before they use it.
int PositionOf(const DialogTemplate& d, int id) {
    for (int i = 0; i < d.itemCount; ++i)
        if (d.items[i].id == id) return i;
    return -1;
}

TEST(RolloutTemplate, IsAChildPageInTheRolloutFont) {
    const DialogTemplate& d = Dialog(IDD_TINTRIX);
    EXPECT_FALSE(d.extended);
    EXPECT_EQ(d.style, WS_CHILD | DS_SETFONT);
    EXPECT_EQ(d.exStyle, 0u);
    EXPECT_EQ(d.cx, 212);
    EXPECT_EQ(d.cy, 405);
    EXPECT_STREQ(d.caption, "");
    ASSERT_NE(d.font, nullptr);
    EXPECT_STREQ(d.font, "MS Sans Serif");
    EXPECT_EQ(d.pointSize, 8);
}

TEST(RolloutTemplate, ControlsStandInTemplateOrderWithTheirKindCaptionAndRectangle) {
    const DialogTemplate& d = Dialog(IDD_TINTRIX);
    // Has to stop the test on a mismatch, because the loop indexes kRollout with the template's
    // count. The fixed number on the next line catches a control removed from both the table and
    // the script.
    ASSERT_EQ(d.itemCount, static_cast<int>(std::size(kRollout)));
    ASSERT_EQ(d.itemCount, 121);
    for (int i = 0; i < d.itemCount; ++i) {
        const ControlRow& want = kRollout[i];
        const DialogItemTemplate& got = d.items[i];
        SCOPED_TRACE("template position " + std::to_string(i + 1) + ", id " + std::to_string(want.id));
        KindStyle k = StyleOf(want.kind);
        EXPECT_EQ(got.id, want.id);
        EXPECT_STREQ(got.windowClass, k.windowClass);
        // Compared as a whole and not bit by bit, so an additional flag fails as surely as a
        // missing one. A check box, for instance, must have exactly WS_CHILD, WS_VISIBLE,
        // BS_AUTOCHECKBOX and WS_TABSTOP.
        EXPECT_EQ(got.style, WS_CHILD | WS_VISIBLE | k.style);
        EXPECT_EQ(got.exStyle, 0u);
        EXPECT_STREQ(got.caption, want.caption);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
    }
}

TEST(RolloutTemplate, OnlyTheOptionsBoxAndTheSourceLabelShareIdMinusOne) {
    const DialogTemplate& d = Dialog(IDD_TINTRIX);
    // Holds the ids met so far. Item and PositionOf stop at the first match, so a second control
    // with the same id would never be reached by the checks that look controls up by id.
    std::set<int> seen;
    std::vector<std::string> statics;
    for (int i = 0; i < d.itemCount; ++i) {
        if (d.items[i].id == -1) {
            statics.push_back(d.items[i].caption);
            continue;
        }
        EXPECT_TRUE(seen.insert(d.items[i].id).second) << "id " << d.items[i].id << " is used twice";
    }
    EXPECT_EQ(statics, (std::vector<std::string>{"Options", "Source"}));
}

TEST(RolloutTemplate, EveryControlButTheOpenedComboListsLiesInsideThePage) {
    const DialogTemplate& d = Dialog(IDD_TINTRIX);
    for (int i = 0; i < d.itemCount; ++i) {
        const DialogItemTemplate& c = d.items[i];
        SCOPED_TRACE("control " + std::to_string(c.id));
        EXPECT_GE(c.x, 0);
        EXPECT_GE(c.y, 0);
        EXPECT_LE(c.x + c.cx, d.cx);
        // The height of a combo box covers its opened list, which may reach below the page: the
        // last one starts at y 306 with height 169 and ends at 475, while the page is 405 high.
        // Its left and right edges are still checked above.
        if (std::strcmp(c.windowClass, "COMBOBOX") != 0) {
            EXPECT_LE(c.y + c.cy, d.cy);
        }
    }
}

TEST(RolloutTemplate, StageIdRunsAreConsecutiveInTheirOrder) {
    struct Run {
        // Id of the run's first control; caption k belongs to id first + k. With IDC_HSL_GROUP at
        // 1115, "Lightness (%)" at k = 3 is control 1118.
        int first;
        std::vector<const char*> captions;
    };
    const Run runs[] = {
        {IDC_PRE_GROUP, {"RGB Space ( Pre-Process )", "Brightness (%)", "Contrast (%)", "Gamma"}},
        {IDC_HSL_GROUP, {"HSL Space", "Hue (deg)", "Saturation (%)", "Lightness (%)", "Offset", "Gain"}},
        {IDC_HSV_GROUP, {"HSV Space", "Hue (deg)", "Saturation (%)", "Value (%)", "Offset", "Gain"}},
        {IDC_RGBA_GROUP, {"RGBA Space Channel Mapping", "R=", "G=", "B=", "A="}},
        {IDC_POST_GROUP, {"RGB Space Post Process"}},
        {IDC_RGBA_OFF_LABEL, {"Offset", "Gain"}},
    };
    const DialogTemplate& d = Dialog(IDD_TINTRIX);
    for (const Run& run : runs) {
        for (std::size_t k = 0; k < run.captions.size(); ++k) {
            int id = run.first + static_cast<int>(k);
            SCOPED_TRACE("control " + std::to_string(id));
            ASSERT_GE(PositionOf(d, id), 0);
            const DialogItemTemplate& c = Item(d, id);
            EXPECT_STREQ(c.caption, run.captions[k]);
            EXPECT_EQ(c.style & WS_TABSTOP, 0u);
        }
    }
    // Pins the ends of the numbering. The runs have 4, 6, 6, 5, 1 and 2 captions, so they begin at
    // 1111, 1115, 1121, 1127, 1132 and 1133 and leave no gap up to 1134.
    EXPECT_EQ(IDC_PRE_GROUP, 1111);
    EXPECT_EQ(IDC_POST_GROUP, 1132);
    EXPECT_EQ(IDC_RGBA_OFF_LABEL, 1133);
}

TEST(RolloutTemplate, ModulationButtonsFollowTheirSpinners) {
    // A map button follows its spinner in the template on the same row: at x 130 in the offset
    // column, at x 190 in the gain column. Hue offsets have no map.
    const DialogTemplate& d = Dialog(IDD_TINTRIX);
    // The spinners that must not be followed by a map button. Besides the hue offsets these are
    // brightness, contrast, gamma and the clamp limits. A new spinner without a map has to be
    // entered here, or the comparison below fails for it.
    const std::set<int> noMap = {IDC_HSL_HUE_OFF_SPIN, IDC_HSV_HUE_OFF_SPIN, IDC_BRIGHTNESS_SPIN, IDC_CONTRAST_SPIN,
                                 IDC_GAMMA_SPIN, IDC_PRE_CLAMP_MIN_SPIN, IDC_PRE_CLAMP_MAX_SPIN,
                                 IDC_POST_CLAMP_MIN_SPIN, IDC_POST_CLAMP_MAX_SPIN};
    int mapButtons = 0;
    for (int i = 0; i < d.itemCount; ++i) {
        const DialogItemTemplate& c = d.items[i];
        // Counted before the spinner filter, so the source button, which follows the color swatch
        // and not a spinner, is included in the total.
        if (std::strcmp(c.windowClass, "CustButton") == 0) ++mapButtons;
        if (std::strcmp(c.windowClass, "SpinnerControl") != 0) continue;
        SCOPED_TRACE("spinner " + std::to_string(c.id));
        ASSERT_LT(i + 1, d.itemCount);
        const DialogItemTemplate& next = d.items[i + 1];
        bool followedByMap = std::strcmp(next.windowClass, "CustButton") == 0;
        // Checks both directions: a spinner outside noMap must have its button next, and one
        // inside must not. Spinner 1077, the HSL hue offset, is followed by the edit field 1025,
        // so followedByMap is false as its entry demands.
        EXPECT_EQ(followedByMap, noMap.count(c.id) == 0);
        if (!followedByMap) continue;
        EXPECT_EQ(next.y, c.y);
        // Each button starts 10 units right of its spinner's left edge: 120 leads to 130 and 180
        // to 190. A spinner not at 180 is held to the offset column.
        EXPECT_EQ(next.x, c.x == 180 ? 190 : 130);
        EXPECT_EQ(next.cx, 10);
        EXPECT_STREQ(next.caption, "M");
    }
    // Of the 27 spinners nine are in noMap, which leaves 18 with a button.
    EXPECT_EQ(mapButtons, 19);  // the source and eighteen modulation maps
}

TEST(RolloutTemplate, AfterResetTheTabStopsAreTheAlphaOptionsAndTheStageSwitches) {
    const DialogTemplate& d = Dialog(IDD_TINTRIX);
    int reset = PositionOf(d, IDC_RESET);
    ASSERT_EQ(reset, 87);  // position 88
    std::vector<int> tabStops;
    // Walks in template order, which is also the order the Tab key follows, so the result checks
    // the sequence and not just the set. The group boxes and labels in this stretch have no
    // WS_TABSTOP and drop out.
    for (int i = reset + 1; i < d.itemCount; ++i)
        if (d.items[i].style & WS_TABSTOP) tabStops.push_back(d.items[i].id);
    EXPECT_EQ(tabStops, (std::vector<int>{IDC_PRE_UNMULTIPLY, IDC_PRE_MULTIPLY, IDC_PRE_ON, IDC_HSL_ON, IDC_HSV_ON,
                                          IDC_RGBA_ON, IDC_POST_ON}));
}

// ---- template 103

TEST(AboutTemplate, IsAnExtendedChildPageWithTheVersionLineAndTheCredits) {
    const DialogTemplate& d = Dialog(IDD_ABOUT);
    EXPECT_TRUE(d.extended);
    EXPECT_EQ(d.style, WS_CHILD | DS_SETFONT);
    EXPECT_EQ(d.exStyle, 0u);
    EXPECT_EQ(d.cx, 212);
    EXPECT_EQ(d.cy, 77);
    EXPECT_STREQ(d.caption, "");
    ASSERT_NE(d.font, nullptr);
    EXPECT_STREQ(d.font, "MS Sans Serif");
    EXPECT_EQ(d.pointSize, 8);
    EXPECT_EQ(d.weight, 0);
    EXPECT_FALSE(d.italic);
    EXPECT_EQ(d.charset, 0);  // ANSI
    ASSERT_EQ(d.itemCount, 2);

    const DialogItemTemplate& version = d.items[0];
    EXPECT_EQ(version.id, IDC_ABOUT_VERSION);
    EXPECT_STREQ(version.windowClass, "STATIC");
    EXPECT_EQ(version.style, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_CENTER);
    EXPECT_STREQ(version.caption, "Tintrix v*.*.*.*");
    EXPECT_EQ((std::vector<int>{version.x, version.y, version.cx, version.cy}), (std::vector<int>{7, 6, 198, 11}));

    const DialogItemTemplate& credits = d.items[1];
    EXPECT_EQ(credits.id, -1);
    EXPECT_STREQ(credits.windowClass, "STATIC");
    EXPECT_EQ(credits.style, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT);
    EXPECT_EQ((std::vector<int>{credits.x, credits.y, credits.cx, credits.cy}), (std::vector<int>{7, 21, 198, 50}));

    std::vector<std::string> lines;
    std::string text = credits.caption;
    // Splits the caption at line feeds and keeps empty lines. At the last line find gives npos,
    // and npos - start is still at least as large as what is left, so substr returns the rest
    // before the loop ends. Two line feeds in a row give an empty entry.
    for (std::size_t start = 0;;) {
        std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 6u);
    const char* labels[] = {"Programming:\t", "Design Support:\t", "Homepage:\t", "e-mail:\t\t"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(lines[i]);
        std::string label = labels[i];
        // Stops the test on a wrong label, since substr below skips the label's length and throws
        // if the line is shorter.
        ASSERT_EQ(lines[i].compare(0, label.size(), label), 0);
        std::string value = lines[i].substr(label.size());
        EXPECT_FALSE(value.empty());
        EXPECT_EQ(value.find('\t'), std::string::npos);
    }
    // A blank line separates the four labelled lines from a final one whose text is left open
    // apart from being present.
    EXPECT_EQ(lines[4], "");
    EXPECT_FALSE(lines[5].empty());
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

// ---- version resource

TEST(VersionResource, NamesTheModuleAndItsVersion) {
    ASSERT_NE(ModuleResourceTable.version, nullptr);
    const VersionResource& v = *ModuleResourceTable.version;
    const WORD version[4] = {3, 4, 105, 14};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v.fileVersion[i], version[i]);
        EXPECT_EQ(v.productVersion[i], version[i]);
    }
    constexpr DWORD kDynamicLinkLibrary = 2;  // VFT_DLL
    EXPECT_EQ(v.fileType, kDynamicLinkLibrary);

    std::map<std::string, std::string> strings;
    // Collects the pairs so that their order in the resource does not matter. If a key occurred
    // twice the later value would win.
    for (int i = 0; i < v.stringCount; ++i) strings[v.strings[i].key] = v.strings[i].value;
    std::string numbers = std::to_string(v.fileVersion[0]) + "." + std::to_string(v.fileVersion[1]) + "." +
                          std::to_string(v.fileVersion[2]) + "." + std::to_string(v.fileVersion[3]);
    EXPECT_EQ(strings["FileVersion"], numbers + " ");
    EXPECT_EQ(strings["ProductVersion"], numbers + " ");
    EXPECT_EQ(strings["ProductName"], "Tintrix");
    EXPECT_EQ(strings["InternalName"], "Tintrix");
    EXPECT_EQ(strings["OriginalFilename"], "Tintrix.dlm");
    EXPECT_EQ(strings["FileDescription"], "Tintrix texture plugin for 3ds max");
    // Indexing the map creates an empty entry for an absent key, so a missing string fails here
    // the same as an empty one.
    EXPECT_FALSE(strings["CompanyName"].empty());
    EXPECT_FALSE(strings["LegalCopyright"].empty());
}

}  // namespace
