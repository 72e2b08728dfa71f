/*
 * Checks the parsers that turn JSON request bodies into typed requests for control actions, dialog
 * answers, pages, frames, colour choices and requests without content. A parser either returns a
 * filled value or throws BadRequest, whose text gives the reason. Refusals with a set reason are
 * kept in tables and matched by a part of that text, so wording around it can change. The tests
 * share no state and need no running editor.
 */
#include "app/edit/edit_requests.h"

#include <gtest/gtest.h>

#include "platform/dialogs/dialog.h"

namespace {

// One refused body and what its refusal must say; the action and colour tables both use it.
struct Refused {
    std::string body;
    std::string reason;  // a part of the one-line reason
};

// The expected reasons also fix the order of the checks: the body whose only field is 5000 letters
// long lacks 'page', 'control' and 'action' too, yet the unknown field must be the one reported.
// In the raw strings \n is a JSON escape, so the parser sees a real newline in the name and the
// reason must spell it \x0a. 1e39 is a valid double but above the largest float, about 3.4e38,
// hence the single-precision refusal.
TEST(EditRequests, RefusesBodiesThatAreNotExactlyAnAction) {
    const Refused cases[] = {
        {"", "not JSON"},
        {"{", "not JSON"},
        {"[1]", "not a JSON object"},
        {R"({"page":0,"control":1029,"action":"click","path":"/etc/passwd"})", "unknown field 'path'"},
        {R"({"control":1029,"action":"click"})", "missing field 'page'"},
        {R"({"page":0,"action":"click"})", "missing field 'control'"},
        {R"({"page":"0","control":1029,"action":"click"})", "'page' is not a whole number"},
        {R"({"page":0.5,"control":1029,"action":"click"})", "'page' is not a whole number"},
        {R"({"page":99,"control":1029,"action":"click"})", "'page' is outside 0 to 63"},
        {R"({"page":0,"control":70000,"action":"click"})", "'control' is outside"},
        // Past the signed range a number is not taken for the negative number it would wrap to.
        {R"({"page":0,"control":18446744073709551615,"action":"click"})", "'control' is outside"},
        {R"({"page":0,"control":1050,"action":"pick","value":18446744073709551615})", "'value' is outside"},
        {R"({"page":0,"control":1029,"action":"drop"})", "unknown action 'drop'"},
        {R"({"page":0,"control":1029,"action":"click","value":1})", "takes no 'value'"},
        {R"({"page":0,"control":1029,"action":"type"})", "missing field 'value'"},
        {R"({"page":0,"control":1029,"action":"type","value":12})", "'value' is not a text"},
        {R"({"page":0,"control":1030,"action":"spinto","value":1e39})", "not a finite single-precision"},
        {R"({"page":0,"control":1030,"action":"spin","value":2.5})", "not a whole number"},
        {R"({"page":0,"control":1066,"action":"color","value":[1,2]})", "not [r, g, b]"},
        {R"({"page":0,"control":1066,"action":"color","value":[1,"x",2]})", "not a number"},
        {"{\"page\":0,\"control\":1029,\"action\":\"type\",\"value\":\"a\\u0000b\"}", "NUL"},
        // What the body names is shown on the refusal's one line, escaped and cut short.
        {R"({"page":0,"control":1029,"action":"click","a\nb":1})", "unknown field 'a\\x0ab'"},
        {R"({"page":0,"control":1029,"action":"dr\r\nop"})", "unknown action 'dr\\x0d\\x0aop'"},
        {"{\"" + std::string(5000, 'k') + "\":1}", "unknown field '" + std::string(64, 'k') + "...'"},
        {R"({"page":0,"control":1030,"action":"spin","value":1,"continues":1})", "'continues' is not true or false"},
        {R"({"page":0,"control":1029,"action":"type","value":"1","continues":true})", "only spinner steps"},
    };
    // Only BadRequest is caught, so another exception type fails the test. ADD_FAILURE is not
    // fatal, so the cases after a wrongly accepted body still run.
    for (const Refused& c : cases) {
        try {
            ParseControlAction(c.body);
            ADD_FAILURE() << c.body << " was taken";
        } catch (const BadRequest& e) {
            const std::string why = e.what();
            EXPECT_NE(why.find(c.reason), std::string::npos) << c.body << ": " << why;
            // The reason has to stay on one line even when the body puts line breaks into the
            // names it quotes.
            EXPECT_EQ(why.find('\n'), std::string::npos) << why;
        }
    }
}

// The kind decides which member holds the value: steps for Pick and Spin, number for SpinTo, text
// for Type and Map, color for Color. Click has none.
TEST(EditRequests, TakesEachActionWithItsValue) {
    using K = ControlAction::Kind;
    ControlAction a = ParseControlAction(R"({"page":1,"control":1065,"action":"click"})");
    EXPECT_EQ(a.page, 1);
    EXPECT_EQ(a.control, 1065);
    EXPECT_EQ(a.kind, K::Click);
    a = ParseControlAction(R"({"page":0,"control":1033,"action":"pick","value":15})");
    EXPECT_EQ(a.kind, K::Pick);
    EXPECT_EQ(a.steps, 15);
    a = ParseControlAction(R"({"page":0,"control":1030,"action":"spin","value":-10})");
    EXPECT_EQ(a.kind, K::Spin);
    EXPECT_EQ(a.steps, -10);
    // Left out, 'continues' means false; the next body sets it, which a spinner step may do.
    EXPECT_FALSE(a.continues);
    a = ParseControlAction(R"({"page":0,"control":1030,"action":"spin","value":2,"continues":true})");
    EXPECT_TRUE(a.continues);
    a = ParseControlAction(R"({"page":0,"control":1030,"action":"spinto","value":0.1})");
    EXPECT_EQ(a.kind, K::SpinTo);
    // Exact equality holds because 0.1 narrowed to float is the same value as the literal 0.1f.
    EXPECT_EQ(a.number, 0.1f);
    a = ParseControlAction(R"({"page":0,"control":1029,"action":"type","value":" 12.5 "})");
    EXPECT_EQ(a.kind, K::Type);
    // Typed text keeps its outer blanks; the parser neither trims it nor reads it as a number.
    EXPECT_EQ(a.text, " 12.5 ");
    a = ParseControlAction(R"({"page":0,"control":1081,"action":"map","value":"checker:4"})");
    EXPECT_EQ(a.kind, K::Map);
    EXPECT_EQ(a.text, "checker:4");
    a = ParseControlAction(R"({"page":0,"control":1066,"action":"color","value":[0.25,0.5,1]})");
    EXPECT_EQ(a.kind, K::Color);
    EXPECT_EQ(a.color.r, 0.25f);
    EXPECT_EQ(a.color.g, 0.5f);
    EXPECT_EQ(a.color.b, 1.0f);
}

// An answer word becomes the matching dialog button id. As with actions, an unknown word or an
// extra field is refused rather than ignored.
TEST(EditRequests, AnswersPagesFramesAndEmptyBodies) {
    const std::pair<const char*, int> answers[] = {
        {R"({"answer":"yes"})", IDYES}, {R"({"answer":"no"})", IDNO},
        {R"({"answer":"ok"})", IDOK}, {R"({"answer":"cancel"})", IDCANCEL},
    };
    for (const auto& [body, id] : answers) EXPECT_EQ(ParseAnswer(body), id) << body;
    EXPECT_THROW(ParseAnswer(R"({"answer":"maybe"})"), BadRequest);
    EXPECT_THROW(ParseAnswer(R"({"answer":"yes","also":1})"), BadRequest);

    PageRequest p = ParsePageRequest(R"({"page":1,"open":true})");
    EXPECT_EQ(p.page, 1);
    EXPECT_TRUE(p.open);
    // The number 1 does not stand in for true.
    EXPECT_THROW(ParsePageRequest(R"({"page":1,"open":1})"), BadRequest);

    // Frames may be negative, but their range is bounded: 99999999 is refused although it fits a
    // 32-bit int.
    EXPECT_EQ(ParseFrameRequest(R"({"frame":-5})"), -5);
    EXPECT_THROW(ParseFrameRequest(R"({"frame":99999999})"), BadRequest);

    // No body and an empty object both count as empty; an object with a field in it does not.
    EXPECT_NO_THROW(ParseEmptyRequest(""));
    EXPECT_NO_THROW(ParseEmptyRequest("{}"));
    EXPECT_THROW(ParseEmptyRequest(R"({"path":"x"})"), BadRequest);
}

// The fields are optionals, so a choice left out stays distinct from one given as empty text: view
// is present and holds "", while from, display and look are unset.
TEST(EditRequests, ColourTakesTheNamedFieldsOnly) {
    const ColourRequest r = ParseColourRequest(R"({"working":"ACEScg","view":""})");
    EXPECT_EQ(r.working, std::optional<std::string>("ACEScg"));
    EXPECT_EQ(r.view, std::optional<std::string>(""));
    EXPECT_FALSE(r.from);
    EXPECT_FALSE(r.display);
    EXPECT_FALSE(r.look);
    EXPECT_EQ(ParseColourRequest(R"({"look":"Blue Light Artifact Fix"})").look,
              std::optional<std::string>("Blue Light Artifact Fix"));
    // At least one field must be named, and null is refused as a wrong type instead of being read
    // as left out. The 1025-letter name is one byte over the limit.
    const Refused cases[] = {
        {"{}", "no colour space, display, view or look is named"},
        {R"({"look":3})", "'look' is not a text"},
        {R"({"space":"ACEScg"})", "unknown field 'space'"},
        {R"({"from":null})", "'from' is not a text"},
        {R"({"display":["sRGB"]})", "'display' is not a text"},
        {"{\"view\":\"a\\u0000b\"}", "'view' holds a NUL character"},
        {"{\"working\":\"" + std::string(1025, 'w') + "\"}", "'working' is longer than 1024 bytes"},
    };
    for (const Refused& c : cases) {
        try {
            ParseColourRequest(c.body);
            ADD_FAILURE() << c.body << " was taken";
        } catch (const BadRequest& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.body << ": " << e.what();
        }
    }
}

}  // namespace
