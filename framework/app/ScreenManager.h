#pragma once
// The screen stack between the application interface and the application
// base. Screens are full-screen widgets; the top one is active. The stack is
// changed only through deferred operations that run at the start of the next
// update, in the order they were asked for (and, after a background load has
// finished, those its end asked for in the same update).

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/IApplication.h"

namespace Lark {

class Widget;
class WidgetManager;
class cResInstance;

class ScreenManager : public IApplication {
public:
    ScreenManager();
    ~ScreenManager() override;
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    void ReleaseHiddenScreenResources() override;
    // Also asked on the resource loader thread (memory blocks wait while a
    // screen releases its resources).
    bool IsReleasingResources() override { return releasing.load(); }

    virtual void AddScreen(std::shared_ptr<Widget> screen, bool removeCovered);
    virtual void RemoveScreen(Widget* screen);
    virtual void PopScreen();
    virtual void PopToFirstScreen();
    virtual void ReplaceScreen(Widget* oldScreen, std::shared_ptr<Widget> newScreen);
    virtual std::shared_ptr<Widget> GetTopScreen();
    // Opens the loading display when background loading starts.
    virtual bool BeginLoadingScreen(int total);
    // The only operation the loader thread calls besides
    // MarkLoadingScreenDirty.
    virtual void SignalLoadingDone();
    virtual void OnLoadingDone();
    // Asks the main thread to redraw the loading screen; safe from any thread.
    virtual void MarkLoadingScreenDirty();
    virtual bool HasLoadingScreen();
    virtual std::shared_ptr<WidgetManager> GetWidgetManager() = 0;
    // The application's update calls this first each frame.
    virtual void Update(float seconds);
    virtual int GetScreenCount();
    // A deferred change waits for the next update while screens are
    // stacked.
    bool IsScreenChangePending() override;
    virtual void EndLoading() = 0;
    virtual std::shared_ptr<Widget> BeginLoading(bool firstLoad) = 0;
    virtual bool ManagesLoadingScreen() { return true; }
    virtual void ListStartupResources(std::vector<std::string>& groups,
                                      std::vector<std::string>& atlases) = 0;
    virtual void ListPersistentResources(std::vector<std::string>& groups,
                                         std::vector<std::string>& atlases) = 0;
    virtual const std::vector<std::shared_ptr<Widget>>& GetScreens() { return screens; }

    // Removes every stacked screen from the widget manager, empties the
    // stack and releases the persistent groups.
    void ShutdownScreens();
    std::shared_ptr<Widget> GetLoadingScreen() const { return loadingScreen; }
    bool IsFirstLoad() const { return firstLoad; }
    size_t GetDeferredCount() const { return deferred.size(); }

protected:
    void AddScreenNow(std::shared_ptr<Widget> screen, bool removeCovered);
    void RemoveScreenNow(Widget* screen);
    void PopScreenNow();
    void PopToFirstScreenNow();
    void UpdateTopScreen();
    // Runs the deferred operations in order, those they add too; quits when
    // the stack is then empty.
    void RunDeferred();

    std::vector<std::shared_ptr<Widget>> screens;
    std::list<std::function<void()>> deferred;
    std::atomic<bool> releasing{false};
    std::vector<std::shared_ptr<cResInstance>> persistentGroups;
    bool firstLoad = true;
    std::vector<std::shared_ptr<cResInstance>> startupGroups;
    std::shared_ptr<Widget> loadingScreen;
    bool loadingFinished = false;
    std::atomic<int32_t> loadingDone{0};
    // Set by MarkLoadingScreenDirty on any thread; the main thread marks
    // the loading screen dirty when it sees it.
    std::atomic<int32_t> loadingDirty{0};
};

}  // namespace Lark
