// How a verb declares its options and arguments, and how the words after the verb are parsed into
// them (CLI11): --name VALUE and --name=VALUE alike, -- ending the options, an unknown option or
// action answered with the nearest known one, an argument the verb does not take named as unexpected.
#pragma once
#include <CLI/CLI.hpp>
#include <span>
#include <string>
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
struct OptionRow {
    const char* name;   // "--threads"
    const char* value;  // what the help calls its value ("N"), "" for a flag
    Takes takes;
    const char* help;   // its text in the verb's help, further lines after '\n'; nullptr: not listed
};
using OptionRows = std::span<const OptionRow>;

// Declares option `name` as its row in `rows` says: a Value into a string, a List or a Pair into a
// list, a Flag into a bool. A name with no row, or bound unlike its row, is a mistake of the program,
// which it reports as such.
CLI::Option* Bind(CLI::App& app, OptionRows rows, const std::string& name, std::string& into);
CLI::Option* Bind(CLI::App& app, OptionRows rows, const std::string& name, std::vector<std::string>& into);
CLI::Option* Bind(CLI::App& app, OptionRows rows, const std::string& name, bool& into);

// The lines of a verb's help its rows make: for each row with help, "  NAME VALUE" and its text
// starting at `column` (at least three spaces after the name), each further line indented to
// `column`; a Text row's lines as they stand.
std::string OptionHelp(OptionRows rows, int column);

// A value option; given twice, the last one holds.
CLI::Option* AddValue(CLI::App& app, const std::string& name, std::string& into);
// A repeatable option: every value, in the order given.
CLI::Option* AddList(CLI::App& app, const std::string& name, std::vector<std::string>& into);
CLI::Option* AddFlag(CLI::App& app, const std::string& name, bool& into);
// The arguments that are not options, in order; the verb says how many it takes (TakeArguments).
CLI::Option* AddArguments(CLI::App& app, const std::string& name, std::vector<std::string>& into);
// An action of a verb (scene new, scene show, ...), with the same conventions as the verb.
CLI::App* AddAction(CLI::App& app, const std::string& name);

struct MapOptions;
// --scene, --set and --map, which every verb that works on a map takes, as its `rows` give them,
// bound to `into`.
void DeclareMapOptions(CLI::App& app, OptionRows rows, MapOptions& into);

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
