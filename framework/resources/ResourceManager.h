#pragma once
// The resource manager: one record per resource named by the resource
// manifests (images, sounds, fonts, music, particle definitions), the
// lookups by id, loading by resource group (at once or on the background
// loader thread), release when a group's last handle goes, and the atlas
// descriptions that place images on shared textures.
//
// Threads: the manager serialises its own bookkeeping (maps, group lists,
// the load queue, the error text) with one lock and reads no file while
// holding it. Image loading, on either thread, runs under the process-wide
// image lock (ImageLoadLock).
//
// Lock order. The loader thread and the main thread both take these locks;
// a thread that holds one takes only those after it, never one before it:
//   1. the loader's thread and hold locks (ResourceGroups.cpp): around
//      starting, joining and holding back the loader thread only;
//   2. the image lock (ImageLoadLock): a whole image load;
//   3. a manager's lock (ResourceManager::lock): short looks at records and
//      queues, inside an image load too. No image is loaded while it is held:
//      a particle system's texture is looked up after it is let go;
//   4. the sound manager's lock (a sound record's release hands the sound
//      back under 3), then the locks that take no other: the renderer's, the
//      file layer's, the particle archive names', the sound output's.
// The image lock and the managers' locks carry their ranks (LockRank,
// framework/data/Threads.h): one taken against the order is told to the
// lock-order hook at once.

#include <atomic>
#include <cstdint>
#include <exception>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/data/Threads.h"

namespace PFX {
class pfxParticleSystem;
}

namespace Lark {

// The image lock and a manager's lock, with their ranks in the order.
using ImageLock = RankedLock<CriticalSection, LockRank::kImageLoad>;
using ResourceLock = RankedLock<std::recursive_mutex, LockRank::kResourceManager>;

class Font;
class Image;
class ImageTexture;
class ResourceManager;
class XMLElement;
int StartResourceLoader();
void ResourceLoaderRun(std::shared_ptr<ResourceManager> manager);
class XMLParser;

// The animation of an image resource: turns a time in hundredths of a second
// into the cell to show.
struct AnimInfo {
    // 0 none, 1 once, 2 ping-pong, 3 loop.
    int type = 0;
    // Hundredths of a second per frame.
    int frameDelay = 1;
    int frameCount = 1;
    std::vector<int> perFrameDelay;
    // Frame -> cell.
    std::vector<int> frameMap;
    int totalTime = 0;

    // Fills frame count, frame map, per-frame delays and total time for an
    // image of cells cells; the delays are in hundredths of a second (0: no
    // change).
    void Compute(int cells, int beginDelay, int endDelay, int pongDelay);
    // The cell shown at time t (hundredths of a second).
    int GetCell(int t) const;
};

// A named resource group with the number of handles that keep it in use.
class cResGroup {
public:
    cResGroup(ResourceManager* manager, std::string name);
    // Gives up every user and unloads the group when nobody loads it.
    ~cResGroup();
    cResGroup(const cResGroup&) = delete;
    cResGroup& operator=(const cResGroup&) = delete;

    const std::string& GetName() const { return name; }
    bool IsLoaded() const { return loaded.load(); }
    bool IsQueued() const { return queued.load(); }
    int GetUsers() const { return users.load(); }

    // Queues the group for the loader thread unless it is loaded or queued
    // already; always true.
    bool QueueLoad();
    // Releases the group's resources when nobody needs them: false while the
    // loader works on it, while other handles hold it or while it is queued.
    bool TryUnload();

private:
    friend class ResourceManager;
    friend class cResInstance;
    friend class cResGroupRegistry;
    friend void ResourceLoaderRun(std::shared_ptr<ResourceManager> manager);

    ResourceManager* manager;
    std::string name;
    std::atomic<bool> loaded{false};
    std::atomic<bool> queued{false};
    std::atomic<int> users{0};
};

// A handle on a resource group; each live handle counts one user. Releasing
// the last one unloads the group.
class cResInstance {
public:
    cResInstance() = default;
    // Counts one user of the group.
    explicit cResInstance(std::shared_ptr<cResGroup> group);
    cResInstance(const cResInstance& other);
    cResInstance& operator=(const cResInstance& other);
    ~cResInstance();

    // The group exists and is loaded.
    bool IsLoaded() const;
    // Loads the group at once on the calling thread unless it is loaded;
    // marks it loaded when that succeeded.
    void LoadNow();
    // Queues the group for the loader thread; false without a group.
    bool QueueLoad();
    std::string GetName() const;
    bool HasGroup() const { return group != nullptr; }
    const std::shared_ptr<cResGroup>& GetGroup() const { return group; }

private:
    void Release();
    std::shared_ptr<cResGroup> group;
};

// The resource groups of a manager, in order of creation, one per name.
class cResGroupRegistry {
public:
    explicit cResGroupRegistry(ResourceManager* owner) : manager(owner) {}
    // The group of that name (compared exactly), or empty.
    std::shared_ptr<cResGroup> Find(const std::string& name) const;
    // A new group; empty when the name is registered already.
    std::shared_ptr<cResGroup> Create(const std::string& name);
    // A handle on the named group (created when missing).
    std::shared_ptr<cResInstance> NewInstance(const std::string& name);
    cResInstance Acquire(const std::string& name);
    const std::vector<std::shared_ptr<cResGroup>>& GetGroups() const { return groups; }

private:
    friend class ResourceManager;
    std::shared_ptr<cResGroup> FindOrCreate(const std::string& name);
    ResourceManager* manager;
    std::vector<std::shared_ptr<cResGroup>> groups;
};

// Thrown by the lookups that must find their resource; text holds the
// manager's error text.
class ResourceManagerException : public std::exception {
public:
    explicit ResourceManagerException(std::string message) : text(std::move(message)) {}
    const char* what() const noexcept override { return text.c_str(); }
    std::string text;
};

class ResourceManager {
public:
    enum Kind : int { kImage = 0, kSound = 1, kFont = 2, kMusic = 3, kParticle = 4 };

    // Base of every record; also the record of a music piece.
    struct BaseRes {
        virtual ~BaseRes() = default;
        // Drops the loaded data (nothing for music and particles).
        virtual void Release() {}
        int kind = kMusic;
        std::string id;
        std::string group;
        // Usually without extension: the loaders try extensions.
        std::string path;
    };

    struct AtlasDesc;

    // Where an image lies on an atlas texture.
    struct AtlasInfo {
        int X = 0;
        int Y = 0;
        int W = 0;
        int H = 0;
        bool rotated = false;
        std::shared_ptr<AtlasDesc> atlas;
    };

    // One atlas texture of a description file.
    struct AtlasDesc {
        std::weak_ptr<ImageTexture> texture;
        int width = 1;
        int height = 1;
        int cellCount = 0;
        std::string texturePath;
        bool loaded = false;
    };

    struct ImageRes : BaseRes {
        ImageRes() { kind = kImage; }
        // Drops the image and the atlas placement.
        void Release() override;
        std::shared_ptr<Image> image;
        int rows = 1;
        int cols = 1;
        float cellWidth = 1.0f;
        float cellHeight = 1.0f;
        AnimInfo anim;
        std::shared_ptr<AtlasInfo> atlasPlacement;
        float W = -1.0f;
        float H = -1.0f;
        bool iPhoneSpecific = false;
        float iPhoneScale = 0.46875f;
        bool pcOnly = false;
        bool hq = false;
        int HotSpotX = 0;
        int HotSpotY = 0;
        // The image's pixels came from its file or its atlas, or the image
        // was handed over with a texture; failedImage: the image object whose
        // load failed last.
        bool loaded = false;
        std::weak_ptr<Image> failedImage;
        // Defined by a lookup of a file path, not by a manifest.
        bool definedFromPath = false;
    };

    struct SoundRes : BaseRes {
        SoundRes() { kind = kSound; }
        // Hands the sound back to the sound manager.
        void Release() override;
        int soundId = -1;
    };

    struct FontRes : BaseRes {
        FontRes() { kind = kFont; }
        void Release() override;
        std::shared_ptr<Font> font;
        float corScaleX = 1.0f;
        float corScaleY = 1.0f;
        bool upper = false;
        bool filtering = false;
        bool correctCharWidths = false;
    };

    struct ParticleRes : BaseRes {
        ParticleRes() { kind = kParticle; }
        // Empty when the definition file could not be read.
        std::shared_ptr<PFX::pfxParticleSystem> particleTemplate;
    };

    ResourceManager();
    virtual ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // ---- manifests
    // Reads one manifest. False, with the error text, when the file does not
    // open, its root is not "ResourceManifest" or a section fails; what was
    // defined before the failure stays defined.
    bool LoadResourceManifest(const std::string& path);
    std::string GetLastError() const;
    // True after a failed manifest, or a resource that failed while its group
    // loaded (until the next group load starts).
    bool HasError() const;

    // ---- lookups
    // The font of that id; null when unknown or not loaded. Never loads.
    Font* FindFont(const std::string& id);
    // "FONT_DEFAULT", else the font of the first font record by id.
    Font* GetDefaultFont();
    // The sound manager's id of a sound record; an unknown id is taken as a
    // file path and defined and loaded. -1 for nothing.
    int GetSoundId(const std::string& id);
    int DefineSoundFromPath(const std::string& path);
    // A copy of the particle system of that id; empty without one.
    std::shared_ptr<PFX::pfxParticleSystem> CreateParticleSystem(const std::string& id);
    // The path of the music record of that id; empty when there is none.
    std::string GetMusicPath(const std::string& id) const;
    // The record of that kind and id, or null.
    const BaseRes* FindRecord(int kind, const std::string& id) const;
    // Image, sound and font records of the group (all of them for "").
    int CountGroupResources(const std::string& group) const;

    // The lookups that must find their record: they throw
    // ResourceManagerException for an unknown id.
    virtual int GetSoundThrow(const std::string& id);
    virtual std::string GetMusicThrow(const std::string& id);
    virtual Font* GetFontThrow(const std::string& id);
    virtual std::shared_ptr<PFX::pfxParticleSystem> GetParticleThrow(const std::string& id);

    // ---- loading by group
    virtual void StartLoadGroup(const std::string& group);
    // Loads the next image, sound or font of the group started last; false
    // at the end of its list.
    virtual bool LoadNextResource();
    // Loads the whole group now; false when no manifest named it or one of
    // its resources failed.
    virtual bool LoadGroup(const std::string& group);
    // Releases the group's resources (every resource for "").
    virtual void DeleteResources(const std::string& group);

    // ---- groups and handles
    // The live handle of the group when there is one, else a new one.
    std::shared_ptr<cResInstance> GetResGroup(const std::string& name);
    cResInstance AcquireResGroup(const std::string& name);
    // The resources queued for the loader since its last run.
    int GetQueuedResourceTotal() const;

    // ---- images
    std::shared_ptr<Image> GetImage(const std::string& id, int flags = 0);
    Image* GetImagePtr(const std::string& id);
    // The image of the id without keeping it in the record: for a path the
    // record lets go, so that the caller holds the only reference.
    std::shared_ptr<Image> GetImageTransient(const std::string& id);
    // By id, else by path (extension ignored).
    ImageRes* FindImageRes(const std::string& id);
    // The first record in id order with that path and id (any id for "").
    ImageRes* FindImageResByPath(const std::string& path, const std::string& id);
    bool IsImageDefined(const std::string& id) const;
    // A record of its own for a file path (id and path: the path without its
    // extension), in no group.
    ImageRes* DefineImageFromPath(const std::string& path);
    ImageRes* LoadImageFromPath(const std::string& path, int flags);
    std::shared_ptr<Image> LoadImageIfNeeded(ImageRes* res, int flags);
    // The alpha file that goes with an image file: with flags bit 0 the file
    // itself, else "_" before the extension.
    static std::string AlphaFileName(const std::string& path, int flags);

    // ---- atlases
    void SetAtlasImageFolder(const std::string& path);
    void SetAtlasFolder(const std::string& path);
    const std::string& GetAtlasImageFolder() const { return atlasImageFolder; }
    const std::string& GetAtlasFolder() const { return atlasFolder; }
    // Reads NAME.xml, NAME_auto_png.xml and NAME_auto_pnghq.xml of the atlas
    // folder; true when one of them read without failure.
    bool LoadAtlasDescriptions(const std::string& name);

    // Test hooks: how images and textures are made (default: the current
    // renderer's CreateImage and CreateTexture).
    using ImageFactory = std::shared_ptr<Image> (*)();
    using TextureFactory = std::shared_ptr<ImageTexture> (*)();
    static void SetImageFactory(ImageFactory factory);
    static void SetTextureFactory(TextureFactory factory);

    // The process-wide lock that serialises image loading; second in the
    // lock order above: no manager's lock may be held when it is taken.
    static ImageLock& ImageLoadLock();

protected:
    friend class cResGroup;
    friend class cResInstance;
    friend class cResGroupRegistry;
    friend void ResourceLoaderRun(std::shared_ptr<ResourceManager> manager);
    friend int StartResourceLoader();

    virtual bool ParseCommonAttributes(const XMLElement& element, BaseRes* res);
    virtual bool ParseSound(const XMLElement& element);
    virtual bool ParseMusic(const XMLElement& element);
    virtual bool ParseImage(const XMLElement& element);
    virtual bool ParseFont(const XMLElement& element);
    virtual bool ParseParticle(const XMLElement& element);
    virtual bool ParseSetDefaults(const XMLElement& element);
    virtual bool ParseSectionElements();
    bool ParseResourcesSection();
    virtual void DeleteMapResources(int kind, const std::string& group);
    virtual bool LoadImage(ImageRes* res, int flags);
    virtual bool LoadFont(FontRes* res);
    virtual bool LoadSound(SoundRes* res);
    // Loads an atlas texture file into texture; its result says whether the
    // page loaded.
    virtual bool LoadAtlasTexture(const std::shared_ptr<ImageTexture>& texture, const std::string& path,
                                  int width, int height, bool hq);
    // Loads path (and its alpha file) into the image of the slot, made first
    // when the slot is empty.
    bool LoadImageFile(std::shared_ptr<Image>& slot, const std::string& path, int flags);

    // Sets the error text (with the manifest position while one is read);
    // false.
    bool Fail(const std::string& message);
    // The same for a file that did not load: also reported on standard error.
    bool FailLoad(const std::string& message);

    bool ParseAtlasFile(XMLParser& parser, const std::string& fileBase);
    bool ParseMetaAtlas(XMLParser& parser, const std::string& fileBase);
    bool ParseAtlasSet(XMLParser& parser, const std::string& fileBase, int setNumber);
    bool ParseAtlas(XMLParser& parser, const XMLElement& element, const std::string& fileBase,
                    int setNumber, int atlasNumber);
    bool ParseAtlasImage(XMLParser& parser, const XMLElement& element,
                         const std::shared_ptr<AtlasDesc>& atlas);

private:
    // Saves the manifest context (group, default path, id prefix), clears it
    // and keeps new records out of the group lists until it goes.
    struct DetachedContext {
        explicit DetachedContext(ResourceManager& m);
        ~DetachedContext();
        DetachedContext(const DetachedContext&) = delete;
        DetachedContext& operator=(const DetachedContext&) = delete;
        ResourceManager& manager;
        std::string group;
        std::string path;
        std::string prefix;
        bool wasDetached;
    };
    // A new image object of the renderer (or of the test hook).
    static std::shared_ptr<Image> MakeAtlasCellImage();
    bool LoadFromAtlas(ImageRes* res, const std::shared_ptr<Image>& image,
                       const std::shared_ptr<AtlasInfo>& placement);
    std::list<BaseRes*>& GroupList(const std::string& group);
    void AddGroupResources(int& total, const std::string& group) const;
    bool IsGroupBeingLoaded(const std::string& name) const;
    // Loads the group's list as the application does: a group that no
    // manifest named is empty and loads; false when a resource failed.
    bool LoadGroupList(const std::string& group);

    // Third in the lock order above: taken under the image lock, never
    // around it.
    mutable ResourceLock lock;

    std::set<std::string> loadedGroups;
    std::map<std::string, ImageRes*> images;
    std::map<std::string, SoundRes*> sounds;
    std::map<std::string, FontRes*> fonts;
    std::map<std::string, BaseRes*> music;
    std::map<std::string, ParticleRes*> particles;
    XMLParser* currentParser = nullptr;
    std::string errorText;
    bool errorFlag = false;
    std::string currentGroup;
    std::string defaultPath;
    std::string idPrefix;
    bool duplicateId = false;
    // Records defined on the fly join no group list.
    bool detached = false;
    std::map<std::string, std::list<BaseRes*>> groupLists;
    std::list<BaseRes*>* currentList = nullptr;
    // The list being loaded and the next record in it.
    std::list<BaseRes*>* loadList = nullptr;
    std::list<BaseRes*>::iterator loadPosition;
    // A resource of the group being loaded failed.
    bool groupFailed = false;
    // Files whose failure was reported on standard error already.
    std::set<std::string> reportedFailures;
    // Image lookups by file path that found no file (id and flags, with the
    // error text they gave): not looked for on disk again until a manifest or
    // an atlas description is read.
    std::map<std::pair<std::string, int>, std::string> missedImageLookups;
    bool RememberedMiss(const std::string& id, int flags);
    // DefineImageFromPath without forgetting the missed lookups (a lookup's
    // own definition).
    ImageRes* DefineImageRecord(const std::string& path);
    void RememberMiss(const std::string& id, int flags);

    cResGroupRegistry registry{this};
    std::map<std::string, std::weak_ptr<cResInstance>> groupHandles;

    // The loader's queue: groups waiting, the resources they hold, the names
    // of the groups the running loader has still to load (the current one
    // first) and whether a run is pending or running.
    struct LoadRequest {
        std::string name;
        std::shared_ptr<cResGroup> group;
    };
    std::vector<LoadRequest> loadQueue;
    std::vector<std::string> loadingNames;
    int loadTotal = 0;
    bool loaderBusy = false;

    std::string atlasImageFolder;
    std::string atlasFolder;
};

// Starts the loader thread for the queued groups: 0 when nothing is queued,
// else 1. A group queued while the loader runs joins that run.
int StartResourceLoader();
// True while a loader run is pending or running.
bool IsResourceLoaderRunning();
// Waits for the loader thread to end (shutdown and tests); loads held back
// go on first.
void WaitForResourceLoader();
// While held, a loader run waits before its first load: the main loop holds
// the loads until its first frame (the loading screen) has been shown.
void HoldResourceLoads(bool hold);

}  // namespace Lark

using Lark::StartResourceLoader;
