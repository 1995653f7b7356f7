/*
 * Drives a Direct3D 8 or 9 device through one shared class that branches on version where the
 * calls differ. Init creates the device; each frame then runs from BeginFrame through the drawing
 * calls to EndFrame, which shows it and resets a device that was lost. The setting methods change
 * the stored presentation parameters and apply them through ResetDevice, which also releases and
 * rebuilds the registered render targets. Matrices are kept in members and passed on to the
 * device, and quads are built as six vertices in scratch memory before they are drawn. The
 * Direct3D 9 factories at the end make the matching images, combiners and textures.
 */
#include "Renderer/Renderer/DirectX/D3D9Renderer.h"

#include <algorithm>
#include <cstring>

#include "Renderer/Renderer/DirectX/D3D9Image.h"
#include "framework/app/IMainLoop.h"
#include "framework/app/System.h"
#include "framework/data/Maths.h"
#include "framework/graphics/GraphicsHost.h"
#include "platform/window/Window.h"

namespace Lark {

namespace d3d = Platform::D3D;

namespace {

// Full white for diffuse and ambient light; the remaining fields keep the defaults of the
// structure.
d3d::Material MakeDefaultMaterial()
{
    d3d::Material m;
    m.Diffuse = d3d::ColorValue{1.0f, 1.0f, 1.0f, 1.0f};
    m.Ambient = m.Diffuse;
    return m;
}

// The renderer stores a pointer to one of these, so they have to live as long as any renderer
// does.
const d3d::Material g_defaultMaterial9 = MakeDefaultMaterial();
const d3d::Material g_defaultMaterial8 = MakeDefaultMaterial();

const d3d::Matrix& AsDeviceMatrix(const Matrix4& m)
{
    // The assertion compares only the sizes. The cast also needs both types to hold their elements
    // in the same order, so a change to Matrix4 must keep its layout.
    static_assert(sizeof(Matrix4) == sizeof(d3d::Matrix), "matrices are handed over as they are");
    return *reinterpret_cast<const d3d::Matrix*>(&m);
}

// Countdown before a device that reports itself ready is reset.
int g_resetCountdown = 1;

}  // namespace

const d3d::Material& DefaultD3DMaterial(int version) { return version == 8 ? g_defaultMaterial8 : g_defaultMaterial9; }

// Null as well when the current renderer is not a Direct3D one, so callers have to test the
// result.
D3DRendererBase* CurrentD3DRenderer() { return dynamic_cast<D3DRendererBase*>(CurrentRenderer()); }

D3DRendererBase::D3DRendererBase(int v) : version(v)
{
    // The tables translate the renderer's own mode numbers into Direct3D constants by position, so
    // reordering an entry changes the meaning of that number everywhere.
    const uint32_t ops[5] = {d3d::kTopModulate, d3d::kTopAdd, d3d::kTopSubtract, d3d::kTopSelectArg1,
                             d3d::kTopSelectArg2};
    std::copy(ops, ops + 5, opTable);
    const uint32_t blends[12] = {d3d::kBlendZero,        d3d::kBlendOne,          d3d::kBlendSrcColor,
                                 d3d::kBlendInvSrcColor, d3d::kBlendSrcAlpha,     d3d::kBlendInvSrcAlpha,
                                 d3d::kBlendDestAlpha,   d3d::kBlendInvDestAlpha, d3d::kBlendDestColor,
                                 d3d::kBlendInvDestColor, d3d::kBlendBlendFactor, d3d::kBlendInvBlendFactor};
    std::copy(blends, blends + 12, blendTable);
    if (version == 8) {
        // Direct3D 8 has no blend factor: these reach the device as a value
        // it does not know.
        blendTable[10] = 0xFFFFFFFFu;
        blendTable[11] = 0xFFFFFFFFu;
    }
    addressTable[0] = d3d::kAddressWrap;
    addressTable[1] = d3d::kAddressClamp;
    filterTable[0] = d3d::kFilterPoint;
    filterTable[1] = d3d::kFilterPoint;
    filterTable[2] = d3d::kFilterLinear;
    // Direct3D numbers its eight comparisons in sequence from never to always, so index 0 gives
    // never and index 7 always.
    for (int i = 0; i < 8; ++i) alphaFuncTable[i] = d3d::kCmpNever + static_cast<uint32_t>(i);
    material = &DefaultD3DMaterial(version);
    for (Matrix4& m : worldStack) m = Matrix4();
    view = Matrix4();
    projection = Matrix4();
}

// Only weak pointers are dropped here, so no texture is destroyed. The device and the Direct3D
// object are released in Shutdown.
D3DRendererBase::~D3DRendererBase() { registry.clear(); }

// ================================================================ set-up

bool D3DRendererBase::Init(OsData* windowData, int w, int h)
{
    // The cast fails for window data of another kind, and a non-null direct3d means that Init has
    // already run; either way nothing is changed.
    auto* data = dynamic_cast<OsWinData*>(windowData);
    if (data == nullptr || data->window == nullptr || direct3d != nullptr) return false;
    window = data->window;
    Platform::SetForegroundWindow(window);
    void* library = GetD3DLibraryHandle();
    if (library == nullptr) return false;
    const char* entryName = version == 8 ? "Direct3DCreate8" : "Direct3DCreate9";
    d3d::CreateEntry create = d3d::GetProcAddress(static_cast<d3d::Library*>(library), entryName);
    direct3d = create != nullptr ? create(version == 8 ? d3d::kSdkVersion8 : d3d::kSdkVersion9) : nullptr;
    if (direct3d == nullptr) {
        // From here on each failure gives back what was acquired before it, so direct3d is null
        // again and Init can be called once more.
        FreeD3DLibrary();
        return false;
    }
    // Kept as a member because every later reset starts from these values, changed by
    // SetFullscreen and SetVSync.
    present = d3d::PresentParameters{};
    present.BackBufferWidth = static_cast<uint32_t>(w);
    present.BackBufferHeight = static_cast<uint32_t>(h);
    present.BackBufferFormat = d3d::kFmtX8R8G8B8;
    present.SwapEffect = d3d::kSwapEffectFlip;
    present.DeviceWindow = window;
    present.Windowed = 1;
    present.EnableAutoDepthStencil = 1;
    present.AutoDepthStencilFormat = d3d::kFmtD24S8;
    present.PresentationInterval = version == 8 ? d3d::kPresentIntervalDefault : d3d::kPresentIntervalImmediate;
    vsync = 0;
    // The multithreaded flag makes Direct3D serialise calls on the device. That is needed because
    // EndFrame presents outside the renderer lock while another thread may be working with
    // textures.
    const d3d::Result made =
        direct3d->CreateDevice(d3d::kAdapterDefault, d3d::kDevTypeHal, window,
                               d3d::kCreateSoftwareVertexProcessing | d3d::kCreateMultithreaded, &present, &device);
    if (!CheckResult(made, __FILE__, __LINE__) || device == nullptr) {
        device = nullptr;
        direct3d->Release();
        direct3d = nullptr;
        FreeD3DLibrary();
        return false;
    }
    viewportW = w;
    viewportH = h;
    // Both windings are drawn, so a quad mirrored by a negative scale does not vanish.
    device->SetRenderState(d3d::kRsCullMode, d3d::kCullNone);
    BuildOrthoPreset(static_cast<float>(w), static_cast<float>(h));
    BuildPerspectivePreset(45.0f, h > 0 ? static_cast<float>(w) / static_cast<float>(h) : 1.0f);
    UseOrthoProjection();
    worldStack[0] = Matrix4();
    // Set before SetWorld, which writes to the stack entry that worldIndex points at.
    worldIndex = 0;
    const Matrix4 identity = Matrix4();
    SetWorld(&identity);
    SetView(&identity);
    device->SetRenderState(d3d::kRsLighting, 0);
    // GetMaxTextureSize and SupportsNonPow2 answer from this copy and do not ask the device again.
    direct3d->GetDeviceCaps(d3d::kAdapterDefault, d3d::kDevTypeHal, &caps);
    InitDeviceStates();
    return true;
}

bool D3DRendererBase::Shutdown()
{
    if (direct3d == nullptr) return false;
    // The device goes before the object that made it, and the library last, because the code of
    // both lives in it.
    if (device != nullptr) device->Release();
    direct3d->Release();
    FreeD3DLibrary();
    device = nullptr;
    direct3d = nullptr;
    return true;
}

// ================================================================ frames

bool D3DRendererBase::BeginFrame()
{
    if (device == nullptr) return false;
    // Only the set-up is under the lock. The frame's drawing is not: the
    // textures it meets take the lock in their own operations, so a picture
    // the loader thread has decoded is handed over while the frame is drawn
    // and shown, not after it.
    RendererLock guard(this);
    inFrame = 1;
    bool ok = false;
    int x = viewportX, y = viewportY, w = viewportW, h = viewportH;
    if (renderTarget != nullptr) {
        // The plain cast is enough because SetRenderTarget accepts only a D3DImage.
        auto* image = static_cast<D3DImage*>(renderTarget);
        D3DTexture* texture = image->GetD3DTexture();
        ok = texture != nullptr && texture->GetFrameBuffer().Begin();
        x = 0;
        y = 0;
        // The size of the image, not of its texture: a 300 x 200 image in a 512 x 256 texture is
        // drawn into that corner, which is the part its texture coordinates cover.
        w = renderTarget->GetWidthInt();
        h = renderTarget->GetHeightInt();
    } else {
        ok = CheckResult(device->BeginScene(), __FILE__, __LINE__);
    }
    if (!ok) return false;
    d3d::Viewport vp{static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(w),
                     static_cast<uint32_t>(h), 0.0f, 1.0f};
    device->SetViewport(&vp);
    // Rebuilt for each frame, since the last one may have gone to a target of another size.
    BuildOrthoPreset(static_cast<float>(w), static_cast<float>(h));
    BuildPerspectivePreset(45.0f, h > 0 ? static_cast<float>(w) / static_cast<float>(h) : 1.0f);
    ReapplyProjection();
    // Must follow SetViewport, because Clear without rectangles fills only the current viewport.
    ClearColorBuffer();
    // Set by SetRenderTarget, so the device states are renewed in the first frame after a change
    // of target.
    if (statesDirty) {
        RestoreDeviceStates();
        statesDirty = 0;
    }
    return true;
}

bool D3DRendererBase::EndFrame()
{
    if (device == nullptr) return false;
    d3d::Result r = d3d::kOk;
    // Inside this method the local flag hides the member of the same name, which holds the
    // presentation parameters.
    bool present = false;
    {
        RendererLock guard(this);
        // Asked before the scene is ended, because this one result decides three things: how a
        // failed EndScene is judged, whether to present, and whether to reset. Any state but kOk
        // marks the device as lost, which stops SelectFvf.
        r = device->TestCooperativeLevel();
        deviceLost = r != d3d::kOk ? 1 : 0;
        if (renderTarget == nullptr) {
            const bool ended = CheckResult(device->EndScene(), __FILE__, __LINE__);
            // A failed EndScene is an error only on a healthy device. On a lost one it is
            // expected, and the method goes on so that the reset below can happen.
            if (!ended && r == d3d::kOk) return false;
            present = ended && r == d3d::kOk;
        } else {
            auto* image = static_cast<D3DImage*>(renderTarget);
            D3DTexture* texture = image->GetD3DTexture();
            if (texture == nullptr || !texture->GetFrameBuffer().End()) return false;
        }
        inFrame = 0;
    }
    // Showing the frame waits for the driver (a software rasteriser draws
    // the whole frame here); the loader thread goes on meanwhile.
    if (present) device->Present(nullptr, nullptr, nullptr, nullptr);
    // This state means the device is back and waits for a reset; while it is still lost, nothing
    // is tried.
    if (r == d3d::kErrDeviceNotReset) {
        if (version == 8) {
            ResetDevice();
        } else if (--g_resetCountdown < 1) {
            ResetDevice();
            g_resetCountdown = 1;
        }
    }
    ++frameCount;
    return true;
}

// Releases the render targets, resets the device with the stored parameters and makes the targets
// again. Used for a lost device as well as for changed settings.
void D3DRendererBase::ResetDevice()
{
    if (device == nullptr) return;
    RendererLock guard(this);
    // Direct3D refuses a reset while default-pool objects exist, so each living target lets go of
    // its own first. Entries of destroyed textures are erased on the way, and the index moves on
    // only when nothing was erased.
    for (size_t i = 0; i < registry.size();) {
        if (std::shared_ptr<D3DTexture> t = registry[i].lock()) {
            t->ReleaseForReset();
            ++i;
        } else {
            registry.erase(registry.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    // A copy is passed because Reset may write to the parameters, and the stored ones must stay as
    // they were requested.
    d3d::PresentParameters parameters = present;
    // If full screen fails, a window is tried so that there is still a picture. The stored
    // parameters keep asking for full screen, so the next reset tries it again.
    if (!CheckResult(device->Reset(&parameters), __FILE__, __LINE__) && !present.Windowed) {
        d3d::PresentParameters windowed = present;
        windowed.Windowed = 1;
        if (version == 8) windowed.PresentationInterval = d3d::kPresentIntervalDefault;
        device->Reset(&windowed);
    }
    // The cached textures no longer match what the device has bound, and clearing them makes the
    // next use bind again.
    for (StageCache& s : stages) s.texture = nullptr;
    // Walking the registry directly is possible because RestoreAfterReset remakes device objects
    // without registering or unregistering.
    for (const std::weak_ptr<D3DTexture>& weak : registry) {
        if (std::shared_ptr<D3DTexture> t = weak.lock()) t->RestoreAfterReset();
    }
}

void D3DRendererBase::RegisterTargetTexture(const std::weak_ptr<D3DTexture>& texture)
{
    if (texture.expired()) return;
    UnregisterTargetTexture(texture);
    registry.push_back(texture);
}

void D3DRendererBase::UnregisterTargetTexture(const std::weak_ptr<D3DTexture>& texture)
{
    // While a texture is being destroyed its own weak pointer no longer locks, so the call ends
    // here. The dead entry remains until a later walk over the registry erases it.
    std::shared_ptr<D3DTexture> wanted = texture.lock();
    if (!wanted) return;
    for (auto it = registry.begin(); it != registry.end(); ++it) {
        std::shared_ptr<D3DTexture> entry = it->lock();
        if (!entry || entry == wanted) {
            registry.erase(it);
            return;
        }
    }
}

// ============================================================== settings

void D3DRendererBase::SetViewScale(float sx, float sy)
{
    viewScale.x = sx;
    viewScale.y = sy;
}

LarkVector2 D3DRendererBase::GetViewOffset()
{
    LarkVector2 zero;
    zero.x = 0.0f;
    zero.y = 0.0f;
    return zero;
}

void D3DRendererBase::SetViewport(int x, int y, int w, int h)
{
    if (device == nullptr) return;
    // Remembered so that BeginFrame can return to this viewport after frames drawn into an image.
    viewportX = x;
    viewportY = y;
    viewportW = w;
    viewportH = h;
    d3d::Viewport vp{static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(w),
                     static_cast<uint32_t>(h), 0.0f, 1.0f};
    device->SetViewport(&vp);
    BuildOrthoPreset(static_cast<float>(w), static_cast<float>(h));
    BuildPerspectivePreset(45.0f, h > 0 ? static_cast<float>(w) / static_cast<float>(h) : 1.0f);
    ReapplyProjection();
}

void D3DRendererBase::SetFullscreen(bool on, int w, int h)
{
    if (device == nullptr) return;
    // The new mode is only noted here; it takes effect through the reset, which also remakes the
    // registered render targets.
    present.BackBufferWidth = static_cast<uint32_t>(w);
    present.BackBufferHeight = static_cast<uint32_t>(h);
    present.Windowed = on ? 0 : 1;
    ResetDevice();
}

void D3DRendererBase::SetVSync(bool on)
{
    if (device == nullptr) return;
    vsync = on ? 1 : 0;
    // Direct3D 8 accepts only the default interval in a window, so there the choice counts in full
    // screen alone. Version 9 takes either interval in both modes.
    if (version == 8) {
        present.PresentationInterval =
            present.Windowed ? d3d::kPresentIntervalDefault
                             : (on ? d3d::kPresentIntervalOne : d3d::kPresentIntervalImmediate);
    } else {
        present.PresentationInterval = on ? d3d::kPresentIntervalOne : d3d::kPresentIntervalImmediate;
    }
    ResetDevice();
}

void D3DRendererBase::ApplyPresentSettings()
{
    if (device == nullptr) return;
    ResetDevice();
}

int D3DRendererBase::GetMaxTextureSize()
{
    // The smaller of the two limits, so one number holds for width and height alike.
    return static_cast<int>(std::min(caps.MaxTextureWidth, caps.MaxTextureHeight));
}

bool D3DRendererBase::SupportsNonPow2()
{
    // Both flags must be clear. The conditional one allows other sizes only with restrictions, so
    // such a device counts as not supporting them and sizes are rounded up.
    return (caps.TextureCaps & (d3d::kTextureCapsPow2 | d3d::kTextureCapsNonPow2Conditional)) == 0;
}

// Null selects the window again. The change takes effect at the next BeginFrame and must not be
// made inside a frame, because EndFrame uses renderTarget to choose which scene to end. The
// pointer is not owned, so the image has to outlive its use as target.
bool D3DRendererBase::SetRenderTarget(Image* target)
{
    if (target != nullptr) {
        auto* image = dynamic_cast<D3DImage*>(target);
        if (image == nullptr || image->GetD3DTexture() == nullptr) return false;
    }
    renderTarget = target;
    statesDirty = 1;
    return true;
}

void D3DRendererBase::ClearColorBuffer()
{
    if (device != nullptr) device->Clear(0, nullptr, d3d::kClearTarget, clearColour, 1.0f, 0);
}

void D3DRendererBase::ClearDepthBuffer()
{
    // 1.0 is the far end of the depth range from 0 to 1 that the viewport sets.
    if (device != nullptr) device->Clear(0, nullptr, d3d::kClearZBuffer, 0, 1.0f, 0);
}

bool D3DRendererBase::ReadScreenPixels(int x, int y, int w, int h, uint32_t* out)
{
    return device != nullptr && device->ReadDrawnPixels(x, y, w, h, out);
}

void D3DRendererBase::CountFrameTexture(int memory, bool atlas)
{
    frameCounter1 += memory;
    if (atlas) ++frameCounter2;
}

// ============================================================ transforms

void D3DRendererBase::PushWorldMatrix()
{
    // A full stack ignores the push, so nesting has to stay within kWorldStackSize. The new top is
    // a copy of the old one, which is why the device need not be told.
    if (worldIndex > kWorldStackSize - 2) return;
    ++worldIndex;
    worldStack[worldIndex] = worldStack[worldIndex - 1];
}

void D3DRendererBase::PopWorldMatrix()
{
    // The bottom entry always stays, so there is a world matrix even after one pop too many.
    if (worldIndex == 0) return;
    --worldIndex;
    if (device != nullptr) device->SetTransform(d3d::kTsWorld, &AsDeviceMatrix(worldStack[worldIndex]));
}

void D3DRendererBase::SetView(const Matrix4* m)
{
    if (m == nullptr) return;
    // Stored even without a device, so view holds the last matrix given.
    view = *m;
    if (device != nullptr) device->SetTransform(d3d::kTsView, &AsDeviceMatrix(view));
}

void D3DRendererBase::SetProjection(const Matrix4* m)
{
    if (m == nullptr) return;
    RendererCommon::SetProjection(m);
    projection = *m;
    if (device != nullptr) device->SetTransform(d3d::kTsProjection, &AsDeviceMatrix(projection));
}

void D3DRendererBase::SetWorld(const Matrix4* m)
{
    if (m == nullptr) return;
    // Only the top of the stack changes; the matrix below it comes back with PopWorldMatrix.
    worldStack[worldIndex] = *m;
    if (device != nullptr) device->SetTransform(d3d::kTsWorld, &AsDeviceMatrix(worldStack[worldIndex]));
}

// ============================================================== drawing

void D3DRendererBase::SelectFvf(uint32_t wanted)
{
    // Skips the call when the format is already set. On a lost device it returns before fvf is
    // changed, so the format is not recorded as set when it was not.
    if (device == nullptr || deviceLost || fvf == wanted) return;
    fvf = wanted;
    // Direct3D 8 selects a fixed vertex format through SetVertexShader; SetFVF came with version
    // 9.
    if (version == 8) device->SetVertexShader(wanted);
    else device->SetFVF(wanted);
}

void D3DRendererBase::SubmitLines(LineVertex* vertices, int count)
{
    SelectFvf(d3d::kFvfXyz | d3d::kFvfDiffuse);
    // Lines carry no texture coordinates, so every texture stage is switched off. The callers have
    // already checked that there is a device.
    DisableStagesFrom(0);
    // Two vertices make a line: a count of 5 draws two lines and leaves out the last vertex.
    device->DrawPrimitiveUP(d3d::kPtLineList, static_cast<uint32_t>(count / 2), vertices, sizeof(LineVertex));
}

void D3DRendererBase::DrawLineList(const LineVertex* vertices, int count)
{
    if (device == nullptr || vertices == nullptr || count < 2) return;
    // Scaled in a copy, so the caller's vertices stay unchanged.
    lineScratchScaled.assign(vertices, vertices + count);
    for (LineVertex& v : lineScratchScaled) {
        v.x *= viewScale.x;
        v.y *= viewScale.y;
    }
    SubmitLines(lineScratchScaled.data(), count);
}

void D3DRendererBase::DrawLineList3D(const LineVertex* vertices, int count)
{
    if (device == nullptr || vertices == nullptr || count < 2) return;
    // Points in space are not affected by the view scale; the copy is made only because
    // SubmitLines takes vertices it could write to.
    lineScratchScaled.assign(vertices, vertices + count);
    SubmitLines(lineScratchScaled.data(), count);
}

void D3DRendererBase::DrawTriangles(const RenderVertex* vertices, int count)
{
    if (device == nullptr || vertices == nullptr || count < 3) return;
    // The caller's list is left as it is; the scratch only grows.
    if (drawScratch.size() < static_cast<size_t>(count)) drawScratch.resize(static_cast<size_t>(count));
    RenderVertex* out = drawScratch.data();
    std::memcpy(out, vertices, sizeof(RenderVertex) * static_cast<size_t>(count));
    const float sx = viewScale.x;
    const float sy = viewScale.y;
    for (int i = 0; i < count; ++i) {
        // In Direct3D 8 and 9 pixel centres lie on whole coordinates, so half a pixel is taken off
        // to line texels up with pixels. With a scale of 2, x = 10 becomes 19.5. The shift comes
        // after scaling, or it would be scaled too.
        out[i].x = out[i].x * sx - 0.5f;
        out[i].y = out[i].y * sy - 0.5f;
    }
    SelectFvf(d3d::kFvfXyz | d3d::kFvfDiffuse | d3d::kFvfTex1);
    device->DrawPrimitiveUP(d3d::kPtTriangleList, static_cast<uint32_t>(count / 3), out, sizeof(RenderVertex));
}

void D3DRendererBase::EmitFilledQuad(float x, float y, float w, float h, uint32_t colour)
{
    if (!Usable()) return;
    // Two triangles, six vertices. The quad methods share scratchQuad, so its content lasts only
    // until the next one runs.
    BuildQuad(scratchQuad, x, y, w, h, colour, defaultUV, kColourD3D);
    SubmitTriangles(scratchQuad, 6);
}

void D3DRendererBase::EmitFilledQuadTransformed(const Matrix3x3* m, float w, float h, uint32_t colour)
{
    if (!Usable() || m == nullptr) return;
    BuildTransformedQuad(scratchQuad, *m, w, h, colour, defaultUV, kColourD3D);
    SubmitTriangles(scratchQuad, 6);
}

void D3DRendererBase::EmitTexturedQuad(Image*, float x, float y, float w, float h, uint32_t colour,
                                       const Quad* uv)
{
    // The image parameter has no name because it is not used: the quad is drawn with whatever
    // texture is set at that time.
    if (!Usable() || uv == nullptr) return;
    BuildQuad(scratchQuad, x, y, w, h, colour, *uv, kColourD3D);
    SubmitTriangles(scratchQuad, 6);
}

void D3DRendererBase::EmitTexturedQuadTransformed(Image*, const Matrix3x3* m, float w, float h,
                                                  uint32_t colour, const Quad* uv)
{
    if (!Usable() || m == nullptr || uv == nullptr) return;
    BuildTransformedQuad(scratchQuad, *m, w, h, colour, *uv, kColourD3D);
    SubmitTriangles(scratchQuad, 6);
}

void D3DRendererBase::EmitImageBatch(const Quad* imageUV, const ImageBatchItem* items, int count)
{
    if (!Usable() || imageUV == nullptr) return;
    BatchImageItems(*imageUV, items, count, kColourD3D);
}

void D3DRendererBase::EmitImageQuads(const Quad* imageUV, const ImageQuadItem* items, int count)
{
    if (!Usable() || imageUV == nullptr) return;
    BatchImageQuads(*imageUV, items, count, kColourD3D);
}

void D3DRendererBase::EmitQuadDirect(float x, float y, float w, float h, uint32_t colour, const Quad* uv,
                                     int n)
{
    // Goes to DrawTriangles directly instead of through SubmitTriangles as the other quad methods
    // do. A null uv means the default coordinates.
    if (version == 8 && deviceLost) return;
    BuildQuad(scratchQuad, x, y, w, h, colour, uv != nullptr ? *uv : defaultUV, kColourD3D);
    // The clamp keeps the count within the six vertices just built. With n = 3 only the first
    // triangle is drawn, and below 3 nothing.
    DrawTriangles(scratchQuad, std::clamp(n, 0, 6));
}

void D3DRendererBase::EmitQuadDirectTransformed(const Matrix3x3* m, float w, float h, uint32_t colour,
                                                const Quad* uv, int n)
{
    if ((version == 8 && deviceLost) || m == nullptr) return;
    BuildTransformedQuad(scratchQuad, *m, w, h, colour, uv != nullptr ? *uv : defaultUV, kColourD3D);
    DrawTriangles(scratchQuad, std::clamp(n, 0, 6));
}

// ============================================================ factories

std::shared_ptr<Image> D3D9Renderer::CreateImage() { return std::make_shared<D3D9Image>(); }

std::shared_ptr<Combiner> D3D9Renderer::CreateCombiner() { return std::make_shared<D3D9Combiner>(); }

std::shared_ptr<ImageTexture> D3D9Renderer::CreateTexture()
{
    auto texture = std::make_shared<D3D9Texture>();
    // Without this CreateRenderTarget would refuse the texture. The pointer is weak, so the
    // texture does not keep itself alive.
    texture->SetSelf(texture);
    return texture;
}

}  // namespace Lark
