/*
 * Creates items from a table of item kinds and gives each one its clips and its worth in points.
 * CreateMedvaleItem calls Setup, which looks up the kind, prices it from the scene with
 * GetRequestPoints and passes all of it to Init. Init uses the clips it is given and copies the
 * others from the scene's library.
 */
#include "game/world/Item.h"

#include <cctype>
#include <set>

#include "framework/data/DataProblems.h"
#include "framework/data/StringUtils.h"

#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"

namespace {

// The library template at that path in the level's scene, deep-copied, or
// empty.
TItem::ClipPtr CopyLibraryClip(const std::shared_ptr<Lark::Scene>& scene, const std::string& path) {
    if (!scene) return {};
    TItem::ClipPtr clip = scene->FindClip(path);
    // A copy gives each item its own clip, so changing one leaves the template as it was.
    return clip ? clip->CloneTree() : nullptr;
}

}  // namespace

int GetRequestPoints(const std::shared_ptr<Lark::Scene>& scene, const std::string& kindName) {
    constexpr int kDefault = 100;
    if (!scene) return kDefault;
    const auto& variables = scene->GetVariableMap();
    auto found = variables.find("RequestPoints");
    std::string text;
    // A missing variable or entry is not reported and simply means the default of 100.
    if (found == variables.end() || !found->second || !found->second->GetString(kindName.c_str(), text, "")) {
        return kDefault;
    }
    // A number needs a digit, after blanks and a sign.
    size_t at = text.find_first_not_of(" \t");
    if (at != std::string::npos && (text[at] == '-' || text[at] == '+')) ++at;
    int value = kDefault;
    // Blank text leaves the position at npos and a lone "-" leaves it at the end, so both fail the
    // size test before a character is read. " -50" passes with its digit at index 2.
    if (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) &&
        StringToInt(text, value, kDefault)) {
        return value;
    }
    // Each bad entry is told once, however often it is priced.
    static std::set<std::string> reported;
    // The key joins kind and text, so the same kind with a different bad text is reported again.
    if (reported.insert(kindName + '\n' + text).second) {
        Lark::ReportDataProblem("\"RequestPoints\" entry \"%s\" is \"%s\", not a number: it is worth %d points",
                                kindName.c_str(), text.c_str(), kDefault);
    }
    return kDefault;
}

bool TItem::Init(const std::shared_ptr<TItem>& selfPtr, const std::shared_ptr<IGame>& gamePtr,
                 const std::shared_ptr<TItemSource>& sourcePtr, const std::string& kindName, int id, int itemKind,
                 int itemPoints, const ClipPtr& givenItemClip, const ClipPtr& givenRequestClip) {
    name = kindName;
    self = selfPtr;
    game = gamePtr;
    kind = itemKind;
    points = itemPoints;
    itemId = id;
    source = sourcePtr;
    std::shared_ptr<Lark::Scene> scene;
    // The scene is looked up only when at least one clip has to be copied.
    if (!givenItemClip || !givenRequestClip) scene = GetGameScene(gamePtr);
    // Without a scene or template the clip stays empty and Init still returns true, so users of
    // the item must allow for that.
    itemClip = givenItemClip ? givenItemClip : CopyLibraryClip(scene, "_library.Items." + name + ".Item");
    requestClip = givenRequestClip ? givenRequestClip : CopyLibraryClip(scene, "_library.Items." + name + ".Request");
    return true;
}

bool TMedvaleItem::Setup(const std::shared_ptr<TItem>& selfPtr, const std::shared_ptr<IGame>& gamePtr,
                         const std::shared_ptr<TItemSource>& sourcePtr, int id, const ClipPtr& givenItemClip) {
    const ItemKindEntry* entry = FindItemKind(id);
    // An unknown id stops before Init, leaving the item's fields untouched.
    if (!entry) return false;
    const int itemPoints = GetRequestPoints(GetGameScene(gamePtr), entry->name);
    // No request clip is passed, so that one comes from the library even when the item clip was
    // supplied.
    return Init(selfPtr, gamePtr, sourcePtr, entry->name, entry->id, entry->kind, itemPoints, givenItemClip, nullptr);
}

std::shared_ptr<TMedvaleItem> CreateMedvaleItem(const std::shared_ptr<IGame>& game,
                                                const std::shared_ptr<TItemSource>& source, int itemId,
                                                const TItem::ClipPtr& itemClip) {
    auto item = std::make_shared<TMedvaleItem>();
    // Callers get an empty pointer for an unknown item id and have to check for it.
    if (!item->Setup(item, game, source, itemId, itemClip)) return {};
    return item;
}
