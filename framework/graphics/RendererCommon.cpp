/*
 * Does the part of drawing that does not depend on the device and leaves the rest to virtual
 * calls. An image or fill draw sets the projection and states first, then hands a quad to an
 * emitter. Lists of quads are built as six vertices each in batchBuffer and go through
 * SubmitTriangles, which clips them while clipActive is set and passes them to DrawTriangles.
 * Lines go straight to DrawLineList or DrawLineList3D and are not clipped here. presetInUse
 * records which projection preset is in force, so that a preset is sent only after something else
 * has replaced it.
 */
#include "framework/graphics/RendererCommon.h"

#include <cmath>
#include <cstring>

#include "framework/data/Maths.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/Image.h"

namespace Lark {


RendererCommon::RendererCommon()
{
    orthoPreset = Matrix4{};
    perspectivePreset = Matrix4{};
    projection = Matrix4{};
    defaultUV = Quad::QuadFromRect(0.0f, 0.0f, 1.0f, 1.0f);
    // Filling with default vertices also sets every z to 0, which the quad builders rely on
    // because they do not write z.
    batchBuffer.assign(static_cast<size_t>(batchCapacity), RenderVertex{});
}

void RendererCommon::GetViewport(int& x, int& y, int& w, int& h)
{
    x = viewportX;
    y = viewportY;
    w = viewportW;
    h = viewportH;
}

void RendererCommon::SetClipRect(float x, float y, float w, float h)
{
    clipRect.Set(x, y, w, h);
    // The comparison drops fractions, so a rectangle at 0.6, 0.6 still counts as starting at 0, 0.
    // A rectangle that covers the whole screen turns clipping off, which lets SubmitTriangles skip
    // the clipper.
    const bool fullScreen = static_cast<int>(x) == 0 && static_cast<int>(y) == 0 &&
                            static_cast<int>(w) == CurrentScreenWidth() &&
                            static_cast<int>(h) == CurrentScreenHeight();
    clipActive = fullScreen ? 0 : 1;
}

void RendererCommon::ResetClipRect()
{
    clipRect.Set(0.0f, 0.0f, static_cast<float>(CurrentScreenWidth()),
                 static_cast<float>(CurrentScreenHeight()));
    clipActive = 0;
}

// ---------------------------------------------------------------- lines

void RendererCommon::DrawLine(float x1, float y1, float x2, float y2, uint32_t colour)
{
    DrawLineVec(LarkVector2(x1, y1), LarkVector2(x2, y2), colour);
}

void RendererCommon::DrawLineVec(const LarkVector2& a, const LarkVector2& b, uint32_t colour)
{
    LineVertex v[2];
    v[0].x = a.x;
    v[0].y = a.y;
    v[1].x = b.x;
    v[1].y = b.y;
    for (LineVertex& p : v) {
        p.z = 0.0f;
        p.colour = colour;
        // Both byte orders are filled in, so the same vertices suit a device that reads either
        // colour field.
        p.colour2 = ArgbToGlColor(colour);
    }
    DrawLineList(v, 2);
}

void RendererCommon::DrawLine3D(float x1, float y1, float z1, float x2, float y2, float z2,
                                uint32_t colour)
{
    LineVertex v[2];
    v[0].x = x1;
    v[0].y = y1;
    v[0].z = z1;
    v[1].x = x2;
    v[1].y = y2;
    v[1].z = z2;
    for (LineVertex& p : v) {
        p.colour = colour;
        p.colour2 = ArgbToGlColor(colour);
    }
    DrawLineList3D(v, 2);
}

void RendererCommon::DrawLine3DVec(const Vector3& a, const Vector3& b, uint32_t colour)
{
    DrawLine3D(a.x, a.y, a.z, b.x, b.y, b.z, colour);
}

namespace {

// Writes four separate segments, corner 0 to 1, 1 to 2, 2 to 3 and 3 to 0; the modulo closes the
// outline. A line list shares no vertices between segments, so v must have room for 8.
void OutlineVertices(LineVertex* v, const float (&cx)[4], const float (&cy)[4], uint32_t colour)
{
    for (int side = 0; side < 4; ++side) {
        const int a = side;
        const int b = (side + 1) % 4;
        v[side * 2].x = cx[a];
        v[side * 2].y = cy[a];
        v[side * 2 + 1].x = cx[b];
        v[side * 2 + 1].y = cy[b];
    }
    for (int i = 0; i < 8; ++i) {
        v[i].z = 0.0f;
        v[i].colour = colour;
        v[i].colour2 = Renderer::ArgbToGlColor(colour);
    }
}

}  // namespace

void RendererCommon::DrawRect(float x, float y, float w, float h, uint32_t colour)
{
    const float cx[4] = {x, x + w, x + w, x};
    const float cy[4] = {y, y, y + h, y + h};
    LineVertex v[8];
    OutlineVertices(v, cx, cy, colour);
    DrawLineList(v, 8);
}

void RendererCommon::DrawRectTransformed(const Matrix3x3* m, float w, float h, uint32_t colour)
{
    if (!m) return;
    const float hw = w * 0.5f;
    const float hh = h * 0.5f;
    const float lx[4] = {-hw, hw, hw, -hw};
    const float ly[4] = {-hh, -hh, hh, hh};
    float cx[4];
    float cy[4];
    for (int i = 0; i < 4; ++i) {
        // Points are row vectors: rows 0 and 1 of the matrix hold the axes and row 2 the
        // translation. With no rotation and a translation of 100, 50, a 10 by 4 rectangle spans 95
        // to 105 across and 48 to 52 down.
        cx[i] = lx[i] * m->At(0, 0) + ly[i] * m->At(1, 0) + m->At(2, 0);
        cy[i] = lx[i] * m->At(0, 1) + ly[i] * m->At(1, 1) + m->At(2, 1);
    }
    LineVertex v[8];
    OutlineVertices(v, cx, cy, colour);
    DrawLineList(v, 8);
}

// ---------------------------------------------------------------- fills

void RendererCommon::FillRectTransformed(const Matrix3x3* m, float w, float h, uint32_t colour)
{
    if (!m) return;
    ApplyMaterial();
    UseOrthoProjection();
    // The stage is selected before the operations and the texture, because those calls change
    // whichever stage is selected. Binding no texture leaves the fill with its vertex colour
    // alone.
    SetTextureStage(0);
    SetColorOp(kStageModulate);
    SetAlphaOp(kStageModulate);
    SetTexture(nullptr);
    SetBlendEnabled(true);
    EmitFilledQuadTransformed(m, w, h, colour);
}

void RendererCommon::FillRect(float x, float y, float w, float h, uint32_t colour)
{
    ApplyMaterial();
    UseOrthoProjection();
    SetTextureStage(0);
    SetColorOp(kStageModulate);
    SetAlphaOp(kStageModulate);
    SetTexture(nullptr);
    SetBlendEnabled(true);
    EmitFilledQuad(x, y, w, h, colour);
}

// ---------------------------------------------------------------- images

void RendererCommon::PrepareImageDraw(Image* image, bool blend)
{
    ApplyMaterial();
    UseOrthoProjection();
    // Stages above 0 are switched off so that textures left there by an earlier draw do not mix
    // into this one. Stage 0 must then be selected before its texture and operations are set.
    DisableStagesFrom(1);
    SetTextureStage(0);
    SetTexture(image);
    SetColorOp(kStageModulate);
    SetAlphaOp(kStageModulate);
    SetBlendEnabled(blend);
}

namespace {

// The values one image draw ends up with once the optional parameters have been applied to the
// image's defaults.
struct ImageDraw {
    float w;
    float h;
    uint32_t colour;
    bool blend;
    Quad uv;
};

// The image must not be null, which the callers check first. Null params count as no flags, so
// params is not read in that case and the image is drawn whole, at its own size, in white and with
// blending.
ImageDraw ResolveParams(Image* image, const ImageDrawParams* params)
{
    ImageDraw d;
    d.w = image->GetWidth();
    d.h = image->GetHeight();
    d.colour = 0xFFFFFFFFu;
    d.blend = true;
    const Quad& imageUV = *image->GetTexCoords();
    const int flags = params ? params->flags : 0;
    if (flags & kDrawSrcPixels) {
        // Divides by the image's own size, as the width and height overrides come later. For a 64
        // by 32 image, a source of 16, 8, 32, 16 becomes 0.25, 0.25, 0.5, 0.5 of the image. A size
        // of zero is replaced by 1 to avoid dividing by zero.
        const float iw = d.w != 0.0f ? d.w : 1.0f;
        const float ih = d.h != 0.0f ? d.h : 1.0f;
        d.uv = RendererCommon::SourceRectToUV(imageUV, params->srcX / iw, params->srcY / ih,
                                              params->srcW / iw, params->srcH / ih);
    } else if (flags & kDrawSrcTexture) {
        // These coordinates are used as given and are not mapped into the image's own quad. When
        // both source flags are set, the pixel rectangle wins.
        d.uv = Quad::QuadFromRect(params->srcX, params->srcY, params->srcW, params->srcH);
    } else {
        d.uv = imageUV;
    }
    if (flags & kDrawWidth) d.w = params->width;
    if (flags & kDrawHeight) d.h = params->height;
    if (flags & kDrawColour) d.colour = params->colour;
    if (flags & kDrawAlphaBlend) d.blend = params->alphaBlend != 0;
    return d;
}

}  // namespace

void RendererCommon::DrawImageBatch(Image* image, const ImageBatchItem* items, int count)
{
    if (!image || image->IsHidden()) return;
    // Copied before any state call, so the draw uses the coordinates as they were on entry even if
    // binding the image were to change them.
    const Quad uv = *image->GetTexCoords();
    PrepareImageDraw(image, true);
    EmitImageBatch(&uv, items, count);
}

void RendererCommon::DrawImageQuads(Image* image, const ImageQuadItem* items, int count)
{
    if (!image || image->IsHidden()) return;
    const Quad uv = *image->GetTexCoords();
    PrepareImageDraw(image, true);
    EmitImageQuads(&uv, items, count);
}

void RendererCommon::DrawImageTransformedColor(Image* image, const Matrix3x3* m, uint32_t colour)
{
    if (!image || image->IsHidden() || !m) return;
    const float w = image->GetWidth();
    const float h = image->GetHeight();
    const Quad uv = *image->GetTexCoords();
    PrepareImageDraw(image, true);
    EmitTexturedQuadTransformed(image, m, w, h, colour, &uv);
}

void RendererCommon::DrawImageTransformed(Image* image, const Matrix3x3* m,
                                          const ImageDrawParams* params)
{
    if (!image || image->IsHidden() || !m) return;
    const ImageDraw d = ResolveParams(image, params);
    PrepareImageDraw(image, d.blend);
    EmitTexturedQuadTransformed(image, m, d.w, d.h, d.colour, &d.uv);
}

void RendererCommon::DrawImageColor(Image* image, float x, float y, uint32_t colour)
{
    if (!image || image->IsHidden()) return;
    const float w = image->GetWidth();
    const float h = image->GetHeight();
    const Quad uv = *image->GetTexCoords();
    PrepareImageDraw(image, true);
    EmitTexturedQuad(image, x, y, w, h, colour, &uv);
}

void RendererCommon::DrawImage(Image* image, float x, float y, const ImageDrawParams* params)
{
    if (!image || image->IsHidden()) return;
    const ImageDraw d = ResolveParams(image, params);
    PrepareImageDraw(image, d.blend);
    EmitTexturedQuad(image, x, y, d.w, d.h, d.colour, &d.uv);
}

void RendererCommon::DrawImageDirectTransformed(Image* image, const Matrix3x3* m, uint32_t colour)
{
    // Hidden images are not turned away here, unlike in the ordinary image draws. The image sets
    // up its own stages through ApplyToStage, and its stage count goes on to the emitter; blending
    // is left as it was.
    if (!image || !m) return;
    ApplyMaterial();
    UseOrthoProjection();
    image->ApplyToStage(0);
    const Quad uv = *image->GetTexCoords();
    EmitQuadDirectTransformed(m, image->GetWidth(), image->GetHeight(), colour, &uv,
                              image->GetStageCount());
}

void RendererCommon::DrawImageDirect(Image* image, float x, float y, uint32_t colour)
{
    if (!image) return;
    ApplyMaterial();
    UseOrthoProjection();
    image->ApplyToStage(0);
    const Quad uv = *image->GetTexCoords();
    EmitQuadDirect(x, y, image->GetWidth(), image->GetHeight(), colour, &uv,
                   image->GetStageCount());
}

// ---------------------------------------------------------------- debug cube

void RendererCommon::DrawTestCube()
{
    // The caller's world matrix is saved here and restored by the pop at the end, so no return may
    // be added in between.
    PushWorldMatrix();
    const Matrix4 identity = Matrix4{};
    SetWorld(&identity);

    const float s = 512.0f;
    const uint32_t white = 0xFFFFFFFFu;
    // Bottom square, top square, and the four uprights.
    const float c[8][3] = {{-s, -s, -s}, {s, -s, -s}, {s, -s, s}, {-s, -s, s},
                           {-s, s, -s},  {s, s, -s},  {s, s, s},  {-s, s, s}};
    const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                              {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& e : edges) {
        DrawLine3D(c[e[0]][0], c[e[0]][1], c[e[0]][2], c[e[1]][0], c[e[1]][1], c[e[1]][2], white);
    }

    const uint32_t gridColour = 0xFF0000A0u;
    int n = 0;
    for (int i = 0; i < 128; ++i) {
        const float p = -512.0f + 8.0f * static_cast<float>(i);
        // A line along z at x = p, then one along x at z = p.
        const float ends[2][2][3] = {{{p, 0.0f, -s}, {p, 0.0f, s}}, {{-s, 0.0f, p}, {s, 0.0f, p}}};
        for (const auto& line : ends) {
            for (const auto& end : line) {
                // Each of the 128 steps adds two lines of two ends, so n reaches 512 and
                // lineScratch must hold that many vertices. The steps are 8 units apart, with p
                // running from -512 to 504.
                LineVertex& v = lineScratch[n++];
                v.x = end[0];
                v.y = end[1];
                v.z = end[2];
                v.colour = gridColour;
                v.colour2 = ArgbToGlColor(gridColour);
            }
        }
    }
    DrawLineList3D(lineScratch, n);
    PopWorldMatrix();
}

// ---------------------------------------------------------------- projection

void RendererCommon::SetProjection(const Matrix4* m)
{
    if (m) projection = *m;
    // Cleared even when m is null. A matrix set from outside replaces the preset, and without this
    // the next image or fill draw would take the preset to be still in force.
    presetInUse = 0;
}

void RendererCommon::UseOrthoProjection()
{
    if (presetInUse != 1) {
        const Matrix4 preset = orthoPreset;
        SetProjection(&preset);
        // Has to come after SetProjection, which resets the field to 0; the other way round, the
        // preset would be sent again for every draw.
        presetInUse = 1;
    }
}

void RendererCommon::UsePerspectiveProjection()
{
    if (presetInUse != 2) {
        const Matrix4 preset = perspectivePreset;
        SetProjection(&preset);
        presetInUse = 2;
    }
}

void RendererCommon::ReapplyProjection()
{
    // Sending the projection again forgets the preset, so that the next image
    // or fill draw picks up a preset rebuilt for a new viewport.
    const Matrix4 current = projection;
    SetProjection(&current);
}

void RendererCommon::BuildOrthoPreset(float w, float h)
{
    // Written as a negated test so that NaN is refused along with zero and negative sizes. The
    // earlier preset then stays in place.
    if (!(w > 0.0f) || !(h > 0.0f)) return;
    const float nearZ = 0.0f;
    const float farZ = 1.0f;
    Matrix4 m = Matrix4{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.At(r, c) = 0.0f;
    // Maps x from 0..w to -1..1 and y from 0..h to 1..-1, so the origin is the top left and y
    // grows downward. With w at 800, x = 400 gives 400 * 0.0025 - 1 = 0, the centre.
    m.At(0, 0) = 2.0f / w;
    m.At(1, 1) = -2.0f / h;
    m.At(2, 2) = 1.0f / (nearZ - farZ);
    m.At(3, 0) = -1.0f;
    m.At(3, 1) = 1.0f;
    m.At(3, 2) = nearZ / (nearZ - farZ);
    m.At(3, 3) = 1.0f;
    orthoPreset = m;
}

void RendererCommon::BuildPerspectivePreset(float fov, float aspect)
{
    const float nearZ = 0.0f;
    const float farZ = 1.0f;
    const float s = std::sin(fov * 0.5f);
    const float c = std::cos(fov * 0.5f);
    // k is the cotangent of half the angle and would grow without bound as the sine nears zero.
    // Such an angle, or a zero aspect, keeps the earlier preset.
    if (std::fabs(s) < 0.001f || farZ == nearZ || aspect == 0.0f) return;
    const float k = c / s;
    const float d = farZ / (farZ - nearZ);
    Matrix4 m = Matrix4{};
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) m.At(r, col) = 0.0f;
    m.At(0, 0) = k / aspect;
    m.At(1, 1) = k;
    m.At(2, 2) = d;
    // Puts the vertex's z into w, so that the divide by w shrinks distant points.
    m.At(2, 3) = 1.0f;
    m.At(3, 2) = -nearZ * d;
    perspectivePreset = m;
}

void RendererCommon::RebuildPresetsFromViewport()
{
    BuildOrthoPreset(static_cast<float>(viewportW), static_cast<float>(viewportH));
    // The test avoids dividing by a zero height. With an empty viewport both presets keep their
    // last usable values, and the projection is still sent again below.
    if (viewportH > 0)
        BuildPerspectivePreset(45.0f, static_cast<float>(viewportW) / static_cast<float>(viewportH));
    ReapplyProjection();
}

// ---------------------------------------------------------------- quads

namespace {

// Writes only the colour field the device reads when field names one, and both for any other
// value. The field left out keeps what the buffer held before, and z is not touched either.
inline void SetVertex(RenderVertex& v, float x, float y, const LarkVector2& t, uint32_t colour,
                      uint32_t gl, int field)
{
    v.x = x;
    v.y = y;
    v.u = t.x;
    v.v = t.y;
    if (field != RendererCommon::kColourGL) v.colour = colour;
    if (field != RendererCommon::kColourD3D) v.colour2 = gl;
}

}  // namespace

void RendererCommon::BuildQuad(RenderVertex* out, float x, float y, float w, float h,
                               uint32_t colour, const Quad& uv, int field)
{
    const float right = x + w;
    const float bottom = y + h;
    const LarkVector2* c = uv.corners;
    const uint32_t gl = ArgbToGlColor(colour);
    // The corners of the quad run top left, top right, bottom right, bottom left. The two
    // triangles are corners 0, 1, 3 and 1, 2, 3, which share the diagonal from top right to bottom
    // left and wind the same way.
    SetVertex(out[0], x, y, c[0], colour, gl, field);
    SetVertex(out[1], right, y, c[1], colour, gl, field);
    SetVertex(out[2], x, bottom, c[3], colour, gl, field);
    SetVertex(out[3], right, y, c[1], colour, gl, field);
    SetVertex(out[4], right, bottom, c[2], colour, gl, field);
    SetVertex(out[5], x, bottom, c[3], colour, gl, field);
}

void RendererCommon::BuildTransformedQuad(RenderVertex* out, const Matrix3x3& m, float w, float h,
                                          uint32_t colour, const Quad& uv, int field)
{
    // Laid out around 0, 0 first, so the matrix turns and scales the quad about its centre.
    BuildQuad(out, -w * 0.5f, -h * 0.5f, w, h, colour, uv, field);
    const float m00 = m.At(0, 0), m01 = m.At(0, 1);
    const float m10 = m.At(1, 0), m11 = m.At(1, 1);
    const float m20 = m.At(2, 0), m21 = m.At(2, 1);
    for (int i = 0; i < 6; ++i) {
        // Both coordinates are read before either is overwritten, since the new y still needs the
        // old x.
        const float x = out[i].x;
        const float y = out[i].y;
        out[i].x = x * m00 + y * m10 + m20;
        out[i].y = x * m01 + y * m11 + m21;
    }
}

Quad RendererCommon::SourceRectToUV(const Quad& imageUV, float x, float y, float w, float h)
{
    Quad uv;
    // The rectangle is in fractions of the image, so 0.5, 0, 0.5, 1 picks its right half wherever
    // the image lies within its texture.
    imageUV.MapUnitQuad(Quad::QuadFromRect(x, y, w, h), uv);
    return uv;
}

Matrix4 RendererCommon::BuildLookAt(const Vector3& eye, const Vector3& target, const Vector3& up)
{
    auto normalise = [](float& x, float& y, float& z) {
        const float len = std::sqrt(x * x + y * y + z * z);
        // A zero vector is left at zero rather than divided. That happens when eye equals target
        // or when up is parallel to the view direction, and the matrix then has zero axes.
        if (len > 0.0f) {
            x /= len;
            y /= len;
            z /= len;
        }
    };
    float zx = target.x - eye.x, zy = target.y - eye.y, zz = target.z - eye.z;
    normalise(zx, zy, zz);
    // x = up cross z
    float xx = up.y * zz - up.z * zy;
    float xy = up.z * zx - up.x * zz;
    float xz = up.x * zy - up.y * zx;
    normalise(xx, xy, xz);
    // y = z cross x
    const float yx = zy * xz - zz * xy;
    // No normalising is needed, because z and x are already unit vectors at right angles to each
    // other.
    const float yy = zz * xx - zx * xz;
    const float yz = zx * xy - zy * xx;

    Matrix4 m = Matrix4{};
    m.At(0, 0) = xx;
    m.At(0, 1) = yx;
    m.At(0, 2) = zx;
    m.At(0, 3) = 0.0f;
    m.At(1, 0) = xy;
    m.At(1, 1) = yy;
    m.At(1, 2) = zy;
    m.At(1, 3) = 0.0f;
    m.At(2, 0) = xz;
    m.At(2, 1) = yz;
    m.At(2, 2) = zz;
    m.At(2, 3) = 0.0f;
    // The last row moves the eye to the origin. With the eye at 0, 0, -5 looking at 0, 0, 0 and up
    // along y, the z axis is 0, 0, 1 and the last row's z is 5, so the target lies 5 units ahead.
    m.At(3, 0) = -(xx * eye.x + xy * eye.y + xz * eye.z);
    m.At(3, 1) = -(yx * eye.x + yy * eye.y + yz * eye.z);
    m.At(3, 2) = -(zx * eye.x + zy * eye.y + zz * eye.z);
    m.At(3, 3) = 1.0f;
    return m;
}

bool RendererCommon::IsTranslationOnly(const Matrix3x3& m)
{
    // The comparisons are exact, so a matrix that differs from the identity by rounding alone
    // gives false. Entries 2,0 and 2,1 are the translation and are left out on purpose of the
    // test.
    return m.At(0, 0) == 1.0f && m.At(0, 1) == 0.0f && m.At(1, 0) == 0.0f &&
           m.At(1, 1) == 1.0f && m.At(0, 2) == 0.0f && m.At(1, 2) == 0.0f &&
           m.At(2, 2) == 1.0f;
}

void RendererCommon::ArgbToFloats(uint32_t colour, float out[4])
{
    // Alpha comes first in the output, followed by red, green and blue. 0x80FF0000 gives about
    // 0.502, 1, 0, 0.
    out[0] = static_cast<float>((colour >> 24) & 0xFFu) / 255.0f;
    out[1] = static_cast<float>((colour >> 16) & 0xFFu) / 255.0f;
    out[2] = static_cast<float>((colour >> 8) & 0xFFu) / 255.0f;
    out[3] = static_cast<float>(colour & 0xFFu) / 255.0f;
}

// ---------------------------------------------------------------- submission

void RendererCommon::SubmitTriangles(const RenderVertex* vertices, int count)
{
    if (!vertices || count <= 0) return;
    if (clipActive) {
        // The clipper works on whole triangles, so a list with a partial one at the end is dropped
        // entirely.
        if (count % 3 != 0) return;
        if (ClipTriangles(vertices, count / 3, clipOutput)) ClipperCutTriangles();
        // Triangles wholly outside the clip rectangle may leave nothing to draw, and the device is
        // then not called.
        if (!clipOutput.empty()) DrawTriangles(clipOutput.data(), static_cast<int>(clipOutput.size()));
    } else {
        DrawTriangles(vertices, count);
    }
}

void RendererCommon::EnsureBatchBuffer()
{
    // Room for at least one quad whatever the capacity says.
    const size_t wanted = static_cast<size_t>(batchCapacity < 6 ? 6 : batchCapacity);
    // The buffer grows when the capacity has been raised since construction but does not shrink.
    // New vertices start with z at 0, like the first ones.
    if (batchBuffer.size() < wanted) batchBuffer.resize(wanted);
}

namespace {

// The texture quad of the last source rectangle: items of a list mostly
// share theirs, and the same rectangle always maps to the same quad.
struct SourceUV {
    float src[4] = {0, 0, 0, 0};
    Quad uv;
    // Needed because src starts as all zeros, and a first rectangle of zeros would otherwise match
    // it and return a quad that was never worked out.
    bool valid = false;

    const Quad& For(const Quad& imageUV, float x, float y, float w, float h)
    {
        const float wanted[4] = {x, y, w, h};
        // Compares bytes, so 0 and -0 count as different, which costs just one more mapping.
        // imageUV is not part of the comparison, so one SourceUV may serve only one image quad.
        if (!valid || std::memcmp(wanted, src, sizeof(src)) != 0) {
            std::memcpy(src, wanted, sizeof(src));
            uv = RendererCommon::SourceRectToUV(imageUV, x, y, w, h);
            valid = true;
        }
        return uv;
    }
};

}  // namespace

// build writes exactly six vertices for one item at the address it is given. Being defined here,
// the template can be used only by code in this file, such as the two functions below.
template <class Item, class Build>
void RendererCommon::BatchQuads(const Item* items, int count, Build build)
{
    if (!items || count <= 0) return;
    // Comes before the pointer is taken, because a resize may move the storage.
    EnsureBatchBuffer();
    RenderVertex* buffer = batchBuffer.data();
    int written = 0;
    for (int i = 0; i < count; ++i) {
        // Submits before the next quad would reach or pass the capacity. With a capacity of 24,
        // that happens at 18 vertices, so each full batch holds three quads. The second test
        // prevents an empty submission when the capacity is 6 or less; quads then go out one at a
        // time.
        if (written + 6 >= batchCapacity && written > 0) {
            SubmitTriangles(buffer, written);
            // The same memory is filled again from the start, so DrawTriangles must be finished
            // with the vertices when it returns.
            written = 0;
        }
        build(buffer + written, items[i]);
        written += 6;
    }
    if (written > 0) SubmitTriangles(buffer, written);
}

void RendererCommon::BatchImageItems(const Quad& imageUV, const ImageBatchItem* items, int count,
                                     int field)
{
    // Made anew for each call, so a quad worked out for one image cannot be reused for another.
    // The reference it returns is overwritten by the next item with a different rectangle, so it
    // is used up at once.
    SourceUV source;
    BatchQuads(items, count, [&](RenderVertex* out, const ImageBatchItem& it) {
        const Quad& uv = source.For(imageUV, it.srcX, it.srcY, it.srcW, it.srcH);
        BuildTransformedQuad(out, it.matrix, it.width, it.height, it.colour, uv, field);
    });
}

void RendererCommon::BatchImageQuads(const Quad& imageUV, const ImageQuadItem* items, int count,
                                     int field)
{
    SourceUV source;
    BatchQuads(items, count, [&](RenderVertex* out, const ImageQuadItem& it) {
        const Quad& uv = source.For(imageUV, it.srcX, it.srcY, it.srcW, it.srcH);
        BuildQuad(out, it.x, it.y, it.width, it.height, it.colour, uv, field);
    });
}

}  // namespace Lark
