#pragma once
// Small helpers over the maths types used by the drawing code.

#include "framework/data/Maths.h"

namespace Lark::gfx {

inline LarkVector2 Vec2(float x, float y)
{
    LarkVector2 v;
    v.x = x;
    v.y = y;
    return v;
}

LarkVector2 Corner(const Quad& q, int i);
void SetCorner(Quad& q, int i, float x, float y);
Quad RectQuad(float x, float y, float w, float h);
// Maps each corner (u, v) of points into the parallelogram of q.
Quad MapUnit(const Quad& q, const Quad& points);
void RotateCorners(Quad& q);

// Element (row, column) of a 3x3 matrix.
float& At(Matrix3x3& m, int row, int col);
float At(const Matrix3x3& m, int row, int col);
Matrix3x3 Identity3();
Matrix3x3 Translation3(float tx, float ty);
// a followed by b (row vectors: a applied first).
Matrix3x3 Mul3(const Matrix3x3& a, const Matrix3x3& b);
Matrix3x3 ToMatrix3x3(const LarkMatrix3& m);

float& At(Matrix4& m, int row, int col);
float At(const Matrix4& m, int row, int col);
Matrix4 Identity4();

}  // namespace Lark::gfx
