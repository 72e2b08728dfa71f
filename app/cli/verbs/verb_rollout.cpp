// tintrix rollout: opens a map in the material editor and prints its rollout pages as the platform's
// windows hold them, control by control in template order.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include "app/host/scenes/param_args.h"
#include "platform/dialogs/mtl_params.h"
#include "app/host/plugin_host.h"
#include "app/cli/quoted_text.h"
#include "app/host/rollout_actions.h"
#include "app/cli/map_options.h"
#include "app/cli/verb_options.h"
#include "app/cli/verbs.h"
#include "app/host/scenes/scene_io.h"

namespace {

// What a control shows: its caption or its value, by kind.
std::string Shows(HWND c) {
    // The kind decides which of the window's fields mean something: a spinner's number is in
    // value, a combo box's in curSel, and the rest show their text.
    switch (GetControlKind(c)) {
        case ControlKind::Swatch:
            return QuotedText(c->text) + "  color " + FormatFloat(c->color.r) + "," + FormatFloat(c->color.g) + "," +
                   FormatFloat(c->color.b);
        case ControlKind::Spinner:
            return FormatFloat(c->value) + "  step " + FormatFloat(c->scale) + "  range " + FormatFloat(c->minValue) +
                   " to " + FormatFloat(c->maxValue);
        case ControlKind::CheckBox:
            return QuotedText(c->text) + (c->check == BST_CHECKED ? "  [x]" : "  [ ]");
        case ControlKind::ComboBox: {
            std::string n = std::to_string(c->items.size());
            // The selection may be negative or past the end when nothing is chosen, so it is
            // tested before it indexes items. Numbering starts at 0: the last of three items reads
            // item 2 of 3.
            if (c->curSel < 0 || c->curSel >= static_cast<int>(c->items.size())) return "\"\"  no item of " + n;
            return QuotedText(c->items[c->curSel]) + "  item " + std::to_string(c->curSel) + " of " + n;
        }
        default:
            return QuotedText(c->text);
    }
}

// Prints the page's heading, then its child windows in the order the page holds them. Rolled-up
// pages list their controls too.
void PrintPage(const RollupPage& p) {
    HWND w = p.hwnd;
    std::printf("page %s  %s  template %d  %dx%d\n", QuotedText(p.title).c_str(), p.open ? "open" : "rolled up", w->id,
                w->cx, w->cy);
    for (const auto& child : w->children) {
        HWND c = child.get();
        // Tooltip text counts only while tooltipOn is set; otherwise an empty text is quoted in
        // its place.
        std::printf("  %5d  %-12s  %s  %s  tip: %s\n", c->id, ControlKindName(GetControlKind(c)), Shows(c).c_str(),
                    c->enabled ? "enabled" : "disabled", QuotedText(c->tooltipOn ? c->tooltip : "").c_str());
    }
}

// One step to play in the editor. The value is still as typed: a bare ID for --click, ID=VALUE for
// the other two.
struct Action {
    std::string option;  // --click, --pick, --type
    std::string value;
};

// Splits ID=VALUE.
std::pair<std::string, std::string> IdAndValue(const std::string& value, const std::string& arg) {
    // The split is at the first equals sign, so the value may contain more of them: 7=a=b gives 7
    // and a=b. Nothing after the sign gives an empty value, which is accepted here.
    std::size_t eq = value.find('=');
    if (eq == std::string::npos) throw InputError(arg + ": expected ID=VALUE");
    return {value.substr(0, eq), value.substr(eq + 1)};
}

// Carries out one action on the open pages. The control is looked up afresh each time, so an
// action sees what earlier ones did to the pages; arg repeats the option as typed, for error
// messages.
void Perform(const MtlEditorSession& session, const Action& a) {
    const std::string arg = a.option + " " + a.value;
    if (a.option == "--click") {
        ClickOrThrow(FindControl(session, a.value, arg), arg);
        return;
    }
    // A click names just a control and has returned by now; a pick or a typed text needs the ID
    // split from its value.
    auto [idText, value] = IdAndValue(a.value, arg);
    HWND c = FindControl(session, idText, arg);
    // The else stands for --type, since DeclareRollout creates actions of three kinds only.
    if (a.option == "--pick") PickOrThrow(c, value, arg);
    else TypeOrThrow(c, value, arg);
}

// The parser fills clicks, picks and types, each in its own order. The final callback in
// DeclareRollout merges them into actions, the one list RunRollout plays.
struct RolloutOptions {
    MapOptions map;
    std::string time, answer;
    std::vector<std::string> clicks, picks, types;
    std::vector<Action> actions;  // the three kinds, in the order given
};

int RunRollout(const RolloutOptions& o, const GlobalOptions& global) {
    const MapOptions& mapOptions = o.map;
    const std::vector<Action>& actions = o.actions;
    const TimeValue t = o.time.empty() ? 0 : ParseTime(o.time, "--time");
    if (!o.answer.empty() && o.answer != "yes" && o.answer != "no")
        throw InputError("--answer " + o.answer + ": expected yes or no");
    // Without --answer this is false, so a confirmation box is declined unless the user asked
    // otherwise.
    const bool answerYes = o.answer == "yes";

    PluginHost host(global.pluginDir);
    std::unique_ptr<Scene> scene = mapOptions.Open(host);
    Texmap* map = scene->Map();

    // Every message box is answered as asked (No unless --answer yes) and reported before the pages.
    std::vector<std::string> boxes;
    // Installed before the session exists, so that boxes raised while the pages open are caught as
    // well. The lambda refers to boxes and answerYes on this stack frame and must not stay
    // installed after the function ends.
    MessageBoxAnswerProvider previous =
        SetMessageBoxAnswerProvider([&](HWND, const char* text, const char* caption, UINT type) {
            int answer = MessageBoxAnswerFor(type, answerYes);
            boxes.push_back("message box " + QuotedText(caption) + " (" + MessageBoxButtons(type) + "): " + QuotedText(text) +
                            "  answered " + MessageBoxAnswerName(answer));
            return answer;
        });
    // Puts the earlier provider back on every way out, including an action that throws. Being
    // declared after previous and boxes, it runs before they are destroyed; the session, declared
    // later still, closes while this provider is in place.
    struct Restore {
        MessageBoxAnswerProvider& p;
        ~Restore() { SetMessageBoxAnswerProvider(std::move(p)); }
    } restore{previous};

    // The order counts: the time is set before the map is opened, so the pages show the values at
    // that time, and the actions need the pages open to find their controls.
    MtlEditorSession session;
    session.SetTime(t);
    session.Edit(map);
    for (const Action& a : actions) Perform(session, a);

    // Printing waits until all actions are done, so the pages show the final state, and an action
    // that fails leaves no partial listing on stdout.
    for (const std::string& b : boxes) std::printf("%s\n", b.c_str());
    for (const RollupPage& p : session.Pages()) PrintPage(p);
    return 0;
}

// The options of `tintrix rollout`, in the order its help lists them; `at` orders its usage line.
constexpr OptionRow kRolloutOptions[] = {
    {"--set, --map, --scene, --time", "", Takes::HelpOnly, "as for eval; the rollout shows the values at time T"},
    {"--time", "T", Takes::Value, nullptr, Into<&RolloutOptions::time>(), {.at = 4, .breakAfter = true}},
    {"--click", "ID", Takes::List, "a person clicks control ID (a check box toggles; 1065 is Reset)", {},
     {.at = 5, .text = "[--click ID | --pick ID=INDEX | --type ID=TEXT]..."}},
    {"--pick", "ID=INDEX", Takes::List, "a person picks item INDEX of combo box ID", {}, kNotInUsage},
    {"--type", "ID=TEXT", Takes::List, "a person types TEXT into edit ID and presses Enter", {}, kNotInUsage},
    {"--answer", "yes|no", Takes::Value, "the answer to every confirmation box, default no; each box shown is printed",
     Into<&RolloutOptions::answer>(), {.at = 6}},
    {"--click", "ID", Takes::List, nullptr, Into<&RolloutOptions::clicks>(), kNotInUsage},
    {"--pick", "ID=INDEX", Takes::List, nullptr, Into<&RolloutOptions::picks>(), kNotInUsage},
    {"--type", "ID=TEXT", Takes::List, nullptr, Into<&RolloutOptions::types>(), kNotInUsage},
    {"", "", Takes::Text,
     "Actions run in the order given, after the rollouts open; a disabled control takes none."},
    {"--scene", "FILE", Takes::Value, nullptr, {}, {.at = 1}},
    {"--set", "NAME=VALUE", Takes::List, nullptr, {}, {.at = 2}},
    {"--map", "NAME=SPEC", Takes::List, nullptr, {}, {.at = 3}},
};

VerbRun DeclareRollout(CLI::App& app) {
    auto o = std::make_shared<RolloutOptions>();
    DeclareMapOptions(app, o->map);
    // --click, --pick and --type each have two rows: one with help and no field, one bound to its
    // vector. Of() finds the parser's option by that bound field, and the callback below needs
    // those pointers to recognise each kind.
    const DeclaredOptions declared = DeclareRows(app, kRolloutOptions, {*o});
    CLI::Option* click = declared.Of<&RolloutOptions::clicks>();
    CLI::Option* pick = declared.Of<&RolloutOptions::picks>();
    CLI::Option* type = declared.Of<&RolloutOptions::types>();
    // The actions are played in the order a person gave them, whichever their kind.
    app.final_callback([o, &app, click, pick, type] {
        // The parser keeps one list per kind, which loses the order between kinds; next counts how
        // many of each have been used. For --click 7 --type 8=x --click 9 the lists are 7, 9 and
        // 8=x, and walking the parse order gives click 7, type 8=x, click 9.
        std::size_t next[3] = {0, 0, 0};
        const std::vector<std::string>* values[3] = {&o->clicks, &o->picks, &o->types};
        // The three arrays run in parallel, so click, pick and type must keep the same positions
        // in each.
        const CLI::Option* kinds[3] = {click, pick, type};
        // Options of other kinds match no entry and are passed over. The size test keeps a
        // repeated option from reading past the values stored for it.
        for (const CLI::Option* given : app.parse_order())
            for (int k = 0; k < 3; ++k)
                if (given == kinds[k] && next[k] < values[k]->size())
                    o->actions.push_back(Action{"--" + given->get_lnames().front(), (*values[k])[next[k]++]});
    });
    // The run starts after parsing, when the final callback has already filled actions in the
    // options both closures share.
    return [o](const GlobalOptions& global) { return RunRollout(*o, global); };
}

}  // namespace

const Verb kRolloutVerb = {"rollout", "show a map's rollouts as the material editor opens them",
    "usage: tintrix rollout", 23,
    "Opens a Tintrix map (a new one, or the map of a scene file) in the material editor and prints each\n"
    "rollout page: its title, open or rolled up, then every control in template order with its id, kind,\n"
    "caption or value, enabled or disabled, and tooltip. Texts are quoted with \\n, \\t and \\\" escaped.\n",
    kRolloutOptions, 20, DeclareRollout};
