// `tintrix rollout` run as a user runs it: the pages it prints are the platform's windows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/resources.h"
#include "res/resource.h"
#include "tests/support/program_runner.h"

// Only a declaration: the table is defined elsewhere with C linkage, and the test must be linked
// with it.
extern "C" const ModuleResources ModuleResourceTable;

namespace {

// The status starts at -1, so a result that was never filled in does not look like success.
struct CommandRun {
    int status = -1;
    std::vector<std::string> lines;  // standard output
    std::string errors;
};

CommandRun Tintrix(const std::vector<std::string>& args) {
    std::vector<std::string> argv{test_support::TintrixPath(), "rollout"};
    argv.insert(argv.end(), args.begin(), args.end());
    const test_support::ProgramResult run = test_support::RunProgram(argv);
    CommandRun r;
    r.status = run.status;
    r.lines = run.Lines();
    r.errors = run.err;
    return r;
}

// The control lines of the page whose header starts with `header`, in the order printed.
std::vector<std::string> PageLines(const CommandRun& r, const std::string& header) {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& l : r.lines) {
        // Every page header sets the flag anew, so a following page ends the wanted one. Lines
        // before the first header, such as a message box, are dropped. A header that matches
        // nothing gives an empty list.
        if (l.rfind("page ", 0) == 0) in = l.rfind(header, 0) == 0;
        else if (in) out.push_back(l);
    }
    return out;
}

// A control line starts with its number, and atoi stops at the first character that is not a
// digit. A line without a number gives 0.
int IdOf(const std::string& line) { return std::atoi(line.c_str()); }

std::string LineOf(const std::vector<std::string>& lines, int id) {
    for (const std::string& l : lines)
        if (IdOf(l) == id) return l;
    return "";
}

const DialogTemplate& Template(int id) {
    for (int i = 0; i < ModuleResourceTable.dialogCount; ++i)
        if (ModuleResourceTable.dialogs[i].id == id) return ModuleResourceTable.dialogs[i];
    // Static, because the function returns a reference that must outlive the call.
    static const DialogTemplate none{};
    return none;
}

TEST(RolloutVerb, PrintsEveryControlOfBothPagesInTemplateOrder) {
    CommandRun r = Tintrix({"--map", "hsv_sat_off_tex=0.5,0.5,0.5"});
    ASSERT_EQ(r.status, 0) << r.errors;
    std::vector<std::string> params = PageLines(r, "page \"Tintrix Parameters\"  open");
    std::vector<std::string> about = PageLines(r, "page \"About\"  rolled up");
    // The pairs hold pointers, so both pages are checked by the same code without copying their
    // lines.
    for (auto [lines, id] : {std::pair{&params, IDD_TINTRIX}, std::pair{&about, IDD_ABOUT}}) {
        const DialogTemplate& t = Template(id);
        // Equal counts are required before the loop indexes both lists side by side.
        ASSERT_EQ(lines->size(), static_cast<std::size_t>(t.itemCount)) << "template " << id;
        for (int i = 0; i < t.itemCount; ++i) EXPECT_EQ(IdOf((*lines)[i]), t.items[i].id) << (*lines)[i];
    }
    std::string sat = LineOf(params, IDC_HSV_SAT_OFF_TEX);
    // The button shows the map as set and is disabled all the same: giving a map does not by
    // itself enable its control.
    EXPECT_NE(sat.find("map button    \"M\"  disabled  tip: \"TX HSV SatO: "), std::string::npos) << sat;
    EXPECT_NE(LineOf(about, IDC_ABOUT_VERSION).find("\"Tintrix 3.4.105.14 \""), std::string::npos);
}

// A click alone raises the question but leaves brightness at 5; only the click together with the
// answer yes brings it to 0.
TEST(RolloutVerb, ResetIsPressedOnlyWhenAskedAndAnsweredAsTold) {
    struct Row {
        std::vector<std::string> args;
        bool asked;
        float brightness;
    } rows[] = {
        {{"--set", "brightness=5"}, false, 5.0f},
        {{"--set", "brightness=5", "--click", "1065"}, true, 5.0f},
        {{"--set", "brightness=5", "--click", "1065", "--answer", "yes"}, true, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        CommandRun r = Tintrix(row.args);
        ASSERT_EQ(r.status, 0) << r.errors;
        ASSERT_FALSE(r.lines.empty());
        // Compares two truth values, so the row without a click also proves that no message box is
        // printed.
        EXPECT_EQ(r.lines[0].rfind("message box \"Reset Confirmation\" (yes/no): ", 0) == 0, row.asked) << r.lines[0];
        std::string edit = LineOf(PageLines(r, "page \"Tintrix Parameters\""), IDC_BRIGHTNESS_EDIT);
        // The edit's text is in quotes. strtof reads from just after the first one and stops at
        // the closing one, so 5 and 5.0 both pass. The exact comparison holds because 5 and 0 have
        // exact float values.
        std::size_t q = edit.find('"');
        ASSERT_NE(q, std::string::npos) << edit;
        EXPECT_EQ(std::strtof(edit.c_str() + q + 1, nullptr), row.brightness) << edit;
    }
}

TEST(RolloutVerb, ActionOnADisabledControlIsAnError) {
    CommandRun r = Tintrix({"--pick", "1033=3"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find("--pick 1033=3: the control is disabled"), std::string::npos) << r.errors;
    // The refusal leaves standard output empty: no page is printed before the error.
    EXPECT_TRUE(r.lines.empty());
}

}  // namespace
