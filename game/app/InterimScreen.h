#pragma once
// The first screen until the game's menus exist: the title on a plain
// background. Escape closes it, which ends the program.

#include "framework/widgets/Widget.h"

namespace Lark {
class ScreenManager;
}

class InterimScreen : public Lark::Widget {
public:
    explicit InterimScreen(Lark::ScreenManager* screens);
    void Draw(Lark::Graphics* g) override;
    void KeyDown(int vk) override;
    void UpdateElapsed(float seconds) override;

    int GetElapsedUpdates() const { return updates; }

private:
    Lark::ScreenManager* screens;
    int updates = 0;
};
