// Items: kinds, prices from the level scene and their library pictures.

#include <gtest/gtest.h>

#include <set>

#include "common/FakeLevel.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "game/world/Item.h"
#include "game/world/Request.h"

using testlevel::FakeLevel;
using testlevel::SceneFolder;

namespace {

// Pills has both pictures, and its Item has a child to test deep copying. Laundry has an Item but
// no Request. The argument goes unescaped between the variables tags, so it must be well-formed
// XML or empty.
std::string LevelScene(const std::string& requestPoints) {
    return "<scene><library><clip name='Items'>"
           "<clip name='Pills'><clip name='Item'><clip name='Pill'/></clip><clip name='Request'/></clip>"
           "<clip name='Laundry'><clip name='Item'/></clip>"
           "</clip></library><root/><variables>" +
           requestPoints + "</variables></scene>";
}

TEST(ItemTest, KindFlagsAndTableValues) {
    auto level = FakeLevel::Create();
    for (const ItemKindEntry& entry : GetItemKinds()) {
        SCOPED_TRACE(entry.name);
        auto item = CreateMedvaleItem(level, nullptr, entry.id, nullptr);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetItemId(), entry.id);
        EXPECT_EQ(item->GetKind(), entry.kind);
        EXPECT_EQ(item->GetName(), entry.name);
        EXPECT_EQ(item->IsLaundry(), entry.id == 3 || entry.id == 8);
        // These are the ids of the kind 2 rows in the table. A new row of that kind has to be
        // added here too.
        const bool fetched = std::set<int>{0, 1, 2, 4, 9, 10, 11, 12, 16}.count(entry.id) == 1;
        EXPECT_EQ(item->IsFetchedItem(), fetched);
        // No scene variable: the default price; no library: no pictures.
        EXPECT_EQ(item->GetPoints(), 100);
        EXPECT_EQ(item->GetItemClip(), nullptr);
        EXPECT_EQ(item->GetRequestClip(), nullptr);
    }
    // An id without a row gives no item at all. The largest id is 18, so 19 is the first one past
    // the end.
    EXPECT_EQ(CreateMedvaleItem(level, nullptr, 19, nullptr), nullptr);
    EXPECT_EQ(CreateMedvaleItem(level, nullptr, -1, nullptr), nullptr);
}

TEST(ItemTest, PricesComeFromRequestPoints) {
    SceneFolder folder;
    // The default of 100 applies when the struct is missing, when the value is not a number, and
    // when the struct prices another item only.
    const struct {
        const char* variables;
        int pills;
    } cases[] = {
        {"", 100},
        {"<struct name='RequestPoints' Pills='250'/>", 250},
        {"<struct name='RequestPoints' Pills='lots'/>", 100},
        {"<struct name='RequestPoints' Flowers='7'/>", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variables);
        // Each pass overwrites the same file and loads a new level from it, so no price carries
        // over from the case before.
        folder.Write("level.xml", LevelScene(c.variables));
        auto level = FakeLevel::CreateFromFile("level.xml");
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(CreateMedvaleItem(level, nullptr, 10, nullptr)->GetPoints(), c.pills);
        // Medicine is not priced in any of the cases, so it stays at 100 even when Pills costs
        // 250.
        EXPECT_EQ(CreateMedvaleItem(level, nullptr, 0, nullptr)->GetPoints(), 100);
    }
}

TEST(ItemTest, LibraryPicturesAreDeepCopies) {
    SceneFolder folder;
    folder.Write("level.xml", LevelScene(""));
    auto level = FakeLevel::CreateFromFile("level.xml");
    ASSERT_NE(level, nullptr);
    auto templ = level->GetScene()->FindClip("_library.Items.Pills.Item");
    ASSERT_NE(templ, nullptr);

    auto first = CreateMedvaleItem(level, nullptr, 10, nullptr);
    auto second = CreateMedvaleItem(level, nullptr, 10, nullptr);
    ASSERT_NE(first->GetItemClip(), nullptr);
    ASSERT_NE(first->GetRequestClip(), nullptr);
    // Each item has clips of its own, distinct from the template and from those of a second item
    // of the same kind. Changing one item's picture therefore leaves the others alone.
    EXPECT_NE(first->GetItemClip(), templ);
    EXPECT_NE(first->GetItemClip(), second->GetItemClip());
    EXPECT_NE(first->GetRequestClip(), second->GetRequestClip());
    // The copy is deep: its child is its own.
    ASSERT_NE(first->GetItemClip()->FindChild("Pill"), nullptr);
    EXPECT_NE(first->GetItemClip()->FindChild("Pill"), templ->FindChild("Pill"));
    // The template still has its one child, so Pill was copied and not moved out of the library.
    EXPECT_EQ(templ->GetChildCount(), 1);

    // A kind with an item picture only.
    auto laundry = CreateMedvaleItem(level, nullptr, 3, nullptr);
    EXPECT_NE(laundry->GetItemClip(), nullptr);
    EXPECT_EQ(laundry->GetRequestClip(), nullptr);

    // A given item clip is used as it is.
    auto given = CreateMedvaleItem(level, nullptr, 10, templ);
    // Only the item picture is replaced by the given clip. The request picture still comes from
    // the library.
    EXPECT_EQ(given->GetItemClip(), templ);
    EXPECT_NE(given->GetRequestClip(), nullptr);
}

TEST(ItemTest, RequestsOwnTheirItem) {
    auto level = FakeLevel::Create();
    auto request = CreateMedvaleRequest(level, nullptr, 17, 0.0f);
    ASSERT_NE(request, nullptr);
    ASSERT_NE(request->GetItem(), nullptr);
    EXPECT_EQ(request->GetItem()->GetName(), "Pet");
    // The item points back to the request that made it, which is how its source can be found from
    // the item alone.
    EXPECT_EQ(request->GetItem()->GetSource(), request);
    EXPECT_EQ(request->GetGame(), level);
    // An id without a kind: the request stands with an empty item.
    auto unknown = CreateMedvaleRequest(level, nullptr, 99, 1.0f);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->GetItem(), nullptr);
    // The missing item does not affect the request's state: made with 1.0f as its last argument,
    // it starts out delayed.
    EXPECT_EQ(unknown->GetState(), kRequestDelayed);
}

}  // namespace
