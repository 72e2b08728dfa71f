/*
 * Ties a run's record to the command line in both directions. One table of rows serves both:
 * DeclareRunRecord makes parser options of the rows that write into the record, and TaskArguments
 * reads the record through the same rows to give the words back. Rows are found by the tag of the
 * member they fill, not by spelling, so the labels, the choice for submit and the task's order all
 * follow a renamed option. A row added to the table also needs a place in kTaskLine, or its value
 * is parsed but left out of a task's words.
 */
#include "app/cli/run_record.h"

namespace {

using R = SequenceRequest;

// In the order apply declares them, which its completion and manual list.
constexpr OptionRow kSequenceOptionRows[] = {
    {"--frames", "LIST", Takes::Value, nullptr, Into<&R::frames>()},
    {"--chunk", "I/N", Takes::Value, nullptr, Into<&R::chunk>()},
    {"--skip-existing", "", Takes::Flag, nullptr, Into<&R::skipExisting>()},
    {"--time", "T", Takes::Value, nullptr, Into<&R::time>()},
    {"--frame-offset", "N", Takes::Value, nullptr, Into<&R::frameOffset>()},
    {"--depth", "TYPE", Takes::Value, nullptr, Into<&R::depth>()},
    {"--format", "EXT", Takes::Value, nullptr, Into<&R::format>()},
    {"--threads", "N", Takes::Value, nullptr, Into<&R::threads>()},
    {"--quiet", "", Takes::Flag, nullptr, Into<&R::quiet>()},
    {"--verbose", "", Takes::Flag, nullptr, Into<&R::verbose>()},
    {"--in-place", "", Takes::Flag, nullptr, Into<&R::inPlace>()},
};

// Each member has a tag with an address of its own, so equal addresses mean the same member. The
// empty target has a null tag, which matches no row of the table.
bool IsRow(const OptionRow& row, const OptionTarget& target) { return row.into.member == target.member; }

// Options of one run alone, which no task of a sequence takes.
bool OnlyApply(const OptionRow& row) {
    return IsRow(row, Into<&R::chunk>()) || IsRow(row, Into<&R::time>()) || IsRow(row, Into<&R::format>());
}

// The sequence's options in the order of a task's command line; nullptr where the map's go.
constexpr OptionTarget kTaskLine[] = {Into<&R::frames>(), Into<&R::chunk>(), Into<&R::threads>(), {},
                                      Into<&R::depth>(), Into<&R::frameOffset>(), Into<&R::time>(),
                                      Into<&R::format>(), Into<&R::inPlace>(), Into<&R::skipExisting>(),
                                      Into<&R::quiet>(), Into<&R::verbose>()};

}  // namespace

const OptionRows kSequenceRows = kSequenceOptionRows;

namespace {
const char* NameOf(const OptionTarget& target) {
    for (const OptionRow& row : kSequenceOptionRows)
        if (IsRow(row, target)) return row.name;
    // A member without a row gives an empty label, not an error.
    return "";
}
}  // namespace

const SequenceLabels kSequenceLabels = {
    NameOf(Into<&R::frames>()), NameOf(Into<&R::chunk>()),       NameOf(Into<&R::time>()),
    NameOf(Into<&R::frameOffset>()), NameOf(Into<&R::threads>()), NameOf(Into<&R::depth>()),
    NameOf(Into<&R::format>()), NameOf(Into<&R::skipExisting>()), NameOf(Into<&R::inPlace>())};

void DeclareRunRecord(CLI::App& app, RunRecord& into, RunParser parser) {
    DeclareMapOptions(app, into.map);
    into.colour.Declare(app, {.clamp = true});
    // Goes row by row, so that the rows submit leaves out can be skipped while the others keep the
    // table's order.
    for (const OptionRow& row : kSequenceRows)
        if (parser == RunParser::Apply || !OnlyApply(row)) DeclareRows(app, OptionRows(&row, 1), {into.sequence});
}

std::vector<std::string> TaskArguments(const RunRecord& run) {
    std::vector<std::string> words = {run.sequence.in, run.sequence.out};
    for (const OptionTarget& target : kTaskLine) {
        if (!target.member) {
            AppendWords(kMapRows, run.map, words);
            continue;
        }
        // A value not given adds no words: with only frames 1-10 and quiet set in the sequence,
        // its part is --frames 1-10, then --quiet after the map's words.
        for (const OptionRow& row : kSequenceRows)
            if (IsRow(row, target)) AppendWords(OptionRows(&row, 1), run.sequence, words);
    }
    AppendWords(kColourRows, run.colour, words);
    return words;
}
