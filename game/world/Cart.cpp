/*
 * Holds the nurse's items in numbered places and draws them by copying their pictures into the
 * scene clips of the direction faced. TMedvaleCart changes its places first and then calls
 * Relayout, which rebuilds the picture from them, so the clips never decide what is carried.
 * TMedvaleCartList sends its calls through GetCart, which looks up the bought step and may switch
 * carts and move the load before the call is answered.
 */
#include "game/world/Cart.h"

#include <algorithm>

#include "framework/data/DataProblems.h"
#include "framework/scene/Clip.h"
#include "game/app/BaseConfig.h"
#include "game/app/ClipHelpers.h"
#include "game/app/Config.h"
#include "game/level/IGame.h"
#include "game/world/BuildingHelpers.h"
#include "game/world/Item.h"

namespace {

// The order follows the direction codes, which start at 1, so code c has its name at c - 1. Load
// fills directionClips in this same order; moving a name here without its code would show the
// wrong picture.
const char* const kDirectionNames[] = {"Left", "Right", "DownLeft", "DownRight", "UpLeft", "UpRight"};

}  // namespace

std::string CartDirectionName(int code) {
    if (code < kCartLeft || code > kCartUpRight) return {};
    return kDirectionNames[code - 1];
}

void TMedvaleCart::Load(const std::shared_ptr<TMedvaleCart>& selfLink, const std::shared_ptr<IGame>& owner,
                        const ClipPtr& cartClip) {
    self = selfLink;
    game = owner;
    clip = cartClip;
    direction = kCartHidden;
    places.clear();
    if (!clip) return;
    // Each direction takes three entries in a row. "DownLeft" has d = 2 and fills 6, 7 and 8,
    // which Relayout finds again from code 3 as (3 - 1) * 3. Clips the scene lacks stay empty and
    // are tested there.
    for (int d = 0; d < 6; ++d) {
        const std::string name = kDirectionNames[d];
        directionClips[d * 3] = clip->FindChild(name);
        directionClips[d * 3 + 1] = clip->FindChild("Slots." + name + "Middle");
        directionClips[d * 3 + 2] = clip->FindChild(name + "Overlay");
    }
    const ClipPtr slots = clip->FindChild("Slots");
    if (!slots) return;
    for (const ClipPtr& child : slots->GetChildren()) {
        const std::string& name = child->GetName();
        // Other children, such as the "Middle" clips, are passed over here. A name that gets
        // through has at least four characters, so the substr below cannot throw; a bare "Slot"
        // gives it an empty text.
        if (name.compare(0, 4, "Slot") != 0) continue;
        auto place = std::make_shared<CartPlace>();
        // A place whose number does not read is left out.
        if (!ParseDecimalInt(name.substr(4, 2), place->number)) continue;
        for (const ClipPtr& directionClip : child->GetChildren())
            place->clips.emplace(directionClip->GetName(), directionClip);
        places.push_back(place);
    }
    // The numbers decide the order in which places are filled and searched, not the order in the
    // scene. Equal numbers keep their scene order.
    std::stable_sort(places.begin(), places.end(),
                     [](const auto& a, const auto& b) { return a->number < b->number; });
}

void TMedvaleCart::SetDirection(int code) {
    // Load leaves the direction at kCartHidden, so asking for kCartHidden right after it changes
    // nothing and the clips stay as the scene has them.
    if (code == direction) return;
    direction = code;
    Relayout(code);
}

// Draws the cart from nothing: hides the parts of all directions, empties all places' clips, then
// shows the parts and item pictures of one direction. A code without a name stops after the
// clearing, which leaves the cart blank while its items stay in their places.
void TMedvaleCart::Relayout(int code) {
    for (const ClipPtr& part : directionClips) {
        if (part) part->SetVisible(false);
    }
    auto emptyPlaces = [this] {
        for (const auto& place : places) {
            for (const auto& [name, placeClip] : place->clips) RemoveAllChildClips(placeClip);
        }
    };
    // Pictures of the last layout must go before new ones are added, or a removed item would stay
    // in view and a kept one would be drawn twice.
    emptyPlaces();
    const std::string name = CartDirectionName(code);
    if (name.empty()) {
        emptyPlaces();
        return;
    }
    // The name test above has limited the code to 1 to 6, so the index stays inside the 18
    // entries: code 4 shows 9, 10 and 11, code 6 ends at 17.
    for (int part = 0; part < 3; ++part) {
        if (const ClipPtr& shown = directionClips[(code - 1) * 3 + part]) shown->SetVisible(true);
    }
    for (const auto& place : places) {
        // An item without a clip still occupies its place; it is just not drawn.
        const ClipPtr picture = place->item ? place->item->GetItemClip() : nullptr;
        if (!picture) continue;
        for (const auto& [clipName, placeClip] : place->clips) {
            if (clipName == name && placeClip) placeClip->AddChildCopy(picture);
        }
    }
}

bool TMedvaleCart::AddItem(int itemId) {
    auto free = std::find_if(places.begin(), places.end(), [](const auto& place) { return !place->item; });
    if (free == places.end()) return false;
    // The item is made before the place is touched, so a game that is already gone also leaves the
    // cart unchanged.
    std::shared_ptr<IGame> owner = game.lock();
    std::shared_ptr<TItem> item = owner ? CreateMedvaleItem(owner, nullptr, itemId, nullptr) : nullptr;
    // An id outside the item table gives no item: the place stays free.
    if (!item) return false;
    (*free)->item = item;
    // Relayout is called directly because the direction has not changed, and SetDirection would
    // return without drawing.
    Relayout(direction);
    return true;
}

void TMedvaleCart::RemoveItem(int itemId) {
    for (const auto& place : places) {
        if (place->item && place->item->GetItemId() == itemId) {
            // With two items of this id, the one in the lower place goes and the other stays. Only
            // the cart's share of the item is dropped; a caller still holding it from FindItem
            // keeps it alive.
            place->item.reset();
            Relayout(direction);
            return;
        }
    }
}

void TMedvaleCart::RemoveItems(int itemId) {
    for (const auto& place : places) {
        if (place->item && place->item->GetItemId() == itemId) place->item.reset();
    }
    // One layout after the loop serves however many places were freed.
    Relayout(direction);
}

void TMedvaleCart::RemoveCarriedItems() {
    for (const auto& place : places) {
        if (place->item && place->item->IsFetchedItem()) place->item.reset();
    }
    Relayout(direction);
}

bool TMedvaleCart::TakeItemsFrom(TMedvaleCart& other) {
    // A cart handed to itself already holds the load. Counted below, one with 3 of 4 places taken
    // would have 3 items against 1 free place and be refused.
    if (&other == this) return true;
    const auto held = [](const auto& place) { return place->item != nullptr; };
    const auto carried = std::count_if(other.places.begin(), other.places.end(), held);
    const auto free = std::count_if(places.begin(), places.end(), [&](const auto& place) { return !held(place); });
    // Counting before moving makes it all or nothing: 3 items against 2 free places move none. It
    // also means the search below finds a place for each item.
    if (carried > free) return false;
    auto to = places.begin();
    for (const auto& from : other.places) {
        if (!from->item) continue;
        // The search goes on from the place filled last, which is now held and so is stepped over.
        to = std::find_if(to, places.end(), [&](const auto& place) { return !held(place); });
        (*to)->item = std::move(from->item);
        from->item.reset();
    }
    // Both carts are redrawn, each in its own direction: one loses the pictures, the other gains
    // them.
    other.Relayout(other.direction);
    Relayout(direction);
    return true;
}

std::shared_ptr<TItem> TMedvaleCart::FindItem(int itemId) const {
    for (const auto& place : places) {
        if (place->item && place->item->GetItemId() == itemId) return place->item;
    }
    return nullptr;
}

bool TMedvaleCart::HasItem(int itemId) const { return FindItem(itemId) != nullptr; }

int TMedvaleCart::CountItems(int itemId) const {
    return static_cast<int>(std::count_if(places.begin(), places.end(), [itemId](const auto& place) {
        return place->item && place->item->GetItemId() == itemId;
    }));
}

bool TMedvaleCart::HasCarriedItem() const {
    return std::any_of(places.begin(), places.end(),
                       [](const auto& place) { return place->item && place->item->IsFetchedItem(); });
}

bool TMedvaleCart::HasFreeSlot() const {
    return std::any_of(places.begin(), places.end(), [](const auto& place) { return !place->item; });
}

std::shared_ptr<TMedvaleCart> CreateMedvaleCart(const std::shared_ptr<IGame>& game,
                                                const std::shared_ptr<Lark::ClipBase>& cartClip) {
    auto cart = std::make_shared<TMedvaleCart>();
    cart->Load(cart, game, cartClip);
    return cart;
}

// ------------------------------------------------------------- cart list

void TMedvaleCartList::Build(const std::shared_ptr<IGame>& owner, const std::shared_ptr<Lark::ClipBase>& ownerClip) {
    game = owner;
    carts.clear();
    // With -1 the next GetCart counts as a first showing and does not try to move a load from an
    // index of the former list.
    shownIndex = -1;
    const Lark::ClipPtr cartClips = ownerClip ? ownerClip->FindChild("Cart") : nullptr;
    if (cartClips) {
        for (const Lark::ClipPtr& child : cartClips->GetChildren()) carts.push_back(CreateMedvaleCart(owner, child));
    }
    if (carts.empty()) {
        Lark::ReportDataProblem("%s: \"%s\" has %s; it carries nothing", GetLevelName(owner).c_str(),
                                ownerClip ? ownerClip->GetName().c_str() : "",
                                cartClips ? "no cart under \"Cart\"" : "no \"Cart\" clip");
        return;
    }
    GetCart();
    SetDirection(kCartRight);
}

// Without a game, a config or a "Cart" row the index stays 0. With three carts, a step of 5 gives
// 2 and a negative one 0. The empty list returns first because clamp needs an upper bound not
// below the lower one.
int TMedvaleCartList::CurrentIndex() const {
    if (carts.empty()) return -1;
    int index = 0;
    std::shared_ptr<IGame> owner = game.lock();
    std::shared_ptr<TMedvaleConfig> config = owner ? owner->GetConfig() : nullptr;
    if (std::shared_ptr<TItemConfig> row = config ? config->FindItemConfig("Cart") : nullptr)
        index = row->GetCurrentIndex();
    return std::clamp(index, 0, static_cast<int>(carts.size()) - 1);
}

// Tells something only after GetCart has run: if the indices still differ then, the move was
// refused. AddItem and HasFreeSlot therefore call GetCart first.
bool TMedvaleCartList::KeepsTakenBackCart() const { return shownIndex >= 0 && shownIndex != CurrentIndex(); }

std::shared_ptr<TMedvaleCart> TMedvaleCartList::GetCart() {
    const int index = CurrentIndex();
    if (index < 0) return nullptr;
    if (index != shownIndex) {
        // A cart bought (or taken back) during the shift carries on with
        // what the nurse has picked up; a smaller one takes over only once
        // all of it fits.
        if (shownIndex >= 0 &&
            !carts[static_cast<size_t>(index)]->TakeItemsFrom(*carts[static_cast<size_t>(shownIndex)]))
            return carts[static_cast<size_t>(shownIndex)];
        // The index changes only after the load has moved, so a refused switch is tried again at
        // each call. With 3 items and a bought cart of 2 places the old cart stays; once one item
        // is removed, the next call moves the other two.
        shownIndex = index;
        for (size_t i = 0; i < carts.size(); ++i) {
            if (const Lark::ClipPtr clip = carts[i]->GetClip()) clip->SetVisible(static_cast<int>(i) == index);
        }
    }
    return carts[static_cast<size_t>(index)];
}

// Carts out of sight are turned too, so one that takes over later already faces the right way.
void TMedvaleCartList::SetDirection(int code) {
    GetCart();
    for (const auto& cart : carts) cart->SetDirection(code);
}

bool TMedvaleCartList::AddItem(int itemId) {
    const auto cart = GetCart();
    return cart && !KeepsTakenBackCart() && cart->AddItem(itemId);
}

// After a removal a cart taken back goes as soon as its load fits the
// bought one.
void TMedvaleCartList::RemoveItem(int itemId) {
    if (const auto cart = GetCart()) cart->RemoveItem(itemId);
    GetCart();
}

void TMedvaleCartList::RemoveItems(int itemId) {
    if (const auto cart = GetCart()) cart->RemoveItems(itemId);
    GetCart();
}

void TMedvaleCartList::RemoveCarriedItems() {
    if (const auto cart = GetCart()) cart->RemoveCarriedItems();
    GetCart();
}

std::shared_ptr<TItem> TMedvaleCartList::FindItem(int itemId) {
    const auto cart = GetCart();
    return cart ? cart->FindItem(itemId) : nullptr;
}

bool TMedvaleCartList::HasItem(int itemId) {
    const auto cart = GetCart();
    return cart && cart->HasItem(itemId);
}

int TMedvaleCartList::CountItems(int itemId) {
    const auto cart = GetCart();
    return cart ? cart->CountItems(itemId) : 0;
}

bool TMedvaleCartList::HasCarriedItem() {
    const auto cart = GetCart();
    return cart && cart->HasCarriedItem();
}

bool TMedvaleCartList::HasFreeSlot() {
    const auto cart = GetCart();
    // A kept cart answers false even with room in it: one with 5 places holding 4 items, against a
    // bought cart of 2, still has a free place but may not take more.
    return cart && !KeepsTakenBackCart() && cart->HasFreeSlot();
}
