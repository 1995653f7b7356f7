// The OpenGL renderer's drawing: lines, the quad emitters with pixel
// snapping, and the triangle lists, streamed as indexed quads where they are
// made of them.

#include "Renderer/Renderer/OpenGl/GlRenderer.h"

#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "framework/data/Maths.h"
#include "framework/graphics/Image.h"

namespace Lark {

// ----------------------------------------------------------------- lines

void GlRenderer::DrawLineList(const LineVertex* vertices, int count)
{
    if (!glReady || vertices == nullptr || count <= 0) return;
    UseOrthoProjection();
    DisableStagesFrom(0);
    SetClientArrays(true, true, false);
    lineScratchScaled.assign(vertices, vertices + count);
    for (LineVertex& v : lineScratchScaled) {
        v.x *= viewScale.x;
        v.y *= viewScale.y;
    }
    SetColourPointer(&lineScratchScaled[0].colour2, sizeof(LineVertex));
    SetVertexPointer(&lineScratchScaled[0].x, sizeof(LineVertex), 2);
    glDrawArrays(GL_LINES, 0, count);
    ++drawCalls;
}

void GlRenderer::DrawLineList3D(const LineVertex* vertices, int count)
{
    if (!glReady || vertices == nullptr || count <= 0) return;
    UsePerspectiveProjection();
    DisableStagesFrom(0);
    SetClientArrays(true, true, false);
    SetColourPointer(&vertices[0].colour2, sizeof(LineVertex));
    SetVertexPointer(&vertices[0].x, sizeof(LineVertex), 3);
    glDrawArrays(GL_LINES, 0, count);
    ++drawCalls;
}

// ----------------------------------------------------------------- quads

void GlRenderer::EmitFilledQuad(float x, float y, float w, float h, uint32_t colour)
{
    snap = false;
    BuildQuad(scratchQuad, x, y, w, h, colour, defaultUV, kColourGL);
    SubmitTriangles(scratchQuad, 6);
}

void GlRenderer::EmitFilledQuadTransformed(const Matrix3x3* m, float w, float h, uint32_t colour)
{
    if (m == nullptr) return;
    snap = false;
    BuildTransformedQuad(scratchQuad, *m, w, h, colour, defaultUV, kColourGL);
    SubmitTriangles(scratchQuad, 6);
}

void GlRenderer::DecideSnap(Image* image, float x, float y, float w, float h, const Matrix3x3* m)
{
    snap = pixelSnap && scaleNotOne;
    if (!snap) return;
    if (m != nullptr && !IsTranslationOnly(*m)) {
        snap = false;
        return;
    }
    float sw = w * viewScale.x;
    float sh = h * viewScale.y;
    const float cellW = image != nullptr ? image->GetCellWidth() : w;
    const float cellH = image != nullptr ? image->GetCellHeight() : h;
    if (std::fabs(sw - cellW) <= 0.9f) sw = cellW;
    if (std::fabs(sh - cellH) <= 0.9f) sh = cellH;
    snapW = sw;
    snapH = sh;
    if (m == nullptr) {
        snapX = std::trunc(x * viewScale.x + 0.5f);
        snapY = std::trunc(y * viewScale.y + 0.5f);
    } else {
        const LarkVector2 t = m->GetTranslation();
        const float cx = t.x * viewScale.x;
        const float cy = t.y * viewScale.y;
        snapX = std::trunc(cx - sw / 2 + 0.5f);
        snapY = std::trunc(cy - sh / 2 + 0.5f);
    }
}

void GlRenderer::EmitTexturedQuad(Image* image, float x, float y, float w, float h, uint32_t colour,
                                  const Quad* uv)
{
    DecideSnap(image, x, y, w, h, nullptr);
    BuildQuad(scratchQuad, x, y, w, h, colour, uv != nullptr ? *uv : defaultUV, kColourGL);
    SubmitTriangles(scratchQuad, 6);
}

void GlRenderer::EmitTexturedQuadTransformed(Image* image, const Matrix3x3* m, float w, float h,
                                             uint32_t colour, const Quad* uv)
{
    if (m == nullptr) return;
    DecideSnap(image, 0, 0, w, h, m);
    BuildTransformedQuad(scratchQuad, *m, w, h, colour, uv != nullptr ? *uv : defaultUV, kColourGL);
    SubmitTriangles(scratchQuad, 6);
}

void GlRenderer::EmitImageBatch(const Quad* imageUV, const ImageBatchItem* items, int count)
{
    snap = false;
    BatchImageItems(imageUV != nullptr ? *imageUV : defaultUV, items, count, kColourGL);
}

void GlRenderer::EmitImageQuads(const Quad* imageUV, const ImageQuadItem* items, int count)
{
    snap = false;
    BatchImageQuads(imageUV != nullptr ? *imageUV : defaultUV, items, count, kColourGL);
}

void GlRenderer::DrawDirect(int stages)
{
    if (!glReady) return;
    SetClientArrays(true, true, true);
    drawScratch.assign(scratchQuad, scratchQuad + 6);
    for (RenderVertex& v : drawScratch) {
        v.x *= viewScale.x;
        v.y *= viewScale.y;
    }
    SetColourPointer(&drawScratch[0].colour2, sizeof(RenderVertex));
    SetVertexPointer(&drawScratch[0].x, sizeof(RenderVertex), 2);
    const int n = std::clamp(stages, 1, unitCount);
    for (int i = 0; i < n; ++i) SetTexCoordPointer(i, &drawScratch[0].u, sizeof(RenderVertex));
    glDrawArrays(GL_TRIANGLES, 0, 6);
    ++drawCalls;
    // The arrays of the higher units point into the scratch vertices, which
    // the next list may move or outgrow: they end with this draw.
    for (int i = 1; i < n; ++i) {
        ClientActiveTexture(GL_TEXTURE0 + static_cast<unsigned>(i));
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        units[i].texCoordPointer = nullptr;
    }
    if (n > 1) ClientActiveTexture(GL_TEXTURE0);
}

void GlRenderer::EmitQuadDirect(float x, float y, float w, float h, uint32_t colour, const Quad* uv,
                                int n)
{
    BuildQuad(scratchQuad, x, y, w, h, colour, uv != nullptr ? *uv : defaultUV, kColourGL);
    DrawDirect(n);
}

void GlRenderer::EmitQuadDirectTransformed(const Matrix3x3* m, float w, float h, uint32_t colour,
                                           const Quad* uv, int n)
{
    if (m == nullptr) return;
    BuildTransformedQuad(scratchQuad, *m, w, h, colour, uv != nullptr ? *uv : defaultUV, kColourGL);
    DrawDirect(n);
}

namespace {

// The fields OpenGL reads from a RenderVertex, compared bit for bit.
bool SameGlVertex(const RenderVertex& a, const RenderVertex& b)
{
    return std::memcmp(&a.x, &b.x, 2 * sizeof(float)) == 0 && std::memcmp(&a.u, &b.u, 2 * sizeof(float)) == 0 &&
           a.colour2 == b.colour2;
}

// Quads per indexed draw: their vertices must stay within 16-bit indices.
constexpr int kMaxIndexedQuads = 16384;
// Below this many quads a list costs less drawn as it is: streaming and
// indexing only pay for themselves on longer lists.
constexpr int kMinIndexedQuads = 4;

}  // namespace

// A list of quads as the batcher builds them (vertices 0, 1, 2 and 1, 4, 2
// of every six) is drawn from its four distinct vertices per quad with the
// index pattern 0, 1, 2, 1, 3, 2: the same triangles in the same order, with
// a third less vertex work for the driver. False, drawing nothing, when the
// list is too short or too long for it or not made of such quads.
bool GlRenderer::DrawQuadList(const RenderVertex* vertices, int count)
{
    if (count % 6 != 0) return false;
    const int quads = count / 6;
    if (quads < kMinIndexedQuads || quads > kMaxIndexedQuads) return false;
    const size_t needed = static_cast<size_t>(quads) * 4;
    if (quadVertices.size() < needed) quadVertices.resize(needed);
    const float sx = scaleNotOne ? viewScale.x : 1.0f;
    const float sy = scaleNotOne ? viewScale.y : 1.0f;
    QuadVertex* out = quadVertices.data();
    for (int q = 0; q < quads; ++q) {
        const RenderVertex* v = vertices + static_cast<ptrdiff_t>(q) * 6;
        if (!SameGlVertex(v[3], v[1]) || !SameGlVertex(v[5], v[2])) return false;
        const RenderVertex* corners[4] = {&v[0], &v[1], &v[2], &v[4]};
        for (const RenderVertex* c : corners) {
            out->x = scaleNotOne ? c->x * sx : c->x;
            out->y = scaleNotOne ? c->y * sy : c->y;
            out->u = c->u;
            out->v = c->v;
            out->colour = c->colour2;
            ++out;
        }
    }
    if (quadIndices.size() < static_cast<size_t>(quads) * 6) {
        const size_t first = quadIndices.size() / 6;
        quadIndices.resize(static_cast<size_t>(quads) * 6);
        for (size_t q = first; q < static_cast<size_t>(quads); ++q) {
            const auto b = static_cast<uint16_t>(q * 4);
            const uint16_t pattern[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                                         static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 3),
                                         static_cast<uint16_t>(b + 2)};
            std::copy(std::begin(pattern), std::end(pattern), quadIndices.begin() + static_cast<ptrdiff_t>(q * 6));
        }
    }
    if (HasBufferObjects() && !quadBuffersFailed && UseQuadBuffers(quads)) {
        glDrawRangeElements(GL_TRIANGLES, 0, static_cast<GLuint>(needed - 1), count, GL_UNSIGNED_SHORT, nullptr);
    } else {
        const QuadVertex* base = quadVertices.data();
        SetColourPointer(&base->colour, sizeof(QuadVertex));
        SetVertexPointer(&base->x, sizeof(QuadVertex), 2);
        SetTexCoordPointer(0, &base->u, sizeof(QuadVertex));
        glDrawRangeElements(GL_TRIANGLES, 0, static_cast<GLuint>(needed - 1), count, GL_UNSIGNED_SHORT,
                            quadIndices.data());
    }
    ++drawCalls;
    return true;
}

// Streams the quads' vertices into the vertex buffer and points the client
// arrays there. The driver reads the vertices during the draw call, so one
// buffer serves every list; it is only reallocated to grow. False when the
// buffers cannot be made or grown: the list is then drawn from client memory.
bool GlRenderer::UseQuadBuffers(int quads)
{
    static const char kInBuffer = 0;  // cached pointer value while the arrays use the buffer
    if (quadVertexBuffer == 0 || quadIndexBuffer == 0) {
        ReleaseQuadBuffers();
        unsigned names[2] = {0, 0};
        GenBuffers(2, names);
        if (names[0] == 0 || names[1] == 0) {
            if (names[0] != 0 || names[1] != 0) DeleteBuffers(2, names);
            quadBuffersFailed = true;
            return false;
        }
        quadVertexBuffer = names[0];
        quadIndexBuffer = names[1];
    }
    if (quadIndexQuads < quads) {
        CheckGlError();
        BindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndexBuffer);
        BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<std::ptrdiff_t>(quads) * 6 * sizeof(uint16_t),
                   quadIndices.data(), GL_STATIC_DRAW);
        if (!CheckGlError()) {
            ReleaseQuadBuffers();
            quadBuffersFailed = true;
            return false;
        }
        quadIndexQuads = quads;
    }
    if (!arrayBufferBound) {
        BindBuffer(GL_ARRAY_BUFFER, quadVertexBuffer);
        arrayBufferBound = true;
    }
    const auto bytes = static_cast<std::ptrdiff_t>(quads) * 4 * static_cast<std::ptrdiff_t>(sizeof(QuadVertex));
    if (quadVertexBytes < bytes) {
        CheckGlError();
        BufferData(GL_ARRAY_BUFFER, bytes, quadVertices.data(), GL_STREAM_DRAW);
        if (!CheckGlError()) {
            ReleaseQuadBuffers();
            quadBuffersFailed = true;
            return false;
        }
        quadVertexBytes = bytes;
    } else {
        BufferSubData(GL_ARRAY_BUFFER, 0, bytes, quadVertices.data());
    }
    if (!quadPointersSet) {
        // Offsets into the bound buffer.
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(QuadVertex),
                       reinterpret_cast<const void*>(offsetof(QuadVertex, colour)));
        glVertexPointer(2, GL_FLOAT, sizeof(QuadVertex), reinterpret_cast<const void*>(offsetof(QuadVertex, x)));
        ClientActiveTexture(GL_TEXTURE0);
        glTexCoordPointer(2, GL_FLOAT, sizeof(QuadVertex), reinterpret_cast<const void*>(offsetof(QuadVertex, u)));
        colourPointer = &kInBuffer;
        vertexPointer = &kInBuffer;
        units[0].texCoordPointer = &kInBuffer;
        quadPointersSet = true;
    }
    return true;
}

void GlRenderer::DrawTriangles(const RenderVertex* vertices, int count)
{
    if (!glReady || vertices == nullptr || count <= 0) return;
    SetClientArrays(true, true, true);
    // The snap belongs to the emitted quad, passed on as it is or whole
    // through the clipper (a cut clears the snap).
    const bool snapped = snap && count == 6 && (vertices == scratchQuad || vertices == clipOutput.data());
    if (!snapped && DrawQuadList(vertices, count)) return;
    if (!snapped && !scaleNotOne) {
        // Drawn from the caller's buffer as it is: consecutive batches from
        // one buffer leave every pointer in place.
        SetColourPointer(&vertices[0].colour2, sizeof(RenderVertex));
        SetVertexPointer(&vertices[0].x, sizeof(RenderVertex), 2);
        SetTexCoordPointer(0, &vertices[0].u, sizeof(RenderVertex));
        glDrawArrays(GL_TRIANGLES, 0, count);
        ++drawCalls;
        return;
    }
    drawScratch.assign(vertices, vertices + count);
    if (snapped) {
        const float xs[6] = {snapX, snapX + snapW, snapX, snapX + snapW, snapX + snapW, snapX};
        const float ys[6] = {snapY, snapY, snapY + snapH, snapY, snapY + snapH, snapY + snapH};
        for (int i = 0; i < 6; ++i) {
            drawScratch[i].x = xs[i];
            drawScratch[i].y = ys[i];
        }
    } else if (scaleNotOne) {
        for (RenderVertex& v : drawScratch) {
            v.x *= viewScale.x;
            v.y *= viewScale.y;
        }
    }
    SetColourPointer(&drawScratch[0].colour2, sizeof(RenderVertex));
    SetVertexPointer(&drawScratch[0].x, sizeof(RenderVertex), 2);
    SetTexCoordPointer(0, &drawScratch[0].u, sizeof(RenderVertex));
    glDrawArrays(GL_TRIANGLES, 0, count);
    ++drawCalls;
}

void GlRenderer::ReleaseQuadBuffers()
{
    const unsigned names[2] = {quadVertexBuffer, quadIndexBuffer};
    // Without a current context the names went with the context.
    if ((names[0] != 0 || names[1] != 0) && HasCurrentContext()) {
        BindBuffer(GL_ARRAY_BUFFER, 0);
        BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        DeleteBuffers(2, names);
    }
    quadVertexBuffer = 0;
    quadIndexBuffer = 0;
    quadVertexBytes = 0;
    quadIndexQuads = 0;
    arrayBufferBound = false;
    quadPointersSet = false;
}

}  // namespace Lark
