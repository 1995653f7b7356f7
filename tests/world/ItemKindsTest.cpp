// The level facade header stands on forward declarations alone: it comes
// first so that a missing include would fail this file.
#include "game/level/IGame.h"

#include <gtest/gtest.h>

#include "game/world/ItemKinds.h"

namespace {

TEST(ItemKindsTest, NineteenRowsInTableOrder) {
    struct Row {
        int id;
        int kind;
        const char* name;
    };
    // Ids and positions agree only up to 13. After that come 16, 17 and 18, then 14 and 15, so an
    // id must not be used as an index into the table.
    const Row expected[] = {
        {0, 2, "Medicine"},  {1, 2, "Syringe"},     {2, 2, "Clothes"}, {3, 1, "Laundry"},    {4, 2, "Chart"},
        {5, 0, "Surgery"},   {6, 0, "Visitor"},     {7, 0, "Reception"}, {8, 1, "LaundryOut"}, {9, 2, "Flowers"},
        {10, 2, "Pills"},    {11, 2, "FirstAidKit"}, {12, 2, "Bucket"}, {13, 0, "ADHD"},       {16, 2, "IceCream"},
        {17, 0, "Pet"},      {18, 0, "Heart"},      {14, 0, "Heal"},   {15, 0, "Scream"},
    };
    const auto& kinds = GetItemKinds();
    // A wrong size stops the test here, before the loop can read past the end of expected.
    ASSERT_EQ(kinds.size(), std::size(expected));
    for (size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kinds[i].id, expected[i].id);
        EXPECT_EQ(kinds[i].kind, expected[i].kind);
        EXPECT_EQ(kinds[i].name, expected[i].name);
    }
}

TEST(ItemKindsTest, FindByIdScansTheTable) {
    ASSERT_NE(FindItemKind(14), nullptr);
    EXPECT_EQ(FindItemKind(14)->name, "Heal");
    // The result points into the table itself. Id 14 sits at index 17, while kinds[14] is
    // IceCream.
    EXPECT_EQ(FindItemKind(14) - GetItemKinds().data(), 17);
    ASSERT_NE(FindItemKind(16), nullptr);
    EXPECT_EQ(FindItemKind(16)->name, "IceCream");
    EXPECT_EQ(FindItemKind(16)->kind, 2);
    EXPECT_EQ(FindItemKind(19), nullptr);
    EXPECT_EQ(FindItemKind(-1), nullptr);
}

TEST(ItemKindsTest, FindIdByExactName) {
    // No row has the id -5, so it shows whether a failed lookup wrote to the output.
    int id = -5;
    EXPECT_TRUE(FindItemKindId("Pet", id));
    EXPECT_EQ(id, 17);
    id = -5;
    for (const char* name : {"pet", "", "Pet ", "Medicines", "LAUNDRY"}) {
        EXPECT_FALSE(FindItemKindId(name, id)) << name;
        EXPECT_EQ(id, -5) << name;
    }
    // This also keeps the names unique: with two equal names, one lookup would bring back the
    // other row's id.
    for (const auto& entry : GetItemKinds()) {
        EXPECT_TRUE(FindItemKindId(entry.name, id));
        EXPECT_EQ(id, entry.id);
    }
}

// The facade's defaults: a mode that offers nothing answers empty.
TEST(ItemKindsTest, FacadeDefaultsAreEmpty) {
    TMedvale level;
    IGame& game = level;
    EXPECT_EQ(game.GetScreen(), nullptr);
    EXPECT_EQ(game.GetConfig(), nullptr);
    EXPECT_TRUE(game.CanRetry());
    EXPECT_EQ(level.FindRoom(1), nullptr);
    // The predicate accepts any visitor, so false here means that none was offered.
    EXPECT_FALSE(level.ClaimFreeVisitor([](auto) { return true; }));
    EXPECT_EQ(level.GetSelf(), nullptr);
}

}  // namespace
