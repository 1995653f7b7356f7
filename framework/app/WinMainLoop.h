#pragma once
// The main loop and the main window: window-mode settings, the single
// running instance, windowed and fullscreen presentation, the queue of
// window messages handled between frames, the message pump and one frame
// per pass through the application.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "framework/app/IMainLoop.h"
#include "platform/Platform.h"
#include "platform/window/Window.h"

namespace Lark {

class IApplication;
class ICursorManager;
class Image;
class InputManager;

// A window message kept for handling at the next pass.
struct QueuedMessage {
    Platform::Window* window = nullptr;
    uint32_t message = 0;
    Platform::WParam wParam = 0;
    Platform::LParam lParam = 0;
};

// Where the main loop keeps "ScreenMode", "PreferredX" and "PreferredY".
// The default reaches the global settings of the profile manager.
class MainLoopSettings {
public:
    virtual ~MainLoopSettings() = default;
    // The stored value, or the default and false when there is none.
    virtual bool ReadInt(const std::string& key, int& value, int defaultValue);
    virtual void WriteInt(const std::string& key, int value);
    virtual void Save();
    // Whether a store exists at all (the profile manager, by default).
    virtual bool Available();
};

class WinMainLoop : public IMainLoop {
public:
    WinMainLoop();
    ~WinMainLoop() override;

    // False when this run must end at once: another instance is running
    // (it has been asked to come to the front), the application's data
    // could not be made ready, or no window could be opened (a message says
    // so and the start counts as failed). Run then returns at once and
    // Shutdown saves nothing; neither does it when Init never ran.
    bool Init() override;
    void Run() override;
    void Shutdown() override;
    void SaveAtEnd() override;
    // The window-mode settings into the settings, unsaved, with the mode
    // the application wants (a switch asked for comes with the next frame):
    // what a settings dialog's OK confirms. Only a run whose end would write
    // them (see SaveAtEnd).
    void KeepWindowSettings();
    bool IsFullscreen() override { return !windowed; }
    void CaptureBackdrop() override;

    void SetWindowed(bool requested);
    // One pass of the loop; always true.
    bool PumpMessages();
    // Handles queued messages (only the oldest when onlyOne); answers
    // whether records remain.
    bool ProcessQueuedMessages(bool onlyOne);
    // Appends a record, following the queue rules: nothing after a waiting
    // close request, and no second timer message behind another.
    void EnqueueMessage(const QueuedMessage& message);
    void ActivateFromOtherInstance(Platform::WParam wParam);
    // Paints the last captured frame over the whole screen; true when it
    // was painted (a copy exists, the backdrop is in use and the window is
    // fullscreen).
    bool PaintBackdropNow();
    void RefreshBackdropIfStale();
    // The window was uncovered: the backdrop stands in for the frame when
    // the loop draws none (inactive, minimised or powered-down window).
    void OnWindowExposed();
    // Where the backdrop goes on a client area of cw x ch: the whole copy of
    // bw x bh, scaled to fit and centred.
    static Platform::Rect BackdropRect(int cw, int ch, int bw, int bh);

    // Used by the window procedure.
    void SetMinimisedNow(bool value) { minimisedNow = value; }
    void SetActiveFlag(bool value)
    {
        if (active && !value) frameOwed = true;
        active = value;
    }
    bool IsRestyling() const { return restyling; }
    uint32_t GetRegisteredMessage() const { return registeredMessage; }
    Platform::Window* GetWindow() const { return window; }

    // Read access for tests.
    bool IsWindowed() const { return windowed; }
    bool IsActive() const { return active; }
    bool IsMinimised() const { return minimised; }
    bool IsMinimisedNow() const { return minimisedNow; }
    bool IsForcedFullscreen() const { return forcedFullscreen; }
    int GetPreferredX() const { return preferredX; }
    int GetPreferredY() const { return preferredY; }
    int GetScreenWidth() const { return screenWidth; }
    int GetScreenHeight() const { return screenHeight; }
    const std::list<QueuedMessage>& GetQueue() const { return queue; }
    bool HoldsInstanceLock() const { return instanceLock != nullptr; }
    bool IsSecondInstance() const { return secondInstance; }
    bool IsBackdropEnabled() const { return backdropEnabled; }
    bool HasBackdrop() const { return backdrop != nullptr; }
    int GetBackdropWidth() const { return backdropWidth; }
    int GetBackdropHeight() const { return backdropHeight; }
    // The loop draws frames on this pass (not idle).
    bool DrawsFrames() const { return !monitorPowerOff && active && !minimisedNow; }

    // Replaces where the window-mode settings live (tests).
    void SetSettings(std::shared_ptr<MainLoopSettings> store) { settings = std::move(store); }
    // Folder of the single-instance lock; by default the user data folder
    // of the application.
    void SetInstanceFolder(const std::string& folder) { instanceFolder = folder; }
    // Replaces where the frame to copy comes from; by default the
    // application's back render target (tests).
    void SetBackTargetSource(std::function<std::shared_ptr<Image>()> source)
    {
        backTargetSource = std::move(source);
    }

    // Where the window goes in windowed mode, from the work area, the
    // outer size and the preferred corner (-1 for centred).
    static void ComputeWindowedPosition(const Platform::Rect& workArea, int outerW, int outerH,
                                        int preferredX, int preferredY, int& x, int& y);

private:
    // Whether this run writes the window-mode settings at all.
    bool WritesSettings();
    void WriteSettings(bool fullscreen);
    bool MustRunFullscreen();
    // Lets the loads held since Init go on (once the first frame is shown).
    void EndLoadHold();
    void CreateOrRestyleWindow();
    void AttachRenderer();
    void ShowMainWindow();
    // Wakes the running instance; true when this one must end.
    bool SignalOtherInstance();
    std::string InstanceFolder();

    std::shared_ptr<Image> BackTarget();

    Platform::Window* window = nullptr;
    // The copy of the last frame shown while no frame is drawn.
    std::shared_ptr<Image> backdrop;
    int backdropWidth = 1;
    int backdropHeight = 1;
    bool backdropEnabled = false;
    std::function<std::shared_ptr<Image>()> backTargetSource;
    int screenWidth = 0;
    int screenHeight = 0;
    bool restyling = false;
    bool active = true;
    // The window lost the focus and is not drawn as it is now: the loop
    // owes it frames of no time until the screens the application opened
    // then (the pause menu) have taken their places, so that they show
    // while another window has the focus.
    bool frameOwed = false;
    bool windowed = false;
    bool minimised = false;
    bool minimisedNow = false;
    bool forcedFullscreen = false;
    bool secondInstance = false;
    // Init ended the run before the loop (no data, or no window).
    bool startAborted = false;
    bool settingsRead = false;
    // Init holds the resource loads until the first frame.
    bool holdingLoads = false;
    int preferredX = -1;
    int preferredY = -1;
    uint32_t registeredMessage = 0;
    Platform::InstanceLock* instanceLock = nullptr;
    std::string instanceName;
    std::string instanceFolder;
    std::list<QueuedMessage> queue;
    std::shared_ptr<IApplication> application;
    std::shared_ptr<ICursorManager> cursorManager;
    std::shared_ptr<InputManager> inputManager;
    std::shared_ptr<MainLoopSettings> settings;
    Platform::FramePacer pacer;
};

// The one main loop (null while none exists).
WinMainLoop* GetWinMainLoop();

// The window procedure of the main window.
Platform::LParam MainWindowProc(Platform::Window* window, uint32_t message,
                                Platform::WParam wParam, Platform::LParam lParam);

}  // namespace Lark
