// Image resources: animation cells, loading under the process-wide image
// lock (from the image's own file or from an atlas texture), and the image
// lookups by id or by path.

#include <algorithm>
#include <climits>

#include "framework/app/System.h"
#include "framework/data/StringUtils.h"
#include "framework/data/Threads.h"
#include "framework/data/XMLParser.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageTexture.h"
#include "framework/graphics/Renderer.h"
#include "framework/resources/ResourceManager.h"

namespace Lark {

// ----------------------------------------------------------------- AnimInfo

void AnimInfo::Compute(int cells, int beginDelay, int endDelay, int pongDelay) {
    // Works out the number of steps, the delay of each and the total time that GetCell relies on,
    // so it must run again after the cells or delays change. No cells, or a negative number,
    // counts as one frame.
    frameCount = std::max(cells, 1);
    if (frameDelay <= 0) frameDelay = 1;
    if (type == 2 && frameCount > 1) {
        frameMap.clear();
        // Type 2 runs forward and back: 4 cells give 0 1 2 3 2 1, six steps. The way back leaves
        // out the last and the first cell, which would otherwise show twice in a row at the turn
        // and at the restart.
        for (int i = 0; i < cells; ++i) frameMap.push_back(i);
        for (int i = cells - 2; i >= 1; --i) frameMap.push_back(i);
    }
    // With a map, frames are steps through the map rather than cells, so its length replaces the
    // cell count, also for a map that was filled in beforehand.
    if (!frameMap.empty()) frameCount = static_cast<int>(frameMap.size());
    if (beginDelay > 0) {
        // Zero marks a step without a delay of its own; the loop at the end replaces it with
        // frameDelay.
        if (perFrameDelay.empty()) perFrameDelay.resize(1, 0);
        perFrameDelay[0] = beginDelay;
    }
    if (endDelay > 0) {
        if (perFrameDelay.size() < static_cast<size_t>(frameCount)) perFrameDelay.resize(frameCount, 0);
        // The last step is counted in map steps: index 5 for the six steps of 4 cells running
        // forward and back.
        perFrameDelay[static_cast<size_t>(frameCount - 1)] = endDelay;
    }
    if (pongDelay > 0 && type == 2) {
        // The turn is the step that shows the last cell, index 3 of 4 cells. With 2 cells the end
        // and the turn are both index 1, and the pong delay, written later, wins.
        const int turn = std::max(cells, 1);
        if (perFrameDelay.size() < static_cast<size_t>(turn)) perFrameDelay.resize(turn, 0);
        perFrameDelay[static_cast<size_t>(turn - 1)] = pongDelay;
    }
    if (perFrameDelay.empty()) {
        // The product is made in long long and cut to INT_MAX: 100000 frames of 100000 would
        // overflow an int.
        totalTime = static_cast<int>(std::min<long long>(static_cast<long long>(frameCount) * frameDelay, INT_MAX));
        return;
    }
    // One entry per step from here on: missing ones are added as zero and surplus ones are cut
    // off, so GetCell can use the index of a delay as the frame.
    perFrameDelay.resize(static_cast<size_t>(frameCount), 0);
    // Delays come from data files: the sum stops at the largest int.
    long long total = 0;
    for (int& delay : perFrameDelay) {
        // With frameDelay 10 and a begin delay of 50, four steps become 50 10 10 10 and the total
        // is 80.
        if (delay < 1) delay = frameDelay;
        total = std::min<long long>(total + delay, INT_MAX);
    }
    totalTime = static_cast<int>(total);
}

// Turns a time into a cell number. Type 0 stays on cell 0, type 1 plays once and holds its last
// step, and other types repeat after totalTime.
int AnimInfo::GetCell(int t) const {
    if (type == 0) return 0;
    int frame = 0;
    if (type == 1 && t >= totalTime) {
        if (!frameMap.empty()) return frameMap.back();
        return frameCount - 1;
    }
    // Guards the remainder below against a division by zero.
    if (totalTime <= 0) return 0;
    int r = t % totalTime;
    // In C++ the remainder keeps the sign of t. With a total of 80, a time of -10 gives -10 and is
    // moved to 70, so the animation also runs correctly before time zero.
    if (r < 0) r += totalTime;
    if (!perFrameDelay.empty()) {
        frame = static_cast<int>(perFrameDelay.size()) - 1;
        for (size_t i = 0; i < perFrameDelay.size(); ++i) {
            // Each delay is taken off until the rest goes below zero. With 50 10 10 10 and r = 65
            // the rest is 15, then 5, then -5, which gives frame 2.
            r -= perFrameDelay[i];
            if (r < 0) {
                frame = static_cast<int>(i);
                break;
            }
        }
    } else {
        frame = (r / std::max(frameDelay, 1)) % std::max(frameCount, 1);
    }
    if (!frameMap.empty()) {
        // Up to here frame is a step; the map turns it into a cell. The clamp keeps the index
        // valid if the map and the delays differ in length.
        frame = std::clamp(frame, 0, static_cast<int>(frameMap.size()) - 1);
        return frameMap[static_cast<size_t>(frame)];
    }
    return frame;
}

// ------------------------------------------------------------------- makers

namespace {

// These stand outside the class, so a factory set through one manager serves them all. While one
// is null, the renderer makes the objects.
ResourceManager::ImageFactory g_imageFactory = nullptr;
ResourceManager::TextureFactory g_textureFactory = nullptr;

// The pointer does not own the renderer; use it at once and do not store it.
Renderer* ActiveRenderer() {
    if (std::shared_ptr<Renderer> renderer = GetRenderer()) return renderer.get();
    return CurrentRenderer();
}

// Null when there is neither a factory nor a renderer, so callers have to test the result.
std::shared_ptr<Image> MakeImage() {
    if (g_imageFactory) return g_imageFactory();
    if (Renderer* renderer = ActiveRenderer()) return renderer->CreateImage();
    return nullptr;
}

std::shared_ptr<ImageTexture> MakeTexture() {
    if (g_textureFactory) return g_textureFactory();
    if (Renderer* renderer = ActiveRenderer()) return renderer->CreateTexture();
    return nullptr;
}

}  // namespace

void ResourceManager::SetImageFactory(ImageFactory factory) { g_imageFactory = factory; }
std::shared_ptr<Image> ResourceManager::MakeAtlasCellImage() { return MakeImage(); }
void ResourceManager::SetTextureFactory(TextureFactory factory) { g_textureFactory = factory; }

// One lock for the whole process, created at its first use, so two managers do not load images at
// the same time.
ImageLock& ResourceManager::ImageLoadLock() {
    static ImageLock imageLoadLock;
    return imageLoadLock;
}

// ------------------------------------------------------------------ loading

std::string ResourceManager::AlphaFileName(const std::string& path, int flags) {
    if (flags & 1) return path;
    // A dot counts as an extension only after the last slash: "images/card.png" gives
    // "images/card_.png", while "v1.2/card" has no extension and gives "v1.2/card_".
    const size_t dot = path.rfind('.');
    const size_t slash = path.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return path.substr(0, dot) + "_" + path.substr(dot);
    return path + "_";
}

bool ResourceManager::LoadImageFile(std::shared_ptr<Image>& slot, const std::string& path, int flags) {
    if (!slot) {
        slot = MakeImage();
        // True with an empty slot means that no image object could be made. LoadImage therefore
        // tests the image itself before it looks at the result.
        if (!slot) return true;
    }
    // An image that is its own alpha file (font glyph pictures) keeps the
    // alpha channel it has: the readers give every picture one, and ours hold
    // the glyph coverage there, while their colour is white throughout.
    std::string alpha = AlphaFileName(path, flags);
    if (alpha == path) alpha.clear();
    return slot->LoadFromFile(path, alpha);
}

// Gives the image its page texture and its cell. The lock is taken only for short copies and
// updates, not while the texture is read, so other lookups can go on meanwhile; the caller's image
// lock keeps a second load of the same page out.
bool ResourceManager::LoadFromAtlas(ImageRes* res, const std::shared_ptr<Image>& image,
                                    const std::shared_ptr<AtlasInfo>& placement) {
    bool loaded = false;
    std::shared_ptr<AtlasDesc> atlas;
    std::string path;
    bool hq = false;
    {
        std::lock_guard<ResourceLock> guard(lock);
        atlas = placement->atlas;
        path = res->path;
        hq = res->hq;
    }
    if (atlas) {
        std::shared_ptr<ImageTexture> texture;
        std::string texturePath;
        int width = 1;
        int height = 1;
        {
            std::lock_guard<ResourceLock> guard(lock);
            // The atlas refers to its texture weakly: cells loaded while it lives share it, and
            // once it is gone the next cell reads it again.
            texture = atlas->texture.lock();
            loaded = atlas->loaded;
            texturePath = atlas->texturePath;
            width = atlas->width;
            height = atlas->height;
        }
        if (texture) {
            image->SetTexture(texture);
        } else if ((texture = MakeTexture())) {
            loaded = LoadAtlasTexture(texture, texturePath, width, height, hq);
            if (!loaded) {
                FailLoad(StrFormat("Failed to load atlas texture: %s", texturePath.c_str()));
                // A failed texture still gets the page size and is stored below with loaded false.
                // While it lives, other cells of the page find it, skip a second read and fall
                // back to their own files.
                texture->Resize(width, height);
            }
            image->SetTexture(texture);
            std::lock_guard<ResourceLock> guard(lock);
            atlas->texture = texture;
            atlas->loaded = loaded;
        }
    }
    {
        std::lock_guard<ResourceLock> guard(lock);
        // The placement lets go of the atlas but keeps its rectangle, which the next call still
        // needs. Once no placement refers to the description, it is freed.
        placement->atlas.reset();
    }
    image->SetAtlasPlacement(placement->X, placement->Y, placement->rotated, placement->W, placement->H);
    if (loaded) image->SetSourceFiles(path, "");
    return loaded;
}

bool ResourceManager::LoadAtlasTexture(const std::shared_ptr<ImageTexture>& texture, const std::string& path,
                                       int width, int height, bool hq) {
    return texture && texture->Load(path, width, height, hq ? 1 : 0);
}

// Takes the image lock first and the resource lock only inside it, for short spans. Calling this
// with the resource lock held would reverse that order and could deadlock with another loading
// thread. The file is read from copies of the record's fields.
bool ResourceManager::LoadImage(ImageRes* res, int flags) {
    std::lock_guard<ImageLock> imageLock(ImageLoadLock());
    std::shared_ptr<Image> image;
    std::shared_ptr<AtlasInfo> placement;
    std::string path;
    bool loaded = false;
    bool failedBefore = false;
    {
        std::lock_guard<ResourceLock> guard(lock);
        image = res->image;
        placement = res->atlasPlacement;
        path = res->path;
        loaded = res->loaded;
        // The test for an image is needed: an expired failedImage gives null, which would equal a
        // record without an image.
        failedBefore = res->image && res->failedImage.lock() == res->image;
    }
    // If another thread finished this image while we waited for the image lock, loaded is already
    // true, no branch is taken and the file is not read twice.
    if (!image) {
        loaded = LoadImageFile(image, path, flags);
    } else if (!loaded && !placement && !failedBefore && image->IsTextureLoaded()) {
        // An image handed to the record with its pixels already.
        loaded = true;
    } else if (!loaded) {
        if (placement) loaded = LoadFromAtlas(res, image, placement);
        // The image's own file is the fallback when the atlas gives nothing, and also the way a
        // failed image is tried again.
        if (!loaded) loaded = LoadImageFile(image, path, flags);
    }
    if (!image) return FailLoad(StrFormat("Failed to load image: %s", path.c_str()));
    {
        std::lock_guard<ResourceLock> guard(lock);
        res->image = image;
        // The placement is used up, whether or not it worked; a later try goes to the image's own
        // file.
        res->atlasPlacement.reset();
        res->loaded = loaded;
        if (loaded)
            res->failedImage.reset();
        else
            res->failedImage = image;
        image->SetResource(res);
        // The division is made in float, so 100 pixels in 3 columns give 33.33 rather than 33. A
        // column or row count below 1 counts as 1.
        res->cellWidth = image->GetWidth() / static_cast<float>(std::max(res->cols, 1));
        res->cellHeight = image->GetHeight() / static_cast<float>(std::max(res->rows, 1));
    }
    // The image object stays, so that the next request tries the file again.
    if (!loaded) return FailLoad(StrFormat("Failed to load image: %s", path.c_str()));
    return true;
}

// An image already loaded is returned without waiting for the image lock, and the flags then have
// no effect. After a failure the result is null, although the record may still hold its image
// object.
std::shared_ptr<Image> ResourceManager::LoadImageIfNeeded(ImageRes* res, int flags) {
    if (!res) return nullptr;
    {
        std::lock_guard<ResourceLock> guard(lock);
        if (res->image && res->loaded) {
            res->atlasPlacement.reset();
            return res->image;
        }
    }
    if (!LoadImage(res, flags)) return nullptr;
    std::lock_guard<ResourceLock> guard(lock);
    return res->image;
}

// ------------------------------------------------------------------ lookups

ResourceManager::ImageRes* ResourceManager::FindImageRes(const std::string& id) {
    // An exact id wins. Otherwise the id is taken as a path without its extension, and among
    // records with that path one that already has an image is preferred to the first one met.
    if (id.empty()) return nullptr;
    std::lock_guard<ResourceLock> guard(lock);
    auto it = images.find(id);
    if (it != images.end() && it->second) return it->second;
    const std::string path = RemoveExtension(id);
    ImageRes* first = nullptr;
    for (const auto& entry : images) {
        ImageRes* res = entry.second;
        if (!res || !PathsEqual(res->path, path)) continue;
        if (res->image) return res;
        if (!first) first = res;
    }
    return first;
}

// Unlike FindImageRes, this compares the path as given, extension included. An empty id accepts
// any record with the path.
ResourceManager::ImageRes* ResourceManager::FindImageResByPath(const std::string& path, const std::string& id) {
    std::lock_guard<ResourceLock> guard(lock);
    for (const auto& entry : images) {
        ImageRes* res = entry.second;
        if (res && PathsEqual(res->path, path) && (id.empty() || res->id == id)) return res;
    }
    return nullptr;
}

// Looks at ids only: a path that GetImage could resolve may still give false.
bool ResourceManager::IsImageDefined(const std::string& id) const {
    std::lock_guard<ResourceLock> guard(lock);
    return images.count(id) != 0;
}

ResourceManager::ImageRes* ResourceManager::DefineImageFromPath(const std::string& path) {
    std::lock_guard<ResourceLock> guard(lock);
    // A record the program defines (and may hand an image) can answer a
    // lookup that missed before.
    missedImageLookups.clear();
    return DefineImageRecord(path);
}

// Leaves the remembered misses alone. GetImage comes here through LoadImageFromPath, and clearing
// them there would make each new miss forget the earlier ones.
ResourceManager::ImageRes* ResourceManager::DefineImageRecord(const std::string& path) {
    std::lock_guard<ResourceLock> guard(lock);
    const std::string key = RemoveExtension(path);
    XMLElement element;
    // The path without its extension serves as both path and id, and the record is made by
    // ParseImage as if the element had been read from XML.
    element.SetAttribute("path", key.c_str());
    element.SetAttribute("id", key.c_str());
    bool defined = false;
    {
        DetachedContext detachedContext(*this);
        defined = ParseImage(element);
    }
    // A record already under this key is returned even when ParseImage refuses the new one, but
    // only a record defined here is marked as coming from a path.
    auto it = images.find(key);
    if (it == images.end()) return nullptr;
    if (defined) it->second->definedFromPath = true;
    return it->second;
}

// Null also when the load fails, but the record defined for the path stays in the table.
ResourceManager::ImageRes* ResourceManager::LoadImageFromPath(const std::string& path, int flags) {
    ImageRes* res = DefineImageRecord(path);
    if (!res) return nullptr;
    return LoadImageIfNeeded(res, flags) ? res : nullptr;
}

bool ResourceManager::RememberedMiss(const std::string& id, int flags) {
    std::lock_guard<ResourceLock> guard(lock);
    // The flags are part of the key, so a miss with flags 1 does not stop a try with flags 0.
    auto it = missedImageLookups.find({id, flags});
    if (it == missedImageLookups.end()) return false;
    // The caller sees the same error text as at the first try.
    errorText = it->second;
    return true;
}

void ResourceManager::RememberMiss(const std::string& id, int flags) {
    std::lock_guard<ResourceLock> guard(lock);
    // Call this straight after the failure, before another error replaces the text that is saved
    // here.
    missedImageLookups[{id, flags}] = errorText;
}

std::shared_ptr<Image> ResourceManager::GetImage(const std::string& id, int flags) {
    if (id.empty() || RememberedMiss(id, flags)) return nullptr;
    if (ImageRes* res = FindImageRes(id)) {
        std::shared_ptr<Image> image = LoadImageIfNeeded(res, flags);
        // Only a record made from a bare path is remembered as missed. One defined in another way
        // is tried again at each request.
        if (!image && res->definedFromPath) RememberMiss(id, flags);
        return image;
    }
    ImageRes* res = LoadImageFromPath(id, flags);
    if (!res) {
        RememberMiss(id, flags);
        return nullptr;
    }
    std::lock_guard<ResourceLock> guard(lock);
    return res->image;
}

Image* ResourceManager::GetImagePtr(const std::string& id) {
    if (id.empty()) return nullptr;
    // The record keeps the image alive.
    return GetImage(id, 0).get();
}

// Like GetImage with flags 0, but an image found or loaded by path is released from its record
// afterwards. One found by its exact id stays with the record.
std::shared_ptr<Image> ResourceManager::GetImageTransient(const std::string& id) {
    if (RememberedMiss(id, 0)) return nullptr;
    ImageRes* byId = nullptr;
    {
        std::lock_guard<ResourceLock> guard(lock);
        auto it = images.find(id);
        if (it != images.end()) {
            byId = it->second;
            // The record's image as it is, loaded or not (a cell an atlas
            // placed); one whose file failed is tried again below.
            if (byId && byId->image && (byId->loaded || byId->failedImage.lock() != byId->image))
                return byId->image;
        }
    }
    if (byId) return LoadImageIfNeeded(byId, 0);
    // A record found by its path may hold the image of a failed load.
    ImageRes* res = FindImageRes(id);
    if (res && !LoadImageIfNeeded(res, 0)) {
        if (res->definedFromPath) RememberMiss(id, 0);
        return nullptr;
    }
    if (!res) res = LoadImageFromPath(id, 0);
    if (!res) {
        RememberMiss(id, 0);
        return nullptr;
    }
    std::lock_guard<ResourceLock> guard(lock);
    // The copy is taken before Release, so the caller's reference keeps the image alive whatever
    // the record lets go of.
    std::shared_ptr<Image> image = res->image;
    res->Release();
    return image;
}

}  // namespace Lark
