/*
 * Builds small scenes in memory, loads them through a fake level and drives the unit made from
 * them by hand-fed time steps. A unit runs for its working time, breaks once the time left falls
 * below zero, and stays broken until it is repaired. The tests follow that cycle through the fan's
 * speed and damping, the overlay clips and the sounds the level records, then check which levels
 * yield no unit and how mode names are read.
 */
#include "game/world/AirConditioner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/FakeLevel.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/Scene.h"
#include "framework/scene/Transform.h"

namespace {

using testlevel::FakeLevel;
using testlevel::SceneFolder;

std::string UnitScene(const std::string& parameters) {
    return "<scene><root><clip name='AirConditioner'><rotator name='Animation' fRotationSpeed='100'>"
           "</rotator><clip name='Lightning'/></clip>"
           "<clip name='HeatOverlay'/></root><variables><struct name='AirConditionerDef' " +
           parameters + "/></variables></scene>";
}

// The default mask of -1 has its bits all set, so a group in the parameters only matters to tests
// that pass a mask. The button carries the same name as the scene's struct.
std::shared_ptr<FakeLevel> LoadLevel(const SceneFolder& folder, const std::string& parameters, int groupMask = -1,
                                     bool button = true) {
    folder.Write("level.xml", UnitScene(parameters));
    auto level = FakeLevel::CreateFromFile("level.xml");
    level->GetScene()->SetGroupMask(groupMask);
    // The fan's picture, as the level's image resources would give it.
    level->GetScene()->FindClip("_root.AirConditioner.Animation")
        ->CreateChild(std::make_shared<Lark::TImageExRenderable>("IMAGE_FAN"), "Fan");
    if (button) level->GetFakeScreen()->CreateButtonNamed("AirConditionerDef");
    return level;
}

int Count(const FakeLevel& level, const std::string& line) {
    return static_cast<int>(std::count(level.record.begin(), level.record.end(), line));
}

TEST(AirConditionerTest, BreaksBelowZeroDampsShowsOverlaysAndRepairs) {
    SceneFolder folder;
    // Equal minimum and maximum make the working time exactly 20, so the break can be timed to the
    // step.
    auto level = LoadLevel(folder, "min_working_time='20' max_working_time='20' penalty='3' type='Hot'");
    auto unit = CreateMedvaleAirConditioner(level);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetMode(), kAirConditionerHot);
    EXPECT_FLOAT_EQ(unit->GetPenalty(), 3.0f);
    auto heat = level->GetScene()->FindClip("_root.HeatOverlay");
    auto lightning = level->GetScene()->FindClip("_root.AirConditioner.Lightning");
    EXPECT_FALSE(heat->IsVisible());
    unit->Update(20.0f);  // exactly 0 left: still working
    EXPECT_TRUE(unit->IsWorking());
    unit->Update(0.001f);
    EXPECT_FALSE(unit->IsWorking());
    EXPECT_FLOAT_EQ(unit->GetFan()->GetDampingFactor(), 0.51f);
    EXPECT_TRUE(heat->IsVisible());
    // Hidden by hand, so that only a further update of the broken unit can show it again.
    heat->SetVisible(false);
    unit->Update(0.1f);
    EXPECT_TRUE(heat->IsVisible());  // every frame
    EXPECT_TRUE(lightning->IsVisible());
    // Two updates have run since the break, yet its sound is recorded once.
    EXPECT_EQ(Count(*level, "sound SOUND_M_AIR_COND_BROKEN"), 1);

    unit->GetFan()->SetSpeed(10.0f);
    unit->Repair();
    EXPECT_TRUE(unit->IsWorking());
    EXPECT_FLOAT_EQ(unit->GetFan()->GetSpeed(), 65.0f);
    EXPECT_FLOAT_EQ(unit->GetFan()->GetDampingFactor(), -0.431f);
    EXPECT_FALSE(heat->IsVisible());
    EXPECT_FALSE(lightning->IsVisible());
    EXPECT_EQ(Count(*level, "sound SOUND_M_REQUEST_DONE"), 1);
    EXPECT_FLOAT_EQ(unit->GetWorkingTimeLeft(), 20.0f);
    // Above the scene's rotation speed of 100: the next update brings the fan back to 100 and ends
    // the negative damping that the repair set.
    unit->GetFan()->SetSpeed(150.0f);
    unit->Update(0.1f);
    EXPECT_FLOAT_EQ(unit->GetFan()->GetSpeed(), 100.0f);
    EXPECT_FLOAT_EQ(unit->GetFan()->GetDampingFactor(), 0.0f);
    unit->Repair();  // working: nothing
    EXPECT_EQ(Count(*level, "sound SOUND_M_REQUEST_DONE"), 1);
    // The repair gave 20 again and 0.1 is used, so 21 more goes below zero and breaks the unit a
    // second time.
    unit->Update(21.0f);
    EXPECT_EQ(Count(*level, "sound SOUND_M_AIR_COND_BROKEN"), 2);
}

// The same group is accepted under mask 2 and refused under mask 1. A missing maximum time or a
// missing button also gives null.
TEST(AirConditionerTest, LevelsWithoutAnAirConditioner) {
    SceneFolder folder;
    EXPECT_NE(CreateMedvaleAirConditioner(LoadLevel(folder, "min_working_time='5' max_working_time='9' group='10'", 2)),
              nullptr);
    EXPECT_EQ(CreateMedvaleAirConditioner(LoadLevel(folder, "min_working_time='5' max_working_time='9' group='10'", 1)),
              nullptr);
    EXPECT_EQ(CreateMedvaleAirConditioner(LoadLevel(folder, "min_working_time='5'")), nullptr);
    EXPECT_EQ(CreateMedvaleAirConditioner(LoadLevel(folder, "min_working_time='5' max_working_time='9'", -1, false)),
              nullptr);
}

// Names are matched by case, and an unknown or empty one reads as Normal. An unknown number is
// named "Default" instead.
TEST(AirConditionerTest, Modes) {
    EXPECT_EQ(AirConditionerModeFromName("Cold"), kAirConditionerCold);
    EXPECT_EQ(AirConditionerModeFromName("cold"), kAirConditionerNormal);
    EXPECT_EQ(AirConditionerModeFromName(""), kAirConditionerNormal);
    EXPECT_EQ(AirConditionerModeName(1), "Cold");
    EXPECT_EQ(AirConditionerModeName(2), "Hot");
    EXPECT_EQ(AirConditionerModeName(0), "Normal");
    EXPECT_EQ(AirConditionerModeName(7), "Default");
}

}  // namespace
