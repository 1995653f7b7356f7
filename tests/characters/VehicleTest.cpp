// The vehicles that bring patients: the ambulance with its three-mark car
// and the helicopter (or teleporter), on the headless level's frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/FakeLevel.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "game/characters/Ambulance.h"
#include "game/characters/Helicopter.h"

namespace {

using testlevel::FakeLevel;
using testlevel::SceneFolder;

// The arguments come in the order close, open, end, while the clips are written Open, Close, End.
// All three offsets are along x, so the y of a mark stays 0.
std::string Marks(float close, float open, float end) {
    return "<clip name='Image'/><clip name='Open' transx='" + std::to_string(open) +
           "'/><clip name='Close' transx='" + std::to_string(close) + "'/><clip name='End' transx='" +
           std::to_string(end) + "'/>";
}

// The scene has to be on disk before the level is created, because CreateLevel is given only the
// file's name.
std::shared_ptr<FakeLevel> LoadLevel(const SceneFolder& folder, const std::string& root) {
    folder.Write("level.xml", "<scene><root>" + root + "</root></scene>");
    return FakeLevel::CreateLevel("level.xml");
}

// The frames (counted from the arrival) at which the car parked, the
// patient came, the car left and it stood on "Close" again.
struct Timeline {
    // In every field -1 means not seen yet; RunArrival counts its frames from 1, so no real frame
    // can be mistaken for it.
    int parked = -1;
    int patient = -1;
    int left = -1;
    int back = -1;
};

Timeline RunArrival(FakeLevel& level, TMedvaleAmbulance& ambulance) {
    Timeline seen;
    int frame = 0;
    // The callback reads the frame counter by reference, so it notes the frame that is running
    // when the patient comes, not the 0 of this moment.
    ambulance.Arrive([&] { seen.patient = frame; });
    const auto& car = ambulance.GetCar();
    // Ends as soon as the car is back, or after 400 frames. The longer of the two cases needs
    // about 120 + 140 = 260, so a car that never returns shows up as -1 in back.
    for (frame = 1; frame <= 400 && seen.back < 0; ++frame) {
        level.Frame();
        if (seen.parked < 0 && car->IsOpen()) seen.parked = frame;
        if (seen.left < 0 && car->IsClosing()) seen.left = frame;
        // The car is also closed before it sets out, so this counts only once it has been seen
        // leaving.
        if (seen.left >= 0 && car->IsClosed()) seen.back = frame;
    }
    return seen;
}

TEST(VehicleTest, AmbulanceParksLetsThePatientOutLeavesAndWaitsAtCloseAgain) {
    struct Case {
        float close, open, end;
        int driveOffFrames;
    };
    // The second car drives off towards the clip's origin: its "End" lies
    // nearer to it than "Close".
    for (const Case& c : {Case{100, 400, 900, 100}, Case{500, 800, 100, 140}}) {
        SCOPED_TRACE(c.end);
        SceneFolder folder;
        auto level = LoadLevel(folder, "<clip name='Ambulance'>" + Marks(c.close, c.open, c.end) + "</clip>");
        ASSERT_NE(level->ambulance, nullptr);
        EXPECT_EQ(level->helicopter, nullptr);
        const auto& car = level->ambulance->GetCar();
        auto image = level->GetScene()->FindClip("_root.Ambulance.Image");
        EXPECT_TRUE(car->IsClosed());
        EXPECT_FLOAT_EQ(image->GetPosition().x, c.close);

        const Timeline seen = RunArrival(*level, *level->ambulance);
        EXPECT_EQ(level->record.front(), "sound SOUND_M_NEW_PATIENT");
        EXPECT_NEAR(seen.parked, 60, 1);                 // 300 px at 300 px/s
        EXPECT_NEAR(seen.patient - seen.parked, 15, 1);  // 0.25 s
        // 0.75 s after the patient (each delayed command may take a frame
        // more on the fixed step).
        EXPECT_NEAR(seen.left, 120, 2);
        EXPECT_NEAR(seen.back - seen.left, c.driveOffFrames, 1);
        // The car drove off to "End" but must stand on "Close" afterwards, and its picture with
        // it; otherwise the next arrival would start from the wrong place and take another time.
        EXPECT_FLOAT_EQ(car->GetPosition().x, c.close);
        EXPECT_FLOAT_EQ(image->GetPosition().x, c.close);
        EXPECT_EQ(car->GetQueueSize(), 0u);

        // The next arrival starts from "Close" again.
        const Timeline again = RunArrival(*level, *level->ambulance);
        EXPECT_NEAR(again.parked, 60, 1);
    }
}

TEST(VehicleTest, TwoArrivalsShareOneParkingAndAFrozenOrMarklessCarStands) {
    SceneFolder folder;
    auto level = LoadLevel(folder, "<clip name='Ambulance'>" + Marks(100, 400, 900) +
                                       "</clip><clip name='Broken'><clip name='Image'/><clip name='Close'/></clip>");
    int patients = 0;
    level->ambulance->Arrive([&] { ++patients; });
    level->ambulance->Arrive([&] { ++patients; });
    // Parking takes 60 frames and the patient 15 more, so 76 is just enough for one arrival. Two
    // patients by then mean that the second call joined the parking under way and did not wait for
    // one of its own.
    level->RunFrames(76);
    EXPECT_EQ(patients, 2);

    auto frozen = CreateMedvaleAmbulance(level->GetScene()->FindClip("_root.Ambulance"), level);
    frozen->GetCar()->Freeze();
    bool came = false;
    frozen->Arrive([&] { came = true; });
    // The level knows nothing of this second ambulance, so it is updated by hand. 120 frames would
    // be plenty for parking, so only the freeze holds it.
    for (int i = 0; i < 120; ++i) frozen->Update(FakeLevel::kStep);
    EXPECT_TRUE(frozen->GetCar()->IsClosed());
    // The callback is neither called nor lost; it waits in the queue for a parking that does not
    // come.
    EXPECT_EQ(frozen->GetCar()->GetQueueSize(), 1u);

    // This clip has "Image" and "Close" but neither "Open" nor "End", so the car has nowhere to
    // drive.
    auto markless = CreateMedvaleAmbulance(level->GetScene()->FindClip("_root.Broken"), level);
    EXPECT_FALSE(markless->GetCar()->CanMove());
    markless->Arrive([&] { came = true; });
    for (int i = 0; i < 120; ++i) markless->Update(FakeLevel::kStep);
    // The level's own frames run as well, so that a patient delayed through the level would have
    // had time to come. The flag is shared, so the next check covers the frozen ambulance and this
    // one.
    level->RunFrames(120);
    EXPECT_FALSE(came);
    EXPECT_EQ(markless->GetCar()->GetQueueSize(), 1u);
}

TEST(VehicleTest, CarWaypointsAndSnapping) {
    SceneFolder folder;
    auto level = LoadLevel(folder, "<clip name='Car'>" + Marks(100, 400, 900) + "</clip>");
    // Made in the open state, the car stands on "Open" from the start, without a drive or a frame.
    auto car = CreateMedvaleAmbulanceCar(level->GetScene()->FindClip("_root.Car"), level, kDoorOpen);
    EXPECT_FLOAT_EQ(car->GetPosition().x, 400.0f);
    EXPECT_FLOAT_EQ(car->GetWaypoint(TMedvaleAmbulanceCar::kWaypointClose).x, 100.0f);
    EXPECT_FLOAT_EQ(car->GetWaypoint(TMedvaleAmbulanceCar::kWaypointEnd).x, 900.0f);
    // Index 2 is no waypoint and gives x 0 instead of reading past the stored ones.
    EXPECT_FLOAT_EQ(car->GetWaypoint(2).x, 0.0f);
    auto closed = CreateMedvaleAmbulanceCar(level->GetScene()->FindClip("_root.Car"), level, kDoorClosed);
    // Unlike an arrival, snapping moves the car within the call: no frame runs between here and
    // the checks.
    closed->SnapToState(kDoorOpen);  // parked at once
    EXPECT_TRUE(closed->IsOpen());
    EXPECT_FLOAT_EQ(closed->GetPosition().x, 400.0f);
    EXPECT_EQ(closed->GetQueueSize(), 0u);
    closed->SnapToState(7);  // only stored
    EXPECT_EQ(closed->GetState(), 7);
}

TEST(VehicleTest, HelicopterArrivesWithTheChopperOrTheTeleport) {
    // The two scenes differ only in the "Teleport" clip, so its presence alone chooses the sound
    // and the particles, while the timing must stay the same.
    for (const bool teleport : {false, true}) {
        SCOPED_TRACE(teleport);
        SceneFolder folder;
        auto level = LoadLevel(folder, std::string("<clip name='Helicopter'><clip name='Image'/>"
                                                   "<clip name='Open' transx='300'/><clip name='Close'/></clip>") +
                                           (teleport ? "<clip name='Teleport'/>" : ""));
        ASSERT_NE(level->helicopter, nullptr);
        const auto& door = level->helicopter->GetDoor();
        int patient = -1, opened = -1, left = -1, particles = -1;
        int frame = 0;
        level->helicopter->Arrive([&] {
            // The patient may come only while the door is open; this is checked at the moment of
            // the call, as the door closes later.
            EXPECT_TRUE(door->IsOpen());
            patient = frame;
        });
        EXPECT_EQ(level->record.front(), teleport ? "sound SOUND_M_TELEPORT" : "sound SOUND_M_CHOPPER");
        // The count is fixed, without an early end. The door opens at about 60 and starts to close
        // at about 120, which leaves 80 frames for it to be closed by the last check.
        for (frame = 1; frame <= 200; ++frame) {
            level->Frame();
            if (opened < 0 && door->IsOpen()) opened = frame;
            if (left < 0 && door->IsClosing()) left = frame;
            // The record keeps growing and is never cleared here, so only the first frame at which
            // the entry appears is noted.
            if (particles < 0 &&
                std::count(level->record.begin(), level->record.end(), "particles _root.Teleport") > 0)
                particles = frame;
        }
        EXPECT_NEAR(opened, 60, 1);
        EXPECT_NEAR(patient - opened, 15, 1);
        EXPECT_NEAR(left - opened, 60, 2);
        EXPECT_TRUE(door->IsClosed());
        // Both are noted in the same pass of the loop, so they can be compared exactly: the
        // particles start in the frame in which the door is open. Without a teleport there must be
        // none at all.
        EXPECT_EQ(particles, teleport ? opened : -1);
    }
}

}  // namespace
