// Saving and loading the Tintrix map, and maps that earlier versions of it stored.
#include <gtest/gtest.h>

#include <cstring>
#include "src/map/tintrix.h"
#include "tests/src/map/old_scene_writer.h"
#include "src/params/tintrix_params.h"
#include "platform/maps/constant_map.h"
#include "platform/maps/host_maps.h"
#include "tests/support/linked_module.h"

namespace {

// Loads go into the shared `roots` vector, which TearDown deletes. A test that loads more than one
// scene has to delete the roots itself between loads, because Load hands back the first entry.
class PersistenceTest : public ::testing::Test {
protected:
    // Runs once before the suite. The entry point comes first, then the host's maps and the
    // Tintrix class are registered, so that a scene can name them by class id and the loader can
    // create them.
    static void SetUpTestSuite() {
        AttachLinkedModule();
        RegisterHostMaps();
        ClassDirectory::Instance().Add(&GetTintrixDesc());
    }

    // Loads `bytes` and hands back its one map; the test owns the roots.
    Tintrix* Load(const std::vector<unsigned char>& bytes) {
        std::string error;
        // An EXPECT does not stop the test, so a failed load still returns to the caller. With no
        // root, or a root of another class, the result is null, and callers assert on it before
        // using the map.
        EXPECT_TRUE(LoadScene(bytes.data(), bytes.size(), roots, error)) << error;
        return roots.empty() ? nullptr : dynamic_cast<Tintrix*>(roots[0]);
    }
    void TearDown() override { DeleteSceneRoots(roots); }
    std::vector<ReferenceTarget*> roots;
};

TEST_F(PersistenceTest, SaveWritesTheBaseChunkThenTheVersion) {
    auto* map = new Tintrix(FALSE);
    ISave out;
    ASSERT_EQ(map->Save(&out), IO_OK);
    // The map can go now because the written bytes belong to `out`. `b` and `in` below both refer
    // to that buffer, so `out` has to outlive them.
    map->DeleteMe();
    const std::vector<unsigned char>& b = out.Buffer();
    ILoad in(b.data(), b.size());
    ASSERT_EQ(in.OpenChunk(), IO_OK);
    // The chunk ids are spelled as numbers rather than through the constants, so changing a
    // constant, and with it the file format, fails here.
    EXPECT_EQ(in.CurChunkID(), 0x4000);
    in.CloseChunk();
    ASSERT_EQ(in.OpenChunk(), IO_OK);
    EXPECT_EQ(in.CurChunkID(), 0x1000);
    unsigned char version[4];
    ASSERT_EQ(in.Remaining(), 4u);
    ASSERT_EQ(in.Read(version, 4, nullptr), IO_OK);
    // The version is stored low byte first: 0x01 + 0x02 * 256 = 513, the number the chunk order
    // test below writes as the current version. memcmp is used because the value contains zero
    // bytes.
    EXPECT_EQ(std::memcmp(version, "\x01\x02\x00\x00", 4), 0);
    in.CloseChunk();
    EXPECT_EQ(in.OpenChunk(), IO_END);
}

TEST_F(PersistenceTest, CurrentVersionStopsLoadingAtOnceAndRegistersOnlyTheConversion) {
    auto* saved = new Tintrix(FALSE);
    ISave out;
    ASSERT_EQ(saved->Save(&out), IO_OK);
    saved->DeleteMe();
    auto* map = new Tintrix(TRUE);
    ILoad in(out.Buffer().data(), out.Buffer().size());
    ASSERT_EQ(map->Load(&in), IO_OK);
    EXPECT_FALSE(map->loading);
    // The load leaves one callback waiting, to be run after the whole scene is read. No scene load
    // follows here, so it is dropped before the map is deleted.
    EXPECT_EQ(in.PendingPostLoadCallbacks(), 1u);
    in.DropPostLoadCallbacks();
    map->DeleteMe();
}

TEST_F(PersistenceTest, RoundTripKeepsParametersKeysAndMaps) {
    auto* map = new Tintrix(FALSE);
    // `pb` stays a reference into the original map, which is deleted only at the end of the test
    // so that both blocks can be compared value by value.
    IParamBlock2& pb = *map->paramBlock;
    pb.SetValue(tx_hsl_on, 0, 1);
    pb.SetValue(tx_alpha_chan, 0, 13);
    pb.SetValue(tx_brightness, 0, -12.5f);
    pb.SetValue(tx_src_color, 0, Color(0.1f, 0.2f, 0.3f));
    PB2Value a, b;
    a.f = 0.5f;
    b.f = 3.0f;
    pb.SetKeys(tx_gamma, {{0, a}, {1600, b}});
    // One map is put into two slots on purpose: a scene has to store it as one object and restore
    // both links to it.
    auto* shared = new ConstantMap(AColor(0.25f, 0.5f, 0.75f, 1.0f));
    map->SetSubTexmap(slot_src, new ConstantMap(AColor(1.0f, 0.5f, 0.0f, 0.5f)));
    map->SetSubTexmap(slot_red_gain, shared);
    map->SetSubTexmap(slot_hsl_light_gain, shared);
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(SaveScene({map}, bytes, error)) << error;

    Tintrix* back = Load(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->loading);
    IParamBlock2& q = *back->paramBlock;
    ParamBlockDesc2& desc = TintrixParamBlockDesc();
    for (int i = 0; i < desc.Count(); ++i) {
        const ParamDef& def = desc.paramdefs(i);
        // Map parameters live in the owner's references, not in the block, so they are checked
        // through the slots after this loop.
        if (def.type == TYPE_TEXMAP) continue;
        SCOPED_TRACE(def.int_name);
        EXPECT_EQ(q.GetConstant(def.id), pb.GetConstant(def.id));
        // The key counts have to match before the inner loop, which indexes both lists by the
        // count of the original.
        ASSERT_EQ(q.GetKeys(def.id).size(), pb.GetKeys(def.id).size());
        for (size_t k = 0; k < pb.GetKeys(def.id).size(); ++k) {
            EXPECT_EQ(q.GetKeys(def.id)[k].t, pb.GetKeys(def.id)[k].t);
            EXPECT_EQ(q.GetKeys(def.id)[k].v, pb.GetKeys(def.id)[k].v);
        }
    }
    auto* src = dynamic_cast<ConstantMap*>(back->GetSubTexmap(slot_src));
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src->GetColor(), AColor(1.0f, 0.5f, 0.0f, 0.5f));
    // Checked before the comparison below, since two empty slots would also compare equal.
    ASSERT_NE(back->GetSubTexmap(slot_red_gain), nullptr);
    EXPECT_EQ(back->GetSubTexmap(slot_red_gain), back->GetSubTexmap(slot_hsl_light_gain));
    // These are the 19 slots without 0 (source), 9 (red gain) and 18 (HSL light gain), the three
    // filled above.
    for (int k : {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17}) EXPECT_EQ(back->GetSubTexmap(k), nullptr);
    map->DeleteMe();
}

// The chunks an old map may carry, in the order given.
std::function<IOResult(ISave*, MtlBase*)> Chunks(std::vector<int> versionsAndBase) {
    // The list is captured by value because the writer is stored in the old map and runs later,
    // during SaveScene, when this function's argument is gone.
    return [versionsAndBase](ISave* s, MtlBase* self) {
        for (int v : versionsAndBase) {
            IOResult r = IO_OK;
            if (v == -1) r = WriteBaseChunk(s, self);
            else if (v == -2) {
                s->BeginChunk(0x2222);  // a chunk no version knows
                r = s->Write("junk", 4, nullptr);
                s->EndChunk();
            } else r = WriteVersionChunk(s, v);
            // The first failed write ends the chunk list and becomes the result of the map's Save.
            if (r != IO_OK) return r;
        }
        return IO_OK;
    };
}

// Negative markers cannot collide with the version numbers used in these tests. They must stay
// equal to the -1 and -2 that Chunks compares with.
constexpr int kBase = -1, kUnknown = -2;

TEST_F(PersistenceTest, LegacyBlockWithoutVersionComesBackInOldFileMode) {
    // Values left out here, such as 2, 3 and 4, keep what a new block of that layout holds. Each
    // value is passed with the type of its entry: floats up to 13, then ints, and a colour at 20.
    IParamBlock* legacy = MakeLegacyBlock([](IParamBlock& pb) {
        pb.SetValue(0, 25.0f);   // brightness
        pb.SetValue(1, 100.0f);  // contrast
        pb.SetValue(5, 80.0f);   // hsv_sat_gain
        pb.SetValue(7, 100.0f);
        pb.SetValue(9, 100.0f);
        pb.SetValue(11, 100.0f);
        pb.SetValue(13, 100.0f);
        pb.SetValue(14, 2);      // red_chan
        pb.SetValue(15, 1);
        pb.SetValue(16, 2);
        pb.SetValue(18, 1);      // pre_mono
        pb.SetValue(20, Color(0.0f, 0.5f, 1.0f));
    });
    // The block becomes reference 0 of the old map, which WriteOldScene deletes once the scene is
    // written, so `legacy` is not used after this call.
    Tintrix* map = Load(WriteOldScene(legacy, Chunks({kBase})));
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->paramBlock, nullptr);
    EXPECT_EQ(map->GetReference(0), map->paramBlock);
    IParamBlock2& pb = *map->paramBlock;
    EXPECT_EQ(pb.GetFloat(tx_brightness), 25.0f);
    EXPECT_EQ(pb.GetFloat(tx_hsv_sat_gain), 80.0f);
    EXPECT_EQ(pb.GetInt(tx_red_chan), 2);
    EXPECT_EQ(pb.GetInt(tx_alpha_chan), 8);  // not in the old layout: its default
    EXPECT_EQ(pb.GetInt(tx_pre_mono), 1);
    EXPECT_EQ(pb.GetColor(tx_src_color), Color(0.0f, 0.5f, 1.0f));
    EXPECT_EQ(pb.GetFloat(tx_gamma), 1.0f);
    // The scene carries no version chunk, and that is what marks it as an old file.
    EXPECT_EQ(pb.GetInt(tx_old_file_mode), 1);
    EXPECT_EQ(pb.GetInt(tx_pre_on), 1);
    // hsv_on and rgba_on are 0 in a new block, so a 1 shows that the conversion turned these
    // stages on. pre_on is 1 by default already.
    EXPECT_EQ(pb.GetInt(tx_hsv_on), 1);
    EXPECT_EQ(pb.GetInt(tx_rgba_on), 1);
    EXPECT_EQ(pb.GetInt(tx_hsl_on), 0);
    EXPECT_EQ(pb.GetInt(tx_post_on), 0);
    EXPECT_FALSE(map->loading);
    // And it evaluates on the legacy path.
    Interval iv = FOREVER;
    // Update has to come before EvalColor: it reads the parameters for time 0 into the map's
    // state.
    map->Update(0, iv);
    ShadeContext sc;
    AColor c = map->EvalColor(sc);
    EXPECT_EQ(c.a, 1.0f);
    EXPECT_EQ(c.r, c.g);  // mono: a grey
}

// The values of a version-1 block as maps of that version stored them, by their index in the block:
// the type each was written with and the parameter of the current block that takes it over.
struct StoredValue {
    ParamType type;
    ParamID takenBy;
};
// Entry i describes value i of the block, so the order is the file format. Values 0 to 13 are
// floats, 14 to 16 channels, 17 to 19 switches and 20 the colour.
constexpr StoredValue kVersion1Values[21] = {
    {TYPE_FLOAT, tx_brightness},  {TYPE_FLOAT, tx_contrast},   {TYPE_FLOAT, tx_hsv_hue_off},
    {TYPE_FLOAT, tx_hsv_hue_gain}, {TYPE_FLOAT, tx_hsv_sat_off}, {TYPE_FLOAT, tx_hsv_sat_gain},
    {TYPE_FLOAT, tx_hsv_val_off}, {TYPE_FLOAT, tx_hsv_val_gain}, {TYPE_FLOAT, tx_red_off},
    {TYPE_FLOAT, tx_red_gain},    {TYPE_FLOAT, tx_green_off},  {TYPE_FLOAT, tx_green_gain},
    {TYPE_FLOAT, tx_blue_off},    {TYPE_FLOAT, tx_blue_gain},  {TYPE_INT, tx_red_chan},
    {TYPE_INT, tx_green_chan},    {TYPE_INT, tx_blue_chan},    {TYPE_BOOL, tx_pre_invert},
    {TYPE_BOOL, tx_pre_mono},     {TYPE_BOOL, tx_unused_19},   {TYPE_RGBA, tx_src_color},
};

// Every stored value reaches its own parameter: each float, channel and the colour differs from
// every other value and from its parameter's default, and the switches are tried on one at a time.
TEST_F(PersistenceTest, EveryValueOfALegacyBlockReachesItsParameter) {
    ParamBlockDescID stored[21];
    // The layout is built from the table above instead of legacyLayoutV1, so the types written do
    // not follow a change to that layout.
    for (int i = 0; i < 21; ++i) stored[i] = {kVersion1Values[i].type, nullptr, FALSE, static_cast<DWORD>(i)};
    for (int on = 0; on < 3; ++on) {
        SCOPED_TRACE(testing::Message() << "switch on: value " << 17 + on);
        // Gives 0.5 for value 0, 15.5 for value 5 and 39.5 for value 13. All are exact in a float,
        // so they can be compared with EXPECT_EQ after the round trip.
        auto floatAt = [](int i) { return 0.5f + 3.0f * static_cast<float>(i); };
        auto intAt = [on](int i) { return i - 9 + 3 * on; };  // channels 5 to 13, none a default
        // In the pass with `on` = 1 only value 18 is set. Two switches that were swapped would
        // therefore show up, which setting all three at once would hide.
        auto boolAt = [on](int i) { return i - 17 == on ? 1 : 0; };
        const Color colour(0.25f, 0.625f, 0.875f);
        IParamBlock* legacy = CreateParameterBlock(stored, 21, 1);
        for (int i = 0; i < 21; ++i) {
            switch (kVersion1Values[i].type) {
            case TYPE_FLOAT: legacy->SetValue(i, floatAt(i)); break;
            case TYPE_INT: legacy->SetValue(i, intAt(i)); break;
            case TYPE_BOOL: legacy->SetValue(i, boolAt(i)); break;
            default: legacy->SetValue(i, colour); break;
            }
        }
        Tintrix* map = Load(WriteOldScene(legacy, Chunks({kBase})));
        ASSERT_NE(map, nullptr);
        IParamBlock2& pb = *map->paramBlock;
        for (int i = 0; i < 21; ++i) {
            SCOPED_TRACE(testing::Message() << "stored value " << i);
            const ParamID id = kVersion1Values[i].takenBy;
            switch (kVersion1Values[i].type) {
            case TYPE_FLOAT: EXPECT_EQ(pb.GetFloat(id), floatAt(i)); break;
            case TYPE_INT: EXPECT_EQ(pb.GetInt(id), intAt(i)); break;
            case TYPE_BOOL: EXPECT_EQ(pb.GetInt(id), boolAt(i)); break;
            default: EXPECT_EQ(pb.GetColor(id), colour); break;
            }
        }
        // The next pass reads roots[0] again, so the map of this pass has to be gone before the
        // next load.
        DeleteSceneRoots(roots);
    }
}

TEST_F(PersistenceTest, OtherVersionsChangeNoParameter) {
    // 512 is one below the current 513. The old map gets a block of the current kind here, and the
    // version is placed both after and before the base chunk.
    for (auto layout : {std::vector<int>{kBase, 512}, std::vector<int>{512, kUnknown, kBase}}) {
        Tintrix* map = Load(WriteOldScene(nullptr, Chunks(layout)));
        ASSERT_NE(map, nullptr);
        // A version chunk that is present, even with another number, keeps the old-file conversion
        // off, so both switches stay at their default of 0.
        EXPECT_EQ(map->paramBlock->GetInt(tx_old_file_mode), 0);
        EXPECT_EQ(map->paramBlock->GetInt(tx_hsv_on), 0);
        EXPECT_FALSE(map->loading);
        DeleteSceneRoots(roots);
    }
}

TEST_F(PersistenceTest, ChunkOrderAndUnknownChunksDoNotMatter) {
    // The current version comes first, so loading is already marked finished while two more chunks
    // still have to be read.
    Tintrix* map = Load(WriteOldScene(nullptr, Chunks({513, kUnknown, kBase})));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->paramBlock->GetInt(tx_old_file_mode), 0);
    EXPECT_FALSE(map->loading);
    DeleteSceneRoots(roots);
    map = Load(WriteOldScene(nullptr, Chunks({kUnknown, kBase})));  // no version at all
    ASSERT_NE(map, nullptr);
    // The block is of the current kind here, so it is the missing version and not a legacy block
    // that turns old file mode on.
    EXPECT_EQ(map->paramBlock->GetInt(tx_old_file_mode), 1);
}

TEST_F(PersistenceTest, AFailedReadRegistersNothingAndKeepsLoading) {
    // A version chunk two bytes short.
    ISave out;
    out.BeginChunk(0x1000);
    out.Write("\x01\x02", 2, nullptr);
    out.EndChunk();
    auto* map = new Tintrix(TRUE);
    ILoad in(out.Buffer().data(), out.Buffer().size());
    // Load asks for four version bytes and the chunk holds two, so the error has to come back to
    // the caller.
    EXPECT_NE(map->Load(&in), IO_OK);
    EXPECT_TRUE(map->loading);
    // Without a callback, no conversion can later run on a half-read map.
    EXPECT_EQ(in.PendingPostLoadCallbacks(), 0u);
    map->DeleteMe();
}

TEST_F(PersistenceTest, DamagedChunksFailTheLoadInsteadOfPassingForAnOldFile) {
    ISave out;
    out.BeginChunk(0x4000);
    out.EndChunk();
    std::vector<unsigned char> bytes = out.Buffer();
    // A second chunk header whose length points past the end of the data.
    const unsigned char bad[] = {0x00, 0x10, 0xFF, 0x00, 0x00, 0x00};
    // The header reads, low byte first, as id 0x1000 and length 255, with nothing behind it.
    bytes.insert(bytes.end(), bad, bad + sizeof bad);
    auto* map = new Tintrix(TRUE);
    ILoad in(bytes.data(), bytes.size());
    // If the broken header passed for the normal end of the chunks, the map would look like a file
    // without a version and be converted. The block's old_file_mode below shows that it was not.
    EXPECT_NE(map->Load(&in), IO_OK);
    EXPECT_TRUE(map->loading);
    EXPECT_EQ(in.PendingPostLoadCallbacks(), 0u);
    EXPECT_EQ(map->paramBlock->GetInt(tx_old_file_mode), 0);
    map->DeleteMe();
}

}  // namespace
