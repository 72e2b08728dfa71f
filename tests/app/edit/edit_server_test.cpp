// The editor's server as a person's browser and a stranger meet it: the program is run, and spoken
// to over HTTP.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <thread>
#include <nlohmann/json.hpp>

#include "tests/app/edit/editor_process.h"
#include "tests/support/temp_folder.h"

namespace edit_test {
namespace {

using nlohmann::json;

// A client whose wait for an answer is bounded against a hang only: the library's five seconds are
// within reach of a busy machine.
struct EditorClient : httplib::Client {
    // Both bounds are 120 seconds plus 0 microseconds. A test that expects no answer at all can
    // set a shorter wait after construction, as the test of the stuck loop does.
    explicit EditorClient(int port) : httplib::Client("127.0.0.1", port) {
        set_read_timeout(120, 0);
        set_write_timeout(120, 0);
    }
};

// A connection of a client that speaks HTTP byte by byte, or not at all.
class RawClient {
public:
    // Nothing is thrown or reported here: a failed socket or connect leaves connected_ false, and
    // the tests assert Connected() before they send anything. Port and address go into the
    // structure in network byte order.
    explicit RawClient(int port) {
        // Close-on-exec keeps the descriptor out of programs this process starts later; a copy
        // inherited by one of them would hold the connection open after close.
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    // The object owns its descriptor. A copy of the object would close the same descriptor twice,
    // so hold many clients through unique_ptr, as the tests below do.
    ~RawClient() {
        if (fd_ >= 0) close(fd_);
    }
    bool Connected() const { return connected_; }
    // MSG_NOSIGNAL turns a write to a connection the server has closed into a false result;
    // without it SIGPIPE would end the whole test program. The text is handed to send once, so a
    // partial write counts as a failure too.
    bool Send(const std::string& text) { return send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size()); }
    // What the server sent until it closed the connection, or until nothing came for the bound.
    std::string Answer(int boundMilliseconds = 30000) {
        // The bound starts afresh at each poll, so a server that keeps sending can hold this
        // longer than the bound. A timeout, a close and an error end the loop alike, and what was
        // gathered so far is returned, possibly nothing.
        std::string got;
        char buf[4096];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, boundMilliseconds) <= 0) break;
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    // Whether the server has ended the connection (it sent an answer or closed it), waiting for it
    // up to the bound.
    bool Ended(int boundMilliseconds) {
        // POLLRDHUP reports that the server has shut its sending side. poll also reports POLLHUP
        // and POLLERR unasked, so a reset connection counts as ended as well. Nothing is read, so
        // an answer stays there for Answer(). A bound of 0 looks once and returns.
        pollfd p{fd_, POLLIN | POLLRDHUP, 0};
        return poll(&p, 1, boundMilliseconds) > 0;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// Reads the digits after the nine characters of the prefix: "HTTP/1.1 413 ..." gives 413, as atoi
// stops at the space. An empty answer or another protocol version gives 0, which no test expects,
// so a timed-out Answer() fails the status check.
int StatusOf(const std::string& answer) {
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

// gtest makes a new fixture for each test, so each has a TempFolder object of its own, and its
// editors run in that folder. The usual course is Start, requests through a client, then a signal
// or a quit call, and last Wait, whose status tells whether the program ended in order.
class EditServerTest : public ::testing::Test {
protected:
    // An editor that has said where it listens.
    std::unique_ptr<EditorProcess> Start(const std::vector<std::string>& args = {}) {
        auto p = std::make_unique<EditorProcess>(args, folder_);
        // This call fills port and token, so it has to come before any client is made. It also
        // waits until the editor has announced its address.
        p->FirstLine();
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // noted here and the caller goes on with port 0.
        EXPECT_GT(p->port, 0) << p->err;
        return p;
    }

    // `more` is taken by value, so the case tables can pass literal headers and get them back with
    // the token added. Headers is a multimap: emplace puts the token beside what is there and
    // replaces nothing.
    static httplib::Headers WithToken(const EditorProcess& p, httplib::Headers more = {}) {
        more.emplace("X-Tintrix-Token", p.token);
        return more;
    }

    TempFolder temp_{"tintrix_edit"};
    // Initialised from temp_, so temp_ has to stay declared above it.
    const fs::path folder_ = temp_.Path();
};

TEST_F(EditServerTest, FirstLineGivesTheAddressWithAFreshTokenOfAtLeast128Bits) {
    auto a = Start();
    auto b = Start();
    // A hexadecimal digit carries 4 bits, so 128 bits take at least 32 digits. ReadAddress accepts
    // nothing but 0-9 and a-f in the token, which is what makes this count hold.
    EXPECT_GE(a->token.size() * 4, 128u);
    EXPECT_NE(a->token, b->token);
    // Both editors run at the same time and neither was given --port, so each has to have found a
    // free port by itself.
    EXPECT_NE(a->port, b->port);
    a->Signal(SIGTERM);
    b->Signal(SIGINT);
    // Either signal has to lead to an orderly end. A program killed by the signal itself would
    // give 128 plus its number here, 143 for SIGTERM and 130 for SIGINT.
    EXPECT_EQ(a->Wait(), 0) << a->err;
    EXPECT_EQ(b->Wait(), 0) << b->err;
}

TEST_F(EditServerTest, BadArgumentsAreOneLineAndStatus2WithNothingServed) {
    // The first argument of a case labels its failures, so a case needs at least one argument.
    const std::vector<std::vector<std::string>> cases = {
        {"--port", "70000"}, {"--port"}, {"--bogus"}, {"a.txs", "b.txs"}, {"--image", "missing.png"},
        {"--set", "gamma=99"}, {"no/such/folder/s.txs"}, {"--map", "hsl_sat_off_tex=checker:0"},
        {"--working", "ACEScg"}, {"--working", "ACEScg", "--from", "ACEScg", "--view", "Nope"}, {"--display", "sRGB"},
    };
    for (const auto& args : cases) {
        EditorProcess p(args, folder_);
        EXPECT_EQ(p.FirstLine(), "") << args[0];
        // Wait has to come before the checks of err, because it is Wait that collects standard
        // error.
        EXPECT_EQ(p.Wait(), 2) << args[0];
        EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
        // rfind from position 0 can match at the very start and nowhere else, so this is a test of
        // the prefix.
        EXPECT_EQ(p.err.rfind("tintrix: ", 0), 0u) << p.err;
    }
}

TEST_F(EditServerTest, APortInUseIsABadArgument) {
    auto first = Start();
    // The first editor is kept running until the second has ended, so that the port is really
    // taken. The message must name the option together with its value.
    EditorProcess second({"--port", std::to_string(first->port)}, folder_);
    EXPECT_EQ(second.FirstLine(), "");
    EXPECT_EQ(second.Wait(), 2);
    EXPECT_NE(second.err.find("--port " + std::to_string(first->port)), std::string::npos) << second.err;
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait(), 0);
}

TEST_F(EditServerTest, RefusesWhatIsNotThePagesOwnRequest) {
    auto p = Start();
    EditorClient client(p->port);
    const std::string own = "127.0.0.1:" + std::to_string(p->port);
    // The same valid body goes with the foreign Origins and with the page's own, so it is the
    // Origin header that makes the difference between 403 and 200.
    const std::string okBody = R"({"page":0,"control":1029,"action":"type","value":"12"})";
    struct Case {
        const char* what;
        const char* method;
        std::string path;
        httplib::Headers headers;
        std::string body;
        int status;
    };
    // The wrong token has the right length and the short one lacks just its first digit, so
    // neither a check of length alone nor one of a matching tail would pass. A Host given here
    // takes the place of the one the library would write. The large body has 1048577 bytes, one
    // more than 1 MiB. The accepted request comes last, so it also shows that the server still
    // answers after all the refusals.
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
        // The method is a C string; comparing it directly with == would compare addresses, not
        // text.
        auto res = std::string(c.method) == "GET"
                       ? client.Get(c.path, c.headers)
                       : client.Post(c.path, c.headers, c.body, "application/json");
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what << ": " << res->body;
        // A refusal's body is exactly one line with words in it: one newline is counted, and the
        // body is not that newline alone.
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
        // The typed "12" comes back with three decimals, so the comparison is with the control's
        // formatted text and not with what was sent.
        if (c["id"] == 1029) {
            EXPECT_EQ(c["text"], "12.000");
        }
    }
    p->Signal(SIGTERM);
    EXPECT_EQ(p->Wait(), 0);
}

TEST_F(EditServerTest, GradingCallsRefuseWhatTheyCannotAnswerInOneLine) {
    auto p = Start();
    EditorClient client(p->port);
    // The default picture is the example chart, 768 x 512.
    struct Case {
        std::string path;
        int status;
        const char* reason;
    };
    // Coordinates count from 0, so 767 and 511 name the last pixel, while 768 or 512 is the first
    // one outside. A coordinate that is absent, negative, written with an exponent or far too
    // large gets 400; a proper number beyond the picture gets 409. In the rows with 200, `reason`
    // is a piece of the good answer instead.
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
        if (c.status != 200) {
            EXPECT_EQ(std::count(res->body.begin(), res->body.end(), '\n'), 1) << res->body;
        }
    }
    // With nothing done there is nothing to step to, and nothing changes.
    for (const char* path : {"/api/undo", "/api/redo"}) {
        auto res = client.Post(path, WithToken(*p), "{}", "application/json");
        ASSERT_TRUE(res);
        // An empty history is no error: the status is 200 and the state carries the message. As
        // undo is asked first, the redo round also shows that a step that did nothing left nothing
        // to redo.
        EXPECT_EQ(res->status, 200);
        const json state = json::parse(res->body);
        // The character at index 5 is the first one after "/api/", 'u' for undo and 'r' for redo.
        EXPECT_EQ(state["message"], std::string("nothing to ") + (path[5] == 'u' ? "undo" : "redo"));
        EXPECT_EQ(state["undo"], 0);
        EXPECT_EQ(state["redo"], 0);
    }
    // The same call with a field in its body is refused, so the "{}" above does not pass merely
    // because the body goes unread.
    auto bad = client.Post("/api/undo", WithToken(*p), R"({"steps":2})", "application/json");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    p->Signal(SIGTERM);
    EXPECT_EQ(p->Wait(), 0);
}

TEST_F(EditServerTest, TheTokenIsTakenFromTheHeaderOrTheFirstPageLoadAndNeverFromACookie) {
    auto p = Start();
    EditorClient client(p->port);
    // The token in the URL is good for loading the page; the same token in the URL of /api/state
    // is refused in the test of the page's own requests.
    auto page = client.Get("/?token=" + p->token);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_FALSE(page->has_header("Set-Cookie")) << "a browser sends a cookie to every port of the host";
    // The right token is sent in a cookie under two names, one of them with the port. As its value
    // is correct, the 403 can come only from the place it was put in.
    const std::string name = "tintrix_token_" + std::to_string(p->port);
    struct Case {
        const char* path;
        httplib::Headers headers;
        int status;
    } cases[] = {
        {"/api/state", {{"Cookie", name + "=" + p->token}}, 403},
        {"/api/state", {{"Cookie", "tintrix_token=" + p->token}}, 403},
        {"/api/preview/image.png", {{"Cookie", name + "=" + p->token}}, 403},
        {"/api/state", WithToken(*p), 200},
        {"/api/preview/image.png", WithToken(*p), 200},
        // The page's script and style are what any page of this address may load.
        {"/editor.js", {}, 200},
        {"/editor.css", {}, 200},
    };
    for (const Case& c : cases) {
        auto res = client.Get(c.path, c.headers);
        ASSERT_TRUE(res) << c.path;
        // The first header's name labels the failure. The cases without headers have no first
        // element, so begin() must not be read for them.
        EXPECT_EQ(res->status, c.status) << c.path << " " << (c.headers.empty() ? "" : c.headers.begin()->first);
    }
    p->Signal(SIGTERM);
    EXPECT_EQ(p->Wait(), 0);
}

TEST_F(EditServerTest, ResetWaitsForTheAnswerWhileOtherActionsAreRefused) {
    // Starting from 30 lets the two answers be told apart: No leaves 30.000 and Yes gives 0.000.
    auto p = Start({"--set", "brightness=30"});
    EditorClient client(p->port);
    auto post = [&](const std::string& path, const std::string& body) {
        auto res = client.Post(path, WithToken(*p), body, "application/json");
        EXPECT_TRUE(res);
        // When no answer came, the pair of 0 and an empty text fails the caller's status check
        // instead of reading a result that is not there.
        return res ? std::make_pair(res->status, res->body) : std::make_pair(0, std::string());
    };
    auto brightness = [&] {
        auto res = client.Get("/api/state", WithToken(*p));
        const json parsed = json::parse(res->body);
        for (const json& c : parsed["pages"][0]["controls"])
            if (c["id"] == 1029) return c["text"].get<std::string>();
        // An empty text means the control was not listed; it equals neither of the values expected
        // below.
        return std::string();
    };
    const std::string reset = R"({"page":0,"control":1065,"action":"click"})";
    // "no" has to go first: it must leave 30 in place, and the second round then has something to
    // reset. In the other order No would find 0.000 already there.
    for (const char* answer : {"no", "yes"}) {
        auto [status, body] = post("/api/action", reset);
        ASSERT_EQ(status, 200) << body;
        json box = json::parse(body)["box"];
        // The call for the reset has returned although the reset is not done: the state it returns
        // carries the box whose answer the action waits for.
        ASSERT_TRUE(box.is_object()) << body;
        EXPECT_EQ(box["buttons"], "yes/no");
        EXPECT_FALSE(box["caption"].get<std::string>().empty());
        // Both requests would be valid without the box. An edit that slipped through would show
        // after the No as 5.000 instead of 30.000.
        EXPECT_EQ(post("/api/action", R"({"page":0,"control":1029,"action":"type","value":"5"})").first, 409);
        EXPECT_EQ(post("/api/save", "{}").first, 409);
        auto [answered, after] = post("/api/answer", std::string(R"({"answer":")") + answer + "\"}");
        ASSERT_EQ(answered, 200) << after;
        EXPECT_TRUE(json::parse(after)["box"].is_null());
        EXPECT_EQ(brightness(), std::string(answer) == "no" ? "30.000" : "0.000") << answer;
    }
    // With no box waiting, an answer has nothing to go to and is refused with the same 409.
    EXPECT_EQ(post("/api/answer", R"({"answer":"yes"})").first, 409);
    // Ended while a box waits: the box is answered No and the program ends as after Quit.
    ASSERT_EQ(post("/api/action", R"({"page":0,"control":1029,"action":"type","value":"7"})").first, 200);
    ASSERT_EQ(post("/api/action", reset).first, 200);
    p->Signal(SIGTERM);
    // The status is 0 and not the 2 of a loop that is stuck, because a loop waiting in a box can
    // still be released.
    EXPECT_EQ(p->Wait(), 0) << p->err;
}

TEST_F(EditServerTest, SaveWritesOnlyTheSceneNamedOnTheCommandLine) {
    {
        // This editor is given no scene, so a save has nowhere to write and must not choose a name
        // itself. It ends before the next one starts, as both run in the folder whose whole
        // contents are checked at the end.
        auto p = Start();
        EditorClient client(p->port);
        auto res = client.Post("/api/save", WithToken(*p), "{}", "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 409);
        EXPECT_NE(res->body.find("no scene file"), std::string::npos) << res->body;
        p->Signal(SIGTERM);
        EXPECT_EQ(p->Wait(), 0);
    }
    auto p = Start({"graded.txs"});
    EditorClient client(p->port);
    // Naming a scene that does not exist must not create it, so the file found at the end is the
    // work of the save.
    EXPECT_FALSE(fs::exists(folder_ / "graded.txs"));
    auto res = client.Post("/api/save", WithToken(*p), "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
    EXPECT_NE(json::parse(res->body)["message"].get<std::string>().find("graded.txs"), std::string::npos);
    // The program is ended by a call here and not by a signal, and the answer to that call still
    // has to reach the client.
    auto quit = client.Post("/api/quit", WithToken(*p), "{}", "application/json");
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->status, 200);
    EXPECT_EQ(p->Wait(), 0) << p->err;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
    // The whole listing is compared, so a stray temporary or backup file fails the test. With one
    // name expected, the order in which the directory is read does not matter.
    EXPECT_EQ(names, std::vector<std::string>{"graded.txs"});
}

TEST_F(EditServerTest, ABodyInChunksIsHeldToTheLimitAsOneOfStatedLength) {
    auto p = Start();
    RawClient c(p->port);
    ASSERT_TRUE(c.Connected());
    const std::string chunk(64 * 1024, ' ');
    char size[16];
    // A chunk is its length in hexadecimal, a line end, the bytes and another line end. The 65536
    // bytes here give "10000" as the length.
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    std::string request = "POST /api/action HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p->port) +
                          "\r\nX-Tintrix-Token: " + p->token +
                          "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    // 2 MiB in chunks: the answer comes once the first MiB is past, the rest is not read.
    bool sent = c.Send(request);
    // Sixteen chunks make exactly 1 MiB, so the seventeenth passes the limit. The server may close
    // while this is still writing, so a failed send just ends the loop and the answer decides. The
    // closing chunk of length zero is not sent, so the server cannot be waiting for the body's end
    // before it answers.
    for (int i = 0; sent && i < 32; ++i) sent = c.Send(size + chunk + "\r\n");
    const std::string answer = c.Answer();
    EXPECT_EQ(StatusOf(answer), 413) << answer.substr(0, 200);
    EXPECT_NE(answer.find("larger than 1 MiB"), std::string::npos);
    p->Signal(SIGTERM);
    EXPECT_EQ(p->Wait(), 0);
}

TEST_F(EditServerTest, ARequestWithTwoHostHeadersIsRefused) {
    auto p = Start();
    // The editor's true Host is placed both before and after the foreign one below, so a server
    // that looks at just the first or just the last line would fail a case. Even the true one
    // given twice is refused. The status is 400, not the 403 that a single foreign Host gets.
    const std::string own = "Host: 127.0.0.1:" + std::to_string(p->port) + "\r\n";
    const struct {
        std::string hosts;
        int status;
    } cases[] = {
        {own, 200},
        {own + "Host: attacker.example\r\n", 400},
        {"Host: attacker.example\r\n" + own, 400},
        {own + own, 400},
    };
    for (const auto& k : cases) {
        RawClient c(p->port);
        ASSERT_TRUE(c.Connected());
        // "Connection: close" makes the server end the connection after its answer, which lets
        // Answer() return without sitting out its bound.
        ASSERT_TRUE(c.Send("GET /api/state HTTP/1.1\r\n" + k.hosts + "X-Tintrix-Token: " + p->token +
                           "\r\nConnection: close\r\n\r\n"));
        EXPECT_EQ(StatusOf(c.Answer()), k.status) << k.hosts;
    }
    p->Signal(SIGTERM);
    EXPECT_EQ(p->Wait(), 0);
}

TEST_F(EditServerTest, ClientsThatHangOnMidRequestNeitherHoldThePageNorStayForever) {
    auto p = Start();
    // More clients than the library's own pool would have threads, each stopped inside its headers.
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<RawClient>(p->port));
        ASSERT_TRUE(slow.back()->Connected());
        ASSERT_TRUE(slow.back()->Send("GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:"));
    }
    // One more sends a byte whenever a second passes without an answer, as long as it is let.
    RawClient trickle(p->port);
    ASSERT_TRUE(trickle.Connected());
    ASSERT_TRUE(trickle.Send("GET /api/state HTTP/1.1\r\n"));

    EditorClient client(p->port);
    auto state = client.Get("/api/state", WithToken(*p));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->status, 200);
    int still = 0;
    // Ended(0) looks without waiting, so the count is of the moment just after the page's answer.
    for (auto& c : slow) still += !c->Ended(0);
    EXPECT_EQ(still, 40) << "the page was answered only once the waiting clients were let go";

    bool ended = false;
    for (int second = 0; second < 60 && !ended; ++second) {
        ended = trickle.Ended(1000);
        // Each X lengthens a header line that has no end, so the connection is not idle for long
        // and yet the request is never complete; a limit on idle time alone would not end it.
        // Send's result is not needed, since the next Ended sees a closed connection.
        if (!ended) trickle.Send("X");
    }
    EXPECT_TRUE(ended) << "a request that never ends keeps its connection";
    p->Signal(SIGTERM);
    EXPECT_EQ(p->Wait(), 0);
}

TEST_F(EditServerTest, ManyConnectionsWithoutTheTokenStoppedInTheirHeadersLeaveThePageAnsweredAtOnce) {
    auto p = Start();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(p->port) + "\r\n";
    // Far more connections than the server has threads, of strangers: silent, stopped inside a
    // request's headers, and stopped inside the next request after one answered.
    const struct {
        const char* what;
        std::string sent;
    } kinds[] = {
        {"silent", ""},
        {"inside its headers", "GET /api/state HTTP/1.1\r\n" + host + "X-Tintrix-"},
        {"inside its second request", "GET /editor.css HTTP/1.1\r\n" + host + "\r\nGET /api/state HTTP/1.1\r\n"},
    };
    std::vector<std::pair<int, std::unique_ptr<RawClient>>> strangers;
    // 300 connections over three kinds give 100 of each. The kind is kept beside the client
    // because the count at the end needs it.
    for (int i = 0; i < 300; ++i) {
        const int kind = i % 3;
        strangers.emplace_back(kind, std::make_unique<RawClient>(p->port));
        ASSERT_TRUE(strangers.back().second->Connected());
        // For the silent kind the open connection is the whole case.
        if (!kinds[kind].sent.empty()) {
            ASSERT_TRUE(strangers.back().second->Send(kinds[kind].sent));
        }
    }
    // The page's request waits for its answer far less than those connections would hold threads
    // in turn (some twenty seconds), however loaded the machine.
    RawClient page(p->port);
    ASSERT_TRUE(page.Connected());
    ASSERT_TRUE(page.Send("GET /api/state HTTP/1.1\r\n" + host + "X-Tintrix-Token: " + p->token + "\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(StatusOf(page.Answer(10000)), 200) << "the page's request was not answered while strangers waited";
    int stillOpen = 0;
    // The count takes just the kind stopped inside its first headers. The kind stopped in its
    // second request already has an answer to read, which Ended would take for an end.
    for (auto& [kind, c] : strangers) stillOpen += kind == 1 && !c->Ended(0);
    EXPECT_EQ(stillOpen, 100) << "the page was answered only once strangers " << kinds[1].what << " were let go";
    p->Signal(SIGTERM);
    EXPECT_EQ(p->Wait(), 0);
}

TEST_F(EditServerTest, ASignalEndsTheEditorWhateverItsLoopIsDoing) {
    // The editor's loop thread is held in an open that never returns; SIGTERM still ends it, in
    // one line, without waiting for the loop.
    auto p = std::make_unique<EditorProcess>(
        std::vector<std::string>{}, folder_,
        std::vector<std::string>{std::string("LD_PRELOAD=") + TX_STUCK_OPEN, "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
    // This editor is not made through Start, which passes no environment, so its address has to be
    // read here. The preloaded library reaches the child program alone.
    p->FirstLine();
    ASSERT_GT(p->port, 0) << p->err;
    EditorClient client(p->port);
    // Replaces the 120 seconds of EditorClient: the call below is meant to time out, and its
    // result is not looked at.
    client.set_read_timeout(std::chrono::milliseconds(200));
    // The answer never comes: the open holds the loop.
    client.Post("/api/action", WithToken(*p), R"({"page":0,"control":1003,"action":"map","value":"bitmap:never-answers.png"})",
                "application/json");
    // The signal goes once the loop is held in the open, which says so with a file beside the name.
    bool held = false;
    // At most 6000 looks, 10 milliseconds apart, about a minute in all. A signal sent without this
    // wait could arrive before the loop is held and would then test an ordinary end.
    for (int waited = 0; waited < 60000 && !(held = fs::exists(folder_ / "never-answers.png.opened")); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(held) << "the loop never reached the open of never-answers.png";
    p->Signal(SIGTERM);
    // Status 2 means the program ended itself: an orderly end gives 0, death by the signal 143,
    // and running past the 30 seconds gives 137 because Wait then reports a kill.
    EXPECT_EQ(p->Wait(30000), 2) << p->err;
    EXPECT_EQ(std::count(p->err.begin(), p->err.end(), '\n'), 1) << p->err;
    EXPECT_EQ(p->err.rfind("tintrix: edit: ", 0), 0u) << p->err;
}

}  // namespace
}  // namespace edit_test
