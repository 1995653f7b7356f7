#pragma once
// The platform's main loop and main window, reached through GetMainLoop.
// WinMainLoop (framework/app/WinMainLoop.h) is the implementation; the hooks
// below with trivial bodies are platform services this platform does not
// offer, and their fixed answers are relied on by the callers.

#include <functional>
#include <string>

namespace Platform {
struct Window;
}

namespace Lark {

// Platform data handed to a renderer when it is bound to the window.
struct OsData {
    virtual ~OsData() = default;
};

// The main window, as the renderers see it.
struct OsWinData : OsData {
    Platform::Window* window = nullptr;
};

class IMainLoop {
public:
    virtual ~IMainLoop() = default;

    // Creates the window and everything around it; the result is not
    // looked at by the start-up.
    virtual bool Init() { return true; }
    // Runs frames until the application quits.
    virtual void Run() = 0;
    // Destroys the window and saves the window-mode settings.
    virtual void Shutdown() = 0;
    // Saves the window-mode settings (Shutdown does): also called, with
    // nothing taken down, when the display is lost and the program ends
    // where it is.
    virtual void SaveAtEnd() {}
    virtual bool IsFullscreen() = 0;
    virtual void SetMonitorPowerOff(bool off) { monitorPowerOff = off; }
    virtual void CaptureBackdrop() {}

    // Platform hooks without an effect here.
    virtual void ShowPlatformOverlay() {}
    virtual void HidePlatformOverlay() {}
    // Called by the application when its timed event fires.
    virtual void OnTimedEvent() {}
    virtual void RefreshPlatformState() {}

    virtual bool IsPlatformOverlayVisible() { return false; }
    virtual bool IsUserSignedIn() { return false; }
    virtual bool IsOnline() { return false; }
    virtual bool IsTrialVersion() { return false; }
    virtual bool IsPlatformPaused() { return false; }

    virtual int GetPlatformUserCount() { return 0; }
    virtual int GetPlatformUserIndex() { return 0; }

    // A platform source of localised texts asked before the application's
    // own table; none here, so the text is left alone.
    virtual bool GetPlatformString(const std::string& /*key*/, std::wstring& /*text*/) {
        return false;
    }

    virtual bool HasPlatformStore() { return false; }
    virtual bool HasPlatformAchievements() { return false; }
    virtual bool HasPlatformLeaderboards() { return false; }

    // Runs nothing: the callback is dropped without being called.
    virtual bool RequestPlatformSignIn(std::function<void()> callback) {
        callback = nullptr;
        return false;
    }
    virtual void CancelPlatformRequests() {}
    virtual void ShowPlatformStore(std::function<void()> callback) { callback = nullptr; }
    virtual std::string GetPlatformUserName() { return std::string(); }
    virtual std::wstring GetPlatformUserDisplayName() { return std::wstring(); }
    virtual void SyncPlatformStorage() {}
    virtual bool IsPlatformStorageBusy() { return false; }
    virtual void FlushPlatformStorage() {}
    virtual bool IsPlatformTextInputShown() { return false; }
    virtual bool UnlockPlatformAchievement(int /*id*/) { return false; }
    virtual bool IsPlatformAchievementUnlocked(int /*id*/) { return false; }
    virtual double GetPlatformAchievementProgress(int /*id*/) { return 0.0; }
    virtual void PostPlatformScore(int /*board*/, int /*score*/) {}
    virtual void ShowPlatformLeaderboards() {}

    bool IsMonitorPowerOff() const { return monitorPowerOff; }

protected:
    bool monitorPowerOff = false;
};

}  // namespace Lark
