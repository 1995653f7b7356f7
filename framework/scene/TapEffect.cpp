#include "framework/scene/TapEffect.h"

namespace Lark {

void TapEffect::Update(float /*seconds*/) {}

void TapEffect::Draw(Graphics* /*g*/) {}

void TapEffect::TouchDown(int /*id*/, float /*x*/, float /*y*/, bool /*primary*/) { ++taps; }

}  // namespace Lark
