#pragma once
// The pace of a test's clicks of the left button. A press may go on with the
// run of quick presses of the last one (the second press of a double click;
// the rule: Lark::WidgetManager::kQuickPressMs), which the game may drop; a
// test whose clicks are each a click of their own lets the time of a run
// pass (in frames of the game) before such a press.

#include <cmath>
#include <cstdint>

#include "framework/app/OSServices.h"
#include "framework/widgets/WidgetManager.h"

namespace testsupport {

class ClickPace {
public:
    // A left press at the logical point now would be the second press of a
    // double click after the last one noted.
    bool WouldDoubleClick(float x, float y) const
    {
        // A point a pixel beyond the slop still counts: the game compares
        // whole logical pixels.
        const float slop = static_cast<float>(Lark::WidgetManager::kQuickPressSlop) + 1.0f;
        const bool near = last.outside || (std::fabs(x - last.x) <= slop && std::fabs(y - last.y) <= slop);
        return last.made && near && Lark::NowMs() - last.at <= Lark::WidgetManager::kQuickPressMs;
    }
    // A left press at the logical point, made now.
    void Note(float x, float y) { last = Press{.made = true, .at = Lark::NowMs(), .x = x, .y = y}; }
    // A click made by now outside the game's window (on a message box's
    // OK), which counts in runs wherever the next press lands.
    void NoteOutside() { last = Press{.made = true, .at = Lark::NowMs(), .outside = true}; }

private:
    struct Press {
        bool made = false;
        uint32_t at = 0;
        float x = 0.0f;
        float y = 0.0f;
        bool outside = false;
    };
    Press last;
};

// A click of its own at the logical point through the input manager: the
// pointer moves there, the time of a run passes (in frames of the game,
// each stepped by frame()) when the press would go on with the last one,
// then the press and its release, each followed by frames.
template <class Input, class StepFrame>
void ClickOnItsOwn(Input& input, ClickPace& pace, float x, float y, StepFrame&& frame)
{
    input.MouseMove(x, y);
    frame();
    while (pace.WouldDoubleClick(x, y)) frame();
    input.MouseDown(x, y, 1);
    pace.Note(x, y);
    frame();
    input.MouseUp(x, y, 1);
    frame();
    frame();
}

}  // namespace testsupport
