// The level object's staff: made at load from the children of "Characters",
// updated in the playing frame with the hand-out of their queued jobs,
// visitors claimed at once, the air conditioner's state passed on, and the
// surgery lasting the first doctor's time.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/characters/Doctor.h"
#include "game/characters/Paramedic.h"
#include "game/characters/Visitor.h"
#include "game/level/GameBase.h"
#include "game/level/MedvaleImpl.h"
#include "game/level/MedvaleStates.h"
#include "game/world/SurgeryRoom.h"
#include "level/LevelTestSupport.h"

namespace {

class LevelStaffTest : public leveltest::LevelObjectFixture {
protected:
    // The playable scene with the staff among the characters after the
    // nurse.
    std::shared_ptr<TMedvale> Start(const std::string& staff, const std::string& variables) {
        std::string scene = leveltest::PlayableScene("", variables);
        const std::string characters = "<clip name='Characters'>";
        scene.insert(scene.find(characters) + characters.size(), staff);
        return StartScene(scene);
    }
};

TEST_F(LevelStaffTest, TheLevelMakesItsStaffAndHandsOutTheirWork) {
    const std::string staff =
        "<clip name='Paramedic01'><clip name='AnimIdle'/><clip name='Wheelchair'>"
        "<clip name='Left'><Image name='Wheels' Path='IMAGE_TEST_TIME_BAR'/></clip>"
        "<clip name='Right'><Image name='Wheels' Path='IMAGE_TEST_TIME_BAR'/></clip></clip></clip>"
        "<clip name='Doctor01'><clip name='AnimIdle'/></clip><clip name='Doctors'><clip name='AnimIdle'/></clip>"
        "<clip name='Visitor01'><clip name='AnimIdle'/></clip>";
    const std::string rows =
        "<struct name='CharacterParamedicCfg' Speed='200'/><struct name='CharacterDoctorCfg' Speed='200'/>"
        "<struct name='CharacterVisitorCfg' Speed='200'/><struct name='SurgeryRoomCfg' Upgrades='100,(value=0.75)'/>";
    ASSERT_TRUE(Start(staff, rows));
    EXPECT_EQ(level->GetDoctor(0)->GetClip()->GetName(), "Doctor01");
    EXPECT_EQ(level->GetDoctor(1)->GetClip()->GetName(), "Doctors");
    EXPECT_EQ(level->GetDoctor(2), nullptr);

    std::shared_ptr<TMedvaleParamedic> paramedic;
    std::vector<std::string> taken;
    level->QueueParamedicJob([&](std::shared_ptr<TMedvaleParamedic> who) {
        paramedic = who;
        taken.push_back(who->GetClip()->GetName());
    });
    level->QueueDoctorJob([&](std::shared_ptr<TMedvaleDoctor> who) {
        who->SetReserved(true);
        taken.push_back(who->GetClip()->GetName());
    });
    level->QueueDoctorJob([&](std::shared_ptr<TMedvaleDoctor> who) { taken.push_back(who->GetClip()->GetName()); });
    // Jobs go out only in the playing frame.
    level->Update(0.1f);
    EXPECT_TRUE(taken.empty());
    level->SetState(EMedvaleState::Playing);
    level->Update(0.1f);
    ASSERT_EQ(level->GetState(), EMedvaleState::Playing);
    EXPECT_EQ(taken, (std::vector<std::string>{"Paramedic01", "Doctor01", "Doctors"}));
    ASSERT_NE(paramedic, nullptr);
    EXPECT_NE(paramedic->GetWheelchair(), nullptr);

    int claims = 0;
    auto claim = [&](std::shared_ptr<TMedvaleVisitor> who) {
        ++claims;
        EXPECT_EQ(who->GetClip()->GetName(), "Visitor01");
        return true;
    };
    EXPECT_TRUE(level->ClaimFreeVisitor(claim));
    EXPECT_FALSE(level->ClaimFreeVisitor(claim));
    EXPECT_EQ(claims, 1);

    // The paramedics hear of the air conditioner, as the nurse does.
    level->SetAirConditionerWorking(false);
    EXPECT_FALSE(paramedic->IsAirConditionerWorking());
    EXPECT_FLOAT_EQ(paramedic->GetSpeed(), 100.0f);
    level->SetAirConditionerWorking(true);
    EXPECT_TRUE(paramedic->IsAirConditionerWorking());

    // The first doctor's surgery time.
    std::shared_ptr<TMedvaleSurgeryRoom> surgery = level->GetSurgeryRoom();
    ASSERT_NE(surgery, nullptr);
    surgery->StartSurgery();
    EXPECT_FLOAT_EQ(surgery->GetSurgeryTime(), 8.0f);
    level->GetConfig()->FindRoomConfig("SurgeryRoom")->SetCurrentIndex(0);
    surgery->StartSurgery();
    EXPECT_FLOAT_EQ(surgery->GetSurgeryTime(), 6.0f);
    EXPECT_TRUE(problems.empty()) << problems.front();
}

}  // namespace
