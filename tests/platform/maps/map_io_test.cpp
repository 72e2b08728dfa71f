// Saving and loading the host's own maps: each comes back as it was, and damaged data is refused.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/maps/bitmap_map.h"
#include "platform/maps/constant_map.h"
#include "platform/maps/host_maps.h"
#include "platform/maps/map_io.h"
#include "platform/maps/procedural_maps.h"
#include "tests/support/temp_folder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A failed save is recorded as a test failure but does not stop the test, so the caller still gets
// whatever bytes the buffer holds.
Bytes SaveMap(Texmap& map) {
    ISave s;
    EXPECT_EQ(map.Save(&s), IO_OK) << s.Error();
    return s.Buffer();
}

// A map of `desc`'s class read from `data`, as a scene loader makes it; null when Load fails.
Texmap* LoadMap(ClassDesc* desc, const Bytes& data, IOResult* result = nullptr) {
    // Create hands back an untyped pointer, so the cast is right only for a descriptor whose class
    // is a texture map; nothing here checks that.
    auto* map = static_cast<Texmap*>(desc->Create(TRUE));
    ILoad l(data.data(), data.size());
    const IOResult r = map->Load(&l);
    // The result is handed out before the failure branch, so a caller can tell the code of a
    // refused load even though it gets no map.
    if (result) *result = r;
    if (r != IO_OK) {
        // A map whose Load failed is released here. The caller therefore owns a map only when the
        // return is not null, and lets it go with DeleteThis.
        map->DeleteThis();
        return nullptr;
    }
    return map;
}

// The framing the maps write, with the parameter chunk's bytes given by the caller.
Bytes Framed(const std::function<void(ISave*)>& params, bool withBase = true) {
    ISave s;
    // Leaving out the base chunk gives a bare parameter chunk, which can be appended to a complete
    // stream to make one with two parameter chunks.
    if (withBase) {
        s.BeginChunk(kHostMapBaseChunk);
        s.EndChunk();
    }
    s.BeginChunk(kHostMapParamsChunk);
    params(&s);
    s.EndChunk();
    EXPECT_FALSE(s.Failed()) << s.Error();
    return s.Buffer();
}

std::vector<Point2> Grid() {
    std::vector<Point2> uvs;
    for (int i = -3; i <= 12; ++i)
        for (int j = -3; j <= 12; ++j) uvs.emplace_back(static_cast<float>(i) * 0.0913f, static_cast<float>(j) * 0.1177f);
    return uvs;
}

// Only the texture coordinates are set. The rest of the context stays as constructed, so two maps
// sampled at the same point are asked exactly the same question.
AColor Sample(Texmap& map, Point2 p) {
    ShadeContext sc;
    sc.SetUVW(Point3(p.x, p.y, 0.0f));
    return map.EvalColor(sc);
}

class MapPersistence : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp runs before each test of the fixture, so registration is repeated within one
        // process and has to bear that.
        RegisterHostMaps();
        imagePath_ = folder_.PathOf("swatch.png");
        // Two by two RGBA pixels with alphas 200, 255, 0 and 128, so opaque, clear and partly
        // covered pixels all occur.
        const unsigned char px[] = {10, 20, 30, 200, 40, 50, 60, 255, 70, 80, 90, 0, 100, 110, 120, 128};
        OIIO::ImageSpec spec(2, 2, 4, OIIO::TypeDesc::UINT8);
        // Tells the writer that the colours are not multiplied by alpha. Without it the values
        // would be taken as premultiplied and converted on writing, which matters most for the
        // pixel with alpha 0.
        spec.attribute("oiio:UnassociatedAlpha", 1);
        auto out = OIIO::ImageOutput::create(imagePath_);
        // The order counts: the file is complete only after close. A failure here is fatal in
        // SetUp, so the test body does not run without its image.
        ASSERT_TRUE(out && out->open(imagePath_, spec) && out->write_image(OIIO::TypeDesc::UINT8, px) && out->close());
    }
    TempFolder folder_{"tintrix_maps_io"};
    std::string imagePath_;
};

TEST_F(MapPersistence, EveryMapComesBackTheSame) {
    // One component is negative and one is above 1, so clamping to 0..1 on the way out or in would
    // change the samples.
    ConstantMap constant(AColor(0.1f, -2.0f, 7.5f, 0.25f));
    CheckerMap checker;
    checker.SetChecks(9);
    checker.SetColor(0, AColor(0.3f, 0.2f, 0.1f, 1.0f));
    checker.SetColor(1, AColor(0.6f, 0.7f, 0.8f, 0.5f));
    GradientMap gradient;
    gradient.SetAxis(GradientMap::kAlongV);
    NoiseMap noise;
    noise.SetScale(11.25f);
    // This seed has its top bit set, so it does not fit a signed 32-bit integer and must travel as
    // an unsigned one.
    noise.SetSeed(0xDEADBEEFu);
    std::string error;
    BitmapMap* bitmap = BitmapMap::Load(imagePath_, error);
    ASSERT_NE(bitmap, nullptr) << error;
    BitmapMap emptyBitmap;

    // The bitmap without an image belongs in the list too: having nothing to show is a valid state
    // that must save and load with IO_OK.
    Texmap* maps[] = {&constant, &checker, &gradient, &noise, bitmap, &emptyBitmap};
    for (Texmap* map : maps) {
        map->SetName("Saved map");
        map->SetGBufferID(6);
        // The class is looked up by its ID in the directory, which works only because SetUp has
        // registered the maps.
        ClassDesc* desc = ClassDirectory::Instance().Find(TEXMAP_CLASS_ID, map->ClassID());
        ASSERT_NE(desc, nullptr);
        IOResult r = IO_ERROR;
        Texmap* back = LoadMap(desc, SaveMap(*map), &r);
        ASSERT_NE(back, nullptr) << desc->ClassName() << " " << r;
        EXPECT_EQ(back->GetName(), "Saved map");
        EXPECT_EQ(back->GetGBufferID(), 6);
        // The colours are compared exactly, with no tolerance, so parameters must not be rounded
        // on the way through the stream.
        for (const Point2& p : Grid()) EXPECT_EQ(Sample(*back, p), Sample(*map, p)) << desc->ClassName();
        back->DeleteThis();
    }
    bitmap->DeleteThis();
}

TEST_F(MapPersistence, MalformedDataIsRejected) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string missing = folder_.PathOf("gone.exr");
    struct Case {
        const char* what;
        ClassDesc* desc;
        Bytes data;
    };
    // Makes a parameter chunk of one number and nothing else. It serves both the axis out of range
    // and the path length of 0xFFFFFFF0, which no path bytes follow.
    auto u32 = [](std::uint32_t v) { return [v](ISave* s) { WriteU32(s, v); }; };
    const Case cases[] = {
        {"no parameter chunk", GetConstantMapDesc(), [] {
             // Built by hand, because Framed always writes a parameter chunk and this case needs a
             // stream with the base chunk alone.
             ISave s;
             s.BeginChunk(kHostMapBaseChunk);
             s.EndChunk();
             return s.Buffer();
         }()},
        {"short colour", GetConstantMapDesc(), Framed([](ISave* s) { WriteF32(s, 1.0f); })},
        {"bytes left over", GetGradientMapDesc(), Framed([](ISave* s) { WriteU32(s, 0); WriteU16(s, 1); })},
        {"two parameter chunks", GetGradientMapDesc(), [] {
             Bytes a = Framed([](ISave* s) { WriteU32(s, 0); });
             // The second piece leaves out the base chunk, so that only the parameter chunk is
             // repeated.
             Bytes b = Framed([](ISave* s) { WriteU32(s, 1); }, false);
             a.insert(a.end(), b.begin(), b.end());
             return a;
         }()},
        {"gradient axis 2", GetGradientMapDesc(), Framed(u32(2))},
        {"no checks", GetCheckerMapDesc(), Framed([](ISave* s) {
             // The count of 0 is followed by eight floats, enough for two RGBA colours, so the
             // case turns on the count and not on a chunk that ends early.
             WriteU32(s, 0);
             for (int i = 0; i < 8; ++i) WriteF32(s, 0.5f);
         })},
        {"noise scale NaN", GetNoiseMapDesc(), Framed([nan](ISave* s) { WriteF32(s, nan); WriteU32(s, 1); })},
        {"noise scale 0", GetNoiseMapDesc(), Framed([](ISave* s) { WriteF32(s, 0.0f); WriteU32(s, 1); })},
        {"path longer than its chunk", GetBitmapMapDesc(), Framed([](ISave* s) {
             // The length promises 100 bytes but only 3 follow in the chunk, so the reader has to
             // hold the length against what is really there.
             WriteU32(s, 100);
             ULONG n = 0;
             s->Write("abc", 3, &n);
         })},
        {"huge path length", GetBitmapMapDesc(), Framed(u32(0xFFFFFFF0u))},
        {"missing image file", GetBitmapMapDesc(), Framed([&missing](ISave* s) {
             // Length and bytes agree here; the load must fail because no file stands at that
             // path.
             WriteU32(s, static_cast<std::uint32_t>(missing.size()));
             ULONG n = 0;
             s->Write(missing.data(), static_cast<ULONG>(missing.size()), &n);
         })},
    };
    for (const Case& c : cases) {
        // Starts as IO_OK so that the check below passes only if the load itself reported
        // IO_ERROR.
        IOResult r = IO_OK;
        EXPECT_EQ(LoadMap(c.desc, c.data, &r), nullptr) << c.what;
        EXPECT_EQ(r, IO_ERROR) << c.what;
    }

    // Every cut of a sound stream fails cleanly.
    CheckerMap checker;
    const Bytes whole = SaveMap(checker);
    // The cuts run from no bytes at all to one byte short of the whole. Some fall inside a chunk
    // header, others inside the data, and one right after the base chunk.
    for (size_t len = 0; len < whole.size(); ++len) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(len));
        EXPECT_EQ(LoadMap(GetCheckerMapDesc(), cut), nullptr) << len;
    }
}

TEST_F(MapPersistence, BitmapTellsWhyItCouldNotReload) {
    const std::string missing = folder_.PathOf("gone.exr");
    const Bytes data = Framed([&missing](ISave* s) {
        WriteU32(s, static_cast<std::uint32_t>(missing.size()));
        ULONG n = 0;
        s->Write(missing.data(), static_cast<ULONG>(missing.size()), &n);
    });
    // Loaded directly and not through LoadMap, which would delete the failed map and its error
    // text with it.
    BitmapMap map;
    ILoad l(data.data(), data.size());
    EXPECT_EQ(map.Load(&l), IO_ERROR);
    // Only the path has to appear in the message; the rest of its wording is free.
    EXPECT_NE(map.LastError().find(missing), std::string::npos) << map.LastError();
}

TEST_F(MapPersistence, ChunksOfALaterVersionAreSkipped) {
    NoiseMap noise;
    noise.SetSeed(42u);
    Bytes data = SaveMap(noise);
    ISave extra;
    // An ID that the noise map does not write, put after its own chunks. The loader must step over
    // the whole chunk and still return IO_OK.
    extra.BeginChunk(0x7001);
    WriteU32(&extra, 5);
    extra.EndChunk();
    data.insert(data.end(), extra.Buffer().begin(), extra.Buffer().end());
    Texmap* back = LoadMap(GetNoiseMapDesc(), data);
    ASSERT_NE(back, nullptr);
    // The seed shows that skipping the extra chunk did not disturb the parameters read before it.
    EXPECT_EQ(static_cast<NoiseMap*>(back)->GetSeed(), 42u);
    back->DeleteThis();
}

}  // namespace
