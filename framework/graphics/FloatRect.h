#pragma once

#include "framework/data/Maths.h"

namespace Lark {

// A rectangle of logical screen pixels: x, y, width, height.
struct FloatRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    FloatRect() = default;
    FloatRect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}

    void Clear() { x = y = width = height = 0.0f; }
    void Set(float x_, float y_, float w_, float h_) { x = x_; y = y_; width = w_; height = h_; }
    void Init(float x_, float y_, float w_, float h_) { Set(x_, y_, w_, h_); }

    // x and width by the vector's x, y and height by its y.
    void Scale(const LarkVector2& s);

    // True unless one rectangle lies entirely on one side of the other;
    // rectangles that only touch along an edge do not overlap.
    bool Overlaps(const FloatRect& other) const;

    // The common part; (0, 0, 0, 0) when the rectangles are apart. Rectangles
    // that only touch give a zero-width or zero-height rectangle.
    FloatRect Intersection(const FloatRect& other) const;

    // Axis-aligned bounds of the four corners transformed by m.
    FloatRect TransformedBounds(const LarkMatrix3& m) const;

    bool operator==(const FloatRect& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const FloatRect& o) const { return !(*this == o); }
};

}  // namespace Lark
