// The module as the host sees it: loaded through the platform's loader, its exports and its class.
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <memory>
#include "platform/core/module.h"
#include "platform/render/texmap.h"

namespace {

// Loads the built plug-in once for the whole suite and checks it from two sides: the raw exported
// functions, looked up by name, and the class descriptors the loader collected from it.
// SetUpTestSuite fills the two statics, the owned module and its borrowed handle, and the tests
// share them. A test that altered the module would therefore be felt by those that run after it.
class ModuleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        module = PluginModule::Open(TX_BUILD_DIR "/plugins/Tintrix.dlm", error).release();
        ASSERT_NE(module, nullptr) << error;
        // Reached only when the module opened: ASSERT_NE leaves the function on null, so this line
        // never goes through a null pointer.
        handle = module->Instance()->handle;
    }
    static void TearDownTestSuite() { delete module; }
    template <class F>
    static F Export(const char* name) {
        // The cast is unchecked, so F has to be the export's real signature. A missing name gives
        // null, which is why callers assert the pointer before calling it.
        return reinterpret_cast<F>(dlsym(handle, name));
    }
    static PluginModule* module;
    static void* handle;
};
PluginModule* ModuleTest::module = nullptr;
void* ModuleTest::handle = nullptr;

TEST_F(ModuleTest, ExportsAnswerAsTheHostExpects) {
    EXPECT_STREQ(module->Description(), "Tintrix by Orlavan");
    EXPECT_EQ(module->Version(), 0x36B02600ul);
    auto count = Export<LibNumberClassesFn>("LibNumberClasses");
    auto classDesc = Export<LibClassDescFn>("LibClassDesc");
    ASSERT_TRUE(count && classDesc);
    EXPECT_EQ(count(), 1);
    // Asking twice shows that the descriptor is one lasting object, not one made per call.
    EXPECT_EQ(classDesc(0), classDesc(0));
    EXPECT_EQ(classDesc(1), nullptr);
    EXPECT_EQ(classDesc(-1), nullptr);
    ASSERT_EQ(module->Classes().size(), 1u);
    EXPECT_EQ(module->Classes()[0], classDesc(0));
}

TEST_F(ModuleTest, EntryPointAcceptsEveryReasonAndChangesNothing) {
    auto dllMain = Export<DllMainFn>("DllMain");
    ASSERT_NE(dllMain, nullptr);
    ClassDesc* cd = module->Classes()[0];
    // The calls pass null as the instance, so finding the descriptor's instance unchanged after
    // each reason shows that none of them stored the argument.
    for (ULONG reason : {DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH}) {
        EXPECT_EQ(dllMain(nullptr, reason, nullptr), TRUE);
        EXPECT_EQ(cd->HInstance(), module->Instance());
    }
}

TEST_F(ModuleTest, ClassDescriptorAnswers) {
    ClassDesc* cd = module->Classes()[0];
    EXPECT_EQ(cd->IsPublic(), 1);
    EXPECT_STREQ(cd->ClassName(), "Tintrix");
    EXPECT_STREQ(cd->InternalName(), "Tintrix");
    EXPECT_STREQ(cd->Category(), TEXMAP_CAT_COLMOD);
    EXPECT_EQ(cd->SuperClassID(), TEXMAP_CLASS_ID);
    EXPECT_EQ(cd->ClassID(), Class_ID(0x57EE53DC, 0x134F5A34));
    EXPECT_EQ(cd->SubClassID(), Class_ID(0xFFFFFFFF, 0xFFFFFFFF));
    EXPECT_EQ(cd->InitialRollupPageState(), 0x7FFFFFFFu);
    EXPECT_EQ(cd->NumInterfaces(), 0);
    EXPECT_EQ(cd->NumParamBlockDescs(), 1);
    EXPECT_TRUE(cd->OkToCreate(nullptr));
    EXPECT_FALSE(cd->HasClassParams());
    EXPECT_EQ(cd->Save(nullptr), IO_OK);
    EXPECT_EQ(ClassDirectory::Instance().Find(TEXMAP_CLASS_ID, cd->ClassID()), cd);
}

TEST_F(ModuleTest, CreatedMapsShareTheDescriptorsIdentity) {
    ClassDesc* cd = module->Classes()[0];
    auto* map = static_cast<Texmap*>(cd->Create(FALSE));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->ClassID(), cd->ClassID());
    EXPECT_EQ(map->SuperClassID(), 0xC10ul);
    // The parameter block in reference 0, then 19 map slots.
    EXPECT_EQ(map->NumRefs(), 20);
    EXPECT_NE(map->GetInterface(I_SUBMAP), nullptr);
    map->DeleteMe();
}

}  // namespace
