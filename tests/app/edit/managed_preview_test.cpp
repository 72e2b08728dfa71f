// The editor grading in a working space: its previews shown through the config's display and view,
// as OpenColorIO's own ocioconvert --view shows the same pictures.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <httplib.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/edit/editor_process.h"
#include "tests/support/temp_folder.h"

namespace edit_test {
namespace {

// Reference tools and the editor have to use one config, or the comparisons would measure the
// difference between two configs.
const std::string kShipped = std::string(TX_BUILD_DIR) + "/share/tintrix/tintrix.ocio";
const std::string kTintrix = TintrixPath();

// `argv` run in `folder` with `ocio` as the config; true when it succeeded.
bool Runs(const std::vector<std::string>& argv, const fs::path& folder, const std::string& ocio) {
    // OpenColorIO reads the path of its config from the variable OCIO. The look test passes the
    // bare name "with_look.ocio", a file that lies in the folder the program is run in. A failure
    // is noted here with the program's output, and the result lets the caller stop through
    // ASSERT_TRUE.
    test_support::ProgramOptions o;
    o.folder = folder.string();
    o.environment.push_back("OCIO=" + ocio);
    const test_support::ProgramResult r = test_support::RunProgram(argv, o);
    EXPECT_EQ(r.status, 0) << r.Describe();
    return r.status == 0;
}

bool HaveOcioConvert() { return !test_support::FindProgram("ocioconvert").empty(); }

// `s` quoted for the shell (the tests' paths hold no quote).
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// `command` run by the shell; true when it succeeded.
bool Shell(const std::string& command) {
    // For commands that need cd, && or a redirection, which Runs does not offer.
    const test_support::ProgramResult r = test_support::RunProgram({"/bin/sh", "-c", command}, {});
    EXPECT_EQ(r.status, 0) << command << "\n" << r.Describe();
    return r.status == 0;
}

// Gives a picture as four floats a pixel, with an alpha of 1 where the file has none. The file
// needs at least three channels, since three are read for each pixel. One that cannot be opened
// gives an empty vector, which the callers' checks of the size turn into a failure.
std::vector<float> ReadRgba(const fs::path& path) {
    auto in = OIIO::ImageInput::open(path.string());
    if (!in) return {};
    const OIIO::ImageSpec& spec = in->spec();
    // The width is widened first, so the product is not computed in int.
    std::vector<float> rgb(static_cast<std::size_t>(spec.width) * spec.height * spec.nchannels);
    in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, rgb.data());
    std::vector<float> rgba;
    for (std::size_t i = 0; i < rgb.size(); i += static_cast<std::size_t>(spec.nchannels)) {
        for (int c = 0; c < 3; ++c) rgba.push_back(rgb[i + static_cast<std::size_t>(c)]);
        rgba.push_back(spec.nchannels > 3 ? rgb[i + 3] : 1.0f);
    }
    return rgba;
}

TEST(ManagedPreview, BothPreviewsAreShownThroughTheDisplayAndView) {
    if (!HaveOcioConvert()) GTEST_SKIP() << "skipped: ocioconvert (opencolorio-tools) is not installed";
    TempFolder temp{"tintrix_managed_preview"};
    const fs::path folder = temp.Path();
    // A scene-linear picture, values well above 1, small enough to be its own preview size.
    const int w = 12, h = 8;
    std::vector<float> pixels;
    // Red climbs from 0 to 1.1 along each row, green repeats 0 to 0.35 every eight pixels, and
    // blue falls from 2.0 to 0.1 at the last of the 96 pixels. The channels thus differ from each
    // other, and an exchange of two would show.
    for (int i = 0; i < w * h; ++i)
        for (float v : {0.1f * static_cast<float>(i % 12), 0.05f * static_cast<float>(i % 8), 2.0f - 0.02f * static_cast<float>(i)})
            pixels.push_back(v);
    {
        const std::string path = (folder / "linear.exr").string();
        auto out = OIIO::ImageOutput::create(path);
        OIIO::ImageSpec spec(w, h, 3, OIIO::TypeDesc::FLOAT);
        // A format without a writer gives a null `out`, so that is asked first. close is checked
        // too, as a writer may put out data only then, and the tools below open the file by name.
        ASSERT_TRUE(out && out->open(path, spec) && out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) && out->close());
    }
    const std::string from = "Linear Rec.709 (sRGB)", working = "ACEScg", display = "sRGB", view = "Un-tone-mapped";
    // What the page should show: the picture through the view, and the grade made in ACEScg.
    ASSERT_TRUE(Runs({"ocioconvert", "--view", "linear.exr", from, "before.exr", "sRGB", view}, folder, kShipped));
    // The reference for "after" goes the long way round: into ACEScg, through the grade, then
    // through the view with ACEScg as its source. The reference for "before" skips the grade and
    // goes straight from the source space.
    ASSERT_TRUE(Runs({"ocioconvert", "linear.exr", from, "working.exr", working}, folder, kShipped));
    // The same gamma has to be given to the editor below, or two different grades would be
    // compared.
    ASSERT_TRUE(Runs({kTintrix, "apply", "working.exr", "graded.exr", "--quiet", "--set", "gamma=1.3"}, folder, kShipped));
    ASSERT_TRUE(Runs({"ocioconvert", "--view", "graded.exr", working, "after.exr", "sRGB", view}, folder, kShipped));

    EditorProcess p({"--image", (folder / "linear.exr").string(), "--set", "gamma=1.3", "--from", from, "--working", working,
                     "--display", display, "--view", view},
                    folder);
    p.FirstLine();
    ASSERT_GT(p.port, 0) << p.err;
    httplib::Client client("127.0.0.1", p.port);
    for (const char* which : {"before", "after"}) {
        SCOPED_TRACE(which);
        auto res = client.Get(std::string("/api/preview/image.f32?view=") + which, {{"X-Tintrix-Token", p.token}});
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << res->body;
        // The body is read as raw floats, four to a pixel and with nothing in front: 12 x 8 x 4
        // gives 384 floats or 1536 bytes. The check against the reference's size would catch a
        // header or a picture scaled to another size.
        std::vector<float> shown(res->body.size() / sizeof(float));
        // The bytes are copied because reading a string's storage through a float pointer would
        // break the language's aliasing and alignment rules.
        std::memcpy(shown.data(), res->body.data(), shown.size() * sizeof(float));
        const std::vector<float> expected = ReadRgba(folder / (std::string(which) + ".exr"));
        ASSERT_EQ(shown.size(), expected.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // Every fourth value is alpha, which is not compared.
            if (i % 4 == 3) continue;
            // The tolerance is absolute up to 1 and relative above it: an expected 0.5 allows
            // 0.00001 and an expected 2.0 allows 0.00002.
            ASSERT_NEAR(shown[i], expected[i], 1e-5f * std::max(1.0f, std::fabs(expected[i]))) << "value " << i;
        }
    }
    // The page names the way the picture takes to the screen.
    auto state = client.Get("/api/state", {{"X-Tintrix-Token", p.token}});
    ASSERT_TRUE(state);
    const nlohmann::json colour = nlohmann::json::parse(state->body)["colour"];
    // The whole object is compared, so a further entry, such as a look that nobody asked for,
    // would fail as well.
    EXPECT_EQ(colour, (nlohmann::json{{"from", from}, {"working", working}, {"display", display}, {"view", view}}));
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(), 0) << p.err;
}

TEST(ManagedPreview, ALookIsShownAsAViewHoldingItShowsIt) {
    if (!HaveOcioConvert()) GTEST_SKIP() << "skipped: ocioconvert (opencolorio-tools) is not installed";
    TempFolder temp{"tintrix_managed_look"};
    const fs::path folder = temp.Path();
    const int w = 6, h = 4;
    std::vector<float> pixels;
    // Red reaches 1.5, and blue falls from 4.0 to 0.55 at the last of the 24 pixels, so a good
    // part of the picture lies above 1.
    for (int i = 0; i < w * h; ++i)
        for (float v : {0.3f * static_cast<float>(i % 6), 0.02f * static_cast<float>(i), 4.0f - 0.15f * static_cast<float>(i)})
            pixels.push_back(v);
    {
        const std::string path = (folder / "linear.exr").string();
        auto out = OIIO::ImageOutput::create(path);
        OIIO::ImageSpec spec(w, h, 3, OIIO::TypeDesc::FLOAT);
        ASSERT_TRUE(out && out->open(path, spec) && out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) && out->close());
    }
    // The shipped config with a view that holds the look, for ocioconvert --view.
    std::string config;
    {
        std::ifstream in(kShipped);
        config.assign(std::istreambuf_iterator<char>(in), {});
        // This has to match the config's text to the last space. If the config is laid out
        // differently, the assertion below stops the test before insert is given a position that
        // does not exist, which would throw.
        const std::string anchor = "    - !<View> {name: Raw, colorspace: Raw}\n";
        const std::size_t at = config.find(anchor);
        ASSERT_NE(at, std::string::npos);
        // The view goes in front of the first line that matches, and ocioconvert asks for it below
        // under the display sRGB.
        config.insert(at, "    - !<View> {name: With look, view_transform: ACES 1.0 - SDR Video, display_colorspace: sRGB - Display, "
                          "looks: Blue Light Artifact Fix}\n");
        // 15 is the length of "active_views: [", so the name becomes the first entry of the list.
        // OpenColorIO offers just the views named in that list when it is not empty.
        config.insert(config.find("active_views: [") + 15, "With look, ");
        // The stream is a temporary, destroyed at the end of the statement; that writes out and
        // closes the file before any tool opens it.
        std::ofstream((folder / "with_look.ocio").string()) << config;
    }
    const std::string look = "Blue Light Artifact Fix";
    // The reference runs with the altered config from start to end: the plate into ACEScct, the
    // grade made there, and the result shown through the added view.
    ASSERT_TRUE(Runs({"ocioconvert", "linear.exr", "ACEScg", "working.exr", "ACEScct"}, folder, "with_look.ocio"));
    ASSERT_TRUE(Runs({kTintrix, "apply", "working.exr", "graded.exr", "--quiet", "--set", "gamma=1.3"}, folder,
                     "with_look.ocio"));
    ASSERT_TRUE(Runs({"ocioconvert", "--view", "graded.exr", "ACEScct", "after.exr", "sRGB", "With look"}, folder,
                     "with_look.ocio"));

    // The editor is not given the altered config. It gets the view and the look as two separate
    // options, and its picture has to equal the one made by the single view that holds both.
    EditorProcess p({"--image", (folder / "linear.exr").string(), "--set", "gamma=1.3", "--from", "ACEScg", "--working",
                     "ACEScct", "--view", "ACES 1.0 - SDR Video", "--look", look},
                    folder);
    p.FirstLine();
    ASSERT_GT(p.port, 0) << p.err;
    httplib::Client client("127.0.0.1", p.port);
    auto res = client.Get("/api/preview/image.f32?view=after", {{"X-Tintrix-Token", p.token}});
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    std::vector<float> shown(res->body.size() / sizeof(float));
    std::memcpy(shown.data(), res->body.data(), shown.size() * sizeof(float));
    const std::vector<float> expected = ReadRgba(folder / "after.exr");
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i % 4 != 3) {
            ASSERT_NEAR(shown[i], expected[i], 1e-5f * std::max(1.0f, std::fabs(expected[i]))) << "value " << i;
        }
    }
    auto state = client.Get("/api/state", {{"X-Tintrix-Token", p.token}});
    ASSERT_TRUE(state);
    const nlohmann::json s = nlohmann::json::parse(state->body);
    EXPECT_EQ(s["colour"]["look"], look);
    // Two plain strings in braces make a JSON array, so the order of the looks is checked along
    // with their names.
    EXPECT_EQ(s["spaces"]["looks"], (nlohmann::json{"ACES 1.3 Reference Gamut Compression", look}));
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(), 0) << p.err;
}

// The editor notes the pixels of its result that are not finite as apply does, in one line, and
// offers the clamp that is the way out of a conversion's negatives; the map's results stay as they are.
TEST(ManagedPreview, PixelsThatAreNotFiniteAreNotedWithTheClampThatIsTheWayOut) {
    TempFolder temp{"tintrix_managed_non_finite"};
    const fs::path folder = temp.Path();
    // Greys, and a third row of pure ACEScg green, which sRGB's gamut leaves negative.
    const int w = 8, h = 4;
    std::vector<float> pixels;
    // The greys run from 0.1 at x 0 to 0.8 at x 7, so none of them is zero or negative. The row y
    // 2 is green in all 8 of its pixels, which is where the note's "8 pixels" and "x 0 y 2" come
    // from.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float grey = 0.1f + 0.1f * static_cast<float>(x);
            for (float v : y == 2 ? std::vector<float>{0.0f, 0.9f, 0.0f} : std::vector<float>{grey, grey, grey})
                pixels.push_back(v);
        }
    {
        const std::string path = (folder / "plate.exr").string();
        auto out = OIIO::ImageOutput::create(path);
        OIIO::ImageSpec spec(w, h, 3, OIIO::TypeDesc::FLOAT);
        ASSERT_TRUE(out && out->open(path, spec) && out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) && out->close());
    }
    // The gamma is needed for the case: the conversion leaves negative values, and it is the power
    // taken of them that gives NaN.
    EditorProcess p({"--image", (folder / "plate.exr").string(), "--config", kShipped, "--set", "gamma=1.1", "--from",
                     "ACEScg", "--working", "sRGB - Texture"},
                    folder);
    p.FirstLine();
    ASSERT_GT(p.port, 0) << p.err;
    httplib::Client client("127.0.0.1", p.port);
    const httplib::Headers token{{"X-Tintrix-Token", p.token}};
    const auto note = [&](const std::string& window) {
        auto res = client.Get("/api/scopes" + window, token);
        EXPECT_TRUE(res && res->status == 200) << (res ? res->body : "no answer");
        // A missing entry reads as "(none)", so that the comparison with an empty text further
        // down passes for an entry that is there and empty, not for one that was left out.
        return res ? nlohmann::json::parse(res->body).value("nonFiniteNote", std::string("(none)")) : std::string();
    };
    const std::string says =
        "8 pixels of the result are not finite (8 NaN, 0 infinite), the first at x 0 y 2: likely the conversion "
        "into the working space leaves the source pixel there negative";
    // The note is of the whole picture, whatever window the scopes are of.
    for (const std::string window : {"", "?x=0&y=0&w=4&h=2"}) {
        // The window of 4 x 2 from the corner covers rows 0 and 1, so it holds none of the green
        // pixels, and the note still has to count all eight.
        const std::string said = note(window);
        EXPECT_NE(said.find(says), std::string::npos) << window << ": " << said;
        EXPECT_NE(said.find("; Clamp negatives clamps what the conversion hands the map at 0"), std::string::npos) << said;
    }
    struct Case {
        std::string body;
        int status;
        bool clamped;     // the state's choice afterwards
        bool noted;       // a note afterwards
    } cases[] = {
        {R"({"clampNegative":"yes"})", 400, false, true},
        {R"({"clampNegative":true})", 200, true, false},
        {R"({"clampNegative":false})", 200, false, true},
    };
    // The cases run in order on one editor, each from the state the one before left. The refused
    // "yes" must leave the clamp off, true turns it on and empties the note, and false brings the
    // note back, which it could not do if the clamp had altered the loaded picture.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto res = client.Post("/api/colour", token, c.body, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << res->body;
        // The choice is read with a call of its own and not from the answer to the change, so what
        // is checked is what the editor keeps, after the refusal too.
        auto state = client.Get("/api/state", token);
        ASSERT_TRUE(state);
        EXPECT_EQ(nlohmann::json::parse(state->body)["spaces"]["clampNegative"], c.clamped);
        EXPECT_EQ(note("").find(says) != std::string::npos, c.noted);
        if (!c.noted) {
            EXPECT_EQ(note(""), "");
        }
    }
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(), 0) << p.err;
}

// The scopes of a plate graded in a working space: the histogram and the counts of values that are
// not finite are those of the grade's own results, as `tintrix apply` writes them in the working
// space (a power of a negative value is NaN in one channel; the display's matrix would spread it to
// all three), and the parade reads the same results as the display shows them.
TEST(ManagedPreview, TheHistogramReadsTheGradeAndTheParadeWhatTheDisplayShows) {
    if (!HaveOcioConvert()) GTEST_SKIP() << "skipped: ocioconvert (opencolorio-tools) is not installed";
    TempFolder temp{"tintrix_managed_scopes"};
    const fs::path folder = temp.Path();
    // Each column one colour: above 1, near grey, and with one channel below 0 in some columns.
    const int w = 12, h = 6;
    const float columns[w][3] = {{0.18f, 0.18f, 0.18f}, {1.0f, 1.0f, 1.0f}, {4.0f, 0.5f, 0.1f}, {-0.2f, 0.3f, 0.4f},
                                 {0.5f, -0.05f, 0.2f},  {12.0f, 9.0f, 6.0f}, {0.02f, 0.01f, 0.005f}, {0.7f, 0.2f, -0.3f},
                                 {0.0f, 0.0f, 0.0f},    {2.0f, 2.0f, 2.0f}, {0.1f, 0.6f, 0.1f}, {-1.0f, -1.0f, 2.0f}};
    std::vector<float> pixels;
    // Every row repeats the same twelve colours, so each count is a multiple of 6, and the first
    // row can stand for the whole picture when the parade is checked.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels.insert(pixels.end(), columns[x], columns[x] + 3);
    {
        const std::string path = (folder / "plate.exr").string();
        auto out = OIIO::ImageOutput::create(path);
        OIIO::ImageSpec spec(w, h, 3, OIIO::TypeDesc::FLOAT);
        ASSERT_TRUE(out && out->open(path, spec) && out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) && out->close());
    }
    const std::string view = "ACES 1.0 - SDR Video";
    const std::string cd = "cd " + Quoted(folder.string()) + " && OCIO=" + Quoted(kShipped) + " ";
    // The plate is taken as ACEScg already, as --from and --working say to the editor below, so
    // the grade is applied without a conversion before it.
    ASSERT_TRUE(Shell(cd + Quoted(kTintrix) + " apply plate.exr graded.exr --quiet --set gamma=1.1"));
    ASSERT_TRUE(Shell(cd + "ocioconvert --view graded.exr ACEScg shown.exr sRGB " + Quoted(view) + " >/dev/null"));
    const std::vector<float> graded = ReadRgba(folder / "graded.exr"), shown = ReadRgba(folder / "shown.exr");
    // A file that could not be read gives an empty vector, which has to be caught before the loops
    // below index into it.
    ASSERT_EQ(graded.size(), static_cast<std::size_t>(w * h * 4));
    ASSERT_EQ(shown.size(), graded.size());

    EditorProcess p({"--image", (folder / "plate.exr").string(), "--set", "gamma=1.1", "--from", "ACEScg", "--working",
                     "ACEScg", "--view", view},
                    folder);
    p.FirstLine();
    ASSERT_GT(p.port, 0) << p.err;
    httplib::Client client("127.0.0.1", p.port);
    auto res = client.Get("/api/scopes", {{"X-Tintrix-Token", p.token}});
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const nlohmann::json scopes = nlohmann::json::parse(res->body);

    // The first three entries count the values of a channel that are not finite. The fourth counts
    // pixels with at least one such value, and the answer calls it "luma".
    std::array<std::uint64_t, 4> nonFinite{};
    std::array<std::vector<std::uint64_t>, 3> bins;
    for (auto& b : bins) b.assign(256, 0);
    std::uint64_t aboveOne = 0;
    for (int i = 0; i < w * h; ++i) {
        const float* g = &graded[static_cast<std::size_t>(i) * 4];
        bool over = false, bad = false;
        for (int c = 0; c < 3; ++c) {
            // This has to come before the bin is worked out, as turning NaN into an index is
            // undefined. The pixel's other channels are still counted.
            if (!std::isfinite(g[c])) {
                ++nonFinite[c];
                bad = true;
                continue;
            }
            // Collected over the three channels and added once a pixel, however many of them
            // exceed 1. A pixel with NaN in one channel still counts when another is above 1.
            over = over || g[c] > 1.0f;
            // The bin is the value times 256, rounded down and held to 0 to 255: 0.18 gives 46, a
            // negative value 0, and 1.0 or more 255. The limits are applied while it is still a
            // float, so a huge value cannot overflow the conversion.
            ++bins[c][static_cast<std::size_t>(std::clamp(std::floor(g[c] * 256.0f), 0.0f, 255.0f))];
        }
        nonFinite[3] += bad;
        aboveOne += over;
    }
    ASSERT_GT(nonFinite[0] + nonFinite[1] + nonFinite[2], 0u) << "the case holds values the grade makes NaN";
    // Red is negative in 2 columns and some channel in 4, so over 6 rows that is 12 values against
    // 24 pixels. With equal numbers, an answer that mixed up the two counts would pass.
    ASSERT_NE(nonFinite[0], nonFinite[3]) << "the case tells a channel's count from the pixels'";
    EXPECT_EQ(scopes["nonFinite"], (nlohmann::json{{"r", nonFinite[0]}, {"g", nonFinite[1]}, {"b", nonFinite[2]},
                                                   {"luma", nonFinite[3]}}));
    EXPECT_EQ(scopes["aboveOne"], aboveOne);
    EXPECT_EQ(scopes["histogram"]["r"], nlohmann::json(bins[0]));
    EXPECT_EQ(scopes["histogram"]["b"], nlohmann::json(bins[2]));
    EXPECT_EQ(scopes["reads"], (nlohmann::json{{"histogram", "ACEScg values (the working space's)"},
                                               {"shown", "sRGB, " + view + " (as shown, before exposure)"}}));

    // The parade: one column of the picture per column of each panel, lit at the level of the
    // column's colour as shown (none where the shown colour is not finite).
    auto parade = client.Get("/api/scope/parade.png", {{"X-Tintrix-Token", p.token}});
    ASSERT_TRUE(parade);
    ASSERT_EQ(parade->status, 200);
    {
        // The picture arrives in the answer's body and goes through a file because it is opened by
        // name below. Binary mode keeps its bytes as they came.
        std::ofstream((folder / "parade.png").string(), std::ios::binary) << parade->body;
    }
    auto in = OIIO::ImageInput::open((folder / "parade.png").string());
    ASSERT_TRUE(in);
    // Three panels of 12 columns stand side by side, 36 in all, and the height gives one row to
    // each of the 256 levels.
    ASSERT_EQ(in->spec().width, 3 * w);
    ASSERT_EQ(in->spec().height, 256);
    const int n = in->spec().nchannels;
    std::vector<unsigned char> png(static_cast<std::size_t>(3 * w) * 256 * n);
    ASSERT_TRUE(in->read_image(0, 0, 0, n, OIIO::TypeDesc::UINT8, png.data()));
    for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE("column " + std::to_string(x) + " channel " + std::to_string(c));
            const float v = shown[static_cast<std::size_t>(x) * 4 + c];
            std::vector<int> lit;
            // Panel c starts at column c * 12 and is looked at in the PNG's channel c. Column 2 of
            // the green panel, for example, is at 14 in its row.
            for (int row = 0; row < 256; ++row)
                if (png[(static_cast<std::size_t>(row) * 3 * w + c * w + x) * n + c] > 0) lit.push_back(row);
            if (!std::isfinite(v)) {
                EXPECT_TRUE(lit.empty());
                continue;
            }
            // Row 0 is at the top, so level L lights row 255 - L: a shown value of 0.5 has level
            // 128 and lights row 127. All six pixels of a column share one colour, hence a single
            // lit row.
            const int level = static_cast<int>(std::clamp(std::floor(v * 256.0f), 0.0f, 255.0f));
            // ocioconvert's processor may differ from the editor's in the last bits: a level either side.
            ASSERT_EQ(lit.size(), 1u);
            EXPECT_LE(std::abs(lit[0] - (255 - level)), 1);
        }
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(), 0) << p.err;
}

// Exposure is true stops: a gain on scene-linear values, in the working space when it is
// scene-linear and in the config's scene-linear space when it is not (ACEScct's log values doubled
// would be no stop at all); the page says which. The probe's result as shown one stop up is
// OpenColorIO's own: into ACEScg, times 2, through the view.
TEST(ManagedPreview, ExposureIsAGainOnSceneLinearValuesWhateverTheWorkingSpace) {
    if (!Shell("command -v ocioconvert >/dev/null && command -v oiiotool >/dev/null"))
        GTEST_SKIP() << "skipped: ocioconvert or oiiotool (opencolorio-tools, openimageio-tools) is not installed";
    TempFolder temp{"tintrix_managed_exposure"};
    const fs::path folder = temp.Path();
    {
        // Four pixels of three channels. The probe below, at x 1 and y 0, reads the second: 0.9,
        // 0.18, 0.02.
        const std::vector<float> pixels = {0.05f, 0.3f, 0.6f, 0.9f, 0.18f, 0.02f, 2.5f, 1.2f, 0.4f, 0.01f, 0.7f, 0.2f};
        const std::string path = (folder / "plate.exr").string();
        auto out = OIIO::ImageOutput::create(path);
        OIIO::ImageSpec spec(2, 2, 3, OIIO::TypeDesc::FLOAT);
        ASSERT_TRUE(out && out->open(path, spec) && out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) && out->close());
    }
    const std::string view = "Un-tone-mapped";
    const std::string cd = "cd " + Quoted(folder.string()) + " && OCIO=" + Quoted(kShipped) + " ";
    const struct {
        std::string working, acts;
    } cases[] = {{"ACEScg", "ACEScg values (scene-linear)"}, {"ACEScct", "ACEScg values (scene-linear)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.working);
        EditorProcess p({"--image", (folder / "plate.exr").string(), "--set", "gamma=1.2", "--from", "ACEScg",
                         "--working", c.working, "--view", view},
                        folder);
        p.FirstLine();
        ASSERT_GT(p.port, 0) << p.err;
        httplib::Client client("127.0.0.1", p.port);
        auto state = client.Get("/api/state", {{"X-Tintrix-Token", p.token}});
        ASSERT_TRUE(state);
        EXPECT_EQ(nlohmann::json::parse(state->body)["exposure"], c.acts);
        // One stop is a factor of 2, the same factor oiiotool applies to the reference below.
        auto res = client.Get("/api/probe?x=1&y=0&exposure=1", {{"X-Tintrix-Token", p.token}});
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << res->body;
        // The last stage is the result. Its "rgba" is taken as values of the working space before
        // exposure, and its "display" as the same pixel after exposure and the view.
        const nlohmann::json result = nlohmann::json::parse(res->body)["stages"].back();
        float value[4], shown[4];
        // The probe gives its values as text; a result of 4 means that all four numbers were read,
        // so nothing below uses an unset one.
        ASSERT_EQ(std::sscanf(result["rgba"].get<std::string>().c_str(), "%g %g %g %g", &value[0], &value[1], &value[2], &value[3]), 4);
        ASSERT_EQ(std::sscanf(result["display"].get<std::string>().c_str(), "%g %g %g %g", &shown[0], &shown[1], &shown[2], &shown[3]), 4);
        char colour[200];
        // Nine significant digits are enough to carry a float through text unchanged, so oiiotool
        // starts from the very number read from the probe.
        std::snprintf(colour, sizeof colour, "%.9g,%.9g,%.9g", static_cast<double>(value[0]), static_cast<double>(value[1]),
                      static_cast<double>(value[2]));
        // The reference starts from the probe's own result, so the grade is not repeated and the
        // comparison is of the exposure and the view alone.
        ASSERT_TRUE(Shell(cd + "oiiotool --pattern constant:color=" + colour + " 1x1 3 -d float -o px.exr"));
        ASSERT_TRUE(Shell(cd + "ocioconvert px.exr " + c.working + " lin.exr ACEScg >/dev/null"));
        // The doubling comes after the step into ACEScg. Done before it, the ACEScct case would
        // double logarithmic values, which is not one stop.
        ASSERT_TRUE(Shell(cd + "oiiotool lin.exr --mulc 2 -d float -o up.exr"));
        ASSERT_TRUE(Shell(cd + "ocioconvert --view up.exr ACEScg want.exr sRGB " + Quoted(view) + " >/dev/null"));
        const std::vector<float> want = ReadRgba(folder / "want.exr");
        // One pixel gives four floats, the last being the alpha that ReadRgba adds. An empty
        // vector, from a file that could not be read, stops the test here.
        ASSERT_EQ(want.size(), 4u);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(shown[k], want[static_cast<std::size_t>(k)], 2e-5f) << "channel " << k;
        p.Signal(SIGTERM);
        EXPECT_EQ(p.Wait(), 0) << p.err;
    }
}

}  // namespace
}  // namespace edit_test
