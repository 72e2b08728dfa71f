/*
 * Checks that a constant map returns its colour unchanged, that its mono value is the mean of red,
 * green and blue summed in that order, and that a clone keeps colour and name. The last test works
 * through the class directory: it registers the host maps, looks five of them up by name and by
 * class ID, and creates one of each. Maps made by cloning or Create are ended with DeleteThis,
 * while those on the stack simply go out of scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/maps/constant_map.h"
#include "platform/maps/host_maps.h"

namespace {

// Stricter than ==, which takes 0.0f and -0.0f as equal.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ConstantMap, ColourAndMonoAreBitExact) {
    const float inf = std::numeric_limits<float>::infinity();
    const AColor cases[] = {
        {0.0f, 0.0f, 0.0f, 1.0f},
        {1.0f, 1.0f, 1.0f, 0.5f},
        {0.1f, 0.2f, 0.3f, 1.0f},          // the sum rounds before the division
        {0.7f, 1.0e-8f, 16777216.0f, 0.0f},  // absorbs the small term
        {-0.25f, 3.5f, 0.333333343f, 2.0f},
        {inf, 0.0f, 1.0f, 1.0f},
    };
    ShadeContext sc;
    for (const AColor& c : cases) {
        ConstantMap map(c);
        const AColor got = map.EvalColor(sc);
        EXPECT_TRUE(SameBits(got.r, c.r) && SameBits(got.g, c.g) && SameBits(got.b, c.b) && SameBits(got.a, c.a));
        // The order of the sum matters in float: 0.7 + 1.0e-8 stays 0.7, and adding 16777216,
        // where neighbouring floats lie 2 apart, drops the 0.7 as well. Another order or a
        // multiplication by a third could differ in the last bit.
        const float expected = ((c.r + c.g) + c.b) / 3.0f;
        EXPECT_TRUE(SameBits(map.EvalMono(sc), expected)) << c.r << " " << c.g << " " << c.b;
    }
}

TEST(ConstantMap, NanComponentsPassThrough) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ConstantMap map(AColor(nan, 0.5f, 0.5f, 1.0f));
    ShadeContext sc;
    // NaN equals nothing, itself included, so isnan takes the place of a comparison.
    EXPECT_TRUE(std::isnan(map.EvalColor(sc).r));
    EXPECT_TRUE(std::isnan(map.EvalMono(sc)));
}

TEST(ConstantMap, CloneKeepsColourAndName) {
    ConstantMap map(AColor(0.2f, 0.4f, 0.6f, 0.8f));
    map.SetName("Swatch");
    RemapDir remap;
    auto* copy = dynamic_cast<ConstantMap*>(remap.CloneRef(&map));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetColor(), map.GetColor());
    EXPECT_EQ(copy->GetName(), "Swatch");
    EXPECT_EQ(remap.FindMapping(&map), copy);
    copy->DeleteThis();
}

TEST(HostMaps, DirectoryRecreatesEveryMap) {
    RegisterHostMaps();
    RegisterHostMaps();  // a second call adds nothing
    const char* names[] = {"Constant", "Bitmap", "Checker", "Gradient", "Noise"};
    int found = 0;
    for (ClassDesc* cd : ClassDirectory::Instance().All())
        for (const char* n : names)
            if (std::strcmp(cd->ClassName(), n) == 0) ++found;
    // A class registered twice would push the count above five; the lookups below show that no
    // name is absent.
    EXPECT_EQ(found, 5);
    for (const char* n : names) {
        ClassDesc* cd = ClassDirectory::Instance().FindByName(n);
        ASSERT_NE(cd, nullptr) << n;
        EXPECT_EQ(ClassDirectory::Instance().Find(TEXMAP_CLASS_ID, cd->ClassID()), cd);
        auto* map = static_cast<Texmap*>(cd->Create(TRUE));
        ASSERT_NE(map, nullptr);
        MSTR cls;
        map->GetClassName(cls);
        EXPECT_EQ(cls, n);
        EXPECT_EQ(map->ClassID(), cd->ClassID());
        EXPECT_EQ(map->SuperClassID(), TEXMAP_CLASS_ID);
        // DeleteThis is called directly because nothing holds a reference to a new map.
        EXPECT_EQ(map->NumRefs(), 0);
        map->DeleteThis();
    }
}

}  // namespace
