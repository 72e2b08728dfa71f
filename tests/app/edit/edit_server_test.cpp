// The editor's server as a person's browser and a stranger meet it: the program is run, and spoken
// to over HTTP.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/edit/editor_process.h"
#include "support/temp_folder.h"

namespace edit_test {
namespace {

using nlohmann::json;

class EditServerTest : public ::testing::Test {
protected:
    // An editor that has said where it listens.
    std::unique_ptr<EditorProcess> Start(const std::vector<std::string>& args = {}) {
        auto p = std::make_unique<EditorProcess>(args, folder_);
        p->FirstLine();
        EXPECT_GT(p->port, 0) << p->err;
        return p;
    }

    static httplib::Headers WithToken(const EditorProcess& p, httplib::Headers more = {}) {
        more.emplace("X-Tintrix-Token", p.token);
        return more;
    }

    TempFolder temp_{"tintrix_edit"};
    const fs::path folder_ = temp_.Path();
};

TEST_F(EditServerTest, FirstLineGivesTheAddressWithAFreshTokenOfAtLeast128Bits) {
    auto a = Start();
    auto b = Start();
    EXPECT_GE(a->token.size() * 4, 128u);
    EXPECT_NE(a->token, b->token);
    EXPECT_NE(a->port, b->port);
    a->Signal(SIGTERM);
    b->Signal(SIGINT);
    EXPECT_EQ(a->Wait(), 0) << a->err;
    EXPECT_EQ(b->Wait(), 0) << b->err;
}

TEST_F(EditServerTest, BadArgumentsAreOneLineAndStatus2WithNothingServed) {
    const std::vector<std::vector<std::string>> cases = {
        {"--port", "70000"}, {"--port"}, {"--bogus"}, {"a.txs", "b.txs"}, {"--image", "missing.png"},
        {"--set", "gamma=99"}, {"no/such/folder/s.txs"}, {"--map", "hsl_sat_off_tex=checker:0"},
    };
    for (const auto& args : cases) {
        EditorProcess p(args, folder_);
        EXPECT_EQ(p.FirstLine(), "") << args[0];
        EXPECT_EQ(p.Wait(), 2) << args[0];
        EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
        EXPECT_EQ(p.err.rfind("tintrix: ", 0), 0u) << p.err;
    }
}

TEST_F(EditServerTest, APortInUseIsABadArgument) {
    auto first = Start();
    EditorProcess second({"--port", std::to_string(first->port)}, folder_);
    EXPECT_EQ(second.FirstLine(), "");
    EXPECT_EQ(second.Wait(), 2);
    EXPECT_NE(second.err.find("--port " + std::to_string(first->port)), std::string::npos) << second.err;
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait(), 0);
}

TEST_F(EditServerTest, RefusesWhatIsNotThePagesOwnRequest) {
    auto p = Start();
    httplib::Client client("127.0.0.1", p->port);
    const std::string own = "127.0.0.1:" + std::to_string(p->port);
    const std::string okBody = R"({"page":0,"control":1029,"action":"type","value":"12"})";
    struct Case {
        const char* what;
        const char* method;
        std::string path;
        httplib::Headers headers;
        std::string body;
        int status;
    };
    const Case cases[] = {
        {"no token", "GET", "/api/state", {}, "", 403},
        {"token in the URL of a call", "GET", "/api/state?token=" + p->token, {}, "", 403},
        {"a wrong token", "GET", "/api/state", {{"X-Tintrix-Token", std::string(p->token.size(), 'a')}}, "", 403},
        {"a short token", "GET", "/api/state", {{"X-Tintrix-Token", p->token.substr(1)}}, "", 403},
        {"a foreign Host", "GET", "/api/state", WithToken(*p, {{"Host", "attacker.example:" + std::to_string(p->port)}}), "", 403},
        {"another port", "GET", "/api/state", WithToken(*p, {{"Host", "127.0.0.1:1"}}), "", 403},
        {"a foreign Origin", "POST", "/api/action", WithToken(*p, {{"Origin", "http://attacker.example"}}), okBody, 403},
        {"an Origin of another port", "POST", "/api/action", WithToken(*p, {{"Origin", "http://127.0.0.1:1"}}), okBody, 403},
        {"not JSON", "POST", "/api/action", WithToken(*p), "{page", 400},
        {"an unknown field", "POST", "/api/time", WithToken(*p), R"({"frame":1,"path":"/etc/passwd"})", 400},
        {"a body over 1 MiB", "POST", "/api/action", WithToken(*p), std::string((1 << 20) + 1, ' '), 413},
        {"no such call", "GET", "/api/nothing", WithToken(*p), "", 404},
        {"its own Origin", "POST", "/api/action", WithToken(*p, {{"Origin", "http://" + own}}), okBody, 200},
    };
    for (const Case& c : cases) {
        auto res = std::string(c.method) == "GET"
                       ? client.Get(c.path, c.headers)
                       : client.Post(c.path, c.headers, c.body, "application/json");
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what << ": " << res->body;
        if (c.status != 200) {
            EXPECT_EQ(std::count(res->body.begin(), res->body.end(), '\n'), 1) << c.what << ": " << res->body;
            EXPECT_NE(res->body, "\n") << c.what;
        }
    }
    // Only the request from the page's own origin changed the map.
    auto state = client.Get("/api/state", WithToken(*p));
    ASSERT_TRUE(state);
    const json parsed = json::parse(state->body);
    for (const json& c : parsed["pages"][0]["controls"]) {
        if (c["id"] == 1029) {
            EXPECT_EQ(c["text"], "12.000");
        }
    }
    p->Signal(SIGTERM);
    EXPECT_EQ(p->Wait(), 0);
}

TEST_F(EditServerTest, GradingCallsRefuseWhatTheyCannotAnswerInOneLine) {
    auto p = Start();
    httplib::Client client("127.0.0.1", p->port);
    // The default picture is the example chart, 768 x 512.
    struct Case {
        std::string path;
        int status;
        const char* reason;
    };
    const Case cases[] = {
        {"/api/probe?x=1", 400, "'y' is not a pixel coordinate"},
        {"/api/probe?x=-1&y=0", 400, "'x' is not a pixel coordinate"},
        {"/api/probe?x=1e3&y=0", 400, "'x' is not a pixel coordinate"},
        {"/api/probe?x=99999999&y=0", 400, "'x' is not a pixel coordinate"},
        {"/api/probe?x=768&y=0", 409, "outside the 768 x 512 picture"},
        {"/api/probe?x=0&y=512", 409, "outside the 768 x 512 picture"},
        {"/api/probe?x=767&y=511", 200, "\"stage\":\"result\""},
        {"/api/scopes", 200, "\"luma\""},
    };
    for (const Case& c : cases) {
        auto res = client.Get(c.path, WithToken(*p));
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, c.status) << c.path << ": " << res->body;
        EXPECT_NE(res->body.find(c.reason), std::string::npos) << c.path << ": " << res->body;
        if (c.status != 200) EXPECT_EQ(std::count(res->body.begin(), res->body.end(), '\n'), 1) << res->body;
    }
    // With nothing done there is nothing to step to, and nothing changes.
    for (const char* path : {"/api/undo", "/api/redo"}) {
        auto res = client.Post(path, WithToken(*p), "{}", "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        const json state = json::parse(res->body);
        EXPECT_EQ(state["message"], std::string("nothing to ") + (path[5] == 'u' ? "undo" : "redo"));
        EXPECT_EQ(state["undo"], 0);
        EXPECT_EQ(state["redo"], 0);
    }
    auto bad = client.Post("/api/undo", WithToken(*p), R"({"steps":2})", "application/json");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    p->Signal(SIGTERM);
    EXPECT_EQ(p->Wait(), 0);
}

TEST_F(EditServerTest, TheFirstPageLoadSetsTheTokenAsAStrictHttpOnlyCookie) {
    auto p = Start();
    httplib::Client client("127.0.0.1", p->port);
    auto page = client.Get("/?token=" + p->token);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    const std::string cookie = page->get_header_value("Set-Cookie");
    const std::string name = "tintrix_token_" + std::to_string(p->port);
    EXPECT_NE(cookie.find(name + "=" + p->token), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
    auto script = client.Get("/editor.js", {{"Cookie", "other=1; " + name + "=" + p->token}});
    ASSERT_TRUE(script);
    EXPECT_EQ(script->status, 200);
    EXPECT_FALSE(script->body.empty());
    // Another editor's cookie is not this one's.
    auto foreign = client.Get("/editor.js", {{"Cookie", "tintrix_token_1=" + p->token}});
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);
}

TEST_F(EditServerTest, ResetWaitsForTheAnswerWhileOtherActionsAreRefused) {
    auto p = Start({"--set", "brightness=30"});
    httplib::Client client("127.0.0.1", p->port);
    auto post = [&](const std::string& path, const std::string& body) {
        auto res = client.Post(path, WithToken(*p), body, "application/json");
        EXPECT_TRUE(res);
        return res ? std::make_pair(res->status, res->body) : std::make_pair(0, std::string());
    };
    auto brightness = [&] {
        auto res = client.Get("/api/state", WithToken(*p));
        const json parsed = json::parse(res->body);
        for (const json& c : parsed["pages"][0]["controls"])
            if (c["id"] == 1029) return c["text"].get<std::string>();
        return std::string();
    };
    const std::string reset = R"({"page":0,"control":1065,"action":"click"})";
    for (const char* answer : {"no", "yes"}) {
        auto [status, body] = post("/api/action", reset);
        ASSERT_EQ(status, 200) << body;
        json box = json::parse(body)["box"];
        ASSERT_TRUE(box.is_object()) << body;
        EXPECT_EQ(box["buttons"], "yes/no");
        EXPECT_FALSE(box["caption"].get<std::string>().empty());
        EXPECT_EQ(post("/api/action", R"({"page":0,"control":1029,"action":"type","value":"5"})").first, 409);
        EXPECT_EQ(post("/api/save", "{}").first, 409);
        auto [answered, after] = post("/api/answer", std::string(R"({"answer":")") + answer + "\"}");
        ASSERT_EQ(answered, 200) << after;
        EXPECT_TRUE(json::parse(after)["box"].is_null());
        EXPECT_EQ(brightness(), std::string(answer) == "no" ? "30.000" : "0.000") << answer;
    }
    EXPECT_EQ(post("/api/answer", R"({"answer":"yes"})").first, 409);
    // Ended while a box waits: the box is answered No and the program ends as after Quit.
    ASSERT_EQ(post("/api/action", R"({"page":0,"control":1029,"action":"type","value":"7"})").first, 200);
    ASSERT_EQ(post("/api/action", reset).first, 200);
    p->Signal(SIGTERM);
    EXPECT_EQ(p->Wait(), 0) << p->err;
}

TEST_F(EditServerTest, SaveWritesOnlyTheSceneNamedOnTheCommandLine) {
    {
        auto p = Start();
        httplib::Client client("127.0.0.1", p->port);
        auto res = client.Post("/api/save", WithToken(*p), "{}", "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 409);
        EXPECT_NE(res->body.find("no scene file"), std::string::npos) << res->body;
        p->Signal(SIGTERM);
        EXPECT_EQ(p->Wait(), 0);
    }
    auto p = Start({"graded.txs"});
    httplib::Client client("127.0.0.1", p->port);
    EXPECT_FALSE(fs::exists(folder_ / "graded.txs"));
    auto res = client.Post("/api/save", WithToken(*p), "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
    EXPECT_NE(json::parse(res->body)["message"].get<std::string>().find("graded.txs"), std::string::npos);
    auto quit = client.Post("/api/quit", WithToken(*p), "{}", "application/json");
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->status, 200);
    EXPECT_EQ(p->Wait(), 0) << p->err;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"graded.txs"});
}

}  // namespace
}  // namespace edit_test
