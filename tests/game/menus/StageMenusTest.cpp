// The level selection, the pause menu, the quit question and the briefing
// and summary dialog, on the game's application over the sample archives,
// headless: screens shown through the menu manager, buttons pressed and
// released through the screen's button events.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/GameRunEnvironment.h"
#include "common/GameFrames.h"
#include "common/SystemReset.h"
#include "framework/audio/MusicInterface.h"
#include "framework/audio/SoundManager.h"
#include "framework/data/ProfileManager.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "framework/scene/TimeAnimation.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"
#include "game/menus/Button.h"
#include "game/menus/MenuDialogs.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuSelectLevel.h"
#include "platform/Platform.h"

namespace {

// One number serves as both game id and menu id: the tests compare it with GetCurrentGameId() and
// with the id on top of the menu stack.
constexpr int kLevelScreen = TApplication::kMedvaleGameId;

// A game mode that notes the pause menu's calls.
class ProbeGame : public IGame {
public:
    std::shared_ptr<TGameBase> GetScreen() override { return screen; }
    bool CanRetry() override { return retry; }
    void PrepareRetry() override { ++retries; }

    // Null until a test supplies a screen; only the summary dialog test does, because that dialog
    // advances the game's screen.
    std::shared_ptr<TGameBase> screen;
    // What CanRetry answers. The test sets it before the pause menu opens, since the state of the
    // retry button is checked right after opening.
    bool retry = true;
    int retries = 0;
};

// Every test gets its own run environment, application and profile, because gtest builds a new
// fixture object for each test. Tests change the profile first and then open a screen, which shows
// what the profile holds at that moment.
class StageMenusTest : public ::testing::Test, protected testsupport::GameRunEnvironment {
protected:
    void SetUp() override {
        // A fatal failure here leaves SetUp and skips the test body, but gtest still calls
        // TearDown. That is why TearDown checks app before using it.
        ASSERT_TRUE(EnterGameRun("lark_stage_menus_"));
        Lark::System* system = Lark::GetSystem();
        // The sound and music managers are put into the system before the application is created
        // and started, and the application is registered there before PrepareData and Init run.
        system->musicInterface = std::make_shared<Lark::AudiereMusicInterface>();
        system->soundManager = std::make_shared<Lark::DSoundManager>();
        app = std::make_shared<TApplication>();
        ASSERT_TRUE(app->Initialize(app));
        system->application = app;
        app->PrepareData();
        app->Init();
        ASSERT_FALSE(app->HasStartUpFailed());
        Frames(3);
        menus = app->GetMenuManager();
        ASSERT_TRUE(menus);
        std::shared_ptr<Lark::ProfileManager> storage = system->profileManager;
        Lark::ProfileServices services;
        // The lambda owns a share of the profile manager, so the manager stays alive for as long
        // as these services are installed. TearDown replaces them with empty ones to let it go.
        services.profileManager = [storage] { return storage; };
        Lark::SetProfileServices(services);
        ASSERT_TRUE(app->GetProfileManager()->CreateNamedProfile(L"Ann"));
        // Fetched after the profile is created, so this is the profile for Ann. The tests write
        // levels and expert marks into this same object and expect the selection screen to show
        // them.
        profile = app->GetCurrentGameProfile();
        ASSERT_TRUE(profile);
    }

    void TearDown() override {
        // The fixture gives up its references before the application shuts down: first the
        // lambda's share of the profile manager, then the current game, the profile and the menu
        // manager. The system managers are released after the shutdown, and the run environment is
        // left last.
        Lark::SetProfileServices(Lark::ProfileServices());
        if (app) app->SetCurrentGame(nullptr);
        profile.reset();
        menus.reset();
        if (app) app->Shutdown();
        testsupport::ReleaseSystemManagers(app);
        LeaveGameRun();
    }

    // One frame; a load it starts finishes before the next.
    void Frame() { testsupport::StepGameFrame(*app); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }

    // Shows the selection and lets two frames pass so that it is attached and loaded. The check is
    // an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value;
    // callers therefore assert on the returned pointer themselves.
    std::shared_ptr<TMenuSelectLevel> OpenSelection() {
        menus->ShowMenu(ID_SELECT_LEVEL);
        Frames(2);
        auto screen = menus->GetTopMenuAs<TMenuSelectLevel>();
        EXPECT_TRUE(screen && screen->IsLoaded());
        return screen;
    }

    // A left press and release of the button, as its widget reports them.
    static void Press(const std::shared_ptr<TMenuBase>& screen, const std::string& name) {
        TMenuBase::ButtonPtr button = screen->GetButton(name);
        // A failed assertion here returns from Press alone. The test is marked as failed, but the
        // caller goes on with its next line.
        ASSERT_TRUE(button) << name;
        screen->ButtonDown(button->GetId(), 0, 1);
        screen->ButtonUp(button->GetId(), 0);
    }

    static bool Shown(const std::shared_ptr<TMenuBase>& screen, const std::string& path) {
        Lark::ClipPtr clip = screen->GetScene()->GetRoot()->FindChild(path);
        // A path that finds no clip gives the same answer as a hidden clip, so the tests pair most
        // false answers with a true one for a related path.
        return clip && clip->IsVisible();
    }

    // Gives -1 when no menu is on the stack, so a comparison with a real menu id fails instead of
    // reading a null entry.
    int TopId() const { return menus->TopEntry() ? menus->TopEntry()->id : -1; }

    std::shared_ptr<TApplication> app;
    std::shared_ptr<TMenuManager> menus;
    std::shared_ptr<TGameProfile> profile;
};

// ------------------------------------------------------------ level selection

TEST_F(StageMenusTest, NewProfileOffersTheFirstStageAndPlayStartsIt) {
    // Set to something other than the level screen, so that the check below proves that opening
    // the selection put the level screen's id in place.
    app->SetCurrentGameId(0);
    auto screen = OpenSelection();
    ASSERT_TRUE(screen);
    EXPECT_EQ(app->GetCurrentGameId(), kLevelScreen);
    EXPECT_TRUE(screen->GetButton("Level00Button")->IsEnabled());
    EXPECT_TRUE(screen->GetButton("Level00Button")->IsChecked());
    for (int k = 1; k < 5; ++k)
        EXPECT_FALSE(screen->GetButton("Level0" + std::to_string(k) + "Button")->IsEnabled()) << k;
    // Four arrows join the five levels: arrow n leads from level n to level n + 1. With only level
    // 0 open, none of them is lit.
    for (int n = 0; n < 4; ++n) {
        EXPECT_FALSE(Shown(screen, "Arrows.Enabled.arrow_" + std::to_string(n) + "_enabled")) << n;
        EXPECT_TRUE(Shown(screen, "Arrows.Disabled.arrow_" + std::to_string(n) + "_disabled")) << n;
    }
    TMenuBase::ButtonPtr first = screen->GetButton("Stage00Button");
    EXPECT_TRUE(first->IsEnabled());
    EXPECT_TRUE(first->IsChecked());
    EXPECT_EQ(first->GetWideText(), L"1");
    EXPECT_FALSE(screen->GetButton("Stage01Button")->IsEnabled());
    EXPECT_FALSE(screen->GetButton("Stage00ExpertButton")->IsVisible());
    EXPECT_TRUE(Shown(screen, "StageTitle"));
    EXPECT_TRUE(Shown(screen, "Title"));
    EXPECT_FALSE(Shown(screen, "EndlessTitle"));

    // Set to true first, so that the false value read after the click shows that pressing Play
    // cleared the flag.
    app->SetCutsceneShown(true);
    Press(screen, "PlayButton");
    EXPECT_EQ(app->GetCurrentLevel(), 0);
    EXPECT_EQ(app->GetCurrentStage(), 0);
    EXPECT_FALSE(app->IsCutsceneShown());
    // The first stage's opening cutscene plays before the level screen.
    EXPECT_EQ(TopId(), ID_CUTSCENE);
    EXPECT_EQ(app->GetCurrentGameId(), kLevelScreen);
}

TEST_F(StageMenusTest, OpenLevelsArrowsAndStageLabels) {
    // Level 2 is the newest open level and stage 3 its newest open stage, both counted from 0. The
    // screen should open with exactly these two chosen.
    profile->SetLevel(2);
    profile->SetLevelStage(2, 3);
    auto screen = OpenSelection();
    ASSERT_TRUE(screen);
    for (int k = 0; k < 5; ++k) {
        TMenuBase::ButtonPtr level = screen->GetButton("Level0" + std::to_string(k) + "Button");
        EXPECT_EQ(level->IsEnabled(), k <= 2) << k;
        EXPECT_EQ(level->IsChecked(), k == 2) << k;
    }
    EXPECT_EQ(app->GetCurrentLevel(), 2);
    EXPECT_EQ(app->GetCurrentStage(), 3);
    for (int n = 0; n < 4; ++n) {
        // Arrow n is lit when level n + 1 is open. With level 2 open, arrows 0 and 1 are lit and
        // arrows 2 and 3 show their disabled picture.
        EXPECT_EQ(Shown(screen, "Arrows.Enabled.arrow_" + std::to_string(n) + "_enabled"), n < 2) << n;
        EXPECT_EQ(Shown(screen, "Arrows.Disabled.arrow_" + std::to_string(n) + "_disabled"), n >= 2) << n;
    }
    for (int j = 0; j < 10; ++j) {
        TMenuBase::ButtonPtr stage = screen->GetButton("Stage0" + std::to_string(j) + "Button");
        // Stage labels count from 1 across all levels, ten to a level. On level 2, button 0 reads
        // 2 * 10 + 0 + 1 = 21 and button 9 reads 30.
        EXPECT_EQ(stage->GetWideText(), std::to_wstring(21 + j)) << j;
        EXPECT_EQ(stage->IsEnabled(), j <= 3) << j;
        EXPECT_EQ(stage->IsChecked(), j == 3) << j;
    }

    // Level 3 opens: its stages read 31 to 40 once the screen is back.
    profile->SetLevel(3);
    // Disabling and enabling the screen is what happens when a dialog covers it and closes again.
    // On being enabled it reads the profile anew, so the newly opened level becomes the chosen
    // one.
    screen->SetDisabled(true);
    screen->SetDisabled(false);
    EXPECT_TRUE(screen->GetButton("Level03Button")->IsChecked());
    for (int j = 0; j < 10; ++j)
        EXPECT_EQ(screen->GetButton("Stage0" + std::to_string(j) + "Button")->GetWideText(), std::to_wstring(31 + j));
}

TEST_F(StageMenusTest, ExpertStageShowsItsOwnButtonAndStartsLikeTheOther) {
    // Stage 1 is open, so stage 0 is no longer the newest one. It is marked expert, which swaps
    // its plain button for the expert one, while stage 1 keeps its plain button.
    profile->SetLevelStage(0, 1);
    profile->SetStageExpert(0, 0, true);
    auto screen = OpenSelection();
    ASSERT_TRUE(screen);
    TMenuBase::ButtonPtr expert = screen->GetButton("Stage00ExpertButton");
    EXPECT_TRUE(expert->IsVisible());
    EXPECT_FALSE(screen->GetButton("Stage00Button")->IsVisible());
    EXPECT_EQ(expert->GetWideText(), L"1");
    EXPECT_TRUE(expert->IsEnabled());
    EXPECT_TRUE(screen->GetButton("Stage01Button")->IsVisible());
    // The mark of a level wants all ten stages.
    EXPECT_FALSE(Shown(screen, "ExpertLevel.00"));

    // One click on an open stage's button starts that stage; PlayButton is not needed.
    Press(screen, "Stage00ExpertButton");
    EXPECT_EQ(app->GetCurrentStage(), 0);
    // The first stage's opening cutscene plays before the level screen.
    EXPECT_EQ(TopId(), ID_CUTSCENE);
    EXPECT_EQ(app->GetCurrentGameId(), kLevelScreen);
}

TEST_F(StageMenusTest, TheNewestOpenStageWonAtExpertStaysPlayable) {
    // The level's last stage stays its newest open stage once won.
    profile->SetLevel(1);
    // Stage 9 is the last of the ten, so winning it opens no further stage in this level. It has
    // to stay enabled and checked although it carries the expert mark.
    profile->SetLevelStage(0, 9);
    profile->SetStageExpert(0, 9, true);
    auto screen = OpenSelection();
    ASSERT_TRUE(screen);
    // The screen opens on level 1, the newest open level, so this first click on level 0 selects
    // it and does not start it.
    Press(screen, "Level00Button");
    TMenuBase::ButtonPtr expert = screen->GetButton("Stage09ExpertButton");
    EXPECT_TRUE(expert->IsVisible());
    EXPECT_TRUE(expert->IsEnabled());
    EXPECT_TRUE(expert->IsChecked());
    EXPECT_FALSE(screen->GetButton("Stage09Button")->IsVisible());
    Press(screen, "Stage09ExpertButton");
    EXPECT_EQ(app->GetCurrentLevel(), 0);
    EXPECT_EQ(app->GetCurrentStage(), 9);
    EXPECT_NE(TopId(), ID_SELECT_LEVEL);
}

TEST_F(StageMenusTest, ASecondClickOnALevelStartsIt) {
    profile->SetLevel(2);
    auto screen = OpenSelection();
    ASSERT_TRUE(screen);
    // The screen opens on level 2. Each of these three clicks falls on a different level from the
    // click before, so each one only selects, and the selection is still on top afterwards.
    Press(screen, "Level01Button");
    Press(screen, "Level02Button");
    Press(screen, "Level01Button");
    EXPECT_EQ(TopId(), ID_SELECT_LEVEL);
    EXPECT_EQ(app->GetCurrentLevel(), 1);
    EXPECT_TRUE(screen->GetButton("Level01Button")->IsChecked());
    EXPECT_FALSE(screen->GetButton("Level02Button")->IsChecked());
    EXPECT_EQ(screen->GetButton("Stage00Button")->GetWideText(), L"11");

    // A dialog came and went: the screen, enabled again, has forgotten the
    // level clicked last, so the next click on it only selects it.
    screen->SetDisabled(true);
    screen->SetDisabled(false);
    // Being enabled again also moves the choice back to the newest open level, here 2, although
    // level 1 was chosen before.
    EXPECT_TRUE(screen->GetButton("Level02Button")->IsChecked());
    Press(screen, "Level01Button");
    EXPECT_EQ(TopId(), ID_SELECT_LEVEL);
    EXPECT_TRUE(screen->GetButton("Level01Button")->IsChecked());

    // The second click in a row on level 1 with nothing in between, so this one starts it.
    Press(screen, "Level01Button");
    // The level's first stage opens with its cutscene, then the level screen.
    EXPECT_EQ(TopId(), ID_CUTSCENE);
    EXPECT_EQ(app->GetCurrentGameId(), kLevelScreen);
    EXPECT_EQ(app->GetCurrentLevel(), 1);
    EXPECT_EQ(app->GetCurrentStage(), 0);
}

TEST_F(StageMenusTest, EndlessModeHidesTheStagesAndPlaysStageTen) {
    // Level 0 has all ten expert marks and level 1 has one. Without endless mode these would bring
    // up expert buttons and the level mark, so their absence below is the work of the mode.
    profile->SetLevel(1);
    profile->SetStageExpert(1, 0, true);
    for (int j = 0; j < 10; ++j) profile->SetStageExpert(0, j, true);
    app->SetEndlessMode(true);
    auto screen = OpenSelection();
    ASSERT_TRUE(screen);
    for (int j = 0; j < 10; ++j) {
        EXPECT_FALSE(screen->GetButton("Stage0" + std::to_string(j) + "Button")->IsVisible()) << j;
        EXPECT_FALSE(screen->GetButton("Stage0" + std::to_string(j) + "ExpertButton")->IsVisible()) << j;
    }
    EXPECT_FALSE(Shown(screen, "ExpertLevel.00"));
    // The stage row's label goes with the stage buttons, and the title asks
    // for a level.
    EXPECT_FALSE(Shown(screen, "StageTitle"));
    EXPECT_FALSE(Shown(screen, "Title"));
    EXPECT_TRUE(Shown(screen, "EndlessTitle"));
    // No level was clicked, so Play takes the newest open level, 1. The stage is the fixed endless
    // stage whatever the profile says, and the level screen comes up directly, with no cutscene
    // before it.
    Press(screen, "PlayButton");
    EXPECT_EQ(app->GetCurrentLevel(), 1);
    EXPECT_EQ(app->GetCurrentStage(), TMenuSelectLevel::kEndlessStage);
    EXPECT_EQ(TopId(), kLevelScreen);
}

TEST_F(StageMenusTest, LevelMarkedExpertWhenAllItsStagesAre) {
    for (int j = 0; j < 10; ++j) profile->SetStageExpert(0, j, true);
    auto screen = OpenSelection();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(Shown(screen, "ExpertLevel.00"));
    // Level 1 has no expert stages, which shows that the mark is decided for each level
    // separately.
    EXPECT_FALSE(Shown(screen, "ExpertLevel.01"));
    Press(screen, "BackButton");
    EXPECT_EQ(TopId(), ID_MAIN);
}

// The map's lights: one runs along each open path up to the chosen level,
// over and over; choosing a lower level puts out those beyond it.
TEST_F(StageMenusTest, ALightRunsAlongEachPathUpToTheChosenLevel) {
    profile->SetLevel(2);
    auto screen = OpenSelection();
    ASSERT_TRUE(screen);
    Lark::ClipPtr paths = screen->GetScene()->GetRoot()->FindChild("PIVOT_Animation.Animation");
    ASSERT_TRUE(paths);
    // The brightest each path's light gets over a second and a half of the
    // game, with whether its animation still plays at the end.
    auto brightest = [&] {
        // Path i leads to level i, so entries 1 to 4 are used. Entry 0 stays unused because no
        // path leads to the first level.
        std::vector<int> alpha(5, 0);
        for (int frame = 0; frame < 90; ++frame) {
            Frame();
            for (int i = 1; i < 5; ++i) {
                Lark::ClipPtr light = paths->FindChild("PIVOT_path_" + std::to_string(i) + ".path_" +
                                                       std::to_string(i) + ".PIVOT_Light.Light");
                EXPECT_TRUE(light) << i;
                // A hidden light adds nothing, so its entry stays 0. Taking the highest value over
                // all the frames means that a light visible in even one of them is noticed.
                if (light && light->IsVisible()) alpha[i] = std::max(alpha[i], light->GetColor().alpha);
            }
        }
        return alpha;
    };
    // Tells whether the path's own timeline is still running. It is asked after the 90 frames of
    // brightest, so a light that ran once and stopped would be found out.
    auto playing = [&](int i) {
        Lark::ClipPtr path = paths->FindChild("PIVOT_path_" + std::to_string(i) + ".path_" + std::to_string(i));
        auto animation = path ? screen->GetScene()->GetClipContentCast<Lark::TTimeAnimation>(path->GetFullName())
                              : nullptr;
        return animation && animation->IsPlaying();
    };
    struct Step {
        const char* press;  // nothing for the screen as it opens
        int level;
    };
    // The steps go from level 2 down to 0, up to 2 and down to 1, so paths are both put out and
    // lit again. No level is clicked twice in a row, since a second click would start it and leave
    // the screen.
    for (const Step& step : {Step{nullptr, 2}, Step{"Level00Button", 0}, Step{"Level02Button", 2}, Step{"Level01Button", 1}}) {
        SCOPED_TRACE(step.press ? step.press : "opened");
        if (step.press) Press(screen, step.press);
        ASSERT_EQ(app->GetCurrentLevel(), step.level);
        const std::vector<int> alpha = brightest();
        for (int i = 1; i < 5; ++i) {
            // For example, with level 1 chosen, path 1 plays and its light gets brighter than 200,
            // while paths 2 to 4 stand still with their lights at 0 for the whole time.
            EXPECT_EQ(playing(i), i <= step.level) << i;
            if (i <= step.level)
                EXPECT_GT(alpha[i], 200) << i;
            else
                EXPECT_EQ(alpha[i], 0) << i;
        }
    }
}

// ------------------------------------------------------------ dialogs

TEST_F(StageMenusTest, PauseMenuMutesForExactlyAsLongAsItExists) {
    for (bool playerMuted : {false, true}) {
        SCOPED_TRACE(playerMuted ? "player muted" : "sound on");
        // The player's own mute, made once before the second pass. The pause menu has to add its
        // mute on top of this and take away no more than it added.
        if (playerMuted) app->Mute(false);
        // Both counts are read after the player's mute, so the checks below compare with this
        // starting point and not with zero.
        const int mutes = app->GetMuteCount();
        const int autoMutes = app->GetAutoMuteCount();
        // A second opening and closing shows that the counts return to their starting point each
        // time and do not creep up.
        for (int round = 0; round < 2; ++round) {
            menus->ShowDialog(ID_IN_GAME);
            Frames(2);
            // The menu is not kept in a variable: its mute lasts as long as the menu exists, and a
            // pointer held here would keep it alive past ID_BACK.
            ASSERT_TRUE(menus->GetTopMenuAs<TMenuInGame>());
            EXPECT_EQ(app->GetMuteCount(), mutes + 1);
            EXPECT_EQ(app->GetAutoMuteCount(), autoMutes + 1);
            EXPECT_TRUE(app->IsMuted());
            menus->ShowDialog(ID_BACK);
            Frames(2);
            EXPECT_EQ(app->GetMuteCount(), mutes);
            EXPECT_EQ(app->GetAutoMuteCount(), autoMutes);
        }
        // With the menu gone, sound is off only if the player had turned it off.
        EXPECT_EQ(app->IsMuted(), playerMuted);
    }
}

TEST_F(StageMenusTest, PauseMenuRetryFollowsTheGameMode) {
    struct Case {
        const char* what;
        bool game;
        bool retry;
    };
    for (const Case& c : {Case{"no game", false, false}, Case{"a level", true, true}, Case{"the clinic", true, false}}) {
        SCOPED_TRACE(c.what);
        auto game = std::make_shared<ProbeGame>();
        game->retry = c.retry;
        // Set before the dialog opens, so the pause menu finds this game mode, or none, from the
        // start. The button must be enabled only when there is a game and that game allows a
        // retry.
        app->SetCurrentGame(c.game ? game : nullptr);
        menus->ShowDialog(ID_IN_GAME);
        Frames(2);
        auto pause = menus->GetTopMenuAs<TMenuInGame>();
        ASSERT_TRUE(pause);
        EXPECT_EQ(pause->GetButton("RetryButton")->IsEnabled(), c.game && c.retry);
        if (c.game && c.retry) {
            Press(pause, "RetryButton");
            // Each case has its own ProbeGame, so the count starts at 0 and exactly one call is
            // expected from one click.
            EXPECT_EQ(game->retries, 1);
        } else {
            menus->ShowDialog(ID_BACK);
        }
        Frames(2);
    }
}

TEST_F(StageMenusTest, ExitDialogYesQuitsOnTheNextCommandUpdate) {
    menus->ShowDialog(ID_EXIT_DIALOG);
    Frames(2);
    auto exit = menus->GetTopMenuAs<TMenuExitDialog>();
    ASSERT_TRUE(exit);
    Press(exit, "NoButton");
    Frames(2);
    // Two frames have passed since the click on No, enough for a quit request to be carried out
    // had there been one.
    EXPECT_FALSE(app->IsQuitting());
    menus->ShowDialog(ID_EXIT_DIALOG);
    Frames(2);
    exit = menus->GetTopMenuAs<TMenuExitDialog>();
    ASSERT_TRUE(exit);
    Press(exit, "YesButton");
    // The click on Yes only leaves a request behind. The application starts quitting when the next
    // frame handles it, so the answer is still false here.
    EXPECT_FALSE(app->IsQuitting());
    Frame();
    EXPECT_TRUE(app->IsQuitting());
}

TEST_F(StageMenusTest, SummaryDialogKeepsTheGameScreenRunning) {
    auto game = std::make_shared<ProbeGame>();
    game->screen = CreateGameBase(app, "");
    app->SetCurrentGame(game);
    // Briefing and summary are two menu ids that open the same dialog class, and both have to keep
    // the game screen's time running.
    for (int id : {ID_BREIFING, ID_SUMMARY}) {
        menus->ShowDialog(id);
        Frames(1);
        auto dialog = menus->GetTopMenuAs<TMenuSummaryDialog>();
        ASSERT_TRUE(dialog);
        // Read after the dialog's opening frame and just before the direct call below, so the
        // difference is exactly the 0.25 seconds that the dialog hands on.
        const float before = game->screen->GetElapsed();
        dialog->UpdateElapsed(0.25f);
        EXPECT_FLOAT_EQ(game->screen->GetElapsed(), before + 0.25f);
        menus->ShowDialog(ID_BACK);
        Frames(1);
    }
}

}  // namespace
