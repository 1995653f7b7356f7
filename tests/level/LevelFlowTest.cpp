// The level's states, its load and its HUD, on a level object over small
// level scenes: the waiting countdown, the ways from the briefing, pause and
// shop, the shift-end sound, the parts a level needs, the click targets,
// the "LEVEL" event and the briefing panel.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/scene/Clip.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/Scene.h"
#include "game/level/GameBase.h"
#include "game/level/MedvaleImpl.h"
#include "game/level/MedvaleStates.h"
#include "game/menus/Button.h"
#include "level/LevelTestSupport.h"
#include "platform/Platform.h"
#include "world/BuildingTestSupport.h"

namespace {

// The level screen notes the sounds it is asked to play.
class SoundScreen : public TGameBase {
public:
    // Keeps the id instead of passing it to the base class, so a test can compare which sounds
    // were asked for and in what order.
    void PlaySound(const std::string& id) override { sounds.push_back(id); }
    std::vector<std::string> sounds;
};

// A level object whose points and internals the test reaches.
class OpenLevel : public TMedvaleImpl {
public:
    // Writes the field directly: the nurse's points and the player's count stay as they are.
    void SetBanked(int points) { bankedPoints = points; }
    void SetHeartsEarned(int hearts) { heartsEarned = hearts; }
    // Every patient of the schedule due that long after the one before.
    void SpaceSchedule(float interval) {
        // The entries are pointers, so this changes the level's own schedule. It has an effect
        // only after a build has filled that schedule.
        for (const auto& entry : patientSchedule) entry->interval = interval;
    }
    int NursePoints() const { return GetNursePoints(); }
    // The end-of-shift rule has held: the end comes 2.5 s later.
    void MarkShiftEnding() { shiftEnding = true; }
    int Banked() const { return bankedPoints; }
    float TimeLeft() const { return timeLeft; }
    const std::map<std::wstring, std::shared_ptr<TButton>>& Targets() const { return targetButtons; }
    // Takes the place of the real queueing, so no walk begins. The note tells whether the anchor
    // still leads to a live button and whether an offset came along: "Room01Def by its button"
    // means a live anchor and a null offset.
    void QueueAction(const std::string& name, std::weak_ptr<TButton> anchor,
                     const Lark::LarkVector2* markerOffset) override {
        queued.push_back(name + (anchor.lock() ? " by its button" : "") + (markerOffset ? " at an offset" : ""));
    }
    std::vector<std::string> queued;
};

// Gives "?" when the clip holds no text content, so a wrong path or content type shows up as a
// failed comparison and not as a null pointer used.
std::wstring ClipText(const std::shared_ptr<Lark::Scene>& scene, const std::string& path) {
    auto text = Lark::ClipContentAs<Lark::TRenderableString2>(scene->FindClip(path));
    return text ? text->GetWideText() : L"?";
}

// One screen serves a whole test, while levels may come and go on it. Stage, mode and current
// level have to be set on the app before Start, because reading the scene and building the level
// both depend on them.
class LevelFlowTest : public leveltest::LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        // The tests count updates exactly (six of waiting, play in the seventh), so the countdown
        // must be full before the first level of a test is built.
        ResetLevelStateCountdown();
        screen = std::make_shared<SoundScreen>();
        // The screen is handed its own shared pointer, so it must already be owned by one when
        // Init is called.
        screen->Init(screen, app, "");
        screen->Load();
    }
    void TearDown() override {
        // The order matters: a level takes its click targets off the screen as it goes, so it
        // leaves while the screen is still there. The player is let go before the profiles close,
        // and the base fixture comes down last.
        level.reset();
        screen.reset();
        player.reset();
        players.Close();
        LevelFixture::TearDown();
    }
    // The player Ann as the current game profile.
    void OpenPlayer() {
        // Opened before Start where a test is about the player's counts, since an endless start
        // changes them.
        player = players.Open(app, dir / "profiles");
        ASSERT_NE(player, nullptr);
    }

    // nodes join the walking graph.
    std::shared_ptr<OpenLevel> Start(const std::string& root = "", const std::string& variables = "",
                                     const std::string& nodes = "") {
        // Gives null when the build gives up, so callers assert the result before they use the
        // level.
        ReadLevelScene(root, variables, nodes);
        return Build();
    }
    // The screen's part of a level's start: its scene read for the stage.
    void ReadLevelScene(const std::string& root = "", const std::string& variables = "",
                        const std::string& nodes = "") {
        // The stage's group, as the level screen sets it before reading.
        screen->GetScene()->SetGroupMask(app->IsEndlessMode() ? 1024 : 1 << app->GetCurrentStage());
        std::string scene = leveltest::PlayableScene(root, variables);
        // A replacement of length zero inserts: the nodes land just before the first closing graph
        // tag. The scene text must hold a graph, or the position found is past the end and replace
        // throws.
        scene.replace(scene.find("</graph>"), 0, nodes);
        LoadScene(screen, scene);
        // The screen's buttons exist before Build runs, so the level starts on a screen that
        // already has them.
        screen->CreateButtonsFromScene();
    }
    // The level object built from the scene read.
    std::shared_ptr<OpenLevel> Build() {
        // The cast brings back the test's own type, and null stays null. The new level is built
        // before the assignment drops an old one, so tests that build more than once reset the
        // level in between.
        level = std::dynamic_pointer_cast<OpenLevel>(TMedvaleImpl::Start(std::make_shared<OpenLevel>(), screen));
        return level;
    }
    // Drives the level alone, without the screen's own frame, so the count and length of the steps
    // are exactly what the test asks for.
    void Updates(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) level->Update(dt);
    }

    std::shared_ptr<SoundScreen> screen;
    std::shared_ptr<OpenLevel> level;
    leveltest::PlayerProfiles players;
    std::shared_ptr<TGameProfile> player;
};

// The HUD's three counters and the shop button.
const std::string kHudRoot =
    "<clip name='HUD'><text name='PointCount' sText='' sFont='FONT_TEST'/><text name='TimeLeft' sText='' sFont='FONT_TEST'/>"
    "<text name='HeartCount' sText='' sFont='FONT_TEST'/></clip><clip name='Shop'/>";

// The briefing dialog's panel.
const char* kBriefingLayout =
    "<scene><root><clip name='Panel'><text name='LevelStageText' sText='' sFont='FONT_TEST'/><text name='BriefingText' sText='' sFont='FONT_TEST'/>"
    "<clip name='BriefingImages'><clip name='Level00Stage01' visible='0'/><clip name='Level00Stage00'"
    " visible='0'/><clip name='Level00Stage10' visible='0'/></clip><clip name='GoalPanel'><clip name='Goal'><text name='Value' sText='' sFont='FONT_TEST'/></clip>"
    "<clip name='ExpertGoal'><text name='Value' sText='' sFont='FONT_TEST'/></clip></clip></clip></root></scene>";

TEST_F(LevelFlowTest, TheBriefingWaitsSixUpdatesAndTheEnabledScreen) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(level->GetState(), EMedvaleState::Briefing);
    // These use up the wait. It is counted in updates and not in seconds: the length of a step
    // plays no part.
    Updates(6);
    EXPECT_EQ(level->GetState(), EMedvaleState::Briefing);
    // Play starts in the same update: the clock runs at once.
    const float before = level->TimeLeft();
    // The seventh update leaves the briefing and takes its whole 0.5 s off the clock.
    Updates(1, 0.5f);
    EXPECT_EQ(level->GetState(), EMedvaleState::Playing);
    EXPECT_FLOAT_EQ(level->TimeLeft(), before - 0.5f);

    // A disabled screen pauses; enabled again, play resumes from the next
    // update on.
    screen->SetDisabled(true);
    // SetDisabled alone does not change the state; the level notices the disabled screen in its
    // next update.
    Updates(1);
    EXPECT_EQ(level->GetState(), EMedvaleState::Paused);
    Updates(3);
    screen->SetDisabled(false);
    const float paused = level->TimeLeft();
    // Unlike the end of the briefing, the update that ends a pause takes nothing off the clock.
    // The 0.5 s of this step is dropped, and the one after it counts again.
    Updates(1, 0.5f);
    EXPECT_EQ(level->GetState(), EMedvaleState::Playing);
    EXPECT_FLOAT_EQ(level->TimeLeft(), paused);
    Updates(1, 0.5f);
    EXPECT_FLOAT_EQ(level->TimeLeft(), paused - 0.5f);
}

TEST_F(LevelFlowTest, ACoveredScreenHoldsTheBriefing) {
    ASSERT_TRUE(Start());
    screen->SetDisabled(true);
    // Twenty updates are far more than the six of the wait, yet the briefing holds. The count runs
    // on under the disabled screen, so a single update is enough once the screen is enabled, with
    // no new wait.
    Updates(20);
    EXPECT_EQ(level->GetState(), EMedvaleState::Briefing);
    screen->SetDisabled(false);
    Updates(1);
    EXPECT_EQ(level->GetState(), EMedvaleState::Playing);
}

TEST_F(LevelFlowTest, AnAffordableUpgradeOpensTheShopAfterTheBriefing) {
    // The first number of Upgrades is the step's price. At 0 it can be paid with no points at all,
    // so the test needs no player.
    ASSERT_TRUE(Start("", "<struct name='ItemCartCfg' Title='T' Upgrades='0,(value=2)'/>"));
    EXPECT_TRUE(level->CanBuyUpgrade());
    // Six updates of waiting and the one that leaves the briefing, here for the shop and not for
    // play.
    Updates(7);
    EXPECT_EQ(level->GetState(), EMedvaleState::UpgradeDialog);
    ASSERT_NE(menus->TopEntry(), nullptr);
    EXPECT_EQ(menus->TopEntry()->id, ID_UPGRADE_DIALOG);
}

TEST_F(LevelFlowTest, TheShopHidesTheButtonsAndHudAgainWhenSetAgainAndShowsThemWhenTheLevelGoes) {
    // The endless HUD's Shop button hides with the others: the shop's panel
    // would otherwise leave a corner of it showing above itself.
    const std::string root = "<clip name='HUD'/><clip name='Retry'/><clip name='Pause'/><clip name='Shop'/>";
    const std::string variables = "<struct name='RetryButton' clip='Retry'/><struct name='PauseButton' clip='Pause'/>"
                                  "<struct name='ShopButton' clip='Shop'/>";
    // Endless mode and stage 10 come before Start, as the scene's group mask is taken from them
    // when it is read.
    app->SetEndlessMode(true);
    app->SetCurrentStage(10);
    ASSERT_TRUE(Start(root, variables));
    std::vector<std::shared_ptr<TButton>> buttons;
    for (const char* name : {"RetryButton", "PauseButton", "ShopButton"}) {
        buttons.push_back(screen->GetButton(name));
        ASSERT_NE(buttons.back(), nullptr) << name;
        // Made visible by hand, so that the hiding checked below can come only from the level, and
        // the showing at the end has a known state to return to.
        buttons.back()->SetVisible(true);
    }
    Lark::ClipPtr hud = screen->GetScene()->FindClip("_root.HUD");
    ASSERT_TRUE(hud);
    for (int round = 0; round < 2; ++round) {
        // The second round sets the state the level is already in. If that entry took the hidden
        // buttons for their normal state, they would stay hidden after the level has gone.
        level->SetState(EMedvaleState::UpgradeDialog);
        // The shop's frames over the level refresh the HUD behind it.
        screen->SetDisabled(true);
        // Refreshing the HUD also sets the Shop button's visibility, and in endless play that
        // means visible. These updates show that the refresh does not undo the hiding.
        Updates(10);
        for (const auto& button : buttons) EXPECT_FALSE(button->IsVisible()) << button->name << " " << round;
        EXPECT_FALSE(hud->IsVisible()) << round;
    }
    level.reset();
    // The test holds its own pointers to the buttons, so they can still be asked once the level is
    // gone.
    for (const auto& button : buttons) EXPECT_TRUE(button->IsVisible()) << button->name;
    EXPECT_TRUE(hud->IsVisible());
}

TEST_F(LevelFlowTest, TheShiftEndSoundTellsTheGoalFromOnePointBelow) {
    // Exactly 500 meets the goal and 499 misses it, so the level's comparison has to include the
    // goal itself.
    for (int points : {500, 499}) {
        ASSERT_TRUE(Start());
        // Drops whatever the start played. The comparison below is with the whole list, so a
        // second sound at the shift's end would fail it too.
        screen->sounds.clear();
        // Set before the state, because entering ShiftEnd is what picks the sound.
        level->SetBanked(points);
        level->SetState(EMedvaleState::ShiftEnd);
        EXPECT_EQ(screen->sounds,
                  std::vector<std::string>{points >= 500 ? "SOUND_M_SHIFT_END" : "SOUND_M_SHIFT_END_FAIL"});
        level.reset();
    }
}

TEST_F(LevelFlowTest, TheShiftEndLeavesForTheMainMenuOnceTheScreenIsFree) {
    ASSERT_TRUE(Start());
    level->SetState(EMedvaleState::ShiftEnd);
    Updates(7);
    ASSERT_NE(menus->TopEntry(), nullptr);
    // The assertion above comes first because front() needs a stack that is not empty.
    EXPECT_EQ(menus->GetStack().front().id, ID_MAIN);
}

TEST_F(LevelFlowTest, OvertimeEndsTheShiftThreeSecondsInAndTwoAndAHalfLater) {
    ASSERT_TRUE(Start("<text name='EndOfShift' sText='Late' sFont='FONT_TEST'/>"));
    // A patient still to come, after the shift time.
    level->SpaceSchedule(500.0f);
    // The seventh update already plays, so 0.1 s of the shift is gone before the long steps begin.
    Updates(7);
    ASSERT_EQ(level->GetState(), EMedvaleState::Playing);
    Lark::ClipPtr late = screen->GetScene()->FindClip("_root.EndOfShift");
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->IsVisible());
    // 100 s of shift, then 3 s of overtime: the end comes 2.5 s later.
    Updates(100, 1.0f);
    EXPECT_TRUE(late->IsVisible());
    // Play is now at 104.1 s. The rule has held since about 103 s, but its 2.5 s are not over yet.
    Updates(4, 1.0f);
    EXPECT_EQ(level->GetState(), EMedvaleState::Playing);
    // Three more steps reach 107.1 s, past the end at about 105.5 s.
    Updates(3, 1.0f);
    EXPECT_EQ(level->GetState(), EMedvaleState::ShiftEnd);
}

TEST_F(LevelFlowTest, ClickTargetsFollowTheStageGroupAndRoomNames) {
    const std::string root = "<clip name='A'/><clip name='B'/><clip name='C'/><clip name='D'/>";
    const std::string variables =
        "<struct name='Room03DefLeft' clip='A'/>"
        "<struct name='LaundryDef' clip='B'/>"
        "<struct name='Room04Def' clip='C' group='01'/>"
        "<struct name='Room05Def' clip='D' group='10'/>";
    ASSERT_TRUE(Start(root, variables));
    std::vector<std::wstring> targets;
    for (const auto& [name, button] : level->Targets()) targets.push_back(name);
    // The map sorts by name, so the order is fixed whatever the order in the scene. What follows
    // "Def" is cut from the key: Room03DefLeft is the target Room03Def.
    EXPECT_EQ(targets, (std::vector<std::wstring>{L"LaundryDef", L"Room03Def", L"Room04Def"}));
    // A variable outside the stage's group gets no button at all; it is not merely left out of the
    // targets.
    EXPECT_EQ(screen->GetButton("Room05Def"), nullptr);
    // On the screen the button keeps its full name, with the "Left" that the target's key lacks.
    ASSERT_NE(screen->GetButton("Room03DefLeft"), nullptr);
}

TEST_F(LevelFlowTest, EachRoomOfTheStageGetsAClickTargetOverItsAreaNamedAfterItsStandNode) {
    const std::string root = buildingtest::RoomClip("Room01", "transx='40' transy='50'") +
                             buildingtest::RoomClip("Room02", "transx='300' transy='50'") +
                             buildingtest::RoomClip("Room03", "transx='600' transy='50'");
    // A node's id gives the click target its name. The nodes stand away from the clips' corners
    // (60, 100 against 40, 50 for Room01), so the positions checked below show that the button
    // follows the clip and not the node.
    const std::string nodes = "<node name='R1' id='Room01Def' transx='60' transy='100'/>"
                              "<node name='R2' id='Room02Def' transx='320' transy='100'/>"
                              "<node name='R3' id='Room03Def' transx='620' transy='100'/>";
    // Room02 belongs to another group than the stage's and gets no target. Room01 alone asks for
    // the background flag, so both of its values are checked.
    const std::string variables =
        "<struct name='Room01Cfg' Clip='Room01' Width='120' Height='90' background='true'/>"
        "<struct name='Room02Cfg' Clip='Room02' Group='10' Width='120' Height='90'/>"
        "<struct name='Room03Cfg' Clip='Room03' Width='80' Height='60'/>";
    ASSERT_TRUE(Start(root, variables, nodes));
    // Where made is false, the remaining fields are not read.
    struct Case {
        const char* name;
        bool made;
        float x, y;
        int width, height;
        bool background;
    };
    const Case cases[] = {
        {"Room01Def", true, 40.0f, 50.0f, 120, 90, true},
        {"Room02Def", false, 0.0f, 0.0f, 0, 0, false},
        {"Room03Def", true, 600.0f, 50.0f, 80, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<TButton> button = screen->GetButton(c.name);
        // Works both ways: a missing button fails, and so does one made for a room outside the
        // stage.
        ASSERT_EQ(button != nullptr, c.made);
        if (!button) continue;
        // Placed by its top left corner at the room clip.
        const Lark::LarkVector2 at = button->GetClip()->GetWorldPosition();
        EXPECT_FLOAT_EQ(at.x, c.x);
        EXPECT_FLOAT_EQ(at.y, c.y);
        ASSERT_TRUE(button->GetWidget());
        EXPECT_EQ(button->GetWidget()->hitRect.width, c.width);
        EXPECT_EQ(button->GetWidget()->hitRect.height, c.height);
        EXPECT_EQ(button->background, c.background);
        // A press queues the walk to the stand node, its marker by the
        // button.
        level->queued.clear();
        // Checked before the call, as a button without a handler would have nothing to run.
        ASSERT_TRUE(button->GetWidget()->onPress);
        button->GetWidget()->onPress();
        // The name queued is the stand node's id. The anchor must lead to a live button, and no
        // offset is passed.
        EXPECT_EQ(level->queued, (std::vector<std::string>{std::string(c.name) + " by its button"}));
    }
    // The level takes them from its screen when it goes.
    level.reset();
    EXPECT_EQ(screen->GetButton("Room01Def"), nullptr);
    EXPECT_EQ(screen->GetButton("Room03Def"), nullptr);

    // A "Def" variable of the stand node's name takes the room's place.
    ASSERT_TRUE(Start(root + "<clip name='Door'/>",
                      variables + "<struct name='Room03Def' clip='Door' width='20' height='30'/>", nodes));
    // The width of 20 comes from the room's own "Def" variable; the area's row would have given
    // 80.
    std::shared_ptr<TButton> own = screen->GetButton("Room03Def");
    ASSERT_TRUE(own && own->GetWidget());
    EXPECT_EQ(own->GetWidget()->hitRect.width, 20);
    // Targets and screen share the same button object, so the room has a single click target and
    // no second one lies over it.
    EXPECT_EQ(level->Targets().at(L"Room03Def"), own);
}

TEST_F(LevelFlowTest, TheLevelEventNamesModeAndStage) {
    struct Case {
        bool endless;
        std::string id;
    };
    // A career id joins level and stage, 2 and 1 giving "21". An endless id is the level alone,
    // without its stage 10.
    for (const Case& c : {Case{false, "21"}, Case{true, "2"}}) {
        std::vector<Lark::TrackedEvent> seen;
        // Set before Start, since the event is sent while the level is being built. Other events
        // pass by unrecorded.
        Lark::SetTrackEventObserver([&seen](const Lark::TrackedEvent& e) {
            if (e.name == "LEVEL") seen.push_back(e);
        });
        app->SetCurrentLevel(2);
        app->SetCurrentStage(c.endless ? 10 : 1);
        app->SetEndlessMode(c.endless);
        ASSERT_TRUE(Start());
        ASSERT_FALSE(seen.empty());
        std::string text;
        // Joined in the order the parameters are stored, so the comparison fixes their order as
        // well as their values.
        for (const auto& [k, v] : seen.front().parameters) text += k + "=" + v + ";";
        EXPECT_EQ(text, std::string("action=play;mode=") + (c.endless ? "endless" : "career") + ";id=" + c.id + ";");
        level.reset();
        // The observer refers to this round's list, which ends with the round, so it is taken off
        // first.
        Lark::SetTrackEventObserver(nullptr);
    }
}

TEST_F(LevelFlowTest, AMissingRequiredPartGivesNoLevelAndOneLineNamingIt) {
    struct Case {
        const char* what;
        std::string scene;
        const char* named;
    };
    const std::string library = "<library><clip name='PatientTemplate'/></library>";
    const std::string nurse = "<clip name='Characters'><clip name='Nurse'/></clip>";
    const std::string chart = "<graph name='Walk'><node name='ChartDef' id='ChartDef'/></graph>";
    // The lookups form a chain: the stage row names PatientA, this row is PatientACfg, and its
    // Template names a library clip. Each link has a case below that leaves it out.
    const std::string patient = "<struct name='PatientACfg' Template='PatientTemplate' ID='A' Requests='0,Medicine'/>";
    const std::string stage = "<struct name='Level00Cfg' Customers='5,PatientA'/>";
    auto scene = [](const std::string& lib, const std::string& root, const std::string& vars) {
        return "<scene>" + lib + "<root>" + root + "</root><variables>" + vars + "</variables></scene>";
    };
    // Every case drops exactly one part from an otherwise sufficient scene, so the single report
    // expected can only be about that part.
    const Case cases[] = {
        {"no nurse", scene(library, chart, stage + patient), "Characters.Nurse"},
        {"no chart node", scene(library, nurse, stage + patient), "ChartDef"},
        {"no stage row", scene(library, nurse + chart, patient), "Level00Cfg"},
        {"no customer row", scene(library, nurse + chart, stage), "PatientACfg"},
        {"no template", scene("", nurse + chart, stage + patient), "_library.PatientTemplate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A screen of its own for each case, so no clip or variable of the case before can fill
        // the gap.
        auto fresh = std::make_shared<SoundScreen>();
        fresh->Init(fresh, app, "");
        fresh->Load();
        LoadScene(fresh, c.scene);
        // Cleared after the scene is loaded, so that the count below covers the level's start
        // alone.
        problems.clear();
        EXPECT_EQ(TMedvaleImpl::Start(std::make_shared<OpenLevel>(), fresh), nullptr);
        // Exactly one report: the build stops at the missing part and does not go on to complain
        // of what depends on it. The size is asserted before the first entry is read.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(c.named), std::string::npos) << problems[0];
    }
}

TEST_F(LevelFlowTest, TheHudShowsPointsAndTimeAndTheShopOnlyInEndlessPlay) {
    const std::string root = kHudRoot;
    for (bool endless : {false, true}) {
        app->SetEndlessMode(endless);
        app->SetCurrentStage(endless ? 10 : 0);
        ASSERT_TRUE(Start(root, "<struct name='ShopButton' clip='Shop'/>"));
        level->SetBanked(1234);
        // Refreshed by hand, with no update run, so the clock still stands at its full time.
        level->UpdateHud();
        EXPECT_EQ(ClipText(screen->GetScene(), "_root.HUD.PointCount"), L"1234");
        // 100 s of shift are shown as minutes and seconds: 1 times 60 and 40 left over.
        EXPECT_EQ(ClipText(screen->GetScene(), "_root.HUD.TimeLeft"), L"01:40");
        EXPECT_EQ(ClipText(screen->GetScene(), "_root.HUD.HeartCount"), L"0");
        // The button exists in both modes; the mode decides only whether it is visible.
        EXPECT_EQ(screen->GetButton("ShopButton")->IsVisible(), endless);
        level.reset();
        // The button belongs to the screen and stays when the level goes. The next round creates
        // one of the same name, and the lookup must find that one.
        screen->RemoveButtonByName("ShopButton");
    }
}

TEST_F(LevelFlowTest, TheBriefingPanelShowsTheStage) {
    // Written before the dialog is opened, as the dialog takes its layout from this file.
    Write("properties/menu/MenuBriefing.xml", kBriefingLayout);
    for (bool endless : {false, true}) {
        SCOPED_TRACE(endless ? "endless" : "career");
        // Fresh menus for each round, so the top menu found below is the dialog just opened and
        // not the one of the round before.
        RestartMenus();
        app->SetCurrentLevel(0);
        app->SetCurrentStage(endless ? 10 : 1);
        app->SetEndlessMode(endless);
        ASSERT_TRUE(Start("", "<struct name='Level01Cfg' Time='60' GoalPoints='500' ExpertPoints='900'"
                              " BriefingText='L#BRIEF_1' Customers='5,PatientA'/>"));
        level->ShowBriefingPanel();
        std::shared_ptr<TMenuBase> dialog = menus->GetTopMenu();
        ASSERT_TRUE(dialog);
        widgets->AddWidget(dialog.get());
        // The panel's clips are there only once the dialog has loaded, so this is checked before
        // its scene is used.
        ASSERT_TRUE(dialog->IsLoaded());
        std::shared_ptr<Lark::Scene> panel = dialog->GetScene();
        // The career's shift number, or in endless play the level's under
        // a title of its own.
        std::wstring title;
        app->FindString(endless ? "COMMON_ENDLESS_LEVEL" : "COMMON_LEVEL", title);
        // Both numbers count from 0 inside and from 1 on the panel: career stage 1 shows as 2,
        // endless level 0 as 1. The title is looked up like the level's, so its wording does not
        // matter here.
        EXPECT_EQ(ClipText(panel, "_root.Panel.LevelStageText"), title + (endless ? L"1" : L"2"));
        // The stage's picture of its level's ward; the endless run's is its
        // level's endless stage's.
        EXPECT_EQ(panel->FindClip("_root.Panel.BriefingImages.Level00Stage01")->IsVisible(), !endless);
        EXPECT_EQ(panel->FindClip("_root.Panel.BriefingImages.Level00Stage10")->IsVisible(), endless);
        EXPECT_FALSE(panel->FindClip("_root.Panel.BriefingImages.Level00Stage00")->IsVisible());
        // In endless play the values are 0, and the panel around them is hidden as well.
        EXPECT_EQ(ClipText(panel, "_root.Panel.GoalPanel.Goal.Value"), endless ? L"0" : L"500");
        EXPECT_EQ(ClipText(panel, "_root.Panel.GoalPanel.ExpertGoal.Value"), endless ? L"0" : L"900");
        EXPECT_EQ(panel->FindClip("_root.Panel.GoalPanel")->IsVisible(), !endless);
        // The widgets were given a plain pointer, so the dialog is taken out before this round
        // lets go of it.
        widgets->RemoveWidget(dialog.get());
        level.reset();
    }
}

// ------------------------------------------------------------ with a player

TEST_F(LevelFlowTest, TheHeartCountAddsTheShiftsHeartsToThePlayersOfTheModesKey) {
    OpenPlayer();
    for (bool endless : {false, true}) {
        SCOPED_TRACE(endless ? "endless" : "career");
        app->SetEndlessMode(endless);
        app->SetCurrentStage(endless ? 10 : 0);
        ASSERT_TRUE(Start(kHudRoot));
        // The player's hearts of this mode (an endless run starts from 0).
        player->SetSpecialPointCount(endless ? 4 : 7);
        // Set straight on the level: the HUD should show 7 + 2 = 9 in the career and 4 + 2 = 6 in
        // endless play.
        level->SetHeartsEarned(2);
        level->UpdateHud();
        EXPECT_EQ(ClipText(screen->GetScene(), "_root.HUD.HeartCount"), endless ? L"6" : L"9");
        level.reset();
    }
    // The HUD's sum is for show only: the stored counts are still 7 and 4, each under its mode's
    // key. The default of -1 would tell a missing key from a stored number.
    EXPECT_EQ(player->GetInt("SpecialPointCount", -1), 7);
    EXPECT_EQ(player->GetInt("Endless.SpecialPointCount", -1), 4);
}

TEST_F(LevelFlowTest, TheEndlessShopButtonIsEnabledOnceTheMoneyReachesTheNextStep) {
    OpenPlayer();
    const std::string shop = "<struct name='ShopButton' clip='Shop'/>"
                             "<struct name='ItemCartCfg' Title='T' Upgrades='1000,(value=2)'/>";
    app->SetEndlessMode(true);
    app->SetCurrentStage(10);
    ASSERT_TRUE(Start(kHudRoot, shop));
    std::shared_ptr<TButton> button = screen->GetButton("ShopButton");
    ASSERT_TRUE(button);
    struct Step {
        int profilePoints;
        int nursePoints;
        bool enabled;
    };
    // The money is the player's points of the level and the nurse's, summed
    // wide: each may be as large, or as low, as the profile holds.
    const int most = std::numeric_limits<int>::max();
    const int least = std::numeric_limits<int>::min();
    // The step costs 1000: 900 + 99 = 999 falls short by one, and 900 + 100 just reaches it. In a
    // 32-bit int, the largest value plus 1 would wrap to a negative sum and disable the button,
    // while the lowest minus 1 would wrap to a huge one and enable it.
    for (const Step& step : {Step{900, 0, false}, Step{900, 99, false}, Step{900, 100, true}, Step{1000, 0, true},
                             Step{0, 0, false}, Step{most, 1, true}, Step{most, most, true}, Step{least, -1, false}}) {
        SCOPED_TRACE(std::to_string(step.profilePoints) + " + " + std::to_string(step.nursePoints));
        player->SetPointCount(step.profilePoints);
        // Adds only the difference, so the nurse ends at the step's value whatever she had: from
        // 99 to 100 it adds 1. The last step needs -1 minus the largest int, which is exactly the
        // lowest int and still fits.
        level->AddPoints(step.nursePoints - level->NursePoints());
        level->UpdateHud();
        // Lack of money disables the button but does not hide it.
        EXPECT_TRUE(button->IsVisible());
        EXPECT_EQ(button->IsEnabled(), step.enabled);
    }
    // Once the run's end has come, the shop stays shut whatever the money.
    player->SetPointCount(5000);
    level->MarkShiftEnding();
    level->UpdateHud();
    EXPECT_FALSE(button->IsEnabled());
    // A press and release inside the button make a full click, which must not open the shop while
    // the button is disabled.
    button->GetWidget()->MouseDown(1, 1, 0, 1);
    button->GetWidget()->MouseUp(1, 1, 0, 1);
    EXPECT_NE(level->GetState(), EMedvaleState::UpgradeDialog);
    level.reset();
    screen->RemoveButtonByName("ShopButton");

    // A career level hides it, whatever the money.
    app->SetEndlessMode(false);
    app->SetCurrentStage(0);
    ASSERT_TRUE(Start(kHudRoot, shop));
    // Five times the price, so it can only be the mode that hides the button.
    player->SetPointCount(5000);
    level->UpdateHud();
    EXPECT_FALSE(screen->GetButton("ShopButton")->IsVisible());
}

TEST_F(LevelFlowTest, AnEndlessRunStartsFromNoPointsAndNoHeartsAndACareerLevelKeepsThem) {
    OpenPlayer();
    app->SetCurrentLevel(2);
    // The mode goes first, because it decides which pair of counts the two setters write.
    auto setCounts = [this](bool endless, int points, int hearts) {
        app->SetEndlessMode(endless);
        player->SetPointCount(points);
        player->SetSpecialPointCount(hearts);
    };
    // Reading switches the mode as well and leaves it switched, so the test sets the mode again
    // before the next Start.
    auto counts = [this](bool endless) {
        app->SetEndlessMode(endless);
        return std::make_pair(player->GetPointCount(), player->GetSpecialPointCount());
    };
    // Four different numbers, so a count written to the wrong mode or the wrong kind would show.
    setCounts(false, 300, 7);
    setCounts(true, 50, 5);
    app->SetEndlessMode(false);
    app->SetCurrentStage(1);
    ASSERT_TRUE(Start());
    level.reset();
    EXPECT_EQ(counts(false), std::make_pair(300, 7));
    EXPECT_EQ(counts(true), std::make_pair(50, 5));

    app->SetEndlessMode(true);
    app->SetCurrentStage(10);
    ASSERT_TRUE(Start());
    // Only the endless pair is set to 0; the career's pair outlives the endless run.
    EXPECT_EQ(counts(true), std::make_pair(0, 0));
    EXPECT_EQ(counts(false), std::make_pair(300, 7));
}

// A level's build gives up when a request to end the program waits (a
// termination signal, which the game quits on): from before the build, or
// coming while the stage's long patient list is read (its early entry's
// report brings it; the list's reading gives up on its own). No level,
// nothing reported but that entry (no part of the level is missing), and
// the player's counts as they were, also in endless play, whose start sets
// them to 0.
TEST_F(LevelFlowTest, ABuildGivesUpWhenTheProgramIsToEndAndLeavesThePlayerAlone) {
    // The first entry's "x" is no number for an interval, so the entry is reported and left out.
    // The 20000 good entries after it keep the reading busy when that report brings the request.
    std::string customers = "x,PatientA";
    for (int i = 0; i < 20000; ++i) customers += ",5,PatientA";
    const struct {
        const char* what;
        bool whileListRead;
    } cases[] = {{"a request from before", false}, {"a request while the patient list is read", true}};
    OpenPlayer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The early request is tried in endless play, where a start would clear the counts. The
        // later one needs career stage 4, whose row Level04Cfg holds the long list.
        app->SetEndlessMode(!c.whileListRead);
        app->SetCurrentStage(c.whileListRead ? 4 : 10);
        player->SetPointCount(50);
        player->SetSpecialPointCount(5);
        ReadLevelScene("", "<struct name='Level04Cfg' Time='100' Customers='" + customers + "'/>");
        problems.clear();
        // Setting a hook returns the one before it, which is put back after the build. This one
        // must note the reports itself, as the fixture's hook is not called meanwhile.
        const Lark::DataProblemHook own = Lark::SetDataProblemHook([&](const std::string& m) {
            problems.push_back(m);
            if (m.find("\"x, PatientA\" left out") != std::string::npos) Platform::RequestCloseFromOutside();
        });
        // Made after the scene has been read, so the request meets the build alone.
        if (!c.whileListRead) Platform::RequestCloseFromOutside();
        EXPECT_EQ(Build(), nullptr);
        Lark::SetDataProblemHook(own);
        // No request is left to the tests after.
        Platform::TakeCloseRequest();
        // The bad entry is the one report allowed; giving up must not add one about a missing
        // part.
        ASSERT_EQ(problems.size(), c.whileListRead ? 1u : 0u) << (problems.empty() ? "" : problems.back());
        // A build that was given up must not stay behind as the app's current game.
        EXPECT_EQ(app->GetCurrentGame(), nullptr);
        EXPECT_EQ(player->GetPointCount(), 50);
        EXPECT_EQ(player->GetSpecialPointCount(), 5);
    }
}

TEST_F(LevelFlowTest, TheBriefingShowsTheHardGoalsInExpertMode) {
    OpenPlayer();
    Write("properties/menu/MenuBriefing.xml", kBriefingLayout);
    for (bool expert : {false, true}) {
        SCOPED_TRACE(expert ? "expert" : "normal");
        RestartMenus();
        // Set before the level is built and the panel opened, so both see the chosen mode.
        player->SetExpertMode(expert);
        app->SetCurrentStage(1);
        ASSERT_TRUE(Start());
        level->ShowBriefingPanel();
        std::shared_ptr<TMenuBase> dialog = menus->GetTopMenu();
        ASSERT_TRUE(dialog);
        widgets->AddWidget(dialog.get());
        ASSERT_TRUE(dialog->IsLoaded());
        std::shared_ptr<Lark::Scene> panel = dialog->GetScene();
        // Expert mode changes both goals shown for the same stage: 500 becomes 700 and 900 becomes
        // 1200.
        EXPECT_EQ(ClipText(panel, "_root.Panel.GoalPanel.Goal.Value"), expert ? L"700" : L"500");
        EXPECT_EQ(ClipText(panel, "_root.Panel.GoalPanel.ExpertGoal.Value"), expert ? L"1200" : L"900");
        widgets->RemoveWidget(dialog.get());
        level.reset();
    }
}

TEST_F(LevelFlowTest, OpeningTheShopBanksTheNursesPointsIntoTheLevelAndThePlayersCount) {
    OpenPlayer();
    app->SetCurrentLevel(1);
    ASSERT_TRUE(Start());
    // Set after Start, so the numbers below do not depend on what the start does to the count.
    player->SetPointCount(100);
    level->SetBanked(40);
    level->AddPoints(300);
    // The level's points are the banked 40 and the nurse's 300 together.
    ASSERT_EQ(level->GetLevelPoints(), 340);
    level->SetState(EMedvaleState::UpgradeDialog);
    // Emptied as the points are banked. Otherwise the level's total would count them twice, 640 in
    // place of 340.
    EXPECT_EQ(level->NursePoints(), 0);
    EXPECT_EQ(level->Banked(), 340);
    // The player gains the nurse's 300 alone, 100 + 300 = 400; the 40 banked before are not added
    // again.
    EXPECT_EQ(player->GetPointCount(), 400);
    // The player's count is kept by level, and the points went to level 1, the current one.
    EXPECT_EQ(player->GetLevelPointCount(1), 400);
    EXPECT_EQ(level->GetLevelPoints(), 340);
}

}  // namespace
