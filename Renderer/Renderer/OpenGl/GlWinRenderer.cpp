// The desktop OpenGL entries and the binding of the renderer to the main
// window's GL context, with the extension entry points it looks up.

#include "Renderer/Renderer/OpenGl/GlRenderer.h"

// Fills in the desktop GL constants that the shared renderer code reads from its tables, and ties
// the renderer to a window's GL context. Init checks the window and the buffer depths, makes the
// context current, looks up extension functions into g_gl and then hands over to InitGl; Shutdown
// releases the GL objects before the context. The wrapper methods forward to the pointers in g_gl
// and skip the call when one is null, without reporting it. g_gl is a single table, shared by all
// GlWinRenderer objects.
#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>

#include "framework/app/IMainLoop.h"
#include "framework/app/System.h"
#include "platform/Platform.h"
#include "platform/window/Window.h"

namespace Lark {

// =============================================================== desktop

GlRendererDesktop::GlRendererDesktop()
{
    blendTable[10] = GL_CONSTANT_COLOR;
    blendTable[11] = GL_ONE_MINUS_CONSTANT_COLOR;
    // Clamped addressing stops at the edge texels: no border colour bleeds
    // into scaled or filtered images.
    addressTable[1] = GL_CLAMP_TO_EDGE;
    // The order is the index SetFillMode takes and GetFillMode returns: 0 points, 1 lines, 2
    // filled.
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
    // A bad mode or a call before glReady is dropped and not stored, so it has to be repeated once
    // GL is ready.
    if (mode < 0 || mode > 2 || !glReady) return;
    glPolygonMode(GL_FRONT_AND_BACK, polygonTable[mode]);
}

int GlRendererDesktop::GetMaxTextureCoords()
{
    // GL leaves the variable alone when the query fails, so -1 survives and the answer falls back
    // to 1.
    GLint value = -1;
    glGetIntegerv(GL_MAX_TEXTURE_COORDS, &value);
    return value < 0 ? 1 : value;
}

void GlRendererDesktop::Ortho(float left, float right, float bottom, float top, float nearZ, float farZ)
{
    // glOrtho multiplies the current matrix, so the caller chooses the matrix mode and loads the
    // starting matrix first.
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
    // True only when all five buffer functions were found and the driver also announces the
    // feature; HasBufferObjects adds glReady to it.
    bool bufferObjects = false;
};

EntryPoints g_gl;

template <typename T>
bool Look(T& slot, const char* name, const char* alternative = nullptr)
{
    // The slot is overwritten even on failure, so a failed lookup leaves null and not a pointer
    // from an earlier Init. The alternative name is tried only after the first one gives null.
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

// Covers an owner that did not call Shutdown; after an explicit call the context is null and
// nothing is left to release.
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
    // At least 32 colour and 16 depth bits are needed, so 24 colour bits are refused. The members
    // are not set yet, so the new context has to be deleted here.
    if (depthBits < 16 || colourBits < 32) {
        Platform::DeleteGLContext(made);
        return false;
    }
    window = data->window;
    context = made;
    // glGetString and the lookups below need a current context, so this comes first. With the
    // members set, Shutdown can now clean up.
    if (!Platform::MakeCurrent(window, context)) {
        Shutdown();
        return false;
    }
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // A null extension string counts as an empty list. From here on a failing return leaves the
    // context in place, to be freed by Shutdown or the destructor.
    if (!HasGlExtension(ext != nullptr ? ext : "", "GL_ARB_multitexture")) {
        Platform::ShowMessageBox("ERROR", "GL_ARB_multitexture extension was not found");
        return false;
    }
    // Unlike &&, &= evaluates its right side each time, so the remaining slots are still filled
    // after one lookup fails.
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
    // Compares characters of a string that starts with major.minor: 1.4 fails, 1.5 and 2.1 pass.
    // The null test comes first, and for major version 1 the minor digit is read only after the
    // dot has matched.
    const bool version15 = version != nullptr && (version[0] > '1' || (version[0] == '1' && version[1] == '.' && version[2] >= '5'));
    // Finding pointers is not proof enough, as a driver may return one for a function it does not
    // support; the version or the extension has to confirm it.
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
        // Makes a second Shutdown skip this block.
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
    // On a bad unit or a missing function neither GL nor the record changes, so the two stay in
    // step. Unit 2 becomes GL_TEXTURE0_ARB + 2.
    if (unit < 0 || unit >= GetUnitCount() || g_gl.activeTexture == nullptr) return;
    g_gl.activeTexture(GL_TEXTURE0_ARB + static_cast<unsigned>(unit));
    SetActiveUnitRecord(unit);
}

// Takes the GL enum itself, GL_TEXTURE0 plus the unit, where ActiveTexture takes a plain index.
void GlWinRenderer::ClientActiveTexture(unsigned unitEnum)
{
    if (g_gl.clientActiveTexture != nullptr) g_gl.clientActiveTexture(unitEnum);
}

void GlWinRenderer::GenFramebuffers(int n, unsigned* names)
{
    // Without the function, names is left as it was, so the caller has to preset it to tell
    // whether it got any. GenRenderbuffers and GenBuffers behave the same.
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
    // GL is not told the buffer's size, so the caller must make it large enough for the whole
    // compressed level.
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
    // Gives storage to the renderbuffer bound at the moment, so BindRenderbuffer comes first.
    if (g_gl.renderbufferStorage != nullptr) g_gl.renderbufferStorage(target, format, w, h);
}

unsigned GlWinRenderer::CheckFramebufferStatus(unsigned target)
{
    // GL also returns 0 on an error, and it equals none of the framebuffer status constants.
    return g_gl.checkFramebufferStatus != nullptr ? g_gl.checkFramebufferStatus(target) : 0;
}

void GlWinRenderer::BindFramebuffer(unsigned target, unsigned name)
{
    if (g_gl.bindFramebuffer != nullptr) g_gl.bindFramebuffer(target, name);
}

void GlWinRenderer::FramebufferTexture2D(unsigned target, unsigned attachment, unsigned texTarget,
                                         unsigned name, int level)
{
    // Attaches to the framebuffer bound to target, as does FramebufferRenderbuffer; name 0
    // detaches.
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
    // Replaces the bound buffer's whole store; null data reserves the bytes without filling them.
    if (g_gl.bufferData != nullptr) g_gl.bufferData(target, bytes, data, usage);
}

void GlWinRenderer::BufferSubData(unsigned target, std::ptrdiff_t offset, std::ptrdiff_t bytes, const void* data)
{
    // Writes into the store BufferData made and cannot enlarge it: offset + bytes must stay within
    // its size.
    if (g_gl.bufferSubData != nullptr) g_gl.bufferSubData(target, offset, bytes, data);
}

}  // namespace Lark
