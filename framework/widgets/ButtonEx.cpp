#include "framework/widgets/ButtonEx.h"

namespace Lark {

ButtonEx::~ButtonEx() = default;

void ButtonEx::MouseDown(int px, int py, int button, int clicks)
{
    if (button == 0 && onPress) {
        // The press acts, as a click does.
        ActsOnceForItsRun();
        onPress();
    }
    ButtonWidget::MouseDown(px, py, button, clicks);
}

}  // namespace Lark
