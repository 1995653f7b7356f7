// The level screen: its level file, resource group and group mask from the
// application's level, stage and endless flag; the bars over the HUD; input
// and updates forwarded to the level; a level that cannot be made; the
// screen shown by its mode id through the menu manager.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/RecordingRenderer.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/Scene.h"
#include "game/level/MedvaleGame.h"
#include "game/level/MedvaleImpl.h"
#include "level/LevelTestSupport.h"
#include "common/GameFrames.h"

namespace {

using leveltest::kBarExpertWidth;
using leveltest::kBarGoalWidth;
using leveltest::kBarTimeWidth;
using leveltest::ScriptedLevel;
using leveltest::TestLevelScreen;

// The helpers look at a screen from outside. DrawBars records one real draw, while Shown and Text
// read the clips as they stand at that moment, so a test that checks the effect of new points on
// the labels has to draw first.
class LevelScreenTest : public leveltest::LevelFixture {
protected:
    // A loaded screen of level 0 running the scripted level.
    std::shared_ptr<TestLevelScreen> ScriptedScreen() {
        // The level file must exist before the screen opens, because opening reads it. The
        // scripted level is put in afterwards; the fixture keeps a pointer to it so that tests can
        // change its points, times and state between draws.
        WriteLevel(0);
        auto screen = OpenScreen<TestLevelScreen>();
        scripted = std::make_shared<ScriptedLevel>();
        screen->SetLevel(scripted);
        return screen;
    }

    // Gives the picture the scene holds for a bar, to be compared by address with the pictures
    // drawn. A path without such content gives null, which the points bar test rules out before it
    // goes on.
    Lark::Image* BarImage(const std::shared_ptr<TMedvaleGame>& screen, const std::string& path) {
        auto bar = screen->GetScene()->GetClipContentCast<Lark::TImageExRenderable>(path);
        return bar ? bar->GetImage() : nullptr;
    }

    // The bars drawn over the HUD: their pictures and source widths, in
    // order.
    struct DrawnBar {
        Lark::Image* image;
        float sourceWidth;
        float x;
        float y;
    };
    // Draws the screen once into a recording renderer and picks the bars out of its calls, in the
    // order they were drawn.
    std::vector<DrawnBar> DrawBars(const std::shared_ptr<TMedvaleGame>& screen) {
        Lark::RecordingRenderer renderer;
        Lark::ScopedGraphicsHost host(&renderer);
        Lark::Graphics g;
        screen->Draw(&g);
        std::vector<DrawnBar> bars;
        for (const Lark::RecordedCall* call : renderer.CallsNamed("DrawImageTransformed")) {
            // Bars are told from the other pictures by their source rectangle given in pixels;
            // calls without parameters or without a matrix have nothing to measure and are passed
            // over.
            if (!call->hasParams || !call->hasMatrix || (call->params.flags & Lark::kDrawSrcPixels) == 0) continue;
            const Lark::LarkVector2 at = call->matrix.GetTranslation();
            // The matrix places the middle of the part drawn, so half the source width is taken
            // off to get the left end. A part 100 wide placed at x = 350 gives 300, and the left
            // end stays the same however full the bar is.
            bars.push_back({call->image, call->params.srcW, at.x - call->params.srcW / 2.0f, at.y});
        }
        return bars;
    }

    // A missing clip counts as not shown, the same as a hidden one.
    bool Shown(const std::shared_ptr<TMedvaleGame>& screen, const std::string& path) {
        Lark::ClipPtr clip = screen->GetScene()->GetRoot()->FindChild(path);
        return clip && clip->IsVisible();
    }

    // Missing content gives "?", which no test expects, so the comparison fails with a readable
    // value and nothing null is followed.
    std::wstring Text(const std::shared_ptr<TMedvaleGame>& screen, const std::string& path) {
        auto text = Lark::ClipContentAs<Lark::TRenderableString2>(screen->GetScene()->GetRoot()->FindChild(path));
        return text ? text->GetWideText() : L"?";
    }

    std::shared_ptr<ScriptedLevel> scripted;
};

// The mask has one bit for the stage: stage 0 gives 1, stage 2 gives 4, stage 3 gives 8. Endless
// mode gives 1024 whatever the stage, as the third row shows with stage 3. In the last row the
// empty clip name means that none of the three clips checked belongs to the mask.
TEST_F(LevelScreenTest, LevelStageAndEndlessChooseTheFileTheGroupAndTheMask) {
    struct Case {
        int level;
        int stage;
        bool endless;
        std::string name;
        int mask;
        std::string shownStageClip;
    } const cases[] = {
        {7, 0, false, "Level_07", 1, "Ward.Stage0"},
        {7, 3, false, "Level_07", 8, "Ward.Stage3"},
        {7, 3, true, "Level_07", 1024, "Ward.Endless"},
        {0, 2, false, "Level_00", 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " stage " + std::to_string(c.stage) + (c.endless ? " endless" : ""));
        WriteLevel(c.level);
        app->SetCurrentLevel(c.level);
        app->SetCurrentStage(c.stage);
        app->SetEndlessMode(c.endless);
        auto screen = OpenScreen();
        EXPECT_EQ(screen->GetModeName(), c.name);
        EXPECT_EQ(TMedvaleGame::LevelFilePath(screen->GetModeName()), "properties\\level\\" + c.name + ".xml");
        std::vector<std::string> groups;
        std::vector<std::string> atlases;
        screen->ListResourceGroups(groups, atlases);
        EXPECT_NE(std::find(groups.begin(), groups.end(), c.name), groups.end());
        EXPECT_NE(std::find(atlases.begin(), atlases.end(), c.name), atlases.end());

        std::shared_ptr<Lark::Scene> scene = screen->GetScene();
        EXPECT_EQ(scene->GetGroupMask(), c.mask);
        ASSERT_NE(scene->FindClip("_root.HUD"), nullptr);
        for (const char* stageClip : {"Ward.Stage0", "Ward.Stage3", "Ward.Endless"}) {
            Lark::ClipPtr clip = scene->GetRoot()->FindChild(stageClip);
            ASSERT_NE(clip, nullptr);
            // A clip is in play when its group shares a bit with the scene's mask, so exactly the
            // clip named by the case may pass, and in the stage 2 case none.
            EXPECT_EQ((clip->GetGroup() & scene->GetGroupMask()) != 0, c.shownStageClip == stageClip) << stageClip;
        }
        // The scene's "...Button" variables became the screen's buttons.
        EXPECT_NE(screen->GetButton("RetryButton"), nullptr);
        EXPECT_NE(screen->GetButton("ShopButton"), nullptr);
        EXPECT_EQ(screen->GetButton("ShopIcon"), nullptr);
        // The level exists and is the application's running game.
        ASSERT_NE(screen->GetLevel(), nullptr);
        EXPECT_EQ(app->GetCurrentGame(), screen->GetLevel());
        // The test still holds the screen here, so it is the removal and not the destructor that
        // lets the level go. It also ends this case's level before the next screen opens.
        widgets->RemoveWidget(screen.get());
        EXPECT_EQ(screen->GetLevel(), nullptr);
    }
    EXPECT_TRUE(problems.empty()) << problems.front();
}

// Up to and including the goal, the goal bar shows points / goal. Above it the expert bar takes
// over and shows (points - goal) / (expert - goal): 5001 points give 1 / 3000 of its width, 8000
// the full width, and 12000 no more than that. A goal of 0 with 0 points is still the goal bar,
// and empty.
TEST_F(LevelScreenTest, PointsBarFollowsTheGoalThenTheExpertScore) {
    struct Case {
        float goal;
        float expert;
        int points;
        bool goalBar;
        float sourceWidth;
    } const cases[] = {
        {5000.0f, 8000.0f, 0, true, 0.0f},
        {5000.0f, 8000.0f, 2500, true, kBarGoalWidth * 0.5f},
        {5000.0f, 8000.0f, 5000, true, kBarGoalWidth},
        {5000.0f, 8000.0f, 5001, false, kBarExpertWidth / 3000.0f},
        {5000.0f, 8000.0f, 8000, false, kBarExpertWidth},
        {5000.0f, 8000.0f, 12000, false, kBarExpertWidth},
        {0.0f, 8000.0f, 0, true, 0.0f},
    };
    auto screen = ScriptedScreen();
    Lark::Image* goalBar = BarImage(screen, "_root.HUD.GoalPointsProgressBar");
    Lark::Image* expertBar = BarImage(screen, "_root.HUD.ExpertPointsProgressBar");
    Lark::Image* timeBar = BarImage(screen, "_root.HUD.TimeProgressBar");
    ASSERT_TRUE(goalBar && expertBar && timeBar);
    // Read before the first draw, so the later comparison can tell whether drawing has changed the
    // label along with the number.
    const std::wstring goalLabel = Text(screen, "HUD.GoalTextContainer.GoalText");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.points) + " points against " + std::to_string(c.goal));
        scripted->goal = c.goal;
        scripted->expert = c.expert;
        scripted->points = c.points;
        std::vector<DrawnBar> bars = DrawBars(screen);
        // The time bar is drawn first and the points bar second. The count is asserted because
        // both places are indexed below.
        ASSERT_EQ(bars.size(), 2u);
        EXPECT_EQ(bars[0].image, timeBar);
        EXPECT_EQ(bars[1].image, c.goalBar ? goalBar : expertBar);
        EXPECT_NEAR(bars[1].sourceWidth, c.sourceWidth, 1e-3f);
        // Drawn where the scene places the bar's picture: its left end and
        // its middle line.
        EXPECT_NEAR(bars[1].x, 300.0f, 1e-3f);
        EXPECT_NEAR(bars[1].y, 720.0f, 1e-3f);
        // The two text containers change places together with the bars, so only one of them is
        // shown at a time.
        EXPECT_EQ(Shown(screen, "HUD.GoalTextContainer"), c.goalBar);
        EXPECT_EQ(Shown(screen, "HUD.ExpertTextContainer"), !c.goalBar);
        if (c.goalBar)
            EXPECT_EQ(Text(screen, "HUD.GoalTextContainer.GoalPointsText"), c.goal == 0.0f ? L"0" : L"5000");
        else
            EXPECT_EQ(Text(screen, "HUD.ExpertTextContainer.ExpertPointsText"), L"8000");
        // The labels keep the scene's texts.
        EXPECT_EQ(Text(screen, "HUD.GoalTextContainer.GoalText"), goalLabel);
    }
    EXPECT_TRUE(problems.empty());
}

// The bar shows (shift time - time left) / shift time: 100 with 25 left gives 0.75 of the width.
// With -20 left the share would be 1.2 and is held at 1. A shift time of zero or less cannot be
// divided by and gives a full bar.
TEST_F(LevelScreenTest, TimeBarShowsTheSpentShareAndIsFullWithoutAShiftTime) {
    auto screen = ScriptedScreen();
    Lark::Image* timeBar = BarImage(screen, "_root.HUD.TimeProgressBar");
    struct Case {
        float shiftTime;
        float timeLeft;
        float sourceWidth;
    } const cases[] = {
        {100.0f, 100.0f, 0.0f},
        {100.0f, 25.0f, kBarTimeWidth * 0.75f},
        {100.0f, -20.0f, kBarTimeWidth},
        {0.0f, 0.0f, kBarTimeWidth},
        {-5.0f, 10.0f, kBarTimeWidth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.shiftTime) + " / " + std::to_string(c.timeLeft));
        scripted->shiftTime = c.shiftTime;
        scripted->timeLeft = c.timeLeft;
        std::vector<DrawnBar> bars = DrawBars(screen);
        ASSERT_FALSE(bars.empty());
        EXPECT_EQ(bars[0].image, timeBar);
        // Compared exactly, since the shares used here, 0, 0.75 and 1, have exact float values.
        EXPECT_EQ(bars[0].sourceWidth, c.sourceWidth);
        EXPECT_NEAR(bars[0].x, 600.0f, 1e-3f);
        EXPECT_NEAR(bars[0].y, 700.0f, 1e-3f);
    }
}

// Pausing or opening the shop takes away only the points bar; the time bar is still drawn. Endless
// mode takes away both.
TEST_F(LevelScreenTest, NoPointsBarWhilePausedOrInTheShopAndNoBarsInEndlessMode) {
    auto screen = ScriptedScreen();
    Lark::Image* timeBar = BarImage(screen, "_root.HUD.TimeProgressBar");
    for (EMedvaleState::TYPE state : {EMedvaleState::Paused, EMedvaleState::UpgradeDialog}) {
        scripted->state = state;
        std::vector<DrawnBar> bars = DrawBars(screen);
        ASSERT_EQ(bars.size(), 1u) << state;
        EXPECT_EQ(bars[0].image, timeBar);
    }
    scripted->state = EMedvaleState::Playing;
    // Back in Playing, the points bar returns, so it is the current state that hides it and not
    // something left over from an earlier draw.
    EXPECT_EQ(DrawBars(screen).size(), 2u);
    // The flag is changed while the screen is open and the next draw follows it, so the bars do
    // not depend on the mode the screen was loaded in.
    app->SetEndlessMode(true);
    EXPECT_TRUE(DrawBars(screen).empty());
}

// The level file is the usual one with the expert texts cut out. Four draws with different points
// give one problem in all, which names the level file, and the two bars are drawn each time.
TEST_F(LevelScreenTest, MissingHudTextsAreReportedOnceAndTheBarsStillDrawn) {
    std::string text = leveltest::FixtureText("LevelScreen.xml");
    const size_t from = text.find("<clip name=\"ExpertTextContainer\"");
    // The cut ends with the first closing clip tag after the container's start; 7 is the length of
    // that tag, so the tag goes too.
    const size_t to = text.find("</clip>", from) + 7;
    text.erase(from, to - from);
    WriteLevel(0, text);
    auto screen = OpenScreen<TestLevelScreen>();
    scripted = std::make_shared<ScriptedLevel>();
    screen->SetLevel(scripted);
    scripted->points = 6000;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(DrawBars(screen).size(), 2u);
    scripted->points = 10;
    EXPECT_EQ(DrawBars(screen).size(), 2u);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("properties\\level\\Level_00.xml"), std::string::npos) << problems[0];
}

// The log is compared as a whole, so the order counts as well as the content. The drag to (30, 40)
// has to arrive as "move 30 40", because the level is given no separate drag.
TEST_F(LevelScreenTest, UpdatesInputAndKeysReachTheLevelAndADragIsAMove) {
    auto screen = ScriptedScreen();
    screen->UpdateElapsed(0.5f);
    screen->MouseMove(10, 20);
    screen->MouseDrag(30, 40);
    screen->MouseDown(50, 60, 1, 1);
    screen->MouseUp(70, 80, 1, 1);
    screen->KeyDown(65);
    screen->KeyUp(65);
    EXPECT_EQ(scripted->log, (std::vector<std::string>{"update", "move 10 20", "move 30 40", "down 50 60 1",
                                                       "up 70 80 1", "key-down 65", "key-up 65"}));
    // The log entry for the update carries no time, so the half second is checked on the screen,
    // which keeps its own count.
    EXPECT_FLOAT_EQ(screen->GetElapsed(), 0.5f);
}

// With no level made, drawing, input and a click with a null button must each do without one. The
// screen does not leave during the load or the input: the stack is still empty after them, and the
// first update brings up the level selection.
TEST_F(LevelScreenTest, AScreenWhoseLevelFailedRunsAndLeavesForLevelSelection) {
    // No level file at all.
    auto screen = OpenScreen();
    EXPECT_EQ(screen->GetLevel(), nullptr);
    // More than one problem may be reported here; only the first has to name the file.
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems[0].find("properties\\level\\Level_00.xml"), std::string::npos) << problems[0];
    Lark::RecordingRenderer renderer;
    Lark::ScopedGraphicsHost host(&renderer);
    Lark::Graphics g;
    screen->Draw(&g);
    screen->MouseMove(1, 2);
    screen->MouseDrag(1, 2);
    screen->MouseDown(1, 2, 1, 1);
    screen->MouseUp(1, 2, 1, 1);
    screen->KeyDown(65);
    screen->OnButtonClick(nullptr);
    EXPECT_TRUE(StackIds().empty());
    screen->UpdateElapsed(0.1f);
    EXPECT_EQ(StackIds(), std::vector<int>{ID_SELECT_LEVEL});
    // Only once.
    screen->UpdateElapsed(0.1f);
    // The same single entry after a second update shows that the request to leave is not repeated
    // on later updates.
    EXPECT_EQ(StackIds(), std::vector<int>{ID_SELECT_LEVEL});
}

// A level object whose load finds a part missing.
class MissingPartLevel : public TMedvaleImpl {
public:
    // Fails without running the base load, so the refusal is a plain false and not an exception.
    bool Load() override { return false; }
};

// A load that returns false is handled like one that throws: Start gives null and reports one
// problem. The level is told nothing about files, so the name Level_03.xml must come by way of the
// screen it was started with.
TEST_F(LevelScreenTest, ALevelThatCannotBeCreatedIsReportedWithItsFile) {
    WriteLevel(3);
    app->SetCurrentLevel(3);
    auto screen = OpenScreen(false);
    std::shared_ptr<TGameBase> base = screen;
    EXPECT_EQ(TMedvaleImpl::Start(std::make_shared<MissingPartLevel>(), base), nullptr);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("properties\\level\\Level_03.xml"), std::string::npos) << problems[0];
}

// This needs a level made by the load, as the scripted one only stands in for it, so a second
// screen is opened. The shop button is clicked first and leaves the game id at 0, which shows that
// the marking belongs to the retry button and not to just any click.
TEST_F(LevelScreenTest, TheRetryButtonMarksTheLevelForRetry) {
    auto screen = ScriptedScreen();
    screen->SetLevel(nullptr);
    WriteLevel(0);
    auto real = OpenScreen();
    ASSERT_NE(real->GetLevel(), nullptr);
    real->OnButtonClick(real->GetButton("ShopButton"));
    EXPECT_EQ(app->GetCurrentGameId(), 0);
    // Cleared between the two clicks, so the true read at the end must come from the retry click.
    app->SetCutsceneShown(false);
    real->OnButtonClick(real->GetButton("RetryButton"));
    EXPECT_EQ(app->GetCurrentGameId(), TApplication::kMedvaleGameId);
    EXPECT_TRUE(app->IsCutsceneShown());
}

// The game's application as a screen host that carries out its queued
// screen changes on demand.
class FlushingHost : public TApplication {
public:
    // The qualified call runs the screen manager's own update even where TApplication overrides
    // it, so only the queued screen work is done, with no time passing.
    void Flush() { Lark::ScreenManager::Update(0.0f); }
};

// Goes the whole way from a mode id to a running level: the registry row gives the screen, the
// manager queues it, the host's updates load and show it, and the level becomes the host's current
// game.
TEST_F(LevelScreenTest, TheMenuManagerShowsTheLevelScreenByItsModeId) {
    const MenuRegistryEntry* row = FindMenuById(TApplication::kMedvaleGameId);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name, "ID_MEDVALE_GAME");
    EXPECT_TRUE(row->playLevelCutsceneFirst && row->transient);

    WriteLevel(2);
    auto host = std::make_shared<FlushingHost>();
    ASSERT_TRUE(host->Initialize(host));
    // Level and stage are set before the menu is shown because the screen takes its file name and
    // mask from them: level 2 gives Level_02, and stage 1 gives the mask 2.
    host->SetCurrentLevel(2);
    host->SetCurrentStage(1);
    // The registry row asks for the level's cutscene first; marking it as shown lets the level
    // screen come up directly.
    host->SetCutsceneShown(true);
    auto manager = CreateMenuManager(host, ID_NONE);
    host->SetMenuManager(manager);
    manager->ShowMenu(TApplication::kMedvaleGameId);
    host->Flush();
    // The screen's group loads on the loader thread, which reports to the
    // host: it is waited out before the host goes.
    ASSERT_TRUE(testsupport::LetBackgroundLoadsFinish());
    // The next update hears that the load has ended (the loader may have
    // finished within the first one already) and shows the loaded screen.
    host->Flush();
    ASSERT_FALSE(manager->GetStack().empty());
    EXPECT_EQ(manager->GetStack().front().id, TApplication::kMedvaleGameId);
    auto screen = std::dynamic_pointer_cast<TMedvaleGame>(manager->GetStack().front().screen);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->IsLoaded());
    EXPECT_EQ(screen->GetModeName(), "Level_02");
    EXPECT_EQ(screen->GetScene()->GetGroupMask(), 2);
    ASSERT_NE(screen->GetLevel(), nullptr);
    EXPECT_EQ(host->GetCurrentGame(), screen->GetLevel());
    // The test's own pointers go first, then the host's pointer to the manager, and the host shuts
    // its screens down last, so nothing here still holds the level screen at that point.
    screen.reset();
    manager.reset();
    host->SetMenuManager(nullptr);
    host->ShutdownScreens();
    // (The loading screen has no layout here; the level had no problem.)
    for (const std::string& problem : problems) EXPECT_EQ(problem.find("level"), std::string::npos) << problem;
}

}  // namespace
