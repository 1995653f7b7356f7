#pragma once
// The item kinds: everything a patient can ask for, from things the nurse
// fetches and carries on her cart to services that need no object at all.

#include <array>
#include <string>

// One row of the item-kind table.
struct ItemKindEntry {
    // The item id used everywhere in the game (requests, cart, serving).
    int id;
    // Bit flags: bit 0 laundry, bit 1 fetched item; 0 is a service.
    int kind;
    // Names the kind's library clips and the request in level configurations.
    std::string name;
};

enum : int { kItemKindService = 0, kItemKindLaundry = 1, kItemKindFetched = 2 };

constexpr int kItemKindCount = 19;

// The item ids of the table's rows.
namespace ItemId {
enum : int {
    Medicine = 0,
    Syringe = 1,
    Clothes = 2,
    Laundry = 3,
    Chart = 4,
    Surgery = 5,
    Visitor = 6,
    Reception = 7,
    LaundryOut = 8,
    Flowers = 9,
    Pills = 10,
    FirstAidKit = 11,
    Bucket = 12,
    Adhd = 13,
    Heal = 14,
    Scream = 15,
    IceCream = 16,
    Pet = 17,
    Heart = 18,
};
}  // namespace ItemId

// The 19 rows in table order (ids 14 and 15 stand after 18).
const std::array<ItemKindEntry, kItemKindCount>& GetItemKinds();

// The first row whose id is that id, or null.
const ItemKindEntry* FindItemKind(int id);

// Stores the id of the first row whose name equals name exactly (case
// matters) and returns true; otherwise returns false and leaves id alone.
bool FindItemKindId(const std::string& name, int& id);
