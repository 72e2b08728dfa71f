// The map object: references, names, reset, copy and change handling.
#include <gtest/gtest.h>

#include "src/map/tintrix.h"
#include "src/params/tintrix_params.h"
#include "tests/support/linked_module.h"
#include "tests/support/test_maps.h"

namespace {

// Each test gets a new map made through the class descriptor. Maps put into its slots are left to
// it; a test deletes only what the map did not take.
class MapTest : public ::testing::Test {
protected:
    void SetUp() override {
        AttachLinkedModule();
        // The cast is unchecked, so it relies on this descriptor creating a Tintrix and nothing
        // else.
        map = static_cast<Tintrix*>(GetTintrixDesc().Create(FALSE));
    }
    void TearDown() override { map->DeleteMe(); }
    // Reaches the slots through the published interface instead of the class's own methods, so the
    // tests also cover the lookup by interface id.
    ISubMap* facet() { return static_cast<ISubMap*>(map->GetInterface(I_SUBMAP)); }
    void FillAllSlots() {
        // Every slot gets a map of its own, so emptying one slot cannot affect what another holds.
        for (int k = 0; k < kNumSubMaps; ++k) map->SetSubTexmap(k, new CountingMap());
    }
    Tintrix* map = nullptr;
};

TEST_F(MapTest, NewMapHoldsItsBlockAndEmptySlots) {
    // The block is reference 0 and slot k is reference k + 1, so 19 slots make 20 references and
    // index 20 is the first one outside.
    EXPECT_EQ(map->NumRefs(), 20);
    ASSERT_NE(map->GetReference(0), nullptr);
    EXPECT_EQ(map->GetReference(0), map->GetParamBlock(0));
    for (int k = 0; k < kNumSubMaps; ++k) EXPECT_EQ(map->GetSubTexmap(k), nullptr);
    EXPECT_EQ(map->GetReference(20), nullptr);
    // NEVER contains no time, so the first Update has to read everything.
    EXPECT_EQ(map->validity, NEVER);
    EXPECT_EQ(map->paramBlock->GetFloat(tx_contrast), 100.0f);
    EXPECT_EQ(map->ClassID(), GetTintrixDesc().ClassID());
    EXPECT_EQ(map->SuperClassID(), TEXMAP_CLASS_ID);
    MSTR name;
    map->GetClassName(name);
    EXPECT_EQ(name, "Tintrix");
}

TEST_F(MapTest, SlotAndSubAnimationNames) {
    EXPECT_EQ(map->SubAnimName(0), "Parameters");
    // Sub-animation i from 1 on carries the name of slot i - 1 with " Texture" added: number 19 is
    // slot 18, "TX HSL LigG".
    EXPECT_EQ(map->SubAnimName(1), "TX Source Texture");
    EXPECT_EQ(map->SubAnimName(19), "TX HSL LigG Texture");
    EXPECT_EQ(map->SubAnimName(20), "");
    // The position in this list is the slot number. The HSL slots come last, at 14 to 18, after
    // the alpha pair.
    const char* names[] = {"TX Source", "TX HSV SatO", "TX HSV ValO", "TX HSV HueG", "TX HSV SatG",
                           "TX HSV ValG", "TX R Off.", "TX G Off.", "TX B Off.", "TX R Gain",
                           "TX G Gain", "TX B Gain", "TX A Off.", "TX A Gain", "TX HSL SatO",
                           "TX HSL LigO", "TX HSL HueG", "TX HSL SatG", "TX HSL LigG"};
    for (int k = 0; k < kNumSubMaps; ++k) EXPECT_EQ(facet()->GetSubTexmapSlotName(k), names[k]);
    EXPECT_EQ(facet()->GetSubTexmapSlotName(19), "");
    EXPECT_EQ(facet()->GetSubTexmapSlotName(-1), "");
    EXPECT_EQ(facet()->NumSubTexmaps(), 19);
    EXPECT_EQ(map->NumSubs(), 20);
    EXPECT_EQ(map->SubNumToRefNum(7), 7);
}

TEST_F(MapTest, ParamBlockAccess) {
    EXPECT_EQ(map->NumParamBlocks(), 1);
    EXPECT_EQ(map->GetParamBlock(1), nullptr);
    EXPECT_EQ(map->GetParamBlockByID(0), map->paramBlock);
    EXPECT_EQ(map->GetParamBlockByID(1), nullptr);
}

TEST_F(MapTest, SlotsOutsideTheTableAreIgnored) {
    auto* m = new CountingMap();
    facet()->SetSubTexmap(19, m);
    facet()->SetSubTexmap(-1, m);
    EXPECT_EQ(facet()->GetSubTexmap(19), nullptr);
    EXPECT_EQ(facet()->GetSubTexmap(-1), nullptr);
    // An empty dependents list shows that neither call made a reference, so the test still owns
    // the map and deletes it itself.
    EXPECT_TRUE(m->Dependents().empty());
    delete m;
}

TEST_F(MapTest, MapParametersReadTheOwnersReferences) {
    auto* m = new CountingMap();
    map->SetSubTexmap(slot_hsl_hue_gain, m);
    // The slot is number 16, hence reference 17. The block holds no pointer of its own and reads
    // the same reference.
    EXPECT_EQ(map->GetReference(17), m);
    EXPECT_EQ(map->paramBlock->GetTexmap(tx_hsl_hue_gain_tex), m);
    auto* n = new CountingMap();
    // The opposite direction: setting the parameter in the block fills the owner's slot. The cast
    // picks the overload that takes a Texmap.
    map->paramBlock->SetValue(tx_red_gain_tex, 0, static_cast<Texmap*>(n));
    EXPECT_EQ(map->GetSubTexmap(slot_red_gain), n);
}

TEST_F(MapTest, ResetEmptiesEverySlotAndRestoresDefaults) {
    FillAllSlots();
    map->paramBlock->SetValue(tx_gamma, 0, 2.0f);
    map->Reset();
    for (int k = 0; k < kNumSubMaps; ++k) EXPECT_EQ(map->GetSubTexmap(k), nullptr);
    EXPECT_EQ(map->paramBlock->GetFloat(tx_gamma), 1.0f);
    EXPECT_EQ(map->validity, NEVER);
}

// Counts the change messages that reach a map's dependents.
class Listener : public ReferenceMaker {
public:
    ReferenceTarget* target = nullptr;
    int changes = 0;
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int) override { return target; }
    void SetReference(int, RefTargetHandle t) override { target = t; }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage m) override {
        // The comparison adds 1 for a change message and 0 for any other message.
        changes += m == REFMSG_CHANGE;
        return REF_SUCCEED;
    }
};

TEST_F(MapTest, ResetKeepingSourceKeepsOnlyTheSourceAndTellsDependentsOnce) {
    FillAllSlots();
    Texmap* source = map->GetSubTexmap(0);
    map->paramBlock->SetValue(tx_hsl_on, 0, 1);
    Listener listener;
    // The listener is attached only after the slots and the switch are set, so those earlier
    // changes are not counted.
    listener.ReplaceReference(0, map);
    map->ResetKeepingSource();
    EXPECT_EQ(map->GetSubTexmap(0), source);
    for (int k = 1; k < kNumSubMaps; ++k) EXPECT_EQ(map->GetSubTexmap(k), nullptr);
    EXPECT_EQ(map->paramBlock->GetInt(tx_hsl_on), 0);
    // One from ResetAll's change of the block, passed on, and the map's own.
    EXPECT_EQ(listener.changes, 2);
    // The listener lives on the stack and must let go before it is destroyed. FALSE keeps the map
    // from being deleted with its last reference, since TearDown still deletes it.
    listener.ReplaceReference(0, nullptr, FALSE);
}

TEST_F(MapTest, ChangeMessagesMakeTheStateStale) {
    auto* m = new CountingMap();
    map->SetSubTexmap(3, m);
    Interval iv = FOREVER;
    map->Update(0, iv);
    EXPECT_EQ(map->validity, FOREVER);
    m->Change();
    EXPECT_EQ(map->validity, NEVER);
    // Brings the state up to date again; otherwise the next check would pass on the NEVER left by
    // the previous change.
    map->Update(0, iv);
    map->paramBlock->SetValue(tx_brightness, 0, 5.0f);
    EXPECT_EQ(map->validity, NEVER);
    map->Update(0, iv);
    // A change has to make the state stale even while the map is marked as loading.
    map->loading = TRUE;
    m->Change();
    EXPECT_EQ(map->validity, NEVER);
}

TEST_F(MapTest, CloneCopiesTheBlockAndTheFilledSlots) {
    auto* src = new CountingMap(AColor(0.1f, 0.2f, 0.3f, 1.0f));
    auto* mod = new CountingMap(AColor(0.7f, 0.7f, 0.7f, 1.0f));
    map->SetSubTexmap(0, src);
    map->SetSubTexmap(5, mod);
    map->paramBlock->SetValue(tx_hsv_val_gain, 0, 50.0f);
    // Set on the original so that the FALSE expected of the copy proves the flag is not carried
    // over.
    map->loading = TRUE;
    RemapDir remap;
    auto* copy = static_cast<Tintrix*>(map->Clone(remap));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->paramBlock, map->paramBlock);
    EXPECT_EQ(copy->paramBlock, remap.FindMapping(map->paramBlock));
    // Map parameters are read from the owner's references, so a copied block still owned by the
    // original would show the original's maps.
    EXPECT_EQ(copy->paramBlock->GetOwner(), copy);
    EXPECT_EQ(copy->paramBlock->GetFloat(tx_hsv_val_gain), 50.0f);
    EXPECT_EQ(copy->GetSubTexmap(0), remap.FindMapping(src));
    EXPECT_EQ(copy->GetSubTexmap(5), remap.FindMapping(mod));
    EXPECT_NE(copy->GetSubTexmap(0), src);
    for (int k = 0; k < kNumSubMaps; ++k)
        if (k != 0 && k != 5) {
            EXPECT_EQ(copy->GetSubTexmap(k), nullptr);
        }
    EXPECT_FALSE(copy->loading);
    EXPECT_EQ(copy->validity, NEVER);
    // TearDown deletes only the original map.
    copy->DeleteMe();
}

TEST_F(MapTest, UpdateUpdatesEachPresentSubMapAndNarrowsTheInterval) {
    auto* a = new CountingMap(AColor(), Interval(0, 1000));
    auto* b = new CountingMap(AColor(), Interval(-500, 500));
    map->SetSubTexmap(0, a);
    map->SetSubTexmap(18, b);
    Interval iv = FOREVER;
    map->Update(100, iv);
    // Update only narrows the caller's interval: FOREVER cut by 0..1000 and then by -500..500
    // leaves 0..500.
    EXPECT_EQ(iv, Interval(0, 500));
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(b->updates, 1);
    Interval caller(200, 2000);
    map->Update(300, caller);  // inside validity: nothing read again, yet narrowed
    EXPECT_EQ(a->updates, 1);
    // The caller came in with 200..2000 and the kept validity is 0..500, so 200..500 remains.
    EXPECT_EQ(caller, Interval(200, 500));
    EXPECT_EQ(map->Validity(300), Interval(0, 500));
}

TEST_F(MapTest, NormalPerturbComesFromTheSource) {
    ShadeContext sc;
    // With an empty source slot there is nothing to ask, and the result is the zero vector.
    EXPECT_EQ(map->EvalNormalPerturb(sc), Point3(0.0f, 0.0f, 0.0f));
    auto* src = new CountingMap();
    src->perturb = Point3(0.25f, -1.0f, 3.0f);
    map->SetSubTexmap(0, src);
    EXPECT_EQ(map->EvalNormalPerturb(sc), src->perturb);
}

TEST_F(MapTest, SharedSubMapIsKeptUntilItsLastSlotLetsGo) {
    auto* m = new CountingMap();
    map->SetSubTexmap(2, m);
    map->SetSubTexmap(7, m);
    map->SetSubTexmap(2, nullptr);
    // If emptying slot 2 had deleted the map, slot 7 would now hold a dangling pointer.
    EXPECT_EQ(map->GetSubTexmap(7), m);
    EXPECT_EQ(m->Dependents().size(), 1u);
}

}  // namespace
