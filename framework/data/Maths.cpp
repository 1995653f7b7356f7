/*
 * Builds and combines the 2D and 4x4 transforms used for drawing, with the vector, quad and
 * bounding-box arithmetic around them. The makers start from an identity matrix and fill in a few
 * cells; Translate, Scale and Rotate then multiply such a matrix onto the right of the current
 * one, so each new step acts after those already there. LarkMatrix3 carries its scale and rotation
 * beside its cells, and its Multiply updates both together. Products are worked out in a local
 * array before being stored, which lets the output be one of the inputs.
 */
#include "framework/data/Maths.h"

#include <cmath>
#include <cstring>

float WrapAngle(float angle)
{
    // fmod keeps the sign of its first argument: -1 stays -1 here, and the step below lifts it to
    // about 5.283.
    float r = std::fmod(angle, kLarkTwoPi);
    if (r < 0.0f) {
        r += kLarkTwoPi;
    }
    // Adding 2*pi to a tiny negative remainder can round up to 2*pi itself.
    if (r >= kLarkTwoPi) {
        r = 0.0f;
    }
    return r;
}

float ClampFloat(float value, float low, float high)
{
    if (value < low) {
        return low;
    }
    if (value > high) {
        return high;
    }
    return value;
}

float FloatSqrt(float v) { return static_cast<float>(std::sqrt(static_cast<double>(v))); }

float FloatFmod(float a, float b)
{
    return static_cast<float>(std::fmod(static_cast<double>(a), static_cast<double>(b)));
}

float FloatAbs(float v) { return static_cast<float>(std::fabs(static_cast<double>(v))); }

float FastInverseSqrt(float x)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    // Halving the bits halves the exponent, and subtracting from the constant negates it, which
    // gives a rough 1 / sqrt(x). For x = 4 the estimate is about 0.4831, and the last line refines
    // it to about 0.4992. Zero gives a large finite number, not infinity.
    bits = 0x5F3759DFu - (bits >> 1);
    float y = 0.0f;
    std::memcpy(&y, &bits, sizeof y);
    return y * (1.5f - y * (x * 0.4999f * y));
}

namespace Lark {

float LarkVector2::Length() const { return FloatSqrt(x * x + y * y); }

void LarkVector2::Normalize()
{
    const float len = Length();
    if (len == 0.0f) {
        return;
    }
    x /= len;
    y /= len;
}

void LarkVector2::NormalizeFast()
{
    // No zero test is needed: for a zero vector the factor is finite, and zero times it is still
    // zero.
    const float f = FastInverseSqrt(x * x + y * y);
    x *= f;
    y *= f;
}

float LarkVector2::AngleTo() const { return std::atan2(y, x); }

float LarkVector2::AngleTo(const LarkVector2& other) const
{
    LarkVector2 a = *this;
    LarkVector2 b = other;
    a.NormalizeFast();
    b.NormalizeFast();
    // acos gives NaN outside [-1, 1], which the approximate lengths could otherwise cause. The
    // same approximation leaves an error: (2, 0) against itself gives about 0.08 radians, not 0. A
    // zero vector on either side gives a dot product of 0 and so pi / 2.
    return std::acos(ClampFloat(a.Dot(b), -1.0f, 1.0f));
}

}  // namespace Lark

void Vector3::Normalize()
{
    const float len = FloatSqrt(x * x + y * y + z * z);
    if (len == 0.0f) {
        return;
    }
    x /= len;
    y /= len;
    z /= len;
}

// ---------------------------------------------------------------- Matrix3x3

namespace {

void Multiply3(const float a[3][3], const float b[3][3], float out[3][3])
{
    // Written out, without loops: every clip's move multiplies its subtree's
    // matrices, and the fuzzing build's coverage instrumentation traced each
    // loop step.
#define LARK_CELL(i, j) (a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j])
    const float r[3][3] = {{LARK_CELL(0, 0), LARK_CELL(0, 1), LARK_CELL(0, 2)},
                           {LARK_CELL(1, 0), LARK_CELL(1, 1), LARK_CELL(1, 2)},
                           {LARK_CELL(2, 0), LARK_CELL(2, 1), LARK_CELL(2, 2)}};
#undef LARK_CELL
    std::memcpy(out, r, sizeof r);
}

void Identity3(float m[3][3])
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m[i][j] = (i == j) ? 1.0f : 0.0f;
        }
    }
}

}  // namespace

void Matrix3x3::LoadIdentity() { Identity3(m); }

Lark::LarkVector2 Matrix3x3::TransformPoint(float x, float y) const
{
    return {x * m[0][0] + y * m[1][0] + m[2][0], x * m[0][1] + y * m[1][1] + m[2][1]};
}

Lark::LarkVector2 Matrix3x3::TransformPoint(const Lark::LarkVector2& p) const { return TransformPoint(p.x, p.y); }

void Matrix3x3::Multiply(const Matrix3x3& other, Matrix3x3& out) const { Multiply3(m, other.m, out.m); }

void Matrix3x3::MultiplyInPlace(const Matrix3x3& other) { Multiply3(m, other.m, m); }

// The scale acts after the existing transform, so it also stretches the translation: an x offset
// of 10 scaled by 2 becomes 20.
void Matrix3x3::Scale(float sx, float sy)
{
    Matrix3x3 s;
    s.m[0][0] = sx;
    s.m[1][1] = sy;
    MultiplyInPlace(s);
}

// The offset is added after the existing transform, so a scale already in the matrix does not
// affect it.
void Matrix3x3::Translate(float tx, float ty) { MultiplyInPlace(MakeTranslationMatrix3(tx, ty)); }

Matrix3x3 MakeTranslationMatrix3(float tx, float ty)
{
    Matrix3x3 r;
    r.m[2][0] = tx;
    r.m[2][1] = ty;
    return r;
}

Matrix3x3 MakeRotationMatrix3(float angle)
{
    Matrix3x3 r;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    return r;
}

// ------------------------------------------------------------------ Matrix4

void Matrix4::LoadIdentity()
{
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            m[i][j] = (i == j) ? 1.0f : 0.0f;
        }
    }
}

void Matrix4::Multiply(const Matrix4& other, Matrix4& out) const
{
    float r[4][4];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r[i][j] = m[i][0] * other.m[0][j] + m[i][1] * other.m[1][j] + m[i][2] * other.m[2][j] +
                      m[i][3] * other.m[3][j];
        }
    }
    std::memcpy(out.m, r, sizeof r);
}

void Matrix4::MultiplyInPlace(const Matrix4& other) { Multiply(other, *this); }

bool Matrix4::operator==(const Matrix4& o) const
{
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            if (m[i][j] != o.m[i][j]) {
                return false;
            }
        }
    }
    return true;
}

Matrix4 MakeScaleMatrix4(float sx, float sy, float sz)
{
    Matrix4 r;
    r.m[0][0] = sx;
    r.m[1][1] = sy;
    r.m[2][2] = sz;
    return r;
}

Matrix4 MakeTranslationMatrix4(float tx, float ty, float tz)
{
    Matrix4 r;
    r.m[3][0] = tx;
    r.m[3][1] = ty;
    r.m[3][2] = tz;
    return r;
}

void FillRotationMatrix4(Matrix4& out, float angle)
{
    out.LoadIdentity();
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    out.m[0][0] = c;
    out.m[0][1] = s;
    out.m[1][0] = -s;
    out.m[1][1] = c;
}

Matrix4 MakeRotationMatrix4(float angle)
{
    Matrix4 r;
    FillRotationMatrix4(r, angle);
    return r;
}

// -------------------------------------------------------------- LarkMatrix3

namespace Lark {

void LarkMatrix3::LoadIdentity()
{
    Identity3(m);
    scaleX = 1.0f;
    scaleY = 1.0f;
    rotation = 0.0f;
}

void LarkMatrix3::Clear()
{
    std::memset(m, 0, sizeof m);
    scaleX = 0.0f;
    scaleY = 0.0f;
    rotation = 0.0f;
}

void LarkMatrix3::Multiply(const LarkMatrix3& other, LarkMatrix3& out) const
{
    // All three are worked out before out is written, since out may be this or other. The angle is
    // wrapped: 6 + 1 gives about 0.717.
    const float sx = scaleX * other.scaleX;
    const float sy = scaleY * other.scaleY;
    const float rot = WrapAngle(rotation + other.rotation);
    Multiply3(m, other.m, out.m);
    out.scaleX = sx;
    out.scaleY = sy;
    out.rotation = rot;
}

void LarkMatrix3::Translate(float tx, float ty) { Multiply(MakeTranslationLarkMatrix3(tx, ty), *this); }

void LarkMatrix3::Scale(float sx, float sy) { Multiply(MakeScaleLarkMatrix3(sx, sy), *this); }

void LarkMatrix3::Rotate(float angle) { Multiply(MakeRotationLarkMatrix3(angle), *this); }

void LarkMatrix3::RotateDegrees(float degrees) { Rotate(degrees * kLarkDegToRad); }

void LarkMatrix3::SetRotation(float angle)
{
    const float tx = m[2][0];
    const float ty = m[2][1];
    m[2][0] = 0.0f;
    m[2][1] = 0.0f;
    // Only the difference is applied: with 1.0 stored and 1.5 asked for, the matrix turns by 0.5.
    // This relies on the stored rotation matching the cells. The translation was zeroed above so
    // the turn cannot move it, and is put back afterwards.
    Multiply(MakeRotationLarkMatrix3(angle - rotation), *this);
    m[2][0] = tx;
    m[2][1] = ty;
}

void LarkMatrix3::SetRotationDegrees(float degrees) { SetRotation(degrees * kLarkDegToRad); }

void LarkMatrix3::Invert()
{
    // c is the transposed cofactor matrix, filled completely before m is overwritten below;
    // dividing it by the determinant gives the inverse.
    float c[3][3];
    c[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    c[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    c[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    c[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    c[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    c[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    c[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    c[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    c[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    float det = m[0][0] * c[0][0] + m[0][1] * c[1][0] + m[0][2] * c[2][0];
    if (std::fabs(det) < 0.001f) {
        // Avoids dividing by zero or nearly zero, at the cost of an exact inverse: a scale of 0.02
        // on both axes has determinant 0.0004, so its inverse scales by 20, not 50.
        det = 0.001f;
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m[i][j] = c[i][j] / det;
        }
    }
}

LarkVector2 LarkMatrix3::TransformPoint(float x, float y) const
{
    return {x * m[0][0] + y * m[1][0] + m[2][0], x * m[0][1] + y * m[1][1] + m[2][1]};
}

LarkVector2 LarkMatrix3::TransformPoint(const LarkVector2& p) const { return TransformPoint(p.x, p.y); }

bool LarkMatrix3::IsTranslationOnly() const { return scaleX == 1.0f && scaleY == 1.0f && rotation == 0.0f; }

bool LarkMatrix3::Equals(const LarkMatrix3& o) const
{
    return m[2][0] == o.m[2][0] && m[2][1] == o.m[2][1] && scaleX == o.scaleX && scaleY == o.scaleY &&
           rotation == o.rotation;
}

Matrix3x3 LarkMatrix3::GetMatrix() const
{
    Matrix3x3 r;
    std::memcpy(r.m, m, sizeof m);
    return r;
}

Matrix4 LarkMatrix3::ToMatrix4() const
{
    Matrix4 r;
    // The translation moves from row 2 to row 3, and row 2 stays identity, so z passes through
    // unchanged.
    r.m[0][0] = m[0][0];
    r.m[0][1] = m[0][1];
    r.m[1][0] = m[1][0];
    r.m[1][1] = m[1][1];
    r.m[3][0] = m[2][0];
    r.m[3][1] = m[2][1];
    return r;
}

void InitLarkMatrix3(LarkMatrix3& m) { m.LoadIdentity(); }

LarkMatrix3 MakeTranslationLarkMatrix3(float tx, float ty)
{
    LarkMatrix3 r;
    r.m[2][0] = tx;
    r.m[2][1] = ty;
    return r;
}

LarkMatrix3 MakeScaleLarkMatrix3(float sx, float sy)
{
    LarkMatrix3 r;
    r.m[0][0] = sx;
    r.m[1][1] = sy;
    r.scaleX = sx;
    r.scaleY = sy;
    return r;
}

LarkMatrix3 MakeRotationLarkMatrix3(float angle)
{
    LarkMatrix3 r;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // The signs are opposite to MakeRotationMatrix3: a quarter turn takes (1, 0) to (0, -1) here
    // and to (0, 1) there.
    r.m[0][0] = c;
    r.m[0][1] = -s;
    r.m[1][0] = s;
    r.m[1][1] = c;
    r.rotation = WrapAngle(angle);
    return r;
}

LarkMatrix3 MakeRotationLarkMatrix3Degrees(float degrees) { return MakeRotationLarkMatrix3(degrees * kLarkDegToRad); }

}  // namespace Lark

// --------------------------------------------------------------------- Quad

void Quad::SetFromRect(float x, float y, float w, float h)
{
    corners[0].Set(x, y);
    corners[1].Set(x + w, y);
    corners[2].Set(x + w, y + h);
    corners[3].Set(x, y + h);
}

Lark::LarkVector2 Quad::GetCorner(int i) const
{
    if (i < 0 || i > 3) {
        return {};
    }
    return corners[i];
}

void Quad::RotateCorners()
{
    // Saved first, because the shift below runs from the top down and overwrites corner 3 at once.
    const Lark::LarkVector2 last = corners[3];
    corners[3] = corners[2];
    corners[2] = corners[1];
    corners[1] = corners[0];
    corners[0] = last;
}

void Quad::MapUnitQuad(const Quad& points, Quad& out) const
{
    // Corner 2 of this quad plays no part. In a quad made from (10, 20, 30, 40), the point (0.5,
    // 0.5) maps to (25, 40). Results gather in r, so out may be this or points.
    const Lark::LarkVector2 c0 = corners[0];
    const Lark::LarkVector2 du = corners[1] - c0;
    const Lark::LarkVector2 dv = corners[3] - c0;
    Quad r;
    for (int k = 0; k < 4; ++k) {
        const float u = points.corners[k].x;
        const float v = points.corners[k].y;
        r.corners[k].Set(c0.x + du.x * u + dv.x * v, c0.y + du.y * u + dv.y * v);
    }
    out = r;
}

void BoundingBox::AddPoint(float x, float y)
{
    // The first point sets both ends, so the zeros from MakeEmpty never count: adding (5, 5) gives
    // a box at 5, not one from 0 to 5.
    if (empty != 0) {
        minX = maxX = x;
        minY = maxY = y;
        empty = 0;
        return;
    }
    if (x < minX) minX = x;
    if (y < minY) minY = y;
    if (x > maxX) maxX = x;
    if (y > maxY) maxY = y;
}
