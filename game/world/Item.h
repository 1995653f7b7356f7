#pragma once
// Items: one instance of an item kind, with the two pictures the game shows
// of it (the item and its request bubble) and the points serving it is worth.

#include <memory>
#include <string>

#include "game/world/ItemKinds.h"

namespace Lark {
class ClipBase;
class Scene;
}  // namespace Lark

class IGame;
class TItemSource;

class TItem {
public:
    using ClipPtr = std::shared_ptr<Lark::ClipBase>;

    TItem() = default;
    virtual ~TItem() = default;
    TItem(const TItem&) = delete;
    TItem& operator=(const TItem&) = delete;

    // Two operations nothing calls.
    virtual void Unused1() {}
    virtual void Unused2() {}
    // Stores everything. A clip not given is looked up in the level scene's
    // library ("_library.Items.<name>.Item" and ".Request") and deep-copied,
    // so every item owns its own picture; a given clip is used as it is.
    // Always true.
    virtual bool Init(const std::shared_ptr<TItem>& self, const std::shared_ptr<IGame>& game,
                      const std::shared_ptr<TItemSource>& source, const std::string& name, int itemId, int kind,
                      int points, const ClipPtr& itemClip, const ClipPtr& requestClip);

    int GetItemId() const { return itemId; }
    int GetKind() const { return kind; }
    const std::string& GetName() const { return name; }
    bool IsLaundry() const { return (kind & kItemKindLaundry) != 0; }
    bool IsFetchedItem() const { return (kind & kItemKindFetched) != 0; }
    int GetPoints() const { return points; }
    ClipPtr GetItemClip() const { return itemClip; }
    ClipPtr GetRequestClip() const { return requestClip; }
    std::shared_ptr<TItemSource> GetSource() const { return source.lock(); }
    std::shared_ptr<IGame> GetGame() const { return game.lock(); }

protected:
    std::weak_ptr<TItem> self;
    std::weak_ptr<IGame> game;
    std::string name;
    int itemId = -1;
    int kind = 0;
    ClipPtr itemClip;
    ClipPtr requestClip;
    int points = 0;
    std::weak_ptr<TItemSource> source;
};

class TMedvaleItem : public TItem {
public:
    // Looks the kind up and initialises the item with the points of the
    // level scene's "RequestPoints" variable (100 by default); false when
    // the id is not in the table.
    bool Setup(const std::shared_ptr<TItem>& self, const std::shared_ptr<IGame>& game,
               const std::shared_ptr<TItemSource>& source, int itemId, const ClipPtr& itemClip);
};

// An item of that id; empty when the id is not in the table. The game is
// required.
std::shared_ptr<TMedvaleItem> CreateMedvaleItem(const std::shared_ptr<IGame>& game,
                                                const std::shared_ptr<TItemSource>& source, int itemId,
                                                const TItem::ClipPtr& itemClip);

// The price of an item kind in the level scene: the parameter of that name
// in its "RequestPoints" variable, as an int; 100 when the scene, the
// variable or the parameter is missing, and 100 with one data problem (once
// per entry and value) when the value is not a number. Never throws.
int GetRequestPoints(const std::shared_ptr<Lark::Scene>& scene, const std::string& kindName);
