// What two menu screens do with their layouts beyond buttons, on layouts of
// the tests' own: the level selection's paths between the levels, started
// and rewound as the player picks a higher or a lower level, and the main
// menu's hovered item brought in front of the others of its group.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/app/GameDescription.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "framework/scene/TimeAnimation.h"
#include "game/app/TApplication.h"
#include "game/menus/MenuMain.h"
#include "game/menus/MenuSelectLevel.h"
#include "game/menus/MenuTestSupport.h"

namespace {

// ------------------------------------------------------------ level paths

// Path i runs from frame 0 to 100; its "play" frame is 10 + i.
std::string PathsLayout() {
    std::string paths;
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i);
        paths += "<clip name='PIVOT_path_" + n + "'><Animation name='path_" + n +
                 "'><clip name='PIVOT_Dot'><clip name='Dot'/></clip><Timelines><Timeline Id='Dot'>"
                 "<KeyFrame><Time value='0'/><Position x='0' y='0'/></KeyFrame>"
                 "<KeyFrame><Time value='100'/><Position x='100' y='0'/></KeyFrame></Timeline>"
                 "<NamedFrames><NamedFrame Name='play' Time='" +
                 std::to_string(10 + i) + "'/></NamedFrames></Timelines></Animation></clip>";
    }
    return "<scene><root><clip name='PIVOT_Animation'><clip name='Animation'>" + paths +
           "</clip></clip></root><variables/></scene>";
}

class MenuAnimationsTest : public menutest::MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        ASSERT_NE(SelectCurrentGameDescription("Medvale Brisko"), nullptr);
        app = std::make_shared<TApplication>();
    }
    void TearDown() override {
        app.reset();
        MenuFixture::TearDown();
    }
    // A screen of the class over a layout of that text, attached (and so
    // loaded).
    template <class T>
    std::shared_ptr<T> OpenScreen(const std::string& xml) {
        return Open<T>(xml, true, app);
    }

    std::shared_ptr<TApplication> app;
};

std::shared_ptr<Lark::TTimeAnimation> Path(const std::shared_ptr<TMenuBase>& screen, int i) {
    const std::string n = std::to_string(i);
    return screen->GetScene()->GetClipContentCast<Lark::TTimeAnimation>("_root.PIVOT_Animation.Animation.PIVOT_path_" +
                                                                        n + ".path_" + n);
}

// Each path's frame, with "p" while it plays.
std::string Paths(const std::shared_ptr<TMenuBase>& screen) {
    std::string text;
    for (int i = 0; i < 5; ++i) {
        std::shared_ptr<Lark::TTimeAnimation> path = Path(screen, i);
        text += (i ? " " : "") + std::to_string(i) + ":" +
                (path ? std::to_string(path->GetCurrentFrame()) + (path->IsPlaying() ? "p" : "") : "-");
    }
    return text;
}

// Picking a higher level plays the paths up to it from the first path's
// "play" frame, or along with a path already under way (from frame 1 when
// coming from level 0); picking a lower level rewinds and stops the paths
// beyond it; the same level changes nothing.
TEST_F(MenuAnimationsTest, LevelPathsPlayUpToAHigherLevelAndRewindBeyondALowerOne) {
    struct Case {
        const char* what;
        int previous, current;
        // Frames the paths stand at before (negative: stopped at its
        // absolute value; positive: playing).
        int before[5];
        const char* after;
    };
    const Case cases[] = {
        {"up from 0 to 3", 0, 3, {0, 0, 0, 0, 0}, "0:0 1:0 2:11p 3:11p 4:0"},
        {"up from 1 to 4", 1, 4, {0, 0, 0, 0, 0}, "0:0 1:0 2:0 3:12p 4:12p"},
        {"up from 1 to 3, path 1 under way", 1, 3, {0, 7, 0, 0, 0}, "0:0 1:7p 2:7p 3:7p 4:0"},
        {"up from 0 to 2, path 0 under way", 0, 2, {5, 0, 0, 0, 0}, "0:5p 1:1p 2:1p 3:0 4:0"},
        {"down from 3 to 1", 3, 1, {20, 20, 20, 20, 20}, "0:20p 1:20p 2:0 3:0 4:0"},
        {"the same level", 2, 2, {20, 20, 20, 20, 20}, "0:20p 1:20p 2:20p 3:20p 4:20p"},
    };
    auto screen = OpenScreen<TMenuSelectLevel>(PathsLayout());
    ASSERT_TRUE(screen->IsLoaded());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 5; ++i) {
            std::shared_ptr<Lark::TTimeAnimation> path = Path(screen, i);
            ASSERT_NE(path, nullptr) << i;
            path->GotoFrame(c.before[i]);
            if (c.before[i] > 0)
                path->Play();
            else
                path->Stop();
        }
        app->SetCurrentLevel(c.current);
        screen->AnimatePaths(c.previous);
        EXPECT_EQ(Paths(screen), c.after);
    }
}

// A layout without the paths' clips, or with some paths missing, animates
// what it has.
TEST_F(MenuAnimationsTest, MissingPathsAreSkipped) {
    std::string layout = PathsLayout();
    const std::string second = "<clip name='PIVOT_path_2'>";
    const size_t from = layout.find(second);
    layout.erase(from, layout.find("<clip name='PIVOT_path_3'>") - from);
    auto screen = OpenScreen<TMenuSelectLevel>(layout);
    for (int i : {0, 1, 3, 4}) Path(screen, i)->Stop();
    app->SetCurrentLevel(4);
    screen->AnimatePaths(0);
    EXPECT_EQ(Paths(screen), "0:0 1:0 2:- 3:11p 4:11p");

    auto bare = OpenScreen<TMenuSelectLevel>("<scene><root/><variables/></scene>");
    app->SetCurrentLevel(3);
    bare->AnimatePaths(0);
    EXPECT_EQ(Paths(bare), "0:- 1:- 2:- 3:- 4:-");
}

// ------------------------------------------------------------ main menu hover

// The item of the main menu's "Buttons" group that holds the button the
// pointer enters, however deep, becomes the group's last child, drawn above
// the others; buttons outside the group change nothing.
TEST_F(MenuAnimationsTest, TheHoveredItemOfTheButtonsGroupComesToTheFront) {
    auto screen = OpenScreen<TMenuMain>(menutest::MenuFixture::Scene(
        "<clip name='Menu'><clip name='Buttons'><clip name='A'><clip name='Inner'><clip name='Go'/></clip></clip>"
        "<clip name='B'><clip name='Go'/></clip><clip name='C'/></clip></clip>"
        "<clip name='Other'><clip name='Solo'/></clip>",
        "<struct name='DeepButton' clip='Menu.Buttons.A.Inner.Go'/>"
        "<struct name='ItemButton' clip='Menu.Buttons.B.Go'/>"
        "<struct name='GroupButton' clip='Menu.Buttons.C'/>"
        "<struct name='SoloButton' clip='Other.Solo'/>"));
    ASSERT_TRUE(screen->IsLoaded());
    Lark::ClipPtr group = screen->GetScene()->FindClip("_root.Menu.Buttons");
    ASSERT_NE(group, nullptr);
    const auto order = [&group] {
        std::string names;
        for (int i = 0; i < group->GetChildCount(); ++i) names += group->GetChild(i)->GetName();
        return names;
    };
    // (A button stands in a child "Button" of the clip it names.)
    const std::pair<const char*, const char*> cases[] = {
        {"DeepButton", "BCA"}, {"ItemButton", "CAB"}, {"GroupButton", "ABC"}, {"SoloButton", "ABC"},
        {"DeepButton", "BCA"},
    };
    ASSERT_EQ(order(), "ABC");
    for (const auto& [button, expected] : cases) {
        const int id = screen->GetButtonId(button);
        ASSERT_GE(id, 0) << button;
        screen->ButtonEnter(id);
        EXPECT_EQ(order(), expected) << button;
    }
}

}  // namespace
