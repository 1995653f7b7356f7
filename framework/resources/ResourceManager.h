#pragma once
// The resource manager: resource records read from the manifests, resource
// groups with their handles, and the background loader that loads queued
// groups. Images, fonts and sounds are reached by id.

#include <atomic>
#include <exception>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Lark {

class Image;
class Font;
class ResourceManager;
class cResGroup;

// Animation of an image resource: turns a time in hundredths of a second into
// the cell to show.
struct AnimInfo {
    // 0 none, 1 once, 2 ping-pong, 3 loop.
    int type = 0;
    int frameDelay = 1;
    int frameCount = 1;
    std::vector<int> perFrameDelay;
    std::vector<int> frameMap;
    int totalTime = 0;

    // Fills frame count, frame map, per-frame delays and total time.
    void Compute(int cells, int beginDelay, int endDelay, int pongDelay);
    // The cell shown at the time (hundredths of a second).
    int GetCell(int time) const;
};

// A resource group: a name, its users, and whether it is queued or loaded.
// The loaded and queued flags are read by the loader thread.
class cResGroup {
public:
    explicit cResGroup(std::string groupName) : name(std::move(groupName)) {}
    const std::string& GetName() const { return name; }
    bool IsLoaded() const { return loaded.load(); }
    bool IsQueued() const { return queued.load(); }
    void SetLoaded(bool value) { loaded.store(value); }
    void SetQueued(bool value) { queued.store(value); }
    int GetUsers() const { return users.load(); }
    void AddUser() { ++users; }
    void RemoveUser() { if (users.load() > 0) --users; }

private:
    std::string name;
    std::atomic<bool> loaded{false};
    std::atomic<bool> queued{false};
    std::atomic<int> users{0};
};

// A handle on a resource group; holding it keeps the group in use. Copies
// count one more user each.
class cResInstance {
public:
    cResInstance() = default;
    cResInstance(ResourceManager* manager, std::shared_ptr<cResGroup> group);
    cResInstance(const cResInstance& other);
    cResInstance& operator=(const cResInstance& other);
    ~cResInstance();

    bool IsLoaded() const;
    // Loads the group at once on the calling thread unless it is loaded,
    // then marks it loaded.
    void LoadNow();
    // Queues the group for the background loader; false without a group.
    bool QueueLoad();
    std::string GetName() const;
    bool HasGroup() const { return group != nullptr; }
    const std::shared_ptr<cResGroup>& GetGroup() const { return group; }

private:
    void Drop();
    ResourceManager* manager = nullptr;
    std::shared_ptr<cResGroup> group;
};

class ResourceManager {
public:
    // Base of every resource record; also the record of a music piece.
    struct BaseRes {
        virtual ~BaseRes() = default;
        // Drops the loaded data.
        virtual void Release() {}
        int kind = 0;  // 0 image, 1 sound, 2 font, 3 music, 4 particle
        std::string id;
        std::string group;
        std::string path;
    };

    struct ImageRes : BaseRes {
        ImageRes() { kind = 0; }
        void Release() override;
        std::shared_ptr<Image> image;
        int rows = 1;
        int cols = 1;
        float cellWidth = 1.0f;
        float cellHeight = 1.0f;
        AnimInfo anim;
        float W = -1.0f;
        float H = -1.0f;
        bool iPhoneSpecific = false;
        float iPhoneScale = 0.46875f;
        bool pcOnly = false;
        bool hq = false;
        int HotSpotX = 0;
        int HotSpotY = 0;
        std::string alphaPath;
    };

    struct SoundRes : BaseRes {
        SoundRes() { kind = 1; }
        void Release() override;
        int soundId = -1;
    };

    struct FontRes : BaseRes {
        FontRes() { kind = 2; }
        void Release() override { font.reset(); }
        std::shared_ptr<Font> font;
        float corScaleX = 1.0f;
        float corScaleY = 1.0f;
        bool upper = false;
        bool filtering = false;
        bool correctCharWidths = false;
    };

    ResourceManager();
    virtual ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // Reads one manifest and defines its resources. False, with the error
    // text naming the file, when it cannot be read.
    bool LoadResourceManifest(const std::string& path);
    std::string GetLastError() const;
    // True once a manifest or a resource of a loading group failed; a single
    // image or sound asked for by id that cannot be loaded only records its
    // error text.
    bool HasError() const { return failed.load(); }

    void SetAtlasImageFolder(const std::string& path);
    void SetAtlasFolder(const std::string& path);
    const std::string& GetAtlasImageFolder() const { return atlasImageFolder; }
    const std::string& GetAtlasFolder() const { return atlasFolder; }
    bool LoadAtlasDescriptions(const std::string& atlasName);

    // Group handles.
    cResInstance AcquireResGroup(const std::string& name);
    std::shared_ptr<cResInstance> GetResGroup(const std::string& name);
    bool IsGroupDefined(const std::string& name) const;
    int CountGroupResources(const std::string& group) const;

    // Group loading, one resource at a time.
    virtual void StartLoadGroup(const std::string& group);
    virtual bool LoadNextResource();
    virtual bool LoadGroup(const std::string& group);
    void DeleteResources(const std::string& group);

    // Images.
    std::shared_ptr<Image> GetImage(const std::string& id, int flags = 0);
    Image* GetImagePtr(const std::string& id);
    ImageRes* FindImageRes(const std::string& id);
    bool IsImageDefined(const std::string& id) const;
    ImageRes* DefineImageFromPath(const std::string& path);

    // Fonts and sounds.
    Font* FindFont(const std::string& id);
    Font* GetDefaultFont();
    int GetSoundId(const std::string& id);
    int DefineSoundFromPath(const std::string& path);
    std::string GetMusicPath(const std::string& id) const;

    // Background loading: groups queued by cResInstance::QueueLoad.
    bool QueueGroup(const std::shared_ptr<cResGroup>& group);
    bool HasQueuedGroups() const;
    // Removes and returns the next queued group; empty when none.
    std::shared_ptr<cResGroup> TakeQueuedGroup();
    // The same; when none is queued, runs finish before anyone can queue
    // another group (the loader ends its run there).
    std::shared_ptr<cResGroup> TakeQueuedGroupOrFinish(const std::function<void()>& finish);
    // Drops every queued group (a failed load).
    void ClearQueue();
    int GetQueuedResourceCount() const;

    // Test hook: how images are made (default: the current renderer's
    // CreateImage, else nothing).
    using ImageFactory = std::shared_ptr<Image> (*)();
    static void SetImageFactory(ImageFactory factory);

protected:
    virtual bool LoadImage(ImageRes* res, int flags);
    virtual bool LoadFont(FontRes* res);
    virtual bool LoadSound(SoundRes* res);
    // Records the error text; false.
    bool Fail(const std::string& message);
    // The same, and the manager reports an error from now on.
    bool FailLoading(const std::string& message);
    bool LoadResource(BaseRes* res);

private:
    std::shared_ptr<cResGroup> FindOrCreateGroup(const std::string& name);
    void AddToGroup(BaseRes* res);

    mutable std::recursive_mutex lock;
    std::map<std::string, ImageRes*> images;
    std::map<std::string, SoundRes*> sounds;
    std::map<std::string, FontRes*> fonts;
    std::map<std::string, BaseRes*> music;
    std::string errorText;
    std::atomic<bool> failed{false};
    std::string currentGroup;
    std::string defaultPath;
    std::string idPrefix;
    std::map<std::string, std::vector<BaseRes*>> groupLists;
    std::vector<BaseRes*>* currentList = nullptr;
    size_t loadPosition = 0;
    std::vector<std::shared_ptr<cResGroup>> groups;
    std::map<std::string, std::weak_ptr<cResInstance>> groupHandles;
    std::vector<std::shared_ptr<cResGroup>> queue;
    std::string atlasImageFolder;
    std::string atlasFolder;
    std::vector<std::string> manifests;
};

// Thrown where a resource lookup must not fail; carries the error text.
class ResourceManagerException : public std::exception {
public:
    explicit ResourceManagerException(std::string text) : what_(std::move(text)) {}
    const char* what() const noexcept override { return what_.c_str(); }
    std::string what_;
};

// Starts the background loading thread for the queued groups; no effect when
// nothing is queued or a load is running.
void StartResourceLoader();
// True while the loader thread runs.
bool IsResourceLoaderRunning();
// Waits for a running loader thread to end (shutdown and tests).
void WaitForResourceLoader();

}  // namespace Lark

using Lark::StartResourceLoader;
