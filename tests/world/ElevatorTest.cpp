/*
 * Drives an elevator through loading, pickup calls, rides and boarding in a three-floor shaft
 * built from XML. A pickup call or a destination names a floor and carries a callback, which the
 * elevator runs when it serves that floor. Inside these callbacks the tests board clips into cabin
 * places, add destinations and let riders leave, so one served call leads to the next. Time moves
 * in fixed steps of 0.1 s, and the tests compare cabin position, state and a log of events. The
 * configuration rows have to be read before the elevator is created, or it finds no row.
 */
#include "game/world/Elevator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/FakeLevel.h"
#include "world/BuildingTestSupport.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/world/Door.h"

namespace {

using Lark::ClipPtr;
using testlevel::FakeLevel;
using testlevel::SceneFolder;

// The Close marker has no offset, so the door travels the 40 px to its Open marker.
std::string DoorXml(const char* name) {
    return std::string("<clip name='") + name +
           "'><clip name='Image'/><clip name='Open' transx='40'/><clip name='Close'/></clip>";
}

// Floors 00 at y 400, 01 at y 200, 02 at y 0; the cabin holds `places`
// places. Lift speed 100 px/s, door speed 400 px/s (a door opens in 0.1 s).
std::string ElevatorLevel(int places, bool withRow = true, const std::string& extraFloor = "") {
    std::string slots;
    // Places are named from Slot01 on; the fixed zero gives two-digit names for up to nine places.
    for (int i = 1; i <= places; ++i) slots += "<clip name='Slot0" + std::to_string(i) + "'/>";
    std::string text = "<scene><root>";
    text += "<clip name='Lobby'><clip name='Walker'/><clip name='Sitter'/></clip>";
    text += "<clip name='ElevatorShaft00'>";
    // Floor02 comes first on purpose, so the file order differs from the floor order and the
    // loader has to sort. It also has just a left door.
    text += "<clip name='Floor02'>" + DoorXml("LeftDoor") + "</clip>";
    text += "<clip name='Floor00' transy='400'>" + DoorXml("LeftDoor") + DoorXml("RightDoor") + "</clip>";
    text += "<clip name='Floor01' transy='200'>" + DoorXml("LeftDoor") + DoorXml("RightDoor") + "</clip>";
    text += extraFloor;
    text += "<clip name='Elevator'>" + slots + "</clip></clip>";
    text += "</root><variables><struct name='ElevatorShaft00' Width='80' Height='600'/>";
    // Leaving out this row keeps the shaft itself intact but gives the elevator no speeds.
    if (withRow) text += "<struct name='Elevator00Cfg' LiftSpeed='100' DoorSpeed='400'/>";
    text += "</variables></scene>";
    return text;
}

struct ElevatorFixture {
    explicit ElevatorFixture(int places, bool withRow = true) {
        folder.Write("level.xml", ElevatorLevel(places, withRow));
        level = FakeLevel::CreateFromFile("level.xml");
        buildingtest::ReadConfigRows(level);
        elevator = CreateElevator("ElevatorShaft00", level);
    }
    // Turns seconds into updates of 0.1 s. Adding 0.5 rounds to the nearest count, so a product
    // slightly below a whole number does not lose a step: 0.3 s gives 3 updates.
    void Run(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 10.0f + 0.5f); ++i) elevator->Update(0.1f);
    }
    SceneFolder folder;
    std::shared_ptr<FakeLevel> level;
    std::shared_ptr<TElevator> elevator;
    // Callbacks append here, so a test can compare the order of events and not just whether they
    // happened.
    std::vector<std::string> log;
};

// The elevator starts at the lowest floor with that floor's doors open and the others closed.
// Cabin height is a y coordinate that falls as the cabin rises: 400 at floor 0 and 0 at floor 2.
TEST(ElevatorTest, LoadsFloorsSortedWithDoorsAndPlaces) {
    ElevatorFixture f(2);
    const auto& floors = f.elevator->GetFloors();
    ASSERT_EQ(floors.size(), 3u);
    EXPECT_EQ(floors[0].number, 0);
    EXPECT_EQ(floors[1].number, 1);
    EXPECT_EQ(floors[2].number, 2);
    EXPECT_TRUE(floors[2].leftDoor);
    EXPECT_FALSE(floors[2].rightDoor);
    EXPECT_EQ(f.elevator->GetSlots().size(), 2u);
    EXPECT_EQ(f.elevator->GetWidth(), 80);
    EXPECT_EQ(f.elevator->GetCurrentFloorNumber(), 0);
    EXPECT_FLOAT_EQ(f.elevator->GetCabinHeight(), 400.0f);
    EXPECT_TRUE(floors[0].leftDoor->IsOpen());
    EXPECT_TRUE(floors[1].leftDoor->IsClosed());
    EXPECT_EQ(f.elevator->GetNumber(), 0);
    EXPECT_EQ(f.level->TraceText(), "");
}

// A floor's index and its number are different things: Floor10 is the fourth floor, so index 3
// stands for number 10. FloorX1 has no readable number; it is reported and left out, which gives
// four floors instead of five.
TEST(ElevatorTest, FloorNumbersFromNames) {
    SceneFolder folder;
    folder.Write("level.xml", ElevatorLevel(1, true, "<clip name='Floor10' transy='-200'/><clip name='FloorX1'/>"));
    auto level = FakeLevel::CreateFromFile("level.xml");
    buildingtest::ReadConfigRows(level);
    auto elevator = CreateElevator("ElevatorShaft00", level);
    ASSERT_EQ(elevator->GetFloors().size(), 4u);
    EXPECT_EQ(elevator->GetFloorNumber(3), 10);
    EXPECT_EQ(elevator->FindFloorIndex(10), 3);
    EXPECT_NE(level->TraceText().find("FloorX1"), std::string::npos);
}

// The doors at floor 0 are open already, so one update serves the call and the elevator stays
// idle. The call for floor 7 is refused when it is added, hence a queue size of 1.
TEST(ElevatorTest, PickupAtCurrentFloorServedWithoutMoving) {
    ElevatorFixture f(1);
    int served = -1;
    f.elevator->AddPickupCall(0, [&](std::shared_ptr<TElevator> e, int floor) {
        served = floor;
        EXPECT_EQ(e, f.elevator);
    });
    f.elevator->AddPickupCall(7, [&](std::shared_ptr<TElevator>, int) { ADD_FAILURE() << "no such floor"; });
    EXPECT_EQ(f.elevator->GetQueueSize(), 1u);
    f.elevator->Update(0.1f);
    EXPECT_EQ(served, 0);
    EXPECT_EQ(f.elevator->GetState(), TElevator::kIdle);
    EXPECT_TRUE(f.elevator->GetFloors()[0].leftDoor->IsOpen());
}

// Follows one rider from call to exit: close the doors at floor 0, climb 200 px to floor 1, board,
// climb to floor 2 and leave. The short runs between the checks stop in each phase to look at the
// state.
TEST(ElevatorTest, RideUpBoardAndLeave) {
    ElevatorFixture f(2);
    ClipPtr walker = f.level->GetScene()->FindClip("_root.Lobby.Walker");
    ASSERT_NE(walker, nullptr);
    int place = -1;
    bool arrived = false;
    f.elevator->AddPickupCall(1, [&](std::shared_ptr<TElevator> e, int floor) {
        EXPECT_EQ(floor, 1);
        place = e->Board(walker, 1);
        // The destination is added while the pickup is being served, so the elevator has to cope
        // with its queue changing during a callback.
        e->AddDestination(2, [&](std::shared_ptr<TElevator> e2, int at) {
            EXPECT_EQ(at, 2);
            EXPECT_TRUE(e2->Leave(place, false));
            arrived = true;
        });
    });
    f.elevator->Update(0.1f);
    EXPECT_EQ(f.elevator->GetState(), TElevator::kLeaving);
    f.Run(0.2f);  // doors closed, moving up
    EXPECT_EQ(f.elevator->GetState(), TElevator::kMovingUp);
    f.Run(2.0f);  // 200 px at 100 px/s
    EXPECT_EQ(f.elevator->GetCurrentFloorNumber(), 1);
    // Time for the doors at floor 1 to open; the pickup is served after that, not on arrival.
    f.Run(0.3f);
    EXPECT_EQ(place, 0);
    EXPECT_EQ(walker->GetParent()->GetName(), "Slot01");
    // The placeholder keeps the walker's place in the lobby.
    EXPECT_EQ(f.level->GetScene()->FindClip("_root.Lobby")->GetChild(0)->GetName(), "WalkerElevatorShaft00");
    // Covers closing the doors, 2 s of travel to floor 2 and opening the doors there.
    f.Run(3.0f);
    EXPECT_TRUE(arrived);
    EXPECT_EQ(f.elevator->GetCurrentFloorNumber(), 2);
    EXPECT_EQ(walker->GetParent()->GetName(), "Lobby");
    // The walker returns to its old child position and the placeholder is gone, which is why the
    // lobby has two children again and not three.
    EXPECT_EQ(f.level->GetScene()->FindClip("_root.Lobby")->GetChild(0), walker);
    EXPECT_EQ(f.level->GetScene()->FindClip("_root.Lobby")->GetChildCount(), 2);
    EXPECT_TRUE(f.elevator->HasFreeSlots(2));
}

// With one place, the walker takes it and the sitter's Board returns -1. The walker then rides
// down to floor 0, the cabin comes back to floor 1 for the sitter and takes it to floor 2.
TEST(ElevatorTest, SecondPickupWithNoRoomGoesToTheBack) {
    ElevatorFixture f(1);
    ClipPtr walker = f.level->GetScene()->FindClip("_root.Lobby.Walker");
    ClipPtr sitter = f.level->GetScene()->FindClip("_root.Lobby.Sitter");
    std::vector<std::string>& log = f.log;
    // Declared before it is assigned so that the callback can capture itself by reference and
    // queue itself again.
    std::function<void(std::shared_ptr<TElevator>, int)> sitterCall;
    sitterCall = [&](std::shared_ptr<TElevator> e, int floor) {
        const int at = e->Board(sitter, 1);
        if (at < 0) {
            log.push_back("sitter waits");
            e->AddPickupCall(floor, sitterCall);
            return;
        }
        log.push_back("sitter boards");
        // The place number is copied, because the outer callback has returned by the time this one
        // runs; a reference to it would dangle.
        e->AddDestination(2, [&, at](std::shared_ptr<TElevator> e2, int) {
            e2->Leave(at, false);
            log.push_back("sitter out");
        });
    };
    f.elevator->AddPickupCall(1, [&](std::shared_ptr<TElevator> e, int) {
        const int at = e->Board(walker, 1);
        log.push_back("walker boards");
        e->AddDestination(0, [&, at](std::shared_ptr<TElevator> e2, int) {
            e2->Leave(at, false);
            log.push_back("walker out");
        });
    });
    f.elevator->AddPickupCall(1, sitterCall);
    // The four trips between neighbouring floors take 8 s plus door times, so 30 s leaves ample
    // room.
    f.Run(30.0f);
    const std::vector<std::string> expected = {"walker boards", "sitter waits", "walker out", "sitter boards",
                                               "sitter out"};
    EXPECT_EQ(log, expected);
}

// A full cabin has nothing to offer a waiter, so it rides past floor 1 and goes back there once
// the rider is out. Destinations are different: the cabin stops for them on the way even when it
// is serving a farther one.
TEST(ElevatorTest, FullCabinPassesWaitersButStopsForDestinations) {
    ElevatorFixture f(1);
    ClipPtr walker = f.level->GetScene()->FindClip("_root.Lobby.Walker");
    f.elevator->AddPickupCall(0, [&](std::shared_ptr<TElevator> e, int) {
        const int at = e->Board(walker, 1);
        e->AddDestination(2, [&, at](std::shared_ptr<TElevator> e2, int) {
            e2->Leave(at, false);
            f.log.push_back("out at 2");
        });
    });
    f.elevator->AddPickupCall(1, [&](std::shared_ptr<TElevator>, int) { f.log.push_back("pickup at 1"); });
    f.elevator->Update(0.1f);  // boards at floor 0
    // Full: the destination goes first; floor 1 is passed.
    f.Run(2.5f);
    // The current floor changes as the cabin passes it, so it reads 1 while the elevator is still
    // moving up.
    EXPECT_EQ(f.elevator->GetCurrentFloorNumber(), 1);
    EXPECT_EQ(f.elevator->GetState(), TElevator::kMovingUp);
    f.Run(3.0f);
    ASSERT_FALSE(f.log.empty());
    EXPECT_EQ(f.log.front(), "out at 2");
    f.Run(5.0f);
    EXPECT_EQ(f.log.back(), "pickup at 1");

    // A destination on the way makes it stop there.
    f.elevator->AddDestination(0, {});
    f.Run(5.0f);
    ASSERT_EQ(f.elevator->GetCurrentFloorNumber(), 0);
    f.log.clear();
    // Floor 2 is asked for first, yet floor 1 is served first because it lies on the way.
    f.elevator->AddDestination(2, [&](std::shared_ptr<TElevator>, int) { f.log.push_back("at 2"); });
    f.elevator->AddDestination(1, [&](std::shared_ptr<TElevator>, int) { f.log.push_back("at 1"); });
    f.Run(10.0f);
    EXPECT_EQ(f.log, (std::vector<std::string>{"at 1", "at 2"}));
}

// At a floor the riders who get off there go before the waiters who get on:
// a rider leaving frees the places a waiter of the same floor needs, even
// when the waiter called first and the cabin had room left on the way.
TEST(ElevatorTest, RidersLeaveBeforeWaitersOfTheSameFloorBoard) {
    ElevatorFixture f(2);
    ClipPtr walker = f.level->GetScene()->FindClip("_root.Lobby.Walker");
    ClipPtr sitter = f.level->GetScene()->FindClip("_root.Lobby.Sitter");
    // Boards directly, without a pickup call, so the ride starts with one of the two places taken.
    // The sitter needs both and can get in only after the walker has left.
    const int riding = f.elevator->Board(walker, 1);
    ASSERT_EQ(riding, 0);
    // The waiter at floor 2 needs both places; it calls before the rider
    // asks for floor 2.
    f.elevator->AddPickupCall(2, [&](std::shared_ptr<TElevator> e, int) {
        f.log.push_back(e->Board(sitter, 2) >= 0 ? "sitter boards" : "sitter finds no room");
    });
    f.elevator->AddDestination(2, [&](std::shared_ptr<TElevator> e, int) {
        f.log.push_back(e->Leave(riding, false) ? "walker out" : "walker stuck");
    });
    f.Run(10.0f);
    EXPECT_EQ(f.elevator->GetCurrentFloorNumber(), 2);
    EXPECT_EQ(f.log, (std::vector<std::string>{"walker out", "sitter boards"}));
}

// The speeds are taken from the row during each update, not copied at creation. At 100 px/s one
// step moves 10 px; after the row changes to 300 the next step adds 30, which makes 40 in all.
TEST(ElevatorTest, SpeedsReadEveryFrame) {
    ElevatorFixture f(1);
    f.elevator->AddDestination(1, {});
    // Three updates are enough to close the doors and start moving, so the measured step is pure
    // travel.
    f.Run(0.3f);
    ASSERT_EQ(f.elevator->GetState(), TElevator::kMovingUp);
    const float before = f.elevator->GetCabinHeight();
    f.elevator->Update(0.1f);
    EXPECT_FLOAT_EQ(before - f.elevator->GetCabinHeight(), 10.0f);
    f.level->GetConfig()->FindElevatorConfig(0)->liftSpeed = 300.0f;
    f.elevator->Update(0.1f);
    EXPECT_FLOAT_EQ(before - f.elevator->GetCabinHeight(), 40.0f);
    // The doors get their speed from the row as well, in place of the 300 px/s a door starts with.
    EXPECT_FLOAT_EQ(f.elevator->GetFloors()[1].leftDoor->GetSpeed(), 400.0f);
}

// Without a row not even a call at the current floor is served, although that needs no travel. The
// elevator still takes the call and updates without failing.
TEST(ElevatorTest, WithoutRowItStandsStill) {
    ElevatorFixture f(1, false);
    EXPECT_NE(f.level->TraceText().find("no configuration row"), std::string::npos);
    bool served = false;
    f.elevator->AddPickupCall(0, [&](std::shared_ptr<TElevator>, int) { served = true; });
    f.Run(1.0f);
    EXPECT_FALSE(served);
}

// The first shaft has a place but no floors, the second a floor but no cabin, and the third has no
// clip at all. Each still yields an elevator object, but one with no floors, so it refuses calls
// and an update has nothing to do.
TEST(ElevatorTest, MissingPartsLeaveItEmpty) {
    SceneFolder folder;
    folder.Write("level.xml",
                 "<scene><root><clip name='ElevatorShaft01'><clip name='Elevator'><clip name='Slot01'/></clip>"
                 "</clip><clip name='ElevatorShaft02'><clip name='Floor00'/></clip></root><variables>"
                 "<struct name='ElevatorShaft01'/><struct name='ElevatorShaft02'/></variables></scene>");
    auto level = FakeLevel::CreateFromFile("level.xml");
    for (const char* name : {"ElevatorShaft01", "ElevatorShaft02", "ElevatorShaft03"}) {
        auto elevator = CreateElevator(name, level);
        EXPECT_TRUE(elevator->GetFloors().empty());
        elevator->AddPickupCall(0, {});
        EXPECT_EQ(elevator->GetQueueSize(), 0u);
        elevator->Update(0.1f);
    }
    EXPECT_NE(level->TraceText().find("no floors"), std::string::npos);
    EXPECT_NE(level->TraceText().find("no cabin places"), std::string::npos);
}

// Board takes the number of places needed and returns the index of the first one, or -1 if they do
// not fit. That index is the key for Leave, which frees the whole group: leaving place 0 gives
// back both places. An index out of range or an empty place makes Leave return false.
TEST(ElevatorTest, BoardingRules) {
    ElevatorFixture f(2);
    ClipPtr walker = f.level->GetScene()->FindClip("_root.Lobby.Walker");
    EXPECT_EQ(f.elevator->Board(walker, 3), -1);
    EXPECT_EQ(f.elevator->Board(walker, 2), 0);
    EXPECT_FALSE(f.elevator->HasFreeSlots(1));
    EXPECT_EQ(f.elevator->Board(walker, 1), -1);
    EXPECT_FALSE(f.elevator->Leave(5, false));
    EXPECT_TRUE(f.elevator->Leave(0, false));
    EXPECT_TRUE(f.elevator->HasFreeSlots(2));
    EXPECT_FALSE(f.elevator->Leave(0, false));
}

}  // namespace
