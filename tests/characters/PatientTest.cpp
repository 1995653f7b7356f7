// The patient: creation from its row, requests and patience, the state
// machine and the ADHD wandering, on a headless level with two rooms of one
// floor. The journeys are not involved: a patient is put into its room by
// assigning the room and setting state 3.

#include "game/characters/Patient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "characters/CharacterTestSupport.h"
#include "common/FakeLevel.h"
#include "framework/data/Random.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Graph.h"
#include "framework/scene/Scene.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/world/Item.h"
#include "game/world/ItemKinds.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Patience.h"
#include "game/world/Reception.h"
#include "game/world/Request.h"
#include "world/BuildingTestSupport.h"

namespace {

using Lark::ClipPtr;
using testlevel::FakeLevel;
using testlevel::SceneFolder;

// Run() divides seconds by this frame step to get a whole number of frames, so the tests below
// state times in seconds and leave small margins such as 0.1 s around the moment they expect.
constexpr float kPatientStep = FakeLevel::kStep;

using buildingtest::RoomClip;

// Builds the clip tree of a patient as XML text. Just AnimRoom gets the three mood children; the
// other animations stay plain, so the tests can see a mood or layout lookup fall back to the clip
// it was given. The five Heart clips match the maximum of five hearts checked below.
std::string PatientClip(const std::string& name) {
    std::string hearts = "<clip name='Health'>";
    for (int i = 1; i <= 5; ++i) {
        hearts += "<clip name='Heart" + std::to_string(i) + "'><clip name='Icon'/><clip name='Particle'/></clip>";
    }
    hearts += "</clip>";
    const std::string moods = "<clip name='Angry'/><clip name='Irritated'/><clip name='Normal'/>";
    return "<clip name='" + name + "'>" + hearts +
           "<clip name='AnimIdle'/><clip name='AnimReception'/><clip name='AnimPick'/>"
           "<clip name='AnimRoom'>" + moods +
           "</clip><clip name='AnimJoy'/><clip name='AnimWheelchair'/><clip name='AnimSpecial'/>"
           "<clip name='AnimSpecialEnd'/><clip name='AnimWalk'/></clip>";
}

// The rooms 01 and 02 on floor 01, two patients, a reception place, and
// two "ADHD" nodes (leave out adhd for a level without them).
std::string LevelScene(const std::string& rows, bool adhd = true, const std::string& library = "") {
    // The list of names in a node is its links to neighbours and the last string is its ID. Links
    // are written on both sides, for example Floor01Hall names Floor01Room01Def and is named by
    // it, so a later edit has to change both nodes. The Visitor, Reception and Entrance nodes have
    // no links at all.
    std::string nodes = chartest::Node("Floor01Room01Def", 150, 60, "Floor01Hall", "Room01Def") +
                        chartest::Node("Floor01Room02Def", 250, 60, "Floor01Hall", "Room02Def") +
                        chartest::Node("Floor01Room01Visitor", 140, 60, "", "Room01Visitor") +
                        chartest::Node("Floor01Room02Visitor", 240, 60, "", "Room02Visitor") +
                        chartest::Node("Floor00Reception00Slot01", 10, 300, "", "Reception00Slot01") +
                        chartest::Node("Floor00Entrance", 0, 300, "", "Entrance");
    // The two "ADHD" nodes link to the hall and to each other, so a patient can walk straight from
    // one to the other. Without them the hall links to the two room nodes alone, and a search for
    // the ID "ADHD" finds nothing.
    if (adhd) {
        nodes += chartest::Node("Floor01Hall", 200, 80,
                                "Floor01Room01Def,Floor01Room02Def,Floor01Adhd1,Floor01Adhd2") +
                 chartest::Node("Floor01Adhd1", 300, 80, "Floor01Hall,Floor01Adhd2", "ADHD") +
                 chartest::Node("Floor01Adhd2", 400, 80, "Floor01Hall,Floor01Adhd1", "ADHD");
    } else {
        nodes += chartest::Node("Floor01Hall", 200, 80, "Floor01Room01Def,Floor01Room02Def", "");
    }
    // Room02 is shifted by 100 so that positions in the two rooms differ: an effect recorded at x
    // 150 can then be told from one in Room01. Both rooms lie on floor 01, which the scream and
    // heal test relies on.
    return "<scene><library>" + library +
           "</library><root><clip name='Floor01'/>" + RoomClip("Room01", "") + RoomClip("Room02", "transx='100'") +
           "<clip name='WaterSplash'/><clip name='Characters'>" + PatientClip("Patient01") + PatientClip("Patient02") +
           "</clip><graph name='Walk'>" + nodes + "</graph></root><variables>" + rows + "</variables></scene>";
}

// Room01 names a layout type although the clips from PatientClip() have no child of that name,
// which gives the tests the case of a missing variant. Room02 leaves the type out, and the layout
// test writes its own values there.
const std::string kRoomRows =
    "<struct name='Room01Cfg' Clip='Room01' Width='100' Height='50' Type='FrontLeft'/>"
    "<struct name='Room02Cfg' Clip='Room02' Width='100' Height='50'/>";

// Requests is a list of pairs, a start delay in seconds followed by an item, with an optional
// probability in brackets. "0, Surgery, 3, Pills(0.5)" gives Surgery with delay 0, then Pills with
// delay 3 and probability 0.5. Rows that leave out Patience and PatiencePenalty take the row
// type's defaults. PatientPetCfg names a pet template that does not exist, so that its creation
// fails.
const std::string kPatientRows =
    "<struct name='PatientSimpleCfg' Template='PatientA' ID='Simple' Patience='30' PatiencePenalty='5' "
    "Requests='0, Medicine'/>"
    "<struct name='PatientTwoCfg' Template='PatientA' ID='Two' Patience='30' PatiencePenalty='5' "
    "Requests='0, Medicine, 1.5, Pills'/>"
    "<struct name='PatientSurgeryCfg' Template='PatientA' ID='Surgery' Requests='0, Surgery, 3, Pills(0.5)'/>"
    "<struct name='PatientVisitCfg' Template='PatientA' ID='Visit' Requests='0, Visitor'/>"
    "<struct name='PatientAdhdCfg' Template='PatientA' ID='Adhd' Requests='0, ADHD, 0, Medicine'/>"
    "<struct name='PatientHealCfg' Template='PatientA' ID='Heal' Requests='0, Heal'/>"
    "<struct name='PatientScreamCfg' Template='PatientA' ID='Scream' Patience='10' Requests='0, Scream'/>"
    "<struct name='PatientSkipCfg' Template='PatientA' ID='Skip' Requests='0, Medicine(0), 0, Pills(1.0)'/>"
    "<struct name='PatientPetCfg' Template='PatientA' ID='Pet' PetTemplate='NoSuchPet' Requests='0, Medicine'/>";

// The fixture for the whole test case: one small level with both rooms and no patients yet. A test
// adds a patient with Make(), which leaves it without a room, or with InRoom(), which also seats
// it and raises its first request. Each test builds its own instance, so patients, records and
// traces are not shared between tests.
struct PatientLevel {
    explicit PatientLevel(const std::string& extraRows = "", bool adhd = true, unsigned seed = 7) {
        // The order matters: the file has to be written before the level is created from it, the
        // configuration rows are read from that level, and the rooms can be made once their rows
        // can be found by name. Extra rows from a test go after the standard ones.
        folder.Write("level.xml", LevelScene(kRoomRows + kPatientRows + extraRows, adhd));
        level = FakeLevel::CreateFromFile("level.xml", seed);
        buildingtest::ReadConfigRows(level);
        for (const char* name : {"Room01", "Room02"}) {
            auto row = std::dynamic_pointer_cast<TMedvaleRoomConfig>(level->GetConfig()->FindRoomConfig(name));
            std::shared_ptr<TMedvaleRoom> room = CreateMedvaleRoom(level, row);
            // Rooms are stored under their own number, which is how Room(1) and Room(2) find them.
            // A room that could not be created is left out, and Room() then throws through at()
            // instead of handing on a null room.
            if (room) level->rooms[room->GetNumber()] = room;
        }
    }

    // The cast gives null when the row found is not a patient row, so a mistyped name reaches
    // CreateMedvalePatient() as a null row.
    std::shared_ptr<TMedvalePatientConfig> Row(const std::string& name) const {
        return std::dynamic_pointer_cast<TMedvalePatientConfig>(level->GetConfig()->FindCustomerConfig(name));
    }
    ClipPtr Find(const std::string& path) const { return level->GetScene()->FindClip("_root." + path); }
    std::shared_ptr<TMedvaleRoom> Room(int number) const { return level->rooms.at(number); }

    // Adds the new patient to the level's own list, which the cure test later sees emptied once
    // the patient has left. A failed creation returns null and leaves the list alone. Two patients
    // in one level need different clip names, because requests are looked up by that name.
    std::shared_ptr<TMedvalePatient> Make(const std::string& row, const std::string& clipName = "Patient01") {
        std::shared_ptr<TMedvalePatient> patient = CreateMedvalePatient(level, Find("Characters." + clipName), Row(row));
        if (patient) level->patients.push_back(patient);
        return patient;
    }
    // Assigned to the room, its occupant, in state 3 with its first request.
    std::shared_ptr<TMedvalePatient> InRoom(const std::string& row, int roomNumber = 1,
                                            const std::string& clipName = "Patient01") {
        std::shared_ptr<TMedvalePatient> patient = Make(row, clipName);
        if (!patient) return nullptr;
        // The room and its occupant are linked in both directions before the state is set and a
        // request is raised, so that both of those steps find the patient already in its place.
        // SetState() does not take the first record here; RaiseNextRequest() does.
        patient->AssignRoom(Room(roomNumber));
        Room(roomNumber)->SetOccupant(patient);
        patient->SetState(kPatientInRoom);
        patient->RaiseNextRequest();
        return patient;
    }

    // Compares whole recorded lines, arguments included, so "effect HeartPointsParticle 90 748"
    // counts just that effect at that position. Traced() is looser and accepts a part of a line,
    // since trace lines carry a prefix.
    int Count(const std::string& line) const {
        return static_cast<int>(std::count(level->record.begin(), level->record.end(), line));
    }
    bool Traced(const std::string& part) const {
        return std::any_of(level->trace.begin(), level->trace.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }
    // Runs frames for about that many seconds.
    void Run(float seconds) { level->RunFrames(static_cast<int>(seconds / kPatientStep + 0.5f)); }

    // Declared before the level on purpose: members are destroyed in reverse order, so the level
    // goes first while the folder it was loaded from still exists.
    SceneFolder folder;
    std::shared_ptr<FakeLevel> level;
};

// Returns -1 when there is no request or the request has no item, so a failed expectation prints a
// number and does not crash on a null pointer.
int PatientItemOf(const std::shared_ptr<TRequest>& request) {
    return request && request->GetItem() ? request->GetItem()->GetItemId() : -1;
}

int Hearts(const std::shared_ptr<TMedvalePatient>& patient) { return patient->GetPatience()->GetHearts(); }

// ------------------------------------------------------------ creation

TEST(PatientTest, CreatedFromItsRowWithThreeHeartsAndItsPendingRequests) {
    PatientLevel f;
    std::shared_ptr<TMedvalePatient> patient = f.Make("PatientSurgery");
    ASSERT_NE(patient, nullptr);
    EXPECT_EQ(patient->GetState(), kPatientAtReception);
    EXPECT_EQ(Hearts(patient), 3);
    EXPECT_EQ(patient->GetPatience()->GetMaxHearts(), 5);
    EXPECT_EQ(patient->GetAnimationState(), kAnimIdle);
    EXPECT_EQ(patient->GetCurrentRequest(), nullptr);
    // The wait is random, so the test checks its range of 1 to 3 s. The extra 0.01 leaves room for
    // float rounding at the upper end.
    EXPECT_GE(patient->GetAdhdWaitTimer(), 1.0f);
    EXPECT_LE(patient->GetAdhdWaitTimer(), 3.01f);
    ASSERT_EQ(patient->GetPendingRequests().size(), 2u);
    EXPECT_EQ(patient->GetPendingRequests()[0].itemId, ItemId::Surgery);
    EXPECT_EQ(patient->GetPendingRequests()[1].itemId, ItemId::Pills);
    EXPECT_FLOAT_EQ(patient->GetPendingRequests()[1].startDelay, 3.0f);
    EXPECT_FLOAT_EQ(patient->GetPendingRequests()[1].probability, 0.5f);
    EXPECT_TRUE(f.Traced("Patient01( 2): Created"));

    EXPECT_EQ(patient->GetSelfAsPatient(), patient);
    // A plain character made from the same kind of clip shows the other side of
    // GetSelfAsPatient(): a patient answers with itself, the base class with null, so callers can
    // use it in place of a cast.
    auto plain = std::make_shared<TCharacter>();
    ASSERT_TRUE(plain->Init(plain, f.level, f.Find("Characters.Patient02"), nullptr));
    EXPECT_EQ(plain->GetSelfAsPatient(), nullptr);
}

TEST(PatientTest, AMissingPetTemplateFailsTheCreation) {
    PatientLevel f;
    // Two separate ways to fail: a pet template that cannot be found, and a missing clip with an
    // otherwise good row. Both have to end in null, not in a half-built patient.
    EXPECT_EQ(CreateMedvalePatient(f.level, f.Find("Characters.Patient01"), f.Row("PatientPet")), nullptr);
    EXPECT_EQ(CreateMedvalePatient(f.level, nullptr, f.Row("PatientSimple")), nullptr);
}

TEST(PatientTest, MoodAndLayoutVariants) {
    // The bands are by number of hearts: up to 2 is "Angry", 3 is "Irritated" and 5 is "Normal".
    // Values outside 0 to 5 give an empty name, which FindMoodClip() below turns into the clip it
    // was passed.
    EXPECT_EQ(MoodName(0), "Angry");
    EXPECT_EQ(MoodName(2), "Angry");
    EXPECT_EQ(MoodName(3), "Irritated");
    EXPECT_EQ(MoodName(5), "Normal");
    EXPECT_EQ(MoodName(6), "");
    EXPECT_EQ(MoodName(-1), "");

    PatientLevel f;
    std::shared_ptr<TMedvalePatient> patient = f.Make("PatientSimple");
    ClipPtr room = f.Find("Characters.Patient01.AnimRoom");
    // A heart count of -1 means the patient's current hearts. A new patient has 3, hence
    // "Irritated". An explicit 1 gives "Angry", 7 has no mood name and returns the clip itself,
    // and so does AnimJoy, which has no mood children.
    EXPECT_EQ(patient->FindMoodClip(room, -1)->GetName(), "Irritated");
    EXPECT_EQ(patient->FindMoodClip(room, 1)->GetName(), "Angry");
    EXPECT_EQ(patient->FindMoodClip(room, 7), room);
    EXPECT_EQ(patient->FindMoodClip(f.Find("Characters.Patient01.AnimJoy"), 3)->GetName(), "AnimJoy");
    // Without a room, or without the layout's child, the clip itself.
    EXPECT_EQ(patient->FindPlaceClip(room), room);
    patient->AssignRoom(f.Room(1));
    EXPECT_EQ(patient->FindPlaceClip(room), room);
}

// The room's layout names the child of an animation that the patient plays
// in it; a type out of the table plays the front one.
TEST(PatientTest, TheRoomsLayoutPicksTheAnimationsPlaceVariant) {
    const char* const names[] = {"Front",         "FrontLeft",         "FrontRight",
                                 "SkewLeft",      "SkewRight",         "SkewLeftPairLeft",
                                 "SkewLeftPairRight", "SkewRightPairLeft", "SkewRightPairRight"};
    PatientLevel f;
    std::shared_ptr<TMedvalePatient> patient = f.Make("PatientSimple");
    ClipPtr animation = f.Find("Characters.Patient01.AnimIdle");
    // The scene's clips have no layout children, so they are added here under all nine names. With
    // every variant present, a wrong index shows up as a wrong name and cannot hide behind the
    // fallback to the animation itself.
    for (const char* name : names) animation->CreateChild(nullptr, name);
    patient->AssignRoom(f.Room(2));
    auto row = std::dynamic_pointer_cast<TMedvaleRoomConfig>(f.Room(2)->GetRoomConfig());
    ASSERT_NE(row, nullptr);
    const std::pair<int, const char*> cases[] = {{0, "Front"},
                                                 {1, "FrontLeft"},
                                                 {2, "FrontRight"},
                                                 {3, "SkewLeft"},
                                                 {4, "SkewRight"},
                                                 {5, "SkewLeftPairLeft"},
                                                 {6, "SkewLeftPairRight"},
                                                 {7, "SkewRightPairLeft"},
                                                 {8, "SkewRightPairRight"},
                                                 {9, "Front"},
                                                 {-1, "Front"}};
    for (const auto& [type, expected] : cases) {
        // Changes the row that the room itself holds, so the next FindPlaceClip() sees the new
        // type without the room being assigned again. The values 9 and -1 lie just outside the
        // table on either side.
        row->layoutType = type;
        ClipPtr place = patient->FindPlaceClip(animation);
        ASSERT_NE(place, nullptr);
        EXPECT_EQ(place->GetName(), expected) << type;
    }
}

// ------------------------------------------------------------- patience

TEST(PatientTest, ReducedPatienceTable) {
    // The result is base minus penalty times the hearts missing from the maximum, then halved if
    // asked and multiplied by the factor. With base 30, penalty 5 and 2 of 5 hearts this is 30 - 5
    // * 3 = 15, halved 7.5, and with factor 0.8 it is 6. Missing hearts count from the maximum of
    // 5, not from the 3 a patient starts with.
    struct Case {
        float base, penalty;
        int maxHearts, hearts;
        bool halved;
        float factor, expected;
        bool tooLow;
    };
    const Case cases[] = {
        {30, 5, 5, 2, false, 1.0f, 15.0f, false},   // the first expiry of 3 hearts
        {30, 5, 5, 1, false, 1.0f, 10.0f, false},   // the second
        {30, 30, 5, 4, false, 1.0f, 1.0f, true},    // the row's defaults: 30 - 30 = 0 is too low
        {30, 5, 5, 2, true, 1.0f, 7.5f, false},     // alarm running
        {30, 5, 5, 2, false, 1.5f, 22.5f, false},   // +50 % in expert mode
        {30, 5, 5, 2, true, 0.8f, 6.0f, false},     // -20 % and halved
        {10, 5, 5, 1, false, 1.0f, 1.0f, true},     // 10 - 20 < 0: one second
        {10, 5, 5, 1, true, 2.0f, 1.0f, true},      // one second, halved, doubled
        {30, 5, 5, 5, false, 1.0f, 30.0f, false},   // nothing lost
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.base << " " << c.penalty << " " << c.hearts << "/" << c.maxHearts
                                        << " halved " << c.halved << " factor " << c.factor);
        // Set to false for each case, so a case that expects true passes just when the function
        // has written the flag.
        bool tooLow = false;
        const float t = TMedvalePatient::ReducedPatience(c.base, c.penalty, c.maxHearts, c.hearts, c.halved,
                                                         c.factor, &tooLow);
        EXPECT_FLOAT_EQ(t, c.expected);
        EXPECT_EQ(tooLow, c.tooLow);
    }
}

TEST(PatientTest, PatienceFactorUsesTheHardModifierOnlyInExpertMode) {
    // The modifier is a percentage added to one: 50 gives 1.5, -20 gives 0.8 and 0 gives 1.
    // Outside expert mode it is ignored, and without a stage row the factor is 1, so durations can
    // be multiplied by it without a check.
    TLevelConfig stage;
    struct Case {
        float modifier;
        bool expert;
        float factor;
    };
    const Case cases[] = {{50, true, 1.5f}, {50, false, 1.0f}, {-20, true, 0.8f}, {0, true, 1.0f}};
    for (const Case& c : cases) {
        stage.hardPatienceModifier = c.modifier;
        EXPECT_FLOAT_EQ(TMedvalePatient::PatienceFactorFor(&stage, c.expert), c.factor) << c.modifier;
    }
    EXPECT_FLOAT_EQ(TMedvalePatient::PatienceFactorFor(nullptr, true), 1.0f);

    PatientLevel f;
    std::shared_ptr<TMedvalePatient> patient = f.Make("PatientSimple");
    // No stage row reachable headless: the factor is 1.
    EXPECT_FLOAT_EQ(patient->GetPatienceFactor(), 1.0f);
    // The first duration depends on the item: Medicine gets the row's Patience of 30 s, Heal a
    // fixed 2 s. A Visitor request starts with 0, as its time is ruled by the visit timer and it
    // gets a patience period after the visit.
    EXPECT_FLOAT_EQ(patient->GetInitialDuration(ItemId::Medicine), 30.0f);
    EXPECT_FLOAT_EQ(patient->GetInitialDuration(ItemId::Heal), 2.0f);
    EXPECT_FLOAT_EQ(patient->GetInitialDuration(ItemId::Visitor), 0.0f);
}

TEST(PatientTest, NeverServedExpiresAfter30Then15Then10SecondsAndLeaves) {
    PatientLevel f;
    std::shared_ptr<TMedvalePatient> patient = f.InRoom("PatientSimple");
    ASSERT_NE(patient, nullptr);
    std::shared_ptr<TRequest> medicine = patient->GetCurrentRequest();
    ASSERT_EQ(PatientItemOf(medicine), ItemId::Medicine);
    EXPECT_EQ(f.level->FindRequest("Patient01"), medicine);

    // Each entry gives the seconds until the next expiry, the hearts left after it and the
    // duration the same request then runs for. The durations follow from the lost hearts: 30 - 5 *
    // 3 = 15, then 30 - 5 * 4 = 10.
    struct Expiry {
        float after;
        int hearts;
        float duration;
    };
    const Expiry expiries[] = {{30.0f, 2, 15.0f}, {15.0f, 1, 10.0f}};
    for (const Expiry& e : expiries) {
        // Each round checks 0.1 s before the expiry and 0.1 s after it. The surplus adds up: the
        // rounds end at 30.1 s and 45.2 s, which is why the last wait below is 9.8 s and reaches
        // 55.0 s, just where 30 + 15 + 10 runs out.
        f.Run(e.after - 0.1f);
        EXPECT_EQ(Hearts(patient), e.hearts + 1) << "before " << e.after;
        f.Run(0.2f);
        EXPECT_EQ(Hearts(patient), e.hearts) << "after " << e.after;
        EXPECT_FLOAT_EQ(medicine->GetDuration(), e.duration);
        EXPECT_EQ(patient->GetState(), kPatientInRoom);
    }
    f.Run(9.8f);
    EXPECT_EQ(Hearts(patient), 1);
    f.Run(0.2f);
    EXPECT_EQ(Hearts(patient), 0);
    EXPECT_EQ(patient->GetState(), kPatientLeaving);
    // At the last heart the request is not started again, so it keeps its duration of 10 s. The
    // further second that follows shows that the level is told of the lost patient once and not on
    // each frame.
    EXPECT_FLOAT_EQ(medicine->GetDuration(), 10.0f);
    EXPECT_EQ(f.Count("patient-moved"), 1);
    f.Run(1.0f);
    EXPECT_EQ(f.Count("patient-moved"), 1);
}

TEST(PatientTest, AlarmHalvesThePatienceAndAnExpiryPlaysTheMoodAgain) {
    PatientLevel f;
    std::shared_ptr<TMedvalePatient> patient = f.InRoom("PatientSimple");
    // The alarm starts after the request was raised, so the first period still lasts the full 30
    // s. It takes effect when the next period is computed: (30 - 5 * 3) / 2 = 7.5. With 2 hearts
    // left the room animation shows its "Angry" child.
    f.Room(1)->StartAlarm();
    f.Run(30.1f);
    EXPECT_EQ(Hearts(patient), 2);
    EXPECT_FLOAT_EQ(patient->GetCurrentRequest()->GetDuration(), 7.5f);
    EXPECT_EQ(patient->GetAnimationState(), kAnimRoom);
    EXPECT_TRUE(f.Find("Characters.Patient01.AnimRoom.Angry")->IsVisible());
}

TEST(PatientTest, AtTheReceptionAnExpiryCostsAHeartOnlyBeforeTheTransport) {
    PatientLevel f;
    std::shared_ptr<TMedvalePatient> patient = f.Make("PatientSimple");
    // The run of 30.2 s covers the 0.05 s delay plus 30 s of patience, so exactly one expiry falls
    // into it.
    patient->RaiseRequest(ItemId::Reception, 0.05f);
    f.Run(30.2f);
    EXPECT_EQ(Hearts(patient), 2);
    EXPECT_EQ(patient->GetState(), kPatientAtReception);

    std::shared_ptr<TMedvalePatient> carried = f.Make("PatientSimple", "Patient02");
    carried->RaiseRequest(ItemId::Reception, 0.05f);
    // Lets the 0.05 s delay pass first, so the request is already running when the transport
    // begins. Its expiry then costs no heart and the request runs on, because a patient on its way
    // can no longer be served at the desk.
    f.Run(0.1f);
    carried->SetTransported(true);
    EXPECT_TRUE(carried->IsBeingTransported());
    f.Run(30.2f);
    EXPECT_EQ(Hearts(carried), 3);
    EXPECT_EQ(carried->GetCurrentRequest()->GetState(), kRequestRunning);
}

// -------------------------------------------------------------- requests

TEST(PatientTest, ServedRequestsWinAHeartAndTheEmptyListCuresAfter2Point5Seconds) {
    PatientLevel f;
    std::shared_ptr<TMedvalePatient> patient = f.InRoom("PatientTwo");
    f.Run(1.0f);
    // The heart comes from Complete(): the Pills request further down wins one without a call of
    // FinishRequestEffects(), and here both calls together give one heart and not two. Complete()
    // also raises the next record at once, which then waits out its own delay of 1.5 s.
    patient->GetCurrentRequest()->Complete();
    patient->FinishRequestEffects();
    EXPECT_EQ(Hearts(patient), 4);
    EXPECT_EQ(f.Count("sound SOUND_M_REQUEST_DONE"), 1);
    std::shared_ptr<TRequest> pills = patient->GetCurrentRequest();
    ASSERT_EQ(PatientItemOf(pills), ItemId::Pills);
    EXPECT_EQ(pills->GetState(), kRequestDelayed);
    EXPECT_FLOAT_EQ(pills->GetDelay(), 1.5f);
    EXPECT_EQ(f.level->FindRequest("Patient01"), pills);
    // Longer than the 1.5 s delay, so Pills is running when it is completed. That empties the
    // list, and the cure follows 2.5 s later: not yet after 2.4 s, but done after 2.6 s.
    f.Run(2.0f);
    pills->Complete();
    EXPECT_EQ(Hearts(patient), 5);
    f.Run(2.4f);
    EXPECT_EQ(patient->GetState(), kPatientInRoom);
    f.Run(0.2f);
    EXPECT_EQ(patient->GetState(), kPatientCured);
    EXPECT_EQ(f.Count("patient-healed"), 1);
    // The points effect goes with a cure at all five hearts, which this patient has reached by
    // starting at 3 and being served twice.
    EXPECT_EQ(f.Count("effect HeartPointsParticle 90 748"), 1);
    EXPECT_EQ(f.Count("sound SOUND_M_PATIENT_CURED"), 1);
    EXPECT_EQ(patient->GetAnimationState(), kAnimJoy);
    // The cure plays 3.5 s (no animated picture), then the patient is gone
    // and its room holds the LaundryOut request.
    f.Run(3.4f);
    EXPECT_FALSE(patient->HasLeft());
    f.Run(0.2f);
    std::shared_ptr<TRequest> laundryOut = patient->GetCurrentRequest();
    ASSERT_EQ(PatientItemOf(laundryOut), ItemId::LaundryOut);
    EXPECT_FLOAT_EQ(laundryOut->GetDuration(), 0.0f);
    EXPECT_EQ(patient->GetAnimationState(), kAnimNone);
    EXPECT_FALSE(patient->GetPatience()->GetClip()->IsVisible());
    f.Run(0.1f);
    EXPECT_EQ(f.Room(1)->GetCurrentRequest(), laundryOut);
    // A cured patient whose animation is over still belongs to the level, because its LaundryOut
    // request is tied to it. Completing that request marks it as gone, and the level drops it from
    // its list during the following frames.
    EXPECT_FALSE(patient->HasLeft());
    ASSERT_EQ(f.level->patients.size(), 1u);
    laundryOut->Complete();
    EXPECT_TRUE(patient->HasLeft());
    f.Run(0.1f);
    EXPECT_TRUE(f.level->patients.empty());
    EXPECT_EQ(f.Count("patient-healed"), 1);
}

// The seed after which the 15-bit generator's next value is the given one
// (the generator's step is invertible modulo 2^32).
uint32_t SeedForNextDraw(int value) {
    uint32_t inverse = 214013u;  // Newton's iteration for the inverse of an odd number
    // Multiplying an odd number by itself gives 1 modulo 8, so the start value is right in its
    // lowest 3 bits. Each round doubles the number of right bits, 6, 12, 24, 48, so five rounds
    // are more than enough for 32. The wrap-around of unsigned arithmetic is what makes this work.
    for (int i = 0; i < 5; ++i) inverse *= 2u - 214013u * inverse;
    // The generator hands out bits 16 to 30 of its state, so the wanted value is placed there and
    // the low bits are zero. For values up to 32767 bit 31 stays clear.
    const uint32_t next = static_cast<uint32_t>(value) << 16;
    // Undoes the step state * 214013 + 2531011: first the addition, then the multiplication. The
    // generator's next step from this seed arrives exactly at the state built above.
    return (next - 2531011u) * inverse;
}

// A request of probability p is raised when p is at least the draw (the
// 15-bit value over 32766) and skipped when it is below: the draw equal to
// p raises it.
TEST(PatientTest, ARecordIsSkippedOnlyWhenItsProbabilityIsBelowTheDraw) {
    // Draws on both sides of each limit. For 0.5 the limit is exact, since 16383 / 32766 is 0.5
    // and raises the request, while 16384 is just above and skips it. Even probability 1.0 is
    // skipped by the single draw 32767, which is slightly more than 1 after the division.
    struct Case {
        const char* probability;
        int draw;
        bool raised;
    };
    const Case cases[] = {
        {"0", 0, true},        {"0", 1, false},       {"0.5", 16383, true}, {"0.5", 16384, false},
        {"1.0", 32766, true},  {"1.0", 32767, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "probability " << c.probability << ", draw " << c.draw);
        LarkSrand(SeedForNextDraw(c.draw));
        // Checks the seed computation on its own first. If the generator changed, the test would
        // stop here and not blame the request logic.
        ASSERT_EQ(LarkRand(), c.draw);
        PatientLevel f(std::string("<struct name='PatientChanceCfg' Template='PatientA' ID='Chance' Requests='0, "
                                   "Medicine(") +
                       c.probability + "), 0, Pills'/>");
        std::shared_ptr<TMedvalePatient> patient = f.Make("PatientChance");
        ASSERT_NE(patient, nullptr);
        // The steps of InRoom() are written out here because the seed has to be set between
        // SetState() and RaiseNextRequest().
        patient->AssignRoom(f.Room(1));
        f.Room(1)->SetOccupant(patient);
        patient->SetState(kPatientInRoom);
        // Seeded a second time, because the check above used up the draw and creating the patient
        // draws its random wait. The probability of the Medicine record must be compared with the
        // very next value.
        LarkSrand(SeedForNextDraw(c.draw));
        patient->RaiseNextRequest();
        EXPECT_EQ(PatientItemOf(patient->GetCurrentRequest()), c.raised ? ItemId::Medicine : ItemId::Pills);
    }
}

TEST(PatientTest, AVisitorRequestWithoutAFreeVisitorWaitsAndRetriesEvery2Point5Seconds) {
    PatientLevel f;
    std::shared_ptr<TMedvalePatient> patient = f.InRoom("PatientVisit");
    // No visitor exists in this level, so the record stays in the pending list and nothing becomes
    // current. The patient's timer is set for the next try, and its state does not change.
    EXPECT_EQ(patient->GetCurrentRequest(), nullptr);
    ASSERT_EQ(patient->GetPendingRequests().size(), 1u);
    EXPECT_EQ(patient->GetPendingRequests().front().itemId, ItemId::Visitor);
    EXPECT_FLOAT_EQ(patient->GetTimer(), 2.5f);
    f.Run(2.6f);
    EXPECT_EQ(patient->GetPendingRequests().size(), 1u);
    // After 2.6 s the first retry has failed and set the timer to 2.5 s again, of which about 0.1
    // s has passed. A value above 2.3 therefore proves the restart; a timer that had merely run
    // down would be near zero.
    EXPECT_GT(patient->GetTimer(), 2.3f);
    EXPECT_EQ(patient->GetState(), kPatientInRoom);
}

TEST(PatientTest, AVisitorRequestGetsOneFreshPeriodThenHalvedPatienceWhileInExtraTime) {
    PatientLevel f;
    std::shared_ptr<TMedvalePatient> patient = f.InRoom("PatientSimple");
    // Puts the patient by hand into the state it has after a visitor was called, as no real
    // visitor is available. StartVisitTimer() below then stands for the visitor's arrival, here
    // with a stay of 4 s and no callback.
    patient->SetState(kPatientVisitorCalled);
    patient->CancelAndRaiseRequest(ItemId::Visitor, 0.0f);
    std::shared_ptr<TRequest> visit = patient->GetCurrentRequest();
    EXPECT_FLOAT_EQ(visit->GetDuration(), 0.0f);
    f.Run(0.1f);
    EXPECT_EQ(f.Room(1)->GetCurrentRequest(), visit);
    EXPECT_TRUE(f.Room(1)->IsQuiet());
    patient->StartVisitTimer(4.0f, nullptr);
    EXPECT_TRUE(f.Room(1)->IsProgressBarVisible());
    // The visit ends: a fresh period of plain patience, no heart lost.
    f.Run(4.1f);
    EXPECT_TRUE(patient->IsInExtraTime());
    EXPECT_FLOAT_EQ(visit->GetDuration(), 30.0f);
    EXPECT_EQ(Hearts(patient), 3);
    // In extra time a further expiry costs a heart and halves the patience.
    f.Run(30.0f);
    EXPECT_EQ(Hearts(patient), 2);
    // Here the halving comes from the extra time, as no alarm is running: (30 - 5 * 3) / 2 = 7.5.
    EXPECT_FLOAT_EQ(visit->GetDuration(), 7.5f);
    // Served: the extra time is over and the request hidden.
    patient->FinishRequestEffects();
    EXPECT_FALSE(patient->IsInExtraTime());
    EXPECT_FALSE(static_cast<TVisualRequest&>(*visit).IsVisible());
    // Slightly longer than the 7.5 s period just set, so a request that was merely hidden and
    // still running would cost a heart here.
    f.Run(7.6f);
    EXPECT_EQ(Hearts(patient), 2);
}

TEST(PatientTest, AssigningAnotherRoomMovesTheShownRequest) {
    PatientLevel f;
    std::shared_ptr<TMedvalePatient> patient = f.InRoom("PatientSimple");
    // The room receives the request while frames run, so some must pass before the first check.
    // Assigning another room moves it at once: the old room is cleared and the new one shows it
    // without a frame in between.
    f.Run(0.1f);
    std::shared_ptr<TRequest> medicine = patient->GetCurrentRequest();
    EXPECT_EQ(f.Room(1)->GetCurrentRequest(), medicine);
    patient->AssignRoom(f.Room(2));
    EXPECT_EQ(f.Room(1)->GetCurrentRequest(), nullptr);
    EXPECT_EQ(f.Room(2)->GetCurrentRequest(), medicine);
    EXPECT_TRUE(f.Traced("Room \"Room02\" assigned"));
    patient->AssignRoom(nullptr);
    EXPECT_EQ(f.Room(2)->GetCurrentRequest(), nullptr);
    EXPECT_EQ(patient->GetRoom(), nullptr);
}

TEST(PatientTest, InterruptedRequestsComeBackOnlyWhileUnfinished) {
    PatientLevel f;
    std::shared_ptr<TMedvalePatient> patient = f.InRoom("PatientTwo");
    // Medicine with a 2 s delay is current; a pet comes in.
    patient->CancelAndRaiseRequest(ItemId::Medicine, 2.0f);
    std::shared_ptr<TRequest> medicine = patient->GetCurrentRequest();
    patient->InterruptWithPetRequest(nullptr);
    EXPECT_EQ(medicine->GetState(), kRequestCancelled);
    std::shared_ptr<TRequest> pet = patient->GetCurrentRequest();
    ASSERT_EQ(PatientItemOf(pet), ItemId::Pet);
    EXPECT_EQ(pet->GetState(), kRequestRunning);
    ASSERT_GE(patient->GetPendingRequests().size(), 1u);
    // The cancelled request returns as a record at the front of the list, ahead of Pills, with its
    // delay kept and probability 1.0. It had already passed its draw once and is not put at the
    // row's chance again.
    EXPECT_EQ(patient->GetPendingRequests().front().itemId, ItemId::Medicine);
    EXPECT_FLOAT_EQ(patient->GetPendingRequests().front().startDelay, 2.0f);
    EXPECT_FLOAT_EQ(patient->GetPendingRequests().front().probability, 1.0f);
    const size_t pending = patient->GetPendingRequests().size();

    // A pet visit after the request was served does not ask for it again.
    pet->Complete();
    std::shared_ptr<TRequest> next = patient->GetCurrentRequest();
    ASSERT_EQ(PatientItemOf(next), ItemId::Medicine);
    next->Complete();
    const std::shared_ptr<TRequest> served = patient->GetCurrentRequest();
    ASSERT_EQ(PatientItemOf(served), ItemId::Pills);
    served->Complete();
    // The list is used up, yet the patient still holds the finished Pills request as its current
    // one. The next interruption has to look at that state, or it would ask for Pills a second
    // time.
    ASSERT_TRUE(patient->GetCurrentRequest()->IsFinished());
    patient->InterruptWithPetRequest(nullptr);
    EXPECT_TRUE(patient->GetPendingRequests().empty()) << "was " << pending;
    EXPECT_EQ(PatientItemOf(patient->GetCurrentRequest()), ItemId::Pet);
}

TEST(PatientTest, LoadRequestsReplacesTheListAndRaisesExactlyOneRequest) {
    PatientLevel f;
    std::shared_ptr<TMedvalePatient> patient = f.InRoom("PatientTwo");
    std::shared_ptr<TRequest> first = patient->GetCurrentRequest();
    // The new list is in place before the old request is cancelled, because cancelling raises the
    // next record from it. If LoadRequests() raised one as well, Pills would also be taken from
    // the list and Surgery would be replaced at once.
    patient->LoadRequests("PatientSurgery");
    EXPECT_EQ(first->GetState(), kRequestCancelled);
    // The Surgery record was raised by the Cancelled handler; Pills stays.
    EXPECT_EQ(PatientItemOf(patient->GetCurrentRequest()), ItemId::Surgery);
    ASSERT_EQ(patient->GetPendingRequests().size(), 1u);
    EXPECT_EQ(patient->GetPendingRequests().front().itemId, ItemId::Pills);
    // A name without a row changes nothing: the pending Pills record from the earlier list is
    // kept.
    patient->LoadRequests("NoSuchRow");
    EXPECT_EQ(patient->GetPendingRequests().size(), 1u);
}

TEST(PatientTest, AHeldRequestStandsStillWhileTheLaundryRunsAndResumesAfter) {
    PatientLevel f;
    // The request the laundry sets aside; a Surgery request in the sample
    // level's journeys does the same (this small level has no surgery room,
    // so its surgery call would be cancelled).
    std::shared_ptr<TMedvalePatient> patient = f.InRoom("PatientTwo");
    std::shared_ptr<TRequest> held = patient->GetCurrentRequest();
    ASSERT_EQ(PatientItemOf(held), ItemId::Medicine);
    f.Run(1.0f);
    // Taken while the request is running, as the reference for the two checks below: unchanged
    // after 5 s on hold, and one second less after one second of running again.
    const float left = held->GetTimeLeft();

    patient->RaiseLaundryRequest();
    std::shared_ptr<TRequest> laundry = patient->GetCurrentRequest();
    ASSERT_EQ(PatientItemOf(laundry), ItemId::Laundry);
    // The interrupted request is neither cancelled nor put back into the list. It is kept as the
    // held request, hidden, and the level's lookup by patient name now finds the laundry request
    // in its place.
    EXPECT_EQ(patient->GetHeldRequest(), held);
    EXPECT_FALSE(static_cast<TVisualRequest&>(*held).IsVisible());
    EXPECT_EQ(f.level->FindRequest("Patient01"), laundry);
    bool nextRan = false;
    patient->WaitForLaundry([&] { nextRan = true; });
    EXPECT_TRUE(patient->IsWaitingForLaundry());
    f.Run(5.0f);
    EXPECT_FLOAT_EQ(held->GetTimeLeft(), left);
    EXPECT_FALSE(nextRan);

    // Completing the laundry does everything within this one call: the waiting callback runs, the
    // held request becomes current and visible again, and the level finds it under the patient's
    // name. No frame is needed in between.
    laundry->Complete();
    EXPECT_TRUE(nextRan);
    EXPECT_FALSE(patient->IsWaitingForLaundry());
    EXPECT_EQ(patient->GetCurrentRequest(), held);
    EXPECT_EQ(patient->GetHeldRequest(), nullptr);
    EXPECT_TRUE(static_cast<TVisualRequest&>(*held).IsVisible());
    EXPECT_EQ(f.level->FindRequest("Patient01"), held);
    f.Run(1.0f);
    EXPECT_NEAR(held->GetTimeLeft(), left - 1.0f, 0.05f);
    // Served after the way back: completed, the next record follows.
    patient->SetState(kPatientInRoom);
    patient->CompleteRequest(nullptr);
    EXPECT_EQ(held->GetState(), kRequestCompleted);
    EXPECT_EQ(patient->GetState(), kPatientInRoom);
}

TEST(PatientTest, WaitForLaundryRunsNextAtOnceWithoutALaundryRequest) {
    PatientLevel f;
    std::shared_ptr<TMedvalePatient> patient = f.InRoom("PatientSimple");
    bool nextRan = false;
    // With no laundry request to wait for, the callback has to run inside the call. Were it
    // stored, nothing would ever trigger it and the steps after it would be lost.
    patient->WaitForLaundry([&] { nextRan = true; });
    EXPECT_TRUE(nextRan);
    EXPECT_FALSE(patient->IsWaitingForLaundry());
}

// ---------------------------------------------------------- state entry

TEST(PatientTest, StateEntryActions) {
    PatientLevel f;
    std::shared_ptr<TReception> desk = CreateReception(0, f.level);
    ASSERT_NE(desk, nullptr);

    // 0 without a waiting place: stored, nothing else.
    std::shared_ptr<TMedvalePatient> waiting = f.Make("PatientSimple");
    waiting->SetState(kPatientAtReception);
    EXPECT_EQ(waiting->GetCurrentRequest(), nullptr);
    // 0 with one: the Reception animation, the hit map test, the Reception
    // request after 0.05 s, not raised twice.
    waiting->SetReceptionSlot(desk->TakeFreeSlot(waiting));
    waiting->SetState(kPatientAtReception);
    EXPECT_EQ(waiting->GetAnimationState(), kAnimReception);
    EXPECT_TRUE(waiting->IsRectHitTest());
    std::shared_ptr<TRequest> reception = waiting->GetCurrentRequest();
    ASSERT_EQ(PatientItemOf(reception), ItemId::Reception);
    EXPECT_FLOAT_EQ(reception->GetDelay(), 0.05f);
    // Entering the state again must keep the same request object. A second one would restart the
    // patience of a patient who is already waiting.
    waiting->SetState(kPatientAtReception);
    EXPECT_EQ(waiting->GetCurrentRequest(), reception);
    waiting->SetPickable(true);
    EXPECT_EQ(waiting->GetAnimationState(), kAnimPick);

    struct Case {
        int state;
        int animation;
    };
    const Case animations[] = {{kPatientCalledToSurgery, kAnimRoom}, {kPatientVisitorCalled, kAnimRoom},
                               {kPatientInRoom, kAnimRoom}};
    // All three states are entered by a patient without a room, so choosing the animation must not
    // depend on having one.
    for (const Case& c : animations) {
        waiting->SetState(c.state);
        EXPECT_EQ(waiting->GetAnimationState(), c.animation) << c.state;
    }

    // 6 hides the hearts; 10 swaps the request for a Heart request nothing
    // reacts to and drops the timer.
    std::shared_ptr<TMedvalePatient> wanderer = f.InRoom("PatientSimple", 2, "Patient02");
    wanderer->SetState(kPatientWandering);
    EXPECT_FALSE(wanderer->GetPatience()->GetClip()->IsVisible());
    wanderer->SetState(kPatientInRoom);
    // Acts as a trap: the callback fails the test if it runs. The 2 s at the end of the test go
    // past its 1 s, so entering state 10 must have dropped it.
    wanderer->CallLater(1.0f, [] { FAIL() << "the timer should have been dropped"; });
    std::shared_ptr<TRequest> before = wanderer->GetCurrentRequest();
    wanderer->SetState(kPatientPartner);
    EXPECT_EQ(before->GetState(), kRequestCancelled);
    std::shared_ptr<TRequest> heart = wanderer->GetCurrentRequest();
    ASSERT_EQ(PatientItemOf(heart), ItemId::Heart);
    // The three handlers are empty function objects, which convert to false. Whatever happens to
    // the Heart request therefore causes no reaction of the patient.
    EXPECT_FALSE(heart->GetOnCompleted());
    EXPECT_FALSE(heart->GetOnExpired());
    EXPECT_FALSE(heart->GetOnCancelled());
    EXPECT_FALSE(wanderer->GetPatience()->GetClip()->IsVisible());
    f.Run(2.0f);
    EXPECT_EQ(heart->GetState(), kRequestRunning);
}

TEST(PatientTest, LeavingAndCureAreToldOnceAndPassToThePartnerOneStep) {
    PatientLevel f;
    std::shared_ptr<TMedvalePatient> first = f.InRoom("PatientSimple", 1, "Patient01");
    std::shared_ptr<TMedvalePatient> second = f.InRoom("PatientSimple", 2, "Patient02");
    // The link is set on both sides, which would allow an endless exchange of state changes. The
    // counts below show that a change goes to the partner and stops there.
    first->SetPartner(second);
    second->SetPartner(first);
    second->SetState(kPatientPartner);
    // Of two partners, the one in state 10 holds the request that counts for both, so either
    // patient can be asked for the active one.
    EXPECT_EQ(first->GetActiveRequest(), second->GetCurrentRequest());
    EXPECT_EQ(second->GetActiveRequest(), second->GetCurrentRequest());

    // The first patient gets full hearts while the second keeps 3. Both cures are counted, but the
    // points effect is recorded once, for the patient with five hearts.
    first->GetPatience()->SetHeartsQuietly(5);
    first->SetState(kPatientCured);
    EXPECT_EQ(second->GetState(), kPatientCured);
    EXPECT_EQ(f.Count("patient-healed"), 2);
    EXPECT_EQ(f.Count("effect HeartPointsParticle 90 748"), 1);
    // Room02 stands at (100, 0).
    EXPECT_EQ(f.Count("spawn PARTICLE_M_LOVE 150 50"), 1) << testing::PrintToString(f.level->record);
    first->SetState(kPatientCured);
    EXPECT_EQ(f.Count("patient-healed"), 2);

    PatientLevel g;
    std::shared_ptr<TMedvalePatient> lost = g.InRoom("PatientSimple", 1, "Patient01");
    std::shared_ptr<TMedvalePatient> partner = g.InRoom("PatientSimple", 2, "Patient02");
    lost->SetPartner(partner);
    partner->SetPartner(lost);
    partner->SetState(kPatientPartner);
    lost->SetState(kPatientLeaving);
    // Repeated on purpose: the level must hear of the loss once for each of the two patients, so
    // the count stays at 2 and does not grow to 3 or 4.
    lost->SetState(kPatientLeaving);
    EXPECT_EQ(partner->GetState(), kPatientLeaving);
    EXPECT_EQ(g.Count("patient-moved"), 2);
    EXPECT_EQ(g.Count("effect HeartPointsParticle 90 748"), 0);
}

TEST(PatientTest, ACureWithoutARoomSkipsTheRoomsParts) {
    PatientLevel f;
    std::shared_ptr<TMedvalePatient> patient = f.Make("PatientSimple");
    patient->SetState(kPatientCured);
    EXPECT_EQ(f.Count("patient-healed"), 1);
    // Just past the 3.5 s of the cure. Without a room there is no bed to clear, so no LaundryOut
    // request is raised and the patient is gone as soon as the animation ends.
    f.Run(3.6f);
    EXPECT_EQ(patient->GetCurrentRequest(), nullptr);
    EXPECT_EQ(patient->GetAnimationState(), kAnimNone);
    EXPECT_TRUE(patient->HasLeft());
}

// ------------------------------------------------------------ room doors

// The door steps of a journey go on only once the room's doors stand open
// (closed), at once when they already do.
TEST(PatientTest, DoorStepsWaitForTheRoomsDoorsAndGoOnOnce) {
    PatientLevel f;
    std::shared_ptr<TMedvalePatient> patient = f.Make("PatientSimple");
    std::shared_ptr<TMedvaleRoom> room = f.Room(1);
    patient->AssignRoom(room);
    ASSERT_TRUE(room->AreDoorsClosed());
    std::vector<std::string> steps;
    // Makes a callback that notes its label and the state of the doors at the moment it runs,
    // which proves both the order of the steps and that the doors had really finished moving. The
    // list and the room are captured by reference, so both must outlive every callback.
    const auto note = [&](const char* what) {
        return [&steps, &room, what] {
            steps.push_back(std::string(what) + (room->AreDoorsOpen() ? " open" : "") +
                            (room->AreDoorsClosed() ? " closed" : ""));
        };
    };
    patient->OpenRoomDoors(note("after opening"));
    EXPECT_TRUE(steps.empty());
    ASSERT_TRUE(f.level->RunUntil([&] { return !steps.empty(); }, 120, "doors open"));
    // With the doors open this callback runs inside the call. The closing step after it has to
    // wait, so the list holds two entries when it is compared.
    patient->OpenRoomDoors(note("open already"));
    patient->CloseRoomDoors(note("after closing"));
    EXPECT_EQ(steps, (std::vector<std::string>{"after opening open", "open already open"}));
    ASSERT_TRUE(f.level->RunUntil([&] { return steps.size() == 3; }, 120, "doors closed"));
    patient->CloseRoomDoors(note("closed already"));
    // Lets further frames pass after the last step, so that a callback wrongly kept and run a
    // second time would show up as an extra entry.
    f.Run(1.0f);
    EXPECT_EQ(steps, (std::vector<std::string>{"after opening open", "open already open", "after closing closed",
                                               "closed already closed"}));
}

// ----------------------------------------------------------------- ADHD

TEST(PatientTest, AWanderingPatientNeverDrawsTheNodeItStandsOnAndReturnsToItsRoom) {
    PatientLevel f;
    std::shared_ptr<TMedvalePatient> patient = f.InRoom("PatientAdhd");
    std::shared_ptr<TRequest> adhd = patient->GetCurrentRequest();
    ASSERT_EQ(PatientItemOf(adhd), ItemId::Adhd);
    f.Run(0.05f);
    ASSERT_EQ(patient->GetState(), kPatientWandering);
    EXPECT_FALSE(patient->GetPatience()->GetClip()->IsVisible());

    // Every draw (the wait starts again from above) names the node walked
    // to; with two "ADHD" nodes each draw is the other one.
    std::vector<std::string> draws;
    float wait = patient->GetAdhdWaitTimer();
    // The wait only rises when a new one is set, so an increase from one frame to the next marks a
    // draw. The frame limit ends the loop if the patient stops drawing, and the check for eight
    // draws then fails.
    for (int i = 0; i < 60 * 40 && draws.size() < 8; ++i) {
        f.level->Frame();
        if (patient->GetAdhdWaitTimer() > wait && patient->GetGrabLink())
            draws.push_back(patient->GetGrabLink()->name);
        wait = patient->GetAdhdWaitTimer();
    }
    ASSERT_EQ(draws.size(), 8u);
    for (size_t i = 1; i < draws.size(); ++i) EXPECT_NE(draws[i], draws[i - 1]) << "draw " << i;

    // Held by the pointer, the wait does not count down.
    while (patient->IsWalking()) f.level->Frame();
    patient->Grab();
    wait = patient->GetAdhdWaitTimer();
    f.Run(5.0f);
    EXPECT_FLOAT_EQ(patient->GetAdhdWaitTimer(), wait);

    // Releases both holds at once, the graph node and the pointer, and starts the walk home. The
    // ADHD request is completed on arrival, which then brings back the hearts and raises Medicine,
    // the next record.
    patient->ReturnToRoom();
    EXPECT_EQ(patient->GetGrabLink(), nullptr);
    EXPECT_FALSE(patient->IsHeldByPointer());
    ASSERT_TRUE(f.level->RunUntil([&] { return patient->GetState() == kPatientInRoom; }, 60 * 10, "back to room"));
    EXPECT_EQ(adhd->GetState(), kRequestCompleted);
    EXPECT_TRUE(patient->GetPatience()->GetClip()->IsVisible());
    EXPECT_EQ(PatientItemOf(patient->GetCurrentRequest()), ItemId::Medicine);
}

TEST(PatientTest, WithoutAdhdNodesTheWanderingEndsAtOnceWithAWarning) {
    PatientLevel f("", false);
    std::shared_ptr<TMedvalePatient> patient = f.InRoom("PatientAdhd");
    std::shared_ptr<TRequest> adhd = patient->GetCurrentRequest();
    f.Run(0.1f);
    EXPECT_TRUE(f.Traced("Failed to locate any graph node with ID \"ADHD\"."));
    EXPECT_EQ(patient->GetState(), kPatientInRoom);
    // The request counts as completed, not cancelled, although no step was walked. The patient
    // therefore goes on to its next record and does not get stuck in a state it has no way to
    // leave.
    EXPECT_EQ(adhd->GetState(), kRequestCompleted);
    EXPECT_EQ(PatientItemOf(patient->GetCurrentRequest()), ItemId::Medicine);
}

TEST(PatientTest, ArriveAtRoomWithoutARoomStillEndsTheWandering) {
    PatientLevel f;
    std::shared_ptr<TMedvalePatient> patient = f.Make("PatientSimple");
    patient->RaiseRequest(ItemId::Adhd, -1.0f);
    std::shared_ptr<TRequest> adhd = patient->GetCurrentRequest();
    patient->SetState(kPatientWandering);
    // Called directly, as there is no room to walk to. The state change and the completion of the
    // request must not depend on a room, or a patient whose room is gone would wander without end.
    patient->ArriveAtRoom();
    EXPECT_EQ(patient->GetState(), kPatientInRoom);
    EXPECT_EQ(adhd->GetState(), kRequestCompleted);
}

// ------------------------------------------------------ heal and scream

TEST(PatientTest, ScreamAndHealChangeTheHeartsOfTheFloor) {
    PatientLevel f;
    std::shared_ptr<TMedvalePatient> other = f.InRoom("PatientSimple", 2, "Patient02");
    std::shared_ptr<TMedvalePatient> screamer = f.InRoom("PatientScream", 1, "Patient01");
    f.Run(0.05f);
    ASSERT_EQ(screamer->GetState(), kPatientScreaming);
    EXPECT_EQ(screamer->GetAnimationState(), kAnimSpecial);
    EXPECT_TRUE(f.Room(1)->IsAlarmRunning());
    // 10 s of Patience, no heart lost yet; the other patient has 3 hearts.
    f.Run(10.0f);
    // The scream takes two hearts from the other patient, from 3 to 1, and none from the screamer
    // itself. The other's own Medicine request has 30 s of patience, so within these 10 s it
    // cannot have cost a heart.
    EXPECT_EQ(Hearts(other), 1);
    EXPECT_EQ(Hearts(screamer), 3);
    EXPECT_EQ(f.Count("effect-to-target BrunhildaParticle"), 1);
    EXPECT_EQ(f.Count("sound SOUND_M_BRUNHILDA_SINGS"), 1);
    EXPECT_EQ(screamer->GetState(), kPatientInRoom);
    // Never below one heart.
    screamer->ChangeFloorHearts(-2);
    EXPECT_EQ(Hearts(other), 1);
    // The effect is tied to a real change: at the lower limit of one heart the call changes
    // nothing and plays nothing. The same holds at the upper limit below, where the second call
    // with 5 finds all hearts full.
    EXPECT_EQ(f.Count("effect-to-target BrunhildaParticle"), 1);

    screamer->ChangeFloorHearts(5);
    EXPECT_EQ(Hearts(other), 5);
    EXPECT_EQ(f.Count("effect-to-target HealingParticle"), 1);
    screamer->ChangeFloorHearts(5);
    EXPECT_EQ(f.Count("effect-to-target HealingParticle"), 1);
}

TEST(PatientTest, AnUnservedHealComesBackVisibleAndLettingItExpireLeavesOneHeart) {
    PatientLevel f;
    std::shared_ptr<TMedvalePatient> patient = f.InRoom("PatientHeal");
    // Starts from 4 hearts so that the end can be told from a normal expiry, which would take one
    // heart and leave 3.
    patient->GetPatience()->SetHeartsQuietly(4);
    f.Run(0.05f);
    ASSERT_EQ(patient->GetState(), kPatientHealing);
    std::shared_ptr<TRequest> heal = patient->GetCurrentRequest();
    f.Run(2.0f);
    EXPECT_EQ(patient->GetState(), kPatientAfterHealing);
    EXPECT_EQ(patient->GetAnimationState(), kAnimSpecialEnd);
    EXPECT_TRUE(static_cast<TVisualRequest&>(*heal).IsVisible());
    // The same request object comes back after its first 2 s, now with a full period of patience.
    // The row gives no Patience, so this is the default of 30 s, and the running alarm does not
    // halve it.
    EXPECT_FLOAT_EQ(heal->GetDuration(), 30.0f);
    EXPECT_TRUE(f.Room(1)->IsAlarmRunning());
    f.Run(30.0f);
    EXPECT_EQ(heal->GetState(), kRequestCancelled);
    // Letting this period run out is not an ordinary loss of one heart: the request is cancelled,
    // the hearts drop from 4 straight to 1, and the patient stays in its room.
    EXPECT_EQ(Hearts(patient), 1);
    EXPECT_EQ(patient->GetState(), kPatientInRoom);
}

}  // namespace
