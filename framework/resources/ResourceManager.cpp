// The resource manager's records, the manifest reader, the lookups of fonts,
// sounds, music and particles, and loading and release by group list.

#include "framework/resources/ResourceManager.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "framework/app/System.h"
#include "framework/audio/SoundManager.h"
#include "framework/data/DataProblems.h"
#include "framework/data/FileSystem.h"
#include "framework/data/StringUtils.h"
#include "framework/data/XMLParser.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/SimpleFont.h"
#include "framework/particles/ParticleSystem.h"

namespace Lark {

namespace {

// Most cells an animated image may have: far more than any strip holds, and
// small enough that the per-frame tables stay small.
constexpr long long kMaxAnimCells = 65536;

// Tells a missing attribute from an empty one, so that the readers below give their fallback for a
// missing attribute alone.
bool HasAttribute(const XMLElement& element, const char* name) {
    const char* value = nullptr;
    return element.GetAttribute(name, value);
}

std::string Attribute(const XMLElement& element, const char* name) {
    std::string value;
    element.GetAttributeString(name, value);
    return value;
}

// Like the C library's atoi (blanks, a sign, digits; anything else 0), held
// to the int range.
int AtoiValue(const std::string& text) {
    // strtoll stops at the first character that is no digit and holds a number too long for it at
    // the ends of its own range. The two tests then narrow that to int: "12px" gives 12,
    // "3000000000" gives 2147483647.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// The fallback stands in for a missing attribute, not for a bad one: with a fallback of 1,
// rows="x" gives 0.
int IntAttribute(const XMLElement& element, const char* name, int fallback) {
    if (!HasAttribute(element, name)) return fallback;
    return AtoiValue(Attribute(element, name));
}

// Like atof; a value out of the float range takes the default.
float FloatAttribute(const XMLElement& element, const char* name, float fallback) {
    if (!HasAttribute(element, name)) return fallback;
    const std::string text = Attribute(element, name);
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would be taken for an error here.
    errno = 0;
    const double value = std::strtod(text.c_str(), nullptr);
    // strtod reads "inf" and "nan" without a range error, hence the isfinite test. The last test
    // catches numbers that fit a double but not a float, such as 1e39, before the cast.
    if (errno == ERANGE || !std::isfinite(value) || std::fabs(value) > 3.4028234e38) return fallback;
    return static_cast<float>(value);
}

bool BoolAttribute(const XMLElement& element, const char* name, bool fallback) {
    if (!HasAttribute(element, name)) return fallback;
    // An attribute that is present is converted from false, not from the caller's fallback, which
    // serves a missing attribute.
    bool value = false;
    StringToBool(Attribute(element, name), value, false);
    return value;
}

// "3,5" gives 3 and 5: one number from the start and one after each comma.
std::vector<int> IntListAttribute(const XMLElement& element, const char* name) {
    std::vector<int> out;
    if (!HasAttribute(element, name)) return out;
    const std::string text = Attribute(element, name);
    size_t pos = 0;
    while (true) {
        // The substring runs to the end of the text, which does no harm because the number ends at
        // the comma. A missing attribute gives an empty list, but an empty one gives a single 0,
        // and "3," gives 3 and 0.
        out.push_back(AtoiValue(text.substr(pos)));
        const size_t comma = text.find(',', pos);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return out;
}

// Takes off one separator at most: "images/" becomes "images", "a//" becomes "a/", and "/" becomes
// empty.
std::string WithoutTrailingSeparator(std::string text) {
    if (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    return text;
}

// The file name after the last separator, cut before its last '.'.
std::string FileTitle(const std::string& path) {
    // The separator is cut first so that a dot in a folder name does not count: "v1.2/hit" gives
    // "hit", and "sfx/hit.low.ogg" gives "hit.low".
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

}  // namespace

// ------------------------------------------------------------------ records

void ResourceManager::ImageRes::Release() {
    // The record stays in its map with its id, path and settings, so the image can be loaded again
    // later under the same id.
    image.reset();
    atlasPlacement.reset();
    loaded = false;
    failedImage.reset();
}

// An id of -1 means not loaded; LoadNextResource and DefineSoundFromPath test for it. Setting it
// here lets the sound load again and makes a second Release harmless. The id is forgotten even
// when there is no sound manager left to hand it back to.
void ResourceManager::SoundRes::Release() {
    if (soundId >= 0) {
        if (std::shared_ptr<SoundManager> manager = GetSoundManager()) manager->ReleaseSound(soundId);
    }
    soundId = -1;
}

// Gives up the record's hold on the font. FindFont hands out plain pointers, which do not keep the
// font alive, so they must not be used past this point on the strength of the record. An empty
// font also makes LoadNextResource load it again.
void ResourceManager::FontRes::Release() { font.reset(); }

// Puts the manifest defaults aside for as long as the object lives, so that a record can be made
// outside any group. It takes no lock itself: the caller must hold the manager's lock from before
// the construction until after the destruction.
ResourceManager::DetachedContext::DetachedContext(ResourceManager& m)
    : manager(m), group(m.currentGroup), path(m.defaultPath), prefix(m.idPrefix), wasDetached(m.detached) {
    m.currentGroup.clear();
    m.defaultPath.clear();
    m.idPrefix.clear();
    m.detached = true;
}

// Restoring in the destructor covers each way out of the scope. The old detached value is put back
// rather than false, so contexts may be nested.
ResourceManager::DetachedContext::~DetachedContext() {
    manager.currentGroup = group;
    manager.defaultPath = path;
    manager.idPrefix = prefix;
    manager.detached = wasDetached;
}

// ------------------------------------------------------------------ manager

ResourceManager::ResourceManager() = default;

ResourceManager::~ResourceManager() {
    std::lock_guard<ResourceLock> guard(lock);
    // Handles may outlive the manager: their groups forget it.
    for (const auto& group : registry.groups) group->manager = nullptr;
    // The maps own the records. The group lists hold the same pointers without owning them, so
    // each record is deleted once, through its map.
    for (auto& [id, res] : images) {
        res->Release();
        delete res;
    }
    for (auto& [id, res] : sounds) {
        res->Release();
        delete res;
    }
    for (auto& [id, res] : fonts) {
        res->Release();
        delete res;
    }
    for (auto& [id, res] : music) delete res;
    for (auto& [id, res] : particles) delete res;
}

// Returns false in each case so that a parse method can set the text and fail in one statement. It
// sets the text but not errorFlag, which is left to the callers. The lock is taken again here by
// callers that already hold it, so ResourceLock has to be recursive.
bool ResourceManager::Fail(const std::string& message) {
    std::lock_guard<ResourceLock> guard(lock);
    if (currentParser) {
        std::string text = "ResourceManager::" + message;
        const int line = currentParser->GetCurrentLineNum();
        if (line > 0) text += " on Line " + std::to_string(line);
        const std::string file = currentParser->GetFileName();
        if (!file.empty()) text += " in File '" + file + "'";
        errorText = text;
    } else {
        errorText = message;
    }
    return false;
}

// For failures of a resource's own file, as against Fail alone, which only records the text. It
// too returns false, whether or not the message was reported before.
bool ResourceManager::FailLoad(const std::string& message) {
    bool report = false;
    {
        std::lock_guard<ResourceLock> guard(lock);
        Fail(message);
        // A file asked for again and again (each frame, say) is reported once.
        report = reportedFailures.insert(message).second;
    }
    // Reported after the lock is released, so other threads do not wait on the report. The message
    // goes in as an argument because a '%' in a path would otherwise be read as a format.
    if (report) ReportDataProblem("%s", message.c_str());
    return false;
}

std::string ResourceManager::GetLastError() const {
    std::lock_guard<ResourceLock> guard(lock);
    // The return value is copied while the lock is held; a reference would let another thread
    // change the text under the reader.
    return errorText;
}

// The flag is raised by a failed manifest or by a failed resource in a group load, and cleared
// when a group load starts. A failed lookup changes the error text but leaves this as it was.
bool ResourceManager::HasError() const {
    std::lock_guard<ResourceLock> guard(lock);
    return errorFlag;
}

// Asking for an unknown group creates an empty list for it, so code that must not do that looks in
// groupLists first, as LoadGroup does. The address is kept in currentList and loadList, so the
// container must not move its lists when it grows.
std::list<ResourceManager::BaseRes*>& ResourceManager::GroupList(const std::string& group) {
    return groupLists[group];
}

// ---------------------------------------------------------------- manifests

bool ResourceManager::LoadResourceManifest(const std::string& path) {
    // Held for the whole read, since the parser, the current group and the defaults are members
    // that the parse methods share. Lookups from other threads wait until the manifest is done.
    std::lock_guard<ResourceLock> guard(lock);
    // New records may name the files that lookups missed.
    missedImageLookups.clear();
    XMLParser parser;
    currentParser = &parser;
    // currentParser points at a local object. This guard clears it on each way out, before the
    // parser is destroyed and before the lock is released, so Fail cannot reach a dead parser.
    struct ClearParser {
        ResourceManager* m;
        ~ClearParser() { m->currentParser = nullptr; }
    } clearParser{this};

    bool ok = false;
    if (!parser.OpenFile(path)) {
        Fail("Resource file not found: " + path);
    } else {
        XMLElement element;
        bool sawRoot = false;
        // Skips whatever comes before the first start tag, which has to be the root; a different
        // first tag ends the search and fails the manifest.
        while (!parser.HasFailed()) {
            if (!parser.NextElement(element)) {
                Fail("");
                break;
            }
            if (element.GetType() != XMLElement::kStart) continue;
            sawRoot = element.NameEquals("ResourceManifest");
            break;
        }
        if (!sawRoot)
            Fail("Expecting ResourceManifest tag");
        else
            ok = ParseResourcesSection();
    }
    // A failure does not undo the work so far: records read before the bad element stay in their
    // maps and group lists.
    if (!ok) errorFlag = true;
    return ok;
}

// Walks the sections below the root and hands the content of each to ParseSectionElements, which
// reads on with the same parser and stops after the section's end tag. The end tag of the root
// reaches this loop and is passed over.
bool ResourceManager::ParseResourcesSection() {
    XMLParser* parser = currentParser;
    bool ok = true;
    XMLElement element;
    while (ok && !parser->HasFailed() && parser->NextElement(element)) {
        const int type = element.GetType();
        // GetName may give null, from which a std::string must not be built.
        const std::string name = element.GetName() ? element.GetName() : "";
        if (type == XMLElement::kStart) {
            if (!element.NameEquals("Resources")) {
                ok = Fail("Invalid Section '" + name + "'");
                break;
            }
            // A section without an id continues the group that is current; it fails only if there
            // is none. An id that is present but empty fails as well.
            if (HasAttribute(element, "id")) {
                currentGroup = Attribute(element, "id");
                currentList = &GroupList(currentGroup);
            }
            if (currentGroup.empty()) {
                ok = Fail("No id specified in section Resources.");
                break;
            }
            ok = ParseSectionElements();
        } else if (type == XMLElement::kText) {
            ok = Fail("Element Not Expected '" + name + "'");
        }
    }
    // NextElement returns false both at the end of the file and on an error, so the two are told
    // apart here.
    if (parser->HasFailed()) ok = Fail("");
    return ok;
}

// Reads one section up to its end tag. Running out of elements before that tag returns false,
// because the section was never closed.
bool ResourceManager::ParseSectionElements() {
    XMLParser* parser = currentParser;
    XMLElement element;
    while (parser->NextElement(element)) {
        const int type = element.GetType();
        const std::string name = element.GetName() ? element.GetName() : "";
        if (type == XMLElement::kStart) {
            bool parsed = false;
            if (name == "Image")
                parsed = ParseImage(element);
            else if (name == "Sound")
                parsed = ParseSound(element);
            else if (name == "Font")
                parsed = ParseFont(element);
            else if (name == "SetDefaults")
                parsed = ParseSetDefaults(element);
            else if (name == "Music")
                parsed = ParseMusic(element);
            else if (name == "Particle")
                parsed = ParseParticle(element);
            else
                return Fail("Invalid Section '" + name + "'");
            if (!parsed) return false;
            // Each resource element must be empty: the next thing read has to be its end tag.
            // Taking that tag here also keeps the loop from mistaking it for the end of the
            // section.
            XMLElement end;
            if (!parser->NextElement(end)) return false;
            if (end.GetType() != XMLElement::kEnd) return Fail("Unexpected element found.");
        } else if (type == XMLElement::kText) {
            return Fail("Element Not Expected '" + name + "'");
        } else if (type == XMLElement::kEnd) {
            return true;
        }
    }
    return false;
}

// Fills the shared fields and enters the record in the map of its kind. On true the map owns the
// record; on false it was not stored and the caller must delete it. The kind has to be set before
// the call, as it chooses the map.
bool ResourceManager::ParseCommonAttributes(const XMLElement& element, BaseRes* res) {
    duplicateId = false;
    if (!HasAttribute(element, "path")) return Fail("No path specified.");
    res->path = defaultPath + Attribute(element, "path");
    // With the default path "images/", the prefix "IMG_" and path="ui/button.png", the record gets
    // the path "images/ui/button.png" and, lacking an id, the id "IMG_button".
    res->id = idPrefix + (HasAttribute(element, "id") ? Attribute(element, "id") : FileTitle(res->path));
    res->group = currentGroup;
    bool added = false;
    // emplace leaves an existing entry alone, so the first definition of an id wins. Each kind has
    // its own map: a sound and an image may share an id.
    switch (res->kind) {
        case kImage: added = images.emplace(res->id, static_cast<ImageRes*>(res)).second; break;
        case kSound: added = sounds.emplace(res->id, static_cast<SoundRes*>(res)).second; break;
        case kFont: added = fonts.emplace(res->id, static_cast<FontRes*>(res)).second; break;
        case kParticle: added = particles.emplace(res->id, static_cast<ParticleRes*>(res)).second; break;
        default: added = music.emplace(res->id, res).second; break;
    }
    if (!added) {
        // Lets this failure be told from a missing path, for which the flag stays false.
        duplicateId = true;
        return Fail("Resource already defined.");
    }
    // A detached record is found by its id but joins no list, so a group load does not come across
    // it.
    if (!detached && currentList) {
        // Fonts load first in their group, the last defined first.
        if (res->kind == kFont)
            currentList->push_front(res);
        else
            currentList->push_back(res);
    }
    return true;
}

// Only the record is made here. The sound file is first opened by LoadSound, when its group loads
// or a path is asked for.
bool ResourceManager::ParseSound(const XMLElement& element) {
    auto* res = new SoundRes;
    if (!ParseCommonAttributes(element, res)) {
        delete res;
        return false;
    }
    return true;
}

bool ResourceManager::ParseMusic(const XMLElement& element) {
    auto* res = new BaseRes;
    // Music has no record type of its own, so the kind is set by hand, and before the call that
    // picks the map by it.
    res->kind = kMusic;
    if (!ParseCommonAttributes(element, res)) {
        delete res;
        return false;
    }
    return true;
}

bool ResourceManager::ParseImage(const XMLElement& element) {
    auto* res = new ImageRes;
    if (!ParseCommonAttributes(element, res)) {
        delete res;
        return false;
    }
    // From here on the map owns the record, so the failures below return without deleting it.
    res->rows = IntAttribute(element, "rows", 1);
    res->cols = IntAttribute(element, "cols", 1);
    res->iPhoneSpecific = BoolAttribute(element, "iPhoneSpecific", false);
    res->pcOnly = BoolAttribute(element, "pcOnly", false);
    res->iPhoneScale = FloatAttribute(element, "iPhoneScale", 0.46875f);
    res->hq = StringToLower(Attribute(element, "format")) == "hq";
    res->W = FloatAttribute(element, "W", -1.0f);
    res->H = FloatAttribute(element, "H", -1.0f);
    res->HotSpotX = IntAttribute(element, "HotSpotX", 0);
    res->HotSpotY = IntAttribute(element, "HotSpotY", 0);
    // A missing attribute means "none". The names are compared as written, so "Loop" is refused
    // and stops the manifest.
    const std::string anim = HasAttribute(element, "anim") ? Attribute(element, "anim") : "none";
    if (anim == "none")
        res->anim.type = 0;
    else if (anim == "once")
        res->anim.type = 1;
    else if (anim == "pingpong")
        res->anim.type = 2;
    else if (anim == "loop")
        res->anim.type = 3;
    else
        return Fail("Invalid animation type.");
    if (res->anim.type != 0) {
        // Multiplied as long long because the product of two ints may not fit an int: 50000 rows
        // by 50000 columns make 2500000000, which must reach the limit test intact.
        const long long cells = static_cast<long long>(res->rows) * res->cols;
        // Refused before any table of that size is made.
        if (cells > kMaxAnimCells) return Fail("Too many animation cells.");
        res->anim.frameDelay = IntAttribute(element, "framedelay", 1);
        const int begin = IntAttribute(element, "begindelay", 0);
        const int end = IntAttribute(element, "enddelay", 0);
        const int pong = IntAttribute(element, "pongdelay", 0);
        // A missing list stays empty. These fields and frameDelay are filled in before Compute is
        // called; the other three delays are passed to it as arguments.
        res->anim.perFrameDelay = IntListAttribute(element, "perframedelay");
        res->anim.frameMap = IntListAttribute(element, "framemap");
        res->anim.Compute(static_cast<int>(cells), begin, end, pong);
    }
    return true;
}

bool ResourceManager::ParseFont(const XMLElement& element) {
    auto* res = new FontRes;
    if (!ParseCommonAttributes(element, res)) {
        delete res;
        return false;
    }
    // These settings are only kept here; LoadFont hands them to the font when the group loads.
    res->corScaleX = FloatAttribute(element, "corScaleX", 1.0f);
    res->corScaleY = FloatAttribute(element, "corScaleY", 1.0f);
    res->upper = BoolAttribute(element, "upper", false);
    res->filtering = BoolAttribute(element, "filtering", false);
    res->correctCharWidths = BoolAttribute(element, "correctCharWidths", false);
    return true;
}

bool ResourceManager::ParseParticle(const XMLElement& element) {
    auto* res = new ParticleRes;
    if (!ParseCommonAttributes(element, res)) {
        delete res;
        return false;
    }
    // The definition loads at once. A file that cannot be read leaves the
    // record without a template; the element still counts as read.
    auto particleTemplate = std::make_shared<PFX::pfxParticleSystem>();
    particleTemplate->SetName(res->id);
    if (!particleTemplate->LoadFromFile(res->path.c_str(), false)) {
        // Only the error text is set: returning true lets the manifest go on. CreateParticleSystem
        // and GetParticleThrow treat a record without a template as not found.
        Fail("Particle file not found");
        return true;
    }
    // The texture is attached only if its image is already loaded, and nothing is loaded for it
    // here, where the manager's lock is held. Otherwise CreateParticleSystem loads it for the copy
    // it makes.
    if (ImageRes* texture = FindImageRes(particleTemplate->GetTexturePath()); texture && texture->loaded)
        particleTemplate->SetTexture(texture->image.get());
    res->particleTemplate = particleTemplate;
    return true;
}

// Changes the defaults for the elements that follow; records already read keep their paths and
// ids. The end of a section does not reset them. path="images" and path="images/" both give
// "images/", and an empty path removes the default.
bool ResourceManager::ParseSetDefaults(const XMLElement& element) {
    if (HasAttribute(element, "path")) {
        const std::string path = WithoutTrailingSeparator(Attribute(element, "path"));
        defaultPath = path.empty() ? path : path + "/";
    }
    if (HasAttribute(element, "idprefix")) idPrefix = WithoutTrailingSeparator(Attribute(element, "idprefix"));
    return true;
}

// ------------------------------------------------------------------ lookups

Font* ResourceManager::FindFont(const std::string& id) {
    // Null means either an unknown id or a font that is not loaded; the lookup does not load it.
    std::lock_guard<ResourceLock> guard(lock);
    auto it = fonts.find(id);
    if (it == fonts.end()) return nullptr;
    return it->second->font.get();
}

Font* ResourceManager::GetDefaultFont() {
    std::lock_guard<ResourceLock> guard(lock);
    // A FONT_DEFAULT that is defined but not loaded is passed over too. The fallback is the map's
    // first record, whose font may itself be null if it has not been loaded.
    if (Font* font = FindFont("FONT_DEFAULT")) return font;
    if (fonts.empty()) return nullptr;
    return fonts.begin()->second->font.get();
}

int ResourceManager::GetSoundId(const std::string& id) {
    {
        std::lock_guard<ResourceLock> guard(lock);
        auto it = sounds.find(id);
        // A defined sound is answered as it stands, with -1 if it is not loaded. Only an id
        // without a record is taken for a file path and loaded, after the lock has been released.
        if (it != sounds.end()) return it->second->soundId;
    }
    if (id.empty()) return -1;
    return DefineSoundFromPath(id);
}

// Makes a record whose id is the path itself, so a second request for the same path finds it and
// returns the sound already loaded. A record whose load failed is kept and tried again at the next
// request.
int ResourceManager::DefineSoundFromPath(const std::string& path) {
    SoundRes* res = nullptr;
    {
        std::lock_guard<ResourceLock> guard(lock);
        auto it = sounds.find(path);
        if (it == sounds.end()) {
            XMLElement element;
            element.SetAttribute("path", path.c_str());
            element.SetAttribute("id", path.c_str());
            // Without this the manifest's defaults would be put before the path and the id: under
            // the prefix "SND_" the record for "hit" would be stored as "SND_hit" and the search
            // after ParseSound would miss it.
            DetachedContext detachedContext(*this);
            ParseSound(element);
            it = sounds.find(path);
            if (it == sounds.end()) return -1;
        }
        res = it->second;
        if (res->soundId != -1) return res->soundId;
    }
    // The file is read without the lock. The pointer stays good because releasing a group empties
    // its records but does not delete them.
    LoadSound(res);
    std::lock_guard<ResourceLock> guard(lock);
    // Read back from the record instead of relying on the load's result: it is -1 after a failure,
    // and if two threads loaded the sound at once it is the id that was kept.
    return res->soundId;
}

std::shared_ptr<PFX::pfxParticleSystem> ResourceManager::CreateParticleSystem(const std::string& id) {
    std::shared_ptr<PFX::pfxParticleSystem> copy;
    {
        std::lock_guard<ResourceLock> guard(lock);
        auto it = particles.find(id);
        if (it == particles.end() || !it->second->particleTemplate) return nullptr;
        // Each caller gets a copy of its own, so running one system does not alter the template or
        // the other copies.
        copy = std::make_shared<PFX::pfxParticleSystem>(*it->second->particleTemplate);
    }
    // The texture may have to load, which takes the image lock: never while
    // this manager's lock is held (see the lock order in the header).
    if (!copy->IsTextureSet()) copy->LoadTexture();
    return copy;
}

// The manager only keeps the path of a piece of music and does not load it. An unknown id gives an
// empty string, where GetMusicThrow throws.
std::string ResourceManager::GetMusicPath(const std::string& id) const {
    std::lock_guard<ResourceLock> guard(lock);
    auto it = music.find(id);
    return it == music.end() ? std::string() : it->second->path;
}

const ResourceManager::BaseRes* ResourceManager::FindRecord(int kind, const std::string& id) const {
    std::lock_guard<ResourceLock> guard(lock);
    // The maps hold different record types, so the search is a generic lambda that turns each
    // result into a base pointer. It finds records whether or not they are loaded.
    auto find = [&](const auto& map) -> const BaseRes* {
        auto it = map.find(id);
        return it == map.end() ? nullptr : it->second;
    };
    switch (kind) {
        case kImage: return find(images);
        case kSound: return find(sounds);
        case kFont: return find(fonts);
        case kMusic: return find(music);
        case kParticle: return find(particles);
        default: return nullptr;
    }
}

// Counts the three kinds that LoadNextResource loads; music and particles are left out. Resources
// already loaded are counted too, and an empty group name counts those of all groups.
int ResourceManager::CountGroupResources(const std::string& group) const {
    std::lock_guard<ResourceLock> guard(lock);
    int count = 0;
    auto counts = [&](const BaseRes* r) { return group.empty() || r->group == group; };
    for (const auto& entry : images) count += counts(entry.second);
    for (const auto& entry : sounds) count += counts(entry.second);
    for (const auto& entry : fonts) count += counts(entry.second);
    return count;
}

// Throws for an unknown id only: a defined sound that is not loaded gives -1. Unlike GetSoundId,
// it does not try the id as a path.
int ResourceManager::GetSoundThrow(const std::string& id) {
    std::lock_guard<ResourceLock> guard(lock);
    auto it = sounds.find(id);
    if (it != sounds.end()) return it->second->soundId;
    Fail(StrFormat("Sound resource not found: %s", id.c_str()));
    // The lock is still held, so the exception carries the text Fail has just set and not one from
    // another thread.
    throw ResourceManagerException(errorText);
}

std::string ResourceManager::GetMusicThrow(const std::string& id) {
    std::lock_guard<ResourceLock> guard(lock);
    auto it = music.find(id);
    if (it != music.end()) return it->second->path;
    Fail(StrFormat("Music resource not found: %s", id.c_str()));
    throw ResourceManagerException(errorText);
}

Font* ResourceManager::GetFontThrow(const std::string& id) {
    std::lock_guard<ResourceLock> guard(lock);
    auto it = fonts.find(id);
    // May be null: the exception is for an undefined font, not for one that is still to be loaded.
    if (it != fonts.end()) return it->second->font.get();
    Fail(StrFormat("Font resource not found: %s", id.c_str()));
    throw ResourceManagerException(errorText);
}

std::shared_ptr<PFX::pfxParticleSystem> ResourceManager::GetParticleThrow(const std::string& id) {
    {
        std::lock_guard<ResourceLock> guard(lock);
        auto it = particles.find(id);
        if (it == particles.end() || !it->second->particleTemplate) {
            Fail(StrFormat("Particle resource not found: %s", id.c_str()));
            throw ResourceManagerException(errorText);
        }
    }
    // Templates stay as long as the manager: the copy is made without the
    // lock, as CreateParticleSystem makes it.
    return CreateParticleSystem(id);
}

// ---------------------------------------------------------- loading by group

void ResourceManager::StartLoadGroup(const std::string& group) {
    // The position and the failure mark below exist once per manager, so starting a group replaces
    // a load that is still under way.
    std::lock_guard<ResourceLock> guard(lock);
    errorText.clear();
    errorFlag = false;
    groupFailed = false;
    currentGroup = group;
    // The group's list becomes the one new records join, as its name is the
    // group they take.
    currentList = loadList = &GroupList(group);
    // A list iterator stays valid while records are added. A font defined during the load goes to
    // the front, behind this position, and is not reached by this pass.
    loadPosition = loadList->begin();
}

// Loads at most one resource per call. True means that one was tried, even if it failed; false
// means that the list is finished or no load was started.
bool ResourceManager::LoadNextResource() {
    BaseRes* next = nullptr;
    {
        std::lock_guard<ResourceLock> guard(lock);
        if (!loadList) return false;
        while (loadPosition != loadList->end() && !next) {
            BaseRes* res = *loadPosition;
            // Moved on before the load, so a resource that fails is not tried again and the
            // callers' loops come to an end.
            ++loadPosition;
            // Loaded sounds and fonts are skipped here, while images are all passed to
            // LoadImageIfNeeded. Music and particles have nothing to load at this stage.
            if (res->kind == kImage || (res->kind == kSound && static_cast<SoundRes*>(res)->soundId == -1) ||
                (res->kind == kFont && !static_cast<FontRes*>(res)->font))
                next = res;
        }
    }
    if (!next) return false;
    // The file is read without the manager's lock: a drawing main thread
    // asks this manager for images meanwhile.
    bool ok = true;
    switch (next->kind) {
        case kImage: ok = LoadImageIfNeeded(static_cast<ImageRes*>(next), 0) != nullptr; break;
        case kSound: ok = LoadSound(static_cast<SoundRes*>(next)); break;
        default: ok = LoadFont(static_cast<FontRes*>(next)); break;
    }
    if (!ok) {
        // The group goes on with its next resource but counts as failed.
        std::lock_guard<ResourceLock> guard(lock);
        groupFailed = true;
        errorFlag = true;
    }
    return true;
}

bool ResourceManager::LoadGroup(const std::string& group) {
    {
        std::lock_guard<ResourceLock> guard(lock);
        errorText.clear();
        errorFlag = false;
        // An unknown group fails here, before StartLoadGroup would make an empty list for it.
        if (groupLists.find(group) == groupLists.end()) return false;
    }
    StartLoadGroup(group);
    while (LoadNextResource()) {
    }
    std::lock_guard<ResourceLock> guard(lock);
    if (groupFailed) return false;
    // Entered only if each resource loaded. After a failure the others stay loaded, but the group
    // does not count as loaded.
    loadedGroups.insert(group);
    return true;
}

// Differs from LoadGroup in two ways: it does not enter the group in loadedGroups, and an unknown
// name is treated as an empty group, which succeeds.
bool ResourceManager::LoadGroupList(const std::string& group) {
    StartLoadGroup(group);
    while (LoadNextResource()) {
    }
    std::lock_guard<ResourceLock> guard(lock);
    return !groupFailed;
}

void ResourceManager::DeleteResources(const std::string& group) {
    // Held over all the kinds, so no other thread sees the group half released. The records
    // remain, and LoadGroup can load the group again.
    std::lock_guard<ResourceLock> guard(lock);
    for (int kind : {kImage, kSound, kFont, kMusic, kParticle}) DeleteMapResources(kind, group);
    loadedGroups.erase(group);
}

void ResourceManager::DeleteMapResources(int kind, const std::string& group) {
    std::lock_guard<ResourceLock> guard(lock);
    // Generic because each map has its own record type. An empty group name matches each record,
    // including those made outside any group.
    auto release = [&](auto& map) {
        for (auto& entry : map)
            if (group.empty() || entry.second->group == group) entry.second->Release();
    };
    switch (kind) {
        case kImage: release(images); break;
        case kSound: release(sounds); break;
        case kFont: release(fonts); break;
        case kParticle: release(particles); break;
        default: release(music); break;
    }
}

bool ResourceManager::LoadFont(FontRes* res) {
    auto font = std::make_shared<SimpleFont>();
    std::string id;
    std::string path;
    {
        // The settings, id and path are copied under the lock so that the load below can run
        // without it.
        std::lock_guard<ResourceLock> guard(lock);
        font->SetCorrectionScale(res->corScaleX, res->corScaleY);
        font->SetUpperCase(res->upper);
        font->SetFiltering(res->filtering);
        font->SetCorrectCharWidths(res->correctCharWidths);
        id = res->id;
        path = res->path;
    }
    font->SetResourceId(id);
    // The font's glyph picture is an image of this manager, loaded on the way.
    if (!font->Load(id, path)) return FailLoad(StrFormat("Failed to load font: %s", path.c_str()));
    font->SetFilePath(path);
    std::lock_guard<ResourceLock> guard(lock);
    // The font is stored only when it is complete, so a lookup from another thread gets either
    // null or a font ready for use.
    res->font = font;
    return true;
}

bool ResourceManager::LoadSound(SoundRes* res) {
    std::string path;
    {
        std::lock_guard<ResourceLock> guard(lock);
        path = res->path;
    }
    // The sound manager tries the extensions.
    std::shared_ptr<SoundManager> manager = GetSoundManager();
    // Without a sound manager or a free id the load fails quietly: nothing is reported and the
    // error text is left alone.
    int id = manager ? manager->GetFreeSoundId() : -1;
    if (id < 0) return false;
    if (!manager->LoadSound(id, path)) {
        {
            std::lock_guard<ResourceLock> guard(lock);
            res->soundId = -1;
        }
        return FailLoad(StrFormat("Failed to load sound: %s", path.c_str()));
    }
    {
        std::lock_guard<ResourceLock> guard(lock);
        // Another thread may have loaded the same sound while the file was read without the lock.
        // If it stored id 7 and this call holds id 8, 7 stays, 8 is released below and the call
        // still succeeds.
        if (res->soundId < 0) {
            res->soundId = id;
            return true;
        }
    }
    // Loaded twice at once: the first one stays.
    manager->ReleaseSound(id);
    return true;
}

}  // namespace Lark
