// The rollout bindings of the parameter block against the controls of the rollout template.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "src/params/tintrix_params.h"
#include "platform/core/module.h"
#include "platform/core/resources.h"

extern "C" const ModuleResources ModuleResourceTable;

namespace {

// Returns the first match, as a pointer into the template, or null when no control has the id.
const DialogItemTemplate* FindControl(const DialogTemplate& d, int id) {
    for (int i = 0; i < d.itemCount; ++i)
        if (d.items[i].id == id) return &d.items[i];
    return nullptr;
}

// The window class a binding of this kind needs at each of its controls.
std::vector<const char*> ClassesFor(ControlType2 type) {
    switch (type) {
        // The order matters: the test pairs these classes with the binding's control ids by
        // position, so the edit field's id comes before the spinner's.
        case TYPE_SPINNER: return {"CustEdit", "SpinnerControl"};
        case TYPE_SINGLECHEKBOX: return {"BUTTON"};
        case TYPE_COLORSWATCH: return {"ColorSwatch"};
        case TYPE_TEXMAPBUTTON: return {"CustButton"};
        case TYPE_NONE: break;
    }
    // An unbound or unlisted kind has no classes, so a binding of an unlisted kind that names
    // controls fails the size check below.
    return {};
}

TEST(RolloutBindings, EveryBoundParameterHasItsControlInTheTemplate) {
    ParamBlockDesc2& desc = TintrixParamBlockDesc();
    HINSTANCE module = MakeLinkedModuleInstance(&ModuleResourceTable);
    const DialogTemplate* rollout = FindDialogTemplate(module, MAKEINTRESOURCE(desc.Header().dlg_template));
    ASSERT_NE(rollout, nullptr);

    std::set<int> boundIds;
    std::set<ParamID> unbound;
    int boundParams = 0;
    for (int i = 0; i < desc.Count(); ++i) {
        const ParamDef& def = desc.paramdefs(i);
        SCOPED_TRACE("parameter " + std::to_string(def.id) + " " + def.int_name);
        if (def.ui.type == TYPE_NONE) {
            EXPECT_TRUE(def.ui.ctrlIds.empty());
            unbound.insert(def.id);
            continue;
        }
        ++boundParams;
        std::vector<const char*> classes = ClassesFor(def.ui.type);
        // Has to be an ASSERT, since the loop below indexes ctrlIds by the size of classes.
        ASSERT_EQ(def.ui.ctrlIds.size(), classes.size());
        for (std::size_t k = 0; k < classes.size(); ++k) {
            int id = def.ui.ctrlIds[k];
            EXPECT_TRUE(boundIds.insert(id).second) << "control " << id << " is bound twice";
            const DialogItemTemplate* c = FindControl(*rollout, id);
            ASSERT_NE(c, nullptr) << "control " << id << " is not in the template";
            EXPECT_STREQ(c->windowClass, classes[k]) << "control " << id;
            // The window class BUTTON also covers push and radio buttons, so the type bits of the
            // style must show that this is a check box that toggles itself.
            if (def.ui.type == TYPE_SINGLECHEKBOX) {
                EXPECT_EQ(c->style & BS_TYPEMASK, BS_AUTOCHECKBOX);
            }
        }
    }
    // Both totals change when a bound parameter is added. A spinner has two controls and the other
    // kinds one, so 90 controls for 63 parameters means 27 spinners.
    EXPECT_EQ(boundParams, 63);
    EXPECT_EQ(boundIds.size(), 90u);
    // The channel selectors are driven by the rollout procedure; id 19 shows nowhere.
    EXPECT_EQ(unbound, (std::set<ParamID>{tx_red_chan, tx_green_chan, tx_blue_chan, tx_alpha_chan, tx_unused_19}));
}

}  // namespace
