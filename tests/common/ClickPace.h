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

}  // namespace testsupport
