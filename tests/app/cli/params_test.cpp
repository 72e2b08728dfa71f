// tintrix params: the parameter reference as text and as JSON, checked against what eval enforces;
// scene show naming channel sources; the completion script and manual made from the same tables.
#include "tests/app/cli/app_fixture.h"

#include <algorithm>

#include <cmath>
#include <nlohmann/json.hpp>

namespace app_test {
namespace {

using Json = nlohmann::json;

// Nine significant digits are enough for a float to survive being printed and read back, so two
// neighbouring floats never share a text. The float just above 10 prints as 10.000001; with the
// six digits of a plain %g it would print as 10, and the range test would send a value that is
// inside.
std::string Number(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

class ParamsTest : public AppTest {
protected:
    // A helper that returns a value cannot use ASSERT, so a failed run is only recorded here, with
    // its error text. If the output is then not JSON, parse throws and the calling test ends
    // there.
    Json Reference() const {
        RunResult r = Run({"params", "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        return Json::parse(r.out);
    }
};

TEST_F(ParamsTest, TheJsonListsEveryParameterOfTheBlockAndTheSixteenChannelSources) {
    const Json ref = Reference();
    EXPECT_EQ(ref.at("document"), "tintrix params");
    EXPECT_EQ(ref.at("layout"), 1);
    const Json& params = ref.at("parameters");
    ASSERT_EQ(params.size(), 68u);
    int maps = 0, named = 0;
    // One flag for each map slot. The bounds check, the refusal of a slot seen twice and the final
    // count of 19 maps together prove that each slot from 0 to 18 belongs to exactly one map.
    std::vector<bool> slotSeen(19, false);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Json& p = params[i];
        SCOPED_TRACE(p.dump());
        // A row's index must equal its place in the array, so readers may use either one.
        EXPECT_EQ(p.at("index"), i);
        const std::string type = p.at("type");
        EXPECT_TRUE(type == "float" || type == "integer" || type == "boolean" || type == "colour" || type == "map");
        const std::string unit = p.at("unit");
        EXPECT_TRUE(unit == "percent" || unit == "degrees" || unit == "plain");
        // Percent and degrees are units of floats only; a parameter of another type must say
        // plain.
        if (type != "float") {
            EXPECT_EQ(unit, "plain");
        }
        EXPECT_TRUE(p.at("animatable").is_boolean());
        if (type == "map") {
            ++maps;
            EXPECT_EQ(p.at("control"), "map button");
            EXPECT_FALSE(p.at("slot_name").get<std::string>().empty());
            const int slot = p.at("slot");
            // This has to be an ASSERT, because the slot indexes slotSeen on the next lines.
            ASSERT_TRUE(slot >= 0 && slot < 19);
            EXPECT_FALSE(slotSeen[static_cast<std::size_t>(slot)]) << "slot " << slot << " twice";
            slotSeen[static_cast<std::size_t>(slot)] = true;
        } else {
            // A map has a slot where the other types have a default, so the default is required
            // only here.
            EXPECT_FALSE(p.at("default").is_null());
        }
        if (!p.at("name").get<std::string>().empty()) ++named;
    }
    EXPECT_EQ(maps, 19);
    EXPECT_EQ(named, 67) << "one value of the oldest layout has no name";
    const Json& sources = ref.at("channel_sources");
    ASSERT_EQ(sources.size(), 16u);
    for (std::size_t i = 0; i < sources.size(); ++i) EXPECT_EQ(sources[i].at("index"), i);

    // A few rows as the block defines them.
    auto find = [&](const std::string& name) {
        for (const Json& p : params)
            if (p.at("name") == name) return p;
        // An unknown name gives a null value, and at() on null throws, so a parameter that was
        // renamed or dropped fails the test instead of passing quietly.
        return Json();
    };
    // JSON numbers compare by value, so 10 and 10.0 are equal. The lower end must be written as
    // 0.01: the float nearest to 0.01, widened to double and written in full, would compare
    // unequal.
    EXPECT_EQ(find("gamma").at("range"), Json::parse("[0.01, 10]"));
    EXPECT_EQ(find("hsl_hue_off").at("unit"), "degrees");
    EXPECT_EQ(find("hsl_sat_gain").at("unit"), "percent");
    EXPECT_EQ(find("hsl_sat_gain").at("default"), 100);
    EXPECT_EQ(find("src_color").at("default"), Json::parse("[1, 0, 0]"));
    // The selector accepts 17 values for 16 sources; the extra value 16 reads as source 15.
    EXPECT_EQ(find("alpha_chan").at("range"), Json::parse("[0, 16]"));
    EXPECT_EQ(find("hsl_on").at("animatable"), false);
    EXPECT_EQ(find("src_tex").at("slot"), 0);
}

TEST_F(ParamsTest, EvalRefusesAValueJustOutsideEachRangeAndTakesOneJustInside) {
    const Json ref = Reference();
    // Every parameter with a range takes its two ends and the value next to each, all in one run;
    // the first parameter of each distinct range is refused just outside either end, one run each.
    std::vector<std::string> inside{"eval", "--swatch"};
    // Holds each range already tested from outside, keyed by type and ends, so that parameters
    // sharing a range cost only one pair of failing runs.
    std::vector<std::string> seenRanges;
    int ranged = 0, refusals = 0;
    for (const Json& p : ref.at("parameters")) {
        if (p.at("range").is_null()) continue;
        ++ranged;
        const std::string name = p.at("name");
        SCOPED_TRACE(name);
        std::vector<std::string> in, out;
        if (p.at("type") == "integer") {
            // For the range [0, 16] the accepted values are 0, 1, 15 and 16, and the refused ones
            // are -1 and 17.
            const int lo = p.at("range")[0], hi = p.at("range")[1];
            in = {std::to_string(lo), std::to_string(lo + 1), std::to_string(hi - 1), std::to_string(hi)};
            out = {std::to_string(lo - 1), std::to_string(hi + 1)};
        } else {
            // The ends are read as float so that nextafter moves by one float step. A step in
            // double would be so small that the text could round back onto the end itself. Where
            // an end is the largest finite float, the step outside it gives infinity.
            const float lo = p.at("range")[0].get<float>(), hi = p.at("range")[1].get<float>();
            in = {Number(lo), Number(std::nextafter(lo, hi)), Number(std::nextafter(hi, lo)), Number(hi)};
            out = {Number(std::nextafter(lo, -INFINITY)), Number(std::nextafter(hi, INFINITY))};
        }
        // Collected before the check for a repeated range below, so every ranged parameter has its
        // inside values tested, even when its range was already refused for another one.
        for (const std::string& v : in) inside.insert(inside.end(), {"--set", name + "=" + v});
        // The type is part of the key, so an integer range and a float range with the same ends
        // are both tried.
        const std::string range = p.at("type").get<std::string>() + p.at("range").dump();
        if (std::find(seenRanges.begin(), seenRanges.end(), range) != seenRanges.end()) continue;
        seenRanges.push_back(range);
        for (const std::string& v : out) {
            // Each refused value needs a run of its own: put together, the refusal of one could
            // hide that another was accepted.
            RunResult r = Run({"eval", "--swatch", "--set", name + "=" + v});
            EXPECT_EQ(r.status, 2) << v;
            EXPECT_TRUE(ErrorSays(r, "--set " + name + "=" + v + ": out of range")) << v;
            ++refusals;
        }
    }
    EXPECT_EQ(ranged, 31) << "every float and every channel selector has a range";
    // Three distinct ranges with two outside values each make 6. A new range in the table changes
    // this count.
    EXPECT_EQ(refusals, 6) << "unbounded floats, gamma's range and the channel selectors'";
    // With four values for each of the 31 ranged parameters this run carries 124 settings, and a
    // refusal of any one of them shows in its status.
    RunResult r = Run(inside);
    EXPECT_EQ(r.status, 0) << r.err;
}

// Words of a text, split at spaces.
std::size_t WordCount(const std::string& text) {
    std::istringstream in(text);
    std::size_t n = 0;
    // Extraction skips any run of white space, so doubled spaces add no words and an empty text
    // counts as 0.
    for (std::string w; in >> w;) ++n;
    return n;
}

// As the manual page spells it: roff reads a bare '-' as a hyphen.
std::string RoffText(const std::string& text) {
    std::string out;
    // For example "re-read" becomes "re\-read". Nothing but the hyphen is changed, so a
    // description with any other character special to roff is looked for as it stands.
    for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

TEST_F(ParamsTest, EveryParameterAndChannelSourceSaysWhatItDoesInTheJsonTheTextAndTheManual) {
    const Json ref = Reference();
    const RunResult text = Run({"params"});
    const RunResult page = Run({"manual"});
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(page.status, 0) << page.err;
    std::vector<std::string> descriptions;
    for (const Json& p : ref.at("parameters")) descriptions.push_back(p.at("description"));
    for (const Json& c : ref.at("channel_sources")) descriptions.push_back(c.at("description"));
    // Parameters come first and sources after them, so entry 68 is source 0; the trace below
    // relies on this order when it subtracts 68.
    ASSERT_EQ(descriptions.size(), 68u + 16u);
    for (std::size_t i = 0; i < descriptions.size(); ++i) {
        const std::string& d = descriptions[i];
        SCOPED_TRACE(i < 68 ? ref["parameters"][i].dump() : ref["channel_sources"][i - 68].dump());
        EXPECT_GE(WordCount(d), 4u);
        // The text form must print the description unbroken, after two spaces and up to the end of
        // its line. The manual may have it anywhere, but also without a line break inside.
        EXPECT_NE(text.out.find("  " + d + "\n"), std::string::npos);
        EXPECT_NE(page.out.find(RoffText(d)), std::string::npos);
    }
    // What a user is most likely to misread, said where they look.
    auto described = [&](const std::string& name) {
        for (const Json& p : ref.at("parameters"))
            if (p.at("name") == name) return p.at("description").get<std::string>();
        return std::string();
    };
    EXPECT_NE(described("gamma").find("darkens"), std::string::npos);
    EXPECT_NE(described("pre_invert").find("alpha included"), std::string::npos);
    EXPECT_NE(described("old_file_mode").find("1/256"), std::string::npos);
    EXPECT_NE(described("red_chan").find("16 reads as 15"), std::string::npos);
    EXPECT_NE(described("").find("old scene"), std::string::npos);
}

TEST_F(ParamsTest, TheHelpOfSetSaysWhatEachParameterDoes) {
    const Json ref = Reference();
    using Args = std::vector<std::string>;
    // The two option orders must give the same help, so --help is tried both after --set and
    // before it.
    for (const Args& asked : {Args{"eval", "--help", "--set"}, Args{"apply", "--set", "--help"}}) {
        SCOPED_TRACE(::testing::PrintToString(asked));
        RunResult help = Run(asked);
        ASSERT_EQ(help.status, 0) << help.err;
        // rfind with position 0 can match only at the start, which makes it a test for a prefix.
        EXPECT_EQ(help.out.rfind("--set NAME=VALUE ", 0), 0u) << help.out;
        int listed = 0;
        for (const Json& p : ref.at("parameters")) {
            const std::string name = p.at("name");
            if (name.empty() || p.at("type") == "map") continue;
            ++listed;
            // The line break before the name and the space after it make this match a whole name,
            // so one name that begins another cannot stand in for it.
            const auto at = help.out.find("\n  " + name + " ");
            ASSERT_NE(at, std::string::npos) << name;
            // The search starts at the name's own entry, so a description printed only further up
            // does not count.
            EXPECT_NE(help.out.find(p.at("description").get<std::string>(), at), std::string::npos) << name;
        }
        // Of the 68 parameters, 19 are maps and one has no name, which leaves 48.
        EXPECT_EQ(listed, 48);
    }
    // Without --set beside it, --help is the verb's usage as before.
    EXPECT_EQ(Run({"eval", "--help"}).out.rfind("usage: tintrix eval", 0), 0u);
}

TEST_F(ParamsTest, TheTextListsTheSameParametersInTheSameOrder) {
    const Json ref = Reference();
    RunResult text = Run({"params"});
    ASSERT_EQ(text.status, 0) << text.err;
    const auto lines = text.Lines();
    ASSERT_EQ(lines.size(), 1 + 68 + 1 + 16u);
    for (std::size_t i = 0; i < 68; ++i) {
        std::string name = ref["parameters"][i]["name"];
        // The JSON leaves the name empty where the text prints this placeholder.
        if (name.empty()) name = "(unnamed)";
        EXPECT_EQ(lines[1 + i].rfind("  " + name + " ", 0), 0u) << lines[1 + i];
        const std::string display = ref["parameters"][i]["display_name"];
        if (!display.empty()) {
            EXPECT_NE(lines[1 + i].find("\"" + display + "\""), std::string::npos) << lines[1 + i];
        }
    }
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_NE(lines[70 + i].find(ref["channel_sources"][i]["name"].get<std::string>()), std::string::npos);
}

TEST_F(ParamsTest, SceneShowNamesTheSourceOfEachChannelSelector) {
    // Held by value on purpose: at() returns a reference into the temporary that Reference() gives
    // back, which is gone after this statement.
    const Json sources = Reference().at("channel_sources");
    // Only red and blue are set, so the green and alpha lines checked below show the values a new
    // scene starts with.
    ASSERT_EQ(Run({"scene", "new", "grade.txs", "--set", "red_chan=13", "--set", "blue_chan=16"}).status, 0);
    RunResult shown = Run({"scene", "show", "grade.txs"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // Line breaks on both sides demand the whole line, so extra text after the source name fails.
    // The first line of the output can never match.
    auto has = [&](const std::string& line) { return shown.out.find("\n" + line + "\n") != std::string::npos; };
    EXPECT_TRUE(has("  red_chan = 13 (" + sources[13]["name"].get<std::string>() + ")")) << shown.out;
    EXPECT_TRUE(has("  green_chan = 1 (" + sources[1]["name"].get<std::string>() + ")")) << shown.out;
    // The one source name written out here; the others are taken from the JSON and would follow a
    // change of the table.
    EXPECT_TRUE(has("  alpha_chan = 8 (In Alpha)")) << shown.out;
    // The top of the range reads as the last source.
    EXPECT_TRUE(has("  blue_chan = 16 (" + sources[15]["name"].get<std::string>() + ")")) << shown.out;
}

TEST_F(ParamsTest, TheCompletionScriptCompletesVerbsOptionsActionsAndParameterNames) {
    RunResult script = Run({"completion"});
    ASSERT_EQ(script.status, 0) << script.err;
    // The script is sourced by its bare name, so bash must run in this folder. The same file is
    // also what the file name cases complete to.
    WriteFile(PathOf("tintrix.bash"), script.out);
    // The expected text replaces only the last word. When the '=' is split off, the answer is the
    // bare "gradient"; when it is part of the word, the answer repeats what precedes it, as in
    // "red_gain_tex=checker".
    const struct {
        std::string words;  // the command line so far; the last word is being completed
        std::string expected;
    } cases[] = {
        {"tintrix ap", "apply"},
        {"tintrix para", "params"},
        {"tintrix eval --set gam", "gamma="},
        {"tintrix apply in.exr out.exr --map hsv_sat_of", "hsv_sat_off_tex="},
        {"tintrix scene sh", "show"},
        {"tintrix apply --thr", "--threads"},
        {"tintrix params --j", "--json"},
        {"tintrix apply in.exr out.exr --depth fl", "float"},
        // --set=NAME as --set NAME, whole or split at '=' as bash splits words.
        {"tintrix eval --set=gam", "--set=gamma="},
        {"tintrix eval --set = hsl_sat_g", "hsl_sat_gain="},
        {"tintrix eval --map=hsv_sat_of", "--map=hsv_sat_off_tex="},
        // The map kinds after --map SLOT=.
        {"tintrix eval --map red_gain_tex=che", "red_gain_tex=checker"},
        {"tintrix eval --map red_gain_tex = gr", "gradient"},
        {"tintrix eval --map=red_gain_tex=bit", "--map=red_gain_tex=bitmap:"},
        {"tintrix eval --map = red_gain_tex = no", "noise"},
        // The parameter names after scene set FILE; the file itself is a file name.
        {"tintrix scene set grade.txs hsl_light_g", "hsl_light_gain="},
        {"tintrix scene set grade.txs gamma=2 --set gamma=1 pre_inv", "pre_invert="},
        {"tintrix scene set tintrix.b", "tintrix.bash"},
        {"tintrix scene show tintrix.b", "tintrix.bash"},
        {"tintrix apply tintrix.b", "tintrix.bash"},
        {"tintrix eval --scene tintrix.b", "tintrix.bash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        // Calls the completion function as bash would, without an interactive shell. "tintrix eval
        // --set gam" becomes four words, so COMP_CWORD is 3. The candidates are printed joined by
        // spaces, so one candidate too many also fails the comparison.
        RunResult r = RunCommand("bash -c " + Quote("source tintrix.bash; COMP_WORDS=(" + c.words +
                                                    "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tintrix; "
                                                    "echo \"${COMPREPLY[*]}\""));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.expected + "\n");
    }
}

TEST_F(ParamsTest, TheManualDescribesEveryVerbAndEveryNamedParameter) {
    RunResult page = Run({"manual"});
    ASSERT_EQ(page.status, 0) << page.err;
    EXPECT_EQ(page.out.rfind(".TH TINTRIX 1 ", 0), 0u);
    // The verbs as the program lists them, one a line under "verbs:".
    const auto usage = Run({"--help"}).Lines();
    auto line = std::find(usage.begin(), usage.end(), "verbs:");
    // Must stop the test here, since the loop steps past this line before it looks at the next.
    ASSERT_NE(line, usage.end());
    int verbs = 0;
    for (++line; line != usage.end() && !line->empty(); ++line, ++verbs) {
        // Skips the indent of two and takes the text up to the next space: in "  params  ..." that
        // space is at 8, and 8 - 2 gives the six letters. A verb alone on its line works too,
        // since substr stops at the end.
        const std::string verb = line->substr(2, line->find(' ', 2) - 2);
        EXPECT_NE(page.out.find("\n.SS " + verb + "\n"), std::string::npos) << verb;
    }
    // Keeps the test from passing on an empty or cut list, while leaving room for new verbs.
    EXPECT_GE(verbs, 11);
    const Json ref = Reference();
    for (const Json& p : ref.at("parameters")) {
        const std::string name = p.at("name");
        if (name.empty()) continue;
        EXPECT_NE(page.out.find("\n.B " + name + "\n"), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace app_test
