#pragma once
// A button with a callback run when the left button goes down on it, before
// the listener hears of the press. The press acts as a click does: once for
// its run of quick presses, unless the button acts per click.

#include <functional>

#include "framework/widgets/ButtonWidget.h"

namespace Lark {

class ButtonEx : public ButtonWidget {
public:
    ButtonEx(int id, ButtonListener* listener) : ButtonWidget(id, listener) {}
    ~ButtonEx() override;

    void SetOnPress(std::function<void()> callback) { onPress = std::move(callback); }
    using ButtonWidget::MouseDown;
    void MouseDown(int px, int py, int button, int clicks) override;

    std::function<void()> onPress;
};

}  // namespace Lark
