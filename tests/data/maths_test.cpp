/*
 * Checks colours, 2D and 4x4 matrices, vectors, quads, bounding boxes and byte swaps against
 * numbers worked out by hand. The matrix tests pin down one convention: points are row vectors, so
 * the operation applied first stands on the left and the translation sits in the last row. Several
 * tests also fix behaviour a caller might not expect, such as recorded fields that don't follow
 * the cells and an approximate inverse square root. Every test builds its own values, so their
 * order doesn't matter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "framework/data/ByteOrder.h"
#include "framework/data/Color.h"
#include "framework/data/Maths.h"

using Lark::LarkMatrix3;
using Lark::LarkVector2;

namespace {

constexpr float kEps = 1e-5f;

// Checks both coordinates even if the first one is off. A failure is reported at these lines and
// not at the caller's.
void ExpectVec(const LarkVector2& v, float x, float y, float eps = kEps)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
}

TEST(Color, ConstructionAndPacking)
{
    const Lark::Color black;
    EXPECT_EQ(black.red, 0);
    EXPECT_EQ(black.green, 0);
    EXPECT_EQ(black.blue, 0);
    EXPECT_EQ(black.alpha, 255);

    // The packed order is alpha, red, green, blue from the top byte down: 0x80 is alpha and 0x33
    // is blue.
    const Lark::Color packed(0x80112233u);
    EXPECT_EQ(packed.GetRed(), 0x11);
    EXPECT_EQ(packed.GetGreen(), 0x22);
    EXPECT_EQ(packed.GetBlue(), 0x33);
    EXPECT_EQ(packed.GetAlpha(), 0x80);
    EXPECT_EQ(packed.ToARGB(), 0x80112233u);

    EXPECT_EQ(Lark::Color(1, 2, 3).alpha, 255);
    EXPECT_EQ(Lark::Color(1, 2, 3, 4).ToARGB(), 0x04010203u);

    // Alpha takes part in the comparison. The three-value constructor fills in 255, so the first
    // pair is equal and the second differs by one step of alpha.
    EXPECT_FALSE(Lark::ColorNotEquals(Lark::Color(1, 2, 3), Lark::Color(1, 2, 3, 255)));
    EXPECT_TRUE(Lark::ColorNotEquals(Lark::Color(1, 2, 3), Lark::Color(1, 2, 3, 254)));
    EXPECT_TRUE(Lark::ColorNotEquals(Lark::Color(1, 2, 3), Lark::Color(1, 2, 4)));
}

TEST(LarkMatrix3, RotationFieldWrapsIntoOneTurn)
{
    // The recorded angle is kept from 0 up to one turn: -pi/2 plus 2 pi is 4.712389.
    const LarkMatrix3 r = Lark::MakeRotationLarkMatrix3(-kLarkPi / 2.0f);
    EXPECT_NEAR(r.GetRotation(), 4.712389f, kEps);
    EXPECT_NEAR(r.m[0][1], 1.0f, kEps);  // -sin(-pi/2)

    LarkMatrix3 out;
    // The product adds the recorded angles and wraps the sum: 5 + 2 = 7, and 7 - 6.2831853 =
    // 0.7168147.
    Lark::MakeRotationLarkMatrix3(5.0f).Multiply(Lark::MakeRotationLarkMatrix3(2.0f), out);
    EXPECT_NEAR(out.GetRotation(), 0.7168147f, 1e-4f);

    EXPECT_NEAR(Lark::MakeRotationLarkMatrix3Degrees(450.0f).GetRotation(), kLarkPi / 2.0f, 1e-4f);
    // A tiny negative angle is the hard case: -1e-9 plus a full turn rounds in float to exactly
    // the full turn, which the range excludes.
    EXPECT_GE(WrapAngle(-1e-9f), 0.0f);
    EXPECT_LT(WrapAngle(-1e-9f), kLarkTwoPi);
}

TEST(LarkMatrix3, RowVectorProductAppliesLeftFirst)
{
    // Scale then translate: the point is scaled first.
    LarkMatrix3 t = Lark::MakeScaleLarkMatrix3(2.0f, 3.0f);
    t.Translate(10.0f, 20.0f);
    // x is 1 * 2 + 10 = 12 and y is 1 * 3 + 20 = 23, so the later translation isn't scaled.
    ExpectVec(t.TransformPoint(1.0f, 1.0f), 12.0f, 23.0f);
    EXPECT_EQ(t.GetScale(), LarkVector2(2.0f, 3.0f));
    ExpectVec(t.GetTranslation(), 10.0f, 20.0f);

    // Translate then scale: the translation is scaled too.
    LarkMatrix3 u = Lark::MakeTranslationLarkMatrix3(10.0f, 20.0f);
    u.Scale(2.0f, 3.0f);
    // x is (1 + 10) * 2 = 22 and y is (1 + 20) * 3 = 63.
    ExpectVec(u.TransformPoint(1.0f, 1.0f), 22.0f, 63.0f);
    EXPECT_FALSE(u.IsTranslationOnly());
    EXPECT_TRUE(Lark::MakeTranslationLarkMatrix3(1, 2).IsTranslationOnly());

    // A quarter turn maps (1, 0) to (0, -1) with this rotation's signs.
    LarkMatrix3 r;
    r.RotateDegrees(90.0f);
    // The row vector (1, 0) picks out the first row, cos and -sin, which is (0, -1) at 90 degrees.
    ExpectVec(r.TransformPoint(1.0f, 0.0f), 0.0f, -1.0f);
    // The plain 3x3 maker turns the other way.
    ExpectVec(MakeRotationMatrix3(kLarkPi / 2.0f).TransformPoint(1.0f, 0.0f), 0.0f, 1.0f);

    // The translation moves from the third row of the 3x3 to the fourth row of the 4x4, and z
    // passes through unchanged.
    const Matrix4 m4 = t.ToMatrix4();
    EXPECT_EQ(m4.At(0, 0), 2.0f);
    EXPECT_EQ(m4.At(1, 1), 3.0f);
    EXPECT_EQ(m4.At(3, 0), 10.0f);
    EXPECT_EQ(m4.At(3, 1), 20.0f);
    EXPECT_EQ(m4.At(2, 2), 1.0f);
    EXPECT_EQ(m4.At(3, 3), 1.0f);
}

TEST(LarkMatrix3, SetRotationKeepsTranslation)
{
    LarkMatrix3 t = Lark::MakeRotationLarkMatrix3(1.0f);
    t.SetTranslation(10.0f, 20.0f);
    // The new angle replaces the old one: the result is 0.25 and not 1.25. Only the rotation cells
    // are rewritten, so the translation row survives.
    t.SetRotation(0.25f);
    EXPECT_FLOAT_EQ(t.m[2][0], 10.0f);
    EXPECT_FLOAT_EQ(t.m[2][1], 20.0f);
    EXPECT_NEAR(t.GetRotation(), 0.25f, kEps);
    EXPECT_NEAR(t.m[0][0], std::cos(0.25f), 1e-5f);
    EXPECT_NEAR(t.m[0][1], -std::sin(0.25f), 1e-5f);
}

TEST(LarkMatrix3, InvertClampsSmallDeterminants)
{
    LarkMatrix3 t = Lark::MakeScaleLarkMatrix3(2.0f, 4.0f);
    t.Translate(6.0f, 8.0f);
    LarkMatrix3 inv = t;
    inv.Invert();
    // The point (3, -5) goes to (12, -12), and the inverse leads back: (12 - 6) / 2 = 3 and (-12 -
    // 8) / 4 = -5.
    ExpectVec(inv.TransformPoint(t.TransformPoint(3.0f, -5.0f)), 3.0f, -5.0f, 1e-4f);
    // Invert changes only the cells. Afterwards GetScale still describes the matrix before the
    // inversion, so it must not be read as the scale of the inverse.
    EXPECT_EQ(inv.GetScale(), LarkVector2(2.0f, 4.0f));  // fields untouched

    // Both determinants are too close to zero and are replaced by +0.001, whatever their sign. So
    // m[0][0] is 1000 in both runs, where an exact inverse would have 2000 and -2000, and m[1][1]
    // is 0.5 or -0.5 instead of 1.
    for (float det : {0.0005f, -0.0005f}) {
        LarkMatrix3 small = Lark::MakeScaleLarkMatrix3(det, 1.0f);
        small.Invert();
        // Adjugate entry m11 is det; divided by +0.001.
        EXPECT_NEAR(small.m[1][1], det / 0.001f, 1e-3f);
        EXPECT_NEAR(small.m[0][0], 1.0f / 0.001f, 1e-1f);
    }
}

TEST(LarkMatrix3, EqualsLooksOnlyAtRecordedFields)
{
    LarkMatrix3 a;
    LarkMatrix3 b;
    // Writing a cell directly bypasses the recorded fields, so the two matrices still count as
    // equal although they map points differently. SetTranslation does update its field.
    b.m[0][1] = 0.5f;
    EXPECT_TRUE(a.Equals(b));
    b.SetTranslation(1.0f, 0.0f);
    EXPECT_FALSE(a.Equals(b));
    LarkMatrix3 c;
    c.Clear();
    EXPECT_EQ(c.GetScale(), LarkVector2(0.0f, 0.0f));
    // Clear leaves a scale of zero, which is not the identity; InitLarkMatrix3 brings the matrix
    // back to a usable start.
    Lark::InitLarkMatrix3(c);
    EXPECT_TRUE(c.IsTranslationOnly());
}

TEST(Matrix, PlainMatricesMultiplyAsRows)
{
    Matrix3x3 a = MakeTranslationMatrix3(1.0f, 2.0f);
    a.Scale(2.0f, 2.0f);
    ExpectVec(a.TransformPoint(0.0f, 0.0f), 2.0f, 4.0f);
    Matrix3x3 b;
    b.Translate(5.0f, 5.0f);
    Matrix3x3 c;
    a.Multiply(b, c);
    // The scale has already turned the translation (1, 2) into (2, 4), and b adds 5 to each. The
    // in-place product must give the same result.
    ExpectVec(c.GetTranslation(), 7.0f, 9.0f);
    a.MultiplyInPlace(b);
    ExpectVec(a.GetTranslation(), 7.0f, 9.0f);

    Matrix4 m = MakeScaleMatrix4(2.0f, 3.0f, 4.0f);
    // With the scale on the left the translation stays at 1. In the opposite order below it is
    // scaled too: 1 * 2, 2 * 3 and 3 * 4.
    m.MultiplyInPlace(MakeTranslationMatrix4(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(m.At(3, 0), 1.0f);
    EXPECT_EQ(m.At(0, 0), 2.0f);
    Matrix4 t = MakeTranslationMatrix4(1.0f, 2.0f, 3.0f);
    t.MultiplyInPlace(MakeScaleMatrix4(2.0f, 3.0f, 4.0f));
    EXPECT_EQ(t.At(3, 0), 2.0f);
    EXPECT_EQ(t.At(3, 1), 6.0f);
    EXPECT_EQ(t.At(3, 2), 12.0f);
    // The cells are stored row by row, so row 3, column 0 is element 3 * 4 + 0 = 12.
    EXPECT_EQ(t.GetData()[12], 2.0f);

    const Matrix4 r = MakeRotationMatrix4(kLarkPi / 2.0f);
    // The sine is positive here, the opposite sign to the same cell of LarkMatrix3, so the two
    // can't be swapped without turning the other way.
    EXPECT_NEAR(r.At(0, 1), 1.0f, kEps);
    EXPECT_NEAR(r.At(1, 0), -1.0f, kEps);
    EXPECT_EQ(r.At(3, 3), 1.0f);
}

TEST(Vectors, OperationsAndNormalisation)
{
    LarkVector2 v(3.0f, 4.0f);
    EXPECT_EQ(v.Add({1, 1}), LarkVector2(4, 5));
    EXPECT_EQ(v.Subtract({1, 1}), LarkVector2(2, 3));
    EXPECT_EQ(v.Scaled(2.0f), LarkVector2(6, 8));
    EXPECT_FLOAT_EQ(v.Dot({2, 1}), 10.0f);
    LarkVector2 m = v;
    m.MultiplyComponents({2, 3});
    EXPECT_EQ(m, LarkVector2(6, 12));
    EXPECT_TRUE(v.NotEquals({3, 5}));

    LarkVector2 n = v;
    n.Normalize();
    ExpectVec(n, 0.6f, 0.8f);
    LarkVector2 zero;
    // A zero vector has no direction and must stay zero, where dividing by its length would give
    // NaN.
    zero.Normalize();
    EXPECT_EQ(zero, LarkVector2(0, 0));

    LarkVector2 f = v;
    f.NormalizeFast();
    // The fast version trades precision for speed, so the length is only close to 1 and needs a
    // wider tolerance.
    EXPECT_NEAR(f.Length(), 1.0f, 2e-3f);

    EXPECT_NEAR(LarkVector2(0, 1).AngleTo(), kLarkPi / 2.0f, kEps);
    EXPECT_NEAR(LarkVector2(1, 0).AngleTo(LarkVector2(0, 5)), kLarkPi / 2.0f, 1e-3f);
    // Equal directions may read as up to 0.1 radians apart, so callers shouldn't test this angle
    // for an exact zero.
    EXPECT_NEAR(LarkVector2(1, 0).AngleTo(LarkVector2(1, 0)), 0.0f, 0.1f);

    Vector3 a(1, 0, 0);
    Vector3 b(0, 1, 0);
    EXPECT_EQ(a.Cross(b), Vector3(0, 0, 1));
    EXPECT_EQ(b.Cross(a), Vector3(0, 0, -1));
    Vector3 z;
    z.Normalize();
    EXPECT_EQ(z, Vector3(0, 0, 0));
    Vector3 c(0, 3, 4);
    c.Normalize();
    EXPECT_NEAR(c.z, 0.8f, kEps);
}

TEST(FloatHelpers, FastInverseSqrtAndClamp)
{
    // The expected values are the approximation's own, about 0.16 percent below the true 0.5 and
    // 1. A more exact routine would fail here.
    EXPECT_NEAR(FastInverseSqrt(4.0f), 0.49920f, 5e-5f);
    EXPECT_NEAR(FastInverseSqrt(1.0f), 0.99840f, 5e-5f);
    EXPECT_EQ(ClampFloat(5.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(ClampFloat(-5.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(ClampFloat(0.5f, 0.0f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(FloatSqrt(9.0f), 3.0f);
    EXPECT_FLOAT_EQ(FloatFmod(7.5f, 2.0f), 1.5f);
    EXPECT_FLOAT_EQ(FloatAbs(-2.5f), 2.5f);
}

TEST(Quad, CornersRotationAndMapping)
{
    // The arguments are x, y, width and height, and the corners run round from (x, y): corner 2 is
    // (10 + 30, 20 + 40).
    const Quad q = Quad::QuadFromRect(10.0f, 20.0f, 30.0f, 40.0f);
    ExpectVec(q.GetCorner(0), 10, 20);
    ExpectVec(q.GetCorner(1), 40, 20);
    ExpectVec(q.GetCorner(2), 40, 60);
    ExpectVec(q.GetCorner(3), 10, 60);
    // An index outside 0 to 3 gives the origin instead of reading beyond the array.
    ExpectVec(q.GetCorner(4), 0, 0);
    ExpectVec(q.GetCorner(-1), 0, 0);

    Quad r = q;
    // Each corner moves up one index and the last comes round to the front, so old corner 3 is now
    // corner 0.
    r.RotateCorners();
    ExpectVec(r.GetCorner(0), 10, 60);
    ExpectVec(r.GetCorner(1), 10, 20);

    // A parallelogram: corner 2 of the target is ignored.
    Quad target;
    target.corners[0] = {0, 0};
    target.corners[1] = {10, 0};
    target.corners[2] = {99, 99};
    target.corners[3] = {5, 10};
    Quad out;
    // A point is corner 0 plus u times the edge to corner 1 plus v times the edge to corner 3. For
    // (1, 1) that is (0 + 10 + 5, 0 + 0 + 10) = (15, 10).
    target.MapUnitQuad(Quad::QuadFromRect(0, 0, 1, 1), out);
    ExpectVec(out.GetCorner(0), 0, 0);
    ExpectVec(out.GetCorner(1), 10, 0);
    ExpectVec(out.GetCorner(2), 15, 10);
    ExpectVec(out.GetCorner(3), 5, 10);

    Quad half;
    q.MapUnitQuad(Quad::QuadFromRect(0.5f, 0.5f, 0.5f, 0.5f), half);
    // Half of the width 30 and half of the height 40 are added to (10, 20), which gives (25, 40).
    ExpectVec(half.GetCorner(0), 25, 40);
}

TEST(BoundingBox, GrowsFromFirstPoint)
{
    BoundingBox box;
    EXPECT_TRUE(box.IsEmpty());
    // The first point sets minimum and maximum together. A box that started at zero would report
    // maxY as 0 and not as -1.
    box.AddPoint(5.0f, -1.0f);
    EXPECT_FALSE(box.IsEmpty());
    EXPECT_EQ(box.minX, 5.0f);
    EXPECT_EQ(box.maxY, -1.0f);
    box.AddPoint(-2.0f, 4.0f);
    box.AddPoint(1.0f, 1.0f);
    EXPECT_EQ(box.minX, -2.0f);
    EXPECT_EQ(box.minY, -1.0f);
    EXPECT_EQ(box.maxX, 5.0f);
    EXPECT_EQ(box.maxY, 4.0f);
    box.MakeEmpty();
    // After emptying, the next point counts as a first one again, so the old minimum of -2 must
    // not come back.
    box.AddPoint(100.0f, 100.0f);
    EXPECT_EQ(box.minX, 100.0f);
}

TEST(ByteOrder, Swaps)
{
    // The test expects a little-endian machine and fails on any other.
    EXPECT_TRUE(IsLittleEndian());
    uint16_t a = 0x1234;
    SwapBytes16InPlace(a);
    EXPECT_EQ(a, 0x3412);
    uint32_t b = 0x11223344u;
    SwapBytes32InPlace(b);
    EXPECT_EQ(b, 0x44332211u);
    // Only the red and blue bytes change places; alpha and green stay. Swapping twice therefore
    // gives the original value.
    EXPECT_EQ(SwapRedBlue(0xAA112233u), 0xAA332211u);
    EXPECT_EQ(SwapRedBlue(SwapRedBlue(0x80FF00C0u)), 0x80FF00C0u);
}

}  // namespace
