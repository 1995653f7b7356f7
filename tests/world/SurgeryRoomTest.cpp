/*
 * Checks the surgery room: its curtain, sign, sounds and timed progress bar. The fixture loads a
 * small scene, reads the config rows and creates the room; the tests set an occupant, queue door
 * waits and step Update. Occupancy steers most of it: it decides whether the curtain moves with
 * the doors, whether the sign may show and whether the timer counts. Sounds are checked by
 * counting lines in the level's record, which adds up over a test.
 */
#include "game/world/SurgeryRoom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/FakeLevel.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "game/world/Door.h"
#include "game/world/ProgressBar.h"
#include "world/BuildingTestSupport.h"

namespace {

using Lark::ClipPtr;
using testlevel::FakeLevel;
using testlevel::SceneFolder;

struct SurgeryFixture {
    SurgeryFixture() {
        // Both doors and the curtain share these parts, so each travels 30 px.
        const std::string door = "<clip name='Image'/><clip name='Open' transx='30'/><clip name='Close'/>";
        folder.Write("level.xml",
                     "<scene><root><clip name='SurgeryRoomHealth'><clip name='Health'/></clip>"
                     "<clip name='SurgeryRoom'><clip name='LeftDoor'>" + door + "</clip><clip name='RightDoor'>" +
                         door + "</clip><clip name='Curtain'>" + door +
                         "</clip><clip name='Sign'/><clip name='ProgressBar'><clip name='Progress'>"
                         "<clip name='Bar'/></clip><clip name='Icon'/></clip></clip></root>"
                         "<variables><struct name='SurgeryRoomCfg'/></variables></scene>");
        level = FakeLevel::CreateFromFile("level.xml");
        // The rows are read before the room is created, so that its config is there to be found.
        buildingtest::ReadConfigRows(level);
        room = CreateMedvaleSurgeryRoom(level, level->GetScene()->FindClip("_root.SurgeryRoom"));
        curtain = room->FindDoor("Curtain");
    }
    int Count(const std::string& line) {
        return static_cast<int>(std::count(level->record.begin(), level->record.end(), line));
    }
    void Run(int updates) {
        // Twenty updates make one second, enough for the doors and the curtain to finish their
        // travel.
        for (int i = 0; i < updates; ++i) room->Update(0.05f);
    }
    SceneFolder folder;
    std::shared_ptr<FakeLevel> level;
    std::shared_ptr<TMedvaleSurgeryRoom> room;
    std::shared_ptr<TDoorBase> curtain;
};

std::shared_ptr<TCharacter> MakePatient() {
    return std::shared_ptr<TCharacter>(reinterpret_cast<TCharacter*>(new int(0)),
                                       [](TCharacter* p) { delete reinterpret_cast<int*>(p); });
}

TEST(SurgeryRoomTest, LoadsDoorsCurtainFirstAndParts) {
    SurgeryFixture f;
    ASSERT_NE(f.curtain, nullptr);
    // The scene lists the curtain after both doors, yet it comes first in the room's order.
    EXPECT_EQ(f.room->GetDoors().front().door, f.curtain);
    EXPECT_TRUE(f.curtain->IsOpen());
    EXPECT_TRUE(f.curtain->IsFrozen());
    EXPECT_TRUE(f.room->FindDoor("Left")->IsClosed());
    EXPECT_NE(f.room->GetHealthPlace(), nullptr);
    EXPECT_NE(f.room->GetConfig(), nullptr);
    // -1 means that no surgery has been started, as distinct from 0 for one whose time is up.
    EXPECT_FLOAT_EQ(f.room->GetTimeLeft(), -1.0f);
    EXPECT_FALSE(f.room->GetProgressBar()->IsVisible());
    EXPECT_FALSE(f.room->ContainsPoint(0, 0));
}

TEST(SurgeryRoomTest, CurtainFollowsOccupancyWithOneSoundPerDirection) {
    SurgeryFixture f;
    // The test keeps no pointer to the patient, yet the room has to count as occupied from here
    // on.
    f.room->SetOccupant(MakePatient());
    f.room->WhenDoorsOpen({});
    f.Run(20);
    EXPECT_TRUE(f.curtain->IsOpen());
    // The curtain is open from the start, but the first opening with a patient still plays the
    // sound, and only once over many updates.
    EXPECT_EQ(f.Count("sound SOUND_M_CURTAIN_HIDE"), 1);
    f.room->WhenDoorsClosed({});
    f.Run(20);
    EXPECT_TRUE(f.curtain->IsClosed());
    EXPECT_TRUE(f.room->AreDoorsClosed());
    EXPECT_EQ(f.Count("sound SOUND_M_CURTAIN_SHOW"), 1);
    // The curtain is closed already, so asking again adds no second sound.
    f.room->WhenDoorsClosed({});
    f.Run(3);
    EXPECT_EQ(f.Count("sound SOUND_M_CURTAIN_SHOW"), 1);
    f.room->WhenDoorsOpen({});
    f.Run(20);
    EXPECT_TRUE(f.curtain->IsOpen());
    EXPECT_EQ(f.Count("sound SOUND_M_CURTAIN_HIDE"), 2);
}

TEST(SurgeryRoomTest, EmptyRoomLeavesTheCurtainAndShowsTheSign) {
    SurgeryFixture f;
    ClipPtr sign = f.room->GetSign();
    f.room->Update(0.0f);
    EXPECT_TRUE(sign->IsVisible());
    f.room->WhenDoorsOpen({});
    f.Run(2);
    EXPECT_FALSE(sign->IsVisible());
    f.Run(20);
    f.room->WhenDoorsClosed({});
    f.Run(20);
    // In an empty room the doors close but the curtain stays open and silent.
    EXPECT_TRUE(f.curtain->IsOpen());
    EXPECT_TRUE(sign->IsVisible());
    EXPECT_EQ(f.Count("sound SOUND_M_CURTAIN_SHOW"), 0);
    EXPECT_EQ(f.Count("sound SOUND_M_CURTAIN_HIDE"), 0);
    f.room->SetOccupant(MakePatient());
    // The doors are still closed here, so it is the patient alone that hides the sign.
    f.room->Update(0.0f);
    EXPECT_FALSE(sign->IsVisible());
}

TEST(SurgeryRoomTest, TimerCountsOnlyWhileOccupied) {
    SurgeryFixture f;
    f.room->StartSurgery();
    EXPECT_TRUE(f.room->GetProgressBar()->IsVisible());
    // The room is empty, so this second is not counted and all 8 s remain.
    f.room->Update(1.0f);
    EXPECT_FLOAT_EQ(f.room->GetTimeLeft(), 8.0f);
    f.room->SetOccupant(MakePatient());
    // 2 of 8 s are done, which fills a quarter of the bar. The next 6 s complete it.
    f.room->Update(2.0f);
    EXPECT_FLOAT_EQ(f.room->GetProgressBar()->GetValue(), 0.25f);
    f.room->Update(6.0f);
    EXPECT_FLOAT_EQ(f.room->GetProgressBar()->GetValue(), 1.0f);
    // A step past the end leaves the time at 0 instead of going below it.
    f.room->Update(1.0f);
    EXPECT_FLOAT_EQ(f.room->GetTimeLeft(), 0.0f);
    f.room->HideSurgeryBar();
    EXPECT_FALSE(f.room->GetProgressBar()->IsVisible());
}

}  // namespace
