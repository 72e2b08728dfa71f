// The host's descriptions against what the module shows: every channel selector of the rollout lists
// exactly the sources the host describes, in the same order, and every parameter of the block has
// a description and no description names a parameter the block lacks.
#include "app/host/scenes/param_descriptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/mtl_params.h"
#include "tests/support/linked_module.h"

namespace {

class ParamDescriptionsTest : public ::testing::Test {
protected:
    ParamDescriptionsTest() {
        AttachLinkedModule();
        map_ = static_cast<Texmap*>(GetTintrixDesc().Create(FALSE));
    }
    ~ParamDescriptionsTest() override { map_->DeleteMe(); }

    Texmap* map_ = nullptr;
};

TEST_F(ParamDescriptionsTest, EveryChannelSelectorListsTheDescribedSourcesInOrder) {
    std::vector<std::string> described;
    for (const ChannelSourceDescription& d : ChannelSourceDescriptions()) described.emplace_back(d.item);
    MtlEditorSession session;
    session.Edit(map_);
    int selectors = 0;
    for (const RollupPage& page : session.Pages())
        for (const auto& control : page.hwnd->children) {
            if (GetControlKind(control.get()) != ControlKind::ComboBox) continue;
            ++selectors;
            EXPECT_EQ(control->items, described) << "combo box " << control->id << " on \"" << page.title << "\"";
        }
    session.Close();
    EXPECT_EQ(selectors, 4) << "red, green, blue and alpha";
    for (const std::string& item : described) EXPECT_NE(DescribeChannelSource(item), nullptr) << item;
    EXPECT_EQ(DescribeChannelSource("Luma"), nullptr);
}

TEST_F(ParamDescriptionsTest, EveryParameterOfTheBlockAndNoOtherIsDescribed) {
    const ParamBlockDesc2& desc = *map_->GetParamBlock(0)->GetDesc();
    for (int i = 0; i < desc.Count(); ++i) {
        const std::string name = desc.paramdefs(i).int_name;
        EXPECT_NE(DescribeParameter(name), nullptr) << "\"" << name << "\"";
    }
    for (const ParameterDescription& d : ParameterDescriptions()) {
        bool found = false;
        for (int i = 0; i < desc.Count(); ++i) found |= desc.paramdefs(i).int_name == d.name;
        EXPECT_TRUE(found) << "\"" << d.name << "\" is described but not in the block";
    }
    EXPECT_EQ(DescribeParameter("no_such_parameter"), nullptr);
}

}  // namespace
