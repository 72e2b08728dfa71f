// How a verb declares its options and arguments, and how the words after the verb are parsed into
// them (CLI11): --name VALUE and --name=VALUE alike, -- ending the options, an unknown option or
// action answered with the nearest known one, an argument the verb does not take named as unexpected.
#pragma once
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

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
// --scene, --set and --map, which every verb that works on a map takes, bound to `into`.
void DeclareMapOptions(CLI::App& app, MapOptions& into);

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
