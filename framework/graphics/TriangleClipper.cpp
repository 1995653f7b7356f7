// Software clipping of triangle lists against the clip rectangle. Every
// triangle is cut against the four edges in turn; positions, texture
// coordinates and both vertex colours are interpolated at the cuts.

#include <cmath>

#include "framework/graphics/RendererCommon.h"

namespace Lark {

namespace {

uint32_t LerpColour(uint32_t p, uint32_t q, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = static_cast<float>((p >> shift) & 0xFFu);
        const float b = static_cast<float>((q >> shift) & 0xFFu);
        float value = a + (b - a) * t;
        // Truncated toward zero, kept within a byte.
        int byte = static_cast<int>(value);
        if (byte < 0) byte = 0;
        if (byte > 255) byte = 255;
        out |= static_cast<uint32_t>(byte) << shift;
    }
    return out;
}

enum VertexClass : unsigned char { kOutside = 0, kOn = 1, kInside = 2 };

constexpr float kEdgeTolerance = 0.01f;

struct ClipLine {
    float ax, ay;  // a point of the line
    float dx, dy;  // direction
    float nx, ny;  // unit normal; the inside has positive distance

    ClipLine(float ax_, float ay_, float bx, float by) : ax(ax_), ay(ay_)
    {
        dx = bx - ax;
        dy = by - ay;
        nx = -dy;
        ny = dx;
        const float len = std::sqrt(nx * nx + ny * ny);
        if (len > 0.0f) {
            nx /= len;
            ny /= len;
        }
    }

    float Distance(const RenderVertex& p) const { return nx * (p.x - ax) + ny * (p.y - ay); }

    // Parameter along p0 -> p1 where the segment meets the line; 0 when parallel.
    float Intersect(const RenderVertex& p0, const RenderVertex& p1) const
    {
        const float ex = p1.x - p0.x;
        const float ey = p1.y - p0.y;
        const float den = ex * dy - dx * ey;
        if (den == 0.0f) return 0.0f;
        const float qx = ax - p0.x;
        const float qy = ay - p0.y;
        return (qx * dy - dx * qy) / den;
    }
};

}  // namespace

RenderVertex RenderVertex::Lerp(const RenderVertex& p, const RenderVertex& q, float t)
{
    RenderVertex r;
    r.x = p.x + (q.x - p.x) * t;
    r.y = p.y + (q.y - p.y) * t;
    r.z = 0.0f;
    r.u = p.u + (q.u - p.u) * t;
    r.v = p.v + (q.v - p.v) * t;
    r.colour = LerpColour(p.colour, q.colour, t);
    r.colour2 = LerpColour(p.colour2, q.colour2, t);
    return r;
}

bool RendererCommon::ClipTriangles(const RenderVertex* vertices, int triangleCount,
                                   std::vector<RenderVertex>& output)
{
    if (triangleCount < 0) triangleCount = 0;
    output.assign(vertices, vertices + static_cast<size_t>(triangleCount) * 3);

    const float x = clipRect.x;
    const float y = clipRect.y;
    const float w = clipRect.width;
    const float h = clipRect.height;
    const ClipLine edges[4] = {
        ClipLine(0.0f, y, 1.0f, y),                  // top
        ClipLine(x + w, 0.0f, x + w, 1.0f),          // right
        ClipLine(1.0f, y + h, 0.0f, y + h),          // bottom
        ClipLine(x, 1.0f, x, 0.0f),                  // left
    };

    bool result = false;
    std::vector<RenderVertex>* in = &output;
    for (int e = 0; e < 4; ++e) {
        std::vector<RenderVertex>* out = (e % 2 == 0) ? &clipScratch : &output;
        const ClipLine& line = edges[e];
        const size_t count = in->size();
        if (count == 0) {
            output.clear();
            return true;
        }

        clipClasses.resize(count);
        size_t outside = 0;
        size_t inside = 0;
        for (size_t i = 0; i < count; ++i) {
            const float s = line.Distance((*in)[i]);
            unsigned char c = kOn;
            if (s < -kEdgeTolerance) {
                c = kOutside;
                ++outside;
            } else if (s > kEdgeTolerance) {
                c = kInside;
                ++inside;
            }
            clipClasses[i] = c;
        }
        if (inside == 0) {
            output.clear();
            return true;
        }
        if (outside == 0) {
            if (out != in) *out = *in;
            in = out;
            continue;
        }
        result = true;

        // The three edges of every triangle, and the vertex made where an
        // edge crosses the line (-1 where it does not).
        const size_t triangles = count / 3;
        clipEdges.resize(triangles * 6);
        clipEdgeVertex.resize(triangles * 3);
        clipNewVertices.clear();
        for (size_t t = 0; t < triangles; ++t) {
            for (int k = 0; k < 3; ++k) {
                const size_t i0 = t * 3 + k;
                const size_t i1 = t * 3 + (k + 1) % 3;
                clipEdges[t * 6 + k * 2] = static_cast<int>(i0);
                clipEdges[t * 6 + k * 2 + 1] = static_cast<int>(i1);
                const unsigned char c0 = clipClasses[i0];
                const unsigned char c1 = clipClasses[i1];
                if ((c0 == kOutside && c1 == kInside) || (c0 == kInside && c1 == kOutside)) {
                    const RenderVertex& p0 = (*in)[i0];
                    const RenderVertex& p1 = (*in)[i1];
                    clipEdgeVertex[t * 3 + k] = static_cast<int>(clipNewVertices.size());
                    clipNewVertices.push_back(RenderVertex::Lerp(p0, p1, line.Intersect(p0, p1)));
                } else {
                    clipEdgeVertex[t * 3 + k] = -1;
                }
            }
        }

        out->resize(count * 2);
        size_t written = 0;
        auto put = [&](const RenderVertex& a, const RenderVertex& b, const RenderVertex& c) {
            (*out)[written++] = a;
            (*out)[written++] = b;
            (*out)[written++] = c;
        };
        for (size_t t = 0; t < triangles; ++t) {
            const RenderVertex& A = (*in)[t * 3];
            const RenderVertex& B = (*in)[t * 3 + 1];
            const RenderVertex& C = (*in)[t * 3 + 2];
            const bool aOut = clipClasses[t * 3] == kOutside;
            const bool bOut = clipClasses[t * 3 + 1] == kOutside;
            const bool cOut = clipClasses[t * 3 + 2] == kOutside;
            const int iab = clipEdgeVertex[t * 3];
            const int ibc = clipEdgeVertex[t * 3 + 1];
            const int ica = clipEdgeVertex[t * 3 + 2];
            const bool ab = iab >= 0;
            const bool bc = ibc >= 0;
            const bool ca = ica >= 0;
            // References into clipNewVertices are taken only for cut edges.
            const RenderVertex& Nab = ab ? clipNewVertices[iab] : A;
            const RenderVertex& Nbc = bc ? clipNewVertices[ibc] : B;
            const RenderVertex& Nca = ca ? clipNewVertices[ica] : C;

            if (!ab && !bc && !ca) {
                // Uncut: the triangle lies wholly on one side. One that only
                // touches the line from outside is dropped with the outside
                // ones, so nothing is drawn beyond the clip rectangle.
                const bool anyInside = clipClasses[t * 3] == kInside ||
                                       clipClasses[t * 3 + 1] == kInside ||
                                       clipClasses[t * 3 + 2] == kInside;
                if (anyInside) put(A, B, C);
            } else if (ab && !bc && !ca) {
                if (!aOut) put(A, Nab, C);
                else put(Nab, B, C);
            } else if (!ab && bc && !ca) {
                if (bOut) put(A, Nbc, C);
                else put(A, B, Nbc);
            } else if (ab && bc && !ca) {
                if (bOut) {
                    put(A, Nab, C);
                    put(Nab, Nbc, C);
                } else {
                    put(Nab, B, Nbc);
                }
            } else if (!ab && !bc && ca) {
                if (aOut) put(Nca, B, C);
                else put(A, B, Nca);
            } else if (ab && !bc && ca) {
                if (aOut) {
                    put(Nca, Nab, C);
                    put(Nab, B, C);
                } else {
                    put(A, Nab, Nca);
                }
            } else if (!ab && bc && ca) {
                if (!cOut) {
                    put(Nca, Nbc, C);
                } else {
                    put(Nca, B, Nbc);
                    put(A, B, Nca);
                }
            }
            // All three cut cannot happen with one line; nothing is written.
        }
        out->resize(written);
        in = out;
    }
    // After the fourth edge the result lies in the output list.
    return result;
}

}  // namespace Lark
