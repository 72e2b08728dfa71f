// Scene files, parameter blocks in them, and the conversion of legacy blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include "platform/stream/pblock_io.h"
#include "tests/platform/stream/test_classes.h"
#include "tests/support/temp_folder.h"

using namespace streamtest;

namespace {

using Bytes = std::vector<unsigned char>;

// Every test must leave no test object alive; the sanitizer build checks the platform's own.
class Scene : public ::testing::Test {
protected:
    // The live counters outlast a single test, so an object left over here would also upset the
    // counts checked in the tests that follow. A count below zero, from an object freed twice,
    // fails as well.
    void TearDown() override {
        EXPECT_EQ(TestMap::live, 0);
        EXPECT_EQ(TestNode::live, 0);
    }
};

// Compares bit patterns because == is wrong for the odd floats used below: NaN never equals
// itself, while -0.0f equals 0.0f although their bits differ.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }

// ---- raw scene bytes, for data that SaveScene would never write

Bytes U16(unsigned v) { return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)}; }
// Low byte first whatever the machine's own byte order: 0x5410 becomes 10 54 00 00. A negative
// index cast to unsigned keeps its two's complement form, so -1 becomes FF FF FF FF.
Bytes U32(std::uint32_t v) {
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 24)};
}
// Goes through the bits of the float, so 1.0f (0x3F800000) is written as 00 00 80 3F. The memcpy
// avoids reading a float through an integer pointer, which the language does not allow.
Bytes F32(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return U32(u);
}
// Joins the parts in order and adds no padding or lengths, so the offsets expected in the error
// messages can be summed from the sizes of the parts.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// A chunk is a two-byte id, a four-byte length and the content. The length counts the six header
// bytes too, so four bytes of content give a length of 10. The flag that tells a chunk of chunks
// from a chunk of bytes shares the length field, which is why it is ORed in.
Bytes Chunk(unsigned id, const Bytes& content, bool holdsChunks) {
    std::uint32_t len = static_cast<std::uint32_t>(content.size() + 6) | (holdsChunks ? kChunkHoldsChunks : 0u);
    return Cat({U16(id), U32(len), content});
}
Bytes Leaf(unsigned id, const Bytes& content) { return Chunk(id, content, false); }
// An empty list is written without the flag, so an object given no data gets a plain six-byte data
// chunk.
Bytes List(unsigned id, const Bytes& content) { return Chunk(id, content, !content.empty()); }

// Takes exactly four characters of the magic and leaves out the terminating zero, so a caller must
// pass at least four. The whole chunk is 14 bytes, which puts the first object at byte 14. The
// refusal cases pass another magic or version.
Bytes Header(const char* magic = "TXSC", std::uint32_t version = kSceneFormatVersion) {
    return Leaf(0x5400, Cat({Bytes(magic, magic + 4), U32(version)}));
}
// An object is a list of three chunks in this order: its class (super class and both halves of the
// class id), its references, and its own data. A reference is the position of another object in
// the file, counted from 0, and -1 stands for no reference. Nothing is checked here, so a test can
// write references that lead nowhere.
Bytes Object(SClass_ID super, Class_ID cid, std::vector<int> refs, const Bytes& data = {}) {
    Bytes r;
    for (int v : refs) r = Cat({r, U32(static_cast<std::uint32_t>(v))});
    return List(0x5410, Cat({Leaf(0x0001, Cat({U32(super), U32(cid.PartA()), U32(cid.PartB())})), Leaf(0x0002, r),
                             List(0x0003, data)}));
}
// Roots are object positions like the references, and are written unchecked, so a test can name a
// missing object or the same one twice.
Bytes Roots(std::vector<int> roots) {
    Bytes r;
    for (int v : roots) r = Cat({r, U32(static_cast<std::uint32_t>(v))});
    return Leaf(0x5420, r);
}
// A well-formed TestNode has three references; a case that passes two does so to be refused.
Bytes Node(std::vector<int> refs, const Bytes& data = {}) { return Object(REF_TARGET_CLASS_ID, kTestNodeID, refs, data); }
// A TestMap has two references: 0 must be its parameter block and 1 is its sub-map, which may be
// -1. So Map({1, -1}) needs a block as object 1 of the scene.
Bytes Map(std::vector<int> refs, const Bytes& data = {}) { return Object(TEXMAP_CLASS_ID, kTestMapID, refs, data); }
const Class_ID kBlock2ID(0x56EB2B58, 0x5ED32F1D);
// The block's data begins with a head that names the owner's class and the block's id within it,
// and the parameters follow. Owner and id are arguments so that a case can name a class or a block
// that does not exist. The block is an object of its own, with no references.
Bytes Block2(const Bytes& params, Class_ID owner = kTestMapID, unsigned blockId = 0) {
    Bytes head = Leaf(0x0200, Cat({U32(TEXMAP_CLASS_ID), U32(owner.PartA()), U32(owner.PartB()), U16(blockId)}));
    return Object(PARAMETER_BLOCK2_CLASS_ID, kBlock2ID, {}, Cat({head, params}));
}
// Writes id, type, constant value, key count and keys, in that order. The count is separate from
// the key bytes so that a case can claim keys that are not there. The value must have the size its
// type calls for, since no length is stored for it.
Bytes Param(ParamID id, std::uint32_t type, const Bytes& value, std::uint32_t nkeys = 0, const Bytes& keys = {}) {
    return Leaf(0x0210, Cat({U16(static_cast<unsigned>(id)), U32(type), value, U32(nkeys), keys}));
}
// A legacy block stores its version in one chunk and then a chunk for its parameter, which has no
// id: here a single float of 1.0 without keys.
Bytes Legacy(std::uint32_t version) {
    return Object(PARAMETER_BLOCK_CLASS_ID, IParamBlock::kClassID, {},
                  Cat({Leaf(0x0300, U32(version)), Leaf(0x0310, Cat({U32(TYPE_FLOAT), F32(1.0f), U32(0)}))}));
}
// Gives depth + 1 chunks, one inside the other: Nest(id, 2) is a list holding a list holding an
// empty leaf.
Bytes Nest(unsigned id, int depth) { return depth == 0 ? Leaf(id, {}) : List(id, Nest(id, depth - 1)); }
// The order of the objects sets their numbers, which the references and roots use: the first is
// object 0. The roots chunk comes last.
Bytes SceneOf(std::initializer_list<Bytes> objects, std::vector<int> roots) {
    Bytes body = Header();
    for (const Bytes& o : objects) body = Cat({body, o});
    return Cat({body, Roots(roots)});
}

// Shows that the byte helpers write what the loader accepts. Without this, the refusals in the
// next test could come from a mistake in the helpers and not from the fault each case plants.
TEST_F(Scene, HandMadeSceneLoads) {
    Bytes data = SceneOf({Map({1, -1}, Leaf(kNoteChunk, U32(9))), Block2(Param(kAmount, TYPE_FLOAT, F32(0.5f)))}, {0});
    std::vector<ReferenceTarget*> roots;
    std::string error;
    ASSERT_TRUE(LoadScene(data.data(), data.size(), roots, error)) << error;
    ASSERT_EQ(roots.size(), 1u);
    auto* m = dynamic_cast<TestMap*>(roots[0]);
    ASSERT_TRUE(m && m->Block());
    EXPECT_EQ(m->note, 9);
    EXPECT_EQ(m->Block()->GetFloat(kAmount), 0.5f);
    EXPECT_EQ(m->Block()->GetInt(kCount), 3) << "not stored: keeps its default";
    DeleteSceneRoots(roots);
}

TEST_F(Scene, BadInputIsRefusedWithAClearError) {
    // 124 bytes: the header takes 0 to 13, the map 14 to 57, the block 58 to 113 and the roots
    // chunk 114 to 123. The offsets in the messages below rest on this layout.
    Bytes good = SceneOf({Map({1, -1}), Block2({})}, {0});
    // Leaves 121 bytes: the roots chunk at 114 still has its whole header, but its length of 10
    // would end at 124.
    Bytes truncated(good.begin(), good.end() - 3);
    // Leaves 119 bytes, so only five of the six header bytes of the roots chunk remain and its
    // length cannot be read.
    Bytes cutInHeader(good.begin(), good.end() - 5);
    Bytes pastParent = good;
    // Byte 14 starts object 0, six bytes of header follow, and two more skip the id of the class
    // chunk. This is the low byte of its length, 18 before the change; 20 + 200 then lies far past
    // the object's end at 58.
    pastParent[14 + 6 + 2] = 200;  // the class chunk of object 0 claims 200 bytes
    Bytes chain = Header();
    // Makes one node more than the limit, each naming the next, and the last names none. With a
    // limit of 1000 that is 1001 objects, the shortest chain that is too deep.
    for (int i = 0; i <= kMaxReferenceDepth; ++i) chain = Cat({chain, Node({i < kMaxReferenceDepth ? i + 1 : -1, -1, -1})});
    chain = Cat({chain, Roots({0})});

    // The message is a part of the expected error, not the whole of it, so a case can leave out
    // details such as an offset.
    struct Case {
        const char* name;
        Bytes data;
        const char* message;
    };
    // Apart from its planted fault a case is kept as well formed as it can be, since the loader
    // reports one error and another fault could hide the one meant. The huge key count is chosen
    // for its product: 0x40000000 keys of 8 bytes are 2^33 bytes, which is 0 in 32 bits and would
    // then match the 0 bytes left in the chunk. The two cases with a class chunk of twelve zero
    // bytes are refused for the shape of another chunk, before the class is looked up.
    const std::vector<Case> cases = {
        {"empty", {}, "not a scene file: it does not begin with a scene header"},
        {"wrong magic", Cat({Header("TXSD"), Roots({})}), "not a scene file: wrong magic"},
        {"newer format", Cat({Header("TXSC", 2), Roots({})}), "scene format version 2 is not supported"},
        {"truncated", truncated, "chunk 0x5420 at byte 114: length 10 runs past the end of its parent at byte 121"},
        {"truncated in a header", cutInHeader, "truncated chunk header at byte 114: 5 bytes left of 6"},
        {"length past its parent", pastParent, "object 0: chunk 0x0001 at byte 20: length 200 runs past the end of its parent"},
        {"nested too deep", SceneOf({Node({-1, -1, -1}, Nest(kTreeChunk, 70))}, {0}),
         "object 0 (TestNode): its data could not be read: chunk 0x0201 at byte"},
        {"reference outside the file", SceneOf({Node({5, -1, -1})}, {0}),
         "object 0: reference 0 names object 5, but the scene has 1 objects"},
        {"negative reference", SceneOf({Node({-7, -1, -1})}, {0}), "reference 0 names object -7"},
        {"root outside the file", SceneOf({Node({-1, -1, -1})}, {3}), "root 0 names object 3"},
        {"reference cycle", SceneOf({Node({1, -1, -1}), Node({-1, 0, -1})}, {0}), "reference cycle"},
        {"self reference", SceneOf({Node({-1, -1, 0})}, {0}), "reference cycle"},
        {"references too deep", chain, "references chain deeper than 1000 objects"},
        {"unknown class", SceneOf({Object(REF_TARGET_CLASS_ID, Class_ID(1, 2), {})}, {0}),
         "object 0: unknown class (super class 0xA00, class id 0x1:0x2)"},
        {"block of an unknown owner", SceneOf({Map({1, -1}), Block2({}, Class_ID(3, 4))}, {0}),
         "object 1: parameter block of an unknown class"},
        {"block of an unknown id", SceneOf({Map({1, -1}), Block2({}, kTestMapID, 9)}, {0}),
         "object 1: class TestMap has no parameter block 9"},
        {"block of another descriptor", SceneOf({Map({1, -1}), Block2({}, kTestMapID, 1)}, {0}),
         "object 0 (TestMap): reference 0 holds a parameter block of another descriptor"},
        {"huge key count", SceneOf({Map({1, -1}), Block2(Param(kAmount, TYPE_FLOAT, F32(1.0f), 0x40000000u))}, {0}),
         "parameter 0: 1073741824 keys need 8589934592 bytes, the chunk has 0"},
        {"wrong parameter type", SceneOf({Map({1, -1}), Block2(Param(kAmount, TYPE_INT, U32(1)))}, {0}),
         "object 1: parameter 0: stored as type 1, the class defines type 0"},
        {"keys on a constant parameter", SceneOf({Map({1, -1}), Block2(Param(kCount, TYPE_INT, U32(1), 1, Cat({U32(0), U32(2)})))}, {0}),
         "parameter 1: has keys but is not animatable"},
        {"map type as a value", SceneOf({Map({1, -1}), Block2(Param(kSubMap, TYPE_TEXMAP, {}))}, {0}),
         "type 15 is not a stored value type"},
        {"reference count", SceneOf({Node({-1, -1})}, {0}), "object 0 (TestNode): 2 references stored, the class has 3"},
        {"block where a map goes", SceneOf({Map({1, 2}), Block2({}), Block2({})}, {0}),
         "object 0 (TestMap): reference 1 cannot take a parameter block"},
        {"no block where the block goes", SceneOf({Map({-1, -1})}, {0}), "object 0 (TestMap): reference 0 must be a parameter block"},
        {"map where the block goes", SceneOf({Map({1, -1}), Map({2, -1}), Block2({})}, {0}), "reference 0 must be a parameter block"},
        {"node where a map goes", SceneOf({Map({1, 2}), Block2({}), Node({-1, -1, -1})}, {0}),
         "object 0 (TestMap): reference 1 does not take a TestNode"},
        {"shared block", SceneOf({Node({1, 2, -1}), Map({3, -1}), Map({3, -1}), Block2({})}, {0}),
         "object 3 is a parameter block referenced 2 times"},
        {"orphan", SceneOf({Node({-1, -1, -1}), Node({-1, -1, -1})}, {0}), "object 1 is neither a root nor referenced"},
        {"root twice", SceneOf({Node({-1, -1, -1})}, {0, 0}), "object 0 is listed as a root twice"},
        {"block as root", SceneOf({Block2({})}, {0}), "root 0 is a parameter block"},
        {"no roots", Cat({Header(), Node({-1, -1, -1})}), "the scene has no roots chunk"},
        {"no class chunk", Cat({Header(), List(0x5410, Leaf(0x0002, {})), Roots({0})}), "object 0 has no class chunk"},
        {"bytes as object data", Cat({Header(), List(0x5410, Cat({Leaf(0x0001, Bytes(12, 0)), Leaf(0x0003, {1})})), Roots({0})}),
         "object 0: data chunk holds bytes, not chunks"},
        {"odd reference bytes", Cat({Header(), List(0x5410, Cat({Leaf(0x0001, Bytes(12, 0)), Leaf(0x0002, {1, 2})})), Roots({0})}),
         "object 0: reference chunk has 2 bytes, not a multiple of 4"},
        {"failing Load after the fresh block was replaced",
         SceneOf({Node({1, -1, -1}), Map({2, -1}, Leaf(kNoteChunk, U16(1))), Block2({})}, {0}),
         "object 1 (TestMap): its data could not be read: chunk 0x0100 at byte"},
        {"legacy block nobody converts", SceneOf({Node({1, -1, -1}), Map({2, -1}), Legacy(2)}, {0}),
         "reference 0 of a TestMap object holds a legacy parameter block of version 2 that no conversion took"},
    };
    // A refused scene must hand out no roots and leave nothing alive, even when objects were
    // already built and linked before the fault was met. The live count is checked inside the loop
    // so that a leak is reported under the name of its case.
    for (const Case& c : cases) {
        std::vector<ReferenceTarget*> roots;
        std::string error;
        EXPECT_FALSE(LoadScene(c.data.data(), c.data.size(), roots, error)) << c.name;
        EXPECT_TRUE(roots.empty()) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(TestMap::live + TestNode::live, 0) << c.name << ": objects left behind";
    }
}

// ---- round trips

TestMap* MakeMap(const char* name, int note) {
    // The map made this way already has a parameter block, which the tests fill through Block()
    // without creating one.
    auto* m = new TestMap(FALSE);
    m->SetName(name);
    m->note = note;
    return m;
}

// The graph has sharing at two levels: both nodes refer to the one map, and the sub-map is held by
// that map, by the first node and by the list of roots. Loading must give back single objects, not
// copies.
TEST_F(Scene, SharedReferencesRoundTripAndSaveAlike) {
    auto* a = new TestNode;
    auto* b = new TestNode;
    a->label = "left";
    b->label = "right";
    TestMap* shared = MakeMap("Shared", 42);
    TestMap* sub = MakeMap("Sub", 7);
    shared->SetGBufferID(4);
    IParamBlock2* pb = shared->Block();
    pb->SetValue(kAmount, 0, 0.75f);
    pb->SetValue(kCount, 0, -12);
    pb->SetValue(kFlag, 0, 1);
    pb->SetKeys(kTint, {{0, PB2Value{0.0f, 0, Color(1.0f, 0.0f, 0.25f), nullptr}},
                        {320, PB2Value{0.0f, 0, Color(0.0f, 1.0f, -0.5f), nullptr}}});
    // Reference 1 is also what the block's kSubMap parameter shows, so the map is set here and not
    // through the block.
    shared->ReplaceReference(1, sub);
    a->ReplaceReference(0, shared);
    a->ReplaceReference(2, sub);
    b->ReplaceReference(1, shared);

    Bytes first;
    std::string error;
    ASSERT_TRUE(SaveScene({a, b, sub}, first, error)) << error;
    std::vector<ReferenceTarget*> originals = {a, b, sub};
    // The sub-map is both a root and reachable from the first node, so freeing the roots one after
    // another without regard to that would free it twice.
    DeleteSceneRoots(originals);
    ASSERT_EQ(TestMap::live + TestNode::live, 0) << "a root referenced by another is freed once";

    std::vector<ReferenceTarget*> roots;
    ASSERT_TRUE(LoadScene(first.data(), first.size(), roots, error)) << error;
    ASSERT_EQ(roots.size(), 3u);
    auto* a2 = dynamic_cast<TestNode*>(roots[0]);
    auto* b2 = dynamic_cast<TestNode*>(roots[1]);
    auto* sub2 = dynamic_cast<TestMap*>(roots[2]);
    ASSERT_TRUE(a2 && b2 && sub2);
    EXPECT_EQ(a2->label, "left");
    EXPECT_EQ(b2->label, "right");
    auto* shared2 = dynamic_cast<TestMap*>(a2->refs[0]);
    ASSERT_TRUE(shared2);
    // Pointer equality is the point here: a loader that built an object for each reference would
    // still pass the checks of values.
    EXPECT_EQ(b2->refs[1], shared2) << "one object, referenced twice";
    EXPECT_EQ(shared2->sub, sub2);
    EXPECT_EQ(a2->refs[2], sub2);
    EXPECT_EQ(a2->refs[1], nullptr);
    EXPECT_EQ(shared2->GetName(), "Shared");
    EXPECT_EQ(shared2->GetGBufferID(), 4);
    EXPECT_EQ(shared2->note, 42);
    EXPECT_EQ(sub2->note, 7);
    IParamBlock2* pb2 = shared2->Block();
    ASSERT_TRUE(pb2);
    EXPECT_EQ(pb2->GetOwner(), shared2);
    EXPECT_EQ(pb2->GetFloat(kAmount), 0.75f);
    EXPECT_EQ(pb2->GetInt(kCount), -12);
    EXPECT_EQ(pb2->GetInt(kFlag), 1);
    EXPECT_EQ(pb2->GetFloat(kExtra), kExtraDefault);
    EXPECT_EQ(pb2->GetTexmap(kSubMap), sub2) << "owner-referenced map parameter follows the reference";
    ASSERT_EQ(pb2->GetKeys(kTint).size(), 2u);
    // Time 160 is halfway between the keys at 0 and 320, so each channel is the mean of the two:
    // blue is (0.25 - 0.5) / 2 = -0.125. This shows that times and values were both kept.
    EXPECT_EQ(pb2->GetColor(kTint, 160), Color(0.5f, 0.5f, -0.125f));

    // Saving the loaded graph must give the same bytes, which also covers what was not compared
    // one by one above, such as the order of the objects.
    Bytes second;
    ASSERT_TRUE(SaveScene(roots, second, error)) << error;
    EXPECT_EQ(second, first);
    DeleteSceneRoots(roots);
}

TEST_F(Scene, ParameterBlocksKeepValuesAndKeys) {
    auto* m = new TestMap(FALSE);
    IParamBlock2* pb = m->Block();
    // Negative zero, the smallest subnormal, a NaN and a value near the largest float: a detour
    // through text or arithmetic could change them, so they must come back bit for bit.
    const float odd[] = {-0.0f, 1e-45f, std::nanf(""), 3.4e38f};
    pb->SetValue(kExtra, 0, odd[1]);
    // The first key lies at a negative time, so times must be stored with their sign.
    pb->SetKeys(kAmount, {{-160, PB2Value{odd[0], 0, {}, nullptr}}, {0, PB2Value{odd[2], 0, {}, nullptr}},
                          {4800, PB2Value{odd[3], 0, {}, nullptr}}});
    ISave s;
    // The block is written into an enclosing chunk, which the reading side opens before it hands
    // the loader to LoadParamBlock2.
    s.BeginChunk(1);
    std::string error;
    ASSERT_EQ(SaveParamBlock2(&s, pb, error), IO_OK) << error;
    s.EndChunk();
    ILoad l(s.Buffer().data(), s.Buffer().size());
    ASSERT_EQ(l.OpenChunk(), IO_OK);
    IParamBlock2* back = LoadParamBlock2(&l, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->GetDesc(), pb->GetDesc());
    for (int i = 0; i < pb->NumParams(); ++i) {
        ParamID id = pb->IndextoID(i);
        // A map parameter has no stored value, as it follows the owner's reference; the block read
        // back here has no owner to follow.
        if (pb->GetParameterType(id) == TYPE_TEXMAP) continue;
        // The constant and the keys are compared apart, since a parameter with keys still has a
        // constant that must survive.
        const PB2Value& got = back->GetConstant(id);
        const PB2Value& want = pb->GetConstant(id);
        EXPECT_TRUE(SameBits(got.f, want.f) && got.i == want.i && got.c == want.c) << "parameter " << id;
        ASSERT_EQ(back->GetKeys(id).size(), pb->GetKeys(id).size()) << "parameter " << id;
        for (std::size_t k = 0; k < pb->GetKeys(id).size(); ++k) {
            EXPECT_EQ(back->GetKeys(id)[k].t, pb->GetKeys(id)[k].t);
            EXPECT_TRUE(SameBits(back->GetKeys(id)[k].v.f, pb->GetKeys(id)[k].v.f)) << "key " << k;
        }
    }
    // The block read back belongs to no map, so it is freed on its own; the one it was saved from
    // goes with its map.
    back->DeleteMe();
    m->DeleteMe();
}

TEST_F(Scene, LegacyBlocksKeepValuesAndKeys) {
    // Legacy parameters are addressed by their position in the layout, not by a ParamID. The
    // version, 3 here, is stored with the block and must come back unchanged.
    IParamBlock* pb = CreateParameterBlock(kLegacyLayout, 4, 3);
    pb->SetValue(0, 0.125f);
    pb->SetKeys(0, {{0, PB2Value{1.0f, 0, {}, nullptr}}, {160, PB2Value{2.0f, 0, {}, nullptr}}});
    pb->SetValue(1, 5);
    pb->SetValue(2, 1);
    pb->SetValue(3, Color(0.1f, 0.2f, 0.3f));
    ISave s;
    s.BeginChunk(1);
    std::string error;
    ASSERT_EQ(SaveLegacyBlock(&s, pb, error), IO_OK) << error;
    s.EndChunk();
    ILoad l(s.Buffer().data(), s.Buffer().size());
    ASSERT_EQ(l.OpenChunk(), IO_OK);
    IParamBlock* back = LoadLegacyBlock(&l, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->GetVersion(), 3);
    ASSERT_EQ(back->NumParams(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back->GetParameterType(i), kLegacyLayout[i].type);
        EXPECT_TRUE(back->GetConstant(i) == pb->GetConstant(i)) << i;
        EXPECT_EQ(back->GetKeys(i).size(), pb->GetKeys(i).size()) << i;
    }
    EXPECT_EQ(back->GetKeys(0)[1].v.f, 2.0f);
    back->DeleteMe();
    pb->DeleteMe();
}

// ---- legacy conversion

IParamBlock* LegacyV(int version) {
    // The caller owns the block until a map takes it as a reference. Parameter 0 gets a constant
    // of 0.9 and a key of 0.1 at time 0, so a conversion that drops the keys can be told from one
    // that keeps them.
    IParamBlock* old = CreateParameterBlock(kLegacyLayout, 4, version);
    old->SetValue(0, 0.9f);
    old->SetKeys(0, {{0, PB2Value{0.1f, 0, {}, nullptr}}, {320, PB2Value{0.9f, 0, {}, nullptr}}});
    old->SetValue(1, 2);
    old->SetValue(2, 1);
    old->SetValue(3, Color(1.0f, 0.0f, 0.0f));
    return old;
}

void ExpectConverted(TestMap* m) {
    IParamBlock2* pb = m->Block();
    ASSERT_TRUE(pb);
    EXPECT_EQ(pb->GetDesc(), &TestMapBlockDesc());
    EXPECT_EQ(pb->GetOwner(), m);
    ASSERT_EQ(pb->GetKeys(kAmount).size(), 2u);
    EXPECT_EQ(pb->GetFloat(kAmount, 320), 0.9f);
    // The old constant was 0.9, so 0.1 at time 0 can only come from the converted keys.
    EXPECT_EQ(pb->GetFloat(kAmount, 0), 0.1f);
    EXPECT_EQ(pb->GetInt(kCount), 2);
    EXPECT_EQ(pb->GetInt(kFlag), 1);
    EXPECT_EQ(pb->GetColor(kTint), Color(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(pb->GetFloat(kExtra), kExtraDefault) << "no entry in the layout: default";
}

// Runs the conversion alone, without a scene: the callback is registered on an empty loader, which
// serves just to run it.
TEST_F(Scene, ConversionCallbackReplacesOnlyAMatchingLegacyBlock) {
    struct Case {
        const char* name;
        int version;  // 0: the reference holds a current block
        bool converts;
    };
    for (const Case& c : {Case{"version 1", 1, true}, Case{"version 2", 2, false}, Case{"current block", 0, false}}) {
        auto* m = new TestMap(FALSE);
        ReferenceTarget* before = m->block;
        if (c.version) {
            // The legacy block takes the place of the map's own block, so the pointer to compare
            // with has to be read again afterwards.
            m->ReplaceReference(0, LegacyV(c.version));
            before = m->block;
        }
        {
            ILoad l(nullptr, 0);
            // One entry of kLegacyVersions is offered, and it matches version 1. A version 2 block
            // or a block that is already current must stay where it is.
            l.RegisterPostLoadCallback(new ParamBlock2PLCB(kLegacyVersions, 1, &TestMapBlockDesc(), m, 0));
            l.RunPostLoadCallbacks();
        }
        if (c.converts) {
            EXPECT_NE(m->block, before) << c.name;
            ExpectConverted(m);
        } else {
            EXPECT_EQ(m->block, before) << c.name << ": left alone";
        }
        m->DeleteMe();
    }
}

// Here the map's own loading has to register the conversion, which runs once the references are in
// place. The version 2 block in the refusal cases is the counterpart: no conversion takes it, and
// the scene is refused.
TEST_F(Scene, LegacyBlockInASceneIsConvertedAfterLoading) {
    auto* m = new TestMap(FALSE);
    m->ReplaceReference(0, LegacyV(1));
    Bytes data;
    std::string error;
    ASSERT_TRUE(SaveScene({m}, data, error)) << error;
    m->DeleteMe();
    std::vector<ReferenceTarget*> roots;
    ASSERT_TRUE(LoadScene(data.data(), data.size(), roots, error)) << error;
    ASSERT_EQ(roots.size(), 1u);
    ExpectConverted(dynamic_cast<TestMap*>(roots[0]));
    DeleteSceneRoots(roots);
}

// ---- saving

// Fails its Save the way a plug-in passes on a failed write.
struct FailingNode : TestNode {
    // Returns the error with its chunk still open, so SaveScene must give up on the whole scene
    // and not go on writing after it.
    IOResult Save(ISave* isave) override {
        isave->BeginChunk(1);
        return IO_ERROR;
    }
};

TEST_F(Scene, SaveRefusesWhatCouldNotBeReadBack) {
    auto* a = new TestNode;
    auto* b = new TestNode;
    a->ReplaceReference(0, b);
    auto* failing = new FailingNode;
    struct Case {
        const char* name;
        std::vector<ReferenceTarget*> roots;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"null root", {a, nullptr}, "root 1 is null"},
        {"root twice", {a, a}, "object 0 is listed as a root twice"},
        {"failing Save", {failing}, "object 0 (TestNode): its Save failed"},
    };
    for (const Case& c : cases) {
        // Starts with a byte in it, so that an empty result proves the failed save cleared the
        // output.
        Bytes out = {1};
        std::string error;
        EXPECT_FALSE(SaveScene(c.roots, out, error)) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
    b->ReplaceReference(0, a, FALSE);  // a cycle, which the host refuses to write
    Bytes out;
    std::string error;
    EXPECT_FALSE(SaveScene({a}, out, error));
    EXPECT_NE(error.find("reference cycle"), std::string::npos) << error;
    // The cycle is undone before anything is freed. Deleting the first node then frees the second
    // through its reference, which is why the second has no DeleteMe of its own.
    b->ReplaceReference(0, nullptr, FALSE);
    a->DeleteMe();
    failing->DeleteMe();
}

TEST_F(Scene, FilesAreWrittenWholeOrNotAtAll) {
    namespace fs = std::filesystem;
    TempFolder folder("tx_stream");
    const fs::path& dir = folder.Path();
    std::string path = (dir / "scene.txs").string();
    std::string error;
    {
        // The target already exists, so the save below has to replace a file and not just create
        // one.
        std::ofstream(path) << "old contents";
    }
    auto* m = MakeMap("OnDisk", 3);
    ASSERT_TRUE(SaveSceneFile(path, {m}, error)) << error;
    EXPECT_FALSE(SaveSceneFile((dir / "missing" / "x.txs").string(), {m}, error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    m->DeleteMe();
    // The folder must hold scene.txs and nothing else, after one save that succeeded and one that
    // failed.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary file left";

    std::vector<ReferenceTarget*> roots;
    ASSERT_TRUE(LoadSceneFile(path, roots, error)) << error;
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(dynamic_cast<TestMap*>(roots[0])->GetName(), "OnDisk");
    DeleteSceneRoots(roots);

    EXPECT_FALSE(LoadSceneFile((dir / "absent.txs").string(), roots, error));
    EXPECT_EQ(error, "no such file");
    EXPECT_FALSE(LoadSceneFile(dir.string(), roots, error));
    EXPECT_EQ(error, "is a folder, not a scene file");
    // This device never reaches an end of file, so it must be refused by its kind before any
    // attempt to read it whole.
    EXPECT_FALSE(LoadSceneFile("/dev/zero", roots, error));
    EXPECT_EQ(error, "not a regular file");
}

// Inputs the fuzzer once found troublesome; each must be refused cleanly or load and free cleanly.
TEST_F(Scene, FuzzRegressionInputs) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(TX_SOURCE_DIR) / "tests" / "platform" / "stream" / "data";
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".bin") continue;
        ++seen;
        std::ifstream in(entry.path(), std::ios::binary);
        Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<ReferenceTarget*> roots;
        std::string error;
        bool ok = LoadScene(data.data(), data.size(), roots, error);
        // Either outcome is allowed for an input, but the result and the error text must agree: a
        // failure gives a message and a success gives none.
        EXPECT_EQ(ok, error.empty()) << entry.path() << ": " << error;
        DeleteSceneRoots(roots);
        EXPECT_EQ(TestMap::live + TestNode::live, 0) << entry.path();
    }
    // Without this the test would pass without testing anything if the folder held no .bin file.
    EXPECT_GT(seen, 0);
}

}  // namespace
