// The left button on a small ward: three waiting places at the reception,
// two paired rooms and a single one, an intruder's spot and two spots where
// a running patient stops, every character drawn with a real picture (the
// intruder's only half opaque), so presses pick what the player would pick.
// What a press takes first, the pointer paths of a dragged patient, a
// patient whose patience ends while dragged, two overlapping patients, the
// outline of the room a dragged patient is over, a first aid's marker that
// goes with its patient when she is wheeled off to a room (and keeps clear
// of the room), the markers of a character no longer drawn, and a press
// whose release was lost, made through the input manager.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/app/InputManager.h"
#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "framework/data/StringUtils.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/app/TApplication.h"
#include "game/app/Tutorial.h"
#include "game/characters/Intruder.h"
#include "game/characters/Nurse.h"
#include "game/characters/Patient.h"
#include "game/world/Item.h"
#include "game/world/ItemKinds.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Patience.h"
#include "game/world/Reception.h"
#include "game/world/Request.h"
#include "characters/CharacterTestSupport.h"
#include "level/LevelTestSupport.h"
#include "level/PlayingTestSupport.h"
#include "level/ScreenPlayer.h"
#include "world/BuildingTestSupport.h"

namespace {

using buildingtest::RoomClip;
using playingtest::kFrame;
using screenplayer::Box;

// Patients are 40 x 80, standing on their node at the middle of the
// bottom edge; in a room's bed 40 x 16, centred on the room's place.
std::string InputPatientClip(const std::string& name) {
    std::string text = "<clip name='" + name + "'><clip name='Health'>";
    for (int i = 1; i <= 5; ++i) text += "<clip name='Heart" + std::to_string(i) + "'><clip name='Icon'/></clip>";
    text += "</clip>";
    for (const char* animation : {"AnimIdle", "AnimReception", "AnimPick", "AnimWalk"})
        text += std::string("<Image name='") + animation + "' Path='IMAGE_TEST_PERSON'/>";
    return text + "<Image name='AnimRoom' Path='IMAGE_TEST_BED'/></clip>";
}


std::string Node(const std::string& name, const std::string& id, int x, int y, const std::string& neighbours) {
    return chartest::Node(name, static_cast<float>(x), static_cast<float>(y), neighbours, id);
}

// Rooms 1 and 2 (a pair) and 3 take [x, x + 100) x [300, 350).
std::string WardScene(const std::string& tutorialStep) {
    const std::string hub = "Floor00Chart";
    std::string nodes = Node(hub, "ChartDef", 100, 600,
                             "Floor00R1,Floor00R2,Floor00R3,Floor00Seat01Nurse,Floor00Seat02Nurse,Floor00Seat03Nurse,"
                             "Floor00Medic,Floor00A1,Floor00Door");
    nodes += Node("Floor00R1", "Room01Def", 150, 400, hub) + Node("Floor00R2", "Room02Def", 350, 400, hub) +
             Node("Floor00R3", "Room03Def", 550, 400, hub) + Node("Floor00Medic", "Paramedic", 50, 600, hub);
    const int seats[3][2] = {{700, 600}, {745, 605}, {710, 620}};
    for (int i = 0; i < 3; ++i) {
        const std::string seat = "Floor00Seat0" + std::to_string(i + 1);
        nodes += Node(seat, "Reception00Seat0" + std::to_string(i + 1), seats[i][0], seats[i][1], seat + "Nurse");
        nodes += Node(seat + "Nurse", seat + "Nurse", seats[i][0], seats[i][1] + 50, hub + "," + seat);
    }
    // The intruder comes in by the door and stands on its spot; a running
    // patient stops on the ADHD spots, one of them by the second place.
    nodes += Node("Floor00Door", "Entrance", 900, 700, hub + ",Floor00Spot") +
             Node("Floor00Spot", "Intruder", 760, 600, "Floor00Door") +
             Node("Floor00A1", "ADHD", 745, 605, hub + ",Floor00A2") + Node("Floor00A2", "ADHD", 745, 606, "Floor00A1");
    // A step for each action of the list ("Drop", "Drop2", ...), then one
    // that Next ends.
    std::string tutorial;
    if (!tutorialStep.empty()) {
        std::vector<std::string> actions;
        SplitString(tutorialStep, actions, ",", true);
        tutorial = "<clip name='Tutorial'>";
        for (size_t i = 0; i < actions.size(); ++i)
            tutorial += "<clip name='Drop" + (i ? std::to_string(i + 1) : std::string()) +
                        "'><clip name='Action'><clip name='" + actions[i] + "'/></clip></clip>";
        tutorial += "<clip name='After'><clip name='Next'/></clip></clip>"
                    "<clip name='NextClip'/><clip name='SkipClip'/>";
    }
    return "<scene><library>" + InputPatientClip("PatientTemplate") +
           "<clip name='RequestQueueTemplate'><Image name='Background' Path='IMAGE_TEST_MARKER'/>"
           "<Image name='Checked' Path='IMAGE_TEST_MARKER'/><Image name='Canceled' Path='IMAGE_TEST_MARKER'/></clip>"
           "<clip name='WaterSlpash'/></library><root><clip name='WaterSplash'/>" +
           RoomClip("Room01", "transx='100' transy='300'") + RoomClip("Room02", "transx='300' transy='300'") +
           RoomClip("Room03", "transx='500' transy='300'") +
           "<clip name='Room01Over'/><clip name='Room02Over'/><clip name='Room03Over'/>"
           "<clip name='Characters'><clip name='Nurse'><clip name='Cart'><clip name='Cart01'><clip name='Slots'>"
           "<clip name='Slot01'/></clip></clip></clip></clip>" +
           InputPatientClip("A") + InputPatientClip("B") + InputPatientClip("C") + InputPatientClip("Other") +
           "<clip name='IntruderOne'><Image name='AnimIdle' Path='IMAGE_TEST_HALF'/>"
           "<Image name='AnimWalk' Path='IMAGE_TEST_HALF'/></clip>"
           "</clip><clip name='DraggedPatient'/><clip name='RequestQueue'/>" +
           tutorial + "<graph name='Walk'>" + nodes +
           "</graph></root><variables>"
           "<struct name='CharacterNurseCfg' Speed='280'/>"
           "<struct name='Level00Cfg' Time='100' GoalPoints='500' ExpertPoints='900' Customers='500,PatientA'/>"
           "<struct name='PatientACfg' Template='PatientTemplate' ID='A' Requests='0,Medicine'/>"
           "<struct name='Room01Cfg' Clip='Room01' Pair='2' Width='100' Height='50'/>"
           "<struct name='Room02Cfg' Clip='Room02' Pair='1' Width='100' Height='50'/>"
           "<struct name='Room03Cfg' Clip='Room03' Width='100' Height='50'/>"
           "<struct name='TutorialNextButton' clip='NextClip'/><struct name='TutorialSkipButton' clip='SkipClip'/>"
           "</variables></scene>";
}

// The ward where a paramedic (at his speed) wheels a dropped patient to her
// room, the nurse at hers: the rooms' click areas are [x, x + 100) x
// [300, 450), room 3's bed stands 100 below its top, and the nurse's cart
// holds two items.
std::string WheelingWardScene(int nurseSpeed, int paramedicSpeed) {
    std::string scene = WardScene("");
    const std::string nurseRow = "<struct name='CharacterNurseCfg' Speed='280'/>";
    scene.replace(scene.find(nurseRow), nurseRow.size(),
                  "<struct name='CharacterNurseCfg' Speed='" + std::to_string(nurseSpeed) +
                      "'/><struct name='CharacterParamedicCfg' Speed='" + std::to_string(paramedicSpeed) + "'/>");
    const std::string chair = "<Image name='Wheels' Path='IMAGE_TEST_MARKER'/><clip name='Patient'/>";
    scene.replace(scene.find("<clip name='IntruderOne'>"), 0,
                  "<clip name='Paramedic01'><Image name='AnimIdle' Path='IMAGE_TEST_PERSON'/><clip name='Wheelchair'>"
                  "<clip name='Left'>" + chair + "</clip><clip name='Right'>" + chair + "</clip></clip></clip>");
    for (const char* room : {"Room01", "Room02", "Room03"})
        scene.replace(scene.find("</variables>"), 0,
                      std::string("<struct name='") + room + "Def' clip='" + room +
                          "' width='100' height='150' align='left' valign='top'/>");
    const std::string bed = "<clip name='Patient' transx='20' transy='30'/>";
    scene.replace(scene.find(bed, scene.find("<clip name='Room03'")), bed.size(),
                  "<clip name='Patient' transx='20' transy='100'/>");
    const std::string slot = "<clip name='Slot01'/>";
    scene.replace(scene.find(slot), slot.size(), slot + "<clip name='Slot02'/>");
    return scene;
}

class InputLevel : public playingtest::OpenLevel {
public:
    using TMedvaleImpl::draggedPatient;
    using TMedvaleImpl::heldAdhdPatient;
    using TMedvaleImpl::heldIntruder;
    using TMedvaleImpl::intruders;
    using TMedvaleImpl::paramedics;
    using TMedvaleImpl::playerActions;
    // Counts the nurse's refusals.
    void CancelAllActions() override {
        ++refusals;
        TMedvaleImpl::CancelAllActions();
    }
    int refusals = 0;
};

class LevelInputTest : public playingtest::PlayingFixture {
protected:
    void SetUp() override {
        PlayingFixture::SetUp();
        std::vector<uint32_t> half(40 * 80, 0x00000000u);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 20; ++x) half[static_cast<size_t>(y) * 40 + x] = 0xFF804020u;
        Write("person.tga", restest::Tga(40, 80, 0xFF2080C0u));
        Write("half.tga", restest::Tga(40, 80, 0, half));
        Write("marker.tga", restest::Tga(20, 10, 0xFF3060FFu));
        Write("bed.tga", restest::Tga(40, 16, 0xFF2080C0u));
        ASSERT_TRUE(Load("input.xml",
                         "<ResourceManifest><Resources id='InputTest'>"
                         "<Image id='IMAGE_TEST_PERSON' path='person.tga'/>"
                         "<Image id='IMAGE_TEST_HALF' path='half.tga'/>"
                         "<Image id='IMAGE_TEST_MARKER' path='marker.tga'/>"
                         "<Image id='IMAGE_TEST_BED' path='bed.tga'/>"
                         "</Resources></ResourceManifest>"))
            << rm->GetLastError();
        ASSERT_TRUE(rm->LoadGroup("InputTest"));
        zoomScope = std::make_unique<playingtest::ScopedZoom>();
        zoom = zoomScope->Get();
        zoom->SetPointerPosition(-50.0f, -50.0f);
    }
    void TearDown() override {
        ward.reset();
        zoom.reset();
        zoomScope.reset();
        PlayingFixture::TearDown();
    }

    void StartWard(const std::string& tutorialStep = "") { StartScene(WardScene(tutorialStep)); }
    void StartScene(const std::string& scene) {
        LoadScene(screen, scene);
        screen->CreateButtonsFromScene();
        ward = std::dynamic_pointer_cast<InputLevel>(TMedvaleImpl::Start(std::make_shared<InputLevel>(), screen));
        ASSERT_NE(ward, nullptr);
        ASSERT_EQ(ward->rooms.size(), 3u);
        ASSERT_EQ(ward->receptions.size(), 1u);
        for (int i = 0; i < 7 && ward->GetState() != EMedvaleState::Playing; ++i) ward->Update(kFrame);
        ASSERT_EQ(ward->GetState(), EMedvaleState::Playing);
    }
    std::shared_ptr<TMedvalePatient> MakePatient(const std::string& clipName) {
        auto row = std::dynamic_pointer_cast<TMedvalePatientConfig>(ward->GetConfig()->FindCustomerConfig("PatientA"));
        auto patient = CreateMedvalePatient(ward, screen->GetScene()->FindClip("_root.Characters." + clipName), row);
        if (patient) ward->patients.push_back(patient);
        return patient;
    }
    // A patient on the next free waiting place (1, 2, 3 in order).
    std::shared_ptr<TMedvalePatient> Waiting(const std::string& clipName) {
        std::shared_ptr<TMedvalePatient> patient = MakePatient(clipName);
        if (!patient) return nullptr;
        patient->SetReceptionSlot(ward->receptions[0]->TakeFreeSlot(patient));
        patient->SetState(kPatientAtReception);
        return patient;
    }
    std::shared_ptr<TMedvalePatient> InRoom(const std::string& clipName, int number) {
        std::shared_ptr<TMedvalePatient> patient = MakePatient(clipName);
        std::shared_ptr<TMedvaleRoom> room = ward->rooms.at(number);
        patient->AssignRoom(room);
        room->SetOccupant(patient);
        patient->SetState(kPatientInRoom);
        return patient;
    }
    Lark::LarkVector2 At(const std::shared_ptr<TCharacter>& character) const {
        return character->GetClip()->GetWorldPosition();
    }
    void Press(int x, int y) {
        ward->OnMouseMove(x, y);
        ward->OnMouseDown(x, y, 0);
    }
    void Release(int x, int y) { ward->OnMouseUp(x, y, 0); }
    // Presses on the waiting patient's head, gown and feet (where the
    // markers are found too), each moved off before the release: each
    // picks her up, and the queued tasks stay as they were.
    void ExpectPressesAllOverPickUp(const std::shared_ptr<TMedvalePatient>& patient) {
        std::vector<bool> cancelled;
        for (const PlayerAction& action : ward->playerActions) cancelled.push_back(action.cancelled);
        const Lark::LarkVector2 feet = At(patient);
        for (float up : {75.0f, 40.0f, 5.0f}) {
            SCOPED_TRACE(up);
            const int x = static_cast<int>(feet.x);
            const int y = static_cast<int>(feet.y - up);
            zoom->SetPointerPosition(static_cast<float>(x), static_cast<float>(y));
            Press(x, y);
            EXPECT_EQ(ward->draggedPatient, patient);
            ward->OnMouseMove(x + 5, y);
            Release(x + 5, y);
            std::vector<bool> now;
            for (const PlayerAction& action : ward->playerActions) now.push_back(action.cancelled);
            EXPECT_EQ(now, cancelled);
        }
        zoom->SetPointerPosition(-50.0f, -50.0f);
    }
    void Settle(float seconds) {
        for (float t = 0.0f; t < seconds; t += kFrame) ward->Update(kFrame);
    }

    std::shared_ptr<Lark::IZoomManager> zoom;
    std::unique_ptr<playingtest::ScopedZoom> zoomScope;
    std::shared_ptr<InputLevel> ward;
};

TEST_F(LevelInputTest, APressTakesAMarkerThenAnIntruderThenARunningPatientThenAWaitingOne) {
    StartWard();
    std::shared_ptr<TMedvalePatient> a = Waiting("A");
    std::shared_ptr<TMedvalePatient> b = Waiting("B");
    ASSERT_TRUE(a && b);
    // A click on A queues its first aid; the marker (its pictures 20 x 10
    // centred on its point) stands above A's head.
    Press(700, 560);
    Release(700, 560);
    ASSERT_EQ(ward->playerActions.size(), 1u);
    EXPECT_EQ(ward->playerActions.front().targetName, "PatientAtFloor00Seat01Nurse");
    const Lark::LarkVector2 marker = ward->playerActions.front().marker->GetWorldPosition();
    EXPECT_FLOAT_EQ(marker.x, 695.0f);
    EXPECT_FLOAT_EQ(marker.y, 508.0f);
    EXPECT_EQ(At(a), (Lark::LarkVector2{700.0f, 600.0f}));
    // The right button does nothing here.
    ward->OnMouseDown(730, 560, 1);
    ward->OnMouseUp(730, 560, 1);
    EXPECT_EQ(ward->draggedPatient, nullptr);

    // A's marker above her: toggled, A not taken.
    zoom->SetPointerPosition(700.0f, 512.0f);
    Press(700, 512);
    EXPECT_TRUE(ward->playerActions.front().cancelled);
    EXPECT_EQ(ward->draggedPatient, nullptr);
    Release(700, 512);
    zoom->SetPointerPosition(-50.0f, -50.0f);
    // A marker over B (a task on a bare point in B's middle, where no place
    // beside it is clear of her): a press there toggles it, B not taken.
    const Lark::LarkVector2 inB{745.0f, 560.0f};
    ward->QueueAction("IntruderAtFloor00Spot", {}, &inB);
    ASSERT_EQ(ward->playerActions.size(), 2u);
    const Lark::LarkVector2 overB = ward->playerActions.back().marker->GetWorldPosition();
    const int onMarkerX = static_cast<int>(overB.x) + 3;
    const int onMarkerY = static_cast<int>(overB.y) + 3;
    ward->OnMouseMove(onMarkerX, onMarkerY);
    ASSERT_TRUE(b->IsPickable());
    // (markers are found at the zoom manager's last point)
    zoom->SetPointerPosition(static_cast<float>(onMarkerX), static_cast<float>(onMarkerY));
    ward->OnMouseDown(onMarkerX, onMarkerY, 0);
    EXPECT_TRUE(ward->playerActions.back().cancelled);
    EXPECT_EQ(ward->draggedPatient, nullptr);
    Release(onMarkerX, onMarkerY);
    zoom->SetPointerPosition(-50.0f, -50.0f);

    // The intruder on its spot: its opaque half over B is taken before B;
    // its transparent half lets B be picked up.
    std::shared_ptr<TMedvaleIntruder> intruder = ward->intruders.at(0);
    intruder->Update(30.0f);
    for (int i = 0; i < 200 && (intruder->IsWalking() || !intruder->GetTarget()); ++i) intruder->Update(0.1f);
    ASSERT_NE(intruder->GetTarget(), nullptr);
    ASSERT_FALSE(intruder->IsWalking());
    Press(750, 570);
    EXPECT_EQ(ward->heldIntruder, intruder);
    EXPECT_TRUE(intruder->IsCaught());
    EXPECT_EQ(ward->draggedPatient, nullptr);
    Release(750, 570);
    EXPECT_EQ(ward->heldIntruder, nullptr);
    ASSERT_EQ(ward->playerActions.size(), 3u);
    EXPECT_EQ(ward->playerActions.back().targetName, "IntruderAtFloor00Spot");
    Press(762, 570);
    EXPECT_EQ(ward->heldIntruder, nullptr);
    EXPECT_EQ(ward->draggedPatient, b);
    Release(762, 570);
    EXPECT_EQ(ward->draggedPatient, nullptr);

    // A running patient stopped by B is taken before B.
    std::shared_ptr<TMedvalePatient> runner = InRoom("C", 2);
    runner->SetState(kPatientWandering);
    for (int i = 0; i < 60 * 20 && (runner->IsWalking() || !runner->GetGrabLink()); ++i) runner->Update(kFrame);
    ASSERT_NE(runner->GetGrabLink(), nullptr);
    // (below the intruder's feet, on the runner and on B)
    ASSERT_TRUE(runner->HitTest(762, 602) && b->HitTest(762, 602) && !intruder->HitTest(762, 602));
    Press(762, 602);
    EXPECT_EQ(ward->heldAdhdPatient, runner);
    EXPECT_TRUE(runner->IsHeldByPointer());
    EXPECT_EQ(ward->draggedPatient, nullptr);
    Release(762, 602);
    EXPECT_EQ(ward->heldAdhdPatient, nullptr);
    EXPECT_EQ(ward->playerActions.back().targetName, "AdhdAt" + runner->GetGrabLink()->name);
}

TEST_F(LevelInputTest, PointerPathsOfADraggedPatient) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> moves;  // after the press at (700, 560)
        int occupied;                           // a room with a patient, 0 for none
        bool splash;                            // room 3 shows a water splash
        std::string tutorialStep;
        int room;        // the room the patient ends in, 0 when back at the reception
        bool held;       // still held after the release
        size_t actions;  // queued actions
    };
    const Case cases[] = {
        {"no move: first aid", {}, 0, false, "", 0, false, 1},
        {"1.5 px: still held", {{701, 561}}, 0, false, "", 0, true, 0},
        {"3 px, then over free room 3", {{703, 560}, {550, 320}}, 0, false, "", 3, false, 0},
        {"over occupied room 3", {{703, 560}, {550, 320}}, 3, false, "", 0, false, 0},
        {"over splashed room 3", {{703, 560}, {550, 320}}, 0, true, "", 0, false, 0},
        {"over occupied room 1 of the pair", {{703, 560}, {150, 320}}, 1, false, "", 2, false, 0},
        {"tutorial asks for room 3, dropped on room 1", {{703, 560}, {150, 320}}, 0, false, "PatientToRoom03Def", 0,
         false, 0},
        {"tutorial asks for room 3, dropped on it", {{703, 560}, {550, 320}}, 0, false, "PatientToRoom03Def", 3,
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartWard(c.tutorialStep);
        if (!c.tutorialStep.empty()) {
            ASSERT_TRUE(ward->tutorial && ward->tutorial->HasCurrentStep());
        }
        if (c.occupied) InRoom("Other", c.occupied);
        if (c.splash) ward->rooms.at(3)->ShowWaterSplash();
        ASSERT_EQ(ward->rooms.at(3)->HasWaterSplash(), c.splash);
        std::shared_ptr<TMedvalePatient> a = Waiting("A");
        ASSERT_NE(a, nullptr);
        Lark::ClipPtr characters = screen->GetScene()->FindClip("_root.Characters");
        Lark::ClipPtr layer = screen->GetScene()->FindClip("_root.DraggedPatient");
        Press(700, 560);
        ASSERT_EQ(ward->draggedPatient, a);
        EXPECT_EQ(a->GetClip()->GetParent(), layer);
        EXPECT_TRUE(a->IsSelected());
        for (const auto& [x, y] : c.moves) ward->OnMouseMove(x, y);
        if (!c.moves.empty() && c.moves.back().first < 600) {
            // Over the ward the free rooms open their doors.
            EXPECT_EQ(At(a), (Lark::LarkVector2{static_cast<float>(c.moves.back().first),
                                                static_cast<float>(c.moves.back().second) + 40.0f}));
            ward->Update(kFrame);
            for (const auto& [number, room] : ward->rooms)
                EXPECT_EQ(room->IsAnyDoorOpening(), !room->GetOccupant() && !room->HasWaterSplash()) << number;
        }
        const auto [x, y] = c.moves.empty() ? std::pair<int, int>{700, 560} : c.moves.back();
        Release(x, y);
        EXPECT_EQ(ward->playerActions.size(), c.actions);
        if (c.held) {
            EXPECT_EQ(ward->draggedPatient, a);
            EXPECT_EQ(a->GetClip()->GetParent(), layer);
            // It follows the pointer until the next release over a room.
            ward->OnMouseMove(550, 320);
            Release(550, 320);
            EXPECT_EQ(a->GetRoom(), ward->rooms.at(3));
            ward.reset();
            continue;
        }
        EXPECT_EQ(ward->draggedPatient, nullptr);
        EXPECT_FALSE(a->IsSelected());
        EXPECT_EQ(a->GetClip()->GetParent(), characters);
        if (c.room) {
            EXPECT_EQ(a->GetRoom(), ward->rooms.at(c.room));
            EXPECT_EQ(ward->rooms.at(c.room)->GetOccupant(), a);
            if (!c.tutorialStep.empty()) {
                EXPECT_FALSE(ward->tutorial->GetSteps().front()->clip->IsVisible());
            }
        } else {
            EXPECT_EQ(a->GetRoom(), nullptr);
            EXPECT_EQ(At(a), (Lark::LarkVector2{700.0f, 600.0f}));
            EXPECT_EQ(a->GetState(), kPatientAtReception);
            // Back at its place it can be picked again, and the doors close.
            Settle(2.0f);
            EXPECT_EQ(At(a), (Lark::LarkVector2{700.0f, 600.0f}));
            for (const auto& [number, room] : ward->rooms) EXPECT_TRUE(room->AreDoorsClosed()) << number;
        }
        ward.reset();
    }
}

TEST_F(LevelInputTest, TheRoomUnderThePointerIsOutlinedAndADraggedPatientLightsUpItsPair) {
    StartWard();
    std::shared_ptr<TMedvalePatient> a = Waiting("A");
    ASSERT_NE(a, nullptr);
    auto outlined = [this](int room) {
        return screen->GetScene()->FindClip("_root.Room0" + std::to_string(room) + "Over")->IsVisible();
    };
    auto pointAt = [this](int x, int y) {
        zoom->SetPointerPosition(static_cast<float>(x), static_cast<float>(y));
        ward->OnMouseMove(x, y);
        ward->Update(kFrame);
    };
    // The bare pointer outlines the room it is over, and lights up nothing.
    pointAt(550, 320);
    EXPECT_TRUE(outlined(3));
    EXPECT_FALSE(ward->rooms.at(3)->IsHighlighted());
    pointAt(700, 560);
    EXPECT_FALSE(outlined(3));
    // A patient carried over room 1 outlines only it, and lights up room 1
    // and its pair, room 2.
    Press(700, 560);
    ASSERT_EQ(ward->draggedPatient, a);
    pointAt(703, 560);
    pointAt(150, 320);
    EXPECT_TRUE(outlined(1));
    EXPECT_TRUE(ward->rooms.at(1)->IsHighlighted());
    EXPECT_TRUE(ward->rooms.at(2)->IsHighlighted());
    EXPECT_FALSE(outlined(2));
    EXPECT_FALSE(outlined(3));
    EXPECT_FALSE(ward->rooms.at(3)->IsHighlighted());
    // Dropped: the rooms light up no more; the one under the pointer stays
    // outlined until the pointer leaves it.
    Release(150, 320);
    pointAt(150, 320);
    EXPECT_FALSE(ward->rooms.at(1)->IsHighlighted());
    EXPECT_FALSE(ward->rooms.at(2)->IsHighlighted());
    EXPECT_TRUE(outlined(1));
    pointAt(700, 560);
    EXPECT_FALSE(outlined(1));
}

// The tutorial holds the intruder outside until its step calls him in; that
// step ends once he stands still, and he stays on his spot through the
// next, whose action is his: a click on him queues the nurse's errand,
// which ends the step when she reaches him. Sent out, he stays outside
// until the tutorial is over.
TEST_F(LevelInputTest, TheTutorialCallsTheIntruderInOnItsStepAndEndsTheNextWhenTheNurseSendsHimOut) {
    StartWard("ChartDef,IntruderStands,IntruderAt");
    std::shared_ptr<TMedvaleIntruder> intruder = ward->intruders.at(0);
    ASSERT_EQ(ward->tutorial->GetCurrentStepName(), "ChartDef");
    Settle(40.0f);
    EXPECT_EQ(intruder->GetTarget(), nullptr);
    EXPECT_FALSE(intruder->IsWalking());

    ward->tutorial->HideAndAdvance();
    ASSERT_EQ(ward->tutorial->GetCurrentStepName(), "IntruderStands");
    Settle(0.1f);
    EXPECT_TRUE(intruder->IsWalking());
    for (int i = 0; i < 60 * 10 && ward->tutorial->GetCurrentIndex() == 1; ++i) ward->Update(kFrame);
    ASSERT_EQ(ward->tutorial->GetCurrentStepName(), "IntruderAt");
    EXPECT_FALSE(intruder->IsWalking());
    ASSERT_NE(intruder->GetTarget(), nullptr);
    Settle(40.0f);
    EXPECT_FALSE(intruder->IsWalking());
    EXPECT_EQ(ward->tutorial->GetCurrentStepName(), "IntruderAt");

    // A room is not the step's target; the intruder is (his opaque half).
    ward->QueueAction("Room01Def", {}, nullptr);
    EXPECT_TRUE(ward->playerActions.empty());
    Press(750, 570);
    Release(750, 570);
    ASSERT_EQ(ward->playerActions.size(), 1u);
    for (int i = 0; i < 60 * 20 && !ward->playerActions.empty(); ++i) ward->Update(kFrame);
    EXPECT_TRUE(ward->playerActions.empty());
    EXPECT_EQ(ward->tutorial->GetCurrentIndex(), 3);
    EXPECT_EQ(intruder->GetTarget(), nullptr);
    Settle(40.0f);
    EXPECT_EQ(intruder->GetTarget(), nullptr);

    // Over, the tutorial lets him come again after his wait.
    ward->tutorial->Skip();
    Settle(30.0f);
    EXPECT_NE(intruder->GetTarget(), nullptr);
}

// A patient coming into its room ends a shown tutorial step whose name
// begins with "PatientTo" (whichever room it names); another step, or one
// already hidden, stays.
TEST_F(LevelInputTest, APatientEnteringItsRoomEndsOnlyAShownPatientToStep) {
    struct Case {
        const char* step;
        bool hidden;
        int stepAfter;
    };
    const Case cases[] = {
        {"PatientToRoom03Def", false, 1}, {"PatientToRoom01Def", false, 1}, {"PatientAtRoom03Def", false, 0},
        {"ChartDef", false, 0},           {"PatientToRoom03Def", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + (c.hidden ? " hidden" : ""));
        StartWard(c.step);
        ASSERT_TRUE(ward->tutorial && ward->tutorial->HasCurrentStep());
        ASSERT_EQ(ward->tutorial->GetCurrentIndex(), 0);
        if (c.hidden) ward->tutorial->HideAll();
        std::shared_ptr<TMedvalePatient> a = InRoom("A", 3);
        a->EnterRoom(nullptr, nullptr);
        EXPECT_EQ(ward->tutorial->GetCurrentIndex(), c.stepAfter);
        EXPECT_EQ(ward->tutorial->IsCurrentStepHidden(), c.hidden);
        ward.reset();
    }
}

TEST_F(LevelInputTest, APatientWhosePatienceEndsWhileDraggedGoesBackOnTheNextMove) {
    StartWard();
    std::shared_ptr<TMedvalePatient> a = Waiting("A");
    Press(700, 560);
    ward->OnMouseMove(600, 500);
    ASSERT_EQ(ward->draggedPatient, a);
    a->SetState(kPatientLeaving);
    ward->OnMouseMove(550, 320);
    EXPECT_EQ(ward->draggedPatient, nullptr);
    EXPECT_FALSE(a->IsSelected());
    EXPECT_EQ(a->GetClip()->GetParent(), screen->GetScene()->FindClip("_root.Characters"));
    EXPECT_EQ(a->GetRoom(), nullptr);
    // The release finds nothing to drop.
    Release(550, 320);
    EXPECT_EQ(ward->rooms.at(3)->GetOccupant(), nullptr);
}

// A waiting patient's first aid is queued; before the nurse (a slow one)
// comes, the patient is dropped on a room and a paramedic wheels her off to
// it, and the next patient waits on her place. The first aid's marker goes
// with the patient it is for: it stands by her room, clear of every room's
// click area, and none stands by the newcomer. A click on her room, where
// she lies and next to her marker, queues the room's task; a press anywhere
// on the newcomer picks her up; the first aid stays as it was.
TEST_F(LevelInputTest, ATasksMarkerGoesWithItsPatientAndNoneStandsOnTheNextOnHerPlace) {
    StartScene(WheelingWardScene(5, 400));
    ASSERT_EQ(ward->paramedics.size(), 1u);
    std::shared_ptr<TMedvalePatient> a = Waiting("A");
    ASSERT_NE(a, nullptr);
    Press(700, 560);
    Release(700, 560);
    ASSERT_EQ(ward->playerActions.size(), 1u);
    const PlayerAction& firstAid = ward->playerActions.front();
    // Picked up and dropped on room 3; while she hangs over it, her marker
    // stays above her head.
    Press(700, 590);
    ward->OnMouseMove(703, 590);
    ward->OnMouseMove(550, 420);
    ward->Update(kFrame);
    const Lark::LarkVector2 held = At(a);
    const Lark::LarkVector2 over = firstAid.marker->GetWorldPosition();
    EXPECT_FLOAT_EQ(over.x + 5.0f, held.x);
    EXPECT_LE(over.y + 10.0f, held.y - 80.0f);
    EXPECT_GE(over.y + 10.0f, held.y - 84.0f);
    ward->OnMouseMove(550, 320);
    Release(550, 320);
    ASSERT_EQ(a->GetRoom(), ward->rooms.at(3));
    for (int i = 0; i < 60 * 20 && a->GetState() != kPatientInRoom; ++i) ward->Update(kFrame);
    ASSERT_EQ(a->GetState(), kPatientInRoom);
    ASSERT_EQ(ward->playerActions.size(), 1u);
    std::shared_ptr<TMedvalePatient> b = Waiting("B");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(At(b), (Lark::LarkVector2{700.0f, 600.0f}));
    ward->Update(kFrame);

    // The marker's pictures (20 x 10, centred on its point) and its click
    // area (20 x 10 from its point); the rooms' click areas; the newcomer's
    // figure.
    ASSERT_TRUE(firstAid.marker->IsVisible());
    const Lark::LarkVector2 at = firstAid.marker->GetWorldPosition();
    const Box marker{at.x - 10.0f, at.y - 5.0f, 30.0f, 15.0f};
    const auto roomArea = [](int number) {
        return Box{100.0f + 200.0f * static_cast<float>(number - 1), 300.0f, 100.0f, 150.0f};
    };
    for (int number = 1; number <= 3; ++number) EXPECT_GE(marker.GapTo(roomArea(number)), 8.0f) << number;
    EXPECT_LE(marker.GapTo(roomArea(3)), 16.0f) << at.x << "," << at.y;
    EXPECT_GT(marker.GapTo(Box{680.0f, 520.0f, 40.0f, 80.0f}), 40.0f) << at.x << "," << at.y;

    // Clicks on room 3, through the screen's widgets as the window's input
    // reaches them: where she lies, and the room's point next to the marker.
    std::shared_ptr<Lark::WidgetManager> widgets = app->GetWidgetManager();
    widgets->AddWidget(screen.get());
    screenplayer::Hand hand(widgets);
    const Lark::LarkVector2 lying = At(a);
    ASSERT_TRUE(roomArea(3).Contains(lying.x, lying.y));
    const Box area = roomArea(3);
    const float nextX = std::clamp(at.x + 5.0f, area.x + 1.0f, area.x + area.w - 1.0f);
    const float nextY = std::clamp(at.y + 2.5f, area.y + 1.0f, area.y + area.h - 1.0f);
    for (const Lark::LarkVector2& point : {lying, Lark::LarkVector2{nextX, nextY}}) hand.Click(point.x, point.y);
    widgets->RemoveWidget(screen.get());
    ASSERT_EQ(ward->playerActions.size(), 3u);
    EXPECT_EQ(ward->playerActions[1].targetName, "Room03Def");
    EXPECT_EQ(ward->playerActions[2].targetName, "Room03Def");
    EXPECT_FALSE(ward->playerActions.front().cancelled);

    ExpectPressesAllOverPickUp(b);
}

// A waiting patient with three hearts gets her first aid queued by a click,
// and the nurse, by room 1, carries a kit and the medicine her room will ask
// for; she sets out for the patient's place, her way passing the chart. On
// her first edge, either the patient is dropped on room 3, where a slow
// paramedic wheels her, and the room's task is queued: the nurse turns at
// her next node (the chart) for the room, never going to the reception
// place the patient has left, waits there until she lies there and hands
// her the kit there, then serves the room. Or, after the task of the room
// where another patient lies was queued, the patient runs out of patience
// and leaves the ward: the first aid ends with its marker, the nurse stops
// at her next node (the chart) and goes on to the room, whose task is
// served. Nobody is refused. The patient is clicked and dragged through the
// level's mouse input, the room clicked through the screen's widgets.
TEST_F(LevelInputTest, APatientsFirstAidGoesWhereSheGoesAndTheTasksAfterItAreServed) {
    struct Case {
        const char* what;
        bool wheeled;  // else she leaves
    };
    for (const Case& c : {Case{"wheeled to her room", true}, Case{"leaving the ward", false}}) {
        SCOPED_TRACE(c.what);
        StartScene(WheelingWardScene(280, 40));
        std::shared_ptr<Lark::WidgetManager> widgets = app->GetWidgetManager();
        widgets->AddWidget(screen.get());
        screenplayer::Hand hand(widgets);
        std::shared_ptr<TMedvalePatient> a = Waiting("A");
        ASSERT_NE(a, nullptr);
        a->GetPatience()->SetHeartsQuietly(3);
        std::shared_ptr<TMedvalePatient> lying = c.wheeled ? a : InRoom("B", 3);
        if (!c.wheeled) lying->RaiseNextRequest();
        ASSERT_TRUE(ward->nurse->PickUpItem(ItemId::FirstAidKit));
        ASSERT_TRUE(ward->nurse->PickUpItem(ItemId::Medicine));
        ward->nurse->PlaceAtNode(ward->FindGraphNodeById("Room01Def"));

        Press(700, 560);
        Release(700, 560);
        ASSERT_EQ(ward->playerActions.size(), 1u);
        const Lark::ClipPtr firstAidMarker = ward->playerActions.front().marker;
        // The nodes of her way she reaches (a frame's walk ends on a node it
        // reaches), each once in a row: the chart, the place and the room.
        std::vector<std::string> reached;
        const auto noteReached = [&] {
            for (const char* id : {"ChartDef", "Floor00Seat01Nurse", "Room03Def"}) {
                const std::shared_ptr<Lark::TGraphNode> node = ward->FindGraphNodeById(id);
                ASSERT_TRUE(node) << id;
                if (At(ward->nurse) == Lark::LarkVector2{node->x, node->y} &&
                    (reached.empty() || reached.back() != node->name))
                    reached.push_back(node->name);
            }
        };
        // On her way to the place, short of the chart.
        Settle(0.3f);
        ASSERT_TRUE(ward->nurse->IsWalking());
        ASSERT_EQ(ward->nurse->GetCurrentNode()->name, "Floor00Chart");
        if (c.wheeled) {
            Press(700, 590);
            ward->OnMouseMove(703, 590);
            ward->OnMouseMove(550, 320);
            Release(550, 320);
            ASSERT_EQ(a->GetRoom(), ward->rooms.at(3));
        }
        hand.Click(520.0f, 310.0f);
        ASSERT_EQ(ward->playerActions.size(), 2u);
        EXPECT_EQ(ward->playerActions.back().targetName, "Room03Def");
        if (!c.wheeled) {
            a->GetPatience()->SetHeartsQuietly(0);
            a->SetState(kPatientLeaving);
            ward->Update(kFrame);
            ASSERT_EQ(ward->playerActions.size(), 1u);
            EXPECT_EQ(ward->playerActions.front().targetName, "Room03Def");
            EXPECT_FALSE(ward->playerActions.front().cancelled);
            EXPECT_EQ(firstAidMarker->GetParent(), nullptr);
        }

        // Where the nurse stands when the kit leaves her cart, and the
        // room's request for the medicine.
        std::string firstAidAt;
        std::shared_ptr<TRequest> medicine;
        for (int i = 0; i < 60 * 60 && (!ward->playerActions.empty() || ward->nurse->IsWalking()); ++i) {
            ward->Update(kFrame);
            noteReached();
            const std::shared_ptr<Lark::TGraphNode> at = ward->nurse->GetCurrentNode();
            if (firstAidAt.empty() && !ward->nurse->HasItem(ItemId::FirstAidKit)) {
                firstAidAt = at ? at->name : "?";
                EXPECT_EQ(a->GetPatience()->GetHearts(), 4);
            }
            const std::shared_ptr<TRequest>& asked = lying->GetCurrentRequest();
            if (!medicine && asked && asked->GetItem() && asked->GetItem()->GetItemId() == ItemId::Medicine)
                medicine = asked;
        }
        EXPECT_TRUE(ward->playerActions.empty());
        EXPECT_EQ(ward->refusals, 0);
        EXPECT_TRUE(medicine && medicine->GetState() == kRequestCompleted) << "the room's task served";
        EXPECT_FALSE(ward->nurse->HasItem(ItemId::Medicine));
        EXPECT_EQ(firstAidAt, c.wheeled ? "Floor00R3" : "");
        EXPECT_EQ(reached, (std::vector<std::string>{"Floor00Chart", "Floor00R3"}));
        widgets->RemoveWidget(screen.get());
        ward.reset();
    }
}

// While the character whose task it is is not drawn (riding in a hidden
// cabin, or taken out of the scene) its markers stay where they stood,
// however its clip moves, and keep clear of whoever comes to stand on its
// place: a press anywhere on the newcomer picks her up and leaves the task
// as it was.
TEST_F(LevelInputTest, TheMarkersOfACharacterNotDrawnStayPutClearOfWhoeverStandsThere) {
    struct Case {
        const char* what;
        bool outOfTheScene;
    };
    for (const Case& c : {Case{"in a hidden cabin", false}, Case{"out of the scene", true}}) {
        SCOPED_TRACE(c.what);
        std::string scene = WardScene("");
        scene.replace(scene.find("<clip name='DraggedPatient'/>"), 0, "<clip name='Cabin' visible='0'/>");
        StartScene(scene);
        std::shared_ptr<TMedvalePatient> a = Waiting("A");
        ASSERT_NE(a, nullptr);
        Press(700, 560);
        Release(700, 560);
        ASSERT_EQ(ward->playerActions.size(), 1u);
        const Lark::ClipPtr marker = ward->playerActions.front().marker;
        const Lark::LarkVector2 stood = marker->GetWorldPosition();

        Lark::ClipPtr figure = a->GetClip();
        figure->GetParent()->RemoveChild(figure);
        if (!c.outOfTheScene) screen->GetScene()->FindClip("_root.Cabin")->AddChild(figure);
        a->PlaceAt(300.0f, 150.0f);
        ward->Update(kFrame);
        EXPECT_EQ(marker->GetWorldPosition(), stood);

        // The next patient on her place.
        std::shared_ptr<TMedvalePatient> b = Waiting("B");
        ASSERT_NE(b, nullptr);
        b->PlaceAt(700.0f, 600.0f);
        ward->Update(kFrame);
        const Lark::LarkVector2 at = marker->GetWorldPosition();
        const Box pictures{at.x - 10.0f, at.y - 5.0f, 30.0f, 15.0f};
        const Box newcomer{680.0f, 520.0f, 40.0f, 80.0f};
        EXPECT_GE(pictures.GapTo(newcomer), 8.0f) << at.x << "," << at.y;
        EXPECT_LE(pictures.GapTo(newcomer), 16.0f) << at.x << "," << at.y;
        ExpectPressesAllOverPickUp(b);
        ward.reset();
    }
}

// A waiting patient's figure is what is drawn of her: her pictures for the
// wheelchair and the bed, hidden while she waits, reach 56 px to her right,
// towards the patient on the next place, and count for nothing. Her first
// aid's marker stands above the middle of her head, clear of her neighbour.
TEST_F(LevelInputTest, AWaitingPatientsHiddenPicturesAreNoPartOfHerFigure) {
    std::string scene = WardScene("");
    const std::string a = "<clip name='A'>";
    scene.replace(scene.find(a) + a.size(), 0,
                  "<clip name='AnimWheelchair' visible='0'><Image name='Picture' Path='IMAGE_TEST_PERSON' "
                  "transx='56'/></clip><clip name='AnimBed' visible='0'><Image name='Picture' "
                  "Path='IMAGE_TEST_BED' transx='56' transy='-40'/></clip>");
    StartScene(scene);
    std::shared_ptr<TMedvalePatient> patient = Waiting("A");
    std::shared_ptr<TMedvalePatient> neighbour = Waiting("B");
    ASSERT_TRUE(patient && neighbour);
    Press(700, 560);
    Release(700, 560);
    ASSERT_EQ(ward->playerActions.size(), 1u);
    // Its pictures (20 x 10) centred on its point, 5 px left of its click
    // area's middle: above her head, centred on it.
    const Lark::LarkVector2 marker = ward->playerActions.front().marker->GetWorldPosition();
    EXPECT_FLOAT_EQ(marker.x, 695.0f);
    EXPECT_FLOAT_EQ(marker.y, 508.0f);
    const Box pictures{marker.x - 10.0f, marker.y - 5.0f, 20.0f, 10.0f};
    EXPECT_GE(pictures.GapTo(Box{725.0f, 525.0f, 40.0f, 80.0f}), 8.0f);
}

// The level's screen with no scene of its own, hosting the ward for its
// input: the widget manager's press, drag, release and cancelled press
// reach the ward through it.
class WardInputScreen : public leveltest::TestLevelScreen {
public:
    bool Load() override { return true; }
};

// Through the input manager, its widget-manager listener and the level's
// screen. A press takes hold of a waiting patient (dragged toward free room
// 3, or held still), the intruder or a running patient; its release acts
// (the room booked, a task queued), but a release that was lost acts
// nothing: the next press, a click on the first waiting patient's place
// made with no motion before it (so the pointer was last seen where the
// held press left it), ends the old press with nothing queued and no room
// booked, the patient back where she waited, and then acts itself (her
// first aid).
TEST_F(LevelInputTest, APressWhoseReleaseWasLostActsNothingOnTheWard) {
    enum class Hold { DraggedPatient, StillPatient, Intruder, Runner };
    struct Case {
        const char* what;
        Hold hold;
        bool released;
        int room;                         // the room A ends in, 0 when she waits at her place
        std::vector<std::string> queued;  // the queued tasks' kinds ("Patient" for A's first aid)
    };
    const Case cases[] = {
        {"a patient dragged over a free room, released", Hold::DraggedPatient, true, 3, {}},
        {"a patient dragged over a free room, release lost", Hold::DraggedPatient, false, 0, {"Patient"}},
        {"a patient pressed without moving, released", Hold::StillPatient, true, 0, {"Patient", "Patient"}},
        {"a patient pressed without moving, release lost", Hold::StillPatient, false, 0, {"Patient"}},
        {"the intruder, released", Hold::Intruder, true, 0, {"Intruder", "Patient"}},
        {"the intruder, release lost", Hold::Intruder, false, 0, {"Patient"}},
        {"a running patient, released", Hold::Runner, true, 0, {"Adhd", "Patient"}},
        {"a running patient, release lost", Hold::Runner, false, 0, {"Patient"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartWard();
        std::shared_ptr<TMedvalePatient> a = Waiting("A");
        ASSERT_NE(a, nullptr);
        // Where the press is made, and the moves made with the button held.
        std::pair<int, int> press{700, 560};
        std::vector<std::pair<int, int>> moves;
        if (c.hold == Hold::DraggedPatient) moves = {{703, 560}, {550, 320}};
        if (c.hold == Hold::Intruder) {
            std::shared_ptr<TMedvaleIntruder> intruder = ward->intruders.at(0);
            intruder->Update(30.0f);
            for (int i = 0; i < 200 && (intruder->IsWalking() || !intruder->GetTarget()); ++i) intruder->Update(0.1f);
            ASSERT_TRUE(intruder->GetTarget() && !intruder->IsWalking());
            press = {750, 570};
        }
        if (c.hold == Hold::Runner) {
            std::shared_ptr<TMedvalePatient> runner = InRoom("C", 2);
            runner->SetState(kPatientWandering);
            for (int i = 0; i < 60 * 20 && (runner->IsWalking() || !runner->GetGrabLink()); ++i)
                runner->Update(kFrame);
            ASSERT_TRUE(runner->GetGrabLink() && runner->HitTest(762, 602));
            press = {762, 602};
        }

        auto host = OpenScreen<WardInputScreen>();
        host->SetLevel(ward);
        host->Resize(0, 0, 1024, 768);
        widgets->SetScreenArea(Lark::IntRect(0, 0, 1024, 768), Lark::IntRect(0, 0, 1024, 768));
        auto input = std::make_shared<Lark::InputManager>();
        input->Init(input, true, false);
        input->AddListener(std::make_shared<Lark::WidgManInputListener>(widgets));

        const auto f = [](int v) { return static_cast<float>(v); };
        input->MouseMove(f(press.first), f(press.second));
        input->MouseDown(f(press.first), f(press.second), 1);
        switch (c.hold) {
        case Hold::DraggedPatient:
        case Hold::StillPatient: ASSERT_EQ(ward->draggedPatient, a); break;
        case Hold::Intruder: ASSERT_NE(ward->heldIntruder, nullptr); break;
        case Hold::Runner: ASSERT_NE(ward->heldAdhdPatient, nullptr); break;
        }
        for (const auto& [x, y] : moves) input->MouseMove(f(x), f(y));
        const std::pair<int, int> last = moves.empty() ? press : moves.back();
        if (c.released) input->MouseUp(f(last.first), f(last.second), 1);
        // The click on A's place.
        input->MouseDown(700.0f, 560.0f, 1);
        input->MouseUp(700.0f, 560.0f, 1);

        EXPECT_EQ(ward->draggedPatient, nullptr);
        EXPECT_EQ(ward->heldIntruder, nullptr);
        EXPECT_EQ(ward->heldAdhdPatient, nullptr);
        std::vector<std::string> queued;
        for (const PlayerAction& action : ward->playerActions)
            queued.push_back(action.targetName.substr(0, action.targetName.find("At")));
        EXPECT_EQ(queued, c.queued);
        if (c.room) {
            EXPECT_EQ(a->GetRoom(), ward->rooms.at(c.room));
        } else {
            EXPECT_EQ(a->GetRoom(), nullptr);
            EXPECT_EQ(ward->rooms.at(3)->GetOccupant(), nullptr);
            EXPECT_FALSE(a->IsSelected());
            EXPECT_EQ(a->GetClip()->GetParent(), screen->GetScene()->FindClip("_root.Characters"));
            EXPECT_EQ(At(a), (Lark::LarkVector2{700.0f, 600.0f}));
            EXPECT_EQ(a->GetState(), kPatientAtReception);
        }
        widgets->RemoveWidget(host.get());
        ward.reset();
    }
}

TEST_F(LevelInputTest, OfTwoOverlappingWaitingPatientsTheHigherOneIsPickable) {
    StartWard();
    std::shared_ptr<TMedvalePatient> a = Waiting("A");  // stands at y 600
    std::shared_ptr<TMedvalePatient> b = Waiting("B");
    std::shared_ptr<TMedvalePatient> c = Waiting("C");  // stands at y 620
    ASSERT_TRUE(a->HitTest(705, 580) && c->HitTest(705, 580));
    ward->OnMouseMove(705, 580);
    EXPECT_TRUE(a->IsPickable());
    EXPECT_FALSE(b->IsPickable());
    EXPECT_FALSE(c->IsPickable());
    ward->OnMouseDown(705, 580, 0);
    EXPECT_EQ(ward->draggedPatient, a);
    Release(705, 580);
    // Below A, only C is there.
    ward->OnMouseMove(705, 610);
    EXPECT_FALSE(a->IsPickable());
    EXPECT_TRUE(c->IsPickable());
    ward->OnMouseMove(10, 10);
    EXPECT_FALSE(c->IsPickable());
    // A patient that is not pickable cannot be picked up.
    ward->OnMouseDown(705, 610, 0);
    EXPECT_EQ(ward->draggedPatient, nullptr);
}

}  // namespace
