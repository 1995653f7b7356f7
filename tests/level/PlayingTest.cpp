// The playing frame on a level object over small scenes, at 1/60 s: the
// pause, the frozen clock of a tutorial step, the overtime sign, the goal
// and expert scores, the end-of-shift rule and the characters' depth order.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/particles/ParticleSystem.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ParticleControler.h"
#include "framework/scene/Scene.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/app/Tutorial.h"
#include "game/characters/Nurse.h"
#include "game/characters/Patient.h"
#include "game/world/ItemKinds.h"
#include "game/world/Patience.h"
#include "game/world/Request.h"
#include "level/PlayingTestSupport.h"

namespace {

using playingtest::kFrame;

const std::string kLargeEffect =
    "<clip name='LargePointEffect'><clip name='Line00'><text name='Text' sText='' sFont='FONT_TEST'/></clip></clip>";
const std::string kLargeEffects = "<clip name='LargePointEffects'/>";

// A tutorial of one step that the player ends with Next.
const std::string kPlayingTutorialRoot =
    "<clip name='Tutorial'><clip name='Hello'><clip name='Next'/></clip></clip>"
    "<clip name='TN'/><clip name='TS'/>";
const std::string kPlayingTutorialButtons =
    "<struct name='TutorialNextButton' clip='TN'/><struct name='TutorialSkipButton' clip='TS'/>";

class PlayingTest : public playingtest::PlayingFixture {};

TEST_F(PlayingTest, ACoveredScreenPausesOnceAndNothingAdvancesInThatFrame) {
    ASSERT_TRUE(Start());
    Play();
    events.clear();
    const float left = level->timeLeft;
    screen->SetDisabled(true);
    Frames(5);
    EXPECT_EQ(level->GetState(), EMedvaleState::Paused);
    EXPECT_EQ(std::count(events.begin(), events.end(), "PAUSE"), 1);
    EXPECT_FLOAT_EQ(level->timeLeft, left);
    screen->SetDisabled(false);
    Frames(1);
    EXPECT_EQ(level->GetState(), EMedvaleState::Playing);
    EXPECT_FLOAT_EQ(level->timeLeft, left);
}

TEST_F(PlayingTest, ATutorialStepStopsTheShiftClock) {
    ASSERT_TRUE(Start(kPlayingTutorialRoot, kPlayingTutorialButtons));
    ASSERT_NE(level->tutorial, nullptr);
    Play();
    ASSERT_TRUE(level->tutorial->HasCurrentStep());
    const float left = level->timeLeft;
    Frames(30);
    EXPECT_FLOAT_EQ(level->timeLeft, left);
    EXPECT_FLOAT_EQ(level->timeElapsed, 0.0f);
    level->tutorial->Skip();
    EXPECT_FALSE(level->tutorial->HasCurrentStep());
    Frames(30);
    EXPECT_NEAR(level->timeLeft, left - 0.5f, 1e-3f);
    EXPECT_NEAR(level->timeElapsed, 0.5f, 1e-3f);
}

// A patient loses no heart while a tutorial step is current, however often
// its patience runs out meanwhile (the first stage's tutorial holds the
// clock through all its steps, and its patients wait through them); once
// the tutorial is over, the next expiry costs a heart.
TEST_F(PlayingTest, APatientLosesNoHeartWhileATutorialStepIsCurrent) {
    std::string hearts = "<clip name='HeartsTemplate'><clip name='Health'>";
    for (int i = 1; i <= 5; ++i) hearts += "<clip name='Heart" + std::to_string(i) + "'><clip name='Icon'/></clip>";
    hearts += "</clip></clip>";
    ASSERT_TRUE(Start(kPlayingTutorialRoot,
                      kPlayingTutorialButtons +
                          "<struct name='PatientHeartsCfg' Template='HeartsTemplate' ID='H' Patience='5' "
                          "Requests='0,Medicine'/>",
                      hearts));
    Play();
    ASSERT_TRUE(level->tutorial->HasCurrentStep());
    // Waiting at the desk, not carried yet: there an expiry counts.
    std::shared_ptr<Lark::Scene> scene = screen->GetScene();
    Lark::ClipPtr clip = scene->FindClip("_root.Characters")->AddChildCopy(scene->FindClip("_library.HeartsTemplate"));
    clip->SetName("Waiting");
    auto row =
        std::dynamic_pointer_cast<TMedvalePatientConfig>(level->GetConfig()->FindCustomerConfig("PatientHearts"));
    std::shared_ptr<TMedvalePatient> patient = CreateMedvalePatient(level, clip, row);
    ASSERT_NE(patient, nullptr);
    level->patients.push_back(patient);
    patient->RaiseRequest(ItemId::Reception, 0.05f);
    std::shared_ptr<TRequest> request = patient->GetCurrentRequest();
    ASSERT_NE(request, nullptr);
    const int hearts0 = patient->GetPatience()->GetHearts();
    ASSERT_GT(hearts0, 1);
    Frames(60 * 30);
    EXPECT_GE(request->GetExpireCount(), 5);
    EXPECT_EQ(patient->GetPatience()->GetHearts(), hearts0);
    EXPECT_EQ(patient->GetState(), kPatientAtReception);

    level->tutorial->Skip();
    Frames(60 * 6);
    EXPECT_LT(patient->GetPatience()->GetHearts(), hearts0);
}

// Play that comes back from a pause finds the tutorial's step where it
// was: only the player's action ends a step.
TEST_F(PlayingTest, APauseKeepsTheTutorialStepOnScreen) {
    ASSERT_TRUE(Start("<clip name='Tutorial'><clip name='Hello'><clip name='Next'/></clip>"
                      "<clip name='Bye'><clip name='Next'/></clip></clip><clip name='TN'/><clip name='TS'/>",
                      kPlayingTutorialButtons));
    Play();
    ASSERT_EQ(level->tutorial->GetCurrentIndex(), 0);
    screen->SetDisabled(true);
    Frames(2);
    ASSERT_EQ(level->GetState(), EMedvaleState::Paused);
    screen->SetDisabled(false);
    Frames(2);
    ASSERT_EQ(level->GetState(), EMedvaleState::Playing);
    EXPECT_EQ(level->tutorial->GetCurrentIndex(), 0);
    EXPECT_FALSE(level->tutorial->IsCurrentStepHidden());
}

TEST_F(PlayingTest, TheOvertimeSignShowsWhenTheClockPassesZeroAndStays) {
    ASSERT_TRUE(Start("<clip name='EndOfShift'/>"));
    Play();
    Lark::ClipPtr sign = level->overtimeIndicator;
    ASSERT_NE(sign, nullptr);
    EXPECT_FALSE(sign->IsVisible());
    // From 0.05 to exactly 0: neither shown nor hidden.
    level->timeLeft = 0.05f;
    Frames(1, 0.05f);
    EXPECT_EQ(level->timeLeft, 0.0f);
    EXPECT_FALSE(sign->IsVisible());
    sign->SetVisible(true);
    level->timeLeft = 0.05f;
    Frames(1, 0.05f);
    EXPECT_TRUE(sign->IsVisible());
    // From 0.05 to -0.01: shown, and it stays shown in overtime.
    sign->SetVisible(false);
    level->timeLeft = 0.05f;
    Frames(1, 0.06f);
    EXPECT_TRUE(sign->IsVisible());
    Frames(20);
    EXPECT_TRUE(sign->IsVisible());
    // Time above 0 hides it.
    level->timeLeft = 5.0f;
    Frames(1);
    EXPECT_FALSE(sign->IsVisible());
}

TEST_F(PlayingTest, PointsPastBothScoresReachTheGoalThenTheExpertScoreOnce) {
    // Goal 500, expert 900.
    ASSERT_TRUE(Start(kLargeEffects, "", kLargeEffect));
    Play();
    screen->record.clear();
    level->bankedPoints = 1000;
    Frames(1);
    EXPECT_TRUE(level->goalReached);
    EXPECT_FALSE(level->expertReached);
    EXPECT_EQ(screen->record, (std::vector<std::string>{"sound SOUND_M_FIREWORKS"}));
    ASSERT_EQ(level->pointEffects.size(), 1u);
    Frames(1);
    EXPECT_TRUE(level->expertReached);
    EXPECT_EQ(screen->record, (std::vector<std::string>{"sound SOUND_M_FIREWORKS", "spawn PARTICLE_M_FIREWORKS 500 350",
                                                        "sound SOUND_M_FIREWORKS"}));
    EXPECT_EQ(level->pointEffects.size(), 3u);
    Frames(1);
    EXPECT_EQ(Records("spawn").back(), "spawn PARTICLE_M_FIREWORKS2 500 350");
    // Points falling and rising again fire nothing more.
    level->bankedPoints = 0;
    Frames(2);
    level->bankedPoints = 2000;
    Frames(2);
    EXPECT_EQ(Records("sound").size(), 2u);
    EXPECT_EQ(Records("spawn").size(), 2u);
    // Endless play has no scores.
    level.reset();
    app->SetEndlessMode(true);
    app->SetCurrentStage(10);
    ASSERT_TRUE(Start(kLargeEffects, "", kLargeEffect));
    Play();
    level->bankedPoints = 5000;
    Frames(3);
    EXPECT_FALSE(level->goalReached);
    EXPECT_FALSE(level->expertReached);
}

// The end-of-shift rule and the sign that tells what it waits for: once
// the ward is empty and no patient is still to come (or the clock reads 3 s
// into overtime), laundry on the nurse's cart keeps the shift going and the
// washing machine says so (in place of the full cart's sign at the same
// spot); washed, the shift ends 2.5 s later. Patients still in the ward
// keep it going without that sign.
TEST_F(PlayingTest, TheShiftEndsTwoAndAHalfSecondsAfterItsRuleHoldsAndSaysWhatItWaitsFor) {
    struct Case {
        const char* what;
        bool emptySchedule;
        float timeLeft;
        float endsAfter;  // seconds, or -1 for "not within 10 s"
        bool laundryOnTheCart = false;
        bool patientInTheWard = false;
        bool fullCartRefused = false;
    };
    const Case cases[] = {
        {"schedule empty while time is left", true, 50.0f, 2.5f},
        {"patients to come, time left", false, 50.0f, -1.0f},
        {"patients to come, 3 s into overtime", false, -2.9f, 2.6f},
        {"schedule empty in overtime, laundry on the cart", true, -10.0f, -1.0f, true},
        {"schedule empty while time is left, laundry on the cart", true, 50.0f, -1.0f, true},
        {"patients to come, 3 s into overtime, laundry on the cart", false, -2.9f, -1.0f, true},
        {"a full cart of laundry refused, the ward empty", true, -10.0f, -1.0f, true, false, true},
        {"schedule empty in overtime, a patient in the ward", true, -10.0f, -1.0f, false, true},
        {"a patient in the ward, laundry on the cart", true, -10.0f, -1.0f, true, true},
    };
    const std::string signs =
        "<clip name='ShiftEndSign'/><clip name='CartFullSign'><clip name='Trash'/><clip name='Laundry'/></clip>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Start(signs));
        Play();
        // The schedule's patient is not due within the test's 10 s.
        for (const auto& entry : level->patientSchedule) entry->interval = 500.0f;
        if (c.emptySchedule) level->patientSchedule.clear();
        if (c.laundryOnTheCart) {
            ASSERT_TRUE(level->nurse && level->nurse->PickUpItem(ItemId::Laundry));
        }
        if (c.fullCartRefused) {
            while (level->nurse->HasFreeSlot()) ASSERT_TRUE(level->nurse->PickUpItem(ItemId::LaundryOut));
            level->RefuseForFullCart();
        }
        if (c.patientInTheWard) {
            // A patient of the stage's row, waiting where it stands.
            std::shared_ptr<Lark::Scene> scene = screen->GetScene();
            Lark::ClipPtr clip =
                scene->FindClip("_root.Characters")->AddChildCopy(scene->FindClip("_library.PatientTemplate"));
            clip->SetName("Waiting");
            auto row = std::dynamic_pointer_cast<TMedvalePatientConfig>(level->GetConfig()->FindCustomerConfig("PatientA"));
            std::shared_ptr<TMedvalePatient> patient = CreateMedvalePatient(level, clip, row);
            ASSERT_NE(patient, nullptr);
            level->patients.push_back(patient);
        }
        level->timeLeft = c.timeLeft;
        const Lark::ClipPtr sign = screen->GetScene()->FindClip("_root.ShiftEndSign");
        const Lark::ClipPtr fullCartLaundry = screen->GetScene()->FindClip("_root.CartFullSign.Laundry");
        const auto run = [&](int most) {
            int frames = 0;
            while (level->GetState() == EMedvaleState::Playing && frames < most) {
                level->Update(kFrame);
                ++frames;
            }
            return frames;
        };
        const int frames = run(600);
        if (c.endsAfter >= 0.0f) {
            EXPECT_EQ(level->GetState(), EMedvaleState::ShiftEnd);
            EXPECT_NEAR(frames * kFrame, c.endsAfter, 3 * kFrame);
            EXPECT_FALSE(sign->IsVisible());
        } else {
            EXPECT_EQ(level->GetState(), EMedvaleState::Playing);
            EXPECT_FALSE(level->shiftEnding);
            // Only the laundry on the cart keeps the shift: the sign says so.
            const bool waitsForLaundry = c.laundryOnTheCart && !c.patientInTheWard;
            EXPECT_EQ(sign->IsVisible(), waitsForLaundry);
            // The full cart's refusal shows the trash's side of its sign
            // only: the washing machine speaks once.
            if (c.fullCartRefused) {
                EXPECT_TRUE(screen->GetScene()->FindClip("_root.CartFullSign")->IsVisible());
                EXPECT_FALSE(fullCartLaundry->IsVisible());
            }
            if (waitsForLaundry) {
                // Washed: the sign goes and the shift ends 2.5 s later.
                level->nurse->DropItems(ItemId::Laundry);
                level->nurse->DropItems(ItemId::LaundryOut);
                EXPECT_NEAR(run(600) * kFrame, 2.5f, 3 * kFrame);
                EXPECT_EQ(level->GetState(), EMedvaleState::ShiftEnd);
                EXPECT_FALSE(sign->IsVisible());
            }
        }
        level.reset();
        ResetLevelStateCountdown();
    }
}

// The level's spot particles (root clips whose names end in
// "SpotParticle") start 0.5 s into the first play of a shift, not in
// endless play and not again after a pause.
TEST_F(PlayingTest, SpotParticlesStartHalfASecondIntoTheFirstPlay) {
    for (bool endless : {false, true}) {
        SCOPED_TRACE(endless ? "endless" : "career");
        level.reset();
        ResetLevelStateCountdown();
        app->SetEndlessMode(endless);
        app->SetCurrentStage(endless ? 10 : 0);
        ASSERT_TRUE(Start());
        std::map<std::string, std::shared_ptr<PFX::pfxParticleSystem>> systems;
        for (const char* name : {"LampSpotParticle", "SpotParticleLamp", "Lamp"}) {
            std::shared_ptr<PFX::pfxParticleSystem> system = rm->GetParticleThrow("PARTICLE_TEST");
            ASSERT_NE(system, nullptr);
            system->SetPaused(true);
            screen->GetScene()->GetRoot()->CreateChild(std::make_shared<Lark::TParticleControler>(system, false), name);
            systems[name] = system;
        }
        Play();
        Frames(29);
        for (const auto& [name, system] : systems) EXPECT_TRUE(system->IsPaused()) << name;
        Frames(2);
        EXPECT_EQ(systems["LampSpotParticle"]->IsPaused(), endless);
        EXPECT_TRUE(systems["SpotParticleLamp"]->IsPaused());
        EXPECT_TRUE(systems["Lamp"]->IsPaused());

        // Paused again, a pause and a return to play leave it so.
        systems["LampSpotParticle"]->SetPaused(true);
        screen->SetDisabled(true);
        Frames(2);
        ASSERT_EQ(level->GetState(), EMedvaleState::Paused);
        screen->SetDisabled(false);
        Frames(60);
        ASSERT_EQ(level->GetState(), EMedvaleState::Playing);
        EXPECT_TRUE(systems["LampSpotParticle"]->IsPaused());
    }
}

TEST_F(PlayingTest, AnEndlessShiftEndsWhenTheHeartsRunOut) {
    app->SetEndlessMode(true);
    app->SetCurrentStage(10);
    const std::string hearts =
        "<clip name='HUD'><clip name='Health'><clip name='Heart01'><clip name='Icon'/></clip>"
        "<clip name='Heart02'><clip name='Icon'/></clip></clip></clip>";
    ASSERT_TRUE(Start(hearts));
    Play();
    ASSERT_NE(level->health, nullptr);
    ASSERT_EQ(level->health->GetHearts(), 2);
    level->timeLeft = -10.0f;
    level->patientSchedule.clear();
    Frames(200);
    EXPECT_EQ(level->GetState(), EMedvaleState::Playing);
    level->health->SetHearts(0);
    Frames(149);
    EXPECT_EQ(level->GetState(), EMedvaleState::Playing);
    Frames(3);
    EXPECT_EQ(level->GetState(), EMedvaleState::ShiftEnd);
}

TEST_F(PlayingTest, CharactersLowerOnTheScreenAreDrawnLater) {
    ASSERT_TRUE(Start("<clip name='People'/>"));
    Lark::ClipPtr characters = screen->GetScene()->GetRoot()->FindChild("Characters");
    ASSERT_NE(characters, nullptr);
    Lark::ClipPtr low = characters->CreateChild(nullptr, "Low");
    low->SetPosition(10.0f, 700.0f);
    Lark::ClipPtr high = characters->CreateChild(nullptr, "High");
    high->SetPosition(10.0f, 100.0f);
    Lark::ClipPtr middle = characters->CreateChild(nullptr, "Middle");
    middle->SetPosition(10.0f, 300.0f);
    // The nurse stands on the chart's node, at y 600.
    Play();
    std::vector<std::string> order;
    for (const Lark::ClipPtr& clip : characters->GetChildren()) order.push_back(clip->GetName());
    EXPECT_EQ(order, (std::vector<std::string>{"High", "Middle", "Nurse", "Low"}));
    middle->SetPosition(10.0f, 900.0f);
    Frames(1);
    EXPECT_EQ(characters->GetChildren().back(), middle);
}

}  // namespace
