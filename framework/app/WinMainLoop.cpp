#include "framework/app/WinMainLoop.h"

#include <algorithm>

#include "framework/app/CursorManager.h"
#include "framework/app/IApplication.h"
#include "framework/app/InputManager.h"
#include "framework/app/LarkAppBase.h"
#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "framework/audio/SoundManager.h"
#include "framework/data/ProfileManager.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Renderer.h"
#include "framework/resources/ResourceManager.h"
#include "Renderer/Renderer/OpenGl/GlRenderer.h"
#include "framework/data/DataProblems.h"
#include "platform/Platform.h"
#include "platform/window/Icon.h"


namespace Lark {

namespace {

WinMainLoop* g_mainLoop = nullptr;

constexpr uintptr_t kTimerId = 100;
constexpr uint32_t kTimerPeriod = 1000;
// The largest window corner kept from the settings, either way.
constexpr int kMaxCorner = 0x7FFF;
constexpr char kWindowFailedText[] = "The game window could not be opened.";
// A backdrop younger than this is not copied again.
constexpr uint32_t kBackdropMaxAge = 15000;

// Time of the last backdrop copy (services' clock).
uint32_t g_lastBackdropCapture = 0;

void LogicalSize(int& w, int& h)
{
    w = 1024;
    h = 768;
    if (auto zoom = GetZoomManager()) zoom->GetLogicalSize(w, h);
}

void StoreWindowInServices(Platform::Window* window)
{
    if (auto* services = dynamic_cast<WinServices*>(GetOSServices().get())) services->SetWindow(window);
}

// The application's icon: "#" and a resource number (there are no icon
// resources here, so the default icon stays) or the path of an icon file,
// relative to the working folder. A file that cannot be used leaves the
// default icon too.
void ApplyWindowIcon(IApplication* app, Platform::Window* window)
{
    const std::string icon = app->GetIconResource();
    if (icon.empty() || icon[0] == '#') return;
    Platform::IconPicture picture;
    std::string error;
    if (!Platform::LoadIconFile(icon, picture, error)) {
        ReportDataProblem("window icon \"%s\" not used: %s", icon.c_str(), error.c_str());
        return;
    }
    Platform::SetWindowIcon(window, picture);
}

}  // namespace

// ------------------------------------------------------------- settings

bool MainLoopSettings::ReadInt(const std::string& key, int& value, int defaultValue)
{
    auto profiles = GetProfileManager();
    if (!profiles) {
        value = defaultValue;
        return false;
    }
    return profiles->GetConfigInt(key, value, defaultValue);
}

void MainLoopSettings::WriteInt(const std::string& key, int value)
{
    if (auto profiles = GetProfileManager()) profiles->SetConfigInt(key, value);
}

void MainLoopSettings::Save()
{
    if (auto profiles = GetProfileManager()) profiles->SaveGlobalProfile();
}

bool MainLoopSettings::Available() { return GetProfileManager() != nullptr; }

// ------------------------------------------------------------ main loop

WinMainLoop* GetWinMainLoop() { return g_mainLoop; }

WinMainLoop::WinMainLoop() : settings(std::make_shared<MainLoopSettings>())
{
    g_mainLoop = this;
    // The renderer is chosen after the main loop exists; the OpenGL one
    // draws into this loop's window. A maker a test installed stays.
    if (GetGlRendererFactory() == nullptr) SetGlRendererFactory(&CreateGlWinRenderer);
}

WinMainLoop::~WinMainLoop()
{
    EndLoadHold();
    queue.clear();
    application.reset();
    cursorManager.reset();
    inputManager.reset();
    if (instanceLock != nullptr) Platform::ReleaseInstanceLock(instanceLock);
    if (window != nullptr) Platform::DestroyWindow(window);
    if (g_mainLoop == this) g_mainLoop = nullptr;
}

std::string WinMainLoop::InstanceFolder()
{
    if (!instanceFolder.empty()) return instanceFolder;
    auto app = GetApplication();
    std::string folder = Platform::GetUserDataFolder();
    if (app) folder.append("/").append(app->GetCompanyName()).append("/").append(app->GetProductName());
    return folder;
}

bool WinMainLoop::Init()
{
    auto app = GetApplication();
    if (!app) return false;

    // Hand-edited settings are brought into range: a screen mode other
    // than 0 (windowed) or 1 (fullscreen) counts as missing, and a corner
    // beyond what any screen has would overflow the placement arithmetic.
    int mode = 1;
    if (settings->ReadInt("ScreenMode", mode, 1) && (mode == 0 || mode == 1)) windowed = mode == 0;
    else windowed = !app->DefaultsToFullscreen();
    settings->ReadInt("PreferredX", preferredX, -1);
    settings->ReadInt("PreferredY", preferredY, -1);
    preferredX = std::clamp(preferredX, -kMaxCorner, kMaxCorner);
    preferredY = std::clamp(preferredY, -kMaxCorner, kMaxCorner);
    settingsRead = true;

    Platform::GetScreenSize(screenWidth, screenHeight);

    // One running instance: a second one wakes the first and ends through
    // the normal shutdown, without a window and without saving anything.
    instanceName = "Notify" + app->GetProductName();
    std::replace(instanceName.begin(), instanceName.end(), '/', '_');
    registeredMessage = Platform::RegisterWindowMessage(instanceName);
    bool alreadyRunning = false;
    instanceLock = Platform::AcquireInstanceLock(InstanceFolder(), instanceName, alreadyRunning);
    if (alreadyRunning && SignalOtherInstance()) {
        secondInstance = true;
        app->RequestQuit();
        return false;
    }

    forcedFullscreen = MustRunFullscreen();
    if (!forcedFullscreen && windowed) {
        windowed = true;
        app->SetFullscreenAllowed(true);
        app->SetWindowedAllowed(true);
        app->SetFullscreenRequested(false);
    } else {
        windowed = false;
        app->SetFullscreenAllowed(true);
        app->SetWindowedAllowed(!forcedFullscreen);
        app->SetFullscreenRequested(true);
    }

    app->PrepareData();
    if (app->IsQuitting()) {
        // The data could not be made ready (the box has said so): no
        // window, and the settings stay as they were.
        startAborted = true;
        return false;
    }
    CreateOrRestyleWindow();
    if (window == nullptr) {
        // Without a window nothing can be shown and nothing can ask to
        // close: the run ends at once as a failed start, and the settings
        // stay as they were.
        startAborted = true;
        if (auto* base = dynamic_cast<LarkAppBase*>(app.get())) {
            base->FailStartUp(kWindowFailedText, "ERROR");
        } else {
            ShowMessageBox(nullptr, kWindowFailedText, "ERROR", kMessageBoxOk | kMessageBoxIconError);
            app->RequestQuit();
        }
        return false;
    }
    ApplyWindowIcon(app.get(), window);
    AttachRenderer();
    auto renderer = GetRenderer();
    if (renderer) renderer->SetVSync(true);

    auto zoom = GetZoomManager();
    const int logicalW = app->GetLogicalWidth();
    const int logicalH = app->GetLogicalHeight();
    if (zoom) {
        zoom->SetLogicalSize(logicalW, logicalH);
        zoom->SetCenter(logicalW / 2.0f, logicalH / 2.0f);
        zoom->SetZoom(0);
    }
    int w = screenWidth;
    int h = screenHeight;
    if (windowed) LogicalSize(w, h);
    if (zoom) zoom->SetWindowSize(w, h, !windowed);
    if (renderer) {
        renderer->SetViewport(0, 0, w, h);
        renderer->SetFullscreen(!windowed, w, h);
    }
    if (zoom) zoom->Reset();

    auto input = GetInputManager();
    if (zoom && input) input->AddListener(std::make_shared<WinZoomInputListener>(zoom.get()));

    StoreWindowInServices(window);
    Platform::SetForegroundWindow(window);

    if (auto sound = GetSoundManager()) sound->Init();

    // The window, then the loading screen, then the loads: groups queued
    // from here on load once the first frame has been shown.
    holdingLoads = true;
    HoldResourceLoads(true);
    app->Init();
    ShowMainWindow();

    application = app;
    cursorManager = GetCursorManager();
    inputManager = input;
    // Only the Direct3D renderers lose their picture when the window is
    // uncovered while no frame is drawn.
    const int kind = renderer ? renderer->GetRendererKind() : kRendererNull;
    backdropEnabled = kind == kRendererDirect3D || kind == 2;
    return true;
}

bool WinMainLoop::SignalOtherInstance()
{
    auto app = GetApplication();
    if (!app || !app->IsSingleInstance()) return false;
    if (registeredMessage != 0) Platform::SignalInstance(InstanceFolder(), instanceName);
    return true;
}

void WinMainLoop::ActivateFromOtherInstance(Platform::WParam wParam)
{
    if (wParam != 0 || window == nullptr) return;
    if (Platform::GetWindowPlacement(window).minimised) Platform::RestoreWindow(window);
    Platform::SetForegroundWindow(window);
}

bool WinMainLoop::MustRunFullscreen()
{
    const Platform::Rect work = Platform::GetWorkArea();
    int outerW = 1024;
    int outerH = 768;
    LogicalSize(outerW, outerH);
    Platform::AdjustWindowSize(outerW, outerH);
    const bool fits = work.right > outerW && work.bottom > outerH;
    auto app = GetApplication();
    const int logicalW = app ? app->GetLogicalWidth() : 1024;
    const int logicalH = app ? app->GetLogicalHeight() : 768;
    const bool tooSmall = logicalW >= screenWidth || logicalH >= screenHeight;
    return tooSmall || !fits;
}

void WinMainLoop::ComputeWindowedPosition(const Platform::Rect& work, int outerW, int outerH,
                                          int prefX, int prefY, int& x, int& y)
{
    if (prefX == -1) {
        x = work.left + (work.Width() - outerW) / 2;
        y = work.top + static_cast<int>(0.382 * (work.Height() - outerH));
        return;
    }
    x = std::max(prefX, work.left + 4);
    y = std::max(prefY, work.top + 4);
    if (x + outerW >= work.right - 4) x = work.right - 4 - outerW;
    if (y + outerH >= work.bottom - 4) y = work.bottom - 4 - outerH;
}

void WinMainLoop::CreateOrRestyleWindow()
{
    auto app = GetApplication();
    const std::string title = app ? Platform::WideToUtf8Text(app->GetWindowTitle()) : std::string();
    if (windowed) {
        int outerW = 1024;
        int outerH = 768;
        LogicalSize(outerW, outerH);
        Platform::AdjustWindowSize(outerW, outerH);
        int x = 0;
        int y = 0;
        ComputeWindowedPosition(Platform::GetWorkArea(), outerW, outerH, preferredX, preferredY, x, y);
        if (window == nullptr) {
            window = Platform::CreateMainWindow(title, Platform::WindowStyle::Windowed, x, y, outerW,
                                                outerH, MainWindowProc);
            StoreWindowInServices(window);
        } else {
            // Restyled in place: hiding the window would cost it the focus
            // on most desktops.
            restyling = true;
            Platform::SetWindowStyle(window, Platform::WindowStyle::Windowed);
            Platform::MoveWindow(window, x, y, outerW, outerH);
            restyling = false;
        }
    } else {
        if (window == nullptr) {
            window = Platform::CreateMainWindow(title, Platform::WindowStyle::Windowed, 0, 0, 0, 0,
                                                MainWindowProc);
            StoreWindowInServices(window);
        }
        restyling = true;
        Platform::SetWindowStyle(window, Platform::WindowStyle::Fullscreen);
        restyling = false;
    }
    if (window == nullptr) return;
    Platform::ShowWindow(window, true);
    active = Platform::GetActiveWindow() == window;
    if (app) app->SetActive(active);
    minimisedNow = false;
    minimised = false;
    if (app) app->OnWindowModeChanged(!windowed);
    Platform::SetTimer(window, kTimerId, kTimerPeriod);
}

void WinMainLoop::AttachRenderer()
{
    auto app = GetApplication();
    if (!GetRenderer() || !app) return;
    OsWinData data;
    data.window = window;
    // A renderer that cannot start on this window gives way to the next one
    // of the automatic order; the null renderer always starts.
    InitRendererWithFallback(&data, app->GetLogicalWidth(), app->GetLogicalHeight());
}

void WinMainLoop::ShowMainWindow()
{
    auto app = GetApplication();
    Platform::ShowWindow(window, true);
    if (app && app->ShouldActivateWindow()) Platform::SetForegroundWindow(window);
}

void WinMainLoop::SetWindowed(bool requested)
{
    if (forcedFullscreen) requested = false;
    if (requested == windowed) return;
    windowed = requested;
    auto zoom = GetZoomManager();
    auto renderer = GetRenderer();
    if (windowed) {
        int w = 1024;
        int h = 768;
        LogicalSize(w, h);
        if (zoom) zoom->SetWindowSize(w, h, false);
        if (renderer) {
            renderer->SetViewport(0, 0, w, h);
            renderer->SetFullscreen(false, w, h);
        }
        CreateOrRestyleWindow();
    } else {
        CreateOrRestyleWindow();
        if (zoom) zoom->SetWindowSize(screenWidth, screenHeight, true);
        if (renderer) {
            renderer->SetViewport(0, 0, screenWidth, screenHeight);
            renderer->SetFullscreen(true, screenWidth, screenHeight);
        }
    }
    if (zoom) zoom->Update();
    ShowMainWindow();
    if (auto input = GetInputManager()) input->ResetInput();
}

void WinMainLoop::Run()
{
    auto app = GetApplication();
    if (!app || secondInstance || startAborted) return;
    while (!app->IsQuitting()) {
        if (windowed && app->WantsFullscreen()) SetWindowed(false);
        if (!windowed && !app->WantsFullscreen()) SetWindowed(true);
        if (app->IsLoadingResources()) Platform::Sleep(2);
        PumpMessages();
    }
}

bool WinMainLoop::PumpMessages()
{
    Platform::Message message;
    while (Platform::PeekMessage(message)) Platform::DispatchMessage(message);
    ProcessQueuedMessages(false);
    auto app = GetApplication();
    // A quit handled just now (a close request) ends the run: no frame, and
    // so no load a frame's update would start, comes after it.
    if (app && app->IsQuitting()) return true;
    if (monitorPowerOff || !active || minimisedNow) {
        // Frames may not come now: the loads do not wait for one.
        EndLoadHold();
        // Frames of no time after the focus was lost, while the window can
        // still be seen, until the screens opened then have taken their
        // places; then nothing until it is active again.
        if (frameOwed && app && !monitorPowerOff && !minimisedNow) {
            frameOwed = app->UpdateWithoutTime();
            app->DrawFrame();
        }
        Platform::Sleep(1);
        return true;
    }
    frameOwed = false;
    if (!app) return true;
    float frameTime = 0.0f;
    if (app->IsRunning()) {
        if (auto input = GetInputManager()) input->Poll();
        frameTime = app->ComputeFrameTime();
    }
    if (auto cursors = GetCursorManager()) cursors->AdvanceTime(frameTime);
    app->DrawFrame();
    EndLoadHold();
    // No more frames than a display shows, also where the swap does not
    // wait for the display (no vertical sync granted, or no display).
    pacer.Wait();
    return true;
}

void WinMainLoop::EndLoadHold()
{
    if (!holdingLoads) return;
    holdingLoads = false;
    HoldResourceLoads(false);
}

void WinMainLoop::EnqueueMessage(const QueuedMessage& message)
{
    if (!queue.empty()) {
        const QueuedMessage& newest = queue.back();
        if (newest.message == Platform::WM_CLOSE) return;
        if (message.message == Platform::WM_TIMER && newest.message == Platform::WM_TIMER) return;
    }
    queue.push_back(message);
}

bool WinMainLoop::ProcessQueuedMessages(bool onlyOne)
{
    auto app = GetApplication();
    while (!queue.empty()) {
        const QueuedMessage m = queue.front();
        queue.pop_front();
        switch (m.message) {
            case Platform::WM_MOVE:
                if (m.window == window && windowed) {
                    const Platform::Placement p = Platform::GetWindowPlacement(window);
                    if (p.shownNormal) {
                        preferredX = p.normal.left;
                        preferredY = p.normal.top;
                    }
                }
                break;
            case Platform::WM_SIZE:
                if (m.window == window) {
                    const bool m2 = m.wParam == Platform::SIZE_MINIMIZED;
                    if (m2 != minimised) {
                        minimised = m2;
                        if (app) app->SetMinimised(m2);
                    }
                }
                break;
            case Platform::WM_CLOSE:
                if (m.window == window && app) app->CloseRequested();
                break;
            case Platform::WM_DISPLAYCHANGE: {
                const int w = Platform::LowWord(static_cast<uintptr_t>(m.lParam));
                const int h = Platform::HighWord(static_cast<uintptr_t>(m.lParam));
                if (!windowed && (w != screenWidth || h != screenHeight)) {
                    forcedFullscreen = false;
                    SetWindowed(true);
                    // The check below looks at the new screen.
                    screenWidth = w;
                    screenHeight = h;
                    forcedFullscreen = MustRunFullscreen();
                }
                screenWidth = w;
                screenHeight = h;
                break;
            }
            case Platform::WM_TIMER:
                if (app) app->OnTimer();
                break;
            default: break;
        }
        if (onlyOne) break;
    }
    return !queue.empty();
}

std::shared_ptr<Image> WinMainLoop::BackTarget()
{
    if (backTargetSource) return backTargetSource();
    auto* base = dynamic_cast<LarkAppBase*>(GetApplication().get());
    return base != nullptr ? base->GetBackTarget() : nullptr;
}

void WinMainLoop::CaptureBackdrop()
{
    if (!backdropEnabled) return;
    const uint32_t now = NowMs();
    std::shared_ptr<Image> target = BackTarget();
    auto renderer = GetRenderer();
    if (!target || !renderer) return;
    const int w = target->GetWidthInt();
    const int h = target->GetHeightInt();
    if (w <= 0 || h <= 0 || w % 4 != 0) return;
    g_lastBackdropCapture = now;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (!target->ReadRect(0, 0, w, h, pixels.data())) return;
    std::shared_ptr<Image> copy = renderer->CreateImage();
    if (!copy || !copy->CreateFromPixels(w, h, pixels.data())) return;
    backdrop = std::move(copy);
    backdropWidth = w;
    backdropHeight = h;
    PaintBackdropNow();
}

void WinMainLoop::RefreshBackdropIfStale()
{
    if (!backdropEnabled || !BackTarget()) return;
    if (NowMs() - g_lastBackdropCapture >= kBackdropMaxAge) CaptureBackdrop();
}

Platform::Rect WinMainLoop::BackdropRect(int cw, int ch, int bw, int bh)
{
    const float sx = static_cast<float>(cw) / static_cast<float>(bw);
    const float sy = static_cast<float>(ch) / static_cast<float>(bh);
    if (sx > sy) {
        const int w = static_cast<int>(static_cast<float>(bw) * sy);
        const int x = (cw - w) / 2;
        return Platform::Rect{x, 0, x + w, ch};
    }
    const int h = static_cast<int>(static_cast<float>(bh) * sx);
    const int y = (ch - h) / 2;
    return Platform::Rect{0, y, cw, y + h};
}

bool WinMainLoop::PaintBackdropNow()
{
    auto renderer = GetRenderer();
    if (!backdropEnabled || !backdrop || windowed || window == nullptr || !renderer) return false;
    const Platform::Rect client = Platform::GetClientRect(window);
    const int cw = client.Width();
    const int ch = client.Height();
    if (cw <= 0 || ch <= 0) return false;
    const Platform::Rect r = BackdropRect(cw, ch, backdropWidth, backdropHeight);
    // Drawn in screen pixels on black, as a frame of its own; the zoom and
    // the clear colour of the game are left as they were.
    const LarkVector2 scale = renderer->GetViewScale();
    const uint32_t clear = renderer->GetClearColor();
    renderer->SetViewScale(1.0f, 1.0f);
    renderer->SetClearColor(0xFF000000u);
    bool painted = renderer->BeginFrame();
    if (painted) {
        ImageDrawParams params;
        params.flags = kDrawWidth | kDrawHeight | kDrawAlphaBlend;
        params.width = static_cast<float>(r.Width());
        params.height = static_cast<float>(r.Height());
        params.alphaBlend = 0;
        renderer->DrawImage(backdrop.get(), static_cast<float>(r.left), static_cast<float>(r.top), &params);
    }
    painted = renderer->EndFrame() && painted;
    renderer->SetClearColor(clear);
    renderer->SetViewScale(scale.x, scale.y);
    return painted;
}

void WinMainLoop::OnWindowExposed()
{
    if (!DrawsFrames()) PaintBackdropNow();
}

void WinMainLoop::Shutdown()
{
    EndLoadHold();
    if (instanceLock != nullptr) {
        Platform::ReleaseInstanceLock(instanceLock);
        instanceLock = nullptr;
    }
    application.reset();
    cursorManager.reset();
    inputManager.reset();
    if (window != nullptr) {
        Platform::ShowWindow(window, false);
        Platform::DestroyWindow(window);
        window = nullptr;
        StoreWindowInServices(nullptr);
    }
    SaveAtEnd();
}

bool WinMainLoop::WritesSettings()
{
    // Only a run that read the window settings and used them writes them
    // back: a run that never started its window (refused arguments, no
    // window to be had) or a second instance would overwrite the player's
    // choice with defaults. A start that failed stores nothing.
    auto* base = dynamic_cast<LarkAppBase*>(GetApplication().get());
    const bool startFailed = base != nullptr && base->HasStartUpFailed();
    return settingsRead && !secondInstance && !startAborted && !startFailed && settings->Available();
}

void WinMainLoop::WriteSettings(bool fullscreen)
{
    settings->WriteInt("ScreenMode", fullscreen ? 1 : 0);
    settings->WriteInt("PreferredX", preferredX);
    settings->WriteInt("PreferredY", preferredY);
}

void WinMainLoop::KeepWindowSettings()
{
    if (!WritesSettings()) return;
    auto app = GetApplication();
    WriteSettings(app ? app->WantsFullscreen() || forcedFullscreen : !windowed);
}

void WinMainLoop::SaveAtEnd()
{
    if (!WritesSettings()) return;
    WriteSettings(!windowed);
    settings->Save();
}

}  // namespace Lark
