// Patient arrivals on a level object with a walk-in reception of three
// places, driven at 1/60 s: the schedule's times, a full reception and the
// catch-up, the shift time, the clips' names, endless recycling, and
// entries whose patient cannot be made.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "game/characters/Character.h"
#include "game/characters/Patient.h"
#include "game/world/Reception.h"
#include "level/PlayingTestSupport.h"

namespace {

using playingtest::kFrame;

// Builds one patient template as scene text: a Health clip holding Heart1 to Heart5, each with an
// Icon, then the two animation clips beside it. The first closing tag after the hearts ends Health
// and the last one ends the template, so a new child of the template belongs between those two.
std::string SpawningPatientClip(const std::string& name) {
    std::string hearts = "<clip name='Health'>";
    for (int i = 1; i <= 5; ++i) hearts += "<clip name='Heart" + std::to_string(i) + "'><clip name='Icon'/></clip>";
    return "<clip name='" + name + "'>" + hearts + "</clip><clip name='AnimIdle'/><clip name='AnimReception'/></clip>";
}

// Puts the stage's own struct into the variables ahead of the patient configs that its Customers
// list names. All three places belong to Reception00, so the level has no other reception.
// PatientBrokenCfg has a template that exists but a PetTemplate the library lacks. Characters
// starts with one child, the nurse, which the clip count in a later test relies on.
std::string Scene(const std::string& stages) {
    return "<scene><library>" + SpawningPatientClip("PatientTemplate") + SpawningPatientClip("OtherTemplate") +
           "</library><root><clip name='Characters'><clip name='Nurse'/></clip><graph name='Walk'>"
           "<node name='ChartDef' id='ChartDef' transx='100' transy='600'/>"
           "<node name='R1' id='Reception00Slot01' transx='10' transy='700'/>"
           "<node name='R2' id='Reception00Slot02' transx='40' transy='700'/>"
           "<node name='R3' id='Reception00Slot03' transx='70' transy='700'/>"
           "</graph></root><variables>" + stages +
           "<struct name='PatientACfg' Template='PatientTemplate' ID='A' Requests='0,Medicine'/>"
           "<struct name='PatientBCfg' Template='OtherTemplate' ID='B' Requests='0,Medicine'/>"
           "<struct name='PatientBrokenCfg' Template='PatientTemplate' ID='Broken' PetTemplate='NoSuchPet'"
           " Requests='0,Medicine'/>"
           "</variables></scene>";
}

class SpawningTest : public playingtest::PlayingFixture {
protected:
    // Endless mode and the current stage must be set before this call, because the group mask is
    // worked out from them: stage 0 gives 1 << 0 = 1, endless play gives 1024. The result is false
    // when no level was started, so callers assert on it before touching the level.
    bool StartStage(const std::string& stages) {
        screen->GetScene()->SetGroupMask(app->IsEndlessMode() ? 1024 : 1 << app->GetCurrentStage());
        LoadScene(screen, Scene(stages));
        level = std::dynamic_pointer_cast<playingtest::OpenLevel>(
            TMedvaleImpl::Start(std::make_shared<playingtest::OpenLevel>(), screen));
        return level != nullptr;
    }
    // Runs frames until that many patients are in, noting the second
    // (timeElapsed) of each admission.
    std::vector<float> RunUntilAdmitted(size_t count, int frameCap) {
        std::vector<float> times;
        // The count is the total on the level, not the number still to come: with one patient
        // already in, asking for 2 waits for one more. The frame cap ends the run when an expected
        // patient never arrives, so callers check the size of the result.
        for (int i = 0; i < frameCap && level->patients.size() < count; ++i) {
            const size_t before = level->patients.size();
            level->Update(kFrame);
            // The time is read after Update, so it already includes that frame's step. Patients
            // admitted in the same frame get the same time.
            for (size_t n = before; n < level->patients.size(); ++n) times.push_back(level->timeElapsed);
        }
        return times;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& patient : level->patients) names.push_back(patient->GetClip()->GetName());
        return names;
    }
};

TEST_F(SpawningTest, PatientsArriveByTheScheduleWithNamesOfTheirOwn) {
    // Each number is the wait after the entry before it, so the three are due at 10, 10 + 5 = 15
    // and 15 + 5 = 20 s.
    ASSERT_TRUE(StartStage("<struct name='Level00Cfg' Time='100' Customers='10,PatientA,5,PatientB,5,PatientA'/>"));
    Play();
    // 1500 frames are 25 s, five more than the last arrival needs.
    const std::vector<float> times = RunUntilAdmitted(3, 1500);
    ASSERT_EQ(times.size(), 3u);
    // Arrivals come before the clock's step: in the frame whose start has
    // reached the time.
    EXPECT_NEAR(times[0], 10.0f + kFrame, kFrame);
    EXPECT_NEAR(times[1], 15.0f + kFrame, kFrame);
    EXPECT_NEAR(times[2], 20.0f + kFrame, kFrame);
    // The numbers run on across both templates, in order of arrival.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Patient00", "Patient01", "Patient02"}));
    EXPECT_EQ(Records("sound SOUND_M_NEW_PATIENT").size(), 3u);
    EXPECT_TRUE(level->patientSchedule.empty());
    for (const auto& patient : level->patients) {
        EXPECT_EQ(patient->GetState(), kPatientAtReception);
        EXPECT_NE(patient->GetReceptionSlot(), nullptr);
    }
}

TEST_F(SpawningTest, AFullReceptionHoldsTheScheduleWhichThenCatchesUp) {
    // Due at 10, 15 and 20 s, all inside the time the strangers hold the places.
    ASSERT_TRUE(StartStage("<struct name='Level00Cfg' Time='100' Customers='10,PatientA,5,PatientA,5,PatientA'/>"));
    Play();
    // Strangers take every place from 8 s to 30 s.
    std::vector<std::shared_ptr<TCharacter>> strangers;
    while (level->timeElapsed < 8.0f) level->Update(kFrame);
    for (int i = 0; i < 3; ++i) {
        auto stranger = std::make_shared<TCharacter>();
        // The vector keeps the strangers alive after the loop's own pointer goes; clearing it
        // later is all the test does to free the places.
        strangers.push_back(stranger);
        ASSERT_NE(level->receptions[0]->TakeFreeSlot(stranger), nullptr);
    }
    while (level->timeElapsed < 30.0f) level->Update(kFrame);
    EXPECT_TRUE(level->patients.empty());
    strangers.clear();
    const float freed = level->timeElapsed;
    const std::vector<float> times = RunUntilAdmitted(3, 10);
    ASSERT_EQ(times.size(), 3u);
    // The overdue entries come one a frame, not all at once. Half a frame of tolerance is tight
    // enough to tell neighbouring frames apart.
    EXPECT_NEAR(times[0], freed + kFrame, kFrame / 2);
    EXPECT_NEAR(times[1], freed + 2 * kFrame, kFrame / 2);
    EXPECT_NEAR(times[2], freed + 3 * kFrame, kFrame / 2);
}

TEST_F(SpawningTest, NoPatientIsSentOnceTheShiftTimeHasPassed) {
    // The second entry is due at 15 s, three seconds after the shift time.
    ASSERT_TRUE(StartStage("<struct name='Level00Cfg' Time='12' Customers='10,PatientA,5,PatientA'/>"));
    Play();
    // The second patient never comes, so this runs to its cap of 20 s, well past the time that
    // entry was due.
    RunUntilAdmitted(2, 60 * 20);
    EXPECT_EQ(level->patients.size(), 1u);
    // The unsent entry stays in the schedule; it is not dropped.
    EXPECT_EQ(level->patientSchedule.size(), 1u);
}

TEST_F(SpawningTest, EndlessPlayRecyclesTheScheduleUnderNewNames) {
    app->SetEndlessMode(true);
    app->SetCurrentStage(10);
    ASSERT_TRUE(StartStage("<struct name='Level10Cfg' Time='100' Customers='1,PatientA,1,PatientB'/>"));
    Play();
    // The list has two entries, so a third admission can only come from a recycled one.
    ASSERT_EQ(RunUntilAdmitted(3, 60 * 10).size(), 3u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Patient00", "Patient01", "Patient02"}));
    EXPECT_EQ(level->patients[2]->GetPatientConfig(), level->patients[0]->GetPatientConfig());
    // Both entries are still there after three admissions, where a career stage's schedule runs
    // empty.
    EXPECT_EQ(level->patientSchedule.size(), 2u);
}

TEST_F(SpawningTest, APatientThatCannotBeMadeIsDroppedAfterThreeRetriesAndTheNextStillComes) {
    ASSERT_TRUE(StartStage("<struct name='Level00Cfg' Time='100' Customers='1,PatientBroken,2,PatientA'/>"));
    Play();
    // Drops what was reported while the stage was set up, so that the counts below cover the
    // arrivals alone.
    problems.clear();
    const std::vector<float> times = RunUntilAdmitted(1, 60 * 10);
    ASSERT_EQ(times.size(), 1u);
    // Four tries 0.05 s apart; the next entry is due at 3 s.
    EXPECT_NEAR(times[0], 3.0f + kFrame, kFrame);
    // One report for the entry, not one for each try.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("PatientBroken"), std::string::npos) << problems[0];
    EXPECT_TRUE(level->patientSchedule.empty());
    // Nothing is left of the broken patient's clips.
    Lark::ClipPtr characters = screen->GetScene()->GetRoot()->FindChild("Characters");
    // The nurse and the one patient who arrived.
    EXPECT_EQ(characters->GetChildCount(), 2);
}

TEST_F(SpawningTest, AMissingTemplateDropsTheEntryAtOnce) {
    ASSERT_TRUE(StartStage("<struct name='Level00Cfg' Time='100' Customers='1,PatientB,1,PatientA'/>"));
    Play();
    Lark::ClipPtr library = screen->GetScene()->FindClip("_library");
    // Taken out only after the stage has started, so the loss is met when PatientB falls due at 1
    // s. PatientA uses the other template and is unaffected.
    library->RemoveChild("OtherTemplate");
    problems.clear();
    const std::vector<float> times = RunUntilAdmitted(1, 60 * 5);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_NEAR(times[0], 2.0f + kFrame, kFrame);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("PatientB"), std::string::npos) << problems[0];
    // The dropped entry used up no number: the first patient to arrive is still Patient00.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Patient00"}));
}

TEST_F(SpawningTest, AnEntryForAReceptionTheLevelLacksIsDroppedInItsTimeAndTheNextComesInTheirs) {
    // The number in brackets picks the reception; without one the patient goes to reception 0. The
    // entries are due at 1, 2 and 4 s.
    ASSERT_TRUE(StartStage("<struct name='Level00Cfg' Time='100' Customers='1,PatientB(1),1,PatientA,2,PatientA(2)'/>"));
    Play();
    problems.clear();
    const std::vector<float> times = RunUntilAdmitted(1, 60 * 10);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_NEAR(times[0], 2.0f + kFrame, kFrame);
    // No second patient can come; the three further seconds carry the clock past 4 s, so that the
    // last entry falls due and is reported.
    RunUntilAdmitted(2, 60 * 3);
    ASSERT_EQ(problems.size(), 2u);
    // The quotes are part of the search: the report must give the name without its bracketed
    // number.
    EXPECT_NE(problems[0].find("\"PatientB\""), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("reception 1"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("reception 2"), std::string::npos) << problems[1];
    EXPECT_TRUE(level->patientSchedule.empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Patient00"}));
}

}  // namespace
