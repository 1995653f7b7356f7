// The level object's nurse: made at load over "Characters.Nurse", the
// player; she holds the points collected until the level banks them, and
// hears when the air conditioner breaks down.

#include <gtest/gtest.h>

#include <memory>

#include "game/characters/Nurse.h"
#include "game/level/GameBase.h"
#include "game/level/MedvaleImpl.h"
#include "game/level/MedvaleStates.h"
#include "level/LevelTestSupport.h"

namespace {

class LevelNurseTest : public leveltest::LevelObjectFixture {
protected:
    std::shared_ptr<TMedvale> Start(const std::string& variables = "") {
        return StartScene(leveltest::PlayableScene("", variables));
    }
};

TEST_F(LevelNurseTest, TheNurseHoldsThePointsUntilTheyAreBanked) {
    ASSERT_TRUE(Start());
    auto nurse = std::dynamic_pointer_cast<TMedvaleNurse>(level->GetPlayer());
    ASSERT_NE(nurse, nullptr);
    EXPECT_EQ(nurse->GetClip(), screen->GetScene()->FindClip("_root.Characters.Nurse"));
    level->AddPoints(300);
    level->AddPoints(-100);
    EXPECT_EQ(nurse->GetPoints(), 200);
    EXPECT_EQ(level->GetLevelPoints(), 200);
    // The shop banks them: the level keeps them, the nurse holds none.
    level->SetState(EMedvaleState::UpgradeDialog);
    EXPECT_EQ(nurse->GetPoints(), 0);
    EXPECT_EQ(level->GetLevelPoints(), 200);
    level->AddPoints(50);
    EXPECT_EQ(level->GetLevelPoints(), 250);

    level->SetAirConditionerWorking(false);
    EXPECT_FALSE(nurse->IsAirConditionerWorking());
    level->SetAirConditionerWorking(true);
    EXPECT_TRUE(nurse->IsAirConditionerWorking());
    EXPECT_TRUE(problems.empty()) << problems.front();
}

}  // namespace
