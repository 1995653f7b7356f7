#pragma once
// The pace of a test's clicks of the left button. A press near the last one
// within the double-click time goes on with that one's run of quick presses
// (the second press of a double click, see Lark::WidgetManager), which the
// game may drop; a test whose clicks are each a click of their own lets that
// time pass (in frames of the game) before such a press.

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
        const float slop = static_cast<float>(Lark::WidgetManager::kDoubleClickSlop) + 1.0f;
        const bool near = last.outside || (std::fabs(x - last.x) <= slop && std::fabs(y - last.y) <= slop);
        return last.made && near && Lark::NowMs() - last.at <= Lark::WidgetManager::kDoubleClickMs;
    }
    // A left press at the logical point, made now.
    void Note(float x, float y) { last = {true, Lark::NowMs(), x, y, false}; }
    // A click made by now outside the game's window (on a message box's
    // OK): the game takes the next quick press anywhere for its second.
    void NoteOutside() { last = {true, Lark::NowMs(), 0.0f, 0.0f, true}; }

private:
    struct {
        bool made = false;
        uint32_t at = 0;
        float x = 0.0f;
        float y = 0.0f;
        bool outside = false;
    } last;
};

}  // namespace testsupport
