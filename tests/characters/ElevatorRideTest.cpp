/*
 * Follows characters through a walk that crosses floors by elevator: they call it from the node
 * before the shaft, wait, ride inside the cabin clip and step out on the node behind the shaft.
 * The Ride fixture builds the scene, registers the elevator with the level and steps the
 * characters before the level in each frame. Some tests update the character alone at first, which
 * leaves its call in the elevator's queue so that the waiting state can be examined. The others
 * cover interrupted rides, calls that are out of date, a full cabin and shaft nodes with unusable
 * names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "characters/CharacterTestSupport.h"
#include "game/characters/Character.h"
#include "game/world/Door.h"
#include "game/world/Elevator.h"

namespace {

using chartest::CharacterClip;
using chartest::LevelScene;
using chartest::Node;
using Lark::ClipPtr;

// Both floors use the same door; its Open clip is shifted by 40 while Close has no shift.
std::string DoorXml(const char* name) {
    return std::string("<clip name='") + name +
           "'><clip name='Image'/><clip name='Open' transx='40'/><clip name='Close'/></clip>";
}

// Floors 00 (y 400) and 01 (y 200) of elevator 00 with `places` cabin
// places; the graph runs A - shaft floor 00 - shaft floor 01 - B, and C
// beside A. Extra shaft nodes may be added.
std::string RideScene(int places, const std::string& extraNodes = "", const std::string& shaft01Name =
                                                                           "ElevatorShaft00Floor01") {
    std::string slots;
    // The fixed "0" before the number gives two-digit names for up to 9 places; a tenth would
    // become Slot010.
    for (int i = 1; i <= places; ++i) slots += "<clip name='Slot0" + std::to_string(i) + "'/>";
    const std::string elevator = "<clip name='ElevatorShaft00' transx='50'>"
                                 "<clip name='Floor00' transy='400'>" + DoorXml("LeftDoor") + "</clip>"
                                 "<clip name='Floor01' transy='200'>" + DoorXml("LeftDoor") + "</clip>"
                                 "<clip name='Elevator'>" + slots + "</clip></clip>";
    // The upper shaft node's name is used for the node and in the neighbour lists on both sides of
    // it. A test that passes an unusable name therefore still gets a connected path, and the
    // trouble shows up at the elevator rather than in the path search.
    const std::string nodes = Node("Floor00A", 0, 400, "ElevatorShaft00Floor00,Floor00C") +
                              Node("Floor00C", 0, 450, "Floor00A") +
                              Node("ElevatorShaft00Floor00", 50, 400, "Floor00A," + shaft01Name) +
                              Node(shaft01Name, 50, 200, "ElevatorShaft00Floor00,Floor01B") +
                              Node("Floor01B", 100, 200, shaft01Name) + extraNodes;
    const std::string walker = "<clip name='AnimIdle'/><clip name='AnimWalk'/>";
    return LevelScene(CharacterClip("Walker", walker) + CharacterClip("Rider", walker) +
                          "<clip name='Front'/>",
                      nodes,
                      "<struct name='ElevatorShaft00' Width='80' Height='300'/>"
                      "<struct name='Elevator00Cfg' LiftSpeed='600' DoorSpeed='800'/>"
                      "<struct name='CharacterWalkerCfg' Speed='600'/>",
                      elevator);
}

struct Ride {
    explicit Ride(int places = 1, const std::string& extraNodes = "",
                  const std::string& shaft01Name = "ElevatorShaft00Floor01")
        : world(RideScene(places, extraNodes, shaft01Name)) {
        // Shaft nodes refer to an elevator by number, which the level looks up in this list, so
        // the elevator has to be in it before a walk reaches the shaft. The list is also how the
        // level's frame comes to update it.
        elevator = CreateElevator("ElevatorShaft00", world.level);
        world.level->elevators.push_back(elevator);
        walker = Make("Walker", "Floor00A");
    }
    std::shared_ptr<TCharacter> Make(const std::string& name, const std::string& node) {
        // The second argument stays "Walker" whatever the clip is called, so a rider shares the
        // walker's configuration row and its speed.
        auto made = world.MakeCharacter(name, "Walker");
        made->PlaceAtNode(world.NodeNamed(node));
        made->SetAnimationState(kAnimIdle, kAnimNone);
        // Frame() steps just the characters in this list; one left out would stand still.
        riders.push_back(made);
        return made;
    }
    // The characters, then the level (which updates the elevator).
    void Frame() {
        for (const auto& rider : riders) {
            if (rider) rider->Update(testlevel::FakeLevel::kStep);
        }
        world.level->Frame();
    }
    void RunFrames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }
    // The condition is tested before each frame and once more after the last one. A condition that
    // already holds costs no frame, and with a cap of 3 a change made by the third frame still
    // counts.
    bool RunUntil(const std::function<bool()>& done, int cap = 600) {
        for (int i = 0; i < cap; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    // Looks at direct children only and gives -1 when the name is missing, so it tells both the
    // place in the drawing order and whether a clip has left its parent.
    int IndexIn(const ClipPtr& parent, const std::string& name) const {
        for (int i = 0; i < parent->GetChildCount(); ++i) {
            if (parent->GetChild(i)->GetName() == name) return i;
        }
        return -1;
    }
    // The level comes first and so is destroyed last, after the elevator and the characters that
    // were made from it.
    chartest::Level world;
    std::shared_ptr<TElevator> elevator;
    std::shared_ptr<TCharacter> walker;
    std::vector<std::shared_ptr<TCharacter>> riders;
};

TEST(ElevatorRideTest, CallBoardRideAndStepOut) {
    Ride r;
    ClipPtr characters = r.world.Clip("Characters");
    ClipPtr slot = r.world.Clip("ElevatorShaft00.Elevator.Slot01");
    int arrived = 0;
    ASSERT_TRUE(r.walker->WalkTo(r.world.NodeNamed("Floor01B"), [&] { ++arrived; }));
    // Alone (no elevator update), it calls and waits on the node before the
    // shaft.
    for (int i = 0; i < 10 && !r.walker->IsUsingElevator(); ++i) r.walker->Update(testlevel::FakeLevel::kStep);
    ASSERT_TRUE(r.walker->IsUsingElevator());
    EXPECT_EQ(r.elevator->GetQueueSize(), 1u);
    // Still at x 0, the position of Floor00A; the shaft node would be at x 50.
    EXPECT_FLOAT_EQ(r.walker->GetClip()->GetWorldPosition().x, 0.0f);
    EXPECT_EQ(r.walker->GetAnimationState(), kAnimIdle);

    ASSERT_TRUE(r.RunUntil([&] { return r.walker->IsInElevator(); }));
    // The two states follow one another: IsUsingElevator() covers the call and the wait,
    // IsInElevator() the time aboard.
    EXPECT_FALSE(r.walker->IsUsingElevator());
    // The clip rides in the cabin place; a placeholder keeps its place in the
    // drawing order.
    EXPECT_EQ(r.walker->GetClip()->GetParent(), slot);
    EXPECT_EQ(r.IndexIn(characters, "Walker"), -1);
    // The placeholder is named after the character and the shaft together, and stands at the index
    // the character's clip had.
    EXPECT_EQ(r.IndexIn(characters, "WalkerElevatorShaft00"), 0);

    ASSERT_TRUE(r.RunUntil([&] { return !r.walker->IsInElevator(); }));
    EXPECT_EQ(r.walker->GetClip()->GetParent(), characters);
    EXPECT_EQ(r.IndexIn(characters, "Walker"), 0);
    EXPECT_EQ(r.IndexIn(characters, "WalkerElevatorShaft00"), -1);
    // The character is set down on Floor01B at (100, 200), beyond the shaft node at x 50.
    EXPECT_FLOAT_EQ(r.walker->GetClip()->GetWorldPosition().x, 100.0f);
    EXPECT_FLOAT_EQ(r.walker->GetClip()->GetWorldPosition().y, 200.0f);
    // Stepping out and arriving are separate moments: the clip is already on the last node, but
    // the walk's callback comes with a later frame, three at most.
    EXPECT_EQ(arrived, 0);
    ASSERT_TRUE(r.RunUntil([&] { return arrived == 1; }, 3));
    EXPECT_EQ(r.walker->GetCurrentNode(), r.world.NodeNamed("Floor01B"));
    EXPECT_FALSE(r.walker->IsWalking());
    // An ordinary ride writes no report, so anything in the trace would be a complaint.
    EXPECT_EQ(r.world.level->TraceText(), "");
}

// Two ways to break off a ride, with one difference: placing the character elsewhere runs the
// callback of the walk, stopping it does not. In both cases the clip returns to its old index
// among the characters and the cabin place is free at once.
TEST(ElevatorRideTest, StopOrPlaceInsideTheCabinLeavesIt) {
    for (bool place : {false, true}) {
        Ride r;
        ClipPtr characters = r.world.Clip("Characters");
        int arrived = 0;
        ASSERT_TRUE(r.walker->WalkTo(r.world.NodeNamed("Floor01B"), [&] { ++arrived; }));
        ASSERT_TRUE(r.RunUntil([&] { return r.walker->IsInElevator(); }));
        if (place) {
            r.walker->PlaceAtNode(r.world.NodeNamed("Floor00C"));
            EXPECT_EQ(arrived, 1);
            EXPECT_FLOAT_EQ(r.walker->GetClip()->GetWorldPosition().y, 450.0f);
        } else {
            r.walker->StopWalking();
            EXPECT_EQ(arrived, 0);
        }
        EXPECT_FALSE(r.walker->IsInElevator());
        EXPECT_EQ(r.walker->GetClip()->GetParent(), characters);
        EXPECT_EQ(r.IndexIn(characters, "Walker"), 0);
        EXPECT_TRUE(r.elevator->HasFreeSlots(1));
        // The destination call still comes and changes nothing.
        r.RunUntil([&] { return r.elevator->GetQueueSize() == 0 && r.elevator->GetState() == TElevator::kIdle; });
        // Thirty frames on top of the idle elevator give a late call time to do damage, such as
        // moving the clip again or running the callback twice.
        r.RunFrames(30);
        EXPECT_EQ(r.walker->GetClip()->GetParent(), characters);
        EXPECT_FALSE(r.walker->IsWalking());
        EXPECT_EQ(arrived, place ? 1 : 0);
    }
}

TEST(ElevatorRideTest, StaleCallsAreIgnored) {
    Ride r;
    ASSERT_TRUE(r.walker->WalkTo(r.world.NodeNamed("Floor01B"), {}));
    // The character alone, so that its call waits in the queue.
    for (int i = 0; i < 10 && !r.walker->IsUsingElevator(); ++i) r.walker->Update(testlevel::FakeLevel::kStep);
    ASSERT_TRUE(r.walker->IsUsingElevator());
    ASSERT_EQ(r.elevator->GetQueueSize(), 1u);
    // Stopped while waiting, then sent along its own floor: the pickup that
    // comes later does not take it aboard.
    r.walker->StopWalking();
    r.walker->PlaceAtNode(r.world.NodeNamed("Floor00A"));
    int arrived = 0;
    ASSERT_TRUE(r.walker->WalkTo(r.world.NodeNamed("Floor00C"), [&] { ++arrived; }));
    // Held, the walker is still under way on the lower floor when the old pickup comes. Without
    // this the 50 px walk to Floor00C could be over first, and the pickup would not be met by a
    // character that is walking.
    r.walker->Hold();
    ASSERT_TRUE(r.RunUntil([&] { return r.elevator->GetQueueSize() == 0; }));
    r.RunFrames(20);
    EXPECT_FALSE(r.walker->IsInElevator());
    EXPECT_TRUE(r.elevator->HasFreeSlots(1));
    EXPECT_EQ(r.walker->GetClip()->GetParent(), r.world.Clip("Characters"));
    r.walker->ReleaseHold();
    ASSERT_TRUE(r.RunUntil([&] { return arrived == 1; }));
    EXPECT_EQ(r.walker->GetCurrentNode(), r.world.NodeNamed("Floor00C"));

    // Stopped while waiting and sent to the shaft again: only the new call
    // counts, and the ride ends on the upper floor once.
    r.walker->PlaceAtNode(r.world.NodeNamed("Floor00A"));
    ASSERT_TRUE(r.walker->WalkTo(r.world.NodeNamed("Floor01B"), {}));
    for (int i = 0; i < 10 && !r.walker->IsUsingElevator(); ++i) r.walker->Update(testlevel::FakeLevel::kStep);
    // Stopping does not take the call out of the queue, so the old call is still there when the
    // next walk adds its own.
    r.walker->StopWalking();
    r.walker->PlaceAtNode(r.world.NodeNamed("Floor00A"));
    int rode = 0;
    ASSERT_TRUE(r.walker->WalkTo(r.world.NodeNamed("Floor01B"), [&] { ++rode; }));
    ASSERT_TRUE(r.RunUntil([&] { return rode == 1; }));
    EXPECT_EQ(r.walker->GetCurrentNode(), r.world.NodeNamed("Floor01B"));
    // Had the old call also taken a place, the only one in the cabin would now be occupied.
    EXPECT_TRUE(r.elevator->HasFreeSlots(1));
}

TEST(ElevatorRideTest, FullCabinMeansWaitingForTheNextVisit) {
    // One place for two characters who start from the same node: whoever finds the cabin full has
    // to wait until it has made the trip and come back, hence the higher cap of 2000 frames.
    Ride r(1);
    auto rider = r.Make("Rider", "Floor00A");
    int walkerArrived = 0;
    int riderArrived = 0;
    ASSERT_TRUE(r.walker->WalkTo(r.world.NodeNamed("Floor01B"), [&] { ++walkerArrived; }));
    ASSERT_TRUE(rider->WalkTo(r.world.NodeNamed("Floor01B"), [&] { ++riderArrived; }));
    ASSERT_TRUE(r.RunUntil([&] { return walkerArrived == 1 && riderArrived == 1; }, 2000))
        << r.world.level->TraceText();
    // Both clips are back under their usual parent, so neither was left behind in the cabin.
    EXPECT_EQ(r.walker->GetClip()->GetParent(), r.world.Clip("Characters"));
    EXPECT_EQ(rider->GetClip()->GetParent(), r.world.Clip("Characters"));
}

TEST(ElevatorRideTest, CharacterGoneWhileRidingStillFreesThePlace) {
    Ride r;
    ASSERT_TRUE(r.walker->WalkTo(r.world.NodeNamed("Floor01B"), {}));
    ASSERT_TRUE(r.RunUntil([&] { return r.walker->IsInElevator(); }));
    ClipPtr clip = r.walker->GetClip();
    // The fixture holds two pointers to the walker, one in the list and one of its own. Both must
    // go for the character to be destroyed in mid-ride, while the clip is kept alive by the local
    // pointer.
    r.riders.clear();
    r.walker.reset();
    ASSERT_TRUE(r.RunUntil([&] { return r.elevator->HasFreeSlots(1); }));
    EXPECT_EQ(clip->GetParent(), r.world.Clip("Characters"));
}

TEST(ElevatorRideTest, BadShaftsEndTheWalk) {
    struct Case {
        std::string name;
        std::string shaft01;   // the upper shaft node's name
        int elevators;         // how many the level has
        std::string reported;
    };
    // Floor07 has a valid form but the shaft serves 00 and 01 alone; "Fl" breaks off before the
    // floor number, and "XY" stands where digits are needed.
    const Case cases[] = {
        {"no such elevator", "ElevatorShaft00Floor01", 0, "names elevator 0, which the level does not have"},
        {"floor not served", "ElevatorShaft00Floor07", 1, "does not serve floor 7"},
        {"short name", "ElevatorShaft00Fl", 1, "does not name an elevator and a floor"},
        {"letters", "ElevatorShaft00FloorXY", 1, "does not name an elevator and a floor"},
    };
    for (const Case& c : cases) {
        Ride r(1, "", c.shaft01);
        // Just the level's list is emptied. The fixture still owns the elevator, so its queue can
        // be checked below.
        if (c.elevators == 0) r.world.level->elevators.clear();
        int arrived = 0;
        // WalkTo succeeds because the path exists; the name is not examined until the character
        // wants to call the elevator.
        ASSERT_TRUE(r.walker->WalkTo(r.world.NodeNamed("Floor01B"), [&] { ++arrived; })) << c.name;
        ASSERT_TRUE(r.RunUntil([&] { return arrived == 1; }, 120)) << c.name;
        EXPECT_FALSE(r.walker->IsWalking()) << c.name;
        EXPECT_FALSE(r.walker->IsUsingElevator()) << c.name;
        // The walk ends where the character would have waited, and its callback runs all the same,
        // so whoever waits for the arrival is not left hanging.
        EXPECT_EQ(r.walker->GetCurrentNode(), r.world.NodeNamed("Floor00A")) << c.name;
        EXPECT_EQ(r.elevator->GetQueueSize(), 0u) << c.name;
        const std::string trace = r.world.level->TraceText();
        EXPECT_NE(trace.find("data: level: character Walker: "), std::string::npos) << c.name << trace;
        EXPECT_NE(trace.find(c.reported), std::string::npos) << c.name << trace;
    }
}

TEST(ElevatorRideTest, WalkStartingOnAShaftNodeIsReported) {
    Ride r;
    r.walker->PlaceAtNode(r.world.NodeNamed("ElevatorShaft00Floor00"));
    // The start is reported but not refused: WalkTo still returns true.
    ASSERT_TRUE(r.walker->WalkTo(r.world.NodeNamed("Floor00A"), {}));
    EXPECT_NE(r.world.level->TraceText().find("starts on the elevator shaft node ElevatorShaft00Floor00"),
              std::string::npos)
        << r.world.level->TraceText();
}

}  // namespace
