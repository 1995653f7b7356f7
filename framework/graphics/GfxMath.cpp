/*
 * Free functions that forward to the quad and matrix types and return results by value, so drawing
 * code can nest calls without declaring output variables.
 */
#include "framework/graphics/GfxMath.h"

namespace Lark::gfx {

LarkVector2 Corner(const Quad& q, int i) { return q.GetCorner(i); }

void SetCorner(Quad& q, int i, float x, float y)
{
    // An index outside 0 to 3 is ignored and leaves the quad unchanged.
    if (i >= 0 && i < 4) q.corners[i] = LarkVector2(x, y);
}

Quad RectQuad(float x, float y, float w, float h) { return Quad::QuadFromRect(x, y, w, h); }

Quad MapUnit(const Quad& q, const Quad& points)
{
    Quad out;
    q.MapUnitQuad(points, out);
    return out;
}

void RotateCorners(Quad& q) { q.RotateCorners(); }

// The reference lets callers assign to the element, and it is valid only as long as the matrix
// lives. Indices are not checked: row and col must be 0 to 2.
float& At(Matrix3x3& m, int row, int col) { return m.m[row][col]; }
float At(const Matrix3x3& m, int row, int col) { return m.m[row][col]; }

Matrix3x3 Identity3() { return Matrix3x3{}; }

Matrix3x3 Translation3(float tx, float ty) { return MakeTranslationMatrix3(tx, ty); }

Matrix3x3 Mul3(const Matrix3x3& a, const Matrix3x3& b)
{
    Matrix3x3 r;
    a.Multiply(b, r);
    return r;
}

Matrix3x3 ToMatrix3x3(const LarkMatrix3& m)
{
    Matrix3x3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = m.m[i][j];
    return r;
}

float& At(Matrix4& m, int row, int col) { return m.m[row][col]; }
float At(const Matrix4& m, int row, int col) { return m.m[row][col]; }
Matrix4 Identity4() { return Matrix4{}; }

}  // namespace Lark::gfx
