#pragma once

// Small float value types for 2D drawing and the renderers.
//
// Every matrix uses the row-vector convention: a point is the row (x, y, 1)
// (or (x, y, z, 1)) multiplied on the left, the translation sits in the last
// row, and the product A x B applies A first, then B. Angles are radians
// unless a function says degrees.

#include <cstdint>

constexpr float kLarkPi = 3.1415927f;
constexpr float kLarkTwoPi = 6.2831855f;
constexpr float kLarkDegToRad = kLarkPi / 180.0f;

// Brings an angle into [0, 2*pi).
float WrapAngle(float angle);

// Float helpers.
float ClampFloat(float value, float low, float high);
float FloatSqrt(float v);
float FloatFmod(float a, float b);
float FloatAbs(float v);
// Approximate 1 / sqrt(x): a bit-pattern estimate and one Newton step that
// uses 0.4999 in place of 0.5, so results sit slightly low (4 gives ~0.4992).
float FastInverseSqrt(float x);

namespace Lark {

struct LarkVector2 {
    float x = 0.0f;
    float y = 0.0f;

    LarkVector2() = default;
    LarkVector2(float x_, float y_) : x(x_), y(y_) {}

    void Set(float x_, float y_) { x = x_; y = y_; }
    void SetZero() { x = 0.0f; y = 0.0f; }
    void Assign(const LarkVector2& o) { x = o.x; y = o.y; }

    LarkVector2 Add(const LarkVector2& o) const { return {x + o.x, y + o.y}; }
    LarkVector2 Subtract(const LarkVector2& o) const { return {x - o.x, y - o.y}; }
    LarkVector2 Scaled(float f) const { return {x * f, y * f}; }
    void MultiplyComponents(const LarkVector2& o) { x *= o.x; y *= o.y; }
    float Dot(const LarkVector2& o) const { return x * o.x + y * o.y; }
    bool NotEquals(const LarkVector2& o) const { return x != o.x || y != o.y; }
    float Length() const;

    // Divides by the length; a zero vector is left unchanged.
    void Normalize();
    // Multiplies by FastInverseSqrt(x * x + y * y).
    void NormalizeFast();
    // atan2(y, x).
    float AngleTo() const;
    // The angle between both vectors, from fast-normalised copies.
    float AngleTo(const LarkVector2& other) const;

    LarkVector2 operator+(const LarkVector2& o) const { return Add(o); }
    LarkVector2 operator-(const LarkVector2& o) const { return Subtract(o); }
    LarkVector2 operator*(float f) const { return Scaled(f); }
    bool operator==(const LarkVector2& o) const { return !NotEquals(o); }
    bool operator!=(const LarkVector2& o) const { return NotEquals(o); }
};

}  // namespace Lark

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vector3() = default;
    Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    void Set(float x_, float y_, float z_) { x = x_; y = y_; z = z_; }
    void SetZero() { x = y = z = 0.0f; }
    void Assign(const Vector3& o) { x = o.x; y = o.y; z = o.z; }
    Vector3 Subtract(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    float Dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vector3 Cross(const Vector3& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    // Divides by the length; a zero vector is left unchanged.
    void Normalize();

    Vector3 operator-(const Vector3& o) const { return Subtract(o); }
    bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
};

// A plain 3x3 matrix, row by row.
struct Matrix3x3 {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    void LoadIdentity();
    void Assign(const Matrix3x3& o) { *this = o; }
    float At(int row, int col) const { return m[row][col]; }
    float* RowPtr(int row) { return m[row]; }
    const float* RowPtr(int row) const { return m[row]; }
    float& RowElement(int row, int col) { return m[row][col]; }
    float RowElement(int row, int col) const { return m[row][col]; }
    Lark::LarkVector2 GetTranslation() const { return {m[2][0], m[2][1]}; }
    Lark::LarkVector2 TransformPoint(const Lark::LarkVector2& p) const;
    Lark::LarkVector2 TransformPoint(float x, float y) const;
    // out = this x other; out may be this or other.
    void Multiply(const Matrix3x3& other, Matrix3x3& out) const;
    void MultiplyInPlace(const Matrix3x3& other);
    void Scale(float sx, float sy);
    void Translate(float tx, float ty);
};

Matrix3x3 MakeTranslationMatrix3(float tx, float ty);
// m00 = cos, m01 = sin, m10 = -sin, m11 = cos: the transpose of
// MakeRotationLarkMatrix3 for the same angle.
Matrix3x3 MakeRotationMatrix3(float angle);

// A 4x4 matrix for the renderers, row by row.
struct Matrix4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    void LoadIdentity();
    void Assign(const Matrix4& o) { *this = o; }
    float At(int row, int col) const { return m[row][col]; }
    float& At(int row, int col) { return m[row][col]; }
    // The sixteen floats, row by row.
    const float* GetData() const { return &m[0][0]; }
    float* GetData() { return &m[0][0]; }
    // out = this x other; out may be this or other.
    void Multiply(const Matrix4& other, Matrix4& out) const;
    void MultiplyInPlace(const Matrix4& other);

    bool operator==(const Matrix4& o) const;
};
static_assert(sizeof(Matrix4) == 16 * sizeof(float), "Matrix4 is sixteen packed floats");

Matrix4 MakeScaleMatrix4(float sx, float sy, float sz);
Matrix4 MakeTranslationMatrix4(float tx, float ty, float tz);
void FillRotationMatrix4(Matrix4& out, float angle);
Matrix4 MakeRotationMatrix4(float angle);

namespace Lark {

// A 2D transform: the affine matrix plus the scale and rotation it was built
// from (rotation kept in [0, 2*pi)).
struct LarkMatrix3 {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float rotation = 0.0f;

    LarkMatrix3() = default;

    void LoadIdentity();
    void Clear();
    void Assign(const LarkMatrix3& o) { *this = o; }
    float At(int row, int col) const { return m[row][col]; }

    // out = this x other; scales multiply per axis and rotations add. out may
    // be this or other.
    void Multiply(const LarkMatrix3& other, LarkMatrix3& out) const;
    void Translate(float tx, float ty);
    void Scale(float sx, float sy);
    void Rotate(float angle);
    void RotateDegrees(float degrees);
    // Sets the rotation, keeping the translation.
    void SetRotation(float angle);
    void SetRotationDegrees(float degrees);
    // Inverts the nine elements; the stored scale and rotation stay. A
    // determinant below 0.001 in magnitude is replaced by +0.001.
    void Invert();

    LarkVector2 TransformPoint(const LarkVector2& p) const;
    LarkVector2 TransformPoint(float x, float y) const;
    LarkVector2 GetTranslation() const { return {m[2][0], m[2][1]}; }
    void SetTranslation(float tx, float ty) { m[2][0] = tx; m[2][1] = ty; }
    void SetTranslationVec(const LarkVector2& t) { SetTranslation(t.x, t.y); }
    LarkVector2 GetScale() const { return {scaleX, scaleY}; }
    float GetRotation() const { return rotation; }
    // From the stored scale and rotation only.
    bool IsTranslationOnly() const;
    // Compares translation, stored scale and stored rotation only.
    bool Equals(const LarkMatrix3& o) const;
    Matrix3x3 GetMatrix() const;
    Matrix4 ToMatrix4() const;
};

void InitLarkMatrix3(LarkMatrix3& m);
LarkMatrix3 MakeTranslationLarkMatrix3(float tx, float ty);
LarkMatrix3 MakeScaleLarkMatrix3(float sx, float sy);
LarkMatrix3 MakeRotationLarkMatrix3(float angle);
LarkMatrix3 MakeRotationLarkMatrix3Degrees(float degrees);

}  // namespace Lark

// Four corners; from a rectangle (x, y, w, h) they are (x, y), (x + w, y),
// (x + w, y + h), (x, y + h).
struct Quad {
    Lark::LarkVector2 corners[4];

    Quad() = default;
    Quad(float x, float y, float w, float h) { SetFromRect(x, y, w, h); }
    ~Quad() = default;

    static Quad QuadFromRect(float x, float y, float w, float h) { return Quad(x, y, w, h); }
    void SetFromRect(float x, float y, float w, float h);
    // Corner i for 0 to 3, a zero vector for any other index.
    Lark::LarkVector2 GetCorner(int i) const;
    // Corner 3 becomes corner 0, every other corner moves up by one.
    void RotateCorners();
    // Maps each corner (u, v) of points into this quad taken as the
    // parallelogram c0 + (c1 - c0) * u + (c3 - c0) * v.
    void MapUnitQuad(const Quad& points, Quad& out) const;
};

// A box that grows to hold the points added to it.
struct BoundingBox {
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
    int32_t empty = 1;

    void MakeEmpty() { empty = 1; minX = minY = maxX = maxY = 0.0f; }
    bool IsEmpty() const { return empty != 0; }
    void AddPoint(float x, float y);
};
