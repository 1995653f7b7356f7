/*
 * Checks how a reception desk finds its places among the nodes of a level's graph and lends them
 * to characters. Each test writes a small scene, loads it and asks for a desk by number; the desk
 * picks its nodes by their ids and sorts them by place number. A taken place holds its occupant
 * and a release callback, and it becomes free through that callback or through the occupant's
 * destruction. The group mask has to be set before the desk is created, as it decides which nodes
 * count.
 */
#include "game/world/Reception.h"

#include <gtest/gtest.h>

#include <string>

#include "common/FakeLevel.h"
#include "framework/scene/Graph.h"
#include "framework/scene/Scene.h"

namespace {

using testlevel::FakeLevel;
using testlevel::SceneFolder;

// Any character will do for holding a place: only its life matters.
std::shared_ptr<TCharacter> MakeCharacter() {
    // The pointer really leads to an int, so it must not be used as a character. The deleter casts
    // back and frees it as the int it was allocated as.
    return std::shared_ptr<TCharacter>(reinterpret_cast<TCharacter*>(new int(0)),
                                       [](TCharacter* p) { delete reinterpret_cast<int*>(p); });
}

std::shared_ptr<FakeLevel> ReceptionLoadLevel(const SceneFolder& folder, const std::string& nodes) {
    folder.Write("level.xml", "<scene><root><graph name='walk'>" + nodes + "</graph></root></scene>");
    return FakeLevel::CreateFromFile("level.xml");
}

TEST(ReceptionTest, PlacesSortedByNumberAndHandedOutLowestFirst) {
    SceneFolder folder;
    // Nodes stand out of order to show the sorting. Only 01, 02 and 03 become places: '4' and
    // '005' do not have two digits, 06 is in a group outside the mask, and the last node belongs
    // to desk 1. The 'Wait' id adds a waiting node to place 01, not a place of its own.
    auto level = ReceptionLoadLevel(folder,
                           "<node name='Floor00a' id='Reception00Slot03'/>"
                           "<node name='Floor00b' id='Reception00Slot01'/>"
                           "<node name='Floor00c' id='Reception00Slot02'/>"
                           "<node name='Floor00d' id='Reception00Slot01Wait'/>"
                           "<node name='Floor00e' id='Reception00Slot4'/>"
                           "<node name='Floor00f' id='Reception00Slot005'/>"
                           "<node name='Floor00g' id='Reception00Slot06' group='10'/>"
                           "<node name='Floor00h' id='Reception00SlotXY'/>"
                           "<node name='Floor00i' id='Reception01Slot01'/>");
    ASSERT_NE(level, nullptr);
    level->GetScene()->SetGroupMask(1);
    auto desk = CreateReception(0, level);
    ASSERT_NE(desk, nullptr);
    ASSERT_EQ(desk->GetSlots().size(), 3u);
    EXPECT_EQ(desk->GetSlots()[0]->number, 1);
    EXPECT_EQ(desk->GetSlots()[1]->number, 2);
    EXPECT_EQ(desk->GetSlots()[2]->number, 3);
    EXPECT_EQ(desk->GetSlots()[0]->waitNode->name, "Floor00d");
    // A place without a waiting node of its own uses the place node for waiting too.
    EXPECT_EQ(desk->GetSlots()[1]->waitNode, desk->GetSlots()[1]->placeNode);
    // The place id with letters for its number is reported and skipped.
    EXPECT_NE(level->TraceText().find("Reception00SlotXY"), std::string::npos) << level->TraceText();

    auto a = MakeCharacter();
    auto b = MakeCharacter();
    // A null character gets nothing and uses up no place, so the next call still hands out number
    // 1.
    EXPECT_EQ(desk->TakeFreeSlot(nullptr), nullptr);
    EXPECT_EQ(desk->TakeFreeSlot(a)->number, 1);
    EXPECT_EQ(desk->TakeFreeSlot(b)->number, 2);
    auto c = MakeCharacter();
    auto third = desk->TakeFreeSlot(c);
    EXPECT_EQ(third->number, 3);
    EXPECT_FALSE(desk->HasFreeSlot());
    EXPECT_EQ(desk->TakeFreeSlot(MakeCharacter()), nullptr);

    // Giving the place back through its release callback.
    auto release = std::move(desk->GetSlots()[1]->release);
    // The callback is moved out of the slot before the call, so it stays alive while it runs even
    // if freeing the slot clears the stored one.
    release();
    EXPECT_TRUE(desk->GetSlots()[1]->IsFree());
    EXPECT_EQ(desk->TakeFreeSlot(c)->number, 2);

    // A destroyed occupant frees its place; the old callback is dropped.
    a.reset();
    // The slot refers to its occupant weakly, so dropping the last outside pointer is enough to
    // free the place.
    EXPECT_TRUE(desk->HasFreeSlot());
    auto d = MakeCharacter();
    EXPECT_EQ(desk->TakeFreeSlot(d)->number, 1);
    EXPECT_EQ(desk->GetSlots()[0]->occupant.lock(), d);

    EXPECT_EQ(CreateReception(1, level)->GetSlots().size(), 1u);
    // No node carries an id for desk 2, so there is no desk at all instead of an empty one.
    EXPECT_EQ(CreateReception(2, level), nullptr);
}

TEST(ReceptionTest, AssignSlotReleasesThePreviousHolder) {
    SceneFolder folder;
    auto level = ReceptionLoadLevel(folder, "<node name='Floor00a' id='Reception00Slot01'/>");
    ASSERT_NE(level, nullptr);
    auto desk = CreateReception(0, level);
    ASSERT_NE(desk, nullptr);
    auto a = MakeCharacter();
    auto b = MakeCharacter();
    auto slot = desk->TakeFreeSlot(a);
    // Releasing the old holder must not undo the new assignment: afterwards the slot names b and
    // has a release callback again.
    desk->AssignSlot(slot, b);
    EXPECT_EQ(slot->occupant.lock(), b);
    EXPECT_TRUE(static_cast<bool>(slot->release));
}

}  // namespace
