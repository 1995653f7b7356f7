#pragma once
// The nurse's cart: the places that carry the items she picked up, and the
// cart's picture drawn from scene clips, one set per facing direction, with
// each carried item's picture put into its place for the current direction.
// The nurse owns one cart per "Cart" upgrade step (TMedvaleCartList) and
// shows only the current one.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Lark {
class ClipBase;
}  // namespace Lark

class IGame;
class TItem;

// Facing direction codes of a cart; any other code shows nothing.
enum : int {
    kCartHidden = 0,
    kCartLeft = 1,
    kCartRight = 2,
    kCartDownLeft = 3,
    kCartDownRight = 4,
    kCartUpLeft = 5,
    kCartUpRight = 6,
};

// "Left", "Right", "DownLeft", "DownRight", "UpLeft", "UpRight" for codes 1
// to 6; empty for any other code.
std::string CartDirectionName(int code);

// One place of the cart.
struct CartPlace {
    // The two digits after "Slot" in the place clip's name.
    int number = 0;
    // The place clip's children by name (the first of equal names), one
    // per direction name: the item picture goes there.
    std::map<std::string, std::shared_ptr<Lark::ClipBase>> clips;
    // Empty while the place is free.
    std::shared_ptr<TItem> item;
};

class TMedvaleCart {
public:
    using ClipPtr = std::shared_ptr<Lark::ClipBase>;

    virtual ~TMedvaleCart() = default;

    // Finds the direction clips and the places below the cart clip. A cart
    // without "Slots", or with a place whose number does not read, has no
    // places. The clips keep their scene visibility until the first
    // direction is set.
    void Load(const std::shared_ptr<TMedvaleCart>& self, const std::shared_ptr<IGame>& game, const ClipPtr& clip);

    ClipPtr GetClip() const { return clip; }
    int GetDirection() const { return direction; }
    // Re-lays the cart out when the code differs from the current one.
    void SetDirection(int code);

    // A new item of that id in the first free place, in place order; false
    // when no place is free or the id is not an item kind (the place stays
    // free).
    bool AddItem(int itemId);
    // Frees the first place holding that id.
    void RemoveItem(int itemId);
    // Frees every place holding that id.
    void RemoveItems(int itemId);
    // Frees every place holding a fetched item; laundry stays.
    void RemoveCarriedItems();
    // The first carried item with that id, in place order; empty when none.
    std::shared_ptr<TItem> FindItem(int itemId) const;
    bool HasItem(int itemId) const;
    int CountItems(int itemId) const;
    bool HasCarriedItem() const;
    bool HasFreeSlot() const;

    // Sorted by number, lowest first; the capacity is their count.
    const std::vector<std::shared_ptr<CartPlace>>& GetPlaces() const { return places; }
    // The other cart's items move into this cart's free places, in place
    // order, when they all fit; otherwise nothing moves and the answer is
    // false (an item is never left behind on a cart out of sight).
    bool TakeItemsFrom(TMedvaleCart& other);

private:
    void Relayout(int code);

    std::weak_ptr<TMedvaleCart> self;
    std::weak_ptr<IGame> game;
    ClipPtr clip;
    int direction = kCartHidden;
    // Body, middle and overlay of each direction, Left first.
    ClipPtr directionClips[18];
    std::vector<std::shared_ptr<CartPlace>> places;
};

// Always a cart; a missing clip gives a cart without places.
std::shared_ptr<TMedvaleCart> CreateMedvaleCart(const std::shared_ptr<IGame>& game,
                                                const std::shared_ptr<Lark::ClipBase>& cartClip);

// The nurse's carts: one per child of her "Cart" clip, in child order. The
// current one is selected by the bought step of the "Cart" item upgrade
// (clamped to the list; the first without the row) and is the only one
// shown; when that step changes, the next call that selects a cart shows
// the new one, which takes over the items the nurse carries. A cart taken
// back (the shop's Reset during endless play) while it carries more than
// the bought one holds stays in use until its load fits: meanwhile it
// takes nothing new, so it counts as full. Without carts every operation
// answers false or nothing.
class TMedvaleCartList {
public:
    // Builds the carts from the owner clip's "Cart" child, shows the
    // current one and faces them all Right. A clip without carts is
    // reported (naming the owner) and leaves the list empty.
    void Build(const std::shared_ptr<IGame>& game, const std::shared_ptr<Lark::ClipBase>& ownerClip);

    // Empty when there are no carts.
    std::shared_ptr<TMedvaleCart> GetCart();
    const std::vector<std::shared_ptr<TMedvaleCart>>& GetCarts() const { return carts; }
    // Faces every cart that way.
    void SetDirection(int code);

    bool AddItem(int itemId);
    void RemoveItem(int itemId);
    void RemoveItems(int itemId);
    void RemoveCarriedItems();
    std::shared_ptr<TItem> FindItem(int itemId);
    bool HasItem(int itemId);
    int CountItems(int itemId);
    bool HasCarriedItem();
    bool HasFreeSlot();

private:
    // The index of the current cart; -1 without carts.
    int CurrentIndex() const;
    // The cart in use is one taken back whose load does not fit the bought
    // one yet.
    bool KeepsTakenBackCart() const;

    std::weak_ptr<IGame> game;
    std::vector<std::shared_ptr<TMedvaleCart>> carts;
    // The index whose cart is shown; -1 before the first showing.
    int shownIndex = -1;
};
