#pragma once
// Shows a small effect where a touch screen is tapped. This form keeps the
// interface and shows nothing: it has no particle system.

#include "framework/app/InputManager.h"

namespace Lark {

class Graphics;

class TapEffect : public InputListenerInterface {
public:
    TapEffect() = default;
    void Update(float seconds);
    void Draw(Graphics* g);
    void TouchDown(int id, float x, float y, bool primary) override;
    bool HasParticles() const { return false; }
    int GetTapCount() const { return taps; }

private:
    int taps = 0;
};

}  // namespace Lark
