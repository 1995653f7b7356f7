// The OpenGL renderer's core: construction and start-up, frames, the view,
// matrices and viewport, and reading the window back.

#include "Renderer/Renderer/OpenGl/GlRenderer.h"

// Brings the fixed-function renderer up on a current context, brackets each frame, and keeps the
// view, matrices and viewport in step with OpenGL. InitGl sets glReady, without which frames,
// swap-interval changes and read-back do nothing; ReleaseGlObjects clears it again. BeginFrame
// selects the render target or the window, clears it and re-sends the cached state, and EndFrame
// finishes the picture before working through the queued texture uploads and deletions. The matrix
// setters store their values even before start-up and load them into OpenGL only once it is ready.
#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

#include "Renderer/Renderer/OpenGl/GlImage.h"
#include "framework/data/Maths.h"

namespace Lark {

namespace {

std::string Upper(std::string s)
{
    // The cast keeps bytes above 127 from reaching toupper as negative values, for which its
    // behaviour is undefined.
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

// Compares whole words, so GL_EXT_texture is not found in a list that holds only GL_EXT_texture3D,
// as a substring search would wrongly report.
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
    // Indexed by the renderer's own blend numbers: the default pair 4 and 5 gives GL_SRC_ALPHA and
    // GL_ONE_MINUS_SRC_ALPHA.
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
    // Points at the member, so a matrix written by SetScreenRotation is picked up by the next
    // RebuildModelView without setting the pointer again.
    extraMatrix = &rotationMatrix;
}

GlRenderer::~GlRenderer() = default;

// ------------------------------------------------------------------ init

bool GlRenderer::InitGl(int w, int h)
{
    // A refusal by an earlier context must not keep this one from trying buffer objects.
    quadBuffersFailed = false;
    // Rows are tightly packed. With OpenGL's default alignment of 4, a 9-byte row would be taken
    // to occupy 12 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReady = true;
    SetBlendFunc(4, 5);
    QueryUnpackAlignment();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    maxTextureSize = maxSize > 0 ? maxSize : 1024;
    // The window viewport is only recorded here; EndFrame restores it after a target's frame, and
    // ReadScreenPixels checks its bounds against it.
    viewportX = 0;
    viewportY = 0;
    viewportW = w;
    viewportH = h;
    BuildOrthoPreset(static_cast<float>(w), static_cast<float>(h));
    if (h > 0) BuildPerspectivePreset(45.0f, static_cast<float>(w) / static_cast<float>(h));
    glClearColor(0, 0, 0, 1);
    // The cache keeps alpha first, so opaque black is 1, 0, 0, 0 here but 0, 0, 0, 1 in the call
    // above.
    clearColour[0] = 1;
    clearColour[1] = clearColour[2] = clearColour[3] = 0;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    extensions.clear();
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // glGetString may return null, which then counts as an empty extension list.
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
    // At least one unit, and no more than the units array can hold.
    unitCount = std::clamp(GetMaxTextureCoords(), 1, kMaxUnits);

    framebuffer = std::make_unique<GlFramebuffer>();
    framebuffer->Create(this);

    // The texture drawn in place of one that cannot be used.
    defaultTexture = std::make_shared<GlTexture>(this);
    // A separate step, because the shared pointer exists only once the texture has been
    // constructed.
    defaultTexture->SetSelf(defaultTexture);
    auto* checker = new uint8_t[32 * 32 * 4];
    auto* words32 = reinterpret_cast<uint32_t*>(checker);
    for (int r = 0; r < 32; ++r) {
        for (int c = 0; c < 32; ++c) {
            // Texels alternate singly: r + c = 0 gives opaque green, r + c = 1 opaque blue.
            const uint32_t argb = ((r + c) % 2 != 0) ? 0xFF0000FFu : 0xFF00FF00u;
            words32[r * 32 + c] = ArgbToGlColor(argb);
        }
    }
    uint8_t* buffer = checker;
    // The array is freed here only when SetPixels fails; after a success this function must not
    // touch it again.
    if (defaultTexture->SetPixels(&buffer, 32, 32)) defaultTexture->Upload();
    else delete[] buffer;
    return true;
}

void GlRenderer::ReleaseGlObjects()
{
    // The objects go before the deletion loop, so any texture name their release adds to
    // deferredDeletes is still handled below.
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

// Asks the driver only outside a frame and with a current context; otherwise the last value read
// is returned, or 4 before the first query.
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
    // Only the set-up is under the lock. The frame's drawing is not: the
    // textures it meets take the lock in their own operations, so a picture
    // the loader thread has decoded is handed over while the frame is drawn
    // and shown, not after it.
    RendererLock guard(this);
    GlImage* t = CurrentTargetImage();
    // Remembered for EndFrame, which must restore the window's viewport even if the target no
    // longer exists by then.
    targetViewport = t != nullptr && t->GetGlTexture() != nullptr;
    if (targetViewport) {
        t->GetGlTexture()->GetEmbeddedFramebuffer().Bind();
        glViewport(0, 0, t->GetWidthInt(), t->GetHeightInt());
    } else {
        ResetClipRect();
    }
    // Clearing has to follow the binding above, or it would wipe the wrong buffer.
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
    // Swapped out first, so a texture queued during an upload lands in the fresh list for the next
    // frame and cannot invalidate this loop.
    queue.swap(uploadQueue);
    for (auto& weak : queue) {
        if (auto texture = weak.lock()) texture->Upload();
    }
    for (unsigned name : deferredDeletes) {
        glDeleteTextures(1, &name);
        glGetError();
        // OpenGL may hand out a deleted name again; a unit still recording it could mistake the
        // new texture for the one already bound.
        ForgetBoundName(name);
    }
    deferredDeletes.clear();
    Unlock();
    return true;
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
        // The applied values are sent, not the wanted ones, so the driver ends up matching what
        // the cache says it holds.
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
    // Unlike the blend switch, the blend function is not preserved: a pair chosen before
    // BeginFrame is replaced by the default here.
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
        // UseQuadBuffers binds the index buffer only when it has to grow it, so the binding must
        // be restored here. Before the buffer exists its name is 0, which unbinds.
        BindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndexBuffer);
    }
    arrayBufferBound = false;
    // Makes the next indexed quad list bind its vertex buffer and set its pointers again.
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
    // While this is false, DrawTriangles can draw straight from the caller's buffer, and
    // DecideSnap never snaps.
    scaleNotOne = sx != 1.0f || sy != 1.0f;
}

void GlRenderer::SetFullscreen(bool on, int, int) { fullscreen = on; }

void GlRenderer::SetVSync(bool on)
{
    if (!glReady || on == vsync) return;
    SwapInterval(on ? 1 : 0);
    // Read back because the driver may not follow the request; IsVSync then reports what is really
    // in force.
    vsync = GetSwapInterval() != 0;
}

// -------------------------------------------------------------- matrices

void GlRenderer::RebuildModelView()
{
    modelView = Mul(Mul(world, view), extraMatrix != nullptr ? *extraMatrix : IdentityMatrix());
    if (!glReady) return;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Issued before the model-view matrix, so it acts on vertices after it: a depth of 5 becomes
    // -5, in front of OpenGL's viewer, who looks down negative z. The modelView member does not
    // include this flip.
    glScalef(1, 1, -1);
    glMultMatrixf(modelView.GetData());
}

void GlRenderer::SetView(const Matrix4* m)
{
    // A null matrix keeps the stored view but still reloads the model-view matrix.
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
    // The caller's matrix mode is put back afterwards, so later matrix calls do not land on the
    // projection stack.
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
    // The rotation matrices contain the viewport's size, so they are remade for the new one, and
    // before RebuildModelView reads them. The projection set below replaces whichever was loaded.
    SetScreenRotation(rotation);
    RebuildModelView();
    const Matrix4 preset = GetOrthoPreset();
    SetProjection(&preset);
}

// Only prepares the matrix; it reaches OpenGL at the next RebuildModelView, for instance in
// BeginFrame.
void GlRenderer::SetScreenRotation(int quarterTurns)
{
    // Five turns become 1 and -4 becomes 0, but the remainder keeps its sign: -1 stays -1 and
    // leaves the matrix as it was.
    const int r = quarterTurns % 4;
    rotation = r;
    if (r < 0) return;
    const float W = static_cast<float>(viewportW);
    const float H = static_cast<float>(viewportH);
    const float pi = 3.14159265358979f;
    // Turning about the origin swings the picture out of the viewport and the translation brings
    // it back; a half turn at 800 x 600 shifts by 800 and 600.
    switch (r) {
        case 0: rotationMatrix = IdentityMatrix(); break;
        case 1: rotationMatrix = Mul(MakeRotationMatrix4(-pi / 2), MakeTranslationMatrix4(0, H, 0)); break;
        case 2: rotationMatrix = Mul(MakeScaleMatrix4(-1, -1, 0), MakeTranslationMatrix4(W, H, 0)); break;
        default: rotationMatrix = Mul(MakeRotationMatrix4(pi / 2), MakeTranslationMatrix4(W, 0, 0)); break;
    }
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
    // Drops an error left by earlier calls, so the check after the read concerns this read.
    glGetError();
    glReadBuffer(GL_BACK);
    // The frame buffer's first row is the bottom one.
    glReadPixels(x, viewportH - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    const bool ok = glGetError() == GL_NO_ERROR;
    // The pixels went into a separate buffer first, so a failed read leaves the caller's memory
    // untouched.
    if (ok) {
        for (int r = 0; r < h; ++r) {
            // Reverses the row order: with h = 3, output rows 0, 1, 2 come from rows 2, 1, 0.
            const uint32_t* src = &rows[static_cast<size_t>(h - 1 - r) * w];
            // Exchanging red and blue is its own inverse, so the conversion used for uploads also
            // serves here.
            for (int c = 0; c < w; ++c) out[static_cast<size_t>(r) * w + c] = ArgbToGlColor(src[c]);
        }
    }
    Unlock();
    return ok;
}

}  // namespace Lark
