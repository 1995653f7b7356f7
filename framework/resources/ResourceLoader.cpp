// The background loader: one thread that loads the queued resource groups
// through the application. It shares with the main thread only the
// application's atomic flags and counts; the end of a load is signalled to
// the screen manager, which finishes it on the main thread.

#include <atomic>
#include <mutex>
#include <thread>

#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "framework/resources/ResourceManager.h"

namespace Lark {

namespace {

std::thread& LoaderThread() {
    static std::thread thread;
    return thread;
}
std::atomic<bool> g_loaderRunning{false};

void LoaderMain(std::shared_ptr<ResourceManager> manager) {
    LarkAppBase* app = AppInstance;
    // The run ends while the manager's queue is locked, so that a group
    // queued at that moment finds the loader either still taking groups or
    // no longer running (and StartResourceLoader starts a new run).
    auto finish = [app]() {
        if (app) app->SignalLoadingDone();
        g_loaderRunning.store(false);
    };
    while (std::shared_ptr<cResGroup> group = manager->TakeQueuedGroupOrFinish(finish)) {
        bool ok = app ? app->LoadResourceGroup(group->GetName()) : manager->LoadGroup(group->GetName());
        group->SetQueued(false);
        if (!ok) {
            manager->ClearQueue();
            continue;
        }
        group->SetLoaded(true);
    }
}

}  // namespace

bool IsResourceLoaderRunning() { return g_loaderRunning.load(); }

void WaitForResourceLoader() {
    std::thread& thread = LoaderThread();
    if (thread.joinable()) thread.join();
}

void StartResourceLoader() {
    std::shared_ptr<ResourceManager> manager = GetResourceManager();
    if (!manager) manager = SharedResourceManager;
    if (!manager || !manager->HasQueuedGroups() || g_loaderRunning.load()) return;
    WaitForResourceLoader();
    // The loading display opens on the main thread before the thread starts.
    if (AppInstance) AppInstance->BeginLoadingProgress(manager->GetQueuedResourceCount());
    g_loaderRunning.store(true);
    LoaderThread() = std::thread(LoaderMain, manager);
}

}  // namespace Lark
