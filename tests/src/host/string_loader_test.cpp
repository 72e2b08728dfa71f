// The string loader of the plug-in linked into this program, before and after its entry point.
#include <gtest/gtest.h>

#include "tests/support/linked_module.h"

TEST(GetString, NullBeforeTheEntryPointThenTheTable) {
    // The module as the loader finds it, before its entry point ran, whatever ran before this test
    // in this process: the entry point is the only writer of the instance.
    hInstance = nullptr;
    EXPECT_EQ(GetString(4), nullptr);
    EXPECT_EQ(GetTintrixDesc().ClassName(), nullptr);
    AttachLinkedModule();
    EXPECT_STREQ(GetString(4), "Tintrix");
    EXPECT_STREQ(GetString(5), "Tintrix");
    EXPECT_STREQ(GetString(2), "Tintrix Parameters");
    EXPECT_EQ(GetString(3), nullptr);
    EXPECT_EQ(GetString(25), nullptr);
    const char* first = GetString(4);
    EXPECT_EQ(GetString(6), first);  // one shared buffer
    EXPECT_STREQ(first, "Preprocess Brigtness");
}
