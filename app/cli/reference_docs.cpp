/*
 * Builds three texts from the program's own tables: a bash completion script, a roff manual page
 * and the long help of --set. The first two learn each verb's options by running its declaration
 * on a throwaway parser, so an option added to a declaration reaches both without an edit here.
 * Parameters come from the ParamReference the caller hands in, which is only read. Each function
 * returns its text whole and leaves the printing to its caller.
 */
#include "app/cli/reference_docs.h"

#include <algorithm>
#include <CLI/CLI.hpp>
#include "app/host/scenes/param_args.h"
#include "app/cli/verb_options.h"

namespace {

struct Declared {
    std::vector<std::string> options, actions;
};

// What the verb's own declaration makes of its options.
Declared DeclaredBy(const Verb& v) {
    // Only the declaration runs: the function it returns for doing the verb's work is dropped, and
    // no words are parsed.
    CLI::App app;
    FollowConventions(app);
    v.declare(app);
    Declared d;
    d.options = OptionNames(app);
    // The filter that accepts everything matters: without one, CLI11 gives only the subcommands
    // that a parse has met, and here there was no parse.
    for (const CLI::App* a : app.get_subcommands([](const CLI::App*) { return true; })) d.actions.push_back(a->get_name());
    return d;
}

// The suffix goes on each word, not on the end of the text: a and b with "=" give "a= b=".
std::string Joined(const std::vector<std::string>& words, const std::string& suffix = "") {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w + suffix;
    return text;
}

// Text for a roff page: a leading dot or quote would be read as a request, a backslash as an escape.
std::string Roff(const std::string& text) {
    std::string out;
    // The start of the text counts as a line start, because the caller may put it there; the \&
    // added before a dot or quote prints nothing, so it does no harm elsewhere. For example ".x-y"
    // becomes "\&.x\-y".
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
        lineStart = c == '\n';
    }
    return out;
}

}  // namespace

// Puts the names into the script as fixed word lists, so completing a word does not run the
// program. The script has to be made again when verbs, options or parameters change.
std::string BashCompletionScript(const std::vector<Verb>& verbs, const ParamReference& params) {
    std::vector<std::string> values, maps, verbNames;
    for (const ParamInfo& p : params.params) {
        // A parameter without a scripting name cannot be typed after --set or --map, so it is not
        // offered.
        if (p.def->int_name.empty()) continue;
        (p.def->type == TYPE_TEXMAP ? maps : values).push_back(p.def->int_name);
    }
    for (const Verb& v : verbs) verbNames.emplace_back(v.name);
    // What may follow SLOT= : each kind, bitmap with the ':' its file name follows.
    std::vector<std::string> kinds;
    for (const std::string& k : MapKinds()) kinds.push_back(k == "bitmap" ? k + ":" : k);
    // The script first walks the words before the cursor: the options listed with ((i++)) skip
    // their value, the first bare word is the verb, the second the action, and the rest are
    // counted. After `tintrix scene set FILE` args is 1, so parameter names are offered.
    // Completions of an option's value return before the verb's own words are considered, and
    // nospace leaves the cursor where the value goes on. The words for --depth and --answer are
    // written out here, so a change in what those options accept must be repeated.
    std::string s =
        "# bash completion for tintrix, made by `tintrix completion` from the program's own tables.\n"
        "_tintrix() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} verb= action= args=0 i\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        case ${COMP_WORDS[i]} in\n"
        "            --plugins|--set|--map|--scene) ((i++)) ;;\n"
        "            -*|=) ;;\n"
        "            *) if [[ -z $verb ]]; then verb=${COMP_WORDS[i]}; elif [[ -z $action ]]; then action=${COMP_WORDS[i]}; else ((args++)); fi ;;\n"
        "        esac\n"
        "    done\n"
        "    local values=\"" + Joined(values, "=") + "\"\n"
        "    local maps=\"" + Joined(maps, "=") + "\"\n"
        "    local kinds=\"" + Joined(kinds) + "\"\n"
        "    # --set=NAME and --map=SLOT=KIND as one word, or split at each = as bash splits them.\n"
        "    case $cur in\n"
        "        --set=*) COMPREPLY=($(compgen -P --set= -W \"$values\" -- \"${cur#--set=}\")); compopt -o nospace 2>/dev/null; return ;;\n"
        "        --map=*=*) local slot=${cur#--map=}; COMPREPLY=($(compgen -P \"--map=${slot%%=*}=\" -W \"$kinds\" -- \"${slot#*=}\")); compopt -o nospace 2>/dev/null; return ;;\n"
        "        --map=*) COMPREPLY=($(compgen -P --map= -W \"$maps\" -- \"${cur#--map=}\")); compopt -o nospace 2>/dev/null; return ;;\n"
        "    esac\n"
        "    if [[ $prev == --map && $cur == *=* ]]; then\n"
        "        COMPREPLY=($(compgen -P \"${cur%%=*}=\" -W \"$kinds\" -- \"${cur#*=}\")); compopt -o nospace 2>/dev/null; return\n"
        "    fi\n"
        "    if [[ $prev == = ]]; then\n"
        "        local before=${COMP_WORDS[COMP_CWORD-2]} first=${COMP_WORDS[COMP_CWORD-3]}\n"
        "        if [[ $first == --map || ( $first == = && ${COMP_WORDS[COMP_CWORD-4]} == --map ) ]]; then\n"
        "            COMPREPLY=($(compgen -W \"$kinds\" -- \"$cur\")); compopt -o nospace 2>/dev/null; return\n"
        "        fi\n"
        "        case $before in\n"
        "            --set) COMPREPLY=($(compgen -W \"$values\" -- \"$cur\")); compopt -o nospace 2>/dev/null; return ;;\n"
        "            --map) COMPREPLY=($(compgen -W \"$maps\" -- \"$cur\")); compopt -o nospace 2>/dev/null; return ;;\n"
        "        esac\n"
        "    fi\n"
        "    # scene set FILE NAME=VALUE...: the parameter names after the file.\n"
        "    if [[ $verb == scene && $action == set && $args -ge 1 && $cur != -* ]]; then\n"
        "        COMPREPLY=($(compgen -W \"$values\" -- \"$cur\")); compopt -o nospace 2>/dev/null; return\n"
        "    fi\n"
        "    case $prev in\n"
        "        --set) COMPREPLY=($(compgen -W \"$values\" -- \"$cur\")); compopt -o nospace 2>/dev/null; return ;;\n"
        "        --map) COMPREPLY=($(compgen -W \"$maps\" -- \"$cur\")); compopt -o nospace 2>/dev/null; return ;;\n"
        "        --depth) COMPREPLY=($(compgen -W \"uint8 uint16 half float\" -- \"$cur\")); return ;;\n"
        "        --answer) COMPREPLY=($(compgen -W \"yes no\" -- \"$cur\")); return ;;\n"
        "        --plugins) COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n"
        "        --scene) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
        "    esac\n"
        "    local words\n"
        "    case $verb in\n"
        "        '') words=\"" + Joined(verbNames) + " --version --help --plugins\" ;;\n";
    // Adds one case arm for each verb. A verb with actions offers the action names until one has
    // been typed, and its options after that.
    for (const Verb& v : verbs) {
        const Declared d = DeclaredBy(v);
        s += "        " + std::string(v.name) + ") words=\"" + Joined(d.options) + " --help\"";
        if (!d.actions.empty()) s += "; [[ -z $action ]] && words=\"" + Joined(d.actions) + "\"";
        s += " ;;\n";
    }
    // Words are offered while the verb is missing, after a leading dash, or when scene still lacks
    // its action; otherwise file names are.
    s += "    esac\n"
         "    if [[ -z $verb || $cur == -* || ( $verb == scene && -z $action ) ]]; then\n"
         "        COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
         "    else\n"
         "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "    fi\n"
         "}\n"
         "complete -o filenames -F _tintrix tintrix\n";
    return s;
}

// Text from the tables goes through Roff, while the markup written here is already escaped;
// passing that through Roff as well would print its backslashes.
std::string ManualPage(const std::vector<Verb>& verbs, const ParamReference& params, const std::string& version) {
    std::string s = ".TH TINTRIX 1 \"\" \"tintrix " + Roff(version) + "\" \"User Commands\"\n";
    s += ".SH NAME\ntintrix \\- correct the colours of images with the Tintrix map\n";
    s += ".SH SYNOPSIS\n.B tintrix\n[\\fB\\-\\-plugins\\fR \\fIDIR\\fR] \\fIVERB\\fR [\\fIoptions\\fR]\n.br\n"
         ".B tintrix \\-\\-version\n";
    s += ".SH DESCRIPTION\n"
         "The program loads the Tintrix.dlm module as a 3D host does and puts its colour-correction map to work on "
         "colours, images and scene files. Options take their value as \\fB\\-\\-name\\fR \\fIVALUE\\fR or "
         "\\fB\\-\\-name=\\fR\\fIVALUE\\fR; \\fB\\-\\-\\fR ends the options. An image named \\fB\\-\\fR is "
         "standard input or output. Every failure is one line on standard error and exit status 2.\n";
    s += ".SH VERBS\n";
    for (const Verb& v : verbs) {
        // .nf keeps the line breaks of the usage text. The .fi that ends it is read as a request
        // only at the start of a line, so the text from Usage has to end in a newline.
        s += ".SS " + Roff(v.name) + "\n" + Roff(v.summary) + ".\n.PP\n.nf\n" + Roff(Usage(v)) + ".fi\n";
        const Declared d = DeclaredBy(v);
        if (!d.options.empty()) s += ".PP\nOptions: " + Roff(Joined(d.options)) + "\n";
    }
    s += ".SH PARAMETERS\nSet with \\fB\\-\\-set\\fR \\fINAME\\fR=\\fIVALUE\\fR in the units given; maps with "
         "\\fB\\-\\-map\\fR \\fINAME\\fR=\\fISPEC\\fR. \\fBtintrix params \\-\\-json\\fR gives the same as JSON.\n";
    for (const ParamInfo& p : params.params) {
        // The type decides which member of the range and default is read, f for floats and i for
        // integers and booleans, so each fact tests the type too. An integer from 0 to 3 with
        // default 1 adds ", 0 to 3, default 1". Other types show neither range nor default here.
        const ParamDef& d = *p.def;
        std::string line = std::string(TypeName(d));
        if (d.type == TYPE_FLOAT) line += std::string(", ") + UnitName(d);
        if (d.has_range && d.type == TYPE_FLOAT)
            line += ", " + FormatFloat(d.range_low.f) + " to " + FormatFloat(d.range_high.f);
        if (d.has_range && d.type == TYPE_INT)
            line += ", " + std::to_string(d.range_low.i) + " to " + std::to_string(d.range_high.i);
        if (d.has_default && d.type == TYPE_FLOAT) line += ", default " + FormatFloat(d.def.f);
        if (d.has_default && (d.type == TYPE_INT || d.type == TYPE_BOOL)) line += ", default " + std::to_string(d.def.i);
        if (d.flags & P_ANIMATABLE) line += ", animatable";
        // Texture slots are listed with their number and slot name, since this page covers the
        // maps as well as the values.
        if (d.type == TYPE_TEXMAP) line += ", slot " + std::to_string(d.subtexno) + " (" + p.slotName + ")";
        // The unnamed one is listed too, so that a reader of an old scene's values learns what it is.
        const std::string name = d.int_name.empty() ? "(unnamed)" : d.int_name;
        const std::string display = p.display.empty() ? "" : Roff(p.display) + ": ";
        s += ".TP\n.B " + Roff(name) + "\n" + display + Roff(line) + ".\n" + Roff(p.description) + "\n";
    }
    // The position in channelSources is the number a user gives, so the list must stay in the
    // order of the values. channelDescriptions is read at the same index and must be at least as
    // long.
    s += ".SH CHANNEL SOURCES\nThe values of red_chan, green_chan, blue_chan and alpha_chan:\n";
    for (std::size_t i = 0; i < params.channelSources.size(); ++i)
        s += ".TP\n.B " + std::to_string(i) + "\n" + Roff(params.channelSources[i]) + ": " +
             Roff(params.channelDescriptions[i]) + "\n";
    s += ".SH EXIT STATUS\n0 on success; 2 on any failure, with one line \\fBtintrix: ...\\fR on standard error.\n";
    s += ".SH FILES\n.TP\n.I ../lib/tintrix/plugins/Tintrix.dlm\nthe module, found beside the program's folder "
         "(or \\fI../plugins\\fR in a build tree) unless \\fB\\-\\-plugins\\fR names another folder.\n";
    return s;
}

// The text main prints for --help beside --set. It goes to a terminal, so nothing is escaped for
// roff.
std::string SetOptionHelp(const ParamReference& params) {
    std::string s =
        "--set NAME=VALUE   a parameter by scripting name, in the block's units: a number, an integer, 0/1\n"
        "                   true/false on/off, or R,G,B for src_color; V@FRAME,V@FRAME,... keys an animatable\n"
        "                   one (R,G,B@FRAME;... for src_color). The parameters:\n";
    for (const ParamInfo& p : params.params) {
        const ParamDef& d = *p.def;
        // Leaves out what --set cannot name: parameters without a scripting name, and maps, which
        // go in with --map.
        if (d.int_name.empty() || d.type == TYPE_TEXMAP) continue;
        std::string facts = TypeName(d);
        if (d.type == TYPE_FLOAT) facts += std::string(" ") + UnitName(d);
        if (d.has_range && d.type == TYPE_FLOAT)
            facts += ", " + FormatFloat(d.range_low.f) + " to " + FormatFloat(d.range_high.f);
        if (d.has_range && d.type == TYPE_INT)
            facts += ", " + std::to_string(d.range_low.i) + " to " + std::to_string(d.range_high.i);
        if (d.has_default && d.type == TYPE_FLOAT) facts += ", default " + FormatFloat(d.def.f);
        if (d.has_default && (d.type == TYPE_INT || d.type == TYPE_BOOL)) facts += ", default " + std::to_string(d.def.i);
        // Written as R,G,B, the form in which --set takes a colour.
        if (d.has_default && d.type == TYPE_RGBA)
            facts += ", default " + FormatFloat(d.def.c.r) + "," + FormatFloat(d.def.c.g) + "," + FormatFloat(d.def.c.b);
        if (d.flags & P_ANIMATABLE) facts += ", animatable";
        std::string name = "  " + d.int_name;
        // Pads to column 19, where the descriptions also start, and keeps at least one space after
        // a long name: src_color with its indent is 11 characters and gets 8 spaces, while a name
        // of 20 letters makes 22 and gets one.
        name.resize(std::max<std::size_t>(name.size() + 1, 19), ' ');
        s += name + facts + "\n                   " + p.description + "\n";
    }
    s += "Maps go in with --map SLOT=SPEC; `tintrix params` lists the slots and the channel sources.\n";
    return s;
}
