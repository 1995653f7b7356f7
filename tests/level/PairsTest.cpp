// Couples on a level object with one room pair: a man and a woman in their
// rooms become a couple, one in the pair state and the other with the
// "PatientPair" requests; genders, blocking requests, hearts and partners
// that keep them apart; the tutorial's order and the seeded coin.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/data/Random.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/app/Tutorial.h"
#include "game/characters/Patient.h"
#include "game/world/ItemKinds.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Patience.h"
#include "level/PlayingTestSupport.h"
#include "world/BuildingTestSupport.h"

namespace {

using buildingtest::RoomClip;

// Gives the markup of one patient clip, used both for the library template and for the two clips
// placed in the scene, so they share one structure: five hearts, each with its own icon, and two
// animations.
std::string PairsPatientClip(const std::string& name) {
    std::string hearts = "<clip name='Health'>";
    for (int i = 1; i <= 5; ++i) hearts += "<clip name='Heart" + std::to_string(i) + "'><clip name='Icon'/></clip>";
    // The first closing tag after the hearts ends "Health", so the two animations are its siblings
    // and not children.
    return "<clip name='" + name + "'>" + hearts + "</clip><clip name='AnimIdle'/><clip name='AnimRoom'/></clip>";
}

// Each room's Pair value is the other room's number, which is what makes the two a pair. The rows
// differ only in what the cases need: "Man" and "Woman" have a gender and a plain request,
// "Nobody" has no gender, and the four women after it each open with a different request.
const std::string kScene =
    "<scene><library>" + PairsPatientClip("PatientTemplate") + "</library><root>" + RoomClip("Room01", "") +
    RoomClip("Room02", "transx='200'") + "<clip name='Characters'><clip name='Nurse'/>" + PairsPatientClip("One") +
    PairsPatientClip("Two") +
    "</clip><graph name='Walk'><node name='ChartDef' id='ChartDef' transx='100' transy='600'/>"
    "<node name='R1' id='Room01Def' transx='60' transy='60'/><node name='R2' id='Room02Def' transx='260' transy='60'/>"
    "</graph></root><variables>"
    "<struct name='Level00Cfg' Time='100' Customers='500,PatientMan'/>"
    "<struct name='Room01Cfg' Clip='Room01' Pair='2' Width='100' Height='50'/>"
    "<struct name='Room02Cfg' Clip='Room02' Pair='1' Width='100' Height='50'/>"
    "<struct name='PatientManCfg' Template='PatientTemplate' ID='Man' Gender='Male' Requests='0,Medicine'/>"
    "<struct name='PatientWomanCfg' Template='PatientTemplate' ID='Woman' Gender='Female' Requests='0,Medicine'/>"
    "<struct name='PatientNobodyCfg' Template='PatientTemplate' ID='Nobody' Requests='0,Medicine'/>"
    "<struct name='PatientSurgeryCfg' Template='PatientTemplate' ID='Surgery' Gender='Female'"
    " Requests='0,Surgery'/>"
    "<struct name='PatientVisitCfg' Template='PatientTemplate' ID='Visit' Gender='Female' Requests='0,Visitor'/>"
    "<struct name='PatientAdhdCfg' Template='PatientTemplate' ID='Adhd' Gender='Female' Requests='0,ADHD'/>"
    "<struct name='PatientHealCfg' Template='PatientTemplate' ID='Heal' Gender='Female' Requests='0,Heal'/>"
    "<struct name='PatientPairCfg' Template='PatientTemplate' ID='Pair' Gender='Female'"
    " Requests='0,Pills,2,Medicine'/>"
    "</variables></scene>";

// A tutorial of one step with its two buttons.
const std::string kPairsTutorialRoot =
    "<clip name='Tutorial'><clip name='Hello'><clip name='Next'/></clip></clip><clip name='TN'/><clip name='TS'/>";
// These rows name the clips TN and TS that stand in the root text above, so the two strings have
// to be added together.
const std::string kPairsTutorialButtons =
    "<struct name='TutorialNextButton' clip='TN'/><struct name='TutorialSkipButton' clip='TS'/>";

// StartPairs comes first, as InRoom reads its level and scene; then InRoom seats one patient per
// room, and Paired runs the pass and checks the outcome.
class PairsTest : public playingtest::PlayingFixture {
protected:
    // May be called many times in one test: the screen stays the same while the scene and the
    // level are made anew. False means that there is no level or that it does not have exactly two
    // rooms.
    bool StartPairs(bool withTutorial = false) {
        std::string scene = kScene;
        if (withTutorial) {
            // Replacing zero characters inserts the text just before the closing tag.
            scene.replace(scene.find("</root>"), 0, kPairsTutorialRoot);
            scene.replace(scene.find("</variables>"), 0, kPairsTutorialButtons);
        }
        LoadScene(screen, scene);
        screen->CreateButtonsFromScene();
        level = std::dynamic_pointer_cast<playingtest::OpenLevel>(
            TMedvaleImpl::Start(std::make_shared<playingtest::OpenLevel>(), screen));
        return level && level->rooms.size() == 2;
    }
    // The patient of that row in its room, in state 3 with its first request.
    std::shared_ptr<TMedvalePatient> InRoom(const std::string& row, int roomNumber) {
        // The row is given without its ending: "PatientMan" finds the struct "PatientManCfg".
        auto config = std::dynamic_pointer_cast<TMedvalePatientConfig>(level->GetConfig()->FindCustomerConfig(row));
        // Room 1 takes the clip "One" and any other number takes "Two", so a level can hold one
        // patient from here in each room.
        Lark::ClipPtr clip = screen->GetScene()->FindClip(roomNumber == 1 ? "_root.Characters.One"
                                                                            : "_root.Characters.Two");
        std::shared_ptr<TMedvalePatient> patient = CreateMedvalePatient(level, clip, config);
        if (!patient) return nullptr;
        std::shared_ptr<TMedvaleRoom> room = level->rooms.at(roomNumber);
        // The link is made on both sides by hand, since the patient is put straight into the room
        // without arriving there.
        patient->AssignRoom(room);
        room->SetOccupant(patient);
        patient->SetState(kPatientInRoom);
        patient->RaiseNextRequest();
        level->patients.push_back(patient);
        return patient;
    }
    // One pass; true when the two became a couple.
    bool Paired(const std::shared_ptr<TMedvalePatient>& a, const std::shared_ptr<TMedvalePatient>& b) {
        // Both directions are checked, so a link held by only one of the two counts as no couple.
        level->RunPatientPairs();
        return a->GetPartner() == b && b->GetPartner() == a;
    }
};

TEST_F(PairsTest, AManAndAWomanInAPairOfRoomsBecomeACoupleOnce) {
    struct Case {
        const char* first;
        const char* second;
        bool couple;
    };
    // The first two swap the rooms, the next two repeat a gender and the fifth lacks one. In the
    // last four the genders would fit, so only the woman's first request can keep them apart.
    const Case cases[] = {
        {"PatientMan", "PatientWoman", true},     {"PatientWoman", "PatientMan", true},
        {"PatientMan", "PatientMan", false},      {"PatientWoman", "PatientWoman", false},
        {"PatientNobody", "PatientWoman", false}, {"PatientMan", "PatientSurgery", false},
        {"PatientMan", "PatientVisit", false},    {"PatientMan", "PatientAdhd", false},
        {"PatientMan", "PatientHeal", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " + " + c.second);
        ASSERT_TRUE(StartPairs());
        auto a = InRoom(c.first, 1);
        auto b = InRoom(c.second, 2);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(Paired(a, b), c.couple);
        if (c.couple) {
            // One of them in the pair state, the other with the pair's
            // requests.
            auto waiting = a->GetState() == kPatientPartner ? a : b;
            // If neither is in the pair state, waiting falls to b and the next check fails.
            auto taking = waiting == a ? b : a;
            EXPECT_EQ(waiting->GetState(), kPatientPartner);
            EXPECT_EQ(taking->GetState(), kPatientInRoom);
            // Formed once: the next pass leaves them as they are.
            const int state = waiting->GetState();
            level->RunPatientPairs();
            EXPECT_EQ(waiting->GetState(), state);
        }
        // The level goes before the next case reads its own scene into the same screen.
        level.reset();
    }
}

TEST_F(PairsTest, NoHeartsOrAPartnerAlreadyKeepPatientsApart) {
    ASSERT_TRUE(StartPairs());
    auto a = InRoom("PatientMan", 1);
    auto b = InRoom("PatientWoman", 2);
    a->GetPatience()->SetHeartsQuietly(0);
    EXPECT_FALSE(Paired(a, b));
    // Hearts are given back, so that from here only the partner can stand in the way.
    a->GetPatience()->SetHeartsQuietly(2);
    // A bare patient with no room and outside the level's list is enough to make b taken.
    auto other = std::make_shared<TMedvalePatient>();
    b->SetPartner(other);
    level->RunPatientPairs();
    EXPECT_EQ(a->GetPartner(), nullptr);
    // With the last obstacle gone the same two do pair, which shows that the hearts and the
    // partner were what held them back.
    b->SetPartner(nullptr);
    EXPECT_TRUE(Paired(a, b));
}

// What the nurse is bringing to either room would be refused once the
// couple takes new requests: the couple waits until she has served.
TEST_F(PairsTest, ACoupleWaitsWhileTheNurseIsOnHerWayToEitherRoom) {
    struct Case {
        const char* target;
        bool cancelled;
        bool couple;
    };
    // The targets are node ids of the scene: either room holds the couple back, while a cancelled
    // action or a walk to the chart does not.
    const Case cases[] = {
        {"Room01Def", false, false},
        {"Room02Def", false, false},
        {"Room01Def", true, true},
        {"ChartDef", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + (c.cancelled ? " cancelled" : ""));
        ASSERT_TRUE(StartPairs());
        auto a = InRoom("PatientMan", 1);
        auto b = InRoom("PatientWoman", 2);
        PlayerAction action;
        action.targetName = c.target;
        action.cancelled = c.cancelled;
        level->playerActions.push_back(action);
        EXPECT_EQ(Paired(a, b), c.couple);
        // Served: nothing queued keeps them apart any more.
        level->playerActions.clear();
        // For the cases that paired above, this also checks that a further pass keeps the couple.
        EXPECT_TRUE(Paired(a, b));
        level.reset();
    }
}

TEST_F(PairsTest, TheSeededCoinOnlySwapsTheRoles) {
    // Seeds whose first draw is below and above one half.
    int swapSeed = -1;
    // Minus one means that no seed has been found yet for that side.
    int keepSeed = -1;
    for (int seed = 1; seed < 100000 && (swapSeed < 0 || keepSeed < 0); seed += 997) {
        LarkSrand(static_cast<uint32_t>(seed));
        // A draw of 10000 gives about 0.31 and swaps; 16383 gives exactly 0.5 and does not.
        const bool swaps = LarkRand() / 32766.0 < 0.5;
        (swaps ? swapSeed : keepSeed) = seed;
    }
    ASSERT_GE(swapSeed, 0);
    ASSERT_GE(keepSeed, 0);
    for (int seed : {swapSeed, keepSeed}) {
        ASSERT_TRUE(StartPairs());
        auto a = InRoom("PatientMan", 1);
        auto b = InRoom("PatientWoman", 2);
        // Seeded again right before the pass, so that draws made while building the level and
        // patients cannot shift the coin.
        LarkSrand(static_cast<uint32_t>(seed));
        ASSERT_TRUE(Paired(a, b));
        // A swap puts the patient of room 1 in the pair state, otherwise it is the one of room 2.
        auto inPairState = seed == swapSeed ? a : b;
        EXPECT_EQ(inPairState->GetState(), kPatientPartner) << seed;
        level.reset();
    }
}

TEST_F(PairsTest, WhileATutorialStepShowsTheLowerRoomsPatientTakesThePairsRequestsWhateverTheCoin) {
    bool coinSwaps[2] = {false, false};
    // Nine seeds, from 1 to 7977.
    for (uint32_t seed = 1; seed < 8000; seed += 997) {
        SCOPED_TRACE(seed);
        LarkSrand(seed);
        // Notes which side this seed's first draw falls on, for the check after the loop.
        coinSwaps[LarkRand() / 32766.0 < 0.5 ? 1 : 0] = true;
        ASSERT_TRUE(StartPairs(true));
        ASSERT_TRUE(level->tutorial);
        level->tutorial->Advance();
        ASSERT_TRUE(level->tutorial->HasCurrentStep());
        // The woman has the lower room here, unlike in the coin test, so the roles are seen to
        // follow the room and not the gender.
        auto a = InRoom("PatientWoman", 1);
        auto b = InRoom("PatientMan", 2);
        LarkSrand(seed);
        ASSERT_TRUE(Paired(a, b));
        EXPECT_EQ(a->GetState(), kPatientInRoom);
        EXPECT_EQ(b->GetState(), kPatientPartner);
        level.reset();
        // The buttons belong to the screen and outlast the level, and the next StartPairs creates
        // them from the scene again.
        screen->RemoveButtonByName("TutorialNextButton");
        screen->RemoveButtonByName("TutorialSkipButton");
    }
    // Both sides of the coin came up.
    EXPECT_TRUE(coinSwaps[0] && coinSwaps[1]);
}

}  // namespace
