/*
 * Turns a verb's table of rows into CLI11 options, help text and usage lines, and turns filled
 * records back into command-line words. An app goes through FollowConventions first, then the
 * declarations, then ParseVerbArguments, which fills the records through the references the
 * options were bound to. Those records must therefore outlive the parse. CLI11 is told to keep the
 * words it does not know, and ParseVerbArguments goes through them afterwards to word the errors
 * itself.
 */
#include "app/cli/verb_options.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include "app/host/nearest_name.h"
#include "app/cli/counted.h"
#include "app/host/input_error.h"
#include "app/host/scenes/scene_io.h"

void FollowConventions(CLI::App& app) {
    app.set_help_flag();
    // Without this CLI11 would throw at the first unknown word, and ParseVerbArguments could not
    // suggest a near name.
    app.allow_extras();
    app.positionals_at_end(false);
}

CLI::Option* AddValue(CLI::App& app, const std::string& name, std::string& into) {
    return app.add_option(name, into)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

CLI::Option* AddList(CLI::App& app, const std::string& name, std::vector<std::string>& into) {
    // One value each time it is given, so that the word after the value is the next argument.
    return app.add_option(name, into)->take_all()->expected(1)->allow_extra_args(false);
}

CLI::Option* AddFlag(CLI::App& app, const std::string& name, bool& into) { return app.add_flag(name, into); }

// The name has no dashes, which makes CLI11 treat it as positional. The list takes however many
// words come, so the count is checked only after parsing.
CLI::Option* AddArguments(CLI::App& app, const std::string& name, std::vector<std::string>& into) {
    return app.add_option(name, into)->take_all();
}

CLI::App* AddAction(CLI::App& app, const std::string& name) {
    CLI::App* action = app.add_subcommand(name);
    FollowConventions(*action);
    return action;
}

namespace option_target {

CLI::Option* Declare(CLI::App& app, const OptionRow& row, std::string& into) { return AddValue(app, row.name, into); }

CLI::Option* Declare(CLI::App& app, const OptionRow& row, std::vector<std::string>& into) {
    if (row.takes == Takes::Pair)
        // Every word up to the next option, each time afresh, so that the verb sees a third
        // value (and refuses it) instead of the last two being kept silently.
        return app.add_option(row.name, into)
            ->expected(2, CLI::detail::expected_max_vector_size)
            ->trigger_on_parse()
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    return AddList(app, row.name, into);
}

CLI::Option* Declare(CLI::App& app, const OptionRow& row, bool& into) { return AddFlag(app, row.name, into); }

void Words(const OptionRow& row, const std::string& value, std::vector<std::string>& out) {
    // An empty string stands for a value not given.
    if (!value.empty()) out.insert(out.end(), {row.name, value});
}

void Words(const OptionRow& row, const std::vector<std::string>& values, std::vector<std::string>& out) {
    // A pair names its option once, before both values (--domain 0 1), while a list repeats it for
    // each value (--set A=1 --set B=2). Repeating the name for a pair would start it afresh and
    // lose the first value.
    if (row.takes == Takes::Pair) {
        if (!values.empty()) out.push_back(row.name);
        out.insert(out.end(), values.begin(), values.end());
        return;
    }
    for (const std::string& v : values) out.insert(out.end(), {row.name, v});
}

void Words(const OptionRow& row, bool value, std::vector<std::string>& out) {
    if (value) out.push_back(row.name);
}

}  // namespace option_target

CLI::Option* DeclaredOptions::Find(const void* member) const {
    for (const auto& [m, option] : declared_)
        if (m == member) return option;
    throw std::logic_error("an option asked for was not declared");
}

DeclaredOptions DeclareRows(CLI::App& app, OptionRows rows, std::initializer_list<RecordRef> records) {
    DeclaredOptions declared;
    for (const OptionRow& row : rows) {
        if (!row.into.declare) continue;
        const RecordRef* record = nullptr;
        // The search runs to the end, so of two records of the same type the last one given is
        // filled.
        for (const RecordRef& r : records)
            if (r.tag == row.into.record) record = &r;
        if (!record) throw std::logic_error(std::string("option ") + row.name + " fills a record its verb did not give");
        declared.Add(row.into.member, row.into.declare(app, row, record->record));
    }
    return declared;
}

void AppendWords(OptionRows rows, const void* recordTag, const void* record, std::vector<std::string>& out) {
    // The tag must match before words is called, because words casts the untyped pointer to the
    // row's own record type.
    for (const OptionRow& row : rows)
        if (row.into.words && row.into.record == recordTag) row.into.words(row, record, out);
}

std::string OptionHelp(OptionRows rows, int column) {
    std::string text;
    for (const OptionRow& r : rows) {
        if (!r.help) continue;
        if (r.takes == Takes::Text) {
            text += std::string(r.help) + "\n";
            continue;
        }
        const std::string left = std::string(r.name) + (*r.value ? std::string(" ") + r.value : "");
        // With column 21, "--port N" has 8 characters and gets 11 spaces, so its text starts after
        // 21. A longer name keeps 3 spaces and pushes its first line to the right. The size is
        // cast to int so that the difference can go negative instead of wrapping round.
        std::string line = "  " + left + std::string(std::max<int>(3, column - 2 - static_cast<int>(left.size())), ' ');
        // The end of the text is handled inside the loop, so that the last line is written too
        // when no newline closes it.
        for (const char* p = r.help;; ++p) {
            if (*p == '\0' || *p == '\n') {
                text += line + "\n";
                if (*p == '\0') break;
                line = std::string(static_cast<std::size_t>(column), ' ');
            } else {
                line += *p;
            }
        }
    }
    return text;
}

void TakeArguments(const std::string& verb, const std::vector<std::string>& args, std::size_t least,
                   std::size_t most, const std::string& missing) {
    if (args.size() < least) throw InputError(missing);
    // Counting from zero, args[most] is the first argument too many: with most 2 it is the third.
    if (args.size() > most) throw InputError(verb + ": unexpected argument '" + args[most] + "'");
}

std::string UsageLines(const char* head, OptionRows rows, int indent) {
    std::vector<std::string> heads;
    for (const char* p = head;; ++p) {
        const char* end = std::strchr(p, '\n');
        heads.emplace_back(p, end ? end : p + std::strlen(p));
        if (!end) break;
        // Stops on the newline, and the loop's ++p then steps past it to the next head.
        p = end;
    }
    std::vector<const OptionRow*> ordered;
    for (const OptionRow& r : rows) ordered.push_back(&r);
    // Pointers are sorted, so the table itself stays as it is. The sort must be stable to keep
    // rows of equal `at` in table order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const OptionRow* a, const OptionRow* b) { return a->usage.at < b->usage.at; });
    std::string text = heads[0];
    std::size_t nextHead = 1;
    bool lineStart = false;  // at the start of a line that goes on at `indent`
    for (const OptionRow* r : ordered) {
        std::string part;
        if (r->usage.text) part = r->usage.text;
        else if (r->takes != Takes::HelpOnly && r->takes != Takes::Text)
            part = std::string("[") + r->name + (*r->value ? std::string(" ") + r->value : "") + "]" +
                   (r->takes == Takes::List ? "..." : "");
        // An empty part adds nothing, not even its space, but its row can still break the line
        // below.
        if (!part.empty()) {
            text += lineStart ? std::string(static_cast<std::size_t>(indent), ' ') : std::string(" ");
            text += part;
            lineStart = false;
        }
        if (r->usage.breakAfter) {
            text += "\n";
            // Heads are used up before indenting begins: with two heads, the first break starts
            // the second head and the next break goes on at the indent.
            lineStart = nextHead == heads.size();
            if (!lineStart) text += heads[nextHead++];
        }
    }
    // When a break came last with no head left, its newline already ends the text.
    if (!lineStart) text += "\n";
    for (; nextHead < heads.size(); ++nextHead) text += heads[nextHead] + "\n";
    return text;
}

namespace {

std::vector<std::string> OwnOptionNames(const CLI::App& app) {
    std::vector<std::string> names;
    // CLI11 keeps long names without their dashes, so they are put back. Positional arguments have
    // no long name and drop out here.
    for (const CLI::Option* o : app.get_options())
        for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
    return names;
}

std::vector<std::string> ActionNames(const CLI::App& app) {
    std::vector<std::string> names;
    // The filter that accepts everything matters: without one, CLI11 returns just the subcommands
    // used in the parse, not those declared.
    for (const CLI::App* a : app.get_subcommands([](const CLI::App*) { return true; })) names.push_back(a->get_name());
    return names;
}

std::string ListOfChoices(const std::vector<std::string>& names) {
    std::string text;
    // Three names give "a, b or c". Testing i == 0 first keeps a single name free of " or ".
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

}  // namespace

std::vector<std::string> OptionNames(const CLI::App& app) {
    std::vector<std::string> names = OwnOptionNames(app);
    for (const CLI::App* a : app.get_subcommands([](const CLI::App*) { return true; }))
        for (const std::string& n : OwnOptionNames(*a))
            if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    return names;
}

void ParseVerbArguments(CLI::App& app, const std::string& verb, std::vector<std::string> args) {
    std::reverse(args.begin(), args.end());  // CLI11 takes them last first
    try {
        app.parse(args);
    } catch (const CLI::ArgumentMismatch& e) {
        // "--set: 1 required TEXT missing": an option given without its value.
        const std::string what = e.what();
        // Keeps what stands before the colon, giving "--set: needs a value". ArgumentMismatch
        // derives from ParseError, so its handler has to come first.
        throw InputError(what.substr(0, what.find(':')) + ": needs a value");
    } catch (const CLI::ParseError& e) {
        throw InputError(verb + ": " + e.what());
    }
    const CLI::App* used = &app;
    std::string name = verb;
    // Called without a filter, this gives the actions actually used, so messages say "scene new"
    // and suggestions come from that action's options.
    for (const CLI::App* a : app.get_subcommands()) {
        used = a;
        name += " " + a->get_name();
    }
    bool afterDashes = false;
    // Passing true also collects the words left over inside actions. The first word other than the
    // opening -- ends in an error, so one mistake is reported at a time.
    for (const std::string& word : app.remaining(true)) {
        if (word == "--" && !afterDashes) {
            afterDashes = true;
            continue;
        }
        // A lone "-" counts as an argument, and so does a word with a dash after --.
        if (!afterDashes && word.size() > 1 && word[0] == '-') {
            // "--frmes=1-10" is cut to "--frmes", so that the value does not spoil the search for
            // a near name.
            const std::string option = word.substr(0, word.find('='));
            throw InputError(name + ": unknown option '" + option + "'" + DidYouMean(option, OwnOptionNames(*used)));
        }
        const std::vector<std::string> actions = ActionNames(app);
        // No action was used though the verb has some, so the word is taken as a mistyped action.
        // If none is near, the message lists them all.
        if (used == &app && !actions.empty())
            throw InputError(verb + ": unknown action '" + word + "'" +
                           (NearestName(word, actions).empty() ? "; use " + ListOfChoices(actions)
                                                               : DidYouMean(word, actions)));
        throw InputError(name + ": unexpected argument '" + word + "'");
    }
}
