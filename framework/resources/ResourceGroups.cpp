// Resource groups with their users, the handles that keep them in use, and
// the one background thread that loads queued groups through the
// application.

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "framework/data/Memory.h"
#include "framework/resources/ResourceManager.h"
#include "platform/Platform.h"

namespace Lark {

// ----------------------------------------------------------------- cResGroup

cResGroup::cResGroup(ResourceManager* owner, std::string groupName)
    : manager(owner), name(std::move(groupName)) {}

cResGroup::~cResGroup() {
    users.store(0);
    TryUnload();
}

bool cResGroup::QueueLoad() {
    ResourceManager* m = manager;
    if (!m) return true;
    std::lock_guard<ResourceLock> guard(m->lock);
    if (!loaded.load() && !queued.load()) {
        m->loadTotal += m->CountGroupResources(name);
        m->loadQueue.push_back({name, m->registry.Find(name)});
        queued.store(true);
    }
    return true;
}

bool cResGroup::TryUnload() {
    ResourceManager* m = manager;
    if (!m) {
        loaded.store(false);
        return true;
    }
    std::lock_guard<ResourceLock> guard(m->lock);
    if (m->IsGroupBeingLoaded(name)) return false;
    if (!loaded.load()) return true;
    if (users.load() > 1 || queued.load()) return false;
    m->DeleteResources(name);
    loaded.store(false);
    return true;
}

// --------------------------------------------------------------- cResInstance

cResInstance::cResInstance(std::shared_ptr<cResGroup> g) : group(std::move(g)) {
    if (group) ++group->users;
}

cResInstance::cResInstance(const cResInstance& other) : group(other.group) {
    if (group) ++group->users;
}

cResInstance& cResInstance::operator=(const cResInstance& other) {
    if (this != &other) {
        std::shared_ptr<cResGroup> next = other.group;
        if (next) ++next->users;
        Release();
        group = std::move(next);
    }
    return *this;
}

cResInstance::~cResInstance() { Release(); }

void cResInstance::Release() {
    if (!group) return;
    // Still counted while it tries: the last handle unloads the group.
    group->TryUnload();
    if (group->users.load() > 0) --group->users;
    group.reset();
}

bool cResInstance::IsLoaded() const { return group && group->IsLoaded(); }

void cResInstance::LoadNow() {
    if (!group || group->IsLoaded()) return;
    ResourceManager* manager = group->manager;
    bool ok = false;
    // The application loads its own manager's groups (it counts them for the
    // loading display); any other manager loads directly.
    if (AppInstance && manager && SharedResourceManager.get() == manager)
        ok = AppInstance->LoadResourceGroup(group->GetName());
    else if (manager)
        ok = manager->LoadGroupList(group->GetName());
    if (!ok) return;
    if (manager) {
        std::lock_guard<ResourceLock> guard(manager->lock);
        group->loaded.store(true);
        group->queued.store(false);
    } else {
        group->loaded.store(true);
        group->queued.store(false);
    }
}

bool cResInstance::QueueLoad() { return group ? group->QueueLoad() : false; }

std::string cResInstance::GetName() const { return group ? group->GetName() : std::string(); }

// ---------------------------------------------------------- cResGroupRegistry

std::shared_ptr<cResGroup> cResGroupRegistry::Find(const std::string& name) const {
    for (const auto& group : groups)
        if (group->GetName() == name) return group;
    return nullptr;
}

std::shared_ptr<cResGroup> cResGroupRegistry::Create(const std::string& name) {
    if (Find(name)) return nullptr;
    groups.push_back(std::make_shared<cResGroup>(manager, name));
    return groups.back();
}

std::shared_ptr<cResGroup> cResGroupRegistry::FindOrCreate(const std::string& name) {
    if (std::shared_ptr<cResGroup> group = Find(name)) return group;
    return Create(name);
}

std::shared_ptr<cResInstance> cResGroupRegistry::NewInstance(const std::string& name) {
    return std::make_shared<cResInstance>(FindOrCreate(name));
}

cResInstance cResGroupRegistry::Acquire(const std::string& name) { return cResInstance(FindOrCreate(name)); }

// ------------------------------------------------------ the manager's groups

std::shared_ptr<cResInstance> ResourceManager::GetResGroup(const std::string& name) {
    std::lock_guard<ResourceLock> guard(lock);
    auto it = groupHandles.find(name);
    if (it != groupHandles.end()) {
        if (std::shared_ptr<cResInstance> live = it->second.lock()) return live;
    }
    std::shared_ptr<cResInstance> handle = registry.NewInstance(name);
    groupHandles[name] = handle;
    return handle;
}

cResInstance ResourceManager::AcquireResGroup(const std::string& name) {
    std::lock_guard<ResourceLock> guard(lock);
    return registry.Acquire(name);
}

int ResourceManager::GetQueuedResourceTotal() const {
    std::lock_guard<ResourceLock> guard(lock);
    return loadTotal;
}

bool ResourceManager::IsGroupBeingLoaded(const std::string& name) const {
    return std::find(loadingNames.begin(), loadingNames.end(), name) != loadingNames.end();
}

// --------------------------------------------------------------- the loader

namespace {

// First in the lock order (ResourceManager.h): the loader thread never takes
// them, so the main thread may join it while holding g_threadLock.
std::mutex g_threadLock;
std::thread g_loaderThread;
std::atomic<bool> g_loaderRunning{false};

// Loads held back (HoldResourceLoads).
std::mutex g_holdLock;
std::condition_variable g_holdEnded;
bool g_held = false;

void WaitWhileHeld() {
    std::unique_lock<std::mutex> guard(g_holdLock);
    g_holdEnded.wait(guard, [] { return !g_held; });
}

// At the process's end through exit from any point of the run (a
// library's error handler), registered with the loader's first start (after
// the objects it uses): the loads give up, are let go, and the thread is
// waited for or let go (Platform::JoinOrLetGoAtExit). Without g_threadLock:
// the exiting thread may hold it.
void WaitForLoaderAtExit() {
    if (!g_loaderThread.joinable()) return;
    if (AppInstance) AppInstance->LarkAppBase::RequestQuit();
    HoldResourceLoads(false);
    Platform::JoinOrLetGoAtExit(g_loaderThread, [] { return !g_loaderRunning.load(); });
}

}  // namespace

void HoldResourceLoads(bool hold) {
    {
        std::lock_guard<std::mutex> guard(g_holdLock);
        g_held = hold;
    }
    if (!hold) g_holdEnded.notify_all();
}

void ResourceLoaderRun(std::shared_ptr<ResourceManager> manager) {
    LarkAppBase* app = SharedResourceManager == manager ? AppInstance : nullptr;
    WaitWhileHeld();
    while (true) {
        ResourceManager::LoadRequest request;
        {
            std::lock_guard<ResourceLock> guard(manager->lock);
            if (manager->loadQueue.empty()) {
                // The run ends under the lock: a group queued from now on
                // finds the loader idle and starts a new run.
                manager->loadingNames.clear();
                manager->loadTotal = 0;
                manager->loaderBusy = false;
                g_loaderRunning.store(false);
                if (app) app->SignalLoadingDone();
                return;
            }
            request = manager->loadQueue.front();
            manager->loadQueue.erase(manager->loadQueue.begin());
            manager->loadingNames.clear();
            manager->loadingNames.push_back(request.name);
            for (const auto& waiting : manager->loadQueue) manager->loadingNames.push_back(waiting.name);
        }
        bool ok = true;
        const bool wasLoaded = !request.group || request.group->IsLoaded();
        if (!wasLoaded) ok = app ? app->LoadResourceGroup(request.name) : manager->LoadGroupList(request.name);
        std::lock_guard<ResourceLock> guard(manager->lock);
        if (request.group) {
            request.group->queued.store(false);
            // A group that failed does not count as loaded; the next goes on.
            if (!wasLoaded && ok) request.group->loaded.store(true);
        }
        manager->loadingNames.erase(manager->loadingNames.begin());
    }
}

int StartResourceLoader() {
    std::shared_ptr<ResourceManager> manager = GetResourceManager();
    if (!manager) manager = SharedResourceManager;
    if (!manager) return 0;
    int total = 0;
    {
        std::lock_guard<ResourceLock> guard(manager->lock);
        if (manager->loadQueue.empty()) return 0;
        // A running loader takes the new groups in the same run.
        if (manager->loaderBusy) return 1;
        manager->loaderBusy = true;
        g_loaderRunning.store(true);
        total = manager->loadTotal;
    }
    // A group's pictures go together when it is released, and the next
    // group needs about as much again.
    KeepFreedMemory();
    std::lock_guard<std::mutex> threadGuard(g_threadLock);
    // The previous run has ended its work; only its thread is left to join.
    if (g_loaderThread.joinable()) g_loaderThread.join();
    if (AppInstance && SharedResourceManager == manager) AppInstance->BeginLoadingProgress(total);
    static const bool waitedForAtExit = std::atexit(WaitForLoaderAtExit) == 0;
    (void)waitedForAtExit;
    g_loaderThread = std::thread(ResourceLoaderRun, manager);
    return 1;
}

bool IsResourceLoaderRunning() { return g_loaderRunning.load(); }

void WaitForResourceLoader() {
    HoldResourceLoads(false);
    std::lock_guard<std::mutex> threadGuard(g_threadLock);
    if (g_loaderThread.joinable()) g_loaderThread.join();
}

}  // namespace Lark
