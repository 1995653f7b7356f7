#include "Renderer/Renderer/OpenGl/GlRenderer.h"

#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <sstream>

#include "Renderer/Renderer/OpenGl/GlImage.h"
#include "framework/app/IMainLoop.h"
#include "framework/app/System.h"
#include "framework/graphics/GfxMath.h"
#include "framework/graphics/GraphicsHost.h"
#include "platform/Platform.h"
#include "platform/window/Window.h"

namespace Lark {

namespace {

std::string Upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

const Matrix4& IdentityMatrix()
{
    static const Matrix4 identity;
    return identity;
}

Matrix4 Mul(const Matrix4& a, const Matrix4& b)
{
    Matrix4 out;
    a.Multiply(b, out);
    return out;
}

}  // namespace

bool HasGlExtension(const std::string& extensionString, const std::string& name)
{
    std::istringstream words(extensionString);
    const std::string wanted = Upper(name);
    std::string word;
    while (words >> word) {
        if (Upper(word) == wanted) return true;
    }
    return false;
}

// ====================================================================== base

GlRenderer::GlRenderer()
{
    const unsigned blends[12] = {GL_ZERO,
                                 GL_ONE,
                                 GL_SRC_COLOR,
                                 GL_ONE_MINUS_SRC_COLOR,
                                 GL_SRC_ALPHA,
                                 GL_ONE_MINUS_SRC_ALPHA,
                                 GL_DST_ALPHA,
                                 GL_ONE_MINUS_DST_ALPHA,
                                 GL_DST_COLOR,
                                 GL_ONE_MINUS_DST_COLOR,
                                 0,
                                 0};
    std::copy(std::begin(blends), std::end(blends), blendTable);
    const unsigned funcs[8] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                               GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    std::copy(std::begin(funcs), std::end(funcs), alphaFuncTable);
    filterTable[0] = GL_NEAREST;
    filterTable[1] = GL_NEAREST;
    filterTable[2] = GL_LINEAR;
    addressTable[0] = GL_REPEAT;
    addressTable[1] = 0;
    const unsigned ops[5] = {GL_MODULATE, GL_ADD, GL_SUBTRACT, GL_REPLACE, GL_REPLACE};
    std::copy(std::begin(ops), std::end(ops), colourOpTable);
    std::copy(std::begin(ops), std::end(ops), alphaOpTable);
    rotationMatrix = IdentityMatrix();
    extraMatrix = &rotationMatrix;
}

GlRenderer::~GlRenderer() = default;

// ------------------------------------------------------------------ init

bool GlRenderer::InitGl(int w, int h)
{
    quadBuffersFailed = false;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReady = true;
    SetBlendFunc(4, 5);
    QueryUnpackAlignment();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    maxTextureSize = maxSize > 0 ? maxSize : 1024;
    viewportX = 0;
    viewportY = 0;
    viewportW = w;
    viewportH = h;
    BuildOrthoPreset(static_cast<float>(w), static_cast<float>(h));
    if (h > 0) BuildPerspectivePreset(45.0f, static_cast<float>(w) / static_cast<float>(h));
    glClearColor(0, 0, 0, 1);
    clearColour[0] = 1;
    clearColour[1] = clearColour[2] = clearColour[3] = 0;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    extensions.clear();
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    std::string all = ext != nullptr ? ext : "";
    std::istringstream words(all);
    std::string word;
    while (words >> word) extensions.push_back(Upper(word));
    auto has = [&](const char* name) {
        return std::find(extensions.begin(), extensions.end(), Upper(name)) != extensions.end();
    };
    vsync = GetSwapInterval() != 0;
    nonPow2 = has("GL_ARB_texture_non_power_of_two");
    pvrtc = has("GL_IMG_texture_compression_pvrtc");
    framebufferObjects = has("GL_ARB_FRAMEBUFFER_OBJECT") || has("GL_EXT_FRAMEBUFFER_OBJECT") ||
                         has("GL_OES_FRAMEBUFFER_OBJECT");
    unitCount = std::clamp(GetMaxTextureCoords(), 1, kMaxUnits);

    framebuffer = std::make_unique<GlFramebuffer>();
    framebuffer->Create(this);

    // The texture drawn in place of one that cannot be used.
    defaultTexture = std::make_shared<GlTexture>(this);
    defaultTexture->SetSelf(defaultTexture);
    auto* checker = new uint8_t[32 * 32 * 4];
    auto* words32 = reinterpret_cast<uint32_t*>(checker);
    for (int r = 0; r < 32; ++r) {
        for (int c = 0; c < 32; ++c) {
            const uint32_t argb = ((r + c) % 2 != 0) ? 0xFF0000FFu : 0xFF00FF00u;
            words32[r * 32 + c] = ArgbToGlColor(argb);
        }
    }
    uint8_t* buffer = checker;
    if (defaultTexture->SetPixels(&buffer, 32, 32)) defaultTexture->Upload();
    else delete[] buffer;
    return true;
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

void GlRenderer::ReleaseGlObjects()
{
    ReleaseQuadBuffers();
    defaultTexture.reset();
    if (framebuffer) framebuffer->Release();
    framebuffer.reset();
    uploadQueue.clear();
    // Without a current context the names went with the context.
    if (HasCurrentContext()) {
        for (unsigned name : deferredDeletes) glDeleteTextures(1, &name);
    }
    deferredDeletes.clear();
    glReady = false;
}

int GlRenderer::QueryUnpackAlignment()
{
    if (!inFrame && HasCurrentContext()) {
        GLint value = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
        unpackAlignment = value;
    }
    return unpackAlignment;
}

// ---------------------------------------------------------------- frames

bool GlRenderer::BeginFrame()
{
    if (inFrame || !glReady) return false;
    Lock();
    GlImage* t = CurrentTargetImage();
    targetViewport = t != nullptr && t->GetGlTexture() != nullptr;
    if (targetViewport) {
        t->GetGlTexture()->GetEmbeddedFramebuffer().Bind();
        glViewport(0, 0, t->GetWidthInt(), t->GetHeightInt());
    } else {
        ResetClipRect();
    }
    ClearColorBuffer();
    RebuildModelView();
    inFrame = 1;
    RestoreDeviceStates();
    ++frameCount;
    return true;
}

bool GlRenderer::EndFrame()
{
    if (!inFrame) return false;
    GlImage* t = CurrentTargetImage();
    if (t != nullptr && t->GetGlTexture() != nullptr) {
        t->GetGlTexture()->GetEmbeddedFramebuffer().Unbind();
    } else {
        PresentFrame();
    }
    // Also when the target went away during its frame: the window's
    // viewport comes back.
    if (targetViewport) glViewport(viewportX, viewportY, viewportW, viewportH);
    targetViewport = false;
    inFrame = 0;
    Lock();
    std::vector<std::weak_ptr<GlTexture>> queue;
    queue.swap(uploadQueue);
    for (auto& weak : queue) {
        if (auto texture = weak.lock()) texture->Upload();
    }
    for (unsigned name : deferredDeletes) {
        glDeleteTextures(1, &name);
        glGetError();
        ForgetBoundName(name);
    }
    deferredDeletes.clear();
    Unlock();
    Unlock();  // the lock taken by BeginFrame
    return true;
}

GlImage* GlRenderer::CurrentTargetImage()
{
    auto image = target.lock();
    return image.get();
}

// -------------------------------------------------------------- restore

void GlRenderer::RestoreDeviceStates()
{
    if (!glReady) return;
    const int previous = activeUnit;
    for (int i = 0; i < unitCount; ++i) {
        ActiveTexture(i);
        glGetError();
        Unit& u = units[i];
        BindTexture(u.bound);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filterTable[u.appliedMin]));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filterTable[u.appliedMag]));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(addressTable[u.appliedU]));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(addressTable[u.appliedV]));
        glGetError();  // nothing bound on this unit
        u.texCoordPointer = nullptr;
        SetupCombiner(false, u.colourOp);
        SetupCombiner(true, u.alphaOp);
    }
    ActiveTexture(previous);
    blendSrc = 4;
    blendDst = 5;
    glBlendFunc(blendTable[4], blendTable[5]);
    if (blendEnabled) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    vertexArray = colourArray = texCoordArray = false;
    BlendColor(blendFactorFloats[1], blendFactorFloats[2], blendFactorFloats[3], blendFactorFloats[0]);
    vertexPointer = nullptr;
    colourPointer = nullptr;
    if (HasBufferObjects()) {
        BindBuffer(GL_ARRAY_BUFFER, 0);
        BindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndexBuffer);
    }
    arrayBufferBound = false;
    quadPointersSet = false;
}

// --------------------------------------------------------- simple state

void GlRenderer::SetViewOffset(float x, float y)
{
    viewOffset.x = x;
    viewOffset.y = y;
}

void GlRenderer::SetViewScale(float sx, float sy)
{
    viewScale.x = sx;
    viewScale.y = sy;
    scaleNotOne = sx != 1.0f || sy != 1.0f;
}

void GlRenderer::SetFullscreen(bool on, int, int) { fullscreen = on; }

void GlRenderer::SetVSync(bool on)
{
    if (!glReady || on == vsync) return;
    SwapInterval(on ? 1 : 0);
    vsync = GetSwapInterval() != 0;
}

uint32_t GlRenderer::GetClearColor()
{
    auto byte = [](float f) { return static_cast<uint32_t>(f * 255.0f) & 0xFFu; };
    return (byte(clearColour[0]) << 24) | (byte(clearColour[1]) << 16) | (byte(clearColour[2]) << 8) |
           byte(clearColour[3]);
}

void GlRenderer::SetClearColor(uint32_t colour)
{
    ArgbToFloats(colour, clearColour);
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

void GlRenderer::SetTexture(Material* material)
{
    std::shared_ptr<GlTexture> texture;
    if (material != nullptr) {
        auto* image = dynamic_cast<GlImage*>(material);
        std::shared_ptr<GlTexture> own = image != nullptr ? image->GetGlTextureShared() : nullptr;
        if (own && own->Upload()) {
            texture = own;
            if (own->GetCountedFrame() != frameCount) {
                own->SetCountedFrame(frameCount);
                CountFrameTexture(own->GetMemorySize(), own.use_count() > 2);
            }
        } else {
            texture = defaultTexture;
        }
    }
    const unsigned name = texture ? texture->GetName() : 0;
    Unit& u = units[activeUnit];
    if (name == u.bound) return;
    glGetError();
    u.texture = texture ? texture->GetSelf() : std::weak_ptr<GlTexture>();
    BindTexture(name);
    if (name != 0 && texture) {
        texture->GetSampler(u.appliedMin, u.appliedMag, u.appliedU, u.appliedV);
        ApplySamplerState();
    }
}

void GlRenderer::ForgetCombinerCache()
{
    units[activeUnit].colourOp = -1;
    units[activeUnit].alphaOp = -1;
}

void GlRenderer::CountFrameTexture(int memory, bool atlas)
{
    frameCounter1 += memory;
    if (atlas) ++frameCounter2;
}

void GlRenderer::ApplySamplerState()
{
    Unit& u = units[activeUnit];
    auto texture = u.texture.lock();
    if (!texture || u.bound == 0) return;
    if (forceLinear && texture->GetWidth() > 4 && texture->GetHeight() > 4) {
        u.wantMin = 2;
        u.wantMag = 2;
    }
    if (u.wantMin != u.appliedMin || u.wantMag != u.appliedMag) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filterTable[u.wantMin]));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filterTable[u.wantMag]));
        u.appliedMin = u.wantMin;
        u.appliedMag = u.wantMag;
    }
    if (u.wantU != u.appliedU || u.wantV != u.appliedV) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(addressTable[u.wantU]));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(addressTable[u.wantV]));
        u.appliedU = u.wantU;
        u.appliedV = u.wantV;
    }
    texture->RememberSampler(u.appliedMin, u.appliedMag, u.appliedU, u.appliedV);
}

void GlRenderer::DisableStagesFrom(int stage)
{
    if (stage < 0) stage = 0;
    int last = -1;
    for (int i = stage; i < unitCount; ++i) {
        if (units[i].bound != 0) last = i;
    }
    if (last < 0) return;
    const int previous = activeUnit;
    for (int i = stage; i <= last; ++i) {
        ActiveTexture(i);
        BindTexture(0);
        units[i].texture.reset();
    }
    ActiveTexture(previous);
}

bool GlRenderer::CheckGlError() { return glGetError() == GL_NO_ERROR; }

bool GlRenderer::BindTexture(unsigned name)
{
    glBindTexture(GL_TEXTURE_2D, name);
    if (glGetError() != GL_NO_ERROR) return false;
    units[activeUnit].bound = name;
    if (name != 0) glEnable(GL_TEXTURE_2D);
    else glDisable(GL_TEXTURE_2D);
    return true;
}

bool GlRenderer::BindTextureRef(const std::weak_ptr<GlTexture>& texture)
{
    units[activeUnit].texture = texture;
    auto t = texture.lock();
    return BindTexture(t ? t->GetName() : 0);
}

bool GlRenderer::SetTextureFilter(const std::weak_ptr<GlTexture>& texture, int minIndex, int magIndex)
{
    auto t = texture.lock();
    Unit& u = units[activeUnit];
    if (!t || u.bound != t->GetName() || minIndex < 0 || minIndex > 2 || magIndex < 0 || magIndex > 2) {
        return false;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filterTable[minIndex]));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filterTable[magIndex]));
    u.appliedMin = minIndex;
    u.appliedMag = magIndex;
    int a, b, c, d;
    t->GetSampler(a, b, c, d);
    t->RememberSampler(minIndex, magIndex, c, d);
    return true;
}

bool GlRenderer::SetTextureAddress(const std::weak_ptr<GlTexture>& texture, int uIndex, int vIndex)
{
    auto t = texture.lock();
    Unit& u = units[activeUnit];
    if (!t || u.bound != t->GetName() || uIndex < 0 || uIndex > 1 || vIndex < 0 || vIndex > 1) {
        return false;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(addressTable[uIndex]));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(addressTable[vIndex]));
    u.appliedU = uIndex;
    u.appliedV = vIndex;
    int a, b, c, d;
    t->GetSampler(a, b, c, d);
    t->RememberSampler(a, b, uIndex, vIndex);
    return true;
}

void GlRenderer::LockCurrentRenderer()
{
    if (Renderer* r = CurrentRenderer()) r->Lock();
}

void GlRenderer::UnlockCurrentRenderer()
{
    if (Renderer* r = CurrentRenderer()) r->Unlock();
}

// ----------------------------------------------------- texture housekeeping

void GlRenderer::QueueTextureUpload(const std::weak_ptr<GlTexture>& texture)
{
    Lock();
    uploadQueue.push_back(texture);
    Unlock();
}

void GlRenderer::ReleaseTextureName(GlTexture* texture)
{
    if (texture == nullptr) return;
    Lock();
    unsigned name = texture->GetName();
    if (name != 0) {
        if (HasCurrentContext()) {
            glDeleteTextures(1, &name);
            ForgetBoundName(name);
        } else {
            deferredDeletes.push_back(name);
        }
    }
    texture->SetName(0);
    Unlock();
}

// A deleted name is no longer bound anywhere, and the driver may hand it out
// again: no unit may keep it, or the next frame would bind it back as an
// empty texture object.
void GlRenderer::ForgetBoundName(unsigned name)
{
    for (Unit& u : units) {
        if (u.bound == name) {
            u.bound = 0;
            u.texture.reset();
        }
    }
}

void GlRenderer::CancelTextureUpload(GlTexture* texture)
{
    Lock();
    for (auto it = uploadQueue.begin(); it != uploadQueue.end(); ++it) {
        auto t = it->lock();
        if (t.get() == texture || (!t && texture->GetSelf().expired())) {
            uploadQueue.erase(it);
            break;
        }
    }
    Unlock();
}

// -------------------------------------------------------------- matrices

void GlRenderer::RebuildModelView()
{
    modelView = Mul(Mul(world, view), extraMatrix != nullptr ? *extraMatrix : IdentityMatrix());
    if (!glReady) return;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(1, 1, -1);
    glMultMatrixf(modelView.GetData());
}

void GlRenderer::SetView(const Matrix4* m)
{
    if (m != nullptr) view = *m;
    RebuildModelView();
}

void GlRenderer::SetWorld(const Matrix4* m)
{
    if (m != nullptr) world = *m;
    RebuildModelView();
}

void GlRenderer::SetProjection(const Matrix4* m)
{
    RendererCommon::SetProjection(m);
    if (m != nullptr) projectionMatrix = *m;
    if (!glReady) return;
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projectionMatrix.GetData());
    glMatrixMode(static_cast<GLenum>(mode));
}

void GlRenderer::SetViewport(int x, int y, int w, int h)
{
    viewportX = x;
    viewportY = y;
    viewportW = w;
    viewportH = h;
    if (glReady) glViewport(x, y, w, h);
    BuildOrthoPreset(static_cast<float>(w), static_cast<float>(h));
    // The 3D lines keep the window's aspect too.
    if (h > 0) BuildPerspectivePreset(45.0f, static_cast<float>(w) / static_cast<float>(h));
    SetScreenRotation(rotation);
    RebuildModelView();
    const Matrix4 preset = GetOrthoPreset();
    SetProjection(&preset);
}

void GlRenderer::SetScreenRotation(int quarterTurns)
{
    const int r = quarterTurns % 4;
    rotation = r;
    if (r < 0) return;
    const float W = static_cast<float>(viewportW);
    const float H = static_cast<float>(viewportH);
    const float pi = 3.14159265358979f;
    switch (r) {
        case 0: rotationMatrix = IdentityMatrix(); break;
        case 1: rotationMatrix = Mul(MakeRotationMatrix4(-pi / 2), MakeTranslationMatrix4(0, H, 0)); break;
        case 2: rotationMatrix = Mul(MakeScaleMatrix4(-1, -1, 0), MakeTranslationMatrix4(W, H, 0)); break;
        default: rotationMatrix = Mul(MakeRotationMatrix4(pi / 2), MakeTranslationMatrix4(W, 0, 0)); break;
    }
}

bool GlRenderer::SetRenderTarget(Image* image)
{
    if (inFrame) return false;
    if (auto current = target.lock()) {
        if (current->GetGlTexture() != nullptr) current->GetGlTexture()->SetActiveTarget(false);
    }
    auto* gl = dynamic_cast<GlImage*>(image);
    target = gl != nullptr ? gl->GetSelf() : std::weak_ptr<GlImage>();
    auto live = target.lock();
    if (live) {
        const float w = static_cast<float>(live->GetWidthInt());
        const float h = static_cast<float>(live->GetHeightInt());
        if (h > 0) BuildPerspectivePreset(45.0f, w / h);
        BuildOrthoPreset(w, h);
        if (live->GetGlTexture() != nullptr) live->GetGlTexture()->SetActiveTarget(true);
        extraMatrix = &IdentityMatrix();
    } else {
        if (viewportH > 0) {
            BuildPerspectivePreset(45.0f, static_cast<float>(viewportW) / static_cast<float>(viewportH));
        }
        BuildOrthoPreset(static_cast<float>(viewportW), static_cast<float>(viewportH));
        extraMatrix = &rotationMatrix;
    }
    RebuildModelView();
    // Sends the current projection again and forgets the preset in use, so
    // that the next draw selects the rebuilt one.
    const Matrix4 current = projectionMatrix;
    SetProjection(&current);
    return true;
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
    BindBuffer(GL_ARRAY_BUFFER, 0);
    arrayBufferBound = false;
}

void GlRenderer::SetColourPointer(const void* pointer, int stride)
{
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
    if (unit != 0) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, pointer);
    ClientActiveTexture(GL_TEXTURE0);
    u.texCoordPointer = pointer;
    u.texCoordStride = stride;
}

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
    // A quad that went through the clipper may have been cut: no snapping.
    const bool snapped = snap && count == 6 && vertices == scratchQuad;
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

// --------------------------------------------------------------- objects

std::shared_ptr<Image> GlRenderer::CreateImage()
{
    auto image = std::make_shared<GlImage>(this);
    image->SetSelf(image);
    return image;
}

std::shared_ptr<Combiner> GlRenderer::CreateCombiner() { return std::make_shared<GlCombiner>(this); }

std::shared_ptr<ImageTexture> GlRenderer::CreateTexture()
{
    auto texture = std::make_shared<GlTexture>(this);
    texture->SetSelf(texture);
    return texture;
}

// -------------------------------------------------------------- read-back

bool GlRenderer::ReadScreenPixels(int x, int y, int w, int h, uint32_t* out)
{
    if (!glReady || out == nullptr || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > viewportW ||
        y + h > viewportH || !HasCurrentContext()) {
        return false;
    }
    Lock();
    std::vector<uint32_t> rows(static_cast<size_t>(w) * static_cast<size_t>(h));
    glGetError();
    glReadBuffer(GL_BACK);
    // The frame buffer's first row is the bottom one.
    glReadPixels(x, viewportH - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    const bool ok = glGetError() == GL_NO_ERROR;
    if (ok) {
        for (int r = 0; r < h; ++r) {
            const uint32_t* src = &rows[static_cast<size_t>(h - 1 - r) * w];
            for (int c = 0; c < w; ++c) out[static_cast<size_t>(r) * w + c] = ArgbToGlColor(src[c]);
        }
    }
    Unlock();
    return ok;
}

// =============================================================== desktop

GlRendererDesktop::GlRendererDesktop()
{
    blendTable[10] = GL_CONSTANT_COLOR;
    blendTable[11] = GL_ONE_MINUS_CONSTANT_COLOR;
    // Clamped addressing stops at the edge texels: no border colour bleeds
    // into scaled or filtered images.
    addressTable[1] = GL_CLAMP_TO_EDGE;
    polygonTable[0] = GL_POINT;
    polygonTable[1] = GL_LINE;
    polygonTable[2] = GL_FILL;
    fbTarget = GL_FRAMEBUFFER_EXT;
    rbTarget = GL_RENDERBUFFER_EXT;
    fbDepthAttachment = GL_DEPTH_ATTACHMENT_EXT;
    fbColourAttachment = GL_COLOR_ATTACHMENT0_EXT;
    fbStatus[0] = GL_FRAMEBUFFER_COMPLETE_EXT;
    fbStatus[1] = GL_FRAMEBUFFER_UNSUPPORTED_EXT;
    fbStatus[2] = -1;
    fbDepthStorage = GL_DEPTH_COMPONENT24;
    envSource0Rgb = GL_SOURCE0_RGB;
    envSource1Rgb = GL_SOURCE1_RGB;
    envSource0Alpha = GL_SOURCE0_ALPHA;
    envSource1Alpha = GL_SOURCE1_ALPHA;
}

void GlRendererDesktop::SetFillMode(int mode)
{
    if (mode < 0 || mode > 2 || !glReady) return;
    glPolygonMode(GL_FRONT_AND_BACK, polygonTable[mode]);
}

int GlRendererDesktop::GetMaxTextureCoords()
{
    GLint value = -1;
    glGetIntegerv(GL_MAX_TEXTURE_COORDS, &value);
    return value < 0 ? 1 : value;
}

void GlRendererDesktop::Ortho(float left, float right, float bottom, float top, float nearZ, float farZ)
{
    glOrtho(left, right, bottom, top, nearZ, farZ);
}

// ========================================================== window binding

namespace {

struct EntryPoints {
    PFNGLACTIVETEXTUREARBPROC activeTexture = nullptr;
    PFNGLCLIENTACTIVETEXTUREARBPROC clientActiveTexture = nullptr;
    PFNGLGENRENDERBUFFERSEXTPROC genRenderbuffers = nullptr;
    PFNGLGENFRAMEBUFFERSEXTPROC genFramebuffers = nullptr;
    PFNGLBINDRENDERBUFFEREXTPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEEXTPROC renderbufferStorage = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC checkFramebufferStatus = nullptr;
    PFNGLBINDFRAMEBUFFEREXTPROC bindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DEXTPROC framebufferTexture2D = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC framebufferRenderbuffer = nullptr;
    PFNGLDELETERENDERBUFFERSEXTPROC deleteRenderbuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSEXTPROC deleteFramebuffers = nullptr;
    PFNGLBLENDCOLOREXTPROC blendColor = nullptr;
    PFNGLCOMPRESSEDTEXIMAGE2DARBPROC compressedTexImage2D = nullptr;
    PFNGLGETCOMPRESSEDTEXIMAGEPROC getCompressedTexImage = nullptr;
    PFNGLGENBUFFERSPROC genBuffers = nullptr;
    PFNGLDELETEBUFFERSPROC deleteBuffers = nullptr;
    PFNGLBINDBUFFERPROC bindBuffer = nullptr;
    PFNGLBUFFERDATAPROC bufferData = nullptr;
    PFNGLBUFFERSUBDATAPROC bufferSubData = nullptr;
    bool bufferObjects = false;
};

EntryPoints g_gl;

template <typename T>
bool Look(T& slot, const char* name, const char* alternative = nullptr)
{
    slot = reinterpret_cast<T>(Platform::GetGLProcAddress(name));
    if (slot == nullptr && alternative != nullptr) {
        slot = reinterpret_cast<T>(Platform::GetGLProcAddress(alternative));
    }
    return slot != nullptr;
}

// Registers the OpenGL renderer with the start-up when this module is linked.
const bool g_registered = [] {
    SetGlRendererFactory(&CreateGlWinRenderer);
    return true;
}();

}  // namespace

std::shared_ptr<Renderer> CreateGlWinRenderer() { return std::make_shared<GlWinRenderer>(); }

GlWinRenderer::GlWinRenderer() { (void)g_registered; }

GlWinRenderer::~GlWinRenderer() { Shutdown(); }

bool GlWinRenderer::Init(OsData* windowData, int w, int h)
{
    auto* data = dynamic_cast<OsWinData*>(windowData);
    if (data == nullptr || data->window == nullptr) return false;
    Platform::GLContext* made = Platform::CreateGLContext(data->window);
    if (made == nullptr) return false;
    int colourBits = 0;
    int depthBits = 0;
    Platform::GetGLBufferBits(colourBits, depthBits);
    if (depthBits < 16 || colourBits < 32) {
        Platform::DeleteGLContext(made);
        return false;
    }
    window = data->window;
    context = made;
    if (!Platform::MakeCurrent(window, context)) {
        Shutdown();
        return false;
    }
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!HasGlExtension(ext != nullptr ? ext : "", "GL_ARB_multitexture")) {
        Platform::ShowMessageBox("ERROR", "GL_ARB_multitexture extension was not found");
        return false;
    }
    bool all = true;
    all &= Look(g_gl.activeTexture, "glActiveTextureARB");
    all &= Look(g_gl.clientActiveTexture, "glClientActiveTexture", "glClientActiveTextureARB");
    all &= Look(g_gl.genRenderbuffers, "glGenRenderbuffersEXT");
    all &= Look(g_gl.genFramebuffers, "glGenFramebuffersEXT");
    all &= Look(g_gl.bindRenderbuffer, "glBindRenderbufferEXT");
    all &= Look(g_gl.renderbufferStorage, "glRenderbufferStorageEXT");
    all &= Look(g_gl.checkFramebufferStatus, "glCheckFramebufferStatusEXT");
    all &= Look(g_gl.bindFramebuffer, "glBindFramebufferEXT");
    all &= Look(g_gl.framebufferTexture2D, "glFramebufferTexture2DEXT");
    all &= Look(g_gl.framebufferRenderbuffer, "glFramebufferRenderbufferEXT");
    all &= Look(g_gl.deleteRenderbuffers, "glDeleteRenderbuffersEXT");
    all &= Look(g_gl.deleteFramebuffers, "glDeleteFramebuffersEXT");
    all &= Look(g_gl.blendColor, "glBlendColorEXT", "glBlendColor");
    all &= Look(g_gl.compressedTexImage2D, "glCompressedTexImage2DARB", "glCompressedTexImage2D");
    all &= Look(g_gl.getCompressedTexImage, "glGetCompressedTexImage", "glGetCompressedTexImageARB");
    // Optional: buffer objects only speed up the drawing of quad lists.
    bool buffers = true;
    buffers &= Look(g_gl.genBuffers, "glGenBuffers", "glGenBuffersARB");
    buffers &= Look(g_gl.deleteBuffers, "glDeleteBuffers", "glDeleteBuffersARB");
    buffers &= Look(g_gl.bindBuffer, "glBindBuffer", "glBindBufferARB");
    buffers &= Look(g_gl.bufferData, "glBufferData", "glBufferDataARB");
    buffers &= Look(g_gl.bufferSubData, "glBufferSubData", "glBufferSubDataARB");
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const bool version15 = version != nullptr && (version[0] > '1' || (version[0] == '1' && version[1] == '.' && version[2] >= '5'));
    g_gl.bufferObjects = buffers && (version15 || HasGlExtension(ext != nullptr ? ext : "", "GL_ARB_vertex_buffer_object"));
    if (!all) {
        Platform::ShowMessageBox("ERROR",
                                 "OpenGL drivers on your desktop are not up to date. Please update "
                                 "your graphics card drivers.");
        return false;
    }
    return InitGl(w, h);
}

bool GlWinRenderer::Shutdown()
{
    if (context != nullptr) {
        // The window may be gone already; the objects then die with the
        // context.
        if (!Platform::MakeCurrent(window, context)) Platform::MakeCurrent(nullptr, nullptr);
        ReleaseGlObjects();
        Platform::MakeCurrent(nullptr, nullptr);
        Platform::DeleteGLContext(context);
        context = nullptr;
    }
    window = nullptr;
    return true;
}

void GlWinRenderer::PresentFrame() { Platform::SwapBuffers(window); }

void GlWinRenderer::BlendColor(float r, float g, float b, float a)
{
    if (g_gl.blendColor != nullptr) g_gl.blendColor(r, g, b, a);
}

void GlWinRenderer::CompressedTexImage2D(unsigned target, int level, unsigned internalFormat, int w,
                                         int h, int border, int bytes, const void* data)
{
    if (g_gl.compressedTexImage2D != nullptr) {
        g_gl.compressedTexImage2D(target, level, internalFormat, w, h, border, bytes, data);
    }
}

void GlWinRenderer::ActiveTexture(int unit)
{
    if (unit < 0 || unit >= GetUnitCount() || g_gl.activeTexture == nullptr) return;
    g_gl.activeTexture(GL_TEXTURE0_ARB + static_cast<unsigned>(unit));
    SetActiveUnitRecord(unit);
}

void GlWinRenderer::ClientActiveTexture(unsigned unitEnum)
{
    if (g_gl.clientActiveTexture != nullptr) g_gl.clientActiveTexture(unitEnum);
}

void GlWinRenderer::GenFramebuffers(int n, unsigned* names)
{
    if (g_gl.genFramebuffers != nullptr) g_gl.genFramebuffers(n, names);
}

void GlWinRenderer::GenRenderbuffers(int n, unsigned* names)
{
    if (g_gl.genRenderbuffers != nullptr) g_gl.genRenderbuffers(n, names);
}

void GlWinRenderer::DeleteFramebuffers(int n, const unsigned* names)
{
    if (g_gl.deleteFramebuffers != nullptr) g_gl.deleteFramebuffers(n, names);
}

void GlWinRenderer::DeleteRenderbuffers(int n, const unsigned* names)
{
    if (g_gl.deleteRenderbuffers != nullptr) g_gl.deleteRenderbuffers(n, names);
}

void GlWinRenderer::GetCompressedTexImage(unsigned target, int level, void* buffer)
{
    if (g_gl.getCompressedTexImage != nullptr) g_gl.getCompressedTexImage(target, level, buffer);
}

bool GlWinRenderer::SwapInterval(int interval) { return Platform::SetSwapInterval(interval); }

int GlWinRenderer::GetSwapInterval() { return Platform::GetSwapInterval(); }

bool GlWinRenderer::HasCurrentContext() { return Platform::HasCurrentGLContext(); }

void GlWinRenderer::BindRenderbuffer(unsigned target, unsigned name)
{
    if (g_gl.bindRenderbuffer != nullptr) g_gl.bindRenderbuffer(target, name);
}

void GlWinRenderer::RenderbufferStorage(unsigned target, unsigned format, int w, int h)
{
    if (g_gl.renderbufferStorage != nullptr) g_gl.renderbufferStorage(target, format, w, h);
}

unsigned GlWinRenderer::CheckFramebufferStatus(unsigned target)
{
    return g_gl.checkFramebufferStatus != nullptr ? g_gl.checkFramebufferStatus(target) : 0;
}

void GlWinRenderer::BindFramebuffer(unsigned target, unsigned name)
{
    if (g_gl.bindFramebuffer != nullptr) g_gl.bindFramebuffer(target, name);
}

void GlWinRenderer::FramebufferTexture2D(unsigned target, unsigned attachment, unsigned texTarget,
                                         unsigned name, int level)
{
    if (g_gl.framebufferTexture2D != nullptr) {
        g_gl.framebufferTexture2D(target, attachment, texTarget, name, level);
    }
}

void GlWinRenderer::FramebufferRenderbuffer(unsigned target, unsigned attachment, unsigned rbTarget,
                                            unsigned name)
{
    if (g_gl.framebufferRenderbuffer != nullptr) {
        g_gl.framebufferRenderbuffer(target, attachment, rbTarget, name);
    }
}

bool GlWinRenderer::HasBufferObjects() { return g_gl.bufferObjects && glReady; }

void GlWinRenderer::GenBuffers(int n, unsigned* names)
{
    if (g_gl.genBuffers != nullptr) g_gl.genBuffers(n, names);
}

void GlWinRenderer::DeleteBuffers(int n, const unsigned* names)
{
    if (g_gl.deleteBuffers != nullptr) g_gl.deleteBuffers(n, names);
}

void GlWinRenderer::BindBuffer(unsigned target, unsigned name)
{
    if (g_gl.bindBuffer != nullptr) g_gl.bindBuffer(target, name);
}

void GlWinRenderer::BufferData(unsigned target, std::ptrdiff_t bytes, const void* data, unsigned usage)
{
    if (g_gl.bufferData != nullptr) g_gl.bufferData(target, bytes, data, usage);
}

void GlWinRenderer::BufferSubData(unsigned target, std::ptrdiff_t offset, std::ptrdiff_t bytes, const void* data)
{
    if (g_gl.bufferSubData != nullptr) g_gl.bufferSubData(target, offset, bytes, data);
}

}  // namespace Lark
