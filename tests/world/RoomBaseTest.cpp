/*
 * Checks a room's layers, its doors by name and priority, its door waits and its hit tests. A
 * fixture builds a floor with one room and, if wanted, two sliding doors. Tests queue callbacks
 * for all doors being open or closed and drive everything through the room's Update, which moves
 * the doors, runs the hooks and completes the waits. Door timing follows from the clips: 60 px at
 * 30 px per 0.1 s takes two steps of movement.
 */
#include "game/world/RoomBase.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/scene/Clip.h"
#include "game/world/Door.h"

namespace {

using Lark::ClipPtr;

// The distance between the 'Open' and 'Close' clips is the door's travel, 60 px here. The timings
// in the tests below depend on it.
ClipPtr AddDoorClip(const ClipPtr& parent, const std::string& name) {
    ClipPtr door = parent->CreateChild(nullptr, name);
    door->CreateChild(nullptr, "Image");
    door->CreateChild(nullptr, "Open")->SetPosition(60.0f, 0.0f);
    door->CreateChild(nullptr, "Close")->SetPosition(0.0f, 0.0f);
    return door;
}

// A room that records its hooks and answers hit tests over 100 x 50.
class RecordingRoom : public TRoomBase {
public:
    void OnOpeningDoors() override { log += "opening;"; }
    void OnClosingDoors() override { log += "closing;"; }
    void OnDoorsOpened() override { log += "opened;"; }
    void OnDoorsClosed() override { log += "closed;"; }
    // Keeps the point it was asked about, so a test can see the room's own coordinates after
    // conversion. The far edges are outside: x = 100 and y = 50 miss.
    bool ContainsPoint(int x, int y) override {
        lastX = x;
        lastY = y;
        return x >= 0 && x < 100 && y >= 0 && y < 50;
    }
    std::string log;
    int lastX = -1;
    int lastY = -1;
};

struct RoomFixture {
    RoomFixture(bool withDoors = true) {
        floor = Lark::CreateClip("Floor01");
        ClipPtr roomClip = floor->CreateChild(nullptr, "Room01");
        // The layers are siblings of the room's clip and carry its name plus a suffix. They have
        // to exist before Load, which looks them up.
        floor->CreateChild(nullptr, "Room01Doors");
        floor->CreateChild(nullptr, "Room01Overlay");
        room = std::make_shared<RecordingRoom>();
        room->Load(room, nullptr, roomClip, nullptr);
        if (withDoors) {
            // The doors are later found as "Left" and "Right", the clip names without their "Door"
            // ending. One stands in the room's clip and one in the doors layer, so both parents
            // are covered.
            left = CreateSlidingDoor(AddDoorClip(roomClip, "LeftDoor"), nullptr, kDoorClosed);
            right = CreateSlidingDoor(AddDoorClip(room->GetDoorsLayer(), "RightDoor"), nullptr, kDoorClosed);
            room->AddDoor(left, 0);
            room->AddDoor(right, 0);
        }
    }
    ClipPtr floor;
    std::shared_ptr<RecordingRoom> room;
    std::shared_ptr<TSlidingDoor> left;
    std::shared_ptr<TSlidingDoor> right;
};

TEST(RoomBaseTest, LayersAndFindClip) {
    RoomFixture f(false);
    ASSERT_TRUE(f.room->GetDoorsLayer());
    ASSERT_TRUE(f.room->GetOverlayLayer());
    EXPECT_FALSE(f.room->GetVeryOverlayLayer());
    f.room->GetOverlayLayer()->CreateChild(nullptr, "Mask");
    // Two levels deep, to show that the search goes down through children as well as into the
    // layers.
    f.room->GetClip()->CreateChild(nullptr, "Room")->CreateChild(nullptr, "Inner");
    EXPECT_TRUE(f.room->FindClip("Mask"));
    EXPECT_TRUE(f.room->FindClip("Inner"));
    EXPECT_FALSE(f.room->FindClip("Nothing"));

    auto lone = std::make_shared<RecordingRoom>();
    // A clip without a parent has no siblings, so there is no doors layer to find.
    lone->Load(lone, nullptr, Lark::CreateClip("Room02"), nullptr);
    EXPECT_FALSE(lone->GetDoorsLayer());
}

TEST(RoomBaseTest, OpenAndCloseDoorByName) {
    RoomFixture f;
    EXPECT_EQ(f.room->FindDoor("Right"), f.right);
    int calls = 0;
    EXPECT_TRUE(f.room->CloseDoor("Left", [&] { ++calls; }));
    EXPECT_EQ(calls, 1);  // already closed: at once
    EXPECT_TRUE(f.room->OpenDoor("Left", [&] { ++calls; }));
    EXPECT_EQ(calls, 1);
    f.room->Update(0.1f);
    EXPECT_EQ(calls, 1);
    f.room->Update(0.1f);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(f.left->IsOpen());
    // An unknown door gives false and its callback is not run. The frozen door below is refused in
    // the same way, so the count stays at 2.
    EXPECT_FALSE(f.room->OpenDoor("Middle", [&] { ++calls; }));
    f.left->Freeze();
    EXPECT_FALSE(f.room->CloseDoor("Left", [&] { ++calls; }));
    EXPECT_EQ(calls, 2);
}

TEST(RoomBaseTest, WaitsRunHooksEveryUpdateAndCompleteTogether) {
    RoomFixture f;
    std::string calls;
    // Waits are served in order. The doors are closed already, yet C must not run until the two
    // open waits before it are done; those two share one goal and finish in the same update.
    f.room->WhenDoorsOpen([&] { calls += 'A'; });
    f.room->WhenDoorsOpen([&] { calls += 'B'; });
    f.room->WhenDoorsClosed([&] { calls += 'C'; });
    EXPECT_TRUE(f.room->AreDoorsClosed());
    f.room->Update(0.1f);  // doors are told to open
    EXPECT_TRUE(f.room->IsAnyDoorOpening());
    f.room->Update(0.1f);  // 30 px
    EXPECT_EQ(calls, "");
    f.room->Update(0.1f);  // 60 px: open
    EXPECT_EQ(calls, "AB");
    EXPECT_TRUE(f.room->AreDoorsOpen());
    // The opening hook runs in each of the three updates, including the last. The opened hook runs
    // once, although two waits were completed.
    EXPECT_EQ(f.room->log, "opening;opening;opening;opened;");
    f.room->log.clear();
    f.room->Update(0.1f);
    f.room->Update(0.1f);
    f.room->Update(0.1f);
    EXPECT_EQ(calls, "ABC");
    EXPECT_EQ(f.room->log, "closing;closing;closing;closed;");
    EXPECT_EQ(f.room->GetWaitCount(), 0u);
}

TEST(RoomBaseTest, ClosingDoorGetsOpenCommandsUntilItTurns) {
    RoomFixture f;
    f.left->SetState(kDoorOpen);
    f.left->Close({});
    f.left->Update(0.05f);  // closing, 15 px travelled
    ASSERT_TRUE(f.left->IsClosing());
    bool done = false;
    f.room->WhenDoorsOpen([&] { done = true; });
    f.room->Update(0.05f);  // left still closing: a new open is queued
    f.room->Update(0.05f);  // left closed, the open starts; another queued
    EXPECT_GE(f.left->GetQueueSize(), 1u);
    // The limit of ten updates makes a wait that does not finish fail the test instead of hanging
    // it.
    for (int i = 0; i < 10 && !done; ++i) f.room->Update(0.1f);
    EXPECT_TRUE(done);
    // Open commands queued during the turn must not pile up; they are used up by the time the wait
    // completes.
    EXPECT_EQ(f.left->GetQueueSize(), 0u);
}

TEST(RoomBaseTest, RoomWithoutDoorsCompletesWaitInNextUpdate) {
    RoomFixture f(false);
    // With no doors, "all open" and "all closed" both hold.
    EXPECT_TRUE(f.room->AreDoorsOpen());
    EXPECT_TRUE(f.room->AreDoorsClosed());
    bool done = false;
    f.room->WhenDoorsClosed([&] { done = true; });
    EXPECT_FALSE(done);
    // A step of zero is enough. The callback runs from Update, not from inside WhenDoorsClosed,
    // and the closing hook still comes once before the closed one.
    f.room->Update(0.0f);
    EXPECT_TRUE(done);
    EXPECT_EQ(f.room->log, "closing;closed;");
}

TEST(RoomBaseTest, FrozenDoorsDoNotCount) {
    RoomFixture f;
    // The frozen right door stays closed, but the wait and AreDoorsOpen look only at doors that
    // can move.
    f.right->Freeze();
    bool done = false;
    f.room->WhenDoorsOpen([&] { done = true; });
    for (int i = 0; i < 4; ++i) f.room->Update(0.1f);
    EXPECT_TRUE(done);
    EXPECT_TRUE(f.right->IsClosed());
    EXPECT_TRUE(f.room->AreDoorsOpen());
}

TEST(RoomBaseTest, DoorPriorityAndTag) {
    RoomFixture f(false);
    auto a = CreateSlidingDoor(nullptr, nullptr, kDoorClosed);
    auto b = CreateSlidingDoor(nullptr, nullptr, kDoorClosed);
    auto c = CreateSlidingDoor(nullptr, nullptr, kDoorClosed);
    f.room->AddDoor(a, 0);
    // Higher priorities come first and a negative one is stored as 0. So b ties with a, and the
    // tie keeps the order of adding: c, a, b.
    f.room->AddDoor(b, -3);
    f.room->AddDoor(c, 1);
    ASSERT_EQ(f.room->GetDoors().size(), 3u);
    EXPECT_EQ(f.room->GetDoors()[0].door, c);
    EXPECT_EQ(f.room->GetDoors()[1].door, a);
    EXPECT_EQ(f.room->GetDoors()[2].door, b);
    EXPECT_EQ(f.room->GetDoors()[2].priority, 0);
    f.room->SetDoorsTag(7);
    EXPECT_EQ(b->GetTag(), 7);
}

TEST(RoomBaseTest, ScreenPointsTruncateWorldPosition) {
    RoomFixture f(false);
    // The world position is cut to 100, 50 before the subtraction, so x = 150 gives 50.
    // Subtracting 100.7 first would give 49.3 and then 49.
    f.floor->SetPosition(100.7f, 50.2f);
    EXPECT_TRUE(f.room->ContainsScreenPoint(150, 60));
    EXPECT_EQ(f.room->lastX, 50);
    EXPECT_EQ(f.room->lastY, 10);
    // 200 - 100 = 100, the first x outside the room. With the fraction kept it would be 99.3,
    // which still counts as inside.
    EXPECT_FALSE(f.room->ContainsScreenPointWithPair(200, 60));
    EXPECT_EQ(f.room->lastX, 100);
    TRoomBase plain;
    EXPECT_FALSE(plain.ContainsPoint(0, 0));
}

TEST(RoomBaseTest, ColorFromIndex) {
    EXPECT_EQ(ColorFromIndex(1), Lark::Color(220, 15, 0, 255));
    EXPECT_EQ(ColorFromIndex(2), Lark::Color(25, 180, 0, 255));
    EXPECT_EQ(ColorFromIndex(3), Lark::Color(0, 50, 190, 255));
    EXPECT_EQ(ColorFromIndex(4), Lark::Color(255, 200, 0, 255));
    EXPECT_EQ(ColorFromIndex(5), Lark::Color(0, 218, 255, 255));
    // Only 1 to 5 have colours of their own. The indexes just outside, 0 and 6, give white.
    EXPECT_EQ(ColorFromIndex(0), Lark::Color(255, 255, 255, 255));
    EXPECT_EQ(ColorFromIndex(6), Lark::Color(255, 255, 255, 255));
}

}  // namespace
