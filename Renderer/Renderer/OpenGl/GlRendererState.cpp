// The OpenGL renderer's state cache: blending, alpha test, clearing, the
// texture units' sampler wishes and combiners, and the client arrays. A call
// that repeats what the driver already has sends nothing.

#include "Renderer/Renderer/OpenGl/GlRenderer.h"

// Records the fixed-function OpenGL state the renderer wants and passes changes on to the driver.
// Setters with a cache compare the new value with the record and store it before they call GL;
// until glReady is set they only store. The sampler and combiner setters work on
// units[activeUnit], so SetTextureStage has to come first, and sampler wishes reach GL through
// ApplySamplerState once a texture is bound. The array pointer setters share arrayBufferBound and
// quadPointersSet and have no glReady check, so they need a current context.
#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>

namespace Lark {

// Packs the floats, kept in the order alpha, red, green, blue, into one ARGB word with alpha in
// the top byte. The cast cuts off the fraction instead of rounding: 0.5 gives 127.5 and so 0x7F.
uint32_t GlRenderer::GetClearColor()
{
    auto byte = [](float f) { return static_cast<uint32_t>(f * 255.0f) & 0xFFu; };
    return (byte(clearColour[0]) << 24) | (byte(clearColour[1]) << 16) | (byte(clearColour[2]) << 8) |
           byte(clearColour[3]);
}

void GlRenderer::SetClearColor(uint32_t colour)
{
    ArgbToFloats(colour, clearColour);
    // glClearColor takes alpha last while clearColour holds it first, hence the index order 1, 2,
    // 3, 0.
    if (glReady) glClearColor(clearColour[1], clearColour[2], clearColour[3], clearColour[0]);
}

void GlRenderer::ClearColorBuffer()
{
    if (glReady) glClear(GL_COLOR_BUFFER_BIT);
}

void GlRenderer::ClearDepthBuffer()
{
    if (glReady) glClear(GL_DEPTH_BUFFER_BIT);
}

void GlRenderer::SetBlendFactor(uint32_t colour)
{
    if (colour == blendFactor) return;
    blendFactor = colour;
    ArgbToFloats(colour, blendFactorFloats);
    if (glReady) {
        BlendColor(blendFactorFloats[1], blendFactorFloats[2], blendFactorFloats[3],
                   blendFactorFloats[0]);
    }
}

uint32_t GlRenderer::GetBlendFactor() { return blendFactor; }

void GlRenderer::SetAlphaFunc(int index)
{
    if (index < 0 || index > 7 || index == alphaFuncIndex) return;
    alphaFuncIndex = index;
    // GL sets function and reference in one call, so this and SetAlphaRef each resend the other's
    // recorded half. A reference of 51 becomes 51 / 255 = 0.2.
    if (glReady) glAlphaFunc(alphaFuncTable[index], alphaRef / 255.0f);
}

void GlRenderer::SetAlphaRef(uint8_t ref)
{
    if (ref == alphaRef) return;
    alphaRef = ref;
    if (glReady) glAlphaFunc(alphaFuncTable[alphaFuncIndex], ref / 255.0f);
}

void GlRenderer::SetBlendEnabled(bool on)
{
    if (on == blendEnabled) return;
    blendEnabled = on;
    if (!glReady) return;
    if (on) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
}

void GlRenderer::SetAlphaTestEnabled(bool on)
{
    if (on == alphaTestEnabled) return;
    alphaTestEnabled = on;
    if (!glReady) return;
    if (on) glEnable(GL_ALPHA_TEST);
    else glDisable(GL_ALPHA_TEST);
}

// Both factors are indices 0 to 11 into blendTable; one bad index drops the whole pair.
// GlRendererDesktop sets entries 10 and 11 to the constant colour factors, which use the colour
// from SetBlendFactor.
void GlRenderer::SetBlendFunc(int src, int dst)
{
    if (src < 0 || src > 11 || dst < 0 || dst > 11) return;
    if (src == blendSrc && dst == blendDst && glReady) return;
    blendSrc = src;
    blendDst = dst;
    if (glReady) glBlendFunc(blendTable[src], blendTable[dst]);
}

void GlRenderer::GetBlendFunc(int& src, int& dst)
{
    src = blendSrc;
    dst = blendDst;
}

void GlRenderer::SetFillMode(int) {}

// Asks the driver, not a cache, and maps the front-face mode back to its index: with the desktop
// table GL_LINE gives 1. Entries of zero count as unset, and 2 is the answer when nothing matches.
int GlRenderer::GetFillMode()
{
    if (!glReady) return 2;
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    for (int i = 0; i < 3; ++i) {
        if (polygonTable[i] != 0 && static_cast<GLint>(polygonTable[i]) == modes[0]) return i;
    }
    return 2;
}

// ---------------------------------------------------------------- units

bool GlRenderer::SetTextureStage(int stage)
{
    if (stage < 0 || stage >= unitCount) return false;
    if (stage != activeUnit) ActiveTexture(stage);
    return true;
}

// Stores a wish for the active unit. GL keeps sampler state in the texture object, so with none
// bound the wish waits until SetTexture binds one. The other three sampler setters work alike.
void GlRenderer::SetMinFilter(int index)
{
    if (index < 0 || index > 2) return;
    units[activeUnit].wantMin = index;
    if (units[activeUnit].bound != 0) ApplySamplerState();
}

void GlRenderer::SetMagFilter(int index)
{
    if (index < 0 || index > 2) return;
    units[activeUnit].wantMag = index;
    if (units[activeUnit].bound != 0) ApplySamplerState();
}

void GlRenderer::SetAddressU(int index)
{
    if (index < 0 || index > 1) return;
    units[activeUnit].wantU = index;
    if (units[activeUnit].bound != 0) ApplySamplerState();
}

void GlRenderer::SetAddressV(int index)
{
    if (index < 0 || index > 1) return;
    units[activeUnit].wantV = index;
    if (units[activeUnit].bound != 0) ApplySamplerState();
}

void GlRenderer::SetColorOp(int index)
{
    if (index < 0 || index > 4 || units[activeUnit].colourOp == index) return;
    units[activeUnit].colourOp = index;
    SetupCombiner(false, index);
}

void GlRenderer::SetAlphaOp(int index)
{
    if (index < 0 || index > 4 || units[activeUnit].alphaOp == index) return;
    units[activeUnit].alphaOp = index;
    SetupCombiner(true, index);
}

void GlRenderer::SetupCombiner(bool alpha, int op)
{
    if (!glReady || op < 0 || op > 4) return;
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    // Operation 4 swaps the two arguments, so the texture comes first. That matters for functions
    // where order counts, such as GL_SUBTRACT, which takes argument 1 from argument 0.
    const GLint first = op == 4 ? GL_TEXTURE : GL_PREVIOUS;
    const GLint second = op == 4 ? GL_PREVIOUS : GL_TEXTURE;
    if (!alpha) {
        glTexEnvi(GL_TEXTURE_ENV, envSource0Rgb, first);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, envSource1Rgb, second);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, static_cast<GLint>(colourOpTable[op]));
    } else {
        glTexEnvi(GL_TEXTURE_ENV, envSource0Alpha, first);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, envSource1Alpha, second);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, static_cast<GLint>(alphaOpTable[op]));
    }
}

void GlRenderer::ForgetCombinerCache()
{
    // No valid index equals -1, so the next SetColorOp and SetAlphaOp on this unit are sent again.
    units[activeUnit].colourOp = -1;
    units[activeUnit].alphaOp = -1;
}

// ---------------------------------------------------------------- arrays

void GlRenderer::SetClientArrays(bool vertex, bool colour, bool texCoord)
{
    if (vertex != vertexArray) {
        if (vertex) glEnableClientState(GL_VERTEX_ARRAY);
        else glDisableClientState(GL_VERTEX_ARRAY);
        vertexArray = vertex;
    }
    if (colour != colourArray) {
        if (colour) glEnableClientState(GL_COLOR_ARRAY);
        else glDisableClientState(GL_COLOR_ARRAY);
        colourArray = colour;
    }
    if (texCoord != texCoordArray) {
        if (texCoord) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        else glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        texCoordArray = texCoord;
    }
}

void GlRenderer::UnbindArrayBuffer()
{
    if (!arrayBufferBound) return;
    // While a buffer is bound, GL reads pointer arguments as offsets into it, so it must go before
    // client memory addresses are set.
    BindBuffer(GL_ARRAY_BUFFER, 0);
    arrayBufferBound = false;
}

void GlRenderer::SetColourPointer(const void* pointer, int stride)
{
    // Only address and stride are compared; GL reads client memory at draw time, so new contents
    // in the same place need no new call.
    if (pointer == colourPointer && stride == colourStride) return;
    UnbindArrayBuffer();
    quadPointersSet = false;
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, pointer);
    colourPointer = pointer;
    colourStride = stride;
}

void GlRenderer::SetVertexPointer(const void* pointer, int stride, int components)
{
    if (pointer == vertexPointer && stride == vertexStride && components == vertexComponents) return;
    UnbindArrayBuffer();
    quadPointersSet = false;
    glVertexPointer(components, GL_FLOAT, stride, pointer);
    vertexPointer = pointer;
    vertexStride = stride;
    vertexComponents = components;
}

void GlRenderer::SetTexCoordPointer(int unit, const void* pointer, int stride)
{
    if (unit < 0 || unit >= unitCount) return;
    Unit& u = units[unit];
    if (u.texCoordPointer == pointer && u.texCoordStride == stride) return;
    UnbindArrayBuffer();
    if (unit == 0) quadPointersSet = false;
    // The array belongs to the client's active unit; each unit gets its own.
    ClientActiveTexture(GL_TEXTURE0 + static_cast<unsigned>(unit));
    // SetClientArrays switches the array of unit 0; the other units are enabled here.
    if (unit != 0) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, pointer);
    ClientActiveTexture(GL_TEXTURE0);
    u.texCoordPointer = pointer;
    u.texCoordStride = stride;
}

}  // namespace Lark
