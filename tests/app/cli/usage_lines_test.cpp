// A verb's usage line as its option rows make it: each row's part in the order of its place, the
// lines broken where a row says, a head a line for a verb of several forms.
#include <gtest/gtest.h>

#include "app/cli/verb_options.h"

namespace {

struct Fields {
    bool on = false;
    std::string value;
    std::vector<std::string> values;
};

// Rows in help order, with places that name them in another.
constexpr OptionRow kPlacedRows[] = {
    {"--list", "X", Takes::List, "help", Into<&Fields::values>(), {.at = 3}},
    {"--value", "V", Takes::Value, "help", Into<&Fields::value>(), {.at = 1, .breakAfter = true}},
    {"these ones", "", Takes::HelpOnly, "sums up --flag and --hidden", {}, {.at = 2}},
    {"", "", Takes::Text, "a paragraph", {}, {.at = 2}},
    {"--flag", "", Takes::Flag, nullptr, Into<&Fields::on>(), {.at = 2}},
    {"--hidden", "H", Takes::Value, nullptr, {}, {.at = 2, .text = "[--hidden H|G]"}},
    {"--left-out", "", Takes::Flag, "help", {}, kNotInUsage},
};

// Rows whose places are all the same: the table's order.
constexpr OptionRow kUnplacedRows[] = {
    {"--b", "", Takes::Flag, nullptr},
    {"--a", "A", Takes::Value, nullptr, {}, kBreakAfter},
    {"--group", "", Takes::HelpOnly, nullptr, {}, {.text = "[--c C | --d D]"}},
};

// One form a line; the break after a row goes on with the next head.
constexpr OptionRow kFormRows[] = {
    {"--x", "", Takes::Flag, nullptr, {}, kBreakAfter},
    {"--y", "Y", Takes::List, nullptr, {}, kBreakAfter},
    {"--z", "", Takes::Flag, nullptr},
};

struct Case {
    const char* what;
    const char* head;
    OptionRows rows;
    int indent;
    const char* expected;
};

const Case kCases[] = {
    {"rows in the order of their places, ties in table order, breaks at the indent", "usage: tool go IN",
     kPlacedRows, 14, "usage: tool go IN [--value V]\n              [--flag] [--hidden H|G] [--list X]...\n"},
    {"rows of one place in table order; a help row shows its text", "usage: tool go", kUnplacedRows, 4,
     "usage: tool go [--b] [--a A]\n    [--c C | --d D]\n"},
    {"no rows: the head alone", "usage: tool go", {}, 0, "usage: tool go\n"},
    {"a break after the last part ends the line once", "usage: tool go", OptionRows(kUnplacedRows).first(2), 4,
     "usage: tool go [--b] [--a A]\n"},
    {"a head a form, the forms no row reaches as they stand",
     "usage: tool one\n       tool two\n       tool three ARG\n       tool four\n       tool five", kFormRows, 9,
     "usage: tool one [--x]\n       tool two [--y Y]...\n       tool three ARG [--z]\n       tool four\n"
     "       tool five\n"},
    {"more breaks than forms: the rest goes on at the indent", "usage: tool one\n       tool two",
     kFormRows, 9, "usage: tool one [--x]\n       tool two [--y Y]...\n         [--z]\n"},
};

TEST(UsageLines, MakesTheLineFromTheRows) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UsageLines(c.head, c.rows, c.indent), c.expected);
    }
}

}  // namespace
