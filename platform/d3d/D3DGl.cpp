// The real form of a device: Direct3D states drawn with fixed-function
// OpenGL.
//
// Conventions kept here:
// - Matrices are Direct3D's row-vector matrices; loaded as they are, OpenGL
//   reads them transposed, which is the same transform for its column
//   vectors. The projection is followed by a correction that turns
//   Direct3D's depth range 0..1 into OpenGL's -1..1 and moves everything by
//   half a pixel: Direct3D puts pixel centres on whole coordinates, OpenGL
//   half-way between them.
// - Texture rows are stored top row first, so texture v runs down as in
//   Direct3D. Render targets are drawn upside down into their frame-buffer
//   objects to keep that order; the back buffer is drawn upright.
// - Colours are 0xAARRGGBB words: bytes B, G, R, A in memory, read with
//   OpenGL's BGRA formats.

#include "platform/d3d/D3DGl.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "platform/window/Window.h"

namespace Platform::D3D {

namespace {

// OpenGL functions that are fetched by name at run time, because the system's OpenGL library need
// not export them. GlBackend::Create fills the table. The first nine are required there, the four
// buffer functions are optional as a group, and the rest of the code tests the backend's own flags
// before using them.
struct GlEntries {
    PFNGLACTIVETEXTUREPROC activeTexture = nullptr;
    PFNGLCLIENTACTIVETEXTUREARBPROC clientActiveTexture = nullptr;
    PFNGLBLENDCOLORPROC blendColor = nullptr;
    PFNGLCOMPRESSEDTEXIMAGE2DPROC compressedTexImage2D = nullptr;
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC framebufferTexture2D = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLGENBUFFERSPROC genBuffers = nullptr;
    PFNGLDELETEBUFFERSPROC deleteBuffers = nullptr;
    PFNGLBINDBUFFERPROC bindBuffer = nullptr;
    PFNGLBUFFERDATAPROC bufferData = nullptr;
    // Only where the context offers texture clears (else null).
    PFNGLCLEARTEXSUBIMAGEPROC clearTexSubImage = nullptr;
};

// One table for the whole program, not one per device: each Create call looks the entries up again
// and overwrites it. Nothing in it may be called before a Create has succeeded.
GlEntries g;

// Fills one slot and tells whether it was found. The alternative is the older ARB or EXT name of
// the same function and is tried only when the first name gives null.
template <class T>
bool Look(T& slot, const char* name, const char* alternative = nullptr)
{
    slot = reinterpret_cast<T>(GetGLProcAddress(name));
    if (slot == nullptr && alternative != nullptr) slot = reinterpret_cast<T>(GetGLProcAddress(alternative));
    return slot != nullptr;
}

// Finds a whole word in the space-separated extension list. A plain strstr would also accept a
// name that is only the beginning of a longer one, so a hit counts only with a space or an end of
// the list on both sides; otherwise the search goes on one character further. A null list, which
// glGetString may return, has no extensions.
bool HasExtension(const char* list, const char* name)
{
    if (list == nullptr) return false;
    const size_t n = std::strlen(name);
    for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + 1, name)) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[n] == '\0' || p[n] == ' ';
        if (startOk && endOk) return true;
    }
    return false;
}

// An unknown factor becomes GL_ONE. The two blend-factor cases read the constant colour that
// ApplyStates sets with glBlendColor.
GLenum BlendOf(uint32_t v)
{
    switch (v) {
        case kBlendZero: return GL_ZERO;
        case kBlendOne: return GL_ONE;
        case kBlendSrcColor: return GL_SRC_COLOR;
        case kBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
        case kBlendSrcAlpha: return GL_SRC_ALPHA;
        case kBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case kBlendDestAlpha: return GL_DST_ALPHA;
        case kBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
        case kBlendDestColor: return GL_DST_COLOR;
        case kBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
        case kBlendBlendFactor: return GL_CONSTANT_COLOR;
        case kBlendInvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
        default: return GL_ONE;
    }
}

// Comparisons 1..8 run in OpenGL's order from GL_NEVER on.
GLenum CompareOf(uint32_t v) { return GL_NEVER + (v >= kCmpNever && v <= kCmpAlways ? v - 1 : 7); }

// Anything but linear is drawn as nearest. No mipmap filter is ever chosen, since PrepareTexture
// uploads level 0 only.
GLint FilterOf(uint32_t v) { return v == kFilterLinear ? GL_LINEAR : GL_NEAREST; }
// Every mode other than clamp repeats the texture.
GLint AddressOf(uint32_t v) { return v == kAddressClamp ? GL_CLAMP_TO_EDGE : GL_REPEAT; }

// Arguments other than texture and diffuse read the result of the previous unit. On unit 0 OpenGL
// takes GL_PREVIOUS as the primary colour, so the first stage then sees the vertex colour.
GLint ArgOf(uint32_t v)
{
    switch (v) {
        case kTaTexture: return GL_TEXTURE;
        case kTaDiffuse: return GL_PRIMARY_COLOR;
        default: return GL_PREVIOUS;
    }
}

// Splits a word into R, G, B, A order for OpenGL: 0x80FF0000 gives 1, 0, 0 and about 0.502.
void ArgbToFloats(uint32_t c, float out[4])
{
    out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(c & 0xFF) / 255.0f;
    out[3] = static_cast<float>(c >> 24) / 255.0f;
}

// With row vectors the product applies a first and b second, so the calls read in the order of the
// transform: world then view, projection then correction.
Matrix Multiply(const Matrix& a, const Matrix& b)
{
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

// Compares bits, not values: 0.0 and -0.0 count as different, which costs one needless load but
// never leaves a stale matrix in place.
bool Same(const Matrix& a, const Matrix& b) { return std::memcmp(&a, &b, sizeof(Matrix)) == 0; }

// One colour or alpha operation of a stage on the active unit.
void SetCombine(bool alpha, uint32_t op, uint32_t arg1, uint32_t arg2)
{
    const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum src0 = alpha ? GL_SOURCE0_ALPHA : GL_SOURCE0_RGB;
    const GLenum src1 = alpha ? GL_SOURCE1_ALPHA : GL_SOURCE1_RGB;
    // Modulate is the fallback: any operation the switch doesn't name multiplies its two
    // arguments.
    GLint mode = GL_MODULATE;
    GLint a = ArgOf(arg1);
    GLint b = ArgOf(arg2);
    switch (op) {
        case kTopAdd: mode = GL_ADD; break;
        case kTopSubtract: mode = GL_SUBTRACT; break;
        case kTopSelectArg1: mode = GL_REPLACE; break;
        case kTopSelectArg2:
            mode = GL_REPLACE;
            // GL_REPLACE reads source 0 only, so the second argument has to move there.
            a = b;
            break;
        case kTopDisable:  // alpha only: the stage passes the alpha on
            mode = GL_REPLACE;
            a = GL_PREVIOUS;
            break;
        default: break;
    }
    glTexEnvi(GL_TEXTURE_ENV, combine, mode);
    glTexEnvi(GL_TEXTURE_ENV, src0, a);
    // Source 1 is set even for GL_REPLACE, which ignores it; that saves a special case.
    glTexEnvi(GL_TEXTURE_ENV, src1, b);
}

}  // namespace

// Builds a backend on the context that is current on this thread. It returns null when a required
// function is missing, before anything is allocated. Otherwise it reads what the context can do
// and sets the state that the rest of the class takes for granted and doesn't set again. The
// caller owns the result.
GlBackend* GlBackend::Create(Device::Impl* device)
{
    bool all = true;
    // The &= doesn't stop at the first failure as && would, so every slot is looked up and none
    // keeps a pointer from an earlier call.
    all &= Look(g.activeTexture, "glActiveTexture", "glActiveTextureARB");
    all &= Look(g.clientActiveTexture, "glClientActiveTexture", "glClientActiveTextureARB");
    all &= Look(g.blendColor, "glBlendColor", "glBlendColorEXT");
    all &= Look(g.compressedTexImage2D, "glCompressedTexImage2D", "glCompressedTexImage2DARB");
    all &= Look(g.genFramebuffers, "glGenFramebuffers", "glGenFramebuffersEXT");
    all &= Look(g.deleteFramebuffers, "glDeleteFramebuffers", "glDeleteFramebuffersEXT");
    all &= Look(g.bindFramebuffer, "glBindFramebuffer", "glBindFramebufferEXT");
    all &= Look(g.framebufferTexture2D, "glFramebufferTexture2D", "glFramebufferTexture2DEXT");
    all &= Look(g.checkFramebufferStatus, "glCheckFramebufferStatus", "glCheckFramebufferStatusEXT");
    if (!all) return nullptr;
    auto* backend = new GlBackend(device);
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // The version string starts with "major.minor", so characters 0 and 2 are the digits: "3.2"
    // and "4.0" pass, "3.1" doesn't. BGRA vertex colours became part of OpenGL in 3.2; older
    // contexts need one of the two extensions.
    const bool gl32 = version != nullptr && (version[0] > '3' || (version[0] == '3' && version[2] >= '2'));
    backend->bgraArrays = gl32 || HasExtension(ext, "GL_ARB_vertex_array_bgra") ||
                          HasExtension(ext, "GL_EXT_vertex_array_bgra");
    backend->s3tc = HasExtension(ext, "GL_EXT_texture_compression_s3tc");
    const bool gl44 = version != nullptr && (version[0] > '4' || (version[0] == '4' && version[2] >= '4'));
    // The table outlives a backend, so the slot is emptied first; otherwise a context without
    // texture clears could keep the pointer found for an earlier one.
    g.clearTexSubImage = nullptr;
    if (gl44 || HasExtension(ext, "GL_ARB_clear_texture")) Look(g.clearTexSubImage, "glClearTexSubImage");
    bool buffers = true;
    buffers &= Look(g.genBuffers, "glGenBuffers", "glGenBuffersARB");
    buffers &= Look(g.deleteBuffers, "glDeleteBuffers", "glDeleteBuffersARB");
    buffers &= Look(g.bindBuffer, "glBindBuffer", "glBindBufferARB");
    buffers &= Look(g.bufferData, "glBufferData", "glBufferDataARB");
    if (buffers) {
        g.genBuffers(1, &backend->streamBuffer);
        // Without all four functions, or without a buffer name, buffers keeps its initial value
        // and Draw passes plain memory addresses where the flag is off.
        backend->buffers = backend->streamBuffer != 0;
    }
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    // Kept within 1..kMaxStages, because unitCount bounds the loops over the stage, sampler and
    // texture arrays of the device and over applied.units.
    backend->unitCount = units < 1 ? 1 : (units > kMaxStages ? kMaxStages : units);
    // Runs downwards so that unit 0 is the active one at the end, which is what applied.activeUnit
    // records below.
    for (int u = backend->unitCount - 1; u >= 0; --u) {
        g.activeTexture(GL_TEXTURE0 + u);
        // Combine mode lets SetCombine choose the operation and arguments for colour and alpha
        // separately. The operands are the same for every stage, so they are set only here: colour
        // arguments use the colour, alpha arguments the alpha.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    }
    backend->applied.activeUnit = 0;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
    glShadeModel(GL_SMOOTH);
    // Positions and colours are part of every vertex Draw accepts, so these two arrays stay
    // enabled; only the texture coordinate arrays are switched, in ApplyStages.
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // Bound once and left bound. Draw uploads with glBufferData and sets its pointers without
    // binding again, so any other code that binds an array buffer must restore this one.
    if (backend->buffers) g.bindBuffer(GL_ARRAY_BUFFER, backend->streamBuffer);
    return backend;
}

GlBackend::~GlBackend()
{
    // The buffer name means something only in its own context. On another thread that context
    // isn't current and the call could not reach it, so the buffer is then left to go with the
    // context.
    if (streamBuffer != 0 && device->OnContextThread()) g.deleteBuffers(1, &streamBuffer);
}

void GlBackend::QueryCaps(Caps& caps)
{
    // Stays at 1024 if the query writes nothing.
    GLint size = 1024;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    caps.DeviceType = kDevTypeHal;
    caps.TextureCaps = 0;  // any size
    caps.MaxTextureWidth = static_cast<uint32_t>(size);
    caps.MaxTextureHeight = static_cast<uint32_t>(size);
    caps.MaxSimultaneousTextures = static_cast<uint32_t>(unitCount);
}

// To be called when the real OpenGL state may no longer match what applied records. The next draw
// then sends its state anew instead of skipping it.
void GlBackend::ForgetState()
{
    applied = Applied();
    // No unit has the number -1, so the next SetUnit makes its call whichever unit it is given.
    applied.activeUnit = -1;
}

void GlBackend::SetSwapInterval(int interval) { Platform::SetSwapInterval(interval); }

void GlBackend::BeginScene()
{
    MakeCurrent(device->window, device->context);
    const Platform::Rect client = GetClientRect(device->window);
    // The window's size, not the back buffer's, decides where the picture lies. It is read again
    // each scene, so a resize takes effect here, and ApplyTransforms notices the new height
    // through the changed viewport.
    drawableW = client.Width();
    drawableH = client.Height();
}

// Height used to turn top-down positions into OpenGL's bottom-up ones. For the back buffer it is
// the window's client height, or the surface's own height while no usable window size has been
// read.
int GlBackend::DrawableHeight(Surface::Impl* target) const
{
    if (target->backBuffer) return drawableH > 0 ? drawableH : static_cast<int>(target->height);
    return static_cast<int>(target->height);
}

// Moves the unit that glTexEnv, glTexParameter and glBindTexture act on. The client unit used for
// coordinate arrays is separate state and is set directly where it is needed.
void GlBackend::SetUnit(int unit)
{
    if (applied.activeUnit == unit) return;
    g.activeTexture(GL_TEXTURE0 + unit);
    applied.activeUnit = unit;
}

// Creates the texture when needed, binds it to the active unit and uploads the memory copy if that
// has changed. The caller must choose the unit with SetUnit first and note the new binding in
// applied.units afterwards. False means only that no texture name could be had.
bool GlBackend::PrepareTexture(Surface::Impl* s)
{
    if (s->glTexture == 0) {
        glGenTextures(1, &s->glTexture);
        if (s->glTexture == 0) return false;
        s->glDirty = true;
        // A new texture object starts with OpenGL's own filter and wrap modes, so the modes
        // remembered from an earlier object must not survive.
        s->glMin = s->glMag = s->glU = s->glV = 0;
    }
    glBindTexture(GL_TEXTURE_2D, s->glTexture);
    if (s->IsTarget()) {
        if (s->glDirty) {
            // A render target gets storage only; its pixels come from drawing, and the surface's
            // memory is not uploaded. The contents are undefined until something is drawn or
            // cleared.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(s->width),
                         static_cast<GLsizei>(s->height), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
            s->glDirty = false;
        }
        return true;
    }
    // While a surface is locked its memory may be half written, so the upload waits. glDirty stays
    // set, which makes ApplyStages come back here on later draws.
    if (!s->glDirty || s->locked) return true;
    const auto w = static_cast<GLsizei>(s->width);
    const auto h = static_cast<GLsizei>(s->height);
    if (s->format == kFmtDxt5) {
        if (s3tc) {
            g.compressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, w, h, 0,
                                   static_cast<GLsizei>(s->memory.size()), s->memory.data());
        } else {
            // Without driver support the blocks are unpacked to four bytes per pixel. The buffer
            // is zeroed first, so if there is no decoder the texture comes out fully transparent
            // instead of showing old scratch data.
            scratch.assign(static_cast<size_t>(w) * h * 4, 0);
            if (BlockDecoder decode = GetBlockDecoder())
                decode(s->memory.data(), w, h, s->Pitch(), reinterpret_cast<uint32_t*>(scratch.data()));
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, scratch.data());
        }
    } else {
        // Every format other than DXT5 is read as four bytes per pixel, B, G, R, A.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, s->memory.data());
    }
    s->glDirty = false;
    return true;
}

// Makes a surface the place where drawing goes. A target's frame-buffer object is built on first
// use, with its texture as the only colour attachment and no depth buffer. Draw and Clear call
// this before ApplyTransforms, as a change of target discards the viewport and matrices recorded
// there.
bool GlBackend::BindTarget(Surface::Impl* target)
{
    if (applied.targetKnown && applied.target == target) return true;
    if (target->backBuffer) {
        g.bindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
        if (target->glFramebuffer == 0) {
            // Creating the texture binds it to some unit. The active one is used, or unit 0 when
            // that is unknown, and the binding is recorded below so that ApplyStages knows which
            // texture the unit now holds.
            const int unit = applied.activeUnit < 0 ? 0 : applied.activeUnit;
            SetUnit(unit);
            if (!PrepareTexture(target)) return false;
            // OpenGL's default minifying filter wants mipmaps, which these textures don't have, so
            // a plain filter is set before the texture is attached. The surface remembers it and
            // ApplyStages changes it if the texture is later drawn with another.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            target->glMin = target->glMag = kFilterPoint;
            applied.units[unit].texture = target->glTexture;
            g.genFramebuffers(1, &target->glFramebuffer);
            g.bindFramebuffer(GL_FRAMEBUFFER, target->glFramebuffer);
            g.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->glTexture, 0);
            if (g.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                g.bindFramebuffer(GL_FRAMEBUFFER, 0);
                applied.targetKnown = false;
                return false;
            }
        } else {
            g.bindFramebuffer(GL_FRAMEBUFFER, target->glFramebuffer);
        }
    }
    applied.target = target;
    applied.targetKnown = true;
    // The flip, and with it projection and viewport, depends on the kind of target. Depth testing
    // does as well. The values below can't match a computed one, so all of these are sent again.
    applied.transformsKnown = false;
    applied.viewport[0] = -1;
    applied.depthOn = ~0u;
    return true;
}

// Sets viewport, projection and model-view for the bound target, skipping what OpenGL already has.
// It also leaves the OpenGL viewport in applied.viewport, which Clear uses as its rectangle.
void GlBackend::ApplyTransforms(Surface::Impl* target, bool lines)
{
    const Viewport& vp = device->viewport;
    const bool flip = !target->backBuffer;
    const int h = DrawableHeight(target);
    // OpenGL counts the back buffer's rows from the bottom. With a client height of 600, a
    // viewport at Y 100 with height 200 starts at 600 - 300 = 300. Inside a frame-buffer object
    // the picture is upside down, so Y is already right.
    const int viewportGl[4] = {static_cast<int>(vp.X),
                               flip ? static_cast<int>(vp.Y) : h - static_cast<int>(vp.Y + vp.Height),
                               static_cast<int>(vp.Width), static_cast<int>(vp.Height)};
    if (std::memcmp(viewportGl, applied.viewport, sizeof viewportGl) != 0) {
        glViewport(viewportGl[0], viewportGl[1], viewportGl[2], viewportGl[3]);
        std::memcpy(applied.viewport, viewportGl, sizeof viewportGl);
    }
    // Depth 0..1 to -1..1, pixel centres moved by half a pixel, and the
    // picture turned upside down inside frame-buffer objects. Lines are
    // not moved: a line on the edge between two pixels goes to the upper
    // or left one in Direct3D, which is where OpenGL draws it unmoved.
    Matrix correct;
    const float s = flip ? -1.0f : 1.0f;
    // The viewport spans 2 units from -1 to 1, so half a pixel is 1 / width: 0.00125 at a width of
    // 800. Y points up in OpenGL, so moving down is negative. Both sit in the last row and are
    // thus scaled by w, which keeps the shift at half a pixel after the perspective division.
    const float dx = vp.Width > 0 && !lines ? 1.0f / static_cast<float>(vp.Width) : 0.0f;
    const float dy = vp.Height > 0 && !lines ? -1.0f / static_cast<float>(vp.Height) : 0.0f;
    correct.m[1][1] = s;
    correct.m[2][2] = 2.0f;
    correct.m[3][0] = dx;
    // The shift is added after the flip has been applied to y, so it must change sign with it.
    correct.m[3][1] = s * dy;
    // Together with the 2 above this gives z' = 2z - w: after division depth 0 becomes -1, 0.5
    // becomes 0 and 1 stays 1.
    correct.m[3][2] = -1.0f;
    const Matrix projection = Multiply(device->projection, correct);
    const Matrix modelView = Multiply(device->world, device->view);
    if (!applied.transformsKnown || !Same(projection, applied.projection)) {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(&projection.m[0][0]);
        // Model-view is left as the current matrix mode after either load.
        glMatrixMode(GL_MODELVIEW);
        applied.projection = projection;
    }
    if (!applied.transformsKnown || !Same(modelView, applied.modelView)) {
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(&modelView.m[0][0]);
        applied.modelView = modelView;
    }
    applied.transformsKnown = true;
}

// Sends the render states that differ from those last sent. BindTarget must have run, because the
// depth test depends on applied.target.
void GlBackend::ApplyStates(uint32_t)
{
    const uint32_t* rs = device->renderStates;
    const uint32_t blendOn = rs[kRsAlphaBlendEnable];
    if (blendOn != applied.blendOn) {
        if (blendOn) glEnable(GL_BLEND);
        else glDisable(GL_BLEND);
        applied.blendOn = blendOn;
    }
    // Details of a feature that is off are not sent. As applied keeps the values really sent, a
    // change made meanwhile is still found when the feature is turned on.
    if (blendOn && (rs[kRsSrcBlend] != applied.src || rs[kRsDestBlend] != applied.dst)) {
        glBlendFunc(BlendOf(rs[kRsSrcBlend]), BlendOf(rs[kRsDestBlend]));
        applied.src = rs[kRsSrcBlend];
        applied.dst = rs[kRsDestBlend];
    }
    if (blendOn && rs[kRsBlendFactor] != applied.factor) {
        float f[4];
        ArgbToFloats(rs[kRsBlendFactor], f);
        g.blendColor(f[0], f[1], f[2], f[3]);
        applied.factor = rs[kRsBlendFactor];
    }
    const uint32_t alphaOn = rs[kRsAlphaTestEnable];
    if (alphaOn != applied.alphaOn) {
        if (alphaOn) glEnable(GL_ALPHA_TEST);
        else glDisable(GL_ALPHA_TEST);
        applied.alphaOn = alphaOn;
    }
    if (alphaOn && (rs[kRsAlphaFunc] != applied.alphaFunc || rs[kRsAlphaRef] != applied.alphaRef)) {
        // Direct3D's reference is a byte, OpenGL's a fraction: 128 becomes about 0.502, the same
        // value an 8-bit alpha of 128 has.
        glAlphaFunc(CompareOf(rs[kRsAlphaFunc]), static_cast<float>(rs[kRsAlphaRef]) / 255.0f);
        applied.alphaFunc = rs[kRsAlphaFunc];
        applied.alphaRef = rs[kRsAlphaRef];
    }
    if (rs[kRsFillMode] != applied.fill) {
        const GLenum mode = rs[kRsFillMode] == kFillPoint ? GL_POINT : rs[kRsFillMode] == kFillWireframe ? GL_LINE : GL_FILL;
        glPolygonMode(GL_FRONT_AND_BACK, mode);
        applied.fill = rs[kRsFillMode];
    }
    if (rs[kRsCullMode] != applied.cull) {
        // Direct3D culls by the winding seen on the screen; frame-buffer
        // objects are drawn upside down, which turns it around.
        if (rs[kRsCullMode] == kCullNone) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            const bool cullCcw = rs[kRsCullMode] == kCullCcw;
            const bool flipped = applied.target != nullptr && !applied.target->backBuffer;
            glFrontFace(cullCcw != flipped ? GL_CW : GL_CCW);
        }
        applied.cull = rs[kRsCullMode];
    }
    // Depth testing needs the state, a depth surface and the back buffer as target: the
    // frame-buffer objects built in BindTarget have no depth attachment.
    const uint32_t depthOn = (rs[kRsZEnable] != 0 && device->depthStencil != nullptr &&
                              applied.target != nullptr && applied.target->backBuffer)
                                 ? 1u
                                 : 0u;
    if (depthOn != applied.depthOn) {
        if (depthOn) glEnable(GL_DEPTH_TEST);
        else glDisable(GL_DEPTH_TEST);
        applied.depthOn = depthOn;
    }
    if (depthOn && rs[kRsZFunc] != applied.depthFunc) {
        glDepthFunc(CompareOf(rs[kRsZFunc]));
        applied.depthFunc = rs[kRsZFunc];
    }
    if (depthOn && rs[kRsZWriteEnable] != applied.depthWrite) {
        glDepthMask(rs[kRsZWriteEnable] ? GL_TRUE : GL_FALSE);
        applied.depthWrite = rs[kRsZWriteEnable];
    }
}

// Maps texture stage s to texture unit s. It must run before Draw sets its pointers, as it decides
// which coordinate arrays are on and may void the recorded pointers.
void GlBackend::ApplyStages(bool textured)
{
    bool stagesOn = textured;
    for (int s = 0; s < unitCount; ++s) {
        const uint32_t* st = device->stageStates[s];
        // The first disabled stage also ends all later ones, so stagesOn never returns to true
        // within the loop. A stage that merely has no texture turns off its own unit and lets
        // later stages go on.
        if (st[kTssColorOp] == kTopDisable) stagesOn = false;
        Texture* texture = stagesOn ? device->textures[s] : nullptr;
        Surface::Impl* surface = texture != nullptr ? texture->level0->impl : nullptr;
        Applied::Unit& unit = applied.units[s];
        const int enabled = surface != nullptr ? 1 : 0;
        if (enabled != unit.enabled) {
            SetUnit(s);
            if (enabled) glEnable(GL_TEXTURE_2D);
            else glDisable(GL_TEXTURE_2D);
            unit.enabled = enabled;
        }
        if (enabled != unit.texCoords) {
            g.clientActiveTexture(GL_TEXTURE0 + s);
            if (enabled) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            else glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            unit.texCoords = enabled;
            // A coordinate array just enabled may have no valid pointer yet. No vertex format has
            // the value -1 here, so Draw will set all pointers again.
            applied.vertexArrays = -1;
        }
        // A unit with texturing off passes the colour through unchanged, so its sampler and
        // combine settings can wait until it is used.
        if (!enabled) continue;
        // Besides a different texture, one not yet created or with changed pixels has to go
        // through PrepareTexture, even if the unit already holds its name.
        if (unit.texture != surface->glTexture || surface->glTexture == 0 || surface->glDirty) {
            SetUnit(s);
            PrepareTexture(surface);
            unit.texture = surface->glTexture;
        }
        const uint32_t* samp = device->samplerStates[s];
        // OpenGL keeps filter and wrap modes in the texture object, not in the unit, so the last
        // values are remembered on the surface. The texture is already bound to unit s here, so
        // only the active unit must be right.
        if (samp[kSampMinFilter] != surface->glMin || samp[kSampMagFilter] != surface->glMag ||
            samp[kSampAddressU] != surface->glU || samp[kSampAddressV] != surface->glV) {
            SetUnit(s);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, FilterOf(samp[kSampMinFilter]));
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, FilterOf(samp[kSampMagFilter]));
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, AddressOf(samp[kSampAddressU]));
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, AddressOf(samp[kSampAddressV]));
            surface->glMin = samp[kSampMinFilter];
            surface->glMag = samp[kSampMagFilter];
            surface->glU = samp[kSampAddressU];
            surface->glV = samp[kSampAddressV];
        }
        if (st[kTssColorOp] != unit.colourOp || st[kTssColorArg1] != unit.colourArg1 ||
            st[kTssColorArg2] != unit.colourArg2) {
            SetUnit(s);
            SetCombine(false, st[kTssColorOp], st[kTssColorArg1], st[kTssColorArg2]);
            unit.colourOp = st[kTssColorOp];
            unit.colourArg1 = st[kTssColorArg1];
            unit.colourArg2 = st[kTssColorArg2];
        }
        if (st[kTssAlphaOp] != unit.alphaOp || st[kTssAlphaArg1] != unit.alphaArg1 ||
            st[kTssAlphaArg2] != unit.alphaArg2) {
            SetUnit(s);
            SetCombine(true, st[kTssAlphaOp], st[kTssAlphaArg1], st[kTssAlphaArg2]);
            unit.alphaOp = st[kTssAlphaOp];
            unit.alphaArg1 = st[kTssAlphaArg1];
            unit.alphaArg2 = st[kTssAlphaArg2];
        }
    }
}

// Draws a list of lines or triangles from caller memory. Each vertex has a position of three
// floats at byte 0, a colour at 12 and, with kFvfTex1, two texture coordinates at 16. The order
// counts: the target first, then the states that depend on it, then the stages, and last the
// pointers. With no usable target nothing is drawn.
void GlBackend::Draw(uint32_t type, uint32_t vertexCount, const void* vertices, uint32_t stride)
{
    Surface::Impl* target = device->renderTarget != nullptr ? device->renderTarget->impl : nullptr;
    if (target == nullptr || !BindTarget(target)) return;
    const uint32_t fvf = device->fvf;
    const bool textured = (fvf & kFvfTex1) != 0;
    ApplyTransforms(target, type == kPtLineList);
    ApplyStates(fvf);
    ApplyStages(textured);

    const size_t bytes = static_cast<size_t>(vertexCount) * stride;
    const uint8_t* data = static_cast<const uint8_t*>(vertices);
    if (!bgraArrays) {
        // Colours turned to bytes R, G, B, A for drivers that read no BGRA.
        scratch.assign(data, data + bytes);
        for (size_t off = 12; off + 4 <= bytes; off += stride) std::swap(scratch[off], scratch[off + 2]);
        data = scratch.data();
    }
    // Replaces the whole buffer on every draw, so the driver can hand out new storage instead of
    // waiting for an earlier draw to finish reading.
    if (buffers) g.bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_STREAM_DRAW);
    // A field of the vertices: its offset into the bound buffer, or its
    // address in memory.
    const auto field = [&](size_t offset) -> const void* {
        return buffers ? reinterpret_cast<const void*>(offset) : data + offset;
    };
    // Offsets into the stream buffer stay valid when its contents are replaced, so they can be
    // kept between draws. Memory addresses may differ from draw to draw and are therefore always
    // set.
    if (!buffers || applied.vertexArrays != static_cast<int>(fvf)) {
        glVertexPointer(3, GL_FLOAT, static_cast<GLsizei>(stride), field(0));
        glColorPointer(bgraArrays ? GL_BGRA : 4, GL_UNSIGNED_BYTE, static_cast<GLsizei>(stride), field(12));
        if (textured) {
            for (int s = 0; s < unitCount; ++s) {
                // All enabled units read the same single pair of coordinates. Units that are off
                // need no pointer.
                if (applied.units[s].texCoords != 1) continue;
                g.clientActiveTexture(GL_TEXTURE0 + s);
                glTexCoordPointer(2, GL_FLOAT, static_cast<GLsizei>(stride), field(16));
            }
        }
        applied.vertexArrays = static_cast<int>(fvf);
    }
    glDrawArrays(type == kPtLineList ? GL_LINES : GL_TRIANGLES, 0, static_cast<GLsizei>(vertexCount));
}

// Clears the colour, the depth or both within the current viewport. Render targets have no depth
// buffer, so a request for depth alone does nothing on them.
void GlBackend::Clear(uint32_t flags, uint32_t colour, float z)
{
    Surface::Impl* target = device->renderTarget != nullptr ? device->renderTarget->impl : nullptr;
    if (target == nullptr || !BindTarget(target)) return;
    ApplyTransforms(target, false);
    GLbitfield mask = 0;
    if (flags & kClearTarget) {
        float c[4];
        ArgbToFloats(colour, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    const bool depth = (flags & kClearZBuffer) != 0 && target->backBuffer;
    if (depth) {
        // glClear obeys the depth mask, so writing has to be on. The recorded value is then made
        // unknown, and ApplyStates sets the mask the render states ask for at the next
        // depth-tested draw.
        glDepthMask(GL_TRUE);
        applied.depthWrite = ~0u;
        glClearDepth(z);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (mask == 0) return;
    // Only the viewport is cleared. A render target's part under it is
    // filled in place where the context can: a software driver would draw a
    // scissored clear as a quad, with code compiled for it first.
    if (mask == GL_COLOR_BUFFER_BIT && !target->backBuffer && target->glTexture != 0 &&
        g.clearTexSubImage != nullptr) {
        // A texture clear fails if its box leaves the texture, unlike a scissored clear, so the
        // viewport is cut to the surface. A viewport at -10 with width 50 clears columns 0 to 39;
        // an empty box clears nothing. Rows need no turning, because the texture is stored top row
        // first.
        const int x0 = std::max(applied.viewport[0], 0);
        const int y0 = std::max(applied.viewport[1], 0);
        const int x1 = std::min(applied.viewport[0] + applied.viewport[2], static_cast<int>(target->width));
        const int y1 = std::min(applied.viewport[1] + applied.viewport[3], static_cast<int>(target->height));
        if (x1 > x0 && y1 > y0) {
            // Bytes B, G, R, A: the 0xAARRGGBB word as it lies in memory.
            const uint32_t pixel = colour;
            g.clearTexSubImage(target->glTexture, 0, x0, y0, 0, x1 - x0, y1 - y0, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                               &pixel);
        }
        return;
    }
    // glClear ignores the viewport but obeys the scissor box, so the box takes the viewport's
    // place. The test is turned off again because drawing here expects none.
    glScissor(applied.viewport[0], applied.viewport[1], applied.viewport[2], applied.viewport[3]);
    glEnable(GL_SCISSOR_TEST);
    glClear(mask);
    glDisable(GL_SCISSOR_TEST);
}

void GlBackend::Present() { SwapBuffers(device->window); }

// Copies a rectangle, given from the top left, into w * h words at out, top row first. An empty
// rectangle or one reaching outside the surface is refused before OpenGL is touched. The
// previously bound target is put back at the end.
bool GlBackend::ReadTarget(Surface::Impl* s, int x, int y, int w, int h, uint32_t* out)
{
    if (out == nullptr || x < 0 || y < 0 || w <= 0 || h <= 0) return false;
    const int height = s->backBuffer ? DrawableHeight(s) : static_cast<int>(s->height);
    const int width = s->backBuffer && drawableW > 0 ? drawableW : static_cast<int>(s->width);
    if (x + w > width || y + h > height) return false;
    MakeCurrent(device->window, device->context);
    if (!s->backBuffer && s->glFramebuffer == 0) {
        // Never drawn to: nothing but zeros.
        std::memset(out, 0, static_cast<size_t>(w) * h * 4);
        return true;
    }
    Surface::Impl* previous = applied.targetKnown ? applied.target : nullptr;
    if (!BindTarget(s)) return false;
    if (s->backBuffer) {
        // The window's rows count from the bottom: 20 rows from y = 10 at height 600 start at 570.
        // They arrive bottom row first, so the loop swaps the outer rows inwards; with an odd h
        // the middle row stays where it is.
        glReadPixels(x, height - y - h, w, h, GL_BGRA, GL_UNSIGNED_BYTE, out);
        for (int r = 0; r < h / 2; ++r) {
            uint32_t* a = out + static_cast<size_t>(r) * w;
            uint32_t* b = out + static_cast<size_t>(h - 1 - r) * w;
            for (int c = 0; c < w; ++c) std::swap(a[c], b[c]);
        }
        // The back buffer has no alpha of its own.
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) out[i] |= 0xFF000000u;
    } else {
        // The upside-down drawing already placed the top row first, so neither the position nor
        // the rows need turning.
        glReadPixels(x, y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, out);
    }
    if (previous != nullptr) BindTarget(previous);
    return glGetError() == GL_NO_ERROR;
}

// OpenGL may give a deleted name to the next new texture. If a unit still recorded it, ApplyStages
// would take the new texture for already bound and skip the binding.
void GlBackend::DeleteTexture(unsigned name)
{
    for (Applied::Unit& unit : applied.units)
        if (unit.texture == name) unit.texture = ~0u;
    glDeleteTextures(1, &name);
}

void GlBackend::DeleteFramebuffer(unsigned name)
{
    if (applied.targetKnown && applied.target != nullptr && applied.target->glFramebuffer == name) {
        // Goes back to the window before the object disappears, and marks the target unknown so
        // that the next BindTarget really binds, even for the same surface.
        g.bindFramebuffer(GL_FRAMEBUFFER, 0);
        applied.targetKnown = false;
    }
    g.deleteFramebuffers(1, &name);
}

}  // namespace Platform::D3D
