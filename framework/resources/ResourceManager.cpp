#include "framework/resources/ResourceManager.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <thread>

#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "framework/audio/SoundManager.h"
#include "framework/data/FileSystem.h"
#include "framework/data/StringUtils.h"
#include "framework/data/XMLParser.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/SimpleFont.h"

namespace Lark {

// ------------------------------------------------------------------ AnimInfo

void AnimInfo::Compute(int cells, int beginDelay, int endDelay, int pongDelay) {
    frameCount = std::max(cells, 1);
    if (frameDelay <= 0) frameDelay = 1;
    if (type == 2 && frameCount > 1) {
        frameMap.clear();
        for (int i = 0; i < frameCount; ++i) frameMap.push_back(i);
        for (int i = frameCount - 2; i >= 1; --i) frameMap.push_back(i);
    }
    int frames = frameMap.empty() ? frameCount : static_cast<int>(frameMap.size());
    perFrameDelay.resize(static_cast<size_t>(frames), frameDelay);
    if (frames > 0) {
        if (beginDelay > 0) perFrameDelay.front() = beginDelay;
        if (endDelay > 0) perFrameDelay.back() = endDelay;
        if (pongDelay > 0 && type == 2) perFrameDelay[static_cast<size_t>(frameCount - 1) % frames] = pongDelay;
    }
    // Delays come from data files: the sum stops at the largest int rather
    // than wrapping round.
    long long total = 0;
    for (int d : perFrameDelay) total = std::min<long long>(total + std::max(d, 1), INT_MAX);
    totalTime = static_cast<int>(total);
}

int AnimInfo::GetCell(int time) const {
    if (type == 0 || perFrameDelay.empty() || totalTime <= 0) return 0;
    int frames = static_cast<int>(perFrameDelay.size());
    int frame = frames - 1;
    if (time < 0) time = 0;
    if (type == 1 && time >= totalTime) {
        frame = frames - 1;
    } else {
        int t = time % totalTime;
        for (int i = 0; i < frames; ++i) {
            int d = std::max(perFrameDelay[static_cast<size_t>(i)], 1);
            if (t < d) {
                frame = i;
                break;
            }
            t -= d;
        }
    }
    if (!frameMap.empty() && frame < static_cast<int>(frameMap.size()))
        return frameMap[static_cast<size_t>(frame)];
    return frame;
}

// ---------------------------------------------------------------- records

void ResourceManager::ImageRes::Release() { image.reset(); }

void ResourceManager::SoundRes::Release() {
    if (soundId >= 0) {
        if (std::shared_ptr<SoundManager> sounds = GetSoundManager()) sounds->ReleaseSound(soundId);
    }
    soundId = -1;
}

// ------------------------------------------------------------- cResInstance

cResInstance::cResInstance(ResourceManager* m, std::shared_ptr<cResGroup> g)
    : manager(m), group(std::move(g)) {
    if (group) group->AddUser();
}

cResInstance::cResInstance(const cResInstance& other) : manager(other.manager), group(other.group) {
    if (group) group->AddUser();
}

cResInstance& cResInstance::operator=(const cResInstance& other) {
    if (this != &other) {
        Drop();
        manager = other.manager;
        group = other.group;
        if (group) group->AddUser();
    }
    return *this;
}

cResInstance::~cResInstance() { Drop(); }

void cResInstance::Drop() {
    if (!group) return;
    // The last handle of a loaded group unloads it.
    if (group->GetUsers() <= 1 && group->IsLoaded() && !group->IsQueued() && manager) {
        manager->DeleteResources(group->GetName());
        group->SetLoaded(false);
    }
    group->RemoveUser();
    group.reset();
}

bool cResInstance::IsLoaded() const { return group && group->IsLoaded(); }

void cResInstance::LoadNow() {
    if (!group || group->IsLoaded()) return;
    if (AppInstance)
        AppInstance->LoadResourceGroup(group->GetName());
    else if (manager)
        manager->LoadGroup(group->GetName());
    group->SetLoaded(true);
    group->SetQueued(false);
}

bool cResInstance::QueueLoad() {
    if (!group) return false;
    if (group->IsLoaded() || group->IsQueued()) return true;
    if (manager) manager->QueueGroup(group);
    return true;
}

std::string cResInstance::GetName() const { return group ? group->GetName() : std::string(); }

// --------------------------------------------------------- ResourceManager

namespace {

// Most cells an animated image may have: far more than any strip holds, and
// small enough that the per-frame tables stay small.
constexpr long long kMaxAnimCells = 65536;

ResourceManager::ImageFactory g_imageFactory = nullptr;

std::shared_ptr<Image> MakeImage() {
    if (g_imageFactory) return g_imageFactory();
    std::shared_ptr<Renderer> renderer = GetRenderer();
    if (renderer) return renderer->CreateImage();
    if (Renderer* current = CurrentRenderer()) return current->CreateImage();
    return nullptr;
}

std::string Attribute(const XMLElement& element, const char* name, const std::string& fallback = "") {
    std::string value;
    if (element.GetAttributeString(name, value)) return value;
    return fallback;
}

bool HasAttribute(const XMLElement& element, const char* name) {
    const char* value = nullptr;
    return element.GetAttribute(name, value);
}

float FloatAttribute(const XMLElement& element, const char* name, float fallback) {
    if (!HasAttribute(element, name)) return fallback;
    return static_cast<float>(std::atof(Attribute(element, name).c_str()));
}

int IntAttribute(const XMLElement& element, const char* name, int fallback) {
    if (!HasAttribute(element, name)) return fallback;
    return std::atoi(Attribute(element, name).c_str());
}

bool BoolAttribute(const XMLElement& element, const char* name, bool fallback) {
    if (!HasAttribute(element, name)) return fallback;
    std::string v = StringToLower(Attribute(element, name));
    return v == "true" || v == "1";
}

std::vector<int> IntListAttribute(const XMLElement& element, const char* name) {
    std::vector<int> out;
    if (!HasAttribute(element, name)) return out;
    std::string text = Attribute(element, name);
    size_t pos = 0;
    while (true) {
        out.push_back(std::atoi(text.c_str() + pos));
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return out;
}

std::string StripOneTrailingSlash(std::string text) {
    if (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    return text;
}

std::string FileTitle(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

}  // namespace

void ResourceManager::SetImageFactory(ImageFactory factory) { g_imageFactory = factory; }

ResourceManager::ResourceManager() = default;

ResourceManager::~ResourceManager() {
    for (auto& [id, res] : images) delete res;
    for (auto& [id, res] : sounds) delete res;
    for (auto& [id, res] : fonts) delete res;
    for (auto& [id, res] : music) delete res;
}

bool ResourceManager::Fail(const std::string& message) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    errorText = message;
    return false;
}

bool ResourceManager::FailLoading(const std::string& message) {
    failed.store(true);
    return Fail(message);
}

std::string ResourceManager::GetLastError() const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return errorText;
}

void ResourceManager::SetAtlasImageFolder(const std::string& path) {
    atlasImageFolder = path.empty() ? path : path + "/";
}

void ResourceManager::SetAtlasFolder(const std::string& path) {
    atlasFolder = path.empty() ? path : path + "/";
}

bool ResourceManager::LoadAtlasDescriptions(const std::string& /*atlasName*/) {
    // No atlases are read by this form of the manager.
    return false;
}

std::shared_ptr<cResGroup> ResourceManager::FindOrCreateGroup(const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (const auto& group : groups)
        if (group->GetName() == name) return group;
    groups.push_back(std::make_shared<cResGroup>(name));
    return groups.back();
}

bool ResourceManager::IsGroupDefined(const std::string& name) const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return groupLists.count(name) != 0;
}

void ResourceManager::AddToGroup(BaseRes* res) {
    groupLists[res->group].push_back(res);
    FindOrCreateGroup(res->group);
}

bool ResourceManager::LoadResourceManifest(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    XMLParser parser;
    if (!parser.OpenFile(path)) return FailLoading("Failed to open resource manifest: " + path);
    XMLElement element;
    bool sawRoot = false;
    while (parser.NextElement(element)) {
        if (element.GetType() != XMLElement::kStart) continue;
        if (!sawRoot) {
            if (!element.NameEquals("ResourceManifest"))
                return FailLoading("Expecting ResourceManifest tag in " + path);
            sawRoot = true;
            continue;
        }
        if (element.NameEquals("Resources")) {
            if (HasAttribute(element, "id")) currentGroup = Attribute(element, "id");
            if (currentGroup.empty()) return FailLoading("No group id in resource manifest " + path);
            continue;
        }
        std::string name = element.GetName() ? element.GetName() : "";
        if (element.NameEquals("SetDefaults")) {
            if (HasAttribute(element, "path")) {
                std::string p = StripOneTrailingSlash(Attribute(element, "path"));
                defaultPath = p.empty() ? p : p + "/";
            }
            if (HasAttribute(element, "idprefix"))
                idPrefix = StripOneTrailingSlash(Attribute(element, "idprefix"));
            continue;
        }
        BaseRes* res = nullptr;
        if (element.NameEquals("Image")) {
            auto* image = new ImageRes;
            image->rows = IntAttribute(element, "rows", 1);
            image->cols = IntAttribute(element, "cols", 1);
            image->iPhoneSpecific = BoolAttribute(element, "iPhoneSpecific", false);
            image->pcOnly = BoolAttribute(element, "pcOnly", false);
            image->iPhoneScale = FloatAttribute(element, "iPhoneScale", 0.46875f);
            image->hq = StringToLower(Attribute(element, "format")) == "hq";
            image->W = FloatAttribute(element, "W", -1.0f);
            image->H = FloatAttribute(element, "H", -1.0f);
            image->HotSpotX = IntAttribute(element, "HotSpotX", 0);
            image->HotSpotY = IntAttribute(element, "HotSpotY", 0);
            std::string anim = Attribute(element, "anim", "none");
            if (anim == "none") image->anim.type = 0;
            else if (anim == "once") image->anim.type = 1;
            else if (anim == "pingpong") image->anim.type = 2;
            else if (anim == "loop") image->anim.type = 3;
            else {
                delete image;
                return FailLoading("Invalid animation type. (" + path + ")");
            }
            if (image->anim.type != 0) {
                const long long cells = static_cast<long long>(image->rows) * image->cols;
                if (cells > kMaxAnimCells) {
                    delete image;
                    return FailLoading("Too many animation cells. (" + path + ")");
                }
                image->anim.frameDelay = IntAttribute(element, "framedelay", 1);
                image->anim.perFrameDelay = IntListAttribute(element, "perframedelay");
                image->anim.frameMap = IntListAttribute(element, "framemap");
                image->anim.Compute(static_cast<int>(cells), IntAttribute(element, "begindelay", 0),
                                    IntAttribute(element, "enddelay", 0),
                                    IntAttribute(element, "pongdelay", 0));
            }
            res = image;
        } else if (element.NameEquals("Sound")) {
            res = new SoundRes;
        } else if (element.NameEquals("Font")) {
            auto* font = new FontRes;
            font->corScaleX = FloatAttribute(element, "corScaleX", 1.0f);
            font->corScaleY = FloatAttribute(element, "corScaleY", 1.0f);
            font->upper = BoolAttribute(element, "upper", false);
            font->filtering = BoolAttribute(element, "filtering", false);
            font->correctCharWidths = BoolAttribute(element, "correctCharWidths", false);
            res = font;
        } else if (element.NameEquals("Music")) {
            res = new BaseRes;
            res->kind = 3;
        } else if (element.NameEquals("Particle")) {
            // Particle definitions are not read by this form of the manager.
            continue;
        } else {
            continue;
        }
        if (!HasAttribute(element, "path")) {
            delete res;
            return FailLoading("No path given for " + name + " in " + path);
        }
        res->path = defaultPath + Attribute(element, "path");
        res->id = idPrefix + (HasAttribute(element, "id") ? Attribute(element, "id") : FileTitle(res->path));
        res->group = currentGroup;
        bool added = false;
        switch (res->kind) {
            case 0: added = images.emplace(res->id, static_cast<ImageRes*>(res)).second; break;
            case 1: added = sounds.emplace(res->id, static_cast<SoundRes*>(res)).second; break;
            case 2: added = fonts.emplace(res->id, static_cast<FontRes*>(res)).second; break;
            default: added = music.emplace(res->id, res).second; break;
        }
        if (!added) {
            std::string id = res->id;
            delete res;
            return FailLoading("Resource already defined: " + id + " in " + path);
        }
        AddToGroup(res);
    }
    if (parser.HasFailed() || !sawRoot) return FailLoading("Failed to read resource manifest: " + path);
    manifests.push_back(path);
    return true;
}

cResInstance ResourceManager::AcquireResGroup(const std::string& name) {
    return cResInstance(this, FindOrCreateGroup(name));
}

std::shared_ptr<cResInstance> ResourceManager::GetResGroup(const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto it = groupHandles.find(name);
    if (it != groupHandles.end()) {
        if (std::shared_ptr<cResInstance> live = it->second.lock()) return live;
    }
    auto handle = std::make_shared<cResInstance>(this, FindOrCreateGroup(name));
    groupHandles[name] = handle;
    return handle;
}

int ResourceManager::CountGroupResources(const std::string& group) const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    int count = 0;
    auto counts = [&](const BaseRes* r) { return group.empty() || r->group == group; };
    for (const auto& [id, r] : images) count += counts(r);
    for (const auto& [id, r] : sounds) count += counts(r);
    for (const auto& [id, r] : fonts) count += counts(r);
    return count;
}

void ResourceManager::StartLoadGroup(const std::string& group) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    currentGroup = group;
    auto it = groupLists.find(group);
    currentList = it == groupLists.end() ? nullptr : &it->second;
    loadPosition = 0;
}

bool ResourceManager::LoadResource(BaseRes* res) {
    switch (res->kind) {
        case 0: return LoadImage(static_cast<ImageRes*>(res), 0);
        case 1: return LoadSound(static_cast<SoundRes*>(res));
        case 2: return LoadFont(static_cast<FontRes*>(res));
        default: return true;
    }
}

bool ResourceManager::LoadNextResource() {
    BaseRes* res = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (!currentList || failed.load()) return false;
        while (loadPosition < currentList->size() && !res) {
            BaseRes* next = (*currentList)[loadPosition++];
            if (next->kind != 3 && next->kind != 4) res = next;
        }
    }
    if (!res) return false;
    // The file is read without holding the manager's lock: reading an image
    // takes the renderer's lock, which the main thread holds while it draws
    // and asks this manager for images.
    if (!LoadResource(res)) {
        failed.store(true);
        return false;
    }
    return true;
}

bool ResourceManager::LoadGroup(const std::string& group) {
    StartLoadGroup(group);
    while (LoadNextResource()) {
    }
    return !HasError();
}

void ResourceManager::DeleteResources(const std::string& group) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto it = groupLists.find(group);
    if (it == groupLists.end()) return;
    for (BaseRes* res : it->second) res->Release();
}

// The loaders below read their files without holding the manager's lock and
// take it only to look at and to store the result; of two threads loading the
// same resource the first to finish keeps its result.

bool ResourceManager::LoadImage(ImageRes* res, int /*flags*/) {
    std::string path;
    std::string alphaPath;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (res->image) return true;
        path = res->path;
        alphaPath = res->alphaPath;
    }
    std::shared_ptr<Image> image = MakeImage();
    if (!image) return Fail("Failed to load image: " + path);
    static const std::vector<const char*> kExtensions = {".tga", ".jpg", ".png", ".gif"};
    std::string file = path;
    if (!FsExists(file.c_str())) {
        for (const char* ext : kExtensions) {
            if (FsExists((path + ext).c_str())) {
                file = path + ext;
                break;
            }
        }
    }
    if (!image->LoadFromFile(file, alphaPath)) return Fail("Failed to load image: " + path);
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!res->image) {
        image->SetResource(res);
        res->image = image;
        res->cellWidth = image->GetWidth() / std::max(res->cols, 1);
        res->cellHeight = image->GetHeight() / std::max(res->rows, 1);
    }
    return true;
}

bool ResourceManager::LoadFont(FontRes* res) {
    auto font = std::make_shared<SimpleFont>();
    std::string id;
    std::string path;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (res->font) return true;
        font->SetCorrectionScale(res->corScaleX, res->corScaleY);
        font->SetUpperCase(res->upper);
        font->SetFiltering(res->filtering);
        font->SetCorrectCharWidths(res->correctCharWidths);
        id = res->id;
        path = res->path;
    }
    font->SetResourceId(id);
    std::string file = path;
    if (!FsExists(file.c_str()) && FsExists((file + ".txt").c_str())) file += ".txt";
    // The font's pictures are images of this manager: loading them takes the
    // lock on the way.
    if (!font->Load(id, file)) return Fail("Failed to load font: " + path);
    font->SetFilePath(file);
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!res->font) res->font = font;
    return true;
}

bool ResourceManager::LoadSound(SoundRes* res) {
    std::shared_ptr<SoundManager> manager = GetSoundManager();
    if (!manager) return true;
    std::string path;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (res->soundId >= 0) return true;
        path = res->path;
    }
    int id = manager->GetFreeSoundId();
    if (id < 0 || !manager->LoadSound(id, path)) return Fail("Failed to load sound: " + path);
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (res->soundId < 0)
        res->soundId = id;
    else if (id >= 0)
        manager->ReleaseSound(id);
    return true;
}

std::shared_ptr<Image> ResourceManager::GetImage(const std::string& id, int flags) {
    if (id.empty()) return nullptr;
    ImageRes* res = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        res = FindImageRes(id);
        if (!res) res = DefineImageFromPath(id);
        if (!res) return nullptr;
        if (res->image) return res->image;
    }
    if (!LoadImage(res, flags)) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(lock);
    return res->image;
}

Image* ResourceManager::GetImagePtr(const std::string& id) {
    if (id.empty()) return nullptr;
    return GetImage(id, 0).get();
}

ResourceManager::ImageRes* ResourceManager::FindImageRes(const std::string& id) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto it = images.find(id);
    return it == images.end() ? nullptr : it->second;
}

bool ResourceManager::IsImageDefined(const std::string& id) const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return images.count(id) != 0;
}

ResourceManager::ImageRes* ResourceManager::DefineImageFromPath(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (path.empty()) return nullptr;
    auto it = images.find(path);
    if (it != images.end()) return it->second;
    auto* res = new ImageRes;
    res->id = path;
    res->path = path;
    images.emplace(path, res);
    return res;
}

Font* ResourceManager::FindFont(const std::string& id) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto it = fonts.find(id);
    if (it == fonts.end()) return nullptr;
    return it->second->font.get();
}

Font* ResourceManager::GetDefaultFont() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (Font* font = FindFont("FONT_DEFAULT")) return font;
    if (fonts.empty()) return nullptr;
    return fonts.begin()->second->font.get();
}

int ResourceManager::GetSoundId(const std::string& id) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (id.empty()) return -1;
    auto it = sounds.find(id);
    if (it != sounds.end()) return it->second->soundId;
    return DefineSoundFromPath(id);
}

int ResourceManager::DefineSoundFromPath(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto* res = new SoundRes;
    res->id = path;
    res->path = path;
    if (!LoadSound(res) || res->soundId < 0) {
        delete res;
        return -1;
    }
    sounds.emplace(path, res);
    return res->soundId;
}

std::string ResourceManager::GetMusicPath(const std::string& id) const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto it = music.find(id);
    return it == music.end() ? std::string() : it->second->path;
}

bool ResourceManager::QueueGroup(const std::shared_ptr<cResGroup>& group) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!group || group->IsLoaded() || group->IsQueued()) return false;
    group->SetQueued(true);
    queue.push_back(group);
    return true;
}

bool ResourceManager::HasQueuedGroups() const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return !queue.empty();
}

std::shared_ptr<cResGroup> ResourceManager::TakeQueuedGroup() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (queue.empty()) return nullptr;
    std::shared_ptr<cResGroup> group = queue.front();
    queue.erase(queue.begin());
    return group;
}

std::shared_ptr<cResGroup> ResourceManager::TakeQueuedGroupOrFinish(const std::function<void()>& finish) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    std::shared_ptr<cResGroup> group = TakeQueuedGroup();
    if (!group && finish) finish();
    return group;
}

void ResourceManager::ClearQueue() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (const auto& group : queue) group->SetQueued(false);
    queue.clear();
}

int ResourceManager::GetQueuedResourceCount() const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    int total = 0;
    for (const auto& group : queue) total += CountGroupResources(group->GetName());
    return total;
}

}  // namespace Lark
