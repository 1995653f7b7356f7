// The input manager: repeat and release filtering, pointer emulation from
// touch, listener order, the state resets and the pointer read afresh after
// a switch of the window's mode.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "framework/app/InputManager.h"

using namespace Lark;

namespace {

// Writes every event it receives into a shared log, prefixed by its name.
class LogListener : public InputListenerInterface {
public:
    LogListener(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    void KeyDown(int vk) override { Add("KeyDown " + std::to_string(vk)); }
    void KeyUp(int vk) override { Add("KeyUp " + std::to_string(vk)); }
    void KeyChar(wchar_t ch) override { Add("KeyChar " + std::to_string(static_cast<int>(ch))); }
    void MouseDown(float x, float y, int code) override { Add("MouseDown " + P(x, y) + " " + std::to_string(code)); }
    void MouseUp(float x, float y, int code) override { Add("MouseUp " + P(x, y) + " " + std::to_string(code)); }
    void MouseCancel(float x, float y, int code) override
    {
        Add("MouseCancel " + P(x, y) + " " + std::to_string(code));
    }
    void MouseMove(float x, float y) override { Add("MouseMove " + P(x, y)); }
    void MouseEnter() override { Add("MouseEnter"); }
    void MouseLeave() override { Add("MouseLeave"); }
    void TouchDown(int id, float x, float y, bool p) override { Add("TouchDown " + T(id, x, y, p)); }
    void TouchUp(int id, float x, float y, bool p) override { Add("TouchUp " + T(id, x, y, p)); }
    void TouchMove(int id, float x, float y, bool p) override { Add("TouchMove " + T(id, x, y, p)); }
    void TouchCancel(int id, float x, float y, bool p) override { Add("TouchCancel " + T(id, x, y, p)); }

private:
    static std::string P(float x, float y) { return std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)); }
    static std::string T(int id, float x, float y, bool p) { return std::to_string(id) + " " + P(x, y) + (p ? " p" : ""); }
    void Add(const std::string& e) { log->push_back(name.empty() ? e : name + ":" + e); }
    std::vector<std::string>* log;
    std::string name;
};

// An input manager on a display system whose own reading of the pointer's
// place the test sets (none until it does).
class ReadingInputManager : public InputManager {
public:
    bool ReadPointer(float& x, float& y) override
    {
        if (!readable) return false;
        x = readX;
        y = readY;
        return true;
    }
    bool readable = false;
    float readX = 0.0f;
    float readY = 0.0f;
};

// Pointer: the display system reads the pointer at (a, b) from now on.
// Reset: a switch of the window's mode. Resume: the application leaves the
// foreground.
enum class Ev { KeyDown, KeyUp, Char, Move, Down, Up, Enter, Leave, TDown, TMove, TUp, Pointer, Reset, Resume };

struct Step {
    Ev ev;
    float a = 0;  // key, char, x, or touch id
    float b = 0;
    float c = 0;
    int d = 0;  // button code or touch primary
};

void RunSteps(ReadingInputManager& input, const std::vector<Step>& steps)
{
    for (const Step& s : steps) {
        switch (s.ev) {
        case Ev::KeyDown: input.KeyDown(static_cast<int>(s.a)); break;
        case Ev::KeyUp: input.KeyUp(static_cast<int>(s.a)); break;
        case Ev::Char: input.KeyChar(static_cast<wchar_t>(s.a)); break;
        case Ev::Move: input.MouseMove(s.a, s.b); break;
        case Ev::Down: input.MouseDown(s.a, s.b, s.d); break;
        case Ev::Up: input.MouseUp(s.a, s.b, s.d); break;
        case Ev::Enter: input.MouseEnter(); break;
        case Ev::Leave: input.MouseLeave(); break;
        case Ev::TDown: input.TouchDown(static_cast<int>(s.a), s.b, s.c, s.d != 0); break;
        case Ev::TMove: input.TouchMove(static_cast<int>(s.a), s.b, s.c, s.d != 0); break;
        case Ev::TUp: input.TouchUp(static_cast<int>(s.a), s.b, s.c, s.d != 0); break;
        case Ev::Pointer:
            input.readable = true;
            input.readX = s.a;
            input.readY = s.b;
            break;
        case Ev::Reset: input.ResetInput(); break;
        case Ev::Resume: input.Resume(); break;
        }
    }
}

struct Case {
    const char* name;
    int touchMode;
    std::vector<Step> steps;
    std::vector<std::string> expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class InputSequences : public ::testing::TestWithParam<Case> {};

TEST_P(InputSequences, DeliverTheFilteredEvents)
{
    const Case& c = GetParam();
    auto input = std::make_shared<ReadingInputManager>();
    input->Init(input, true, true);
    input->SetTouchMode(c.touchMode);
    std::vector<std::string> log;
    input->AddListener(std::make_shared<LogListener>(&log, ""));
    RunSteps(*input, c.steps);
    EXPECT_EQ(log, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InputSequences,
    ::testing::Values(
        Case{"HeldKeyDoesNotRepeat", 0,
             {{Ev::KeyDown, 65}, {Ev::KeyDown, 65}, {Ev::KeyDown, 65}, {Ev::Char, 97}, {Ev::KeyUp, 65}, {Ev::KeyUp, 65}},
             {"KeyDown 65", "KeyChar 97", "KeyUp 65"}},
        Case{"ReleaseOfUnpressedKeyIgnored", 0, {{Ev::KeyUp, 13}, {Ev::Char, 3}}, {"KeyChar 3"}},
        Case{"ResetReleasesHeldKeysInAscendingOrder", 0,
             {{Ev::KeyDown, 90}, {Ev::KeyDown, 17}, {Ev::KeyDown, 65}, {Ev::Reset}, {Ev::KeyUp, 65}},
             {"KeyDown 90", "KeyDown 17", "KeyDown 65", "KeyUp 17", "KeyUp 65", "KeyUp 90"}},
        // A press of a button held already (the release of its last press
        // went to another window) ends that press where the pointer was last
        // seen, with no release (it acts nothing), and then acts; a release
        // of a button not held only moves.
        Case{"APressOfAHeldButtonEndsItsLastPressFirst", 0,
             {{Ev::Down, 10, 20, 0, 1}, {Ev::Move, 40, 50}, {Ev::Down, 70, 80, 0, 1}, {Ev::Up, 70, 80, 0, 1}},
             {"MouseDown 10,20 1", "MouseMove 40,50", "MouseCancel 40,50 1", "MouseDown 70,80 1", "MouseUp 70,80 1"}},
        Case{"RightButtonPressedAgainAndReleasedTwice", 0,
             {{Ev::Down, 10, 20, 0, -1}, {Ev::Down, 15, 20, 0, -1}, {Ev::Up, 15, 21, 0, -1}, {Ev::Up, 16, 21, 0, -1}},
             {"MouseDown 10,20 -1", "MouseCancel 10,20 -1", "MouseDown 15,20 -1", "MouseUp 15,21 -1",
              "MouseMove 16,21"}},
        Case{"SamePositionMovesNothing", 0,
             {{Ev::Move, 5, 5}, {Ev::Move, 5, 5}, {Ev::Down, 5, 5, 0, 1}, {Ev::Move, 5, 5}, {Ev::Up, 6, 6, 0, 1}},
             {"MouseMove 5,5", "MouseDown 5,5 1", "MouseUp 6,6 1"}},
        Case{"EnterLeavePassedInMouseMode", 0, {{Ev::Enter}, {Ev::Leave}}, {"MouseEnter", "MouseLeave"}},
        Case{"MouseModeReportsTouchWithoutPointer", 0,
             {{Ev::TDown, 1, 3, 4, 1}, {Ev::TMove, 1, 5, 6, 1}, {Ev::TUp, 1, 5, 6, 1}},
             {"TouchDown 1 3,4 p", "TouchMove 1 5,6 p", "TouchUp 1 5,6 p"}},
        Case{"TouchMode3PrimaryDrivesPointer", 3,
             {{Ev::Move, 50, 50}, {Ev::Down, 50, 50, 0, 1}, {Ev::Enter},
              {Ev::TDown, 7, 10, 20, 1}, {Ev::TMove, 7, 12, 22, 1}, {Ev::TUp, 7, 12, 22, 1}},
             {"MouseDown 10,20 1", "TouchDown 7 10,20 p", "MouseMove 12,22", "TouchMove 7 12,22 p",
              "MouseUp 12,22 1", "TouchUp 7 12,22 p"}},
        Case{"TouchMode1ReportsNoTouches", 1,
             {{Ev::TDown, 1, 10, 20, 1}, {Ev::TDown, 2, 30, 40, 0}, {Ev::TUp, 1, 10, 20, 1}},
             {"MouseDown 10,20 1", "MouseUp 10,20 1"}},
        Case{"TouchMode2ReportsOnlySecondaryContacts", 2,
             {{Ev::TDown, 1, 10, 20, 1}, {Ev::TDown, 2, 30, 40, 0}, {Ev::TUp, 2, 30, 40, 0}},
             {"MouseDown 10,20 1", "TouchDown 2 30,40", "TouchUp 2 30,40"}},
        Case{"SecondDownForTrackedIdCancelsTheOld", 0,
             {{Ev::TDown, 4, 1, 1, 0}, {Ev::TMove, 4, 2, 2, 0}, {Ev::TDown, 4, 9, 9, 0}},
             {"TouchDown 4 1,1", "TouchMove 4 2,2", "TouchCancel 4 1,1", "TouchDown 4 9,9"}},
        Case{"UntrackedContactsIgnored", 0, {{Ev::TMove, 8, 1, 1, 0}, {Ev::TUp, 8, 1, 1, 0}}, {}},
        // A mouse button held through a switch of the window's mode ends with
        // its release; a press that a touch contact gives ends with it.
        Case{"ResetKeepsAHeldButtonUntilItsRelease", 0,
             {{Ev::Down, 10, 20, 0, 1}, {Ev::Reset}, {Ev::Move, 30, 40}, {Ev::Up, 30, 40, 0, 1}, {Ev::Down, 5, 5, 0, 1}},
             {"MouseDown 10,20 1", "MouseMove 30,40", "MouseUp 30,40 1", "MouseDown 5,5 1"}},
        // After the switch the display system may report a still pointer
        // at its place in the old mode's coordinates: the pointer is read
        // afresh, its listeners hear it moved there, and mouse events act
        // at the reading until one carries the place a reading gives.
        Case{"ResetReadsThePointerAfreshAndEventsActThereUntilOneCarriesIt", 0,
             {{Ev::Pointer, 300, 200}, {Ev::Down, 500, 400, 0, 1}, {Ev::Reset}, {Ev::Move, 500, 400},
              {Ev::Up, 500, 400, 0, 1}, {Ev::Pointer, 310, 210}, {Ev::Move, 310, 210}, {Ev::Pointer, 0, 0},
              {Ev::Move, 320, 220}, {Ev::Down, 320, 220, 0, 1}},
             {"MouseDown 500,400 1", "MouseMove 300,200", "MouseUp 300,200 1", "MouseMove 310,210",
              "MouseMove 320,220", "MouseDown 320,220 1"}},
        // A press that leaving the foreground ended (the widget manager
        // let its widget go) is over: the first click after coming back is
        // a press and a release of its own, with no release of the old
        // press before it.
        Case{"ResumeForgetsAHeldButton", 0,
             {{Ev::Down, 10, 20, 0, 1}, {Ev::Resume}, {Ev::Down, 30, 40, 0, 1}, {Ev::Up, 30, 40, 0, 1}},
             {"MouseDown 10,20 1", "MouseDown 30,40 1", "MouseUp 30,40 1"}},
        Case{"ResetEndsAPressOfATouchContact", 3,
             {{Ev::TDown, 7, 10, 20, 1}, {Ev::Reset}, {Ev::TDown, 8, 30, 40, 1}},
             {"MouseDown 10,20 1", "TouchDown 7 10,20 p", "TouchCancel 7 10,20 p", "MouseDown 30,40 1",
              "TouchDown 8 30,40 p"}},
        Case{"ResetCancelsTouchesInIdOrder", 0,
             {{Ev::TDown, 9, 1, 1, 0}, {Ev::TDown, 3, 2, 2, 0}, {Ev::Reset}},
             {"TouchDown 9 1,1", "TouchDown 3 2,2", "TouchCancel 3 2,2", "TouchCancel 9 1,1"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(InputManager, ListenersHearEventsInTheOrderAdded)
{
    auto input = std::make_shared<InputManager>();
    input->Init(input, true, false);
    std::vector<std::string> log;
    auto first = std::make_shared<LogListener>(&log, "a");
    auto second = std::make_shared<LogListener>(&log, "b");
    input->AddListener(first);
    input->AddListener(second);
    EXPECT_EQ(first->GetOwner(), input.get());
    input->KeyDown(16);
    input->MouseDown(1, 2, 3);
    EXPECT_EQ(log, (std::vector<std::string>{"a:KeyDown 16", "b:KeyDown 16", "a:MouseDown 1,2 3",
                                             "b:MouseDown 1,2 3"}));
    EXPECT_TRUE(input->IsShiftDown());
    EXPECT_EQ(input->GetPressedButtons(), 1u << 3);
}

// A listener that adds another listener the first time it hears a key.
class AddingListener : public InputListenerInterface {
public:
    AddingListener(std::vector<std::string>* log) : log(log) {}
    void KeyDown(int vk) override
    {
        log->push_back("adder " + std::to_string(vk));
        if (!added) {
            added = true;
            GetOwner()->AddListener(std::make_shared<LogListener>(log, "late"));
        }
    }
    std::vector<std::string>* log;
    bool added = false;
};

TEST(InputManager, ListenerAddedDuringDispatchHearsTheNextEvent)
{
    auto input = std::make_shared<InputManager>();
    input->Init(input, true, false);
    std::vector<std::string> log;
    input->AddListener(std::make_shared<AddingListener>(&log));
    input->KeyDown(1);
    input->KeyDown(2);
    EXPECT_EQ(log, (std::vector<std::string>{"adder 1", "adder 2", "late:KeyDown 2"}));
}

TEST(InputManager, RightButtonUsesBit31AndTouchModeClearsPointer)
{
    auto input = std::make_shared<InputManager>();
    input->Init(input, true, true);
    input->MouseDown(3, 4, -1);
    EXPECT_EQ(input->GetPressedButtons(), 1u << 31);
    EXPECT_FALSE(input->IsTouchActive());
    input->TouchDown(1, 5, 5, true);
    input->SetTouchMode(3);
    EXPECT_TRUE(input->IsTouchActive());
    EXPECT_EQ(input->GetPressedButtons(), 0u);
    EXPECT_EQ(input->GetTouchCount(), 0u);
    EXPECT_EQ(input->GetPointerX(), 0.0f);
    // Without touch hardware a touch mode does not make touch input active.
    auto mouseOnly = std::make_shared<InputManager>();
    mouseOnly->Init(mouseOnly, true, false);
    mouseOnly->SetTouchMode(3);
    EXPECT_FALSE(mouseOnly->IsTouchActive());
}

TEST(InputManager, OutOfRangeKeyCodesAreIgnored)
{
    auto input = std::make_shared<InputManager>();
    input->Init(input, true, false);
    std::vector<std::string> log;
    input->AddListener(std::make_shared<LogListener>(&log, ""));
    input->KeyDown(256);
    input->KeyDown(-1);
    input->KeyUp(1000);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(input->IsKeyDown(256));
}

}  // namespace
