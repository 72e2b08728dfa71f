// The editor meeting a colour config it cannot use: a config or a LUT file that is a FIFO, from the
// start or put in a LUT's place while the editor runs. The editor starts all the same, answers a
// colour request with a refusal rather than hanging on the file, and goes on answering; what it
// refuses, it quotes on one line with control characters made visible.
#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/app/edit/editor_process.h"
#include "tests/support/temp_folder.h"

namespace edit_test {
namespace {

using nlohmann::json;

// Bounded so that an editor held by a file fails the test rather than hanging it.
struct BoundedClient : httplib::Client {
    explicit BoundedClient(int port) : httplib::Client("127.0.0.1", port) {
        set_read_timeout(60, 0);
        set_write_timeout(60, 0);
    }
};

// A plain space and one whose conversion to it is the LUT file LUT, on the search path "luts"
// beside the config.
std::string ConfigNaming(const std::string& lut) {
    return "ocio_profile_version: 2.1\nsearch_path: luts\nroles: {default: plain}\n"
           "file_rules:\n  - !<Rule> {name: Default, colorspace: default}\n"
           "displays:\n  d:\n    - !<View> {name: v, colorspace: plain}\n"
           "colorspaces:\n  - !<ColorSpace> {name: plain}\n"
           "  - !<ColorSpace>\n    name: lut\n    to_scene_reference: !<FileTransform> {src: " + lut + "}\n";
}

class EditColourConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder_ / "luts");
        ASSERT_EQ(mkfifo((folder_ / "fifo.ocio").c_str(), 0600), 0);
        ASSERT_EQ(mkfifo((folder_ / "luts" / "fifo.spi1d").c_str(), 0600), 0);
        Write("luts/half.spi1d", "Version 1\nFrom 0.0 1.0\nLength 2\nComponents 1\n{\n0.0\n0.5\n}\n");
        Write("fifo_lut.ocio", ConfigNaming("fifo.spi1d"));
        Write("half_lut.ocio", ConfigNaming("half.spi1d"));
    }
    void Write(const std::string& name, const std::string& text) { std::ofstream(folder_ / name) << text; }

    // An editor asked for no colour space, on the config $OCIO names, that has said where it listens.
    std::unique_ptr<EditorProcess> Start(const std::string& ocio) {
        auto p = std::make_unique<EditorProcess>(std::vector<std::string>{}, folder_,
                                                 std::vector<std::string>{"OCIO=" + ocio});
        p->FirstLine();
        EXPECT_GT(p->port, 0) << p->err;
        return p;
    }

    static httplib::Headers WithToken(const EditorProcess& p) { return {{"X-Tintrix-Token", p.token}}; }

    // Posts a colour choice; then the editor must still answer for its state.
    static void ExpectRefusedAndAnswering(EditorProcess& p, const std::string& body, int status, const std::string& says) {
        BoundedClient client(p.port);
        auto res = client.Post("/api/colour", WithToken(p), body, "application/json");
        ASSERT_TRUE(res) << "no answer to " << body;
        EXPECT_EQ(res->status, status) << res->body;
        EXPECT_NE(res->body.find(says), std::string::npos) << res->body;
        // One line, and no other control character (an ESC would act on the terminal showing it).
        EXPECT_EQ(std::count_if(res->body.begin(), res->body.end(), [](char c) { return c >= 0 && c < 0x20; }), 1)
            << res->body;
        EXPECT_EQ(res->body.back(), '\n');
        auto state = client.Get("/api/state", WithToken(p));
        ASSERT_TRUE(state);
        EXPECT_EQ(state->status, 200);
    }

    TempFolder temp_{"tintrix_edit_colour"};
    const fs::path folder_ = temp_.Path();
};

TEST_F(EditColourConfigTest, AConfigOrALutThatIsAFifoLeavesTheEditorWithoutSpacesNotStuck) {
    struct Case {
        std::string ocio, says;
    } cases[] = {
        {"fifo.ocio", "no colour config is loaded: $OCIO fifo.ocio: not a usable colour config: the file is a FIFO"},
        {"fifo_lut.ocio", "no colour config is loaded: $OCIO fifo_lut.ocio: the file " +
                              (folder_ / "luts" / "fifo.spi1d").string() + " it names is a FIFO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ocio);
        auto p = Start(c.ocio);
        ASSERT_GT(p->port, 0);
        ExpectRefusedAndAnswering(*p, R"({"from":"lut","working":"plain"})", 409, c.says);
        p->Signal(SIGTERM);
        EXPECT_EQ(p->Wait(), 0) << p->err;
    }
}

TEST_F(EditColourConfigTest, ALutPutInPlaceOfARegularOneWhileTheEditorRunsIsRefused) {
    auto p = Start("half_lut.ocio");
    ASSERT_GT(p->port, 0);
    fs::remove(folder_ / "luts" / "half.spi1d");
    ASSERT_EQ(mkfifo((folder_ / "luts" / "half.spi1d").c_str(), 0600), 0);
    ExpectRefusedAndAnswering(*p, R"({"from":"lut","working":"plain"})", 409,
                              "the file " + (folder_ / "luts" / "half.spi1d").string() + " it names is a FIFO");
    p->Signal(SIGTERM);
    EXPECT_EQ(p->Wait(), 0) << p->err;
}

TEST_F(EditColourConfigTest, ARefusalShowsControlCharactersOfTheRequestEscaped) {
    auto p = Start("half_lut.ocio");
    ASSERT_GT(p->port, 0);
    ExpectRefusedAndAnswering(*p, R"({"working":"red \u001b[31m\ntwo"})", 400,
                              R"(bad request: working red \x1b[31m\x0atwo: no colour space of that name)");
    p->Signal(SIGTERM);
    EXPECT_EQ(p->Wait(), 0) << p->err;
}

}  // namespace
}  // namespace edit_test
