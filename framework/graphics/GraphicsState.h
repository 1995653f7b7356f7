#pragma once

#include "framework/data/Color.h"
#include "framework/graphics/FloatRect.h"

namespace Lark {

class Font;

// Everything a drawing context carries from call to call.
struct GraphicsState {
    float transX = 0.0f;
    float transY = 0.0f;
    FloatRect clip;      // screen pixels; a new context covers the screen
    Color colour;        // opaque black
    Font* font = nullptr;  // not owned
    int blendSrc = 4;
    int blendDst = 5;
    unsigned char renderFlag = 0;
    unsigned char linearFilter = 1;
    unsigned char pixelSnap = 0;
    unsigned char alphaBlend = 1;
    int wrapMode = 1;

    void CopyStateFrom(const GraphicsState& other) { *this = other; }
};

}  // namespace Lark
