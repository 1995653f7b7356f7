// The player's queue of nurse actions on a small ward: two paired rooms, the
// laundry near the right edge of the screen and the pills near its top, the
// markers from a template with real pictures, and a level that notes the
// rooms it is asked to serve. The limit, the markers' numbers and places,
// toggling a marker (the one drawn on top of two), the right button, the
// pair state, an arrival for an action that was cleared meanwhile, and a
// level without markers.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/Scene.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/app/TApplication.h"
#include "game/app/Tutorial.h"
#include "game/characters/Intruder.h"
#include "game/characters/Nurse.h"
#include "game/characters/Patient.h"
#include "game/menus/Button.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Reception.h"
#include "characters/CharacterTestSupport.h"
#include "level/PlayingTestSupport.h"
#include "level/ScreenPlayer.h"
#include "level/WardTestSupport.h"
#include "world/BuildingTestSupport.h"

namespace {

using buildingtest::RoomClip;
using playingtest::kFrame;

constexpr int kMarkerWidth = 20;
constexpr int kMarkerHeight = 10;
// A waiting patient's picture, standing on its node at the middle of the
// bottom edge.
constexpr int kPersonWidth = 48;
constexpr int kPersonHeight = 96;

using wardtest::PatientClip;

// A node whose name is its id.
std::string Node(const std::string& id, int x, int y, const std::string& neighbours) {
    return chartest::Node(id, static_cast<float>(x), static_cast<float>(y), neighbours, id);
}

const std::string kMarkerTemplate =
    "<clip name='RequestQueueTemplate'><Image name='Background' Path='IMAGE_TEST_MARKER' align='left' valign='top'/>"
    "<Image name='Checked' Path='IMAGE_TEST_MARKER' align='left' valign='top'/>"
    "<Image name='Canceled' Path='IMAGE_TEST_MARKER' align='left' valign='top'/>"
    "<text name='Number' sText='' sFont='FONT_TEST'/></clip>";

// A tutorial whose only step has that action.
std::string TutorialOf(const std::string& action) {
    return "<clip name='Tutorial'><clip name='First'><clip name='Action'><clip name='" + action +
           "'/></clip></clip></clip><clip name='NextClip'/><clip name='SkipClip'/>";
}

// The ward; the marker template, "RequestQueue" and a tutorial whose only
// step asks for room 2 (or has the given action) when asked for.
// With a row of three item sources side by side (the trash, the first-aid
// kits, the mop) when asked for.
std::string WardScene(bool markerTemplate, bool requestQueue, bool withTutorial, bool sourceRow = false,
                      const std::string& tutorialAction = "Room02Def") {
    const std::string rowClips = "<clip name='Bin' transx='460' transy='200'/><clip name='Kits' transx='500' transy='200'/>"
                                 "<clip name='Bucket' transx='540' transy='200'/>";
    const std::string rowTargets = "<struct name='TrashDef' clip='Bin' width='40' height='20'/>"
                                   "<struct name='FirstAidKitDef' clip='Kits' width='40' height='20'/>"
                                   "<struct name='MopDef' clip='Bucket' width='40' height='20'/>";
    return "<scene><library>" + PatientClip("PatientTemplate") + (markerTemplate ? kMarkerTemplate : "") +
           "</library><root>" + (sourceRow ? rowClips : "") + RoomClip("Room01", "transx='100' transy='300'") +
           RoomClip("Room02", "transx='300' transy='300'") +
           "<clip name='Laundry' transx='1010' transy='500'/><clip name='High' transx='500' transy='20'/><clip name='Far' transx='550' transy='380'/>"
           "<clip name='Characters'><clip name='Nurse'><clip name='Cart'><clip name='Cart01'><clip name='Slots'>"
           "<clip name='Slot01'/></clip></clip></clip></clip>" +
           PatientClip("One") + "</clip>" + (requestQueue ? "<clip name='RequestQueue'/>" : "") +
           (withTutorial ? TutorialOf(tutorialAction) : "") + "<graph name='Walk'>" +
           Node("ChartDef", 100, 600, "Room01Def,LaundryDef") +
           Node("Room01Def", 150, 400, "ChartDef,Room02Def") + Node("Room02Def", 350, 400, "Room01Def,Room03Def") +
           Node("Room03Def", 550, 400, "Room02Def,PillsDef") + Node("PillsDef", 550, 100, "Room03Def") +
           Node("LaundryDef", 900, 600, "ChartDef,TrashDef") + Node("TrashDef", 460, 250, "LaundryDef,FirstAidKitDef") +
           Node("FirstAidKitDef", 500, 250, "TrashDef,MopDef") + Node("MopDef", 540, 250, "FirstAidKitDef") +
           "</graph></root><variables>"
           "<struct name='CharacterNurseCfg' Speed='280'/>"
           "<struct name='Level00Cfg' Time='100' GoalPoints='500' ExpertPoints='900' Customers='500,PatientA'/>"
           "<struct name='PatientACfg' Template='PatientTemplate' ID='A' Requests='0,Medicine'/>"
           "<struct name='Room01Cfg' Clip='Room01' Pair='2' Width='100' Height='50'/>"
           "<struct name='Room02Cfg' Clip='Room02' Pair='1' Width='100' Height='50'/>"
           "<struct name='Room01Def' clip='Room01' width='100' height='50'/>"
           "<struct name='Room02Def' clip='Room02' width='100' height='50'/>"
           "<struct name='Room03Def' clip='Far' width='40' height='20'/>"
           "<struct name='LaundryDef' clip='Laundry' width='40' height='20'/>"
           "<struct name='PillsDef' clip='High' width='40' height='20'/>"
           "<struct name='TutorialNextButton' clip='NextClip'/><struct name='TutorialSkipButton' clip='SkipClip'/>" +
           (sourceRow ? rowTargets : "") + "</variables></scene>";
}

// The ward with a reception: waiting places (ids "Reception00SlotNN") at
// those points, each with the nurse's node beside it, and a drawn patient
// clip "WaitingN" for each.
std::string WithReception(std::string scene, const std::vector<Lark::LarkVector2>& places) {
    std::string nodes;
    std::string clips;
    for (size_t i = 0; i < places.size(); ++i) {
        const std::string number = "0" + std::to_string(i + 1);
        const std::string place = "Floor00Slot" + number;
        const int x = static_cast<int>(places[i].x);
        const int y = static_cast<int>(places[i].y);
        nodes += chartest::Node(place, places[i].x, places[i].y, place + "Nurse", "Reception00Slot" + number) +
                 Node(place + "Nurse", x + 10, y + 5, place + ",ChartDef");
        clips += "<clip name='Waiting" + std::to_string(i + 1) + "'>";
        for (const char* animation : {"AnimIdle", "AnimReception", "AnimPick"})
            clips += std::string("<Image name='") + animation + "' Path='IMAGE_TEST_PERSON'/>";
        clips += "</clip>";
    }
    scene.replace(scene.find("</graph>"), 0, nodes);
    scene.replace(scene.find("<clip name='Characters'>") + std::string("<clip name='Characters'>").size(), 0, clips);
    return scene;
}

using screenplayer::Box;

// Notes the rooms the nurse serves.
class QueueLevel : public playingtest::OpenLevel {
public:
    using TMedvaleImpl::ArriveForAction;
    using TMedvaleImpl::draggedPatient;
    using TMedvaleImpl::intruders;
    using TMedvaleImpl::nurse;
    using TMedvaleImpl::playerActions;
    void ServeRoom(std::shared_ptr<TMedvaleRoom> room) override { served.push_back(room ? room->GetNumber() : -1); }
    std::vector<int> served;
};

class ActionQueueTest : public playingtest::PlayingFixture {
protected:
    void SetUp() override {
        PlayingFixture::SetUp();
        Write("marker.tga", restest::Tga(kMarkerWidth, kMarkerHeight, 0xFF3060FFu));
        Write("person.tga", restest::Tga(kPersonWidth, kPersonHeight, 0xFF2080C0u));
        ASSERT_TRUE(Load("actions.xml",
                         "<ResourceManifest><Resources id='ActionsTest'>"
                         "<Image id='IMAGE_TEST_MARKER' path='marker.tga'/>"
                         "<Image id='IMAGE_TEST_PERSON' path='person.tga'/>"
                         "</Resources></ResourceManifest>"))
            << rm->GetLastError();
        ASSERT_TRUE(rm->LoadGroup("ActionsTest"));
        zoomScope = std::make_unique<playingtest::ScopedZoom>();
        zoom = zoomScope->Get();
        Point(-100, -100);
    }
    void TearDown() override {
        ward.reset();
        zoom.reset();
        zoomScope.reset();
        PlayingFixture::TearDown();
    }

    // The ward in play.
    void StartWard(bool markerTemplate = true, bool requestQueue = true, bool withTutorial = false,
                   bool sourceRow = false, const std::string& tutorialAction = "Room02Def") {
        StartScene(WardScene(markerTemplate, requestQueue, withTutorial, sourceRow, tutorialAction));
    }
    // That scene in play.
    void StartScene(const std::string& scene) {
        LoadScene(screen, scene);
        screen->CreateButtonsFromScene();
        ward = std::dynamic_pointer_cast<QueueLevel>(TMedvaleImpl::Start(std::make_shared<QueueLevel>(), screen));
        ASSERT_NE(ward, nullptr);
        ASSERT_EQ(ward->rooms.size(), 2u);
        for (int i = 0; i < 7 && ward->GetState() != EMedvaleState::Playing; ++i) ward->Update(kFrame);
        ASSERT_EQ(ward->GetState(), EMedvaleState::Playing);
        screen->record.clear();
    }
    // The pointer, as the zoom manager last saw it.
    void Point(int x, int y) { zoom->SetPointerPosition(static_cast<float>(x), static_cast<float>(y)); }
    std::shared_ptr<TButton> Button(const std::string& name) { return screen->GetButton(name); }
    void Click(const std::string& name) {
        std::shared_ptr<TButton> button = Button(name);
        ASSERT_NE(button, nullptr) << name;
        button->GetWidget()->MouseDown(1, 1, 0, 1);
        button->GetWidget()->MouseUp(1, 1, 0, 1);
    }
    // Runs frames until the condition holds (at most ten seconds).
    template <class Condition>
    bool RunUntil(Condition done) {
        for (int i = 0; i < 600; ++i) {
            if (done()) return true;
            ward->Update(kFrame);
        }
        return done();
    }
    std::vector<bool> Visible() const {
        std::vector<bool> shown;
        for (const PlayerAction& action : ward->playerActions) shown.push_back(action.marker->IsVisible());
        return shown;
    }
    std::vector<std::wstring> Numbers() const {
        std::vector<std::wstring> numbers;
        for (const PlayerAction& action : ward->playerActions) {
            auto text = std::dynamic_pointer_cast<Lark::TRenderableString2>(
                action.marker->FindChild("Number")->GetContent());
            numbers.push_back(text ? text->GetWideText() : L"?");
        }
        return numbers;
    }
    // A patient waiting on the next free place of the reception.
    std::shared_ptr<TMedvalePatient> Waiting(int number) {
        auto row = std::dynamic_pointer_cast<TMedvalePatientConfig>(ward->GetConfig()->FindCustomerConfig("PatientA"));
        const std::string clip = "_root.Characters.Waiting" + std::to_string(number);
        std::shared_ptr<TMedvalePatient> patient = CreateMedvalePatient(ward, screen->GetScene()->FindClip(clip), row);
        if (!patient || ward->receptions.empty()) return nullptr;
        ward->patients.push_back(patient);
        patient->SetReceptionSlot(ward->receptions[0]->TakeFreeSlot(patient));
        patient->SetState(kPatientAtReception);
        return patient;
    }
    // A press and release of the left button there.
    void ClickAt(float x, float y) {
        const int px = static_cast<int>(x);
        const int py = static_cast<int>(y);
        Point(px, py);
        ward->OnMouseMove(px, py);
        ward->OnMouseDown(px, py, 0);
        ward->OnMouseUp(px, py, 0);
    }
    // A waiting patient's box on the screen.
    static Box BoxOf(const std::shared_ptr<TMedvalePatient>& patient) {
        const Lark::LarkVector2 feet = patient->GetClip()->GetWorldPosition();
        return {feet.x - kPersonWidth / 2.0f, feet.y - kPersonHeight, kPersonWidth, kPersonHeight};
    }
    static Box MarkerOf(const PlayerAction& action) {
        const Lark::LarkVector2 at = action.marker->GetWorldPosition();
        return {at.x, at.y, kMarkerWidth, kMarkerHeight};
    }
    static bool ShowsCanceled(const PlayerAction& action) {
        auto canceled =
            std::dynamic_pointer_cast<Lark::TImageExRenderable>(action.marker->FindChild("Canceled")->GetContent());
        auto checked =
            std::dynamic_pointer_cast<Lark::TImageExRenderable>(action.marker->FindChild("Checked")->GetContent());
        return canceled->IsVisible() && !checked->IsVisible();
    }
    size_t MarkerClips() const {
        return screen->GetScene()->FindClip("_root.RequestQueue")->GetChildren().size();
    }

    std::shared_ptr<Lark::IZoomManager> zoom;
    std::unique_ptr<playingtest::ScopedZoom> zoomScope;
    std::shared_ptr<QueueLevel> ward;
};

TEST_F(ActionQueueTest, TwentyActionsAtMostAndOnlyKnownTargetsWithANode) {
    StartWard();
    for (int i = 0; i < 21; ++i) Click("LaundryDef");
    EXPECT_EQ(ward->playerActions.size(), 20u);
    EXPECT_EQ(Records("sound SOUND_M_ADD_TASK").size(), 20u);
    EXPECT_EQ(MarkerClips(), 20u);
    ward->ClearActions();
    EXPECT_EQ(MarkerClips(), 0u);

    // Names outside the table, and a source without its node, queue nothing.
    screen->record.clear();
    for (const char* name : {"Nowhere", "SyringeDef", "PatientAtNowhereNurse", "Room09Def"})
        ward->QueueAction(name, {}, nullptr);
    EXPECT_TRUE(ward->playerActions.empty());
    EXPECT_TRUE(Records("sound").empty());
}

TEST_F(ActionQueueTest, ATutorialStepAllowsOneActionOnItsOwnTarget) {
    StartWard(true, true, true);
    ASSERT_TRUE(ward->tutorial && ward->tutorial->HasCurrentStep());
    // The step asks for room 2; room 1 is its pair and passes too.
    Click("LaundryDef");
    EXPECT_TRUE(ward->playerActions.empty());
    Click("Room01Def");
    Click("Room02Def");
    ASSERT_EQ(ward->playerActions.size(), 1u);
    EXPECT_EQ(ward->playerActions.front().targetName, "Room01Def");
}

// A step that asks to cancel a task ("Cancel" and its target) takes the
// click on that target only; the nurse waits while it shows, and the step
// ends when the task is cancelled, by its marker or by the right button.
// The cancelled task then goes without her walking to it.
TEST_F(ActionQueueTest, ACancelStepKeepsTheNurseWaitingUntilItsTaskIsCancelled) {
    for (bool byMarker : {true, false}) {
        SCOPED_TRACE(byMarker ? "its marker" : "the right button");
        StartWard(true, true, true, false, "CancelPillsDef");
        ASSERT_EQ(ward->tutorial->GetCurrentStepName(), "CancelPillsDef");
        Click("LaundryDef");
        EXPECT_TRUE(ward->playerActions.empty());
        Click("PillsDef");
        ASSERT_EQ(ward->playerActions.size(), 1u);
        for (int i = 0; i < 120; ++i) ward->Update(kFrame);
        EXPECT_FALSE(ward->nurse->IsWalking());
        EXPECT_EQ(ward->playerActions.size(), 1u);
        EXPECT_TRUE(ward->tutorial->HasCurrentStep());
        if (byMarker) {
            const Lark::LarkVector2 at = ward->playerActions.front().marker->GetWorldPosition();
            Point(static_cast<int>(at.x) + 3, static_cast<int>(at.y) + 3);
            Click("PillsDef");
            Point(-100, -100);
        } else {
            std::shared_ptr<Lark::WidgetManager> widgets = app->GetWidgetManager();
            widgets->OnMouseDown(5, 5, -1);
            ward->Update(kFrame);
            widgets->OnMouseUp(5, 5, -1);
        }
        EXPECT_FALSE(ward->tutorial->HasCurrentStep());
        ASSERT_TRUE(RunUntil([&] { return ward->playerActions.empty(); }));
        EXPECT_EQ(ward->nurse->GetCurrentNode(), ward->FindGraphNodeById("ChartDef"));
        ward.reset();
    }
}

TEST_F(ActionQueueTest, MarkersOfOneRoomShowFourNumbersAndStackAwayFromTheScreenEdges) {
    StartWard();
    for (int i = 0; i < 5; ++i) Click("Room01Def");
    EXPECT_EQ(Visible(), (std::vector<bool>{true, true, true, true, false}));
    EXPECT_EQ(Numbers(), (std::vector<std::wstring>{L"1", L"2", L"3", L"5", L"5"}));
    // Wide and tall button: centred on it, the markers stack upward.
    const Lark::LarkVector2 room = screen->GetScene()->FindClip("_root.Room01")->GetWorldPosition();
    for (size_t i = 0; i < 4; ++i) {
        const Lark::LarkVector2 at = ward->playerActions[i].marker->GetWorldPosition();
        EXPECT_FLOAT_EQ(at.x, room.x + 50.0f - kMarkerWidth / 2.0f);
        EXPECT_FLOAT_EQ(at.y, room.y - 25.0f - kMarkerHeight / 2.0f - kMarkerHeight * static_cast<float>(i));
    }
    // The fifth marker is not shown: a press where it lies toggles nothing.
    const Lark::LarkVector2 hidden = ward->playerActions[4].marker->GetWorldPosition();
    Point(static_cast<int>(hidden.x) + 3, static_cast<int>(hidden.y) + 3);
    EXPECT_FALSE(ward->ToggleActionMarkerAt());
    Point(-100, -100);
    ward->ClearActions();

    // By the right edge the marker ends 5 px before it; near the top the
    // markers stack downward.
    Click("LaundryDef");
    Click("PillsDef");
    Click("PillsDef");
    const Lark::LarkVector2 laundry = ward->playerActions[0].marker->GetWorldPosition();
    EXPECT_FLOAT_EQ(laundry.x, 1024.0f - kMarkerWidth - 5.0f);
    const Lark::LarkVector2 first = ward->playerActions[1].marker->GetWorldPosition();
    const Lark::LarkVector2 second = ward->playerActions[2].marker->GetWorldPosition();
    EXPECT_FLOAT_EQ(first.x, 500.0f + 20.0f);
    EXPECT_FLOAT_EQ(first.y, 20.0f - 10.0f);
    EXPECT_FLOAT_EQ(second.y, first.y + kMarkerHeight);
    // Numbers follow the whole queue, not the group.
    EXPECT_EQ(Numbers(), (std::vector<std::wstring>{L"1", L"2", L"3"}));
}

// Tasks queued while the shift's clock still runs, the pills' (a source
// 80 px below the top of the screen) stacking up from it: when overtime
// comes, its banner over the top of the screen (1024 x 76) shows, and the
// markers move out from under it at once: they stack down from the pills,
// each shown whole below the banner, where a press toggles its task.
TEST_F(ActionQueueTest, MarkersQueuedBeforeOvertimeMoveOutFromUnderItsBannerWhenItComes) {
    std::string scene = WardScene(true, true, false);
    const std::string pills = "<clip name='High' transx='500' transy='20'/>";
    scene.replace(scene.find(pills), pills.size(), "<clip name='High' transx='500' transy='90'/>");
    scene.replace(scene.find("<clip name='RequestQueue'/>"), 0,
                  "<clip name='EndOfShift' transx='512' transy='38'><FilledRect name='Back' width='1024' height='76' "
                  "color='0xE0102030'/></clip>");
    StartScene(scene);
    const Lark::ClipPtr banner = screen->GetScene()->FindClip("_root.EndOfShift");
    const Box band = screenplayer::RectBox(banner->FindChild("Back"));
    ASSERT_FLOAT_EQ(band.y + band.h, 76.0f);
    ASSERT_FALSE(screenplayer::Drawn(banner));
    // The nurse sets out for the laundry first, far from the pills.
    Click("LaundryDef");
    for (int i = 0; i < 4; ++i) Click("PillsDef");
    ward->Update(kFrame);
    ASSERT_TRUE(ward->nurse->IsWalking());
    ASSERT_EQ(ward->playerActions.size(), 5u);
    int under = 0;
    for (size_t i = 1; i < ward->playerActions.size(); ++i)
        if (MarkerOf(ward->playerActions[i]).y < band.y + band.h) ++under;
    ASSERT_GE(under, 2) << "markers queued where the banner comes";

    ward->timeLeft = kFrame / 2.0f;
    ward->Update(kFrame);
    ASSERT_TRUE(screenplayer::Drawn(banner));
    ASSERT_TRUE(ward->nurse->IsWalking());
    ASSERT_EQ(ward->playerActions.size(), 5u);
    float above = band.y + band.h;
    for (size_t i = 1; i < ward->playerActions.size(); ++i) {
        const Box marker = MarkerOf(ward->playerActions[i]);
        EXPECT_TRUE(ward->playerActions[i].marker->IsVisible()) << i;
        EXPECT_GE(marker.y, above) << i << ": under the banner or on the marker before";
        above = marker.y + marker.h;
    }
    for (size_t i = 1; i < ward->playerActions.size(); ++i) {
        const PlayerAction& action = ward->playerActions[i];
        const Box marker = MarkerOf(action);
        ClickAt(marker.x + marker.w / 2.0f, marker.y + marker.h / 2.0f);
        EXPECT_TRUE(action.cancelled) << i;
        ClickAt(marker.x + marker.w / 2.0f, marker.y + marker.h / 2.0f);
        EXPECT_FALSE(action.cancelled) << i;
    }
}

// Beside its source's top right corner a marker would lie over the next
// source of a row and take the clicks meant for it: it stands beside the
// top left corner instead, or above the source's middle when both sides are
// taken, and a click on the neighbouring source queues that source.
TEST_F(ActionQueueTest, AMarkerStandsClearOfTheNeighbouringSourcesWhoseClicksReachThem) {
    StartWard(true, true, false, true);
    struct Case {
        const char* target;
        float x;
        float y;
    };
    // The row's buttons: the trash 440-480, the kits 480-520, the mop
    // 520-560, all from y 190 to 210.
    const Case cases[] = {
        {"TrashDef", 440.0f - kMarkerWidth, 190.0f},
        {"FirstAidKitDef", 500.0f - kMarkerWidth / 2.0f, 190.0f - kMarkerHeight},
        {"MopDef", 560.0f, 190.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Click(c.target);
        ASSERT_FALSE(ward->playerActions.empty());
        const Lark::LarkVector2 at = ward->playerActions.back().marker->GetWorldPosition();
        EXPECT_FLOAT_EQ(at.x, c.x);
        EXPECT_FLOAT_EQ(at.y, c.y);
        EXPECT_TRUE(ward->playerActions.back().markerClear);
    }
    // A press on the mop where the kits' marker stood beside their corner.
    ward->ClearActions();
    Click("FirstAidKitDef");
    Point(525, 195);
    Click("MopDef");
    ASSERT_EQ(ward->playerActions.size(), 2u);
    EXPECT_EQ(ward->playerActions[1].targetName, "MopDef");
    EXPECT_FALSE(ward->playerActions[0].cancelled);
}

// The row of sources at the screen's left edge: beside the trash's top right
// corner its marker would lie over the kits, and beside its top left corner
// off the screen; it stands 5 px from the left edge instead.
TEST_F(ActionQueueTest, AMarkerBesideTheLeftEdgeOfTheScreenStaysOnIt) {
    std::string scene = WardScene(true, true, false, true);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"'Bin' transx='460'", "'Bin' transx='20'"},
                                   {"'Kits' transx='500'", "'Kits' transx='60'"},
                                   {"'Bucket' transx='540'", "'Bucket' transx='100'"}}) {
        ASSERT_NE(scene.find(from), std::string::npos) << from;
        scene.replace(scene.find(from), from.size(), to);
    }
    StartScene(scene);
    Click("TrashDef");
    ASSERT_EQ(ward->playerActions.size(), 1u);
    const Lark::LarkVector2 at = ward->playerActions.front().marker->GetWorldPosition();
    EXPECT_FLOAT_EQ(at.x, 5.0f);
    EXPECT_FLOAT_EQ(at.y, 190.0f);
}

// A row of sources along the screen's top or bottom edge, and another
// source across from the kits: stacking away from the edge, the kits'
// markers come near the other sources; stacking towards the edge, they
// would leave the screen. They stay on it, near other targets, and are
// known to have found no clear place.
TEST_F(ActionQueueTest, MarkersOfATargetCrowdedAtTheScreensEdgeStayOnTheScreen) {
    struct Case {
        const char* edge;
        const char* rowY;
        const char* acrossY;
    };
    for (const Case& c : {Case{"top", "20", "55"}, Case{"bottom", "752", "710"}}) {
        SCOPED_TRACE(c.edge);
        std::string scene = WardScene(true, true, false, true);
        for (const char* clip : {"'Bin' transx='460'", "'Kits' transx='500'", "'Bucket' transx='540'"}) {
            const std::string from = std::string(clip) + " transy='200'";
            ASSERT_NE(scene.find(from), std::string::npos) << from;
            scene.replace(scene.find(from), from.size(), std::string(clip) + " transy='" + c.rowY + "'");
        }
        scene.replace(scene.find("<clip name='Bin'"), 0,
                      std::string("<clip name='Across' transx='500' transy='") + c.acrossY + "'/>");
        scene.replace(scene.find("</variables>"), 0, "<struct name='SyringeDef' clip='Across' width='40' height='20'/>");
        StartScene(scene);
        for (int i = 0; i < 4; ++i) Click("FirstAidKitDef");
        ASSERT_EQ(ward->playerActions.size(), 4u);
        for (const PlayerAction& action : ward->playerActions) {
            const float y = action.marker->GetWorldPosition().y;
            EXPECT_GE(y, 0.0f);
            EXPECT_LE(y + kMarkerHeight, 768.0f);
            EXPECT_FALSE(action.markerClear);
        }
        ward.reset();
    }
}

// Tasks on characters have no button: the markers of each character's
// tasks stand over it, wherever another character's stand, and a click on
// one toggles its own task.
TEST_F(ActionQueueTest, EachCharactersTaskMarkersStandOverItAndAClickTogglesItsOwnTask) {
    StartWard();
    const Lark::LarkVector2 left{150.0f, 560.0f};
    const Lark::LarkVector2 right{800.0f, 560.0f};
    ward->QueueAction("IntruderAtChartDef", {}, &left);
    ward->QueueAction("AdhdAtLaundryDef", {}, &right);
    ward->QueueAction("IntruderAtChartDef", {}, &left);
    ASSERT_EQ(ward->playerActions.size(), 3u);
    const Lark::LarkVector2 expected[] = {left, right, {left.x, left.y - kMarkerHeight}};
    std::vector<Lark::LarkVector2> at;
    for (size_t i = 0; i < 3; ++i) {
        at.push_back(ward->playerActions[i].marker->GetWorldPosition());
        EXPECT_FLOAT_EQ(at[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(at[i].y, expected[i].y) << i;
    }
    std::vector<bool> cancelled(3, false);
    for (size_t i : {1u, 2u, 0u}) {
        SCOPED_TRACE(i);
        ward->OnMouseMove(static_cast<int>(at[i].x) + 3, static_cast<int>(at[i].y) + 3);
        Point(static_cast<int>(at[i].x) + 3, static_cast<int>(at[i].y) + 3);
        ward->OnMouseDown(static_cast<int>(at[i].x) + 3, static_cast<int>(at[i].y) + 3, 0);
        cancelled[i] = true;
        for (size_t j = 0; j < 3; ++j) EXPECT_EQ(ward->playerActions[j].cancelled, cancelled[j]) << j;
    }
}

// Patients waiting side by side at the reception, closer than their
// pictures are wide, under a room: beside a corner of a patient's box her
// marker would stand over her neighbour. Each one's first-aid marker stands
// above her own head, clear of her neighbours and of the room; a click on
// it cancels her task only, and a press anywhere on her figure picks her up
// and leaves every task as it was.
TEST_F(ActionQueueTest, WaitingPatientsSideBySideEachHaveTheirMarkerAboveTheirOwnHead) {
    StartScene(WithReception(WardScene(true, true, false), {{56.0f, 450.0f}, {100.0f, 450.0f}, {144.0f, 450.0f}}));
    ASSERT_EQ(ward->receptions.size(), 1u);
    std::vector<std::shared_ptr<TMedvalePatient>> row;
    for (int number = 1; number <= 3; ++number) {
        row.push_back(Waiting(number));
        ASSERT_NE(row.back(), nullptr);
    }
    // The middle one first, then her neighbours, each clicked on her gown.
    for (size_t i : {1u, 0u, 2u}) {
        const Lark::LarkVector2 feet = row[i]->GetClip()->GetWorldPosition();
        ClickAt(feet.x, feet.y - kPersonHeight / 2.0f);
    }
    ASSERT_EQ(ward->playerActions.size(), 3u);
    const std::shared_ptr<TMedvalePatient> owners[] = {row[1], row[0], row[2]};
    const Box room{50.0f, 275.0f, 100.0f, 50.0f};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Box marker = MarkerOf(ward->playerActions[i]);
        const Box own = BoxOf(owners[i]);
        EXPECT_LE(marker.y + marker.h, own.y) << marker.x << "," << marker.y;
        EXPECT_GE(marker.x, own.x);
        EXPECT_LE(marker.x + marker.w, own.x + own.w);
        EXPECT_GE(marker.GapTo(room), 8.0f);
        for (const std::shared_ptr<TMedvalePatient>& other : row)
            if (other != owners[i]) {
                EXPECT_GE(marker.GapTo(BoxOf(other)), 8.0f) << marker.x << "," << marker.y;
            }
    }
    // A press on her head, her gown or her feet takes the patient there.
    for (size_t i = 0; i < 3; ++i)
        for (float up : {kPersonHeight - 4.0f, kPersonHeight / 2.0f, 4.0f}) {
            SCOPED_TRACE(std::to_string(i) + " at " + std::to_string(up));
            const Lark::LarkVector2 feet = row[i]->GetClip()->GetWorldPosition();
            const int x = static_cast<int>(feet.x);
            const int y = static_cast<int>(feet.y - up);
            Point(x, y);
            ward->OnMouseMove(x, y);
            ward->OnMouseDown(x, y, 0);
            EXPECT_EQ(ward->draggedPatient, row[i]);
            ward->OnMouseMove(x + 5, y);
            ward->OnMouseUp(x + 5, y, 0);
            ASSERT_EQ(ward->playerActions.size(), 3u);
            for (const PlayerAction& action : ward->playerActions) EXPECT_FALSE(action.cancelled);
        }
    std::vector<bool> cancelled(3, false);
    for (size_t i : {2u, 0u, 1u}) {
        SCOPED_TRACE(i);
        const Box marker = MarkerOf(ward->playerActions[i]);
        ClickAt(marker.x + 3.0f, marker.y + 3.0f);
        cancelled[i] = true;
        ASSERT_EQ(ward->playerActions.size(), 3u);
        for (size_t j = 0; j < 3; ++j) EXPECT_EQ(ward->playerActions[j].cancelled, cancelled[j]) << j;
    }
}

// A patient waiting, or the intruder standing, by the trash, whose marker is
// kept off the kits beside it: beside the trash's top left corner it would
// stand over the character, and it stands above the trash instead; so too
// when the character comes to stand there after the task was queued.
TEST_F(ActionQueueTest, AMarkerStandsClearOfACharacterWaitingBesideItsTarget) {
    // A waiting place by the trash, and the intruder's spot on it, where he
    // comes to by the door.
    std::string scene = WithReception(WardScene(true, true, false, true), {{416.0f, 230.0f}});
    scene.replace(scene.find("</graph>"), 0,
                  chartest::Node("Floor00Door", 900.0f, 700.0f, "Floor00Spot", "Entrance") +
                      chartest::Node("Floor00Spot", 416.0f, 230.0f, "Floor00Door", "Intruder"));
    scene.replace(scene.find("<clip name='Characters'>") + std::string("<clip name='Characters'>").size(), 0,
                  "<clip name='IntruderOne'><Image name='AnimIdle' Path='IMAGE_TEST_PERSON'/>"
                  "<Image name='AnimWalk' Path='IMAGE_TEST_PERSON'/></clip>");
    struct Case {
        const char* what;
        bool intruder;
        bool queuedBefore;
    };
    const Case cases[] = {
        {"a waiting patient", false, false},
        {"the intruder standing", true, false},
        {"a patient come to wait after the task", false, true},
        {"the intruder come to stand after the task", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartScene(scene);
        if (c.queuedBefore) Click("TrashDef");
        std::shared_ptr<TCharacter> character;
        if (c.intruder) {
            ASSERT_EQ(ward->intruders.size(), 1u);
            const std::shared_ptr<TMedvaleIntruder> stranger = ward->intruders.front();
            stranger->Update(30.0f);
            for (int i = 0; i < 200 && (stranger->IsWalking() || !stranger->GetTarget()); ++i) stranger->Update(0.1f);
            ASSERT_FALSE(stranger->IsWalking());
            ASSERT_NE(stranger->GetTarget(), nullptr);
            character = stranger;
        } else {
            character = Waiting(1);
            ASSERT_NE(character, nullptr);
        }
        const Lark::LarkVector2 feet = character->GetClip()->GetWorldPosition();
        ASSERT_EQ(feet, (Lark::LarkVector2{416.0f, 230.0f}));
        const Box figure{feet.x - kPersonWidth / 2.0f, feet.y - kPersonHeight, kPersonWidth, kPersonHeight};
        if (c.queuedBefore)
            ward->Update(kFrame);
        else
            Click("TrashDef");
        ASSERT_EQ(ward->playerActions.size(), 1u);
        const Box marker = MarkerOf(ward->playerActions.front());
        EXPECT_FLOAT_EQ(marker.x, 460.0f - kMarkerWidth / 2.0f);
        EXPECT_FLOAT_EQ(marker.y, 190.0f - kMarkerHeight);
        EXPECT_GE(marker.GapTo(figure), 8.0f);
        ward.reset();
    }
}

// Markers of two characters' tasks that overlap: a press where they overlap
// takes the one drawn on top, the later one.
TEST_F(ActionQueueTest, OfTwoOverlappingMarkersAPressTakesTheOneDrawnOnTop) {
    StartWard();
    const Lark::LarkVector2 first{150.0f, 560.0f};
    const Lark::LarkVector2 second{158.0f, 564.0f};
    ward->QueueAction("IntruderAtChartDef", {}, &first);
    ward->QueueAction("AdhdAtLaundryDef", {}, &second);
    ASSERT_EQ(ward->playerActions.size(), 2u);
    const Box under = MarkerOf(ward->playerActions[0]);
    const Box over = MarkerOf(ward->playerActions[1]);
    ASSERT_TRUE(under.Contains(160.0f, 566.0f) && over.Contains(160.0f, 566.0f));
    const std::vector<Lark::ClipPtr>& drawn = screen->GetScene()->FindClip("_root.RequestQueue")->GetChildren();
    ASSERT_EQ(drawn.size(), 2u);
    ASSERT_EQ(drawn.back(), ward->playerActions[1].marker);
    Point(160, 566);
    ward->OnMouseDown(160, 566, 0);
    EXPECT_FALSE(ward->playerActions[0].cancelled);
    EXPECT_TRUE(ward->playerActions[1].cancelled);
    EXPECT_TRUE(ShowsCanceled(ward->playerActions[1]));
}

TEST_F(ActionQueueTest, AMarkerTogglesItsActionAndACancelledActionGoesWithoutArriving) {
    StartWard();
    Click("Room01Def");
    Click("Room02Def");
    ASSERT_EQ(ward->playerActions.size(), 2u);
    const Lark::LarkVector2 at = ward->playerActions[1].marker->GetWorldPosition();
    // A press on the second marker, through the room button under it and
    // through the level: cancels, restores, cancels; nothing is queued.
    Point(static_cast<int>(at.x) + 3, static_cast<int>(at.y) + 3);
    Click("Room02Def");
    EXPECT_TRUE(ShowsCanceled(ward->playerActions[1]));
    ward->OnMouseDown(static_cast<int>(at.x) + 3, static_cast<int>(at.y) + 3, 0);
    EXPECT_FALSE(ward->playerActions[1].cancelled);
    EXPECT_FALSE(ShowsCanceled(ward->playerActions[1]));
    ward->ToggleActionMarkerAt();
    EXPECT_EQ(ward->playerActions.size(), 2u);
    EXPECT_TRUE(ward->playerActions[1].cancelled);
    EXPECT_FALSE(ward->playerActions[0].cancelled);
    Point(-100, -100);

    // Room 1 is served, room 2 is dropped when it comes to the front.
    ASSERT_TRUE(RunUntil([&] { return ward->playerActions.empty(); }));
    for (int i = 0; i < 120; ++i) ward->Update(kFrame);
    EXPECT_EQ(ward->served, std::vector<int>{1});
    EXPECT_EQ(MarkerClips(), 0u);
    EXPECT_EQ(ward->nurse->GetCurrentNode(), ward->FindGraphNodeById("Room01Def"));

    // Cancelled while the nurse walks to it: her arrival only drops it.
    Click("Room02Def");
    ASSERT_TRUE(RunUntil([&] { return ward->nurse->IsWalking(); }));
    ward->playerActions.front().cancelled = true;
    ASSERT_TRUE(RunUntil([&] { return ward->playerActions.empty(); }));
    EXPECT_EQ(ward->served, std::vector<int>{1});
    EXPECT_EQ(ward->nurse->GetCurrentNode(), ward->FindGraphNodeById("Room02Def"));
}

TEST_F(ActionQueueTest, HoldingTheRightButtonClearsTheQueueOnceWithoutArrivals) {
    StartWard();
    Click("Room01Def");
    Click("Room02Def");
    Click("LaundryDef");
    std::shared_ptr<Lark::WidgetManager> widgets = app->GetWidgetManager();
    widgets->OnMouseDown(5, 5, -1);
    for (int i = 0; i < 10; ++i) ward->Update(kFrame);
    widgets->OnMouseUp(5, 5, -1);
    EXPECT_TRUE(ward->playerActions.empty());
    EXPECT_EQ(MarkerClips(), 0u);
    EXPECT_EQ(Records("sound SOUND_M_CLEAR_ACTIONS").size(), 1u);
    EXPECT_EQ(ward->nurse->GetPreviousAnimationState(), kAnimDeny);
    for (int i = 0; i < 300; ++i) ward->Update(kFrame);
    EXPECT_TRUE(ward->served.empty());
}

// The nurse on her way when the queue is cleared stops at the next node of
// her path, not at the target, and stands there.
TEST_F(ActionQueueTest, ClearingTheQueueStopsTheWalkingNurseAtHerNextNode) {
    StartWard();
    ASSERT_EQ(ward->nurse->GetCurrentNode(), ward->FindGraphNodeById("ChartDef"));
    // The way to the pills passes rooms 1, 2 and 3.
    Click("PillsDef");
    ASSERT_TRUE(RunUntil([&] { return ward->nurse->IsWalking(); }));
    std::shared_ptr<Lark::WidgetManager> widgets = app->GetWidgetManager();
    widgets->OnMouseDown(5, 5, -1);
    ward->Update(kFrame);
    widgets->OnMouseUp(5, 5, -1);
    EXPECT_TRUE(ward->playerActions.empty());
    ASSERT_TRUE(RunUntil([&] { return !ward->nurse->IsWalking(); }));
    EXPECT_EQ(ward->nurse->GetCurrentNode(), ward->FindGraphNodeById("Room01Def"));
    for (int i = 0; i < 300; ++i) ward->Update(kFrame);
    EXPECT_FALSE(ward->nurse->IsWalking());
    EXPECT_EQ(ward->nurse->GetCurrentNode(), ward->FindGraphNodeById("Room01Def"));
}

TEST_F(ActionQueueTest, ARoomWhosePatientWaitsAsAPartnerSendsTheNurseToThePairedRoom) {
    StartWard();
    auto row = std::dynamic_pointer_cast<TMedvalePatientConfig>(ward->GetConfig()->FindCustomerConfig("PatientA"));
    std::shared_ptr<TMedvalePatient> partner =
        CreateMedvalePatient(ward, screen->GetScene()->FindClip("_root.Characters.One"), row);
    ASSERT_NE(partner, nullptr);
    std::shared_ptr<TMedvaleRoom> first = ward->rooms.at(1);
    partner->AssignRoom(first);
    first->SetOccupant(partner);
    partner->SetState(kPatientPartner);
    Click("Room01Def");
    ASSERT_EQ(ward->playerActions.size(), 1u);
    EXPECT_EQ(ward->playerActions.front().targetName, "Room02Def");
    ASSERT_TRUE(RunUntil([&] { return !ward->served.empty(); }));
    EXPECT_EQ(ward->served, std::vector<int>{2});
    EXPECT_EQ(ward->nurse->GetCurrentNode(), ward->FindGraphNodeById("Room02Def"));
}

TEST_F(ActionQueueTest, AnArrivalForAClearedActionRunsNothingAndTheNextActionIsServed) {
    StartWard();
    Click("Room02Def");
    ASSERT_TRUE(RunUntil([&] { return ward->nurse->IsWalking(); }));
    const unsigned long cleared = ward->playerActions.front().id;
    std::shared_ptr<Lark::WidgetManager> widgets = app->GetWidgetManager();
    widgets->OnMouseDown(5, 5, -1);
    ward->Update(kFrame);
    widgets->OnMouseUp(5, 5, -1);
    Click("Room01Def");
    ASSERT_EQ(ward->playerActions.size(), 1u);
    // The cleared action's arrival, however late, neither serves nor takes
    // the new action.
    bool ran = false;
    ward->ArriveForAction(cleared, [&] { ran = true; });
    EXPECT_FALSE(ran);
    ASSERT_EQ(ward->playerActions.size(), 1u);

    ASSERT_TRUE(RunUntil([&] { return ward->playerActions.empty(); }));
    EXPECT_EQ(ward->served, std::vector<int>{1});
    EXPECT_EQ(ward->nurse->GetCurrentNode(), ward->FindGraphNodeById("Room01Def"));
    for (int i = 0; i < 300; ++i) ward->Update(kFrame);
    EXPECT_EQ(ward->served, std::vector<int>{1});
}

TEST_F(ActionQueueTest, TheUpgradeShopOpensOverTheShiftAndLeavesTheNurseHerWalkAndQueue) {
    StartWard();
    Click("Room02Def");
    Click("Room01Def");
    ASSERT_TRUE(RunUntil([&] { return ward->nurse->IsWalking(); }));
    for (int i = 0; i < 10; ++i) ward->Update(kFrame);
    const Lark::LarkVector2 at = ward->nurse->GetClip()->GetWorldPosition();
    ward->SetState(EMedvaleState::UpgradeDialog);
    EXPECT_EQ(ward->playerActions.size(), 2u);
    EXPECT_EQ(MarkerClips(), 2u);
    EXPECT_TRUE(ward->nurse->IsWalking());
    // The shop's frames until it closes: she waits where she stood.
    ASSERT_TRUE(RunUntil([&] { return ward->GetState() == EMedvaleState::Playing; }));
    EXPECT_FLOAT_EQ(ward->nurse->GetClip()->GetWorldPosition().x, at.x);
    EXPECT_FLOAT_EQ(ward->nurse->GetClip()->GetWorldPosition().y, at.y);
    // Closed, she goes on with both tasks.
    ASSERT_TRUE(RunUntil([&] { return ward->playerActions.empty(); }));
    EXPECT_EQ(ward->served, (std::vector<int>{2, 1}));
    EXPECT_TRUE(Records("sound SOUND_M_CLEAR_ACTIONS").empty());
}

TEST_F(ActionQueueTest, WithoutMarkerPartsActionsRunUnmarkedAndAnUnknownRoomOnlyWalks) {
    struct Case {
        bool markerTemplate;
        bool requestQueue;
        const char* named;
    };
    for (const Case& c : {Case{false, true, "RequestQueueTemplate"}, Case{true, false, "\"RequestQueue\""}}) {
        SCOPED_TRACE(c.named);
        problems.clear();
        StartWard(c.markerTemplate, c.requestQueue);
        Click("Room01Def");
        Click("Room03Def");  // a node and a button, but no room 3
        ASSERT_EQ(ward->playerActions.size(), 2u);
        EXPECT_EQ(ward->playerActions.front().marker, nullptr);
        std::vector<std::string> lines;
        for (const std::string& line : problems)
            if (line.find("markers") != std::string::npos) lines.push_back(line);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
        ASSERT_TRUE(RunUntil([&] { return ward->playerActions.empty(); }));
        EXPECT_EQ(ward->served, std::vector<int>{1});
        EXPECT_EQ(ward->nurse->GetCurrentNode(), ward->FindGraphNodeById("Room03Def"));
        ward.reset();
    }
}

}  // namespace
