// A Tintrix map opened in a material editor, with message boxes answered by the test.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/map/tintrix.h"
#include "src/params/tintrix_params.h"
#include "platform/dialogs/mtl_params.h"
#include "res/resource.h"
#include "tests/support/linked_module.h"
#include "tests/support/test_maps.h"
#include "src/ui/tx_dlgproc.h"

inline ParamKey FloatKey(TimeValue t, float v) {
    ParamKey k{t, PB2Value()};
    k.v.f = v;
    return k;
}

struct AskedBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

// Owns the maps, the editor sessions and the message box answers of one test. The answer provider
// captures this object, so TearDown must put the previous one back before the fixture goes away.
class RolloutFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before any map is created, so that the module's string resources can be found. It
        // does nothing once the module has an instance.
        AttachLinkedModule();
        map = NewMap();
        previousProvider = SetMessageBoxAnswerProvider([this](HWND owner, const char* text, const char* caption, UINT type) {
            asked.push_back(AskedBox{owner, text, caption, type});
            return answer;
        });
    }

    void TearDown() override {
        // Both editors close while the maps they edit still exist; deleting the maps first would
        // leave the sessions with dangling pointers.
        session.Close();
        other.Close();
        for (Tintrix* m : maps) m->DeleteMe();
        SetMessageBoxAnswerProvider(previousProvider);
    }

    Tintrix* NewMap() {
        maps.push_back(static_cast<Tintrix*>(GetTintrixDesc().Create(FALSE)));
        return maps.back();
    }

    // Opens `m` in `s` and returns the parameter rollout's page.
    HWND Open(Tintrix* m, MtlEditorSession& s) {
        s.Edit(m);
        return s.Pages().empty() ? nullptr : s.Pages()[0].hwnd;
    }
    // Only this overload sets `page`, which Ctrl() searches.
    HWND Open() { return page = Open(map, session); }

    HWND Ctrl(int id) const { return GetDlgItem(page, id); }
    IParamBlock2& pb() const { return *map->paramBlock; }
    // Null while no rollout is open on the map.
    IParamMap2* Rollout() const { return map->paramBlock->GetMap(0); }

    static std::vector<std::string> Items(HWND combo) {
        std::vector<std::string> out;
        auto n = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            // The reported length leaves out the terminating null, which CB_GETLBTEXT also writes;
            // it lands on the string's own terminator.
            std::string s(static_cast<std::size_t>(SendMessageA(combo, CB_GETLBTEXTLEN, i, 0)), '\0');
            SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(s.data()));
            out.push_back(s);
        }
        return out;
    }

    // The text of the selected item, or "" when none is selected.
    static std::string Selected(HWND combo) {
        LRESULT sel = SendMessageA(combo, CB_GETCURSEL, 0, 0);
        return sel == CB_ERR ? std::string() : Items(combo)[static_cast<std::size_t>(sel)];
    }

    MtlEditorSession session;
    MtlEditorSession other;
    std::vector<Tintrix*> maps;
    Tintrix* map = nullptr;
    HWND page = nullptr;
    // No is the default, so a test must ask for a reset explicitly.
    int answer = IDNO;
    std::vector<AskedBox> asked;
    MessageBoxAnswerProvider previousProvider;
};
