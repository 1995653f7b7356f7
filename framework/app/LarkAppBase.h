#pragma once
// The framework's application class: frame time, update and draw, start-up
// and shutdown, settings, command line, the text table, data archives,
// resource manifests and resource-group loading. The game's application
// derives from it.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/ScreenManager.h"
#include "framework/resources/ResourceManager.h"

namespace Lark {

class Image;
class TapEffect;
class WidgetManager;
class Widget;
class Graphics;
class Font;
class SoundInstance;
class PlayerProfile;
class ProfileManager;
class Renderer;
class LarkAppBase;
class LarkAppInputListener;

// The one application of the process, set by its constructor.
extern LarkAppBase* AppInstance;
// The resource manager, shared with the application.
extern std::shared_ptr<ResourceManager> SharedResourceManager;

// An object that can be handed to DeferDelete.
class DeferredObject {
public:
    virtual ~DeferredObject() = default;
};

class LarkAppBase : public ScreenManager {
public:
    struct StringEntry {
        bool expanded = false;
        std::wstring text;
    };

    LarkAppBase();
    ~LarkAppBase() override;

    // IApplication.
    bool ParseArguments(int argc, char** argv) override;
    void PrepareData() override;
    void Init() override;
    void Shutdown() override;
    // The settings (SaveSettings); a game adds its own. A start that failed
    // stores nothing.
    void SaveAtEnd() override {
        if (!startUpFailed) SaveSettings();
    }
    float ComputeFrameTime() override;
    bool UpdateWithoutTime() override;
    void DrawFrame() override;
    void RequestQuit() override;
    void CloseRequested() override { OnCloseRequest(); }
    // Whether a close request (the window's, or a signal's) ends the program
    // at once rather than asking first; long loads give up on such a
    // request while it waits. The base ignores close requests.
    virtual bool QuitsOnClose() { return false; }
    void EndSession() override { endSession = true; }
    bool IsQuitting() override { return quit.load() || endSession; }
    bool WantsFullscreen() override {
        return !windowedAllowed || (fullscreenAllowed && fullscreenRequested);
    }
    bool IsRunning() override { return active; }
    void SetActive(bool value) override;
    void SetMinimised(bool value) override;
    bool IsForeground() override { return foreground; }
    bool AllowScreenSaver() override { return false; }
    bool HandlesMonitorPower() override { return false; }
    bool IsCursorSuppressed() override { return cursorSuppressed; }
    bool IsSingleInstance() override { return true; }
    std::wstring GetWindowTitle() override { return windowTitle; }
    std::wstring GetText(const std::string& key) override;
    int GetLogicalWidth() override { return 1024; }
    int GetLogicalHeight() override { return 768; }
    void OnTimer() override {}
    void OnWindowModeChanged(bool fullscreen) override { OnWindowModeChangedHook(fullscreen); }
    void SetFullscreenAllowed(bool value) override { fullscreenAllowed = value; }
    void SetWindowedAllowed(bool value) override { windowedAllowed = value; }
    void SetFullscreenRequested(bool value) override { fullscreenRequested = value; }
    bool ShouldActivateWindow() override { return true; }
    bool IsLoadingResources() override { return loadingResources.load(); }
    std::string GetCompanyName() override { return companyName; }
    std::string GetProductName() override { return productName; }
    bool UsesBackRenderTarget() override { return useBackRenderTarget; }
    bool DefaultsToFullscreen() override { return true; }
    std::string GetIconResource() override { return "#101"; }
    std::shared_ptr<IZoomManager> CreateZoomManager() override;

    // ScreenManager.
    bool BeginLoadingScreen(int total) override { return BeginLoadingProgress(total); }
    std::shared_ptr<WidgetManager> GetWidgetManager() override { return widgetManager; }
    void Update(float seconds) override;

    // Resets the loading progress to 0 of total, then opens the loading screen.
    virtual bool BeginLoadingProgress(int total);

    virtual void OnWindowModeChangedHook(bool /*fullscreen*/) {}
    // Called by Init once the start has succeeded (its resource manifests
    // read) and the run is marked as in progress: what the application
    // stores (its players' profiles) is opened here, so that a start that
    // fails changes nothing stored.
    virtual void OnStartUpSucceeded() {}
    // Called by Shutdown after the back render target is released, before
    // the music stops: a derived application's own releases go here.
    virtual void OnShuttingDown() {}
    // Hooks that nothing in this program calls; they stay empty.
    virtual void UnusedHookA() {}
    virtual cResInstance AcquireResourceGroup(const std::string& name);
    virtual void SaveSettings();
    virtual void LoadSettings();
    // The settings say that a run is in progress (until SaveSettings):
    // stored once the start has succeeded.
    void MarkRunInProgress();
    // What a settings dialog's OK confirms, put into the settings file's
    // values at once (the volumes, muting and game cursors, and the window's
    // mode through the main loop) without writing the file: the next save of
    // the settings file stores them. The run stays marked as in progress.
    void KeepConfirmedSettings();
    virtual void ShowMessage(const std::string& text);
    virtual void DeferDelete(DeferredObject* object);
    virtual void UnusedHookB() {}
    virtual void ReadCommandLine();
    virtual void SplitCommandLine(const std::string& text);
    virtual void HandleSwitch(const std::string& key, const std::string& value);
    virtual bool ConsumeCutsceneLaunch(const std::string& text);
    virtual bool ConsumeSecondLaunchWord(const std::string& text);
    // Nothing in this program asks; the answer stays false.
    virtual bool UnusedFalseQuery() { return false; }
    virtual void PlaySoundNamed(const std::string& name, int pan, float volume, bool loop);
    virtual void PlaySoundNamedOnce(const std::string& name);
    virtual std::shared_ptr<SoundInstance> PlaySoundEx(int soundId, int pan, float volume, bool loop);
    virtual std::shared_ptr<SoundInstance> PlaySoundPan(int soundId, int pan, bool loop);
    virtual std::shared_ptr<SoundInstance> PlaySoundId(int soundId, bool loop);
    virtual void ReleaseSoundInstance(SoundInstance* instance);
    virtual float GetMasterVolume() { return masterVolume; }
    virtual float GetMusicVolume() { return musicVolume; }
    virtual float GetSfxVolume() { return sfxVolume; }
    virtual bool IsMuted() { return muteCount > 0; }
    virtual void SetMasterVolume(float value);
    virtual void SetMusicVolume(float value);
    virtual void SetSfxVolume(float value);
    virtual void Mute(bool automatic);
    virtual void Unmute(bool automatic);
    virtual void OnPlayerProfileActivated(std::shared_ptr<PlayerProfile> profile);
    virtual double GetLoadingProgress();
    virtual void OnForegroundGained();
    virtual void OnForegroundLost();
    // Nothing in this program asks; the answer stays empty.
    virtual std::string UnusedTextQuery() { return std::string(); }
    virtual void DrawScreen();
    virtual void OnCloseRequest() {}
    virtual void HandleArgument(const std::string& argument);
    virtual bool MountDataPaks();
    virtual void LoadPropertyFiles() = 0;
    virtual void LoadResourceManifests() = 0;
    virtual void ShowFirstScreen() = 0;
    virtual std::string GetGamesFolderName() = 0;
    virtual std::string GetDataFolderName() { return "data"; }
    virtual void ReadTitle(std::wstring& title) = 0;
    virtual std::string GetAtlasTextureFolder() = 0;
    virtual std::string GetAtlasFolder() = 0;
    virtual void DrawDebugInfo(Graphics* g, Font* font);
    // Whether debug information is drawn over the frame: never here.
    virtual bool ShowsDebugInfo() { return false; }

    // Settings, text table, data.
    bool GetString(const std::string& key, std::wstring& out);
    bool FindString(const std::string& key, std::wstring& out) { return GetString(key, out); }
    std::wstring GetStringOrDefault(const std::string& key, const std::string& fallback);
    void SetString(const std::string& key, const std::wstring& text);
    bool LoadProperties(const std::string& path, bool report);
    // Loads one manifest; false (after showing a message naming the file and
    // asking the program to quit) when it fails.
    bool LoadResourceManifest(const std::string& path);
    // Runs on the resource loader thread (or the calling thread for LoadNow).
    bool LoadResourceGroup(const std::string& name);
    void LoadStartupResources();
    bool HoldResourceGroups(std::vector<std::shared_ptr<cResInstance>>& list,
                            const std::vector<std::string>& groups,
                            const std::vector<std::string>& atlases);
    // The start-up steps of Init before the resource manifests.
    void StartUp();

    // Non-virtual helpers.
    bool IsWindowedAllowed() const { return windowedAllowed; }
    // Alt+Enter: the other window mode, which the main loop takes on its
    // next frame. The player's choice is on the disk as it is made: the
    // settings file is written with the window's mode, as the settings
    // dialog's OK writes it.
    bool ToggleFullscreenRequested();
    std::shared_ptr<Image> GetBackTarget() const { return backRenderTarget; }
    int GetFPS() const { return framesPerSecond; }
    float GetLastFrameTime() const { return lastFrameTime; }
    bool UseNativeImages() const { return !atlasOnly; }
    bool UseAtlases() const { return !nativeOnly; }
    Renderer* GetRendererPtr();
    void RunDeferredDeletes();
    void ApplyWidgetZoom(Widget* widget);
    // Writes the back render target to "Screenshot.bmp" in the user data
    // folder; false when there is nothing to write or the write fails.
    bool TakeScreenshot();
    void UpdateForegroundState();
    void StartUpFailed() { startUpFailed = true; }
    // A start that cannot go on: the start marked as failed (from here on
    // nothing is stored, not even by an end while the box shows), the
    // message in an error box and the program asked to quit.
    void FailStartUp(const std::string& message, const std::string& caption = "2D Game Message");
    bool HasStartUpFailed() const { return startUpFailed; }
    bool HaveSettingsBeenLoaded() const { return settingsLoaded; }

    // Read access for tests and the game.
    const std::string& GetLanguage() const { return language; }
    bool IsAtlasOnly() const { return atlasOnly; }
    bool IsNativeOnly() const { return nativeOnly; }
    bool IsAbortLoading() const { return abortLoading.load(); }
    int GetMuteCount() const { return muteCount; }
    int GetAutoMuteCount() const { return autoMuteCount; }
    int GetLoadedCount() const { return loadedCount.load(); }
    int GetLoadingTotal() const { return loadingTotal; }
    uint64_t GetMainThreadId() const { return mainThreadId; }
    size_t GetDeferredDeleteCount() const { return deferredDeletes.size(); }
    const std::shared_ptr<TapEffect>& GetTapEffect() const { return tapEffect; }
    void SetTimeScale(float scale) { timeScale = scale; }
    void SetProductName(const std::string& name) { productName = name; }
    void SetCompanyName(const std::string& name) { companyName = name; }
    void SetWindowTitle(const std::wstring& title) { windowTitle = title; }
    // The key listener StartUp added to the input manager.
    std::shared_ptr<LarkAppInputListener> GetAppInputListener() const { return appListener.lock(); }

protected:
    // The settings file's values of the volumes, muting and game cursors,
    // set from the running program (not written).
    void PutSettings(ProfileManager& settings);

    std::shared_ptr<Image> backRenderTarget;
    bool useBackRenderTarget = true;
    std::shared_ptr<TapEffect> tapEffect;
    bool atlasOnly = false;
    bool nativeOnly = false;
    std::atomic<bool> loadingResources{false};
    bool active = true;
    bool minimised = false;
    bool foreground = true;
    std::shared_ptr<WidgetManager> widgetManager;
    int loadingTotal = 0;
    std::atomic<int> loadedCount{0};
    float lastFrameTime = 0.0f;
    int framesThisSecond = 0;
    // The first frame has been drawn (and the loads held until then let go).
    bool firstFrameDrawn = false;
    float secondAccumulator = 0.0f;
    int framesPerSecond = 0;
    std::wstring windowTitle = L"LarkApp";
    std::string companyName;
    std::string productName = "Product";
    int logicalWidth = 1024;
    int logicalHeight = 768;
    float masterVolume = 1.0f;
    float musicVolume = 0.75f;
    float sfxVolume = 0.75f;
    bool commandLineRead = false;
    uint64_t mainThreadId = 0;
    bool cursorSuppressed = false;
    std::atomic<bool> quit{false};
    int muteCount = 0;
    int autoMuteCount = 0;
    float timeScale = 1.0f;
    std::vector<DeferredObject*> deferredDeletes;
    std::atomic<bool> abortLoading{false};
    std::map<std::string, StringEntry> strings;
    std::shared_ptr<ResourceManager> resourceManager;
    std::string language;
    bool endSession = false;
    bool fullscreenAllowed = true;
    bool windowedAllowed = true;
    bool fullscreenRequested = false;
    bool startUpFailed = false;
    // Settings are written only after they were read, so that a run that
    // ends before its start-up (a second instance) leaves them untouched.
    bool settingsLoaded = false;
    std::weak_ptr<LarkAppInputListener> appListener;
};

// Whether the application's input listener is in debug mode (never here).
bool IsDebugModeEnabled();

// Whether the program has been asked to end while the main thread is busy,
// for work that runs long there (a large load) and gives up then: a close
// request that the application quits on waits to be handled (a termination
// signal, or the main window's close among the window's events, which are
// fetched from the display every 32 questions and every 50 ms). False
// without an application. On other threads only the signal counts. (A quit already handled ends the main loop's pass
// before its frame: no load starts after it.)
bool IsQuitPending();

// What "-lang=" accepts: up to this many letters, digits, '-' and '_'.
constexpr size_t kMaxLanguageCodeLength = 16;
bool IsLanguageCode(const std::string& code);

// A volume (0 to 1) in whole percent, the nearest one (a half goes up): the
// settings file keeps a volume so, and a volume control shows it so. One
// reading for both, so that what a slider shows is what is kept, and what
// the next start reads back (the percent / 100) reads as the same percent.
int VolumePercent(float volume);

}  // namespace Lark
