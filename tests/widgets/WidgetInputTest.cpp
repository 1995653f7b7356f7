// Scripted input through the input manager, the widget manager's listener
// and the widget manager into a small widget tree.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "TestWidgets.h"
#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/widgets/ButtonWidget.h"
#include "platform/Platform.h"

using namespace Lark;
using namespace widgettest;

namespace {

enum class In { Move, Down, Up, KeyDown, KeyUp, Char, Leave, TouchDown, TouchMove, TouchUp };

struct InputStep {
    In ev;
    float x = 0;  // or key / character / touch id
    float y = 0;
    int code = 1;
    float ty = 0;  // touch y
};

// The tree: a screen S over most of the window with two buttons A and B, a
// focusable field E and a panel P holding C. Below y = 700 is empty space.
struct Tree {
    Log log;
    LogWidget s{&log, "S", 0, 0, 1024, 700};
    LogWidget a{&log, "A", 100, 100, 100, 50};
    LogWidget b{&log, "B", 300, 100, 100, 50};
    LogWidget e{&log, "E", 100, 300, 200, 40};
    LogWidget p{&log, "P", 500, 400, 200, 200};
    LogWidget c{&log, "C", 10, 10, 50, 50};

    explicit Tree(WidgetManager& manager)
    {
        e.SetWantsFocus(true);
        manager.AddWidget(&s);
        s.AddWidget(&a);
        s.AddWidget(&b);
        s.AddWidget(&e);
        s.AddWidget(&p);
        p.AddWidget(&c);
        log.clear();
    }
};

void Play(InputManager& input, const std::vector<InputStep>& steps)
{
    for (const InputStep& s : steps) {
        switch (s.ev) {
        case In::Move: input.MouseMove(s.x, s.y); break;
        case In::Down: input.MouseDown(s.x, s.y, s.code); break;
        case In::Up: input.MouseUp(s.x, s.y, s.code); break;
        case In::KeyDown: input.KeyDown(static_cast<int>(s.x)); break;
        case In::KeyUp: input.KeyUp(static_cast<int>(s.x)); break;
        case In::Char: input.KeyChar(static_cast<wchar_t>(s.x)); break;
        case In::Leave: input.MouseLeave(); break;
        case In::TouchDown: input.TouchDown(s.code, s.x, s.y, true); break;
        case In::TouchMove: input.TouchMove(s.code, s.x, s.y, true); break;
        case In::TouchUp: input.TouchUp(s.code, s.x, s.y, true); break;
        }
    }
}

struct Script {
    const char* name;
    int touchMode;
    std::vector<InputStep> steps;
    Log expected;
    const char* over;     // name of the hovered widget or ""
    const char* pressed;  // name of the pressed widget or ""
    const char* focus;    // name of the focus widget or ""
};

void PrintTo(const Script& c, std::ostream* os) { *os << c.name; }

const char* NameOf(const Tree& t, const Widget* w)
{
    if (!w) return "";
    const LogWidget* all[] = {&t.s, &t.a, &t.b, &t.e, &t.p, &t.c};
    const char* names[] = {"S", "A", "B", "E", "P", "C"};
    for (int i = 0; i < 6; ++i)
        if (all[i] == w) return names[i];
    return "?";
}

class WidgetScripts : public ::testing::TestWithParam<Script> {};

TEST_P(WidgetScripts, DriveTheTree)
{
    const Script& sc = GetParam();
    InputEnvironment env;
    Tree tree(*env.manager);
    env.input->SetTouchMode(sc.touchMode);
    Play(*env.input, sc.steps);
    EXPECT_EQ(tree.log, sc.expected);
    EXPECT_STREQ(NameOf(tree, env.manager->GetOverWidget()), sc.over);
    EXPECT_STREQ(NameOf(tree, env.manager->GetPressedWidget()), sc.pressed);
    EXPECT_STREQ(NameOf(tree, env.manager->GetFocusWidget()), sc.focus);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WidgetScripts,
    ::testing::Values(
        Script{"HoverFollowsThePointer", 0,
               {{In::Move, 150, 120}, {In::Move, 160, 121}, {In::Move, 10, 10}},
               {"A:Enter", "A:Move 50,20", "A:Move 60,21", "A:Leave", "S:Enter", "S:Move 10,10"},
               "S", "", ""},
        Script{"ClickOnAButton", 0,
               {{In::Move, 150, 120}, {In::Down, 150, 120, 1}, {In::Up, 150, 125, 1}},
               {"A:Enter", "A:Move 50,20", "A:Down 50,20 b0 c1", "A:Up 50,25 b0 c1", "A:Move 50,25"},
               "A", "", ""},
        Script{"GrandchildWinsOverItsParent", 0,
               {{In::Move, 520, 420}, {In::Move, 650, 550}},
               {"C:Enter", "C:Move 10,10", "C:Leave", "P:Enter", "P:Move 150,150"},
               "P", "", ""},
        Script{"LeftOnAThenRightOnBReleasesAFirst", 0,
               {{In::Move, 150, 120}, {In::Down, 150, 120, 1}, {In::Move, 350, 120}, {In::Down, 350, 120, -1}},
               {"A:Enter", "A:Move 50,20", "A:Down 50,20 b0 c1", "A:Drag 250,20", "A:Leave",
                "S:RightDown", "B:Enter", "B:Move 50,20", "A:Up 250,20 b0 c1", "B:Down 50,20 b1 c1"},
               "B", "B", ""},
        Script{"DragOffAndBackRestoresHoverOnlyOnThePressedButton", 0,
               {{In::Move, 150, 120}, {In::Down, 150, 120, 1}, {In::Move, 350, 120}, {In::Move, 150, 130},
                {In::Up, 150, 130, 1}},
               {"A:Enter", "A:Move 50,20", "A:Down 50,20 b0 c1", "A:Drag 250,20", "A:Leave", "A:Drag 50,30",
                "A:Enter", "A:Up 50,30 b0 c1"},
               "A", "", ""},
        Script{"LeftReleasedWhileRightHeldKeepsThePress", 0,
               {{In::Move, 150, 120}, {In::Down, 150, 120, 1}, {In::Down, 150, 120, -1}, {In::Up, 150, 120, 1}},
               {"A:Enter", "A:Move 50,20", "A:Down 50,20 b0 c1", "S:RightDown", "A:Down 50,20 b1 c1",
                "A:Up 50,20 b0 c1"},
               "A", "A", ""},
        // The release of the press on A went to another window: the click
        // on B ends that press first, where the pointer was last seen, and
        // then reaches B.
        Script{"AClickAfterALostReleaseActs", 0,
               {{In::Move, 150, 120}, {In::Down, 150, 120, 1}, {In::Move, 350, 120}, {In::Down, 350, 125, 1},
                {In::Up, 350, 125, 1}},
               {"A:Enter", "A:Move 50,20", "A:Down 50,20 b0 c1", "A:Drag 250,20", "A:Leave", "A:Up 250,20 b0 c1",
                "B:Enter", "B:Move 50,20", "B:Move 50,25", "B:Down 50,25 b0 c1", "B:Up 50,25 b0 c1"},
               "B", "", ""},
        Script{"PressOnEmptySpaceCallsNoWidget", 0,
               {{In::Move, 10, 750}, {In::Down, 10, 750, 1}, {In::Up, 12, 751, 1}},
               {}, "", "", ""},
        Script{"DoubleClickCodesAndTheMiddleButton", 0,
               {{In::Move, 350, 120}, {In::Down, 350, 120, -2}, {In::Up, 350, 120, -2}, {In::Down, 350, 120, 3},
                {In::Up, 350, 120, 3}},
               {"B:Enter", "B:Move 50,20", "B:Down 50,20 b1 c2", "B:Up 50,20 b1 c2", "B:Down 50,20 b2 c1",
                "B:Up 50,20 b2 c1"},
               "B", "", ""},
        Script{"FocusTakesKeysAndControlTabReleasesAreDropped", 0,
               {{In::Down, 120, 310, 1}, {In::Up, 120, 310, 1}, {In::KeyDown, 65}, {In::Char, 97},
                {In::KeyUp, 65}, {In::KeyDown, 17}, {In::KeyDown, 9}, {In::Char, 9}, {In::KeyUp, 9},
                {In::KeyUp, 17}, {In::Char, 9}},
               {"E:Enter", "E:Move 20,10", "E:GotFocus", "E:Down 20,10 b0 c1", "E:Up 20,10 b0 c1",
                "E:KeyDown 65", "E:Char 97", "E:KeyUp 65", "E:KeyDown 17", "E:KeyDown 9", "E:KeyUp 17",
                "E:Char 9"},
               "E", "", "E"},
        Script{"KeysWithoutFocusGoNowhere", 0, {{In::KeyDown, 65}, {In::Char, 97}}, {}, "", "", ""},
        Script{"LeavingTheWindowDropsHover", 0,
               {{In::Move, 150, 120}, {In::Leave}},
               {"A:Enter", "A:Move 50,20", "A:Leave"}, "", "", ""},
        Script{"TouchTapPressesAndLeavesNoHover", 3,
               {{In::TouchDown, 150, 120, 5}, {In::TouchUp, 152, 121, 5}},
               {"A:Enter", "A:Move 50,20", "A:Down 50,20 b0 c1", "A:Drag 52,21", "A:Up 52,21 b0 c1",
                "A:Leave"},
               "", "", ""},
        Script{"TouchMovesPassOnlyWhileTracking", 3,
               {{In::TouchDown, 150, 120, 5}, {In::TouchMove, 350, 120, 5}},
               {"A:Enter", "A:Move 50,20", "A:Down 50,20 b0 c1", "A:Drag -65636,-65636", "A:Leave"},
               "", "A", ""},
        Script{"MouseIgnoredInTouchMode", 3, {{In::Move, 150, 120}, {In::Down, 150, 120, 1}}, {}, "", "", ""}),
    [](const ::testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });

// The release of a press on a button went to another window: the next press
// of that button ends the old press where the pointer was last seen, over
// the button or not, and no click comes of it; the new press and its
// release then click once, however soon they come.
TEST(WidgetInput, APressWhoseReleaseWasLostClicksNothing)
{
    struct Clicks : ButtonListener {
        void ButtonUp(int, int button) override { heard.push_back(button); }
        std::vector<int> heard;
    };
    const struct {
        const char* name;
        std::vector<InputStep> before;  // from the pointer over the button to the lost release
        uint32_t after;                 // ms from the old press to the new one
        int code;
    } cases[] = {
        {"no motion since", {}, 30, 1},
        {"no motion since, the new press later", {}, WidgetManager::kQuickPressMs + 1, 1},
        {"dragged off the button and back", {{In::Move, 400, 120}, {In::Move, 160, 125}}, 30, 1},
        {"the right button", {}, 30, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputEnvironment env;
        Clicks listener;
        ButtonWidget button{7, &listener};
        button.SetButtonRect(100, 100, 100, 50);
        env.manager->AddWidget(&button);
        Play(*env.input, {{In::Move, 150, 120}, {In::Down, 150, 120, c.code}});
        Play(*env.input, c.before);
        Platform::Headless::AdvanceClock(c.after);
        Play(*env.input, {{In::Down, 150, 120, c.code}});
        EXPECT_TRUE(listener.heard.empty());
        Play(*env.input, {{In::Up, 150, 120, c.code}});
        EXPECT_EQ(listener.heard, std::vector<int>{c.code == 1 ? 0 : 1});
        env.manager->RemoveWidget(&button);
    }
}

TEST(WidgetInput, TrackingLetsTouchDragsThrough)
{
    InputEnvironment env;
    Tree tree(*env.manager);
    env.input->SetTouchMode(3);
    env.manager->SetTracking(true);
    Play(*env.input, {{In::TouchDown, 150, 120, 5}, {In::TouchMove, 160, 125, 5}});
    EXPECT_EQ(tree.log, (Log{"A:Enter", "A:Move 50,20", "A:Down 50,20 b0 c1", "A:Drag 60,25"}));
}

TEST(WidgetInput, RehupWhileAWidgetIsPressedOnlyLeavesIt)
{
    // The pressed button hides under the pointer: it loses the hover, and
    // nothing else gains it until the press ends.
    InputEnvironment env;
    Tree tree(*env.manager);
    Play(*env.input, {{In::Move, 150, 120}, {In::Down, 150, 120, 1}});
    tree.log.clear();
    tree.a.SetVisible(false);
    EXPECT_EQ(tree.log, (Log{"A:Leave"}));
    EXPECT_STREQ(NameOf(tree, env.manager->GetOverWidget()), "");
    EXPECT_STREQ(NameOf(tree, env.manager->GetPressedWidget()), "A");
    // Without a press the widget under the pointer gains it.
    Play(*env.input, {{In::Up, 150, 120, 1}});
    tree.b.Resize(100, 100, 100, 50);
    tree.log.clear();
    tree.b.SetVisible(false);
    tree.b.SetVisible(true);
    EXPECT_STREQ(NameOf(tree, env.manager->GetOverWidget()), "B");
}

TEST(WidgetInput, PointerIsConvertedThroughTheZoomManager)
{
    // A 2048 x 1536 window shows the logical screen at twice its size.
    InputEnvironment env(2048, 1536);
    Tree tree(*env.manager);
    Play(*env.input, {{In::Move, 300, 240}, {In::Down, 300, 240, 1}});
    EXPECT_EQ(tree.log, (Log{"A:Enter", "A:Move 50,20", "A:Down 50,20 b0 c1"}));
    float x = 0, y = 0;
    env.zoom->GetLastWindowPoint(x, y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 240);
}

// The second press of a double click (see WidgetManager::kQuickPressMs)
// reaches no widget, nor does its release, when the first click acted once:
// its action called MarkRunActed, or it closed a message box over the
// window. Nor does a third press as quick: it goes on with the same run. Any
// other press acts: two quick clicks that acted twice before still do, and
// so does a quick click after a box closed with a key.
TEST(WidgetInput, TheSecondPressOfADoubleClickWhoseFirstClickActedOnceReachesNothing)
{
    const uint32_t kTime = WidgetManager::kQuickPressMs;
    const int kSlop = WidgetManager::kQuickPressSlop;
    enum class First { Acted, Plain, OnABox, OnABoxStampedLater, KeyOnABox };
    const struct {
        const char* name;
        First first;
        uint32_t after;  // ms from the first press to the second
        int dx;          // the second press's distance from the first
        int dy;
        int code;
        bool reaches;
    } cases[] = {
        {"a double click that acted once", First::Acted, 30, 0, 0, 1, false},
        {"its clicks at once", First::Acted, 0, 0, 0, 1, false},
        {"its clicks the double-click time apart", First::Acted, kTime, 0, 0, 1, false},
        {"its second press a few pixels off", First::Acted, 30, kSlop, kSlop, 1, false},
        {"its second press a few pixels to the left", First::Acted, 30, -kSlop, 0, 1, false},
        {"its second press a few pixels lower", First::Acted, 30, 0, kSlop, 1, false},
        {"a click after the double-click time", First::Acted, kTime + 1, 0, 0, 1, true},
        {"a click farther off", First::Acted, 30, kSlop + 1, kSlop + 1, 1, true},
        {"a click farther off across only", First::Acted, 30, kSlop + 1, 0, 1, true},
        {"a click farther off down only", First::Acted, 30, 0, kSlop + 1, 1, true},
        {"a click farther off up only", First::Acted, 30, 0, -kSlop - 1, 1, true},
        {"the right button", First::Acted, 30, 0, 0, -1, true},
        {"a double click whose first click did not", First::Plain, 30, 0, 0, 1, true},
        {"a double click on a box's button", First::OnABox, 30, 0, 0, 1, false},
        {"its second press anywhere", First::OnABox, 30, 5 * kSlop, 5 * kSlop, 1, false},
        {"a click after the box's", First::OnABox, kTime + 1, 0, 0, 1, true},
        // The box's click is told on the display's clock, the game's presses
        // on the program's: a second press can come out a little before it.
        {"its second press stamped just before the box's click", First::OnABoxStampedLater, 30, 0, 0, 1, false},
        {"a quick click after a box closed with a key", First::KeyOnABox, 30, 0, 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputEnvironment env;
        Tree tree(*env.manager);
        if (c.first != First::Acted && c.first != First::Plain) {
            Platform::Headless::CloseMessageBoxesWith(c.first == First::KeyOnABox ? Platform::Headless::BoxCloser::Key
                                                                                   : Platform::Headless::BoxCloser::Click);
            testing::internal::CaptureStderr();
            ShowMessageBox(nullptr, "The text", "The caption", kMessageBoxOk);
            testing::internal::GetCapturedStderr();
            Platform::Headless::CloseMessageBoxesWith(Platform::Headless::BoxCloser::Nobody);
            Platform::Headless::TakeMessageBoxes();
            if (c.first == First::OnABoxStampedLater) {
                const std::shared_ptr<Lark::OSServices> os = Lark::GetOSServices();
                ASSERT_TRUE(os && os->GetLastBoxClick());
                os->SetLastBoxClick(*os->GetLastBoxClick() + c.after + 10);
            }
        } else {
            Play(*env.input, {{In::Move, 150, 120}, {In::Down, 150, 120, 1}, {In::Up, 150, 120, 1}});
            if (c.first == First::Acted) env.manager->MarkRunActed();
        }
        Platform::Headless::AdvanceClock(c.after);
        const float x = 150.0f + static_cast<float>(c.dx);
        const float y = 120.0f + static_cast<float>(c.dy);
        Play(*env.input, {{In::Move, x, y}});
        tree.log.clear();
        Play(*env.input, {{In::Down, x, y, c.code}, {In::Up, x, y, c.code}});
        const std::string button = c.code == 1 ? " b0 c1" : " b1 c1";
        const std::string at = std::to_string(50 + c.dx) + "," + std::to_string(20 + c.dy);
        Log expected;
        if (c.code != 1) expected.push_back("S:RightDown");
        if (c.reaches) {
            expected.push_back("A:Down " + at + button);
            expected.push_back("A:Up " + at + button);
        }
        EXPECT_EQ(tree.log, expected);
        // A third click as quick belongs to the same run: it acts only when
        // the second did (nothing of its run acted once).
        if (c.code != 1) continue;
        tree.log.clear();
        Platform::Headless::AdvanceClock(30);
        Play(*env.input, {{In::Down, x, y, 1}});
        EXPECT_EQ(tree.log, c.reaches ? Log{"A:Down " + at + " b0 c1"} : Log{});
    }
}

// A click that closed a message box before any left press was made on the
// window (a box shown at start-up) is the press before the next one all the
// same, whatever the clock reads: the program's clock counts from the
// machine's start, so it passes 2^31 ms after 24.8 days and wraps after
// 49.7. The second press of a double click on the box's OK reaches nothing;
// a click after the double-click time acts.
TEST(WidgetInput, AClickThatClosedABoxBeforeAnyPressIsThePressBefore)
{
    const uint32_t kTime = WidgetManager::kQuickPressMs;
    const struct {
        const char* name;
        uint32_t clock;
    } clocks[] = {
        {"a second after the machine's start", 1000},
        {"past 2^31 ms", 0x80000000u + 1000},
        {"about to wrap", 0xFFFFFFFFu - 10},
    };
    const uint32_t clockBefore = Platform::TimeGetTime();
    for (const auto& c : clocks) {
        SCOPED_TRACE(c.name);
        InputEnvironment env;
        Tree tree(*env.manager);
        Platform::Headless::SetClock(c.clock);
        Platform::Headless::CloseMessageBoxesWith(Platform::Headless::BoxCloser::Click);
        testing::internal::CaptureStderr();
        ShowMessageBox(nullptr, "The text", "The caption", kMessageBoxOk);
        testing::internal::GetCapturedStderr();
        Platform::Headless::CloseMessageBoxesWith(Platform::Headless::BoxCloser::Nobody);
        Platform::Headless::TakeMessageBoxes();
        Platform::Headless::AdvanceClock(30);
        Play(*env.input, {{In::Move, 150, 120}});
        tree.log.clear();
        Play(*env.input, {{In::Down, 150, 120, 1}, {In::Up, 150, 120, 1}});
        EXPECT_EQ(tree.log, Log{});
        Platform::Headless::AdvanceClock(kTime + 1);
        tree.log.clear();
        Play(*env.input, {{In::Down, 150, 120, 1}, {In::Up, 150, 120, 1}});
        EXPECT_EQ(tree.log, (Log{"A:Down 50,20 b0 c1", "A:Up 50,20 b0 c1"}));
    }
    Platform::Headless::SetClock(clockBefore);
}

// A run of quick presses (see WidgetManager::kQuickPressMs) acts once where
// its first click acted once, however many presses it has, even when the run
// has lasted longer than the time of a run or drifted farther than the slop
// from its first press. A press that begins a run of its own acts.
TEST(WidgetInput, ARunOfQuickPressesActsOnceHoweverLong)
{
    const uint32_t kTime = WidgetManager::kQuickPressMs;
    const int kSlop = WidgetManager::kQuickPressSlop;
    struct Press {
        uint32_t after;  // ms after the press before
        int dx;          // pixels right of the press before
        bool reaches;
    };
    const struct {
        const char* name;
        std::vector<Press> presses;  // after the first click, which acted once
    } runs[] = {
        {"a triple click", {{30, 0, false}, {30, 0, false}}},
        {"a triple click, its presses the double-click time apart", {{kTime, 0, false}, {kTime, 0, false}}},
        {"four presses lasting longer than the double-click time",
         {{300, 0, false}, {300, 0, false}, {300, 0, false}}},
        {"four presses drifting farther than the slop", {{30, kSlop, false}, {30, kSlop, false}, {30, kSlop, false}}},
        {"a third press after the double-click time", {{30, 0, false}, {kTime + 1, 0, true}}},
        {"a third press farther off", {{30, 0, false}, {30, kSlop + 1, true}}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        InputEnvironment env;
        Tree tree(*env.manager);
        float x = 110.0f;
        const float y = 120.0f;
        Play(*env.input, {{In::Move, x, y}, {In::Down, x, y, 1}, {In::Up, x, y, 1}});
        env.manager->MarkRunActed();
        for (size_t i = 0; i < run.presses.size(); ++i) {
            SCOPED_TRACE("press " + std::to_string(i + 2));
            const Press& press = run.presses[i];
            Platform::Headless::AdvanceClock(press.after);
            x += static_cast<float>(press.dx);
            Play(*env.input, {{In::Move, x, y}});
            tree.log.clear();
            Play(*env.input, {{In::Down, x, y, 1}, {In::Up, x, y, 1}});
            EXPECT_EQ(!tree.log.empty(), press.reaches) << ::testing::PrintToString(tree.log);
        }
    }
}

TEST(WidgetInput, ListenerOfAGoneManagerDropsEvents)
{
    auto input = std::make_shared<InputManager>();
    input->Init(input, true, false);
    Log log;
    LogWidget a{&log, "A", 0, 0, 100, 100};
    a.SetWantsFocus(true);
    std::weak_ptr<WidgetManager> gone;
    {
        auto manager = std::make_shared<WidgetManager>();
        manager->AddWidget(&a);
        manager->SetFocus(&a);
        gone = manager;
        input->AddListener(std::make_shared<WidgManInputListener>(manager));
    }
    // The listener does not keep the manager alive, and the widget it held
    // hears nothing more.
    EXPECT_TRUE(gone.expired());
    log.clear();
    input->MouseMove(10, 10);
    input->MouseDown(10, 10, 1);
    input->KeyDown(65);
    input->KeyChar(L'a');
    EXPECT_EQ(log, Log{});
}

}  // namespace
