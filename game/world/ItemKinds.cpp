/*
 * Holds the fixed table of item kinds and the two lookups into it, by id and by name. Both lookups
 * scan the same table from the front and return the first match.
 */
#include "game/world/ItemKinds.h"

const std::array<ItemKindEntry, kItemKindCount>& GetItemKinds() {
    // Built on the first call and kept until the program ends, so references and row pointers stay
    // valid. A row's index is not its id: index 14 holds id 16, and id 14 is at index 17.
    static const std::array<ItemKindEntry, kItemKindCount> kinds = {{
        {0, kItemKindFetched, "Medicine"},
        {1, kItemKindFetched, "Syringe"},
        {2, kItemKindFetched, "Clothes"},
        {3, kItemKindLaundry, "Laundry"},
        {4, kItemKindFetched, "Chart"},
        {5, kItemKindService, "Surgery"},
        {6, kItemKindService, "Visitor"},
        {7, kItemKindService, "Reception"},
        {8, kItemKindLaundry, "LaundryOut"},
        {9, kItemKindFetched, "Flowers"},
        {10, kItemKindFetched, "Pills"},
        {11, kItemKindFetched, "FirstAidKit"},
        {12, kItemKindFetched, "Bucket"},
        {13, kItemKindService, "ADHD"},
        {16, kItemKindFetched, "IceCream"},
        {17, kItemKindService, "Pet"},
        {18, kItemKindService, "Heart"},
        {14, kItemKindService, "Heal"},
        {15, kItemKindService, "Scream"},
    }};
    return kinds;
}

// Compares ids instead of indexing, because the rows are not in id order.
const ItemKindEntry* FindItemKind(int id) {
    for (const ItemKindEntry& entry : GetItemKinds()) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

bool FindItemKindId(const std::string& name, int& id) {
    for (const ItemKindEntry& entry : GetItemKinds()) {
        if (entry.name == name) {
            id = entry.id;
            return true;
        }
    }
    return false;
}
