// Parameter blocks of a descriptor of the test's own: how a block stores, keys and hands out its
// values, how a descriptor registers with its class, and how the class builds its blocks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "platform/maps/constant_map.h"
#include "platform/pblock/classdesc2.h"
#include "platform/pblock/pblock.h"

namespace {

// The IDs run from 0 to 6 in the order in which Definitions lists them, so here ID and index are
// the same number. The tests use 99 as an ID that no parameter has.
enum : ParamID { kAmount, kCount, kFlag, kTint, kLocked, kOwnMap, kHeldMap };

// A class that makes no objects: Create returns null, since the tests need it only as the place
// where descriptors register and from which blocks are built.
class TestClass : public ClassDesc2 {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return nullptr; }
    const char* ClassName() override { return "pblock test"; }
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(0x1a2b3c4d, 0x5e6f7081); }
    const char* Category() override { return ""; }
};

// Covers the value types and both ways of keeping a map. The refno of 1 for own_map must match the
// map slot of Owner, while held_map names no reference and is kept by the block. Only amount and
// tint are animatable, so only these two may take keys.
std::vector<ParamDef> Definitions() {
    return {
        ParamDef(kAmount, "amount", TYPE_FLOAT, P_ANIMATABLE, 0).p_default(0.25f).p_range(0.0f, 1.0f),
        ParamDef(kCount, "count", TYPE_INT, 0, 0).p_default(3),
        ParamDef(kFlag, "flag", TYPE_BOOL, 0, 0).p_default(1),
        ParamDef(kTint, "tint", TYPE_RGBA, P_ANIMATABLE, 0).p_default(Color(0.5f, 0.25f, 0.125f)),
        ParamDef(kLocked, "locked", TYPE_FLOAT, 0, 0).p_default(2.0f),
        ParamDef(kOwnMap, "own_map", TYPE_TEXMAP, P_OWNERS_REF, 0).p_refno(1).p_subtexno(0),
        ParamDef(kHeldMap, "held_map", TYPE_TEXMAP, 0, 0).p_subtexno(1),
    };
}

// Fills in what the tests vary: the block's ID, its flags and the owner's reference it belongs in.
// A descriptor registers with cd and leaves it when destroyed, so cd must outlive the descriptor.
ParamBlockHeader Header(TestClass* cd, BlockID id, int flags, int refNo) {
    return ParamBlockHeader{id, "params", 0, cd, flags, refNo, 0, 0, 0, 0, nullptr};
}

// An owner with two references (the block in 0, a map in 1) that counts the changes it hears of.
class Owner : public ReferenceTarget {
public:
    // The references are dropped here, while refs_ and this class's SetReference still exist; in a
    // base destructor the virtual call would no longer reach them.
    ~Owner() override { DeleteAllRefsFromMe(); }
    int NumRefs() override { return 2; }
    RefTargetHandle GetReference(int i) override { return i >= 0 && i < 2 ? refs_[i] : nullptr; }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage message) override {
        // Only change messages are counted. Other messages are answered with success and leave the
        // count alone.
        if (message == REFMSG_CHANGE) ++changes;
        return REF_SUCCEED;
    }
    // The cast is unchecked, so it holds only while reference 0 is empty or has a parameter block
    // in it.
    IParamBlock2* Block() { return static_cast<IParamBlock2*>(refs_[0]); }
    int changes = 0;

protected:
    // Only stores the pointer, and ignores an index out of range. Callers go through
    // ReplaceReference.
    void SetReference(int i, RefTargetHandle target) override {
        if (i >= 0 && i < 2) refs_[i] = target;
    }

private:
    RefTargetHandle refs_[2] = {nullptr, nullptr};
};

class PBlockTest : public ::testing::Test {
protected:
    PBlockTest() {
        owner_.ReplaceReference(0, CreateParameterBlock2(&desc_, &owner_));
        // Attaching the block may itself be heard as a change, so the count starts again from zero
        // once the block is in place.
        owner_.changes = 0;
    }
    IParamBlock2& Block() { return *owner_.Block(); }

    // The order of these members matters. The descriptor registers with the class and so comes
    // after it, and the owner comes last so that it is destroyed first, while the descriptor of
    // its block still exists.
    TestClass class_;
    ParamBlockDesc2 desc_{Header(&class_, 0, P_AUTO_CONSTRUCT, 0), Definitions()};
    Owner owner_;
};

}  // namespace

TEST_F(PBlockTest, TheDescriptorFindsItsDefinitionsByIdIndexAndName) {
    ASSERT_EQ(desc_.Count(), 7);
    for (int i = 0; i < desc_.Count(); ++i) {
        const ParamID id = desc_.IndextoID(i);
        EXPECT_EQ(desc_.IDtoIndex(id), i);
        // Addresses are compared, not contents: each lookup must lead to the descriptor's own
        // definition and not to a copy.
        EXPECT_EQ(desc_.GetParamDef(id), &desc_.paramdefs(i));
        EXPECT_EQ(desc_.FindParamByName(desc_.paramdefs(i).int_name), &desc_.paramdefs(i));
    }
    EXPECT_EQ(desc_.IDtoIndex(99), -1);
    // Index 7 is one past the last of the seven; ParamID(-1) is the answer for no such parameter.
    EXPECT_EQ(desc_.IndextoID(7), ParamID(-1));
    EXPECT_EQ(desc_.GetParamDef(99), nullptr);
    EXPECT_EQ(desc_.FindParamByName(""), nullptr);
    // Names are matched with their case, so "Amount" does not find "amount".
    EXPECT_EQ(desc_.FindParamByName("Amount"), nullptr);
}

TEST_F(PBlockTest, ANewBlockHoldsTheDefaults) {
    EXPECT_EQ(Block().GetFloat(kAmount), 0.25f);
    EXPECT_EQ(Block().GetInt(kCount), 3);
    EXPECT_EQ(Block().GetInt(kFlag), 1);
    EXPECT_EQ(Block().GetColor(kTint), Color(0.5f, 0.25f, 0.125f));
    // A map parameter without a default starts out empty.
    EXPECT_EQ(Block().GetTexmap(kOwnMap), nullptr);
    EXPECT_EQ(Block().GetOwner(), &owner_);
}

TEST_F(PBlockTest, ValuesAreReadAndWrittenOnlyAsTheirOwnTypeAndEachWriteIsHeard) {
    struct Case {
        const char* name;
        std::function<BOOL(IParamBlock2&)> set;
        bool takes;
    };
    // The cases run in order on one block. The refused writes come after the accepted ones to the
    // same parameters, so the values checked at the end also show that a refusal changes nothing:
    // amount stays 0.5 after both an int and a map were offered to it.
    const Case cases[] = {
        {"float into a float", [](IParamBlock2& b) { return b.SetValue(kAmount, 0, 0.5f); }, true},
        {"int into an int", [](IParamBlock2& b) { return b.SetValue(kCount, 0, 7); }, true},
        {"int into a bool", [](IParamBlock2& b) { return b.SetValue(kFlag, 0, 0); }, true},
        {"colour into a colour", [](IParamBlock2& b) { return b.SetValue(kTint, 0, Color(1, 0, 0)); }, true},
        {"int into a float", [](IParamBlock2& b) { return b.SetValue(kAmount, 0, 1); }, false},
        {"float into an int", [](IParamBlock2& b) { return b.SetValue(kCount, 0, 1.0f); }, false},
        {"float into a colour", [](IParamBlock2& b) { return b.SetValue(kTint, 0, 1.0f); }, false},
        {"colour into a bool", [](IParamBlock2& b) { return b.SetValue(kFlag, 0, Color()); }, false},
        {"a map into a float", [](IParamBlock2& b) { return b.SetValue(kAmount, 0, static_cast<Texmap*>(nullptr)); }, false},
        {"an unknown id", [](IParamBlock2& b) { return b.SetValue(99, 0, 1.0f); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int heard = owner_.changes;
        EXPECT_EQ(c.set(Block()) != FALSE, c.takes);
        // An accepted write is heard exactly once by the owner, a refused one not at all.
        EXPECT_EQ(owner_.changes, heard + (c.takes ? 1 : 0));
    }
    EXPECT_EQ(Block().GetFloat(kAmount), 0.5f);
    EXPECT_EQ(Block().GetInt(kCount), 7);
    EXPECT_EQ(Block().GetInt(kFlag), 0);
    EXPECT_EQ(Block().GetColor(kTint), Color(1, 0, 0));
    // A value that the block does not hold, so the check below shows that a read of the wrong type
    // leaves the caller's variable as it was.
    float f = -1.0f;
    Interval valid = FOREVER;
    EXPECT_FALSE(Block().GetValue(kCount, 0, f, valid));
    EXPECT_EQ(f, -1.0f);
}

TEST_F(PBlockTest, KeysAreSortedAndAWriteAtATimeReplacesOrAddsTheKeyThere) {
    PB2Value a, b, c;
    a.f = 0.1f;
    b.f = 0.9f;
    c.f = 0.4f;
    // The keys are given latest first, on purpose; the block has to store them by time, which
    // interpolation between neighbours relies on.
    ASSERT_TRUE(Block().SetKeys(kAmount, {{320, b}, {0, a}}));
    ASSERT_EQ(Block().GetKeys(kAmount).size(), 2u);
    EXPECT_EQ(Block().GetKeys(kAmount)[0].t, 0);
    EXPECT_EQ(Block().GetKeys(kAmount)[1].t, 320);
    ASSERT_TRUE(Block().SetValue(kAmount, 320, 0.7f));  // onto the key there
    ASSERT_TRUE(Block().SetValue(kAmount, 160, c.f));   // a new key between
    const std::vector<ParamKey>& keys = Block().GetKeys(kAmount);
    // Two keys and two writes make three keys, because the write at 320 replaced the key there and
    // only the one at 160 added another.
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].t, 0);
    EXPECT_EQ(keys[1].t, 160);
    EXPECT_EQ(keys[1].v.f, 0.4f);
    EXPECT_EQ(keys[2].t, 320);
    EXPECT_EQ(keys[2].v.f, 0.7f);
    EXPECT_TRUE(Block().IsAnimated(kAmount));
}

TEST_F(PBlockTest, ValuesBetweenKeysAreInterpolatedWithTheSpanTheyHoldFor) {
    PB2Value lo, hi;
    lo.f = 0.0f;
    hi.f = 1.0f;
    // The first pair of keys differs and the second pair is equal, which gives one span that
    // changes and one that stays constant.
    ASSERT_TRUE(Block().SetKeys(kAmount, {{100, lo}, {200, hi}, {300, hi}}));
    struct Case {
        TimeValue t;
        float value;
        Interval valid;
    };
    // The changing span is linear: at 150 the value is (150 - 100) / (200 - 100) = 0.5, at 175 it
    // is 0.75. Both are exact in binary, so the test can compare without a tolerance.
    const Case cases[] = {
        {-50, 0.0f, Interval(TIME_NegInfinity, 100)},  // before the first key: its value
        {100, 0.0f, Interval(TIME_NegInfinity, 100)},
        {150, 0.5f, Interval(150, 150)},  // between two keys that differ: this instant only
        {175, 0.75f, Interval(175, 175)},
        {250, 1.0f, Interval(200, 300)},  // between equal keys: their whole span
        {400, 1.0f, Interval(300, TIME_PosInfinity)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        float v = -1.0f;
        // FOREVER sets no limit of its own, so what comes back is the parameter's span, whether
        // GetValue narrows the interval or overwrites it.
        Interval valid = FOREVER;
        ASSERT_TRUE(Block().GetValue(kAmount, c.t, v, valid));
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(valid, c.valid);
    }
}

TEST_F(PBlockTest, OnlyAnimatableParametersTakeKeysAndNoKeysMakeTheValueConstantAtTimeZero) {
    PB2Value v;
    v.f = 3.0f;
    // The parameter has no P_ANIMATABLE flag, so even a single key is refused and it stays
    // unanimated.
    EXPECT_FALSE(Block().SetKeys(kLocked, {{0, v}}));
    EXPECT_FALSE(Block().IsAnimated(kLocked));
    // An unknown ID is refused even when there are no keys to set.
    EXPECT_FALSE(Block().SetKeys(99, {}));

    PB2Value a, b;
    a.f = 0.2f;
    b.f = 0.6f;
    ASSERT_TRUE(Block().SetKeys(kAmount, {{-160, a}, {160, b}}));
    // An empty list removes the keys and keeps the value they gave at time 0, halfway from -160 to
    // 160: 0.2 + 0.5 * (0.6 - 0.2) = 0.4. Had the keys remained, time 5000 would give 0.6, the
    // value of the last one.
    ASSERT_TRUE(Block().SetKeys(kAmount, {}));
    EXPECT_FALSE(Block().IsAnimated(kAmount));
    EXPECT_FLOAT_EQ(Block().GetFloat(kAmount, 5000), 0.4f);
    Interval valid = FOREVER;
    float got = 0.0f;
    Block().GetValue(kAmount, 5000, got, valid);
    // With the keys gone, the value no longer depends on time and so holds for all of it.
    EXPECT_EQ(valid, FOREVER);
}

TEST_F(PBlockTest, MapsLiveInTheOwnersReferenceOrInTheBlock) {
    auto* own = new ConstantMap(AColor(1, 0, 0, 1));
    auto* held = new ConstantMap(AColor(0, 1, 0, 1));
    // The block passes this map on to the owner's reference 1, as the parameter's refno says, and
    // reads it back from there.
    ASSERT_TRUE(Block().SetValue(kOwnMap, 0, own));
    EXPECT_EQ(owner_.GetReference(1), own);
    EXPECT_EQ(Block().GetTexmap(kOwnMap), own);
    ASSERT_TRUE(Block().SetValue(kHeldMap, 0, held));
    EXPECT_EQ(Block().GetTexmap(kHeldMap), held);
    // Setting the map that the block keeps must not touch the owner's reference.
    EXPECT_EQ(owner_.GetReference(1), own);

    // A block without owner has nowhere to keep a map of its owner's.
    std::unique_ptr<IParamBlock2> orphan(CreateParameterBlock2(&desc_, nullptr));
    EXPECT_FALSE(orphan->SetValue(kOwnMap, 0, held));
    EXPECT_EQ(orphan->GetTexmap(kOwnMap), nullptr);
    // A map kept in the block needs no owner, so this write is accepted. The cast selects the
    // overload for maps.
    EXPECT_TRUE(orphan->SetValue(kHeldMap, 0, static_cast<Texmap*>(nullptr)));
    delete held;
}

TEST_F(PBlockTest, ResetAllRestoresEveryDefaultButLeavesTheOwnersMaps) {
    auto* own = new ConstantMap(AColor(1, 0, 0, 1));
    ASSERT_TRUE(Block().SetValue(kOwnMap, 0, own));
    ASSERT_TRUE(Block().SetValue(kCount, 0, 9));
    PB2Value v;
    v.c = Color(1, 1, 1);
    ASSERT_TRUE(Block().SetKeys(kTint, {{0, v}, {160, v}}));
    // Taken after the writes above, so that only the messages of ResetAll are counted.
    const int heard = owner_.changes;
    Block().ResetAll();
    // The whole reset is heard as a single change, however many parameters it restores.
    EXPECT_EQ(owner_.changes, heard + 1);
    EXPECT_EQ(Block().GetInt(kCount), 3);
    // Reset drops the keys as well as the value; otherwise tint would still read white from them.
    EXPECT_FALSE(Block().IsAnimated(kTint));
    EXPECT_EQ(Block().GetColor(kTint), Color(0.5f, 0.25f, 0.125f));
    // The map sits in the owner's reference and not in the block, so a reset of the block leaves
    // it there.
    EXPECT_EQ(Block().GetTexmap(kOwnMap), own);
}

TEST_F(PBlockTest, ACloneCopiesTheValuesAndKeysAndGoesItsOwnWay) {
    PB2Value a, b;
    a.f = 0.0f;
    b.f = 1.0f;
    ASSERT_TRUE(Block().SetKeys(kAmount, {{0, a}, {100, b}}));
    ASSERT_TRUE(Block().SetValue(kCount, 0, 5));
    RemapDir remap;
    // The copy has no owner holding a reference to it, so the test takes charge of deleting it.
    std::unique_ptr<IParamBlock2> copy(static_cast<IParamBlock2*>(Block().Clone(remap)));
    // The descriptor is shared and not copied, so it has to outlive the clone too.
    EXPECT_EQ(copy->GetDesc(), &desc_);
    // Halfway between the copied keys at 0 and 100, which shows that the keys came along and not
    // just one value.
    EXPECT_EQ(copy->GetFloat(kAmount, 50), 0.5f);
    EXPECT_EQ(copy->GetInt(kCount), 5);
    // A write to the copy must leave the original at 5; the two share no values.
    ASSERT_TRUE(copy->SetValue(kCount, 0, 6));
    EXPECT_EQ(Block().GetInt(kCount), 5);
}

TEST(ClassDesc2Test, DescriptorsRegisterWithTheirClassAndLeaveItWhenTheyGo) {
    TestClass cd;
    EXPECT_EQ(cd.NumParamBlockDescs(), 0);
    {
        // The IDs 0 and 4 differ from the positions 0 and 1 on purpose. Position follows the order
        // of registration, so position 1 finds the second descriptor while ID 1 finds none.
        ParamBlockDesc2 first(Header(&cd, 0, P_AUTO_CONSTRUCT, 0), Definitions());
        ParamBlockDesc2 second(Header(&cd, 4, 0, 1), Definitions());
        ASSERT_EQ(cd.NumParamBlockDescs(), 2);
        EXPECT_EQ(cd.GetParamBlockDesc(0), &first);
        EXPECT_EQ(cd.GetParamBlockDesc(1), &second);
        EXPECT_EQ(cd.GetParamBlockDesc(2), nullptr);
        EXPECT_EQ(cd.GetParamBlockDescByID(4), &second);
        EXPECT_EQ(cd.GetParamBlockDescByID(1), nullptr);
    }
    // Both descriptors went at the end of the scope and took themselves off the list, so the class
    // keeps no pointer to them.
    EXPECT_EQ(cd.NumParamBlockDescs(), 0);
}

TEST(ClassDesc2Test, AutomaticBlocksAreBuiltIntoTheirReferencesAndOthersAreNot) {
    TestClass cd;
    // The reference numbers are crossed: the automatic descriptor is first and has ID 0 but names
    // reference 1. A block built by position or by ID would land in reference 0, which has to stay
    // empty.
    ParamBlockDesc2 automatic(Header(&cd, 0, P_AUTO_CONSTRUCT, 1), Definitions());
    ParamBlockDesc2 manual(Header(&cd, 1, 0, 0), Definitions());
    // Declared after the descriptors, so it goes first and lets go of its block while the block's
    // descriptor still exists.
    Owner owner;
    cd.MakeAutoParamBlocks(&owner);
    EXPECT_EQ(owner.GetReference(0), nullptr);
    // The checked cast gives null both for an empty reference and for a target that is no
    // parameter block, so the assertion below covers both.
    auto* built = dynamic_cast<IParamBlock2*>(owner.GetReference(1));
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->GetDesc(), &automatic);
    EXPECT_EQ(built->GetOwner(), &owner);
    EXPECT_EQ(built->GetFloat(kAmount), 0.25f);
}
