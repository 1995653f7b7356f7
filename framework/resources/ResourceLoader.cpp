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
    while (std::shared_ptr<cResGroup> group = manager->TakeQueuedGroup()) {
        bool ok = app ? app->LoadResourceGroup(group->GetName()) : manager->LoadGroup(group->GetName());
        group->SetQueued(false);
        if (!ok) {
            manager->ClearQueue();
            break;
        }
        group->SetLoaded(true);
    }
    if (app) app->SignalLoadingDone();
    g_loaderRunning.store(false);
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
