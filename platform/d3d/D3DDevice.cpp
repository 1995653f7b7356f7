// The Direct3D-shaped device: state, resources, lost and reset, the call
// log, and the hand-over of drawing to the OpenGL form when there is one.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

#include "platform/Backend.h"
#include "platform/d3d/D3DGl.h"
#include "platform/d3d/D3DInternal.h"
#include "platform/window/Window.h"

namespace Platform::D3D {

namespace {

// Copied into each headless device when it is created, so changing it later does not affect
// devices that already exist. The values are the device type, no texture size rule, 2048 x 2048
// and eight texture stages.
Caps g_headlessCaps{kDevTypeHal, 0, 2048, 2048, 8};
bool g_forceHeadless = false;
BlockDecoder g_blockDecoder = nullptr;

struct LibraryEntry {
    const char* file;
    const char* entry;
    int version;
};

// Returns null for any SDK version but its own; otherwise the caller owns the one reference the
// new object starts with. The version stored here is passed on to each device and decides which
// calls that device accepts.
Direct3D* Create9(uint32_t sdk)
{
    if (sdk != kSdkVersion9) return nullptr;
    auto* d3d = new Direct3D();
    d3d->version = 9;
    return d3d;
}

Direct3D* Create8(uint32_t sdk)
{
    if (sdk != kSdkVersion8) return nullptr;
    auto* d3d = new Direct3D();
    d3d->version = 8;
    return d3d;
}

std::string Lower(std::string s)
{
    // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
    // char above 0x7F can have.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// The handle carries only the version. The objects made through its entry points do not refer back
// to it, so they may outlive FreeLibrary.
struct Library {
    int version;
};

Library* LoadLibrary(const std::string& name)
{
    const std::string lower = Lower(name);
    if (lower == "d3d9.dll") return new Library{9};
    if (lower == "d3d8.dll") return new Library{8};
    return nullptr;
}

void FreeLibrary(Library* library) { delete library; }

// The entry name must match exactly, including case, and must belong to the library's version:
// asking the version 8 library for "Direct3DCreate9" gives null.
CreateEntry GetProcAddress(Library* library, const std::string& name)
{
    if (library == nullptr) return nullptr;
    if (library->version == 9 && name == "Direct3DCreate9") return &Create9;
    if (library->version == 8 && name == "Direct3DCreate8") return &Create8;
    return nullptr;
}

bool IsRealFormAvailable() { return !g_forceHeadless && !Platform::IsHeadless(); }

void SetBlockDecoder(BlockDecoder decoder) { g_blockDecoder = decoder; }
BlockDecoder GetBlockDecoder() { return g_blockDecoder; }

namespace Test {
void SetHeadlessCaps(const Caps& caps) { g_headlessCaps = caps; }
Caps GetHeadlessCaps() { return g_headlessCaps; }
void ResetHeadlessCaps() { g_headlessCaps = Caps{kDevTypeHal, 0, 2048, 2048, 8}; }
void ForceHeadless(bool on) { g_forceHeadless = on; }
}  // namespace Test

// Bytes of one whole image. DXT5 stores 16 bytes per 4 x 4 block and rounds partial blocks up, so
// 5 x 5 pixels take 2 * 2 * 16 = 64 bytes. D16 takes two bytes per pixel, and every other format
// is counted as four.
size_t FormatBytes(uint32_t format, uint32_t w, uint32_t h)
{
    if (format == kFmtDxt5) return static_cast<size_t>((w + 3) / 4) * ((h + 3) / 4) * 16;
    if (format == kFmtD16) return static_cast<size_t>(w) * h * 2;
    return static_cast<size_t>(w) * h * 4;
}

// ================================================================ objects

uint32_t Object::AddRef() { return ++refs; }

// The count starts at 1 and is atomic, so exactly one caller sees it reach 0 and deletes the
// object. The result comes from a local because the member is gone after the delete.
uint32_t Object::Release()
{
    const uint32_t left = --refs;
    if (left == 0) delete this;
    return left;
}

// Bytes from one row to the next; for DXT5 a row is a row of blocks, so a width of 64 gives 16 *
// 16 = 256. It has to agree with FormatBytes, which sizes the memory these rows are read from.
int Surface::Impl::Pitch() const
{
    if (format == kFmtDxt5) return static_cast<int>((width + 3) / 4 * 16);
    if (format == kFmtD16) return static_cast<int>(width * 2);
    return static_cast<int>(width * 4);
}

// A texture level forwards its count to the texture, so holding the level keeps the whole texture
// alive. Its own count stays at the 1 it was made with, which the texture's destructor gives back.
uint32_t Surface::AddRef()
{
    if (impl != nullptr && impl->container != nullptr) return impl->container->AddRef();
    return Object::AddRef();
}

uint32_t Surface::Release()
{
    // This may delete the texture and, through its destructor, this very surface, so nothing here
    // may touch a member after the call.
    if (impl != nullptr && impl->container != nullptr) return impl->container->Release();
    return Object::Release();
}

Surface::~Surface()
{
    if (impl == nullptr) return;
    if (Device::Impl* d = impl->device) {
        // The last reference is often dropped inside a device call that already holds this mutex,
        // for example when SetTexture replaces a texture. The mutex must therefore be recursive.
        std::lock_guard<std::recursive_mutex> guard(d->mutex);
        d->ForgetGlObjects(impl);
        // For the implicit back buffer and depth buffer this finds nothing, as they were taken out
        // of the set when they were made.
        d->resources.erase(impl);
    }
    delete impl;
}

// Gives direct access to the memory copy of the surface. The call is logged before it is checked,
// so refused locks appear in the log too, and a null rectangle is logged as the full size. Only
// one lock may be open at a time, and a rectangle must be non-empty and lie within the surface.
Result Surface::LockRect(LockedRect* locked, const Rect* rect, uint32_t flags)
{
    if (locked == nullptr || impl == nullptr) return kErrInvalidCall;
    Device::Impl* d = impl->device;
    if (d != nullptr) {
        std::lock_guard<std::recursive_mutex> guard(d->mutex);
        d->Record("LockRect", {impl->serial, rect ? static_cast<uint64_t>(rect->left) : 0,
                               rect ? static_cast<uint64_t>(rect->top) : 0,
                               rect ? static_cast<uint64_t>(rect->right) : impl->width,
                               rect ? static_cast<uint64_t>(rect->bottom) : impl->height, flags});
        if (d->ShouldFail("LockRect")) return kErrInvalidCall;
    }
    // Render targets and depth buffers live in the driver: not lockable.
    if (impl->locked || impl->memory.empty() || impl->IsTarget() || impl->IsDepth())
        return kErrInvalidCall;
    Rect r{0, 0, static_cast<int32_t>(impl->width), static_cast<int32_t>(impl->height)};
    if (rect != nullptr) r = *rect;
    if (r.left < 0 || r.top < 0 || r.right > static_cast<int32_t>(impl->width) ||
        r.bottom > static_cast<int32_t>(impl->height) || r.left >= r.right || r.top >= r.bottom)
        return kErrInvalidCall;
    size_t offset = 0;
    if (impl->format == kFmtDxt5) {
        // Compressed pixels can only be addressed by whole blocks. In a texture 64 wide, the
        // corner (8, 4) lies at 1 * 256 + 2 * 16 = 288 bytes.
        if (r.left % 4 != 0 || r.top % 4 != 0) return kErrInvalidCall;
        offset = static_cast<size_t>(r.top / 4) * impl->Pitch() + static_cast<size_t>(r.left / 4) * 16;
    } else {
        offset = static_cast<size_t>(r.top) * impl->Pitch() + static_cast<size_t>(r.left) * 4;
    }
    impl->locked = true;
    // Marks the memory copy as newer than the GL texture. A read-only lock leaves the mark as it
    // was, so it causes no needless upload.
    if ((flags & kLockReadOnly) == 0) impl->glDirty = true;
    locked->Pitch = impl->Pitch();
    locked->pBits = impl->memory.data() + offset;
    return kOk;
}

Result Surface::UnlockRect()
{
    if (impl == nullptr || !impl->locked) return kErrInvalidCall;
    if (Device::Impl* d = impl->device) {
        std::lock_guard<std::recursive_mutex> guard(d->mutex);
        d->Record("UnlockRect", {impl->serial});
        if (d->ShouldFail("UnlockRect")) {
            // A forced failure still ends the lock; otherwise every later LockRect on this surface
            // would be refused as well.
            impl->locked = false;
            return kErrInvalidCall;
        }
    }
    impl->locked = false;
    return kOk;
}

Result Surface::GetDesc(SurfaceDesc* desc)
{
    if (desc == nullptr || impl == nullptr) return kErrInvalidCall;
    desc->Format = impl->format;
    desc->Type = kRtypeSurface;
    desc->Usage = impl->usage;
    desc->Pool = impl->pool;
    desc->Width = impl->width;
    desc->Height = impl->height;
    return kOk;
}

Texture::~Texture()
{
    if (level0 != nullptr) {
        // Must come before the Release: with the container still set, the surface would forward
        // the call to the texture that is being destroyed, and would never be freed itself.
        level0->impl->container = nullptr;
        level0->Release();
    }
}

Result Texture::GetSurfaceLevel(uint32_t level, Surface** surface)
{
    if (surface == nullptr || level != 0 || level0 == nullptr) return kErrInvalidCall;
    if (Device::Impl* d = level0->impl->device) {
        std::lock_guard<std::recursive_mutex> guard(d->mutex);
        d->Record("GetSurfaceLevel", {level0->impl->serial, level});
        if (d->ShouldFail("GetSurfaceLevel")) return kErrInvalidCall;
    }
    // The reference is taken on the texture, not on the level. It balances because the caller's
    // Release on the returned surface is forwarded to the same counter.
    AddRef();
    *surface = level0;
    return kOk;
}

Result Texture::LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags)
{
    if (level != 0 || level0 == nullptr) return kErrInvalidCall;
    return level0->LockRect(locked, rect, flags);
}

Result Texture::UnlockRect(uint32_t level)
{
    if (level != 0 || level0 == nullptr) return kErrInvalidCall;
    return level0->UnlockRect();
}

Result Texture::GetLevelDesc(uint32_t level, SurfaceDesc* desc)
{
    if (level != 0 || level0 == nullptr) return kErrInvalidCall;
    return level0->GetDesc(desc);
}

// ============================================================= Direct3D

Result Direct3D::GetDeviceCaps(uint32_t adapter, uint32_t type, Caps* caps)
{
    if (caps == nullptr || adapter != kAdapterDefault || type != kDevTypeHal) return kErrInvalidCall;
    if (!IsRealFormAvailable()) {
        *caps = g_headlessCaps;
        return kOk;
    }
    // The driver's limits are read once a device holds a context; without
    // one the answer is the common ground of every GL driver we run on.
    *caps = Caps{kDevTypeHal, 0, 2048, 2048, 4};
    return kOk;
}

// Builds the device in steps: parameters and window, then for the real form the context, the GL
// backend and the driver's limits, and last the default states and implicit surfaces. The device
// is handed out only when all steps succeed; on failure the output stays null.
Result Direct3D::CreateDevice(uint32_t adapter, uint32_t type, Window* focusWindow, uint32_t,
                              PresentParameters* parameters, Device** device)
{
    if (device == nullptr || parameters == nullptr || adapter != kAdapterDefault || type != kDevTypeHal)
        return kErrInvalidCall;
    *device = nullptr;
    Window* window = parameters->DeviceWindow != nullptr ? parameters->DeviceWindow : focusWindow;
    auto* made = new Device();
    made->impl = new Device::Impl();
    Device::Impl& d = *made->impl;
    d.self = made;
    d.version = version;
    d.window = window;
    d.present = *parameters;
    // The creating thread becomes the one thread that may reach GL. Calls from other threads still
    // update the device's state, but OnContextThread keeps them from the driver.
    d.contextThread = std::this_thread::get_id();
    if (IsRealFormAvailable()) {
        if (window == nullptr) {
            made->Release();
            return kErrInvalidCall;
        }
        // Must be settled before MakeImplicitSurfaces, as NewSurface uses it to decide whether a
        // target gets memory of its own.
        d.headless = false;
        d.recording = false;
        d.context = CreateGLContext(window);
        if (d.context == nullptr || !MakeCurrent(window, d.context)) {
            // The destructor copes with a half-built device: it tests the context before using it,
            // and there are no surfaces yet. Releasing is thus enough to undo whatever was made so
            // far.
            made->Release();
            return kErrNotAvailable;
        }
        d.gl = GlBackend::Create(&d);
        if (d.gl == nullptr) {
            made->Release();
            return kErrNotAvailable;
        }
        d.gl->QueryCaps(d.caps);
    } else {
        d.caps = g_headlessCaps;
    }
    d.SetDefaultStates();
    d.MakeImplicitSurfaces();
    const uint32_t interval = d.present.PresentationInterval;
    // Immediate means no wait. The default interval means no wait in version 8 but one refresh in
    // version 9, and any other value waits for one refresh. So the value 0 gives a swap interval
    // of 0 on a version 8 device and 1 on a version 9 device.
    d.swapInterval = interval == kPresentIntervalImmediate ? 0 : (interval == kPresentIntervalDefault && version == 8 ? 0 : 1);
    if (d.gl != nullptr) d.gl->SetSwapInterval(d.swapInterval);
    *device = made;
    return kOk;
}

// =============================================================== device

bool Device::Impl::ShouldFail(const char* name)
{
    if (failNext.empty()) return false;
    auto it = failNext.find(name);
    if (it == failNext.end()) return false;
    failNext.erase(it);
    return true;
}

// Writes the name and the arguments as decimal numbers separated by spaces, so a windowed reset to
// 640 x 480 with interval 1 becomes "Reset 640 480 1 1". Surfaces appear by serial number, and
// null objects as 0.
void Device::Impl::Record(const char* name, std::initializer_list<uint64_t> args)
{
    if (!recording) return;
    std::string line = name;
    for (uint64_t a : args) {
        line += ' ';
        line += std::to_string(a);
    }
    log.push_back(std::move(line));
}

// Also false for headless devices, which have no backend, so one test tells callers whether gl may
// be used at all.
bool Device::Impl::OnContextThread() const
{
    return gl != nullptr && std::this_thread::get_id() == contextThread;
}

// The surface comes back with one reference, which belongs to the caller or, for a texture level,
// to the container. It is entered in the resource set, which Reset checks for leftovers and the
// device's destructor uses to detach survivors.
Surface* Device::Impl::NewSurface(uint32_t w, uint32_t h, uint32_t format, uint32_t pool,
                                  uint32_t usage, Texture* container)
{
    auto* s = new Surface();
    s->impl = new Surface::Impl();
    Surface::Impl& i = *s->impl;
    i.device = this;
    i.container = container;
    i.serial = nextSerial++;
    i.format = format;
    i.pool = pool;
    i.usage = usage;
    i.width = w;
    i.height = h;
    // The driver keeps targets and depth buffers of the real form.
    const bool inDriver = !headless && (i.IsTarget() || i.IsDepth());
    // Memory starts zeroed. A surface left without it is one LockRect refuses and CopyTarget has
    // to read through GL.
    if (!inDriver) i.memory.assign(FormatBytes(format, w, h), 0);
    resources.insert(&i);
    return s;
}

// Depends on the present parameters already being stored, for the depth test and the viewport
// size. It overwrites the texture slots with null without releasing them, so any bound texture
// must have been released before this runs.
void Device::Impl::SetDefaultStates()
{
    std::memset(renderStates, 0, sizeof renderStates);
    std::memset(stageStates, 0, sizeof stageStates);
    std::memset(samplerStates, 0, sizeof samplerStates);
    // Depth testing starts on only when the device makes its own depth buffer.
    renderStates[kRsZEnable] = present.EnableAutoDepthStencil ? 1 : 0;
    renderStates[kRsFillMode] = kFillSolid;
    renderStates[kRsZWriteEnable] = 1;
    renderStates[kRsSrcBlend] = kBlendOne;
    renderStates[kRsDestBlend] = kBlendZero;
    renderStates[kRsCullMode] = kCullCcw;
    renderStates[kRsZFunc] = kCmpLessEqual;
    renderStates[kRsAlphaFunc] = kCmpAlways;
    renderStates[kRsLighting] = 1;
    renderStates[kRsBlendFactor] = 0xFFFFFFFFu;
    for (int s = 0; s < kMaxStages; ++s) {
        // Only stage 0 starts active; the others are disabled until the caller gives them an
        // operation. Zero is not a valid operation, so the cleared arrays alone would not do.
        stageStates[s][kTssColorOp] = s == 0 ? kTopModulate : kTopDisable;
        stageStates[s][kTssColorArg1] = kTaTexture;
        stageStates[s][kTssColorArg2] = kTaCurrent;
        stageStates[s][kTssAlphaOp] = s == 0 ? kTopSelectArg1 : kTopDisable;
        stageStates[s][kTssAlphaArg1] = kTaTexture;
        stageStates[s][kTssAlphaArg2] = kTaCurrent;
        stageStates[s][kTssTexCoordIndex] = static_cast<uint32_t>(s);
        samplerStates[s][kSampAddressU] = kAddressWrap;
        samplerStates[s][kSampAddressV] = kAddressWrap;
        samplerStates[s][kSampMagFilter] = kFilterPoint;
        samplerStates[s][kSampMinFilter] = kFilterPoint;
        textures[s] = nullptr;
    }
    material = Material{};
    fvf = 0;
    world = view = projection = Matrix{};
    viewport = Viewport{0, 0, present.BackBufferWidth, present.BackBufferHeight, 0.0f, 1.0f};
}

// The device holds two references to each implicit surface: one for owning it and one for its
// being the current target or depth buffer. Selecting another target gives back only the second,
// so the back buffer stays alive.
void Device::Impl::MakeImplicitSurfaces()
{
    backBuffer = NewSurface(present.BackBufferWidth, present.BackBufferHeight, present.BackBufferFormat,
                            kPoolDefault, kUsageRenderTarget, nullptr);
    backBuffer->impl->backBuffer = true;
    resources.erase(backBuffer->impl);  // implicit: never blocks a reset
    renderTarget = backBuffer;
    renderTarget->AddRef();
    if (present.EnableAutoDepthStencil) {
        autoDepth = NewSurface(present.BackBufferWidth, present.BackBufferHeight,
                               present.AutoDepthStencilFormat, kPoolDefault, kUsageDepthStencil, nullptr);
        resources.erase(autoDepth->impl);
        depthStencil = autoDepth;
        depthStencil->AddRef();
    }
}

void Device::Impl::DropImplicitSurfaces()
{
    // The current target and the back buffer are usually the same object, which is then visited
    // twice and loses one reference each time. The device pointer is cleared first so that a
    // surface someone still holds does not reach back into the device later.
    for (Surface** s : {&renderTarget, &depthStencil, &backBuffer, &autoDepth}) {
        if (*s != nullptr) {
            (*s)->impl->device = nullptr;
            (*s)->Release();
            *s = nullptr;
        }
    }
}

// Takes the GL names off the surface and queues them, since the last Release may happen on a
// thread that must not call GL. On the context thread the queue is emptied at once; otherwise the
// names wait for the next BeginScene there. Zeroing the names keeps them from being queued twice.
void Device::Impl::ForgetGlObjects(Surface::Impl* surface)
{
    if (gl == nullptr) return;
    if (surface->glTexture != 0) deadTextures.push_back(surface->glTexture);
    if (surface->glFramebuffer != 0) deadFramebuffers.push_back(surface->glFramebuffer);
    surface->glTexture = 0;
    surface->glFramebuffer = 0;
    surface->glDirty = true;
    if (OnContextThread()) DeleteDeadGlObjects();
}

void Device::Impl::DeleteDeadGlObjects()
{
    if (!OnContextThread()) return;
    for (unsigned name : deadFramebuffers) gl->DeleteFramebuffer(name);
    for (unsigned name : deadTextures) gl->DeleteTexture(name);
    deadFramebuffers.clear();
    deadTextures.clear();
}

// Bound textures go first, while the surfaces can still find the device. Then the implicit
// surfaces are dropped and the remaining resources detached, and only after that do the backend
// and its context go away, in that order because the backend draws on the context.
Device::~Device()
{
    if (impl == nullptr) return;
    {
        std::lock_guard<std::recursive_mutex> guard(impl->mutex);
        for (Texture*& t : impl->textures) {
            if (t != nullptr) t->Release();
            t = nullptr;
        }
        const bool current = impl->context != nullptr && MakeCurrent(impl->window, impl->context);
        // A default thread id matches no running thread, so OnContextThread answers false from
        // here on and names are only queued.
        if (!current) impl->contextThread = std::thread::id();  // nothing may reach the driver
        impl->DropImplicitSurfaces();
        for (Surface::Impl* s : impl->resources) {
            impl->ForgetGlObjects(s);
            // The application may still hold these surfaces; without this their destructors would
            // lock the mutex of a freed device.
            s->device = nullptr;
        }
        impl->resources.clear();
        if (current) impl->DeleteDeadGlObjects();
        delete impl->gl;
        impl->gl = nullptr;
        if (impl->context != nullptr) {
            MakeCurrent(nullptr, nullptr);
            DeleteGLContext(impl->context);
        }
    }
    // Kept outside the block above because the guard unlocks a mutex that is a member of impl.
    delete impl;
}

int Device::GetVersion() const { return impl->version; }
bool Device::IsHeadless() const { return impl->headless; }
const std::vector<std::string>& Device::GetCallLog() const { return impl->log; }
void Device::ClearCallLog() { impl->log.clear(); }
void Device::SetRecording(bool on) { impl->recording = on; }
void Device::SetCooperativeResult(Result r) { impl->cooperative = r; }
void Device::FailNextCall(const std::string& name) { impl->failNext.insert(name); }
const PresentParameters& Device::GetPresentParameters() const { return impl->present; }
// The three state getters answer 0 for an index out of range, so 0 does not prove that a state was
// set to 0.
uint32_t Device::GetRenderStateValue(uint32_t state) const
{
    return state < kRenderStateCount ? impl->renderStates[state] : 0;
}
uint32_t Device::GetStageStateValue(uint32_t stage, uint32_t state) const
{
    return stage < kMaxStages && state < kStageStateCount ? impl->stageStates[stage][state] : 0;
}
uint32_t Device::GetSamplerStateValue(uint32_t stage, uint32_t state) const
{
    return stage < kMaxStages && state < kSamplerStateCount ? impl->samplerStates[stage][state] : 0;
}
Texture* Device::GetBoundTexture(uint32_t stage) const
{
    return stage < kMaxStages ? impl->textures[stage] : nullptr;
}
// Counts default-pool surfaces that are still alive, render target textures included. The implicit
// surfaces are not in the set, and managed or system-memory ones do not count, so any result above
// 0 is something the application must release before Reset.
int Device::GetLiveDefaultPoolResources() const
{
    int n = 0;
    for (const Surface::Impl* s : impl->resources)
        if (s->pool == kPoolDefault) ++n;
    return n;
}
int Device::GetDrawCallCount() const { return impl->drawCalls; }
int Device::GetPresentCount() const { return impl->presents; }
int Device::GetSwapInterval() const { return impl->swapInterval; }

bool Device::ReadDrawnPixels(int x, int y, int w, int h, uint32_t* out)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    // False for the headless form as well, as it has no backend to read from.
    if (!impl->OnContextThread() || impl->renderTarget == nullptr) return false;
    return impl->gl->ReadTarget(impl->renderTarget->impl, x, y, w, h, out);
}

Result Device::TestCooperativeLevel()
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    impl->Record("TestCooperativeLevel", {});
    return impl->cooperative;
}

namespace {

// Size and windowed flag of the present parameters applied to the window.
void ApplyToWindow(Window* window, const PresentParameters& p)
{
    if (window == nullptr || !IsWindow(window)) return;
    const WindowStyle style = p.Windowed ? WindowStyle::Windowed : WindowStyle::Fullscreen;
    // Style is set only when it differs, and before the client size is read, since a change of
    // style can change that size.
    if (GetWindowStyle(window) != style) SetWindowStyle(window, style);
    if (!p.Windowed || p.BackBufferWidth == 0 || p.BackBufferHeight == 0) return;
    // The qualified name is needed: within this namespace plain Rect is the drawing layer's own
    // rectangle, which has no Width or Height.
    const Platform::Rect client = GetClientRect(window);
    if (client.Width() == static_cast<int>(p.BackBufferWidth) &&
        client.Height() == static_cast<int>(p.BackBufferHeight))
        return;
    const Platform::Rect outer = GetWindowRect(window);
    MoveWindow(window, outer.left, outer.top, static_cast<int>(p.BackBufferWidth),
               static_cast<int>(p.BackBufferHeight));
}

}  // namespace

// Starts the device over with new parameters. All refusals come before the first change, so a
// failed call leaves bindings, states and surfaces as they were. On success everything returns to
// its defaults, and the caller must set states, textures and transforms again.
Result Device::Reset(PresentParameters* parameters)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    Device::Impl& d = *impl;
    if (parameters == nullptr) return kErrInvalidCall;
    d.Record("Reset", {parameters->BackBufferWidth, parameters->BackBufferHeight,
                       static_cast<uint64_t>(parameters->Windowed), parameters->PresentationInterval});
    if (d.ShouldFail("Reset")) return kErrInvalidCall;
    // A lost device cannot be reset yet; the cooperative result must first move on, for example to
    // kErrDeviceNotReset.
    if (d.cooperative == kErrDeviceLost) return kErrDeviceLost;
    // Every default-pool resource must be gone first.
    if (GetLiveDefaultPoolResources() > 0) return kErrInvalidCall;
    if (!d.headless && d.OnContextThread()) ApplyToWindow(d.window, *parameters);
    // Managed textures survive a reset but their bindings do not. They are released here because
    // SetDefaultStates would simply overwrite the slots.
    for (Texture*& t : d.textures) {
        if (t != nullptr) t->Release();
        t = nullptr;
    }
    d.DropImplicitSurfaces();
    // Stored before the two calls below, which take the viewport, the depth setting and the
    // surface sizes from it.
    d.present = *parameters;
    if (d.present.DeviceWindow == nullptr) d.present.DeviceWindow = d.window;
    d.SetDefaultStates();
    d.MakeImplicitSurfaces();
    // A scene left open is abandoned, so the next BeginScene is accepted.
    d.inScene = false;
    d.cooperative = kOk;
    const uint32_t interval = d.present.PresentationInterval;
    d.swapInterval = interval == kPresentIntervalImmediate
                         ? 0
                         : (interval == kPresentIntervalDefault && d.version == 8 ? 0 : 1);
    if (d.OnContextThread()) {
        // The backend must not go on relying on state it set before the reset, now that the
        // device's states are back to their defaults.
        d.gl->ForgetState();
        d.gl->SetSwapInterval(d.swapInterval);
    }
    return kOk;
}

Result Device::BeginScene()
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    impl->Record("BeginScene", {});
    // Scenes do not nest: a second BeginScene without an EndScene fails.
    if (impl->ShouldFail("BeginScene") || impl->inScene) return kErrInvalidCall;
    impl->inScene = true;
    if (impl->OnContextThread()) {
        // Clears away GL names queued by releases on other threads, at a point where this thread
        // may call the driver.
        impl->DeleteDeadGlObjects();
        impl->gl->BeginScene();
    }
    return kOk;
}

Result Device::EndScene()
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    impl->Record("EndScene", {});
    if (impl->ShouldFail("EndScene") || !impl->inScene) return kErrInvalidCall;
    impl->inScene = false;
    return kOk;
}

Result Device::Present(const Rect*, const Rect*, Window*, const void*)
{
    {
        std::lock_guard<std::recursive_mutex> guard(impl->mutex);
        impl->Record("Present", {});
        if (impl->ShouldFail("Present")) return kErrInvalidCall;
        if (impl->Lost()) return kErrDeviceLost;
        // Counted before the thread test, so headless devices and calls from other threads count
        // as presented although nothing is swapped.
        ++impl->presents;
        if (!impl->OnContextThread()) return kOk;
    }
    // The swap waits for the driver, which may draw the whole frame here;
    // it only touches the context, which no other thread uses, so other
    // threads' calls on the device go on meanwhile.
    impl->gl->Present();
    return kOk;
}

Result Device::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z,
                     uint32_t stencil)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    // The log holds whole numbers only, so depth is written in thousandths: 0.5 appears as 500 and
    // 1.0 as 1000.
    impl->Record("Clear", {count, flags, colour, static_cast<uint64_t>(z * 1000.0f), stencil});
    if (rects != nullptr && count > 0) return kErrInvalidCall;  // only whole viewports are cleared
    if ((flags & kClearZBuffer) != 0 && impl->depthStencil == nullptr) return kErrInvalidCall;
    // On a lost device clearing does nothing yet succeeds, as drawing does; the loss is reported
    // by Present and TestCooperativeLevel.
    if (impl->Lost()) return kOk;
    if (impl->OnContextThread()) impl->gl->Clear(flags, colour, z);
    return kOk;
}

Result Device::SetViewport(const Viewport* viewport)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    if (viewport == nullptr) return kErrInvalidCall;
    impl->Record("SetViewport", {viewport->X, viewport->Y, viewport->Width, viewport->Height});
    // Only stored here, without comparing it with the size of the target. Choosing a new render
    // target replaces it.
    impl->viewport = *viewport;
    return kOk;
}

Result Device::SetTransform(uint32_t state, const Matrix* matrix)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    if (matrix == nullptr) return kErrInvalidCall;
    impl->Record("SetTransform", {state});
    switch (state) {
        case kTsWorld: impl->world = *matrix; return kOk;
        case kTsView: impl->view = *matrix; return kOk;
        case kTsProjection: impl->projection = *matrix; return kOk;
        default: return kErrInvalidCall;
    }
}

namespace {

// Blend factors 1 to 10 are accepted in both versions, 14 and 15 only in version 9, and 11 to 13
// in neither. States not listed by name are accepted with any value as long as their number is
// below 256, the size of the table they are stored in.
bool ValidRenderState(uint32_t state, uint32_t value, int version)
{
    switch (state) {
        case kRsSrcBlend:
        case kRsDestBlend:
            if (value >= kBlendZero && value <= kBlendInvDestColor) return true;
            return version == 9 && (value == kBlendBlendFactor || value == kBlendInvBlendFactor);
        case kRsFillMode: return value >= kFillPoint && value <= kFillSolid;
        case kRsCullMode: return value >= kCullNone && value <= kCullCcw;
        case kRsAlphaFunc:
        case kRsZFunc: return value >= kCmpNever && value <= kCmpAlways;
        case kRsAlphaRef: return value <= 0xFF;
        case kRsBlendFactor: return version == 9;
        case kRsZEnable:
        case kRsZWriteEnable:
        case kRsAlphaTestEnable:
        case kRsAlphaBlendEnable:
        case kRsLighting: return value <= 1;
        default: return state < kRenderStateCount;
    }
}

bool ValidOp(uint32_t v)
{
    return v == kTopDisable || v == kTopSelectArg1 || v == kTopSelectArg2 || v == kTopModulate ||
           v == kTopAdd || v == kTopSubtract;
}

bool ValidSampler(uint32_t state, uint32_t value)
{
    switch (state) {
        case kSampAddressU:
        case kSampAddressV: return value == kAddressWrap || value == kAddressClamp;
        case kSampMagFilter:
        case kSampMinFilter: return value <= kFilterLinear;
        default: return false;
    }
}

}  // namespace

Result Device::SetRenderState(uint32_t state, uint32_t value)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    impl->Record("SetRenderState", {state, value});
    // Like a driver, an unknown value is refused and the state kept.
    if (!ValidRenderState(state, value, impl->version)) return kErrInvalidCall;
    impl->renderStates[state] = value;
    return kOk;
}

Result Device::SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    impl->Record("SetSamplerState", {sampler, state, value});
    // Version 8 devices set sampling through SetTextureStageState, so this call is refused there.
    if (impl->version != 9 || sampler >= impl->caps.MaxSimultaneousTextures || !ValidSampler(state, value))
        return kErrInvalidCall;
    impl->samplerStates[sampler][state] = value;
    return kOk;
}

// Validates the value by the kind of state before storing it. Unlike SetRenderState, it refuses
// any state it does not know.
Result Device::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    impl->Record("SetTextureStageState", {stage, state, value});
    if (stage >= impl->caps.MaxSimultaneousTextures || state >= kStageStateCount) return kErrInvalidCall;
    switch (state) {
        case kTssColorOp:
        case kTssAlphaOp:
            if (!ValidOp(value)) return kErrInvalidCall;
            break;
        case kTssColorArg1:
        case kTssColorArg2:
        case kTssAlphaArg1:
        case kTssAlphaArg2:
            if (value > kTaTexture) return kErrInvalidCall;
            break;
        case kTssTexCoordIndex:
            if (value >= kMaxStages) return kErrInvalidCall;
            break;
        case kTssAddressU:
        case kTssAddressV:
        case kTssMagFilter:
        case kTssMinFilter: {
            // Direct3D 8 only: these are sampler states in Direct3D 9.
            if (impl->version != 8) return kErrInvalidCall;
            const uint32_t sampler = state == kTssAddressU   ? kSampAddressU
                                     : state == kTssAddressV ? kSampAddressV
                                     : state == kTssMagFilter ? kSampMagFilter
                                                              : kSampMinFilter;
            if (!ValidSampler(sampler, value)) return kErrInvalidCall;
            // Version 8 sampling settings are translated and kept with the sampler states, so both
            // versions read them from the same place. The break then lets the stage state table
            // record the original number too.
            impl->samplerStates[stage][sampler] = value;
            break;
        }
        default: return kErrInvalidCall;
    }
    impl->stageStates[stage][state] = value;
    return kOk;
}

Result Device::SetTexture(uint32_t stage, Texture* texture)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    impl->Record("SetTexture", {stage, texture != nullptr ? texture->level0->impl->serial : 0u});
    if (stage >= impl->caps.MaxSimultaneousTextures) return kErrInvalidCall;
    // A texture belongs to the device that made it; one from another device is refused.
    if (texture != nullptr && texture->level0->impl->device != impl) return kErrInvalidCall;
    // Taken before the old texture is released: when the same texture is bound again and the slot
    // holds its last reference, the other order would destroy it.
    if (texture != nullptr) texture->AddRef();
    if (impl->textures[stage] != nullptr) impl->textures[stage]->Release();
    impl->textures[stage] = texture;
    return kOk;
}

Result Device::SetMaterial(const Material* material)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    if (material == nullptr) return kErrInvalidCall;
    impl->Record("SetMaterial", {});
    impl->material = *material;
    return kOk;
}

namespace {

// Exactly two vertex layouts are accepted: 0x142 with texture coordinates and 0x042 without. Any
// other combination of bits, such as position alone, is refused.
bool KnownFvf(uint32_t fvf)
{
    return fvf == (kFvfXyz | kFvfDiffuse | kFvfTex1) || fvf == (kFvfXyz | kFvfDiffuse);
}

}  // namespace

Result Device::SetFVF(uint32_t fvf)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    impl->Record("SetFVF", {fvf});
    if (impl->version != 9 || !KnownFvf(fvf)) return kErrInvalidCall;
    impl->fvf = fvf;
    return kOk;
}

Result Device::SetVertexShader(uint32_t fvf)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    impl->Record("SetVertexShader", {fvf});
    if (impl->version != 8 || !KnownFvf(fvf)) return kErrInvalidCall;
    impl->fvf = fvf;
    return kOk;
}

// Draws straight from the caller's memory. The checks run from arguments to scene, so a bad call
// fails even on a lost device, while a correct one on a lost device succeeds without drawing or
// being counted.
Result Device::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices,
                               uint32_t stride)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    impl->Record("DrawPrimitiveUP", {type, primitiveCount, stride});
    if (vertices == nullptr || primitiveCount == 0) return kErrInvalidCall;
    const uint32_t wantStride = (impl->fvf & kFvfTex1) != 0 ? 28 : 20;
    if (impl->fvf == 0 || stride != wantStride) return kErrInvalidCall;
    uint32_t count = 0;
    // Lists share no vertices, so two triangles need 6 vertices and two lines need 4.
    if (type == kPtTriangleList) count = primitiveCount * 3;
    else if (type == kPtLineList) count = primitiveCount * 2;
    else return kErrInvalidCall;
    if (!impl->inScene) return kErrInvalidCall;
    if (impl->Lost()) return kOk;
    ++impl->drawCalls;
    if (impl->OnContextThread()) impl->gl->Draw(type, count, vertices, stride);
    return kOk;
}

// Makes a texture with a single level; asking for 0 or 1 levels gives the same result. Render
// targets must be A8R8G8B8 in the default pool and other textures must be in the managed pool, so
// among textures only render targets can block a Reset.
Result Device::CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format,
                             uint32_t pool, Texture** texture, void*)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    impl->Record("CreateTexture", {w, h, levels, usage, format, pool});
    if (texture == nullptr) return kErrInvalidCall;
    *texture = nullptr;
    if (impl->ShouldFail("CreateTexture")) return kErrInvalidCall;
    const Caps& c = impl->caps;
    if (w == 0 || h == 0 || w > c.MaxTextureWidth || h > c.MaxTextureHeight || levels > 1) return kErrInvalidCall;
    // A power of two has a single bit set, so w & (w - 1) is 0: 256 & 255 gives 0 and passes,
    // while 300 & 299 gives 296 and is refused. The rule applies only when the caps ask for it.
    if ((c.TextureCaps & kTextureCapsPow2) != 0 && ((w & (w - 1)) != 0 || (h & (h - 1)) != 0))
        return kErrInvalidCall;
    if (format != kFmtA8R8G8B8 && format != kFmtDxt5) return kErrInvalidCall;
    const bool target = (usage & kUsageRenderTarget) != 0;
    if (target && (pool != kPoolDefault || format != kFmtA8R8G8B8)) return kErrInvalidCall;
    if (!target && pool != kPoolManaged) return kErrInvalidCall;
    if (format == kFmtDxt5 && (w % 4 != 0 || h % 4 != 0)) return kErrInvalidCall;
    auto* t = new Texture();
    // The level gets the texture as its container, which ties their reference counts together, and
    // usage bits other than the render target bit are dropped.
    t->level0 = impl->NewSurface(w, h, format, pool, usage & kUsageRenderTarget, t);
    *texture = t;
    return kOk;
}

Result Device::CreateDepthStencilSurface(uint32_t w, uint32_t h, uint32_t format, uint32_t multiSample,
                                         uint32_t, int32_t, Surface** surface, void*)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    impl->Record("CreateDepthStencilSurface", {w, h, format, multiSample});
    if (surface == nullptr) return kErrInvalidCall;
    *surface = nullptr;
    if (impl->ShouldFail("CreateDepthStencilSurface")) return kErrInvalidCall;
    // Only unsampled depth buffers are made. The result lives in the default pool, so it has to be
    // released before a Reset.
    if (w == 0 || h == 0 || (format != kFmtD16 && format != kFmtD24S8) || multiSample != 0) return kErrInvalidCall;
    *surface = impl->NewSurface(w, h, format, kPoolDefault, kUsageDepthStencil, nullptr);
    return kOk;
}

// Version 9 way to get a system-memory surface, the kind GetRenderTargetData copies into;
// CreateImageSurface is the version 8 counterpart. Such surfaces have memory in both forms and do
// not block a Reset.
Result Device::CreateOffscreenPlainSurface(uint32_t w, uint32_t h, uint32_t format, uint32_t pool,
                                           Surface** surface, void*)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    impl->Record("CreateOffscreenPlainSurface", {w, h, format, pool});
    if (surface == nullptr) return kErrInvalidCall;
    *surface = nullptr;
    if (impl->version != 9 || impl->ShouldFail("CreateOffscreenPlainSurface")) return kErrInvalidCall;
    if (w == 0 || h == 0 || format != kFmtA8R8G8B8 || pool != kPoolSystemMem) return kErrInvalidCall;
    *surface = impl->NewSurface(w, h, format, kPoolSystemMem, 0, nullptr);
    return kOk;
}

Result Device::CreateImageSurface(uint32_t w, uint32_t h, uint32_t format, Surface** surface)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    impl->Record("CreateImageSurface", {w, h, format});
    if (surface == nullptr) return kErrInvalidCall;
    *surface = nullptr;
    if (impl->version != 8 || impl->ShouldFail("CreateImageSurface")) return kErrInvalidCall;
    if (w == 0 || h == 0 || format != kFmtA8R8G8B8) return kErrInvalidCall;
    *surface = impl->NewSurface(w, h, format, kPoolSystemMem, 0, nullptr);
    return kOk;
}

Result Device::GetRenderTarget(uint32_t index, Surface** surface)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    impl->Record("GetRenderTarget", {index});
    // On success the caller receives a reference of its own and must release it. A target from a
    // texture forwards that reference to the texture.
    if (surface == nullptr || index != 0 || impl->ShouldFail("GetRenderTarget")) return kErrInvalidCall;
    *surface = impl->renderTarget;
    if (*surface == nullptr) return kErrNotAvailable;
    (*surface)->AddRef();
    return kOk;
}

Result Device::GetDepthStencilSurface(Surface** surface)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    impl->Record("GetDepthStencilSurface", {});
    if (surface == nullptr || impl->ShouldFail("GetDepthStencilSurface")) return kErrInvalidCall;
    *surface = impl->depthStencil;
    // A device without a depth buffer answers with nothing, successfully.
    if (*surface != nullptr) (*surface)->AddRef();
    return kOk;
}

// Version 9 form, which changes the target and leaves the depth buffer alone. Null is refused, so
// a target cannot be removed this way. The forced failure is tested last and is used up only by a
// call that is otherwise valid.
Result Device::SetRenderTarget(uint32_t index, Surface* surface)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    impl->Record("SetRenderTarget", {index, surface != nullptr ? surface->impl->serial : 0u});
    if (impl->version != 9 || index != 0 || surface == nullptr || !surface->impl->IsTarget() ||
        surface->impl->device != impl || impl->ShouldFail("SetRenderTarget"))
        return kErrInvalidCall;
    // Added before the old target is released, so choosing the current target again cannot destroy
    // it.
    surface->AddRef();
    if (impl->renderTarget != nullptr) impl->renderTarget->Release();
    impl->renderTarget = surface;
    // A new target shows all of itself.
    impl->viewport = Viewport{0, 0, surface->impl->width, surface->impl->height, 0.0f, 1.0f};
    return kOk;
}

Result Device::SetDepthStencilSurface(Surface* surface)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    impl->Record("SetDepthStencilSurface", {surface != nullptr ? surface->impl->serial : 0u});
    if (impl->version != 9 || impl->ShouldFail("SetDepthStencilSurface")) return kErrInvalidCall;
    // Null is allowed here and means no depth buffer, after which Clear with the depth flag fails.
    if (surface != nullptr && (!surface->impl->IsDepth() || surface->impl->device != impl)) return kErrInvalidCall;
    if (surface != nullptr) surface->AddRef();
    if (impl->depthStencil != nullptr) impl->depthStencil->Release();
    impl->depthStencil = surface;
    return kOk;
}

// Version 8 form, which sets both at once: a null depth surface removes the current depth buffer
// instead of keeping it. Both surfaces are checked before any count changes, so a refused call
// leaves the old pair in place.
Result Device::SetRenderTarget(Surface* surface, Surface* depthStencil)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    impl->Record("SetRenderTarget", {surface != nullptr ? surface->impl->serial : 0u,
                                     depthStencil != nullptr ? depthStencil->impl->serial : 0u});
    if (impl->version != 8 || surface == nullptr || !surface->impl->IsTarget() || surface->impl->device != impl ||
        impl->ShouldFail("SetRenderTarget"))
        return kErrInvalidCall;
    if (depthStencil != nullptr && (!depthStencil->impl->IsDepth() || depthStencil->impl->device != impl))
        return kErrInvalidCall;
    surface->AddRef();
    if (depthStencil != nullptr) depthStencil->AddRef();
    if (impl->renderTarget != nullptr) impl->renderTarget->Release();
    if (impl->depthStencil != nullptr) impl->depthStencil->Release();
    impl->renderTarget = surface;
    impl->depthStencil = depthStencil;
    impl->viewport = Viewport{0, 0, surface->impl->width, surface->impl->height, 0.0f, 1.0f};
    return kOk;
}

namespace {

// Copies a whole target into a memory surface of its size.
Result CopyTarget(Device::Impl& d, Surface* source, Surface* destination)
{
    if (source == nullptr || destination == nullptr) return kErrInvalidCall;
    Surface::Impl& s = *source->impl;
    Surface::Impl& t = *destination->impl;
    if (s.device != &d || t.device != &d || !s.IsTarget() || t.pool != kPoolSystemMem || s.width != t.width ||
        s.height != t.height || t.locked)
        return kErrInvalidCall;
    // A target has memory only in the headless form, where the copy is a plain one and works from
    // any thread.
    if (!s.memory.empty()) {
        std::memcpy(t.memory.data(), s.memory.data(), std::min(s.memory.size(), t.memory.size()));
        return kOk;
    }
    // In the real form the pixels must be read through GL, which only the context thread may do.
    if (!d.OnContextThread()) return kErrInvalidCall;
    auto* out = reinterpret_cast<uint32_t*>(t.memory.data());
    return d.gl->ReadTarget(&s, 0, 0, static_cast<int>(s.width), static_cast<int>(s.height), out) ? kOk
                                                                                                  : kErrInvalidCall;
}

}  // namespace

Result Device::GetRenderTargetData(Surface* target, Surface* destination)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    impl->Record("GetRenderTargetData", {target != nullptr ? target->impl->serial : 0u,
                                         destination != nullptr ? destination->impl->serial : 0u});
    // The version test comes first, so a call on a version 8 device does not use up a forced
    // failure.
    if (impl->version != 9 || impl->ShouldFail("GetRenderTargetData")) return kErrInvalidCall;
    return CopyTarget(*impl, target, destination);
}

// Version 8 counterpart of GetRenderTargetData. A rectangle pointer with a count of 0 is accepted
// as a whole copy, while any destination point is refused.
Result Device::CopyRects(Surface* source, const Rect* rects, uint32_t count, Surface* destination,
                         const void* points)
{
    std::lock_guard<std::recursive_mutex> guard(impl->mutex);
    impl->Record("CopyRects", {source != nullptr ? source->impl->serial : 0u, count,
                               destination != nullptr ? destination->impl->serial : 0u});
    if (impl->version != 8 || impl->ShouldFail("CopyRects")) return kErrInvalidCall;
    // Whole surfaces only: no rectangles, no points.
    if ((rects != nullptr && count != 0) || points != nullptr) return kErrInvalidCall;
    return CopyTarget(*impl, source, destination);
}

}  // namespace Platform::D3D
