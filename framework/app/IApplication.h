#pragma once
// The application as every platform manager and the main loop see it.

#include <memory>
#include <string>

namespace Lark {

class IZoomManager;

class IApplication {
public:
    virtual ~IApplication() = default;

    // Hands every argument, the program path included, to the application's
    // argument handler; the run continues only when it returns true.
    virtual bool ParseArguments(int argc, char** argv) = 0;
    // Before the window exists: data archives, text tables, title, atlas folders.
    virtual void PrepareData() = 0;
    // After the window exists: back render target, start-up, manifests, first screen.
    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    // What a quit saves (Shutdown saves it): also saved, with nothing taken
    // down, when the display is lost and the program ends where it is.
    virtual void SaveAtEnd() {}
    // Time step of the frame in seconds; also runs the update when running.
    virtual float ComputeFrameTime() = 0;
    virtual void DrawFrame() = 0;
    // An update in which no time passes, while the window is inactive: the
    // screens opened or closed in answer to the lost focus (the pause menu)
    // take their places, so that the frame drawn next shows them. Answers
    // whether they are still on their way (a change waits, or resources
    // load), so that another such update is due.
    virtual bool UpdateWithoutTime() = 0;
    // Ends the main loop (from another thread: only aborts loading).
    virtual void RequestQuit() = 0;
    virtual void CloseRequested() = 0;
    virtual void EndSession() = 0;
    virtual bool IsQuitting() = 0;
    virtual bool WantsFullscreen() = 0;
    virtual bool IsRunning() = 0;
    virtual void SetActive(bool active) = 0;
    virtual void SetMinimised(bool minimised) = 0;
    virtual bool IsForeground() = 0;
    virtual bool AllowScreenSaver() = 0;
    virtual bool HandlesMonitorPower() = 0;
    virtual bool IsCursorSuppressed() = 0;
    virtual bool IsSingleInstance() = 0;
    virtual std::wstring GetWindowTitle() = 0;
    virtual std::wstring GetText(const std::string& key) = 0;
    virtual int GetLogicalWidth() = 0;
    virtual int GetLogicalHeight() = 0;
    virtual void OnTimer() = 0;
    virtual void OnWindowModeChanged(bool fullscreen) = 0;
    virtual void SetFullscreenAllowed(bool allowed) = 0;
    virtual void SetWindowedAllowed(bool allowed) = 0;
    virtual void SetFullscreenRequested(bool requested) = 0;
    virtual bool ShouldActivateWindow() = 0;
    virtual bool IsLoadingResources() = 0;
    // The screens are between two states: a screen opens or closes, or a
    // change of screens has been asked for and not made yet. Presses and
    // keys made then reach no screen: the one under the pointer may be
    // going, and the one they would be meant for is not there yet.
    virtual bool IsScreenChangePending() { return false; }
    virtual std::string GetCompanyName() = 0;
    virtual std::string GetProductName() = 0;
    virtual void ReleaseHiddenScreenResources() = 0;
    virtual bool IsReleasingResources() = 0;
    virtual bool UsesBackRenderTarget() = 0;
    virtual bool DefaultsToFullscreen() = 0;
    // The window icon: "#" and a resource number, or an icon file path.
    virtual std::string GetIconResource() = 0;
    virtual std::shared_ptr<IZoomManager> CreateZoomManager() = 0;
};

}  // namespace Lark
