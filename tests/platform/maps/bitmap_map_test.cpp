/*
 * Writes small pictures with known values, loads them as maps and compares what sampling returns
 * with what was stored, by exact equality or bit for bit. The fixture's writer returns the values
 * after a round trip through the file's pixel type, so expectations already contain its rounding.
 * Later suites build maps from pixels in memory, and one holds a map over foreign pixels against a
 * map over a copy. Input that cannot be used must give no map and an error that begins with or
 * contains the name of its source. Maps made by a factory are released through DeleteThis or
 * DeleteMe, not by plain delete.
 */
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>
#include <cstring>

#include <OpenImageIO/imageio.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/maps/bitmap_map.h"
#include "platform/render/span.h"
#include "platform/maps/bitmap_spec.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class BitmapMapTest : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return folder_.PathOf(name); }

    // Writes `values` (float, channel-interleaved, row 0 at the top) as pixels of `type` and returns
    // the values the file holds, as the image library converts them to float.
    std::vector<float> WriteImage(const std::string& path, int w, int h, int nch, OIIO::TypeDesc type,
                                  const std::vector<float>& values) {
        // The first factor is widened so that the whole product is computed in size_t and not in
        // int.
        const size_t n = static_cast<size_t>(w) * h * nch;
        std::vector<unsigned char> stored(n * type.size());
        // Converting to the file's type and back below shows what the file can really hold: 0.5
        // stored as UINT8 becomes 128 and returns as 128 / 255, about 0.502.
        EXPECT_TRUE(OIIO::convert_pixel_values(OIIO::TypeDesc::FLOAT, values.data(), type, stored.data(),
                                               static_cast<int>(n)));
        OIIO::ImageSpec spec(w, h, nch, type);
        spec.attribute("oiio:UnassociatedAlpha", 1);  // write straight colour as given
        spec.attribute("ImageDescription", "tintrix test image");
        auto out = OIIO::ImageOutput::create(path);
        EXPECT_TRUE(out) << OIIO::geterror();
        // An EXPECT does not leave the function, and an ASSERT cannot be used where a value is
        // returned, so the null writer is caught here before it is used.
        if (!out) return {};
        EXPECT_TRUE(out->open(path, spec)) << out->geterror();
        EXPECT_TRUE(out->write_image(type, stored.data())) << out->geterror();
        EXPECT_TRUE(out->close());
        std::vector<float> back(n);
        EXPECT_TRUE(OIIO::convert_pixel_values(type, stored.data(), OIIO::TypeDesc::FLOAT, back.data(),
                                               static_cast<int>(n)));
        return back;
    }

    static AColor Sample(BitmapMap& map, float u, float v) {
        ShadeContext sc;
        sc.SetUVW(Point3(u, v, 0.0f));
        return map.EvalColor(sc);
    }

    TempFolder folder_{"tintrix_maps"};
};

struct FileCase {
    const char* name;
    OIIO::TypeDesc::BASETYPE type;
    int channels;
    // Only the float and half files go outside 0..1, because the integer types would clamp such
    // values.
    float low, high;  // range of the written values
};

TEST_F(BitmapMapTest, PixelCentresGiveTheStoredValues) {
    const FileCase cases[] = {
        {"rgb_float.exr", OIIO::TypeDesc::FLOAT, 3, -1.0f, 2.5f},
        {"rgba_float.exr", OIIO::TypeDesc::FLOAT, 4, -1.0f, 2.5f},
        {"rgba_half.exr", OIIO::TypeDesc::HALF, 4, 0.0f, 4.0f},
        {"rgb8.png", OIIO::TypeDesc::UINT8, 3, 0.0f, 1.0f},
        {"rgba8.png", OIIO::TypeDesc::UINT8, 4, 0.0f, 1.0f},
        {"rgb16.png", OIIO::TypeDesc::UINT16, 3, 0.0f, 1.0f},
        {"rgba16.png", OIIO::TypeDesc::UINT16, 4, 0.0f, 1.0f},
    };
    const int w = 5, h = 3;
    for (const FileCase& fc : cases) {
        SCOPED_TRACE(fc.name);
        const int nch = fc.channels;
        std::vector<float> values(static_cast<size_t>(w) * h * nch);
        // 7 and 19 share no factor, so 19 values in a row are all different and swapped channels,
        // columns or rows get noticed. For -1 to 2.5, i = 0 gives -1, i = 1 gives about 0.36 and i
        // = 8 gives 2.5.
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = fc.low + (fc.high - fc.low) * static_cast<float>((i * 7) % 19) / 18.0f;
        const std::vector<float> stored = WriteImage(PathOf(fc.name), w, h, nch, fc.type, values);

        // Starts out filled, so the check below shows that a successful load clears it.
        std::string error = "stale";
        // The deleter goes through the map's own DeleteThis. It needs no test for null, since
        // unique_ptr does not call it for an empty pointer.
        std::unique_ptr<BitmapMap, void (*)(BitmapMap*)> map(BitmapMap::Load(PathOf(fc.name), error),
                                                            [](BitmapMap* m) { m->DeleteThis(); });
        ASSERT_NE(map, nullptr) << error;
        EXPECT_TRUE(error.empty());
        EXPECT_EQ(map->Width(), w);
        EXPECT_EQ(map->Height(), h);
        EXPECT_EQ(map->FileChannels(), nch);
        EXPECT_EQ(map->HasAlpha(), nch == 4);
        EXPECT_EQ(map->PixelTypeName(), OIIO::TypeDesc(fc.type).c_str());
        ASSERT_NE(map->GetFileSpec(), nullptr);
        EXPECT_EQ(map->GetFileSpec()->metadata->TextAttribute("ImageDescription"), "tintrix test image");

        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const float* p = &stored[(static_cast<size_t>(y) * w + x) * nch];
                // A file without an alpha channel has to read as fully opaque.
                const AColor want(p[0], p[1], p[2], nch == 4 ? p[3] : 1.0f);
                // Row 0 of the file is the top of the picture, at the largest v. The centre is
                // computed both in single and in double precision, as callers do either.
                const float uf = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
                const float vf = 1.0f - (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
                const float ud = static_cast<float>((x + 0.5) / w);
                const float vd = static_cast<float>(1.0 - (y + 0.5) / h);
                // The two ways of computing a centre can differ in the last bit. Exact equality
                // for both means that a coordinate a rounding step off the centre must still give
                // the stored pixel and not a trace of its neighbour.
                EXPECT_EQ(Sample(*map, uf, vf), want) << x << "," << y;
                EXPECT_EQ(Sample(*map, ud, vd), want) << x << "," << y;
                EXPECT_EQ(map->Pixel(x, y), want);
                ShadeContext sc;
                sc.SetUVW(Point3(uf, vf, 0.0f));
                EXPECT_EQ(map->EvalMono(sc), Intens(want));
            }
        }
    }
}

TEST_F(BitmapMapTest, BlendsBilinearlyBetweenCentresAndWraps) {
    // Dyadic values keep every blend exact, so the expectations are exact too.
    const int w = 4, h = 2;
    std::vector<float> values(static_cast<size_t>(w) * h * 4);
    // Eighths from 0 to 1.25. Weights in quarters add only a few bits to them, well within what a
    // float holds.
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>((i * 5) % 11) / 8.0f;
    const std::string path = PathOf("blend.exr");
    const std::vector<float> px = WriteImage(path, w, h, 4, OIIO::TypeDesc::FLOAT, values);
    std::string error;
    std::unique_ptr<BitmapMap, void (*)(BitmapMap*)> map(BitmapMap::Load(path, error),
                                                        [](BitmapMap* m) { m->DeleteThis(); });
    ASSERT_NE(map, nullptr) << error;
    // Wraps the index as the map is expected to: column 4 becomes 0 and row 2 becomes 0. Adding
    // the size before the remainder would also turn -1 into the last one.
    auto at = [&](int x, int y) {
        const float* p = &px[(static_cast<size_t>((y + h) % h) * w + (x + w) % w) * 4];
        return AColor(p[0], p[1], p[2], p[3]);
    };
    auto mix = [](const AColor& a, const AColor& b, float t) {
        return AColor(a.r * (1.0f - t) + b.r * t, a.g * (1.0f - t) + b.g * t, a.b * (1.0f - t) + b.b * t,
                      a.a * (1.0f - t) + b.a * t);
    };
    struct Case {
        int x, y;      // the pixel whose centre the offsets start from
        float tx, ty;  // offsets towards x + 1 and y + 1, in pixels
    };
    const Case cases[] = {
        {0, 0, 0.5f, 0.0f},   // midway along a row
        {2, 0, 0.25f, 0.0f},
        {1, 0, 0.0f, 0.5f},   // midway down a column
        {1, 0, 0.5f, 0.5f},   // amid four pixels
        {3, 0, 0.5f, 0.0f},   // across the right edge to column 0
        {0, 1, 0.0f, 0.5f},   // across the bottom edge to row 0
        {3, 1, 0.75f, 0.25f}, // both at once
    };
    for (const Case& c : cases) {
        // For the last case u = 4.25 / 4 = 1.0625 and v = 1 - 1.75 / 2 = 0.125, so the sample lies
        // past the right edge and blends columns 3 and 0 with rows 1 and 0.
        const float u = (static_cast<float>(c.x) + 0.5f + c.tx) / static_cast<float>(w);
        const float v = 1.0f - (static_cast<float>(c.y) + 0.5f + c.ty) / static_cast<float>(h);
        // First along each of the two rows, then between them. ty counts downwards in the picture,
        // which is why v shrinks as it grows.
        const AColor want = mix(mix(at(c.x, c.y), at(c.x + 1, c.y), c.tx),
                                mix(at(c.x, c.y + 1), at(c.x + 1, c.y + 1), c.tx), c.ty);
        EXPECT_EQ(Sample(*map, u, v), want) << c.x << "," << c.y << " +" << c.tx << "," << c.ty;
    }
}

TEST_F(BitmapMapTest, RepeatsInUAndV) {
    const int w = 5, h = 3;
    std::vector<float> values(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i) / 7.0f;
    const std::string path = PathOf("tile.exr");
    // The returned values are not needed, because each sample is compared with another sample of
    // the same map.
    WriteImage(path, w, h, 3, OIIO::TypeDesc::FLOAT, values);
    std::string error;
    std::unique_ptr<BitmapMap, void (*)(BitmapMap*)> map(BitmapMap::Load(path, error),
                                                        [](BitmapMap* m) { m->DeleteThis(); });
    ASSERT_NE(map, nullptr) << error;
    // Few-bit values, so that shifting them by whole units is exact in single precision.
    const Point2 uvs[] = {{0.3125f, 0.71875f}, {0.0f, 0.0f}, {0.96875f, 0.5f}, {0.109375f, 0.890625f},
                          {0.5f, 0.03125f}};
    for (const Point2& p : uvs) {
        const AColor base = Sample(*map, p.x, p.y);
        EXPECT_EQ(Sample(*map, p.x + 1.0f, p.y), base) << p.x << "," << p.y;
        EXPECT_EQ(Sample(*map, p.x, p.y + 1.0f), base) << p.x << "," << p.y;
        // Moves the point below zero, where rounding towards zero would go wrong: 0.3125 - 2 =
        // -1.6875 has to be taken from its floor, -2, to give 0.3125 again.
        EXPECT_EQ(Sample(*map, p.x - 2.0f, p.y - 3.0f), base) << p.x << "," << p.y;
    }
}

TEST_F(BitmapMapTest, RowsGiveTheBitsOfSingleSamples) {
    const int w = 11, h = 6;
    std::vector<float> values(static_cast<size_t>(w) * h * 4);
    // Runs from -1 to 3 in sevenths, so negative values and values above 1 pass through both ways
    // of evaluation.
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>((i * 13) % 29) / 7.0f - 1.0f;
    const std::string path = PathOf("rows.exr");
    WriteImage(path, w, h, 4, OIIO::TypeDesc::FLOAT, values);
    std::string error;
    std::unique_ptr<BitmapMap, void (*)(BitmapMap*)> map(BitmapMap::Load(path, error), [](BitmapMap* m) { m->DeleteThis(); });
    ASSERT_NE(map, nullptr) << error;
    // Its own grid (copied straight from the pixels) and grids it must be sampled on, blended.
    for (const auto& [gw, gh] : {std::pair{w, h}, {2 * w + 1, h}, {w, 3}, {5, 17}}) {
        for (int y = 0; y < gh; ++y) {
            SpanScratch scratch;
            ShadeContext rowSc, one;
            SampleSpan span;
            span.width = gw;
            span.height = gh;
            span.y = y;
            // Each of the four grids is wider than 3, so the spans start at column 2 and show that
            // a row need not begin at 0. The narrowest, of 5 columns, still leaves 3 samples.
            span.x0 = gw > 3 ? 2 : 0;
            span.count = gw - span.x0;
            span.sc = &rowSc;
            span.scratch = &scratch;
            std::vector<AColor> row(static_cast<size_t>(span.count));
            std::vector<float> mono(static_cast<size_t>(span.count));
            // The interface comes as an untyped pointer, so the cast must name exactly the type
            // that I_SPANEVAL stands for.
            static_cast<ISpanEval*>(map->GetInterface(I_SPANEVAL))->EvalColorSpan(span, row.data());
            EvalMonoSpan(map.get(), span, mono.data());
            for (int i = 0; i < span.count; ++i) {
                // Sets up sample i of the span on a separate context, so the single evaluation
                // does not lean on the state the row left in its own.
                PrepareSample(one, span, i);
                const AColor want = map->EvalColor(one);
                // Comparing memory is stricter than ==, which would let 0 and -0 pass as the same.
                // The row form may be faster but must not change a single bit.
                ASSERT_EQ(std::memcmp(&row[static_cast<size_t>(i)], &want, sizeof want), 0) << gw << "x" << gh << " " << i << "," << y;
                const float wantMono = map->EvalMono(one);
                ASSERT_EQ(std::memcmp(&mono[static_cast<size_t>(i)], &wantMono, sizeof wantMono), 0);
            }
        }
    }
}

TEST_F(BitmapMapTest, CloneSharesTheImage) {
    const std::string path = PathOf("clone.png");
    WriteImage(path, 2, 2, 3, OIIO::TypeDesc::UINT8, std::vector<float>(12, 0.5f));
    std::string error;
    BitmapMap* map = BitmapMap::Load(path, error);
    ASSERT_NE(map, nullptr) << error;
    RemapDir remap;
    // CloneRef works on the general reference type, so the cast also checks that the copy is again
    // a bitmap map.
    auto* copy = dynamic_cast<BitmapMap*>(remap.CloneRef(map));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Path(), path);
    EXPECT_EQ(Sample(*copy, 0.25f, 0.75f), Sample(*map, 0.25f, 0.75f));
    // The original goes first. The copy must still answer afterwards, so the shared image may not
    // depend on the map that loaded it.
    map->DeleteThis();
    EXPECT_EQ(copy->Width(), 2);
    copy->DeleteThis();
}

TEST_F(BitmapMapTest, BadFilesGiveAnErrorNamingTheFile) {
    std::ofstream(PathOf("notes.png")) << "not a picture\n";
    std::ofstream(PathOf("notes.txt")) << "not a picture either\n";
    // Creating the stream and dropping it at once leaves a file of zero bytes.
    std::ofstream(PathOf("empty.exr"));
    fs::create_directories(PathOf("folder.png"));
    // A PNG whose pixels are all there but whose end chunk is not: a write cut short at the end.
    WriteImage(PathOf("whole.png"), 3, 2, 3, OIIO::TypeDesc::UINT8, std::vector<float>(18, 0.5f));
    fs::copy_file(PathOf("whole.png"), PathOf("no-end.png"));
    // The end chunk has no data and so takes 12 bytes: length, type and CRC. Cutting just these
    // leaves every pixel in place.
    fs::resize_file(PathOf("no-end.png"), fs::file_size(PathOf("whole.png")) - 12);
    // Opening a FIFO for reading normally waits for a writer, so a load that did not look at the
    // type first would hang here instead of failing. The link checks that the type is that of the
    // file it leads to.
    ASSERT_EQ(mkfifo(PathOf("fifo.png").c_str(), 0600), 0);
    fs::create_symlink(PathOf("fifo.png"), PathOf("link-to-fifo.png"));
    const struct {
        const char* name;
        const char* problem;
    } cases[] = {
        {"missing.exr", "no such file"},
        {"notes.png", "not an image"},
        {"notes.txt", "not an image"},
        {"empty.exr", "not an image"},
        {"folder.png", "is a folder"},
        {"no-end.png", "truncated"},
        {"fifo.png", "not a regular file"},
        {"link-to-fifo.png", "not a regular file"},
    };
    for (const auto& c : cases) {
        const std::string path = PathOf(c.name);
        std::string error;
        BitmapMap* map = BitmapMap::Load(path, error);
        EXPECT_EQ(map, nullptr) << c.name;
        if (map) map->DeleteThis();
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
        // The message must stay on one line, even where the image library's own text has several.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // The library keeps its last error until someone fetches it, so one left behind here would
    // turn up in a later, unrelated call.
    EXPECT_TRUE(OIIO::geterror().empty());
}

// The image files library is opened by the first read, which may come from several render threads
// at once (each test runs as a process of its own, so it is the first here).
TEST_F(BitmapMapTest, FirstReadsFromManyThreadsAtOnceShareOneLibrary) {
    const std::vector<float> values = {0.25f, 0.5f, 1.0f, 0.0f, 0.75f, 0.125f};
    const std::vector<float> png = WriteImage(PathOf("first.png"), 2, 1, 3, OIIO::TypeDesc::UINT16, values);
    const std::vector<float> exr = WriteImage(PathOf("first.exr"), 2, 1, 3, OIIO::TypeDesc::HALF, values);
    constexpr int kThreads = 8;
    // Holds every thread until all eight have arrived, so that their loads begin as close together
    // as possible.
    std::latch start(kThreads);
    // Sized in advance, with one element for each thread: no two threads write to the same place
    // and nothing is reallocated, so no lock is needed.
    std::vector<std::string> errors(kThreads);
    std::vector<AColor> firstPixel(kThreads);
    std::vector<std::thread> threads;
    // t is captured by value, because the loop goes on changing it while the threads run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            BitmapMap* map = BitmapMap::Load(PathOf(t % 2 ? "first.exr" : "first.png"), errors[t]);
            // The message is already in this thread's slot and is checked after the joins.
            if (!map) return;
            firstPixel[t] = map->Pixel(0, 0);
            map->DeleteThis();
        });
    // Joining makes the threads' writes visible here, so the results may be read only after this.
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(errors[t], "") << t;
        const std::vector<float>& stored = t % 2 ? exr : png;
        EXPECT_EQ(firstPixel[t], AColor(stored[0], stored[1], stored[2], 1.0f)) << t;
    }
    int loaded = 0;
    // Visits each shared object loaded in the process; returning 0 goes on to the next. The
    // callback has to be a plain function, so the lambda captures nothing and gets the counter
    // through the void pointer.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* count) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/libtximageio.so")) ++*static_cast<int*>(count);
            return 0;
        },
        &loaded);
    EXPECT_EQ(loaded, 1);
}

TEST_F(BitmapMapTest, FailedReplacementKeepsTheOldImage) {
    const std::string path = PathOf("keep.png");
    WriteImage(path, 1, 1, 3, OIIO::TypeDesc::UINT8, {1.0f, 0.0f, 0.0f});
    BitmapMap map;
    EXPECT_EQ(Sample(map, 0.5f, 0.5f), AColor(0.0f, 0.0f, 0.0f, 0.0f));  // no image yet
    std::string error;
    ASSERT_TRUE(map.SetFile(path, error)) << error;
    // A replacement that fails has to report through both the result and LastError, while path and
    // pixels stay those of the file loaded before.
    EXPECT_FALSE(map.SetFile(PathOf("gone.png"), error));
    EXPECT_FALSE(map.LastError().empty());
    EXPECT_EQ(map.Path(), path);
    EXPECT_EQ(Sample(map, 0.5f, 0.5f), AColor(1.0f, 0.0f, 0.0f, 1.0f));
}

}  // namespace

namespace {

struct MemoryCase {
    int width, height, channels;
};

// Holds no state of its own; the size and channel count come in as the parameter.
class BitmapFromPixels : public ::testing::TestWithParam<MemoryCase> {};

// Pixels in memory are kept as given, NaN and values beyond 0..1 included, and sampled at their
// centres as a file's would be; alpha is 1 without an alpha channel.
TEST_P(BitmapFromPixels, KeepsEveryValueAsGiven) {
    const MemoryCase c = GetParam();
    std::vector<float> pixels(static_cast<size_t>(c.width) * c.height * c.channels);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<float>(i) * 0.37f - 2.0f;
    // Index 1 is the green of the first pixel and exists even in the smallest case. Red stays an
    // ordinary number, which the comparison of the sampled colour relies on.
    pixels[1] = std::numeric_limits<float>::quiet_NaN();
    std::string error = "stale";
    std::unique_ptr<BitmapMap, void (*)(BitmapMap*)> map(
        BitmapMap::FromPixels(c.width, c.height, c.channels, pixels.data(), "array", error),
        [](BitmapMap* m) { if (m) m->DeleteMe(); });
    ASSERT_NE(map, nullptr) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(map->Width(), c.width);
    EXPECT_EQ(map->Height(), c.height);
    EXPECT_EQ(map->HasAlpha(), c.channels == 4);
    // Pixels from memory have no file behind them, so there is no file description to return.
    EXPECT_EQ(map->GetFileSpec(), nullptr);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const float* p = pixels.data() + (static_cast<size_t>(y) * c.width + x) * c.channels;
            const AColor got = map->Pixel(x, y);
            const float want[4] = {p[0], p[1], p[2], c.channels == 4 ? p[3] : 1.0f};
            const float have[4] = {got.r, got.g, got.b, got.a};
            // NaN is unequal to itself, so the stored bits are compared and not the numbers.
            for (int k = 0; k < 4; ++k) EXPECT_EQ(std::memcmp(&want[k], &have[k], sizeof(float)), 0) << x << "," << y << "," << k;
            ShadeContext sc;
            sc.SetUVW(Point3(static_cast<float>((x + 0.5) / c.width), static_cast<float>(1.0 - (y + 0.5) / c.height), 0.0f));
            const AColor sampled = map->EvalColor(sc);
            // Only red is compared, since == on the whole colour would fail at the pixel whose
            // green is NaN.
            EXPECT_EQ(sampled.r, got.r) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BitmapFromPixels,
                         ::testing::Values(MemoryCase{1, 1, 3}, MemoryCase{5, 3, 4}, MemoryCase{7, 2, 3}));

TEST(BitmapFromPixelsErrors, RefusesShapesThatAreNoImage) {
    const float pixel[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const struct {
        int w, h, ch;
    } bad[] = {{0, 1, 3}, {1, 0, 4}, {1, 1, 2}, {1, 1, 5}, {1 << 15, 1 << 14, 3}};
    // The last shape has 2^29 pixels while the array holds a single one, so it must be refused
    // from the numbers alone, before any pixel is read.
    for (const auto& b : bad) {
        std::string error;
        EXPECT_EQ(BitmapMap::FromPixels(b.w, b.h, b.ch, pixel, "array", error), nullptr);
        // rfind with position 0 tests for a prefix: the message has to begin with the name the
        // caller gave.
        EXPECT_EQ(error.rfind("array: ", 0), 0u) << error;
    }
}

}  // namespace

namespace {

struct ViewCase {
    int width, height, channels;
    bool bytes;  // one byte a value, turned into value / 255 by the view's converter
};

class BitmapOverPixels : public ::testing::TestWithParam<ViewCase> {};

// count is in single values, not pixels. The division is the same as the one that fills the float
// copy in the test, which matters because multiplying by 1 / 255 could differ in the last bit.
void ByteToFloat(const void* in, std::size_t count, float* out) {
    const auto* b = static_cast<const unsigned char*>(in);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<float>(b[i]) / 255.0f;
}

// Treats a NaN as equal to the same NaN and tells 0 from -0, which == on the numbers would do the
// other way round.
bool SameBits(const AColor& a, const AColor& b) { return std::memcmp(&a, &b, sizeof(AColor)) == 0; }

// A map over pixels where they lie answers, sample by sample, across runs of conversion and between
// pixel centres, exactly what a map over a copy of the same values as floats answers.
TEST_P(BitmapOverPixels, AnswersAsACopyOfTheSameValues) {
    const ViewCase c = GetParam();
    const std::size_t values = static_cast<std::size_t>(c.width) * c.height * c.channels;
    std::vector<unsigned char> bytes(values);
    std::vector<float> floats(values);
    for (std::size_t i = 0; i < values; ++i) {
        // 37 is odd, so 256 values in a row give 256 different bytes before the pattern repeats.
        bytes[i] = static_cast<unsigned char>(i * 37 % 256);
        floats[i] = c.bytes ? static_cast<float>(bytes[i]) / 255.0f : static_cast<float>(i) * 0.37f - 2.0f;
    }
    // Blue of the first pixel. Bytes cannot express NaN, so only the float layouts get one.
    if (!c.bytes) floats[2] = std::numeric_limits<float>::quiet_NaN();
    BitmapMap::PixelView view;
    view.channels = c.channels;
    // The cast gives both arms of the choice a common type, as a byte pointer and a float pointer
    // have none.
    view.pixels = c.bytes ? static_cast<const void*>(bytes.data()) : floats.data();
    view.valueBytes = c.bytes ? 1 : sizeof(float);
    // Floats are described without a converter; for bytes the map must call this to get its
    // values.
    view.toFloat = c.bytes ? ByteToFloat : nullptr;
    view.pixelType = c.bytes ? "uint8" : "float";
    std::string error;
    auto drop = [](BitmapMap* m) { if (m) m->DeleteMe(); };
    // The map reads the pixels where they lie, so the arrays must outlive it. They are declared
    // earlier and are therefore destroyed later.
    std::unique_ptr<BitmapMap, decltype(drop)> over(BitmapMap::OverPixels(c.width, c.height, view, "array", error), drop);
    ASSERT_NE(over, nullptr) << error;
    std::unique_ptr<BitmapMap, decltype(drop)> copy(
        BitmapMap::FromPixels(c.width, c.height, c.channels, floats.data(), "array", error), drop);
    ASSERT_NE(copy, nullptr) << error;
    EXPECT_EQ(over->HasAlpha(), c.channels == 4);
    EXPECT_EQ(over->PixelTypeName(), view.pixelType);

    ShadeContext sc;
    // One scratch serves both maps and all rows, so anything a call leaves in it must not affect
    // the next one.
    SpanScratch scratch;
    std::vector<AColor> rowOver(static_cast<std::size_t>(c.width)), rowCopy(rowOver.size());
    std::vector<float> monoOver(rowOver.size()), monoCopy(rowOver.size());
    for (int y = 0; y < c.height; ++y) {
        SampleSpan span;
        span.width = c.width;
        span.height = c.height;
        span.y = y;
        span.count = c.width;
        span.sc = &sc;
        span.scratch = &scratch;
        over->EvalColorSpan(span, rowOver.data());
        copy->EvalColorSpan(span, rowCopy.data());
        over->EvalMonoSpan(span, monoOver.data());
        copy->EvalMonoSpan(span, monoCopy.data());
        for (int x = 0; x < c.width; ++x) {
            ASSERT_TRUE(SameBits(rowOver[x], rowCopy[x])) << x << "," << y;
            ASSERT_EQ(std::memcmp(&monoOver[x], &monoCopy[x], sizeof(float)), 0) << x << "," << y;
            ASSERT_TRUE(SameBits(over->Pixel(x, y), copy->Pixel(x, y))) << x << "," << y;
            // Between centres the four neighbours are blended.
            sc.SetUVW(Point3(static_cast<float>((x + 0.8) / c.width), static_cast<float>(1.0 - (y + 0.3) / c.height), 0.0f));
            // The point lies 0.3 of a pixel right of the centre and 0.2 above it, so the last
            // column blends with the first and the top row with the bottom one.
            ASSERT_TRUE(SameBits(over->EvalColor(sc), copy->EvalColor(sc))) << x << "," << y;
        }
    }
}

// In the 1 by 1 picture each neighbour in a blend is the pixel itself. The wide ones make the
// conversion handle long rows: 513 pixels of 3 channels are 1539 values.
INSTANTIATE_TEST_SUITE_P(Layouts, BitmapOverPixels,
                         ::testing::Values(ViewCase{1, 1, 3, false}, ViewCase{5, 3, 4, false}, ViewCase{300, 3, 3, false},
                                           ViewCase{300, 2, 4, true}, ViewCase{513, 2, 3, true}));

TEST(BitmapOverPixelsErrors, RefusesShapesThatAreNoImage) {
    const float pixel[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const struct {
        int w, h, ch;
        const void* pixels;
    } bad[] = {{0, 1, 3, pixel}, {1, 0, 4, pixel}, {1, 1, 2, pixel}, {1, 1, 5, pixel}, {1 << 15, 1 << 14, 3, pixel},
               {1, 1, 4, nullptr}};
    for (const auto& b : bad) {
        // Only the pointer and the channel count are set. The last case has a valid shape and
        // fails on the null pointer alone.
        BitmapMap::PixelView view;
        view.pixels = b.pixels;
        view.channels = b.ch;
        std::string error;
        EXPECT_EQ(BitmapMap::OverPixels(b.w, b.h, view, "array", error), nullptr);
        EXPECT_EQ(error.rfind("array: ", 0), 0u) << error;
    }
}

}  // namespace
