#pragma once
// Records that the drawing code hands to a renderer. RenderVertex and
// LineVertex reach the device as they are, so their byte layout is fixed.

#include <cstddef>
#include <cstdint>

#include "framework/data/Maths.h"

namespace Lark {

// One vertex of the triangle lists handed to a device.
struct RenderVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint32_t colour = 0;   // 0xAARRGGBB (read by Direct3D)
    float u = 0.0f;
    float v = 0.0f;
    uint32_t colour2 = 0;  // red and blue exchanged, bytes R, G, B, A in memory (read by OpenGL)

    // Interpolates P + (Q - P) t: positions and texture coordinates linearly,
    // z becomes 0, and every byte of both colours truncated toward zero.
    static RenderVertex Lerp(const RenderVertex& p, const RenderVertex& q, float t);
};

static_assert(sizeof(RenderVertex) == 28, "RenderVertex must be 28 bytes");
static_assert(offsetof(RenderVertex, x) == 0);
static_assert(offsetof(RenderVertex, y) == 4);
static_assert(offsetof(RenderVertex, z) == 8);
static_assert(offsetof(RenderVertex, colour) == 12);
static_assert(offsetof(RenderVertex, u) == 16);
static_assert(offsetof(RenderVertex, v) == 20);
static_assert(offsetof(RenderVertex, colour2) == 24);

// One vertex of the line lists.
struct LineVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint32_t colour = 0;   // 0xAARRGGBB
    uint32_t colour2 = 0;  // red and blue exchanged
};

static_assert(sizeof(LineVertex) == 20, "LineVertex must be 20 bytes");
static_assert(offsetof(LineVertex, x) == 0);
static_assert(offsetof(LineVertex, y) == 4);
static_assert(offsetof(LineVertex, z) == 8);
static_assert(offsetof(LineVertex, colour) == 12);
static_assert(offsetof(LineVertex, colour2) == 16);

// Bits of ImageDrawParams::flags.
enum ImageDrawFlags : int32_t {
    kDrawWidth = 0x01,       // width replaces the image's width
    kDrawHeight = 0x02,      // height replaces the image's height
    kDrawColour = 0x04,      // colour modulates the image
    kDrawSrcPixels = 0x08,   // source rectangle in the image's own size units
    kDrawSrcTexture = 0x10,  // source rectangle in texture coordinates
    kDrawAlphaBlend = 0x20,  // alphaBlend switches blending
};

// Optional parameters of one image draw.
struct ImageDrawParams {
    int32_t flags = 0;
    float width = 0.0f;
    float height = 0.0f;
    uint32_t colour = 0xFFFFFFFFu;
    float srcX = 0.0f;
    float srcY = 0.0f;
    float srcW = 0.0f;
    float srcH = 0.0f;
    uint8_t alphaBlend = 1;
};

// One instance of an image batch: the quad is centred on the matrix origin.
struct ImageBatchItem {
    Matrix3x3 matrix;
    float width = 0.0f;
    float height = 0.0f;
    float srcX = 0.0f;  // source rectangle in units of the image (0..1 spans it)
    float srcY = 0.0f;
    float srcW = 1.0f;
    float srcH = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
};

// One quad of an image quad list, placed by its top-left corner.
struct ImageQuadItem {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float srcX = 0.0f;  // source rectangle in units of the image
    float srcY = 0.0f;
    float srcW = 1.0f;
    float srcH = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
};

// Renderer kinds returned by Renderer::GetRendererKind.
enum RendererKind : int {
    kRendererNull = -1,
    kRendererDirect3D = 0,
    kRendererOpenGL = 1,
};

// Blend factor indices shared by all renderers.
enum BlendFactor : int {
    kBlendZero = 0,
    kBlendOne = 1,
    kBlendSrcColour = 2,
    kBlendInvSrcColour = 3,
    kBlendSrcAlpha = 4,
    kBlendInvSrcAlpha = 5,
    kBlendDestAlpha = 6,
    kBlendInvDestAlpha = 7,
    kBlendDestColour = 8,
    kBlendInvDestColour = 9,
    kBlendConstant = 10,
    kBlendInvConstant = 11,
};

// Alpha test functions.
enum AlphaFunc : int {
    kAlphaNever = 0,
    kAlphaLess = 1,
    kAlphaEqual = 2,
    kAlphaLessEqual = 3,
    kAlphaGreater = 4,
    kAlphaNotEqual = 5,
    kAlphaGreaterEqual = 6,
    kAlphaAlways = 7,
};

// Texture filters (0 and 1 are both point filtering).
enum TextureFilter : int { kFilterPoint = 0, kFilterPoint2 = 1, kFilterLinear = 2 };

// Texture addressing.
enum TextureAddress : int { kAddressRepeat = 0, kAddressClamp = 1 };

// Texture stage operations.
enum StageOp : int {
    kStageModulate = 0,
    kStageAdd = 1,
    kStageSubtract = 2,
    kStagePrevious = 3,
    kStageTexture = 4,
};

// Fill modes.
enum FillMode : int { kFillPoints = 0, kFillWireframe = 1, kFillSolid = 2 };

}  // namespace Lark
