// The small parts of the editor: dialog units, the token, the preview bytes and PNGs.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

#include "app/edit/dialog_units.h"
#include "app/edit/edit_token.h"
#include "app/host/images/image_out.h"
#include "tests/support/temp_folder.h"

namespace {

// A base unit pair is the font's average size, here 6 by 13 pixels; a horizontal unit is a quarter
// of the first and a vertical unit an eighth of the second. The table picks values on the rounding
// edge: 3 gives 18 / 4 = 4.5, so 5 across, and 212 gives 2756 / 8 = 344.5, so 345 down. The
// negative rows tell rounding away from zero from rounding up: -1 gives -1.5, which must become
// -2, not -1.
TEST(DialogUnits, ConvertAsWindowsDoesForTheTemplatesFont) {
    const DialogBaseUnits units = BaseUnitsOfFont("MS Sans Serif", 8);
    struct Case {
        int dlu, x, y;
    };
    // x: dlu * 6 / 4, y: dlu * 13 / 8, each rounded half away from zero (MulDiv).
    const Case cases[] = {{0, 0, 0}, {1, 2, 2}, {2, 3, 3}, {3, 5, 5}, {7, 11, 11}, {10, 15, 16},
                          {212, 318, 345}, {405, 608, 658}, {-1, -2, -2}, {-3, -5, -5}};
    for (const Case& c : cases) {
        EXPECT_EQ(DluToPixelsX(c.dlu, units), c.x) << c.dlu;
        EXPECT_EQ(DluToPixelsY(c.dlu, units), c.y) << c.dlu;
    }
    // For another face and size only the order is checked, so exact metrics are not pinned here.
    const DialogBaseUnits other = BaseUnitsOfFont("Some Face", 12);
    EXPECT_GT(other.x, units.x);
    EXPECT_GT(other.y, units.y);
}

// A hex digit carries four bits, so 128 bits need at least 32 digits.
TEST(EditToken, IsLongRandomHexAndComparedWhole) {
    std::set<std::string> seen;
    for (int i = 0; i < 16; ++i) {
        const std::string t = NewEditToken();
        EXPECT_GE(t.size() * 4, 128u);
        EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
        EXPECT_TRUE(seen.insert(t).second) << "a token came twice";
        EXPECT_TRUE(SameToken(t, t));
        // Changes the last digit to one it surely isn't, so a comparison that stops early would be
        // caught.
        std::string wrong = t;
        wrong.back() = wrong.back() == '0' ? '1' : '0';
        EXPECT_FALSE(SameToken(wrong, t));
        EXPECT_FALSE(SameToken(t.substr(0, t.size() - 1), t));
        EXPECT_FALSE(SameToken(t + "0", t));
        EXPECT_FALSE(SameToken("", t));
    }
    // Equal text is not enough: an empty token matches nothing, not even itself.
    EXPECT_FALSE(SameToken("", ""));
}

TEST(EditToken, IsFoundInARequestHeadOnlyWhereThePageSendsIt) {
    const std::string t = NewEditToken();
    std::string wrong = t;
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    // The accepted heads vary the header name's case, the blanks round the value and the line
    // ends. The refused ones come close: one digit too many, a longer header name, the token
    // inside a cookie, or the query on another path or method.
    const struct {
        std::string head;
        bool shows;
    } cases[] = {
        {"GET /api/state HTTP/1.1\r\nHost: x\r\nX-Tintrix-Token: " + t + "\r\n\r\n", true},
        {"POST /api/action HTTP/1.1\r\nx-tintrix-token:\t" + t + "  \r\n\r\n", true},
        {"GET /api/state HTTP/1.1\nX-Tintrix-Token: " + t + "\n\n", true},
        {"GET /?token=" + t + " HTTP/1.1\r\nHost: x\r\n\r\n", true},
        {"GET /?view=1&token=" + t + " HTTP/1.1\r\n\r\n", true},
        {"GET /api/state HTTP/1.1\r\nX-Tintrix-Token: " + wrong + "\r\n\r\n", false},
        {"GET /api/state HTTP/1.1\r\nX-Tintrix-Token: " + t + "0\r\n\r\n", false},
        {"GET /api/state HTTP/1.1\r\nX-Tintrix-Tokens: " + t + "\r\n\r\n", false},
        {"GET /api/state HTTP/1.1\r\nCookie: X-Tintrix-Token=" + t + "\r\n\r\n", false},
        {"GET /api/state?token=" + t + " HTTP/1.1\r\n\r\n", false},  // the URL serves the page's first load only
        {"POST /?token=" + t + " HTTP/1.1\r\n\r\n", false},
        {"GET /?token=" + wrong + " HTTP/1.1\r\n\r\n", false},
        {"GET /api/state HTTP/1.1\r\n\r\n", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(HeadShowsToken(c.head, t), c.shows) << c.head;
}

// NaN compares false with both bounds, so clamping alone doesn't settle it; it must come out as 0.
// At the halves, 0.5 * 255 = 127.5 goes up to 128.
TEST(PreviewByte, ClampsAndRoundsHalfUp) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::pair<float, int> cases[] = {{nan, 0},   {-inf, 0},  {-0.5f, 0},        {-0.0f, 0},       {0.0f, 0},
                                           {1.0f / 510, 1}, {0.5f, 128}, {127.5f / 255, 128}, {254.5f / 255, 255},
                                           {1.0f, 255}, {7.0f, 255}, {inf, 255}};
    for (const auto& [v, b] : cases) EXPECT_EQ(PreviewByte(v), b) << v;
}

TEST(PreviewPng, ReadsBackAsTheBytesOfTheColoursWithoutAlpha) {
    const int w = 5, h = 3;
    std::vector<float> rgba;
    // The 15 pixels ramp red up and green down over 0 to 1, while blue alternates between -1 and 2
    // to force clamping to 0 and 255. Alpha of 0.25 would show if colours were multiplied by it:
    // pixel 7 has red 0.5 and must read 128, not about 32.
    for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {i / 14.0f, 1.0f - i / 14.0f, i % 2 ? 2.0f : -1.0f, 0.25f});
    const std::string png = EncodePreviewPng(rgba.data(), w, h, 4);

    TempFolder folder("tintrix_preview_png");
    const std::string file = folder.PathOf("preview.png");
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is opened for reading.
    std::ofstream(file, std::ios::binary) << png;
    auto in = OIIO::ImageInput::open(file);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->spec().width, w);
    EXPECT_EQ(in->spec().height, h);
    // Fatal on a mismatch, because the buffer and the index i * 3 + c below both rely on three
    // channels.
    ASSERT_EQ(in->spec().nchannels, 3);
    std::vector<unsigned char> bytes(w * h * 3);
    ASSERT_TRUE(in->read_image(0, 0, 0, 3, OIIO::TypeDesc::UINT8, bytes.data()));
    in->close();
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(bytes[i * 3 + c], PreviewByte(rgba[i * 4 + c])) << i << "," << c;
}

}  // namespace
