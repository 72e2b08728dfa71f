// How a verb declares its options and arguments, and how the words after the verb are parsed into
// them (CLI11): --name VALUE and --name=VALUE alike, -- ending the options, an unknown option or
// action answered with the nearest known one, an argument the verb does not take named as unexpected.
#pragma once
#include <CLI/CLI.hpp>
#include <span>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// One option of a verb as people read about it and as the verb declares it: what `tintrix VERB
// --help` lists, what the verb parses, the completion script offers and the manual names, all from
// the verb's table of rows.
enum class Takes {
    Value,     // one value; given twice, the last one holds
    List,      // one value each time it is given, every one kept in order
    Flag,      // no value
    Pair,      // two values at once (--domain LO HI), the verb checking that there are two; given twice, the last hold
    HelpOnly,  // no option: a help line of its own ("--set, --map  as for eval"), `name` its left column
    Text,      // no option: lines of the help as they stand (a paragraph, a heading)
};
struct OptionRow;

// Where the value of a row's option goes: a member of a record (a verb's own options, or a record
// that several verbs share), as Into<&Record::member>() names it. The row's Takes must fit the
// member (a Value a string, a List or Pair a list of strings, a Flag a bool): a row that does not
// is a compile error, and so is a member that is not there.
struct OptionTarget {
    enum class Holds { Nothing, Text, Texts, Flag };
    Holds holds = Holds::Nothing;
    const void* record = nullptr;  // the record's tag: which struct `declare` writes into
    const void* member = nullptr;  // the member's tag, to find the option it declared
    CLI::Option* (*declare)(CLI::App& app, const OptionRow& row, void* record) = nullptr;
    // The words that give the member's value back: NAME VALUE, NAME VALUE for each of a list, NAME for
    // a flag that is on; none for a value not given.
    void (*words)(const OptionRow& row, const void* record, std::vector<std::string>& out) = nullptr;
};

// Where a row stands in its verb's usage line (the synopsis that starts its help). The usage line
// takes the rows in the order of `at` (rows of the same `at` in the order of the table), so that a
// verb whose help lists its options in one order can name them in another there. By default an
// option row shows as "[NAME VALUE]" ("[NAME VALUE]..." for a List), a help or text row not at all;
// `text` in its place for a row whose synopsis differs (the values spelt out), that stands for a
// group ("[--frames LIST [--chunk I/N|slurm] | --time T]", the group's other rows showing nothing) or
// for options its help line sums up, "" for a row the synopsis leaves out. `breakAfter` ends the
// line after it. A row with no help and no target is there for the usage line alone: an option that
// a shared group declares and the help passes over, named where the synopsis names it.
struct RowUsage {
    int at = 0;
    const char* text = nullptr;
    bool breakAfter = false;
};
inline constexpr RowUsage kNotInUsage{.text = ""};
inline constexpr RowUsage kBreakAfter{.breakAfter = true};

struct OptionRow {
    const char* name;   // "--threads"
    const char* value;  // what the help calls its value ("N"), "" for a flag
    Takes takes;
    const char* help;   // its text in the verb's help, further lines after '\n'; nullptr: not listed
    // Where its value goes. A row without one declares nothing: it is the help, or the usage-line
    // part, of an option that a shared group, or a row of its own further on, declares.
    OptionTarget into;
    RowUsage usage;

    consteval OptionRow(const char* name, const char* value, Takes takes, const char* help, OptionTarget into = {},
                        RowUsage usage = {})
        : name(name), value(value), takes(takes), help(help), into(into), usage(usage) {
        using H = OptionTarget::Holds;
        const bool fits = into.holds == H::Nothing || (takes == Takes::Value && into.holds == H::Text) ||
                          ((takes == Takes::List || takes == Takes::Pair) && into.holds == H::Texts) ||
                          (takes == Takes::Flag && into.holds == H::Flag);
        if (!fits) throw "an option row's Takes does not fit the member it fills";
    }
};
using OptionRows = std::span<const OptionRow>;

namespace option_target {
template <class M> struct MemberOf;
template <class R, class V> struct MemberOf<V R::*> {
    using Record = R;
    using Value = V;
};
template <class R> inline constexpr char kRecordTag = 0;
template <auto M> inline constexpr char kMemberTag = 0;
CLI::Option* Declare(CLI::App& app, const OptionRow& row, std::string& into);
CLI::Option* Declare(CLI::App& app, const OptionRow& row, std::vector<std::string>& into);
CLI::Option* Declare(CLI::App& app, const OptionRow& row, bool& into);
void Words(const OptionRow& row, const std::string& value, std::vector<std::string>& out);
void Words(const OptionRow& row, const std::vector<std::string>& values, std::vector<std::string>& out);
void Words(const OptionRow& row, bool value, std::vector<std::string>& out);
}  // namespace option_target

// The target of member `M` (&Record::member) of a record.
template <auto M>
constexpr OptionTarget Into() {
    using R = typename option_target::MemberOf<decltype(M)>::Record;
    using V = typename option_target::MemberOf<decltype(M)>::Value;
    using H = OptionTarget::Holds;
    static_assert(std::is_same_v<V, std::string> || std::is_same_v<V, std::vector<std::string>> ||
                      std::is_same_v<V, bool>,
                  "an option fills a string, a list of strings or a bool");
    return OptionTarget{
        std::is_same_v<V, std::string> ? H::Text : std::is_same_v<V, bool> ? H::Flag : H::Texts,
        &option_target::kRecordTag<R>, &option_target::kMemberTag<M>,
        [](CLI::App& app, const OptionRow& row, void* record) {
            return option_target::Declare(app, row, static_cast<R*>(record)->*M);
        },
        [](const OptionRow& row, const void* record, std::vector<std::string>& out) {
            option_target::Words(row, static_cast<const R*>(record)->*M, out);
        }};
}

// A record an option row writes into, as DeclareRows takes it.
struct RecordRef {
    const void* tag;
    void* record;
    template <class R>
    RecordRef(R& r) : tag(&option_target::kRecordTag<R>), record(&r) {}
};

// The options that DeclareRows declared, by the member each fills.
class DeclaredOptions {
public:
    template <auto M>
    CLI::Option* Of() const {
        return Find(&option_target::kMemberTag<M>);
    }
    void Add(const void* member, CLI::Option* option) { declared_.push_back({member, option}); }

private:
    CLI::Option* Find(const void* member) const;
    std::vector<std::pair<const void*, CLI::Option*>> declared_;
};

// Declares each row of `rows` that has a target, in their order, into whichever of `records` it
// names. A row naming a record that is not among them is a mistake of the program, reported as such.
DeclaredOptions DeclareRows(CLI::App& app, OptionRows rows, std::initializer_list<RecordRef> records);

// The words that give back the values of `rows` that `record` holds, in the order of the rows (see
// OptionTarget::words); rows of other records are left out.
void AppendWords(OptionRows rows, const void* recordTag, const void* record, std::vector<std::string>& out);
template <class R>
void AppendWords(OptionRows rows, const R& record, std::vector<std::string>& out) {
    AppendWords(rows, &option_target::kRecordTag<R>, &record, out);
}

// The lines of a verb's help its rows make: for each row with help, "  NAME VALUE" and its text
// starting at `column` (at least three spaces after the name), each further line indented to
// `column`; a Text row's lines as they stand.
std::string OptionHelp(OptionRows rows, int column);

// The usage lines that `rows` make (see RowUsage): `head` ("usage: tintrix apply IN OUT"), then each
// row's part after a space, a line that breaks going on at `indent`; ends with a newline. A head of
// several lines (one a form of the verb: "usage: tintrix scene new FILE\n       tintrix scene show
// FILE") starts each line after a break with its next line instead, the lines no row reaches
// following as they stand.
std::string UsageLines(const char* head, OptionRows rows, int indent);

// A value option; given twice, the last one holds.
CLI::Option* AddValue(CLI::App& app, const std::string& name, std::string& into);
// A repeatable option: every value, in the order given.
CLI::Option* AddList(CLI::App& app, const std::string& name, std::vector<std::string>& into);
CLI::Option* AddFlag(CLI::App& app, const std::string& name, bool& into);
// The arguments that are not options, in order; the verb says how many it takes (TakeArguments).
CLI::Option* AddArguments(CLI::App& app, const std::string& name, std::vector<std::string>& into);
// An action of a verb (scene new, scene show, ...), with the same conventions as the verb.
CLI::App* AddAction(CLI::App& app, const std::string& name);

// Checks that a verb got between `least` and `most` arguments: fewer is `missing` ("apply: needs
// IN and OUT"), more names the first one too many as unexpected. Throws InputError.
void TakeArguments(const std::string& verb, const std::vector<std::string>& args, std::size_t least,
                   std::size_t most, const std::string& missing);

// A verb's options as its declaration makes them: every option name (with its dashes), and every
// action's, for the completion script and the manual.
std::vector<std::string> OptionNames(const CLI::App& app);

// Prepares `app` for a verb's declaration: no help flag of its own (the program answers --help
// with the verb's usage), options and arguments in any order.
void FollowConventions(CLI::App& app);

// Parses the words after the verb `verb` into what `app` declared. Throws InputError.
void ParseVerbArguments(CLI::App& app, const std::string& verb, std::vector<std::string> args);
