/*
 * Rectangle arithmetic on an origin and a size; right and bottom edges are derived as x + width
 * and y + height, so sizes are expected to be non-negative.
 */
#include "framework/graphics/FloatRect.h"

#include <algorithm>

namespace Lark {

void FloatRect::Scale(const LarkVector2& s)
{
    x *= s.x;
    width *= s.x;
    y *= s.y;
    height *= s.y;
}

bool FloatRect::Overlaps(const FloatRect& o) const
{
    if (x >= o.x + o.width) return false;
    if (o.x >= x + width) return false;
    if (y >= o.y + o.height) return false;
    if (o.y >= y + height) return false;
    return true;
}

FloatRect FloatRect::Intersection(const FloatRect& o) const
{
    const float left = std::max(x, o.x);
    const float top = std::max(y, o.y);
    const float w = std::min(x + width, o.x + o.width) - left;
    const float h = std::min(y + height, o.y + o.height) - top;
    // Two rectangles 10 wide at x 0 and 15 give left 15 and w = 10 - 15 = -5, hence the zero
    // rectangle; at x 0 and 10, w is 0 and passes this test.
    if (w < 0.0f || h < 0.0f) return FloatRect(0.0f, 0.0f, 0.0f, 0.0f);
    return FloatRect(left, top, w, h);
}

FloatRect FloatRect::TransformedBounds(const LarkMatrix3& m) const
{
    const LarkVector2 c[4] = {m.TransformPoint(x, y), m.TransformPoint(x + width, y),
                              m.TransformPoint(x + width, y + height),
                              m.TransformPoint(x, y + height)};
    // Starting from a real corner instead of zero keeps the origin from being pulled into the
    // bounds.
    float minX = c[0].x, maxX = c[0].x, minY = c[0].y, maxY = c[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, c[i].x);
        maxX = std::max(maxX, c[i].x);
        minY = std::min(minY, c[i].y);
        maxY = std::max(maxY, c[i].y);
    }
    return FloatRect(minX, minY, maxX - minX, maxY - minY);
}

}  // namespace Lark
