/*
 * Checks the level's paramedics, doctors and visitors on levels loaded from small scene texts. A
 * test joins character clips and config rows into a scene, StaffCast loads it, and the checks read
 * the level's lists, its trace and the clips' world positions. Clips and rows must be complete
 * before the load, since that is when the loader makes the characters. Reservations, walks and
 * bought upgrades are then set on the loaded level. Movement is driven by stepping the level's
 * frames, 60 to a second, so the expected distances follow from the speeds in the rows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "characters/CharacterTestSupport.h"
#include "framework/scene/ImageExRenderable.h"
#include "game/app/UpgradeConfig.h"
#include "game/characters/Doctor.h"
#include "game/characters/Paramedic.h"
#include "game/characters/Visitor.h"
#include "game/world/AirConditioner.h"
#include "game/world/Elevator.h"
#include "game/world/SurgeryRoom.h"

namespace {

using chartest::CharacterClip;
using chartest::LevelScene;
using chartest::Node;
using Lark::ClipPtr;

// A paramedic with its walks, a two-variant idle and the wheelchair; the
// seats stand 34 px to either side, 10 px up.
std::string ParamedicClip(const std::string& name) {
    // The seat's distance is the sum of two offsets: 30 px for the side and 4 px for its Patient
    // clip, so 34 px in all. There is a Hot variant but no Cold one, which the air conditioner
    // test needs for its fallback case.
    return CharacterClip(name,
                         "<clip name='AnimIdle'><clip name='Normal'/><clip name='Hot'/></clip>"
                         "<clip name='AnimWalkLeft'/><clip name='AnimWalkRight'/>"
                         "<clip name='Wheelchair'>"
                         "<clip name='Left' transx='-30'><clip name='Wheels'/>"
                         "<clip name='Patient' transx='-4' transy='-10'/></clip>"
                         "<clip name='Right' transx='30'><clip name='Wheels'/>"
                         "<clip name='Patient' transx='4' transy='-10'/></clip></clip>");
}

// Serves for doctors, visitors and patients alike, as the loader goes by the clip's name. It has a
// seated animation but no Wheelchair clip, so it can be carried but cannot carry.
std::string PlainClip(const std::string& name) {
    return CharacterClip(name, "<clip name='AnimIdle'/><clip name='AnimWalk'/><clip name='AnimWheelchair'/>");
}

// The speeds are in px per second. At 60 frames a second the paramedic's 600 makes 10 px a frame
// and the visitor's 300 makes 5 px. The frame limits and distances in the tests below rest on
// these numbers, so change them together.
const char kRows[] =
    "<struct name='CharacterParamedicCfg' Speed='600'/>"
    "<struct name='CharacterDoctorCfg' Speed='300'/>"
    "<struct name='CharacterVisitorCfg' Speed='300'/>"
    "<struct name='ElevatorShaft00' Width='80' Height='300'/>"
    "<struct name='Elevator00Cfg' LiftSpeed='600' DoorSpeed='800'/>";

std::string Door() {
    return "<clip name='LeftDoor'><clip name='Image'/><clip name='Open' transx='40'/><clip name='Close'/></clip>";
}

// Floors 00 (y 400) and 01 (y 200) of elevator 00; the graph runs Far -
// A - shaft floor 00 - shaft floor 01 - B - D, with C beside A.
std::string StaffScene(const std::string& characters, const std::string& rows = kRows,
                       const std::string& rootClips = "") {
    // The shaft's x of 50 and the floors' y of 400 and 200 come again in the two shaft nodes
    // below. Clips and nodes have to agree, or a walker would stop beside the doors.
    const std::string elevator = "<clip name='ElevatorShaft00' transx='50'>"
                                 "<clip name='Floor00' transy='400'>" + Door() + "</clip>"
                                 "<clip name='Floor01' transy='200'>" + Door() + "</clip>"
                                 "<clip name='Elevator'><clip name='Slot01'/><clip name='Slot02'/></clip></clip>";
    // Each node names its neighbours, and every link is written at both ends, so a walk can go
    // either way. Floor00Far lies 1200 px to the left, long enough for a walker to be still under
    // way when a test looks at it.
    const std::string nodes = Node("Floor00Far", -1200, 400, "Floor00A") +
                              Node("Floor00A", 0, 400, "ElevatorShaft00Floor00,Floor00C,Floor00Far") +
                              Node("Floor00C", 0, 450, "Floor00A") +
                              Node("ElevatorShaft00Floor00", 50, 400, "Floor00A,ElevatorShaft00Floor01") +
                              Node("ElevatorShaft00Floor01", 50, 200, "ElevatorShaft00Floor00,Floor01B") +
                              Node("Floor01B", 100, 200, "ElevatorShaft00Floor01,Floor01D") +
                              Node("Floor01D", 200, 200, "Floor01B");
    return LevelScene(characters, nodes, rows, elevator + rootClips);
}

// The level made by the loader from the scene; the wheels of every
// paramedic clip get a picture first.
struct StaffCast {
    // The constructor only builds the scene and its clips at first. LoadLevel comes last because a
    // wheelchair without wheel pictures is not usable, and the paramedics take their wheelchairs
    // when they are made.
    explicit StaffCast(const std::string& characters, const std::string& rows = kRows, const std::string& rootClips = "")
        : world(StaffScene(characters, rows, rootClips)) {
        for (const ClipPtr& child : world.Clip("Characters")->GetChildren()) {
            for (const char* side : {"Wheelchair.Left.Wheels", "Wheelchair.Right.Wheels"}) {
                // Clips without this child, such as those of doctors or of a paramedic with a
                // broken wheelchair, are passed over.
                if (ClipPtr wheels = child->FindChild(side))
                    wheels->SetContent(std::make_shared<Lark::TImageExRenderable>("WHEELS"));
            }
        }
        world.level->LoadLevel();
    }
    // Gives null past the end of the list, so a test can stop at an ASSERT when the loader made no
    // paramedic.
    std::shared_ptr<TMedvaleParamedic> Paramedic(size_t i = 0) const {
        return i < world.level->paramedics.size() ? world.level->paramedics[i] : nullptr;
    }
    std::vector<std::string> Names(const std::vector<std::shared_ptr<TCharacter>>& members) const {
        std::vector<std::string> names;
        for (const auto& member : members) names.push_back(member->GetClip()->GetName());
        return names;
    }
    // Picks the trace lines that begin with "data: ", the mark of a fault in the scene or the
    // rows. Other trace lines do not count, so an empty result means only that the data was
    // accepted.
    std::vector<std::string> Problems() const {
        std::vector<std::string> found;
        for (const std::string& line : world.level->trace)
            if (line.compare(0, 6, "data: ") == 0) found.push_back(line);
        return found;
    }
    chartest::Level world;
};

// A vector of pointers to a derived class does not convert to a vector of pointers to its base, so
// the list is copied pointer by pointer. The copies share ownership with the level's own list.
template <class T>
std::vector<std::shared_ptr<TCharacter>> AsCharacters(const std::vector<std::shared_ptr<T>>& list) {
    return {list.begin(), list.end()};
}

// The result is the picture that StaffCast put on that side's wheels; its paused flag tells
// whether they turn. The paramedic must have a wheelchair, as the pointer is followed unchecked.
std::shared_ptr<Lark::TImageExRenderable> Wheels(const std::shared_ptr<TMedvaleParamedic>& paramedic,
                                                 const char* side) {
    return Lark::ClipContentAs<Lark::TImageExRenderable>(
        paramedic->GetWheelchair()->GetClip()->FindChild(std::string(side) + ".Wheels"));
}

TEST(StaffTest, TheLoaderMakesStaffByNamePrefixInChildOrder) {
    // The names stand on both sides of the rule: the bare prefix "Doctor" and the longer
    // "DoctorWho" count, while "Docto", one letter short, and "doctor01", with a small first
    // letter, do not. "Visitor07" stands before "Visitor" to show that the lists keep the scene's
    // order and are not sorted.
    StaffCast s(PlainClip("Doctor") + PlainClip("Visit") + PlainClip("Visitor07") + PlainClip("DoctorWho") +
            PlainClip("Docto") + ParamedicClip("Paramedic2") + PlainClip("doctor01") + PlainClip("Visitor") +
            ParamedicClip("Paramedi") + PlainClip("Porter01"));
    EXPECT_EQ(s.Names(AsCharacters(s.world.level->doctors)), (std::vector<std::string>{"Doctor", "DoctorWho"}));
    EXPECT_EQ(s.Names(AsCharacters(s.world.level->visitors)), (std::vector<std::string>{"Visitor07", "Visitor"}));
    EXPECT_EQ(s.Names(AsCharacters(s.world.level->paramedics)), (std::vector<std::string>{"Paramedic2"}));
    EXPECT_EQ(s.world.level->GetDoctor(1), s.world.level->doctors[1]);
    // Two doctors were made, so index 2 is the first one past the end; it gives null.
    EXPECT_EQ(s.world.level->GetDoctor(2), nullptr);
    // Each stands Idle and free.
    for (const auto& doctor : s.world.level->doctors) {
        EXPECT_EQ(doctor->GetAnimationState(), kAnimIdle);
        EXPECT_FALSE(doctor->IsReserved());
    }
    EXPECT_TRUE(s.Problems().empty()) << s.world.level->TraceText();
}

TEST(StaffTest, AMissingRowMakesTheCreatorFail) {
    // Each round takes away one kind's row and leaves the other two, so exactly two of the three
    // characters must still be made: a missing row costs only its own kind.
    for (const char* kind : {"Paramedic", "Doctor", "Visitor"}) {
        SCOPED_TRACE(kind);
        std::string rows = kRows;
        const std::string row = std::string("<struct name='Character") + kind;
        // Cuts from the start of the row through its closing "/>"; the 2 is the length of that
        // ending. All the positions are computed before the text changes.
        rows.erase(rows.find(row), rows.find("/>", rows.find(row)) + 2 - rows.find(row));
        StaffCast s(ParamedicClip("Paramedic01") + PlainClip("Doctor01") + PlainClip("Visitor01"), rows);
        const size_t made = s.world.level->paramedics.size() + s.world.level->doctors.size() +
                            s.world.level->visitors.size();
        EXPECT_EQ(made, 2u);
        const std::vector<std::string> problems = s.Problems();
        ASSERT_EQ(problems.size(), 1u) << s.world.level->TraceText();
        // The report has to name the missing row and, in the next check, the clip that wanted it,
        // so that whoever edits the data can find both.
        EXPECT_NE(problems[0].find(std::string("\"Character") + kind + "Cfg\" is missing"), std::string::npos)
            << problems[0];
        EXPECT_NE(problems[0].find(std::string(kind) + "01"), std::string::npos) << problems[0];
    }
    // Without a clip, nothing is made.
    StaffCast s(PlainClip("Doctor01"));
    EXPECT_EQ(CreateMedvaleDoctor(s.world.level, nullptr), nullptr);
    EXPECT_EQ(CreateMedvaleVisitor(s.world.level, nullptr), nullptr);
    EXPECT_EQ(CreateMedvaleParamedic(s.world.level, nullptr), nullptr);
}

TEST(StaffTest, ParamedicJobsGoOnlyToAFreeParamedic) {
    StaffCast s(ParamedicClip("Paramedic01") + ParamedicClip("Paramedic02") + ParamedicClip("Paramedic03"));
    auto& level = *s.world.level;
    ASSERT_EQ(level.paramedics.size(), 3u);
    for (const auto& paramedic : level.paramedics) paramedic->PlaceAtNode(s.world.NodeNamed("Floor00A"));
    // One paramedic is reserved, the next is walking and only the third is free, so the taker
    // shows that both conditions are tested and that the list's first member is not simply used.
    level.paramedics[0]->SetReserved(true);
    level.paramedics[1]->WalkTo(s.world.NodeNamed("Floor00Far"), {});
    std::vector<std::string> taken;
    auto job = [&](std::shared_ptr<TMedvaleParamedic> who) {
        taken.push_back(who->GetClip()->GetName());
        // The job reserves its taker itself. Without this Paramedic03 would stay free and could
        // take the second job too, and the wait for the walker below would prove nothing.
        who->SetReserved(true);
    };
    level.QueueParamedicJob(job);
    level.QueueParamedicJob(job);
    level.Frame();
    EXPECT_EQ(taken, (std::vector<std::string>{"Paramedic03"}));
    // The second job is kept in the queue when nobody is free; it is not dropped.
    EXPECT_EQ(level.paramedicJobs.size(), 1u);
    // The walker takes the second job once it stands.
    ASSERT_TRUE(level.RunUntil([&] { return taken.size() == 2; }, 300, "second job"));
    EXPECT_EQ(taken.back(), "Paramedic02");
    // Doctors take theirs the same way.
    StaffCast d(PlainClip("Doctor01") + PlainClip("Doctor02"));
    d.world.level->doctors[0]->SetReserved(true);
    std::string doctor;
    // This job does not reserve its doctor, which does no harm as there is only one job to hand
    // out.
    d.world.level->QueueDoctorJob([&](std::shared_ptr<TMedvaleDoctor> who) { doctor = who->GetClip()->GetName(); });
    d.world.level->Frame();
    EXPECT_EQ(doctor, "Doctor02");
    EXPECT_TRUE(d.world.level->doctorJobs.empty());
}

TEST(StaffTest, ThePoseFollowsStateAndDirection) {
    StaffCast s(ParamedicClip("Paramedic01"));
    auto paramedic = s.Paramedic();
    ASSERT_NE(paramedic, nullptr);
    ASSERT_NE(paramedic->GetWheelchair(), nullptr);
    // Made Idle facing right.
    EXPECT_EQ(paramedic->GetWheelchair()->GetPose(), 2);
    struct Case {
        int state;
        int direction;
        int pose;
    };
    // Pose 0 shows no side, 1 and 2 stand facing left and right, and 3 and 4 roll left and right.
    // Diagonals count by their horizontal half, so standing with kDirUpLeft gives 1. Straight up
    // or down, or a state other than Idle and Walk, gives 0.
    const Case cases[] = {
        {kAnimIdle, kDirLeft, 1},     {kAnimIdle, kDirRight, 2},   {kAnimIdle, kDirUpLeft, 1},
        {kAnimIdle, kDirDownRight, 2}, {kAnimIdle, kDirUp, 0},     {kAnimIdle, kDirDown, 0},
        {kAnimWalk, kDirDownLeft, 3}, {kAnimWalk, kDirRight, 4},   {kAnimWalk, kDirUp, 0},
        {kAnimDeny, kDirRight, 0},    {kAnimNone, kDirLeft, 0},
    };
    const ClipPtr left = paramedic->GetWheelchair()->GetLeft();
    const ClipPtr right = paramedic->GetWheelchair()->GetRight();
    for (const Case& c : cases) {
        SCOPED_TRACE(AnimationStateName(c.state) + " " + DirectionName(c.direction));
        // Another state goes in between, so that each case is a real change and not a repeat of
        // what the case before it left.
        paramedic->SetAnimation(kAnimSorrow, kDirUp, kAnimNone);
        paramedic->SetAnimation(c.state, c.direction, kAnimNone);
        EXPECT_EQ(paramedic->GetWheelchair()->GetPose(), c.pose);
        EXPECT_EQ(left->IsVisible(), c.pose == 1 || c.pose == 3);
        EXPECT_EQ(right->IsVisible(), c.pose == 2 || c.pose == 4);
        // With pose 0 both sides are hidden, so whether their wheels are paused is left open.
        // Otherwise both pairs are checked, the hidden one too.
        if (c.pose != 0) {
            // The wheels turn only while rolling.
            EXPECT_EQ(Wheels(paramedic, "Left")->IsPaused(), c.pose < 3);
            EXPECT_EQ(Wheels(paramedic, "Right")->IsPaused(), c.pose < 3);
        }
    }
    // An unknown pose is stored and changes nothing.
    paramedic->SetAnimation(kAnimWalk, kDirLeft, kAnimNone);
    paramedic->GetWheelchair()->SetPose(7);
    EXPECT_TRUE(left->IsVisible());
    EXPECT_FALSE(Wheels(paramedic, "Left")->IsPaused());
}

TEST(StaffTest, TheSeatedPatientRidesTurnedTheParamedicsWayAndHiddenInTheCabin) {
    StaffCast s(ParamedicClip("Paramedic01") + PlainClip("Patient01"));
    auto& level = *s.world.level;
    auto paramedic = s.Paramedic();
    ASSERT_NE(paramedic, nullptr);
    // The seated patient is a plain character here.
    std::shared_ptr<TCharacter> patient = s.world.MakeCharacter("Patient01");
    ASSERT_NE(patient, nullptr);
    // Reads the paramedic's position anew at each call, so it holds while it walks. The dx is 34
    // on the right and -34 on the left; the seat is 10 px higher on both.
    auto expectSeated = [&](float dx) {
        const Lark::LarkVector2 at = paramedic->GetClip()->GetWorldPosition();
        EXPECT_FLOAT_EQ(patient->GetClip()->GetWorldPosition().x, at.x + dx);
        EXPECT_FLOAT_EQ(patient->GetClip()->GetWorldPosition().y, at.y - 10.0f);
    };
    paramedic->PlaceAtNode(s.world.NodeNamed("Floor00A"));
    // Naming the patient and carrying it are two steps: SetPatient only ties the two together, and
    // SetCarryingPatient starts and ends the ride. That is why the same patient can be set down
    // and taken up again below without being named anew.
    paramedic->SetPatient(patient);
    EXPECT_EQ(paramedic->GetPatient(), patient);
    paramedic->SetCarryingPatient(true);
    EXPECT_TRUE(paramedic->IsCarryingPatient());
    EXPECT_EQ(patient->GetAnimationState(), kAnimWheelchair);
    // No frame has run since the patient was taken up, so it must be put on the seat at once and
    // not at the next update.
    expectSeated(34.0f);

    // Rolling left: the left side, its seat, the patient turned left.
    paramedic->WalkTo(s.world.NodeNamed("Floor00Far"), {});
    level.Frame();
    EXPECT_EQ(paramedic->GetWheelchair()->GetPose(), 3);
    EXPECT_EQ(patient->GetDirection(), kDirLeft);
    expectSeated(-34.0f);
    // Set down: the patient's animation is cleared and it stays put.
    paramedic->SetCarryingPatient(false);
    EXPECT_EQ(patient->GetAnimationState(), kAnimNone);
    const float setDown = patient->GetClip()->GetWorldPosition().x;
    // The paramedic is still on its way to Floor00Far during these frames, so a patient still tied
    // to the seat would move along and fail the next check.
    level.RunFrames(5);
    EXPECT_FLOAT_EQ(patient->GetClip()->GetWorldPosition().x, setDown);

    // Up to the next floor by elevator.
    paramedic->PlaceAtNode(s.world.NodeNamed("Floor00C"));
    paramedic->SetCarryingPatient(true);
    bool arrived = false;
    // Floor01D can be reached only through the shaft, so the route forces a ride. The result tells
    // that the walk was accepted; the callback tells that it ended.
    ASSERT_TRUE(paramedic->WalkTo(s.world.NodeNamed("Floor01D"), [&] { arrived = true; }));
    level.Frame();
    EXPECT_EQ(paramedic->GetWheelchair()->GetPose(), 4);
    EXPECT_EQ(patient->GetDirection(), paramedic->GetDirection());
    expectSeated(34.0f);
    ASSERT_TRUE(level.RunUntil([&] { return paramedic->IsInElevator(); }, 600, "boarding"));
    // One more frame after boarding lets the update hide the patient and the wheelchair before
    // they are looked at.
    level.Frame();
    EXPECT_FALSE(patient->GetClip()->IsVisible());
    EXPECT_FALSE(paramedic->GetWheelchair()->GetClip()->IsVisible());
    // Standing in the cabin shows no side.
    paramedic->SetAnimation(kAnimIdle, kDirLeft, kAnimNone);
    EXPECT_EQ(paramedic->GetWheelchair()->GetPose(), 0);
    ASSERT_TRUE(level.RunUntil([&] { return arrived; }, 900, "ride"));
    level.Frame();
    EXPECT_TRUE(patient->GetClip()->IsVisible());
    EXPECT_TRUE(paramedic->GetWheelchair()->GetClip()->IsVisible());
    EXPECT_FLOAT_EQ(paramedic->GetClip()->GetWorldPosition().x, 200.0f);
    // The last stretch ran from Floor01B at x 100 to Floor01D at x 200, so the paramedic ends up
    // standing turned to the right, which is pose 2.
    EXPECT_EQ(paramedic->GetWheelchair()->GetPose(), 2);
    expectSeated(34.0f);

    // A patient that is gone is simply not moved.
    patient.reset();
    level.RunFrames(2);
    EXPECT_EQ(paramedic->GetPatient(), nullptr);
}

TEST(StaffTest, ABrokenAirConditionerHalvesTheSpeedAndShowsTheModesVariant) {
    StaffCast s(ParamedicClip("Paramedic01"));
    auto paramedic = s.Paramedic();
    ASSERT_NE(paramedic, nullptr);
    const ClipPtr normal = s.world.Clip("Characters.Paramedic01.AnimIdle.Normal");
    const ClipPtr hot = s.world.Clip("Characters.Paramedic01.AnimIdle.Hot");
    EXPECT_FLOAT_EQ(paramedic->GetSpeed(), 600.0f);
    EXPECT_TRUE(normal->IsVisible());
    EXPECT_FALSE(hot->IsVisible());
    // The mode alone changes nothing yet.
    paramedic->SetAirConditionerMode(kAirConditionerHot);
    EXPECT_TRUE(normal->IsVisible());
    paramedic->SetAirConditionerWorking(false);
    EXPECT_FLOAT_EQ(paramedic->GetSpeed(), 300.0f);
    EXPECT_FALSE(normal->IsVisible());
    EXPECT_TRUE(hot->IsVisible());
    // It walks at that speed: 0.5 s, 150 px.
    paramedic->PlaceAtNode(s.world.NodeNamed("Floor00A"));
    paramedic->WalkTo(s.world.NodeNamed("Floor00Far"), {});
    s.world.level->RunFrames(30);
    EXPECT_NEAR(paramedic->GetClip()->GetWorldPosition().x, -150.0f, 0.01f);
    // The paramedic is still walking here, and the full speed must come back from the row's 600,
    // not from doubling or halving what it has now.
    paramedic->SetAirConditionerWorking(true);
    EXPECT_FLOAT_EQ(paramedic->GetSpeed(), 600.0f);
    // A mode without its variant shows the animation clip itself.
    paramedic->SetAirConditionerMode(kAirConditionerCold);
    paramedic->SetAirConditionerWorking(false);
    EXPECT_EQ(paramedic->GetVariantClip(s.world.Clip("Characters.Paramedic01.AnimIdle"), kAirConditionerCold),
              s.world.Clip("Characters.Paramedic01.AnimIdle"));
    EXPECT_EQ(paramedic->GetVariantClip(nullptr, kAirConditionerCold), nullptr);
}

TEST(StaffTest, TheParamedicsDelayComesFromItsItemRow) {
    struct Case {
        const char* row;
        int bought;
        float delay;
    };
    // The delay is 2 s times the value of the current upgrade: 0.5 gives 1 s and 0.25 gives 0.5 s.
    // Without an upgrade, or with one that carries no value, it stays at 2 s; without the row
    // there is no delay at all. A bought of -1 leaves the row's index as loaded.
    const Case cases[] = {
        {"", -1, 0.0f},
        {"<struct name='ItemParamedicDelayCfg' Upgrades='300,(value=0.5)'/>", -1, 2.0f},
        {"<struct name='ItemParamedicDelayCfg' Upgrades='-1,(value=0.5),300,(value=0.25)'/>", 0, 1.0f},
        {"<struct name='ItemParamedicDelayCfg' Upgrades='-1,(value=0.5),300,(value=0.25)'/>", 1, 0.5f},
        {"<struct name='ItemParamedicDelayCfg' Upgrades='100,(clip=Characters)'/>", 0, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        StaffCast s(ParamedicClip("Paramedic01"), std::string(kRows) + c.row);
        // The index changes after the paramedic was made, so GetDelay has to look at the row when
        // asked and may not keep a value from the load.
        if (c.bought >= 0) s.world.level->GetConfig()->FindItemConfig("ParamedicDelay")->SetCurrentIndex(c.bought);
        ASSERT_NE(s.Paramedic(), nullptr);
        EXPECT_FLOAT_EQ(s.Paramedic()->GetDelay(), c.delay);
    }
}

TEST(StaffTest, AParamedicWithoutAUsableWheelchairIsReportedAndPushesNone) {
    const std::string idle = "<clip name='AnimIdle'/><clip name='AnimWalk'/>";
    // Three ways to be unusable: no wheelchair, no right side, and both sides without wheels. In
    // the second one StaffCast still gives the left wheels their picture, so the missing side
    // alone is what fails.
    const char* chairs[] = {
        "",
        "<clip name='Wheelchair'><clip name='Left'><clip name='Wheels'/></clip></clip>",
        "<clip name='Wheelchair'><clip name='Left'/><clip name='Right'/></clip>",
    };
    for (const char* chair : chairs) {
        SCOPED_TRACE(chair);
        StaffCast s(CharacterClip("Paramedic01", idle + chair) + PlainClip("Patient01"));
        auto paramedic = s.Paramedic();
        // The paramedic itself is still made; only its wheelchair is left out, with a single
        // report.
        ASSERT_NE(paramedic, nullptr);
        EXPECT_EQ(paramedic->GetWheelchair(), nullptr);
        ASSERT_EQ(s.Problems().size(), 1u) << s.world.level->TraceText();
        EXPECT_NE(s.Problems()[0].find("Paramedic01 has no usable \"Wheelchair\""), std::string::npos);
        // The pose and seat steps are skipped; the patient is not moved.
        auto patient = s.world.MakeCharacter("Patient01");
        // A spot well away from the paramedic's path, so that any push onto a seat would show in
        // x.
        patient->PlaceAt(500.0f, 500.0f);
        paramedic->SetPatient(patient);
        paramedic->SetCarryingPatient(true);
        paramedic->PlaceAtNode(s.world.NodeNamed("Floor00A"));
        paramedic->WalkTo(s.world.NodeNamed("Floor00Far"), {});
        s.world.level->RunFrames(3);
        EXPECT_FLOAT_EQ(patient->GetClip()->GetWorldPosition().x, 500.0f);
        // Not even the seated animation is started, although the paramedic was told to carry the
        // patient.
        EXPECT_EQ(patient->GetAnimationState(), kAnimNone);
    }
}

// The two doors and the curtain share one set of marks, as they are all sliding parts with an
// Image, an Open and a Close.
std::string SurgeryRoomClips() {
    const std::string door = "<clip name='Image'/><clip name='Open' transx='30'/><clip name='Close'/>";
    return "<clip name='SurgeryRoomHealth'><clip name='Health'/></clip>"
           "<clip name='SurgeryRoom'><clip name='LeftDoor'>" + door + "</clip><clip name='RightDoor'>" + door +
           "</clip><clip name='Curtain'>" + door +
           "</clip><clip name='Sign'/><clip name='ProgressBar'><clip name='Progress'>"
           "<clip name='Bar'/></clip><clip name='Icon'/></clip></clip>";
}

TEST(StaffTest, TheSurgeryLastsTheFirstDoctorsDuration) {
    const std::string rows = std::string(kRows) + "<struct name='SurgeryRoomCfg' Upgrades='300,(value=0.5)'/>";
    struct Case {
        bool doctor;
        bool surgeryRoom;
        int bought;
        float duration;
    };
    // The base is 8 s and the bought value of 0.5 makes it 4 s. In the last case the upgrade is
    // bought but no doctor is there to ask, so the room falls back to 8 s.
    const Case cases[] = {
        {true, false, -1, 8.0f},
        {true, true, -1, 8.0f},
        {true, true, 0, 4.0f},
        {false, true, 0, 8.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.doctor) + std::to_string(c.surgeryRoom) + std::to_string(c.bought));
        StaffCast s(c.doctor ? PlainClip("Doctor01") + PlainClip("Doctor02") : PlainClip("Visitor01"), rows,
                SurgeryRoomClips());
        auto& level = *s.world.level;
        // The level always makes its surgery room; a level without one:
        if (!c.surgeryRoom) level.surgeryRoom.reset();
        // A case without a surgery room must keep bought at -1, since the room's pointer is
        // followed here and would be null.
        if (c.bought >= 0) level.surgeryRoom->GetConfig()->SetCurrentIndex(c.bought);
        if (c.doctor) {
            for (const auto& doctor : level.doctors) EXPECT_FLOAT_EQ(doctor->GetSurgeryDuration(), c.duration);
        }
        if (level.surgeryRoom) {
            level.surgeryRoom->StartSurgery();
            EXPECT_FLOAT_EQ(level.surgeryRoom->GetSurgeryTime(), c.duration);
            // No frame has run since the start, so the time left is still the whole duration.
            EXPECT_FLOAT_EQ(level.surgeryRoom->GetTimeLeft(), c.duration);
        }
    }
}

TEST(StaffTest, AVisitorIsClaimedAtOnceOrNotAtAll) {
    StaffCast s(PlainClip("Visitor01") + PlainClip("Visitor02") + PlainClip("Visitor03"));
    auto& level = *s.world.level;
    ASSERT_EQ(level.visitors.size(), 3u);
    for (const auto& visitor : level.visitors) visitor->PlaceAtNode(s.world.NodeNamed("Floor00A"));
    // Reserved, free, walking: only the middle visitor can be claimed, so neither the first nor
    // the last in the list would do.
    level.visitors[0]->SetReserved(true);
    level.visitors[2]->WalkTo(s.world.NodeNamed("Floor00Far"), {});
    int calls = 0;
    std::shared_ptr<TMedvaleVisitor> claimed;
    auto call = [&](std::shared_ptr<TMedvaleVisitor> who) {
        ++calls;
        claimed = who;
        // The callback's false does not undo the claim: ClaimFreeVisitor still returns true and
        // the visitor stays reserved. Unlike the paramedic job above, the callback does not
        // reserve anyone; the level does.
        return false;
    };
    // An empty callback claims nobody, even though a visitor is free, so no one is left reserved
    // without a user.
    EXPECT_FALSE(level.ClaimFreeVisitor({}));
    EXPECT_FALSE(level.visitors[1]->IsReserved());
    EXPECT_TRUE(level.ClaimFreeVisitor(call));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(claimed, level.visitors[1]);
    EXPECT_TRUE(claimed->IsReserved());
    // Every visitor walking or reserved: false, and nothing is called.
    EXPECT_FALSE(level.ClaimFreeVisitor(call));
    EXPECT_EQ(calls, 1);
    // The level updates its visitors: the walker arrives and is free again.
    ASSERT_TRUE(level.RunUntil([&] { return !level.visitors[2]->IsWalking(); }, 300, "visitor walk"));
    EXPECT_TRUE(level.ClaimFreeVisitor(call));
    EXPECT_EQ(claimed, level.visitors[2]);
}

}  // namespace
