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

// The 19 rows in table order (ids 14 and 15 stand after 18).
const std::array<ItemKindEntry, kItemKindCount>& GetItemKinds();

// The first row whose id is that id, or null.
const ItemKindEntry* FindItemKind(int id);

// Stores the id of the first row whose name equals name exactly (case
// matters) and returns true; otherwise returns false and leaves id alone.
bool FindItemKindId(const std::string& name, int& id);
