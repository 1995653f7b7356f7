/*
 * Carries the application from start to end: the constructor makes the widget manager and the
 * graphics host, Init prepares the drawing target and the first screen, ComputeFrameTime and
 * DrawFrame make each frame, and Shutdown saves and takes things down. ComputeFrameTime turns the
 * clock into a limited, scaled step for Update, which goes beyond the screen changes only in the
 * foreground. The foreground state follows from the active and minimised flags, and its changes
 * drive muting, widget focus and input. Drawing goes either through a back render target of the
 * logical size or straight to the window.
 */
#include "framework/app/LarkAppBase.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

#include "framework/app/CursorManager.h"
#include "framework/app/IMainLoop.h"
#include "framework/app/InputManager.h"
#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "framework/audio/MusicInterface.h"
#include "framework/audio/SoundManager.h"
#include "framework/data/FileSystem.h"
#include "framework/data/Maths.h"
#include "framework/data/ProfileManager.h"
#include "framework/data/PropertiesParser.h"
#include "framework/data/Random.h"
#include "framework/data/StringUtils.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/GuiGraphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/imagelib/ImageLib.h"
#include "framework/scene/TapEffect.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/Platform.h"
#include "platform/window/Window.h"

namespace Lark {

LarkAppBase* AppInstance = nullptr;
std::shared_ptr<ResourceManager> SharedResourceManager;

namespace {

// Drawing finds the renderer and the logical size through the application.
class AppGraphicsHost : public GraphicsHost {
public:
    explicit AppGraphicsHost(LarkAppBase* app) : app(app) {}
    Renderer* GetRendererPtr() override { return app->GetRendererPtr(); }
    int GetScreenWidth() override { return app->GetLogicalWidth(); }
    int GetScreenHeight() override { return app->GetLogicalHeight(); }

private:
    LarkAppBase* app;
};

// The previous reading of the millisecond clock; the first frame is 0 long.
bool g_haveFrameClock = false;
uint32_t g_previousFrameClock = 0;

std::unique_ptr<AppGraphicsHost>& Host() {
    static std::unique_ptr<AppGraphicsHost> host;
    return host;
}

// Shows the source rectangle S of the logical area in the destination
// rectangle D of the window: view scale and a whole-pixel world translation.
void SetZoomedView(Renderer* renderer, const ZoomRect& S, const ZoomRect& D) {
    // An empty source side gets scale 1 instead of a division by zero.
    float sx = S.width != 0 ? static_cast<float>(D.width / S.width) : 1.0f;
    float sy = S.height != 0 ? static_cast<float>(D.height / S.height) : 1.0f;
    renderer->SetViewScale(sx, sy);
    // The translation is in window pixels: it brings the scaled corner of S to the corner of D.
    // With S at the origin and D.x = 128.6 it is trunc(129.1) = 129.
    Matrix4 world = MakeTranslationMatrix4(std::trunc(static_cast<float>(-S.x * sx + D.x) + 0.5f),
                                           std::trunc(static_cast<float>(-S.y * sy + D.y) + 0.5f), 0.0f);
    renderer->SetWorld(&world);
}

// A new instance of the sound with its pan and volume when given, playing
// and releasing itself at its end; empty when there is no such sound.
std::shared_ptr<SoundInstance> StartSound(int soundId, const int* pan, const float* volume, bool loop) {
    std::shared_ptr<SoundManager> sounds = GetSoundManager();
    std::shared_ptr<SoundInstance> instance = sounds ? sounds->GetSoundInstance(soundId) : nullptr;
    if (!instance) return nullptr;
    // Pan and volume are set before Play, so that the sound does not start with other values; a
    // null pointer leaves what the instance has.
    if (pan) instance->SetPan(*pan);
    if (volume) instance->SetVolume(*volume);
    instance->Play(loop, true);
    return instance;
}

}  // namespace

LarkAppBase::LarkAppBase() {
    AppInstance = this;
    // Decided once, here: the touch mode has to be set before the application is made, or there is
    // no tap effect for its whole life.
    if (std::shared_ptr<InputManager> input = GetInputManager(); input && input->IsTouchActive())
        tapEffect = std::make_shared<TapEffect>();
    widgetManager = std::make_shared<WidgetManager>(this);
    resourceManager = GetResourceManager();
    SharedResourceManager = resourceManager;
    Host() = std::make_unique<AppGraphicsHost>(this);
    SetGraphicsHost(Host().get());
    // The lookup captures this application, which is why the destructor removes it before anything
    // else.
    SetPropertyLookup([this](const std::string& name) -> std::optional<std::wstring> {
        std::wstring text;
        if (FindString(name, text)) return text;
        return std::nullopt;
    });
}

LarkAppBase::~LarkAppBase() {
    SetPropertyLookup(nullptr);
    // A host that someone else has installed meanwhile is left in place; ours must not stay
    // reachable once it is destroyed.
    if (GetGraphicsHost() == Host().get()) SetGraphicsHost(nullptr);
    Host().reset();
    // Shutdown may have emptied some of these already; resetting an empty pointer does nothing, so
    // the destructor works with or without it.
    resourceManager.reset();
    widgetManager.reset();
    tapEffect.reset();
    backRenderTarget.reset();
    if (AppInstance == this) AppInstance = nullptr;
}

std::shared_ptr<IZoomManager> LarkAppBase::CreateZoomManager() { return std::make_shared<WinZoomManager>(); }

Renderer* LarkAppBase::GetRendererPtr() {
    System* system = GetSystem();
    return system ? system->renderer.get() : nullptr;
}

// ------------------------------------------------------------------ Init

void LarkAppBase::Init() {
    Renderer* renderer = GetRendererPtr();
    // From here on the flag tells what is really used: a wish for the target is dropped when there
    // is no renderer or it cannot draw into images.
    useBackRenderTarget = useBackRenderTarget && renderer && renderer->SupportsRenderTargets();
    if (useBackRenderTarget) {
        std::shared_ptr<Image> target = renderer->CreateImage();
        if (!target || !target->Create(logicalWidth, logicalHeight)) {
            // The program must not go on without the back render target once
            // the renderer claimed to support it.
            FailStartUp("create back render target failed");
            return;
        }
        backRenderTarget = target;
    } else if (renderer) {
        // Without the target the widgets are drawn straight to the window at the zoom's scale, so
        // their images are the ones that get stretched.
        renderer->SetForceLinearFilter(true);
    }
    StartUp();
    if (startUpFailed) return;
    LoadResourceManifests();
    if (startUpFailed) return;
    // Nothing is stored before this point: a start that failed leaves the
    // settings and the profiles as they were. What the start stores is
    // written once, file by file.
    {
        ProfileSaveBatch saves(GetProfileManager());
        MarkRunInProgress();
        OnStartUpSucceeded();
    }
    LoadStartupResources();
    ShowFirstScreen();
}

void LarkAppBase::StartUp() {
    // Recorded first, because RequestQuit and IsQuitPending compare threads with it; 0 means that
    // it is not known yet.
    mainThreadId = Platform::CurrentThreadId();
    if (quit.load()) return;
    LoadSettings();
    if (!commandLineRead) ReadCommandLine();
    RandomSeed(NowMs());
    IntRect area{0, 0, logicalWidth, logicalHeight};
    widgetManager->SetScreenArea(area, area);
    // These hand the application's own volume fields, after LoadSettings has run, to the sound and
    // music managers.
    SetSfxVolume(sfxVolume);
    SetMusicVolume(musicVolume);
    SetMasterVolume(masterVolume);
    if (std::shared_ptr<InputManager> input = GetInputManager()) {
        // Listeners hear events in the order they are added: the widgets first, then the
        // application's shortcuts, then the tap effect.
        input->AddListener(std::make_shared<WidgManInputListener>(widgetManager));
        auto keys = std::make_shared<LarkAppInputListener>(this);
        // Kept so that IsDebugModeEnabled can ask this listener later.
        appListener = keys;
        input->AddListener(keys);
        if (tapEffect) input->AddListener(tapEffect);
    }
    widgetManager->SetScreenArea(area, area);
}

void LarkAppBase::Shutdown() {
    ShutdownScreens();
    // The loader has to be finished before the resource managers are let go further down, as it
    // may still be working for them.
    WaitForResourceLoader();
    backRenderTarget.reset();
    OnShuttingDown();
    if (std::shared_ptr<MusicInterface> music = GetMusicInterface()) music->StopAllMusic();
    SaveAtEnd();
    // Objects still queued are deleted while the resource and widget managers exist, since their
    // destructors may need them.
    RunDeferredDeletes();
    SharedResourceManager.reset();
    resourceManager.reset();
    widgetManager.reset();
}

// ------------------------------------------------------------ frame step

float LarkAppBase::ComputeFrameTime() {
    uint32_t now = NowMs();
    if (!g_haveFrameClock) {
        g_haveFrameClock = true;
        g_previousFrameClock = now;
    }
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 gives 0x20,
    // that is 32 ms.
    uint32_t elapsed = now - g_previousFrameClock;
    g_previousFrameClock = now;
    float t = static_cast<float>(elapsed) * 0.001f;
    // The frame rate counts real time, so the step is added before it is limited or scaled.
    // Subtracting 1 rather than clearing keeps the remainder: 0.99 + 0.03 leaves 0.02 for the next
    // second.
    secondAccumulator += t;
    if (secondAccumulator >= 1.0f) {
        secondAccumulator -= 1.0f;
        framesPerSecond = framesThisSecond;
        framesThisSecond = 0;
    }
    lastFrameTime = t;
    // A long stall must not make the game jump: after 2 s the step is 0.1 s. The time scale comes
    // afterwards, so at scale 2 the step can still reach 0.2 s.
    if (t > 0.1f) t = 0.1f;
    t *= timeScale;
    if (active) Update(t);
    // Also runs while the application is inactive, unlike Update, so that the view rectangles stay
    // current for drawing.
    if (std::shared_ptr<IZoomManager> zoom = GetZoomManager()) zoom->Update();
    return t;
}

bool LarkAppBase::UpdateWithoutTime() {
    Update(0.0f);
    return !deferred.empty() || IsLoadingResources();
}

void LarkAppBase::Update(float seconds) {
    // Comes before the foreground test, so that screens can still open and close in the
    // background; UpdateWithoutTime relies on this.
    ScreenManager::Update(seconds);
    if (!foreground) return;
    TellEndedLinkFailures();
    if (widgetManager) {
        widgetManager->UpdateFrame();
        widgetManager->UpdateFrameElapsed(seconds);
    }
    if (tapEffect) tapEffect->Update(seconds);
    if (std::shared_ptr<MusicInterface> music = GetMusicInterface()) music->Update(seconds);
    if (std::shared_ptr<SoundManager> sounds = GetSoundManager()) sounds->Update(seconds);
}

void LarkAppBase::DrawFrame() {
    // The drawing target is cleared for every frame, so a widget left out as unchanged would be
    // missing from the picture.
    if (widgetManager) widgetManager->MarkAllDirty();
    DrawScreen();
    // Runs after the drawing, so that an object given to DeferDelete during the update or the
    // drawing is not destroyed while still in use.
    RunDeferredDeletes();
    // The loads queued at start-up wait for the first frame, the loading
    // screen, to be shown; whoever draws the frames, this is it.
    if (!firstFrameDrawn) {
        firstFrameDrawn = true;
        HoldResourceLoads(false);
    }
}

void LarkAppBase::DrawScreen() {
    Renderer* renderer = GetRendererPtr();
    if (!renderer || !widgetManager) return;
    Graphics g;
    GuiGraphics* gui = GetGuiGraphics(g);
    if (gui) gui->ClearCommands();
    renderer->SetViewScale(1.0f, 1.0f);
    renderer->SetClearColor(0xFF000000u);
    renderer->SetBlendEnabled(true);
    renderer->ResetFrameStats();

    std::shared_ptr<IZoomManager> zoom = GetZoomManager();
    // Without a zoom manager the three rectangles are the whole logical area, which gives scale 1
    // and no offset.
    ZoomRect S(0, 0, logicalWidth, logicalHeight);
    ZoomRect D = S;
    ZoomRect V = S;
    if (zoom) {
        S = zoom->GetViewRect();
        D = zoom->GetScreenRect();
        V = zoom->GetOutputRect();
    }

    // Two passes: the widgets are drawn unzoomed into the target, then its part S is stretched
    // over D in the window. The zoom is thus applied to the finished picture.
    if (backRenderTarget) {
        renderer->SetRenderTarget(backRenderTarget.get());
        renderer->BeginFrame();
        renderer->ClearColorBuffer();
        widgetManager->DrawScreen();
        if (gui) gui->Flush();
        renderer->EndFrame();
        renderer->SetRenderTarget(nullptr);
        renderer->BeginFrame();
        renderer->SetMinFilter(kFilterLinear);
        renderer->SetMagFilter(kFilterLinear);
        ImageDrawParams params;
        params.flags = kDrawWidth | kDrawHeight | kDrawSrcPixels | kDrawAlphaBlend;
        params.width = static_cast<float>(D.width);
        params.height = static_cast<float>(D.height);
        params.srcX = static_cast<float>(S.x);
        params.srcY = static_cast<float>(S.y);
        params.srcW = static_cast<float>(S.width);
        params.srcH = static_cast<float>(S.height);
        params.alphaBlend = 0;
        renderer->DrawImage(backRenderTarget.get(), static_cast<float>(D.x), static_cast<float>(D.y), &params);
    } else {
        renderer->SetRenderTarget(nullptr);
        renderer->BeginFrame();
        renderer->ClearColorBuffer();
        renderer->ClearDepthBuffer();
        SetZoomedView(renderer, S, D);
        widgetManager->DrawScreen();
        // The zoom is taken back before the collected GUI commands are flushed, because they get
        // their own viewport and scale.
        Matrix4 identity;
        identity.LoadIdentity();
        renderer->SetWorld(&identity);
        renderer->SetViewScale(1.0f, 1.0f);
        int vx = 0, vy = 0, vw = 0, vh = 0;
        renderer->GetViewport(vx, vy, vw, vh);
        renderer->SetViewport(static_cast<int>(V.x), static_cast<int>(V.y), static_cast<int>(V.width),
                              static_cast<int>(V.height));
        // GUI commands are laid out for 1024 by 768: with D 1280 by 960 both scales are 1.25.
        renderer->SetViewScale(static_cast<float>(D.width / 1024.0), static_cast<float>(D.height / 768.0));
        if (gui) gui->Flush();
        renderer->SetViewScale(1.0f, 1.0f);
        // Puts back the viewport read above, so that the cursor, the tap effect and the bars are
        // not confined to V.
        renderer->SetViewport(vx, vy, vw, vh);
        renderer->ResetClipRect();
    }

    std::shared_ptr<InputManager> input = GetInputManager();
    if (input && input->IsPointerInWindow()) {
        if (std::shared_ptr<ICursorManager> cursors = GetCursorManager()) cursors->DrawSoftwareCursor(&g);
    }
    if (tapEffect) tapEffect->Draw(&g);

    if (!backRenderTarget && renderer->IsFullscreen()) {
        renderer->SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
        std::shared_ptr<OSServices> os = GetOSServices();
        float W = os ? static_cast<float>(os->GetScreenWidth()) : 1024.0f;
        float H = os ? static_cast<float>(os->GetScreenHeight()) : 768.0f;
        // Black bars cover what D leaves free. On a 1920 by 1080 screen with D 1440 by 1080 they
        // are 240 wide at the left and right; on 1280 by 1024 with D 1280 by 960 they are 32 high
        // at the top and bottom.
        if (W > D.width) {
            float bar = (W - static_cast<float>(D.width)) * 0.5f;
            renderer->FillRect(0, 0, bar, H, 0xFF000000u);
            renderer->FillRect(W - bar, 0, bar, H, 0xFF000000u);
        } else {
            float bar = (H - static_cast<float>(D.height)) * 0.5f;
            renderer->FillRect(0, 0, W, bar, 0xFF000000u);
            renderer->FillRect(0, H - bar, W, bar, 0xFF000000u);
        }
    }
    renderer->EndFrame();
    // Counted here and published by ComputeFrameTime when a second has passed.
    ++framesThisSecond;
}

void LarkAppBase::ApplyWidgetZoom(Widget* widget) {
    // With a back render target the zoom is applied when the target is copied to the window;
    // applying it to widgets too would zoom twice.
    if (backRenderTarget) return;
    std::shared_ptr<IZoomManager> zoom = GetZoomManager();
    if (!zoom) return;
    ZoomTransform transform;
    if (widget)
        transform = widget->GetZoomTransform();
    else if (std::shared_ptr<Widget> top = GetTopScreen())
        transform = top->GetZoomTransform();
    else
        transform = zoom->GetDefaultTransform();
    zoom->SetZoomTransform(transform);
    // The rectangles read below have to follow from the transform just set, not from the previous
    // one.
    zoom->Update();
    Renderer* renderer = GetRendererPtr();
    if (!renderer) return;
    SetZoomedView(renderer, zoom->GetViewRect(), zoom->GetScreenRect());
}

// Takes ownership of the object. Duplicates are not filtered, so an object may be handed over just
// once.
void LarkAppBase::DeferDelete(DeferredObject* object) {
    if (object) deferredDeletes.push_back(object);
}

void LarkAppBase::RunDeferredDeletes() {
    std::vector<DeferredObject*> queue;
    // The queue is swapped out first: a destructor that defers another object adds it to the fresh
    // list, for the next run, and does not disturb this loop.
    queue.swap(deferredDeletes);
    for (DeferredObject* object : queue) delete object;
}

void LarkAppBase::RequestQuit() {
    // Until StartUp has recorded the main thread, a call from any thread sets the quit flag.
    if (mainThreadId != 0 && Platform::CurrentThreadId() != mainThreadId) {
        abortLoading.store(true);
        return;
    }
    quit.store(true);
}

bool IsQuitPending() {
    LarkAppBase* app = AppInstance;
    if (app == nullptr || !app->QuitsOnClose()) return false;
    if (Platform::IsCloseRequestPending()) return true;
    // The window's events are the main thread's.
    if (app->GetMainThreadId() != 0 && Platform::CurrentThreadId() != app->GetMainThreadId()) return false;
    // Fetching the display's events costs more than a look at those fetched
    // already: they are fetched at every kQuestionsPerFetch-th question and
    // when 50 ms have passed since the last fetch. A close once fetched
    // stays among them until the main loop takes it.
    constexpr unsigned kQuestionsPerFetch = 32;
    // Plain statics are enough once the main thread is known, since other threads have returned
    // above.
    static unsigned questions = 0;
    static std::chrono::steady_clock::time_point lastFetch;
    const auto now = std::chrono::steady_clock::now();
    // Questions asked in quick succession look without fetching 31 times and fetch at the 32nd;
    // slower ones fetch as soon as the 50 ms are over. Either way both counts start again.
    const bool fetch = ++questions >= kQuestionsPerFetch || now - lastFetch >= std::chrono::milliseconds(50);
    if (fetch) {
        questions = 0;
        lastFetch = now;
    }
    return Platform::IsCloseWaiting(fetch);
}

// ------------------------------------------------------- foreground state

void LarkAppBase::SetActive(bool value) {
    if (active == value) return;
    active = value;
    UpdateForegroundState();
}

void LarkAppBase::SetMinimised(bool value) {
    if (minimised == value) return;
    minimised = value;
    UpdateForegroundState();
}

void LarkAppBase::UpdateForegroundState() {
    bool now = active && !minimised;
    // Stops changes that make no difference, which keeps each automatic Mute paired with one
    // Unmute: minimising and then deactivating mutes once, and sound returns when both are undone.
    if (now == foreground) return;
    foreground = now;
    if (now) {
        Unmute(true);
        if (widgetManager) widgetManager->GotAppFocus();
        OnForegroundGained();
    } else {
        Mute(true);
        if (widgetManager) widgetManager->LostAppFocus();
        OnForegroundLost();
        // Comes after OnForegroundLost, when the input manager has already forgotten its buttons
        // and released its keys.
        if (widgetManager) widgetManager->ReleaseAllButtons();
    }
}

void LarkAppBase::OnForegroundGained() {
    // Mind the names: Suspend is the input manager's call for coming to the foreground, and
    // Resume, used below, is the one that clears the pointer, keys and touches on leaving it.
    if (std::shared_ptr<InputManager> input = GetInputManager()) input->Suspend();
}

void LarkAppBase::OnForegroundLost() {
    if (std::shared_ptr<InputManager> input = GetInputManager()) input->Resume();
}

// ------------------------------------------------------- volumes, sounds

void LarkAppBase::SetMasterVolume(float value) {
    // The wanted volume is stored even while muted and only the managers get 0. Setting 0.8 during
    // a mute is silent at first and takes effect when the last mute ends.
    masterVolume = value;
    float effective = muteCount < 1 ? masterVolume : 0.0f;
    if (std::shared_ptr<SoundManager> sounds = GetSoundManager()) sounds->SetMasterVolume(effective);
    if (std::shared_ptr<MusicInterface> music = GetMusicInterface()) music->SetMasterVolume(effective);
}

void LarkAppBase::SetMusicVolume(float value) {
    musicVolume = value;
    if (std::shared_ptr<MusicInterface> music = GetMusicInterface()) music->SetMusicVolume(value);
}

void LarkAppBase::SetSfxVolume(float value) {
    sfxVolume = value;
    if (std::shared_ptr<SoundManager> sounds = GetSoundManager()) sounds->SetVolume(value);
}

void LarkAppBase::Mute(bool automatic) {
    // Mutes are counted, so two calls need two Unmute calls before sound returns. Passing the
    // unchanged master volume on makes the new count take effect.
    ++muteCount;
    if (automatic) ++autoMuteCount;
    SetMasterVolume(masterVolume);
    if (std::shared_ptr<MusicInterface> music = GetMusicInterface()) music->PauseAllMusic();
}

void LarkAppBase::Unmute(bool automatic) {
    // An Unmute without a matching Mute leaves the count at 0; below that, a later Mute would not
    // silence anything.
    if (muteCount > 0) {
        --muteCount;
        if (automatic) --autoMuteCount;
    }
    SetMasterVolume(masterVolume);
    if (std::shared_ptr<MusicInterface> music = GetMusicInterface()) music->ResumeAllMusic();
}

std::shared_ptr<SoundInstance> LarkAppBase::PlaySoundEx(int soundId, int pan, float volume, bool loop) {
    return StartSound(soundId, &pan, &volume, loop);
}

std::shared_ptr<SoundInstance> LarkAppBase::PlaySoundPan(int soundId, int pan, bool loop) {
    return StartSound(soundId, &pan, nullptr, loop);
}

std::shared_ptr<SoundInstance> LarkAppBase::PlaySoundId(int soundId, bool loop) {
    return StartSound(soundId, nullptr, nullptr, loop);
}

void LarkAppBase::PlaySoundNamed(const std::string& name, int pan, float volume, bool loop) {
    if (!resourceManager) return;
    PlaySoundEx(resourceManager->GetSoundId(name), pan, volume, loop);
}

void LarkAppBase::PlaySoundNamedOnce(const std::string& name) {
    if (!resourceManager) return;
    PlaySoundId(resourceManager->GetSoundId(name), false);
}

void LarkAppBase::ReleaseSoundInstance(SoundInstance* instance) {
    if (instance) instance->Release();
}

void LarkAppBase::OnPlayerProfileActivated(std::shared_ptr<PlayerProfile> profile) { profile.reset(); }

// ----------------------------------------------------------- loading

bool LarkAppBase::BeginLoadingProgress(int total) {
    // The count is atomic, so it can be raised from a loading thread while GetLoadingProgress
    // reads it.
    loadedCount.store(0);
    loadingTotal = total;
    return ScreenManager::BeginLoadingScreen(total);
}

double LarkAppBase::GetLoadingProgress() {
    // A total of 0 would divide by zero. The cast keeps the fraction: 3 of 8 is 0.375. More loads
    // than announced, such as 9 of 8, are held at 1.
    if (loadingTotal == 0) return 0.0;
    double progress = static_cast<double>(loadedCount.load()) / loadingTotal;
    return progress > 1.0 ? 1.0 : progress;
}

// ------------------------------------------------------------ screenshot

bool LarkAppBase::TakeScreenshot() {
    // The picture is read from the back render target, so it has the logical size and shows
    // neither the zoom nor the cursor.
    if (!backRenderTarget) return false;
    int w = backRenderTarget->GetWidthInt();
    int h = backRenderTarget->GetHeightInt();
    if (w <= 0 || h <= 0) return false;
    // One 32-bit value for each pixel: 1024 by 768 needs 786432 values, or 3145728 bytes, with
    // rows of 4096 bytes.
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (!backRenderTarget->ReadPixels(pixels.data(), static_cast<int>(pixels.size() * 4))) return false;
    std::string path = WideToUtf8(GetAppDataFolder()) + "Screenshot.bmp";
    return ImageLib::WriteBmp24(pixels.data(), w, h, w * 4, path, true);
}

void LarkAppBase::DrawDebugInfo(Graphics* g, Font* font) {
    if (!g || !font) return;
    std::wstring text = std::wstring(L"Debug mode: ") +
                        (IsDebugModeEnabled() ? L"enabled" : L"disabled (press Ctrl+Alt+D to enable)");
    // Strings are placed by their baseline, so the ascent is added to leave 5 pixels above the
    // text: an ascent of 20 gives 25.
    float base = font->GetAscent() + 5.0f;
    g->SetFont(font);
    g->SetColor(Color(0, 0, 0));
    // Eight black copies shifted around the centre make an outline that keeps the white text
    // readable on any background; the centre itself is left to the white copy, drawn last.
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            if (i != 0 || j != 0) g->DrawString(text, 10.15f + 1.2f * i, base + 1.5f * j, -1, nullptr);
    g->SetColor(Color(255, 255, 255));
    g->DrawString(text, 10.15f, base, -1, nullptr);
}

bool IsDebugModeEnabled() {
    if (!AppInstance) return false;
    // There is no such listener until StartUp has made it, and the answer is false until then.
    std::shared_ptr<LarkAppInputListener> keys = AppInstance->GetAppInputListener();
    return keys && keys->IsDebugEnabled();
}

}  // namespace Lark
