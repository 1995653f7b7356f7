// The end of a shift: the results panel against the player's profile (won
// and lost shifts, endless play, unlocking, the expert streak and offer),
// and where Continue leads (the offer, the clinic, the closing cutscene,
// the next stage, level selection, the main menu after the last stage, and
// the credits after the last stage's closing cutscene only).

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/data/PlayerProfile.h"
#include "framework/data/ProfileManager.h"
#include "framework/scene/Clip.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/Scene.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/level/GameBase.h"
#include "game/level/MedvaleImpl.h"
#include "game/level/MedvaleStates.h"
#include "game/menus/Button.h"
#include "game/menus/MenuCutscene.h"
#include "game/menus/MenuQuestionDialogs.h"
#include "level/LevelTestSupport.h"

namespace {

// A level object whose shift counters the test sets.
class ResultLevel : public TMedvaleImpl {
public:
    // Half the points banked already, the nurse holding the rest.
    void SetShift(int points, int hearts, int healed = 0, int lost = 0, int combo = 0) {
        // The halves add up to the exact total even for odd points: 499 banks 249 and leaves the
        // nurse 250. Tests that look at the profile's point count rely on this split, because just
        // the nurse's part is added there when the shift ends.
        bankedPoints = points / 2;
        AddPoints(points - points / 2);
        heartsEarned = hearts;
        healedCount = healed;
        lostCount = lost;
        bestCombo = combo;
    }
    int Hearts() const { return heartsEarned; }
    int NursePoints() const { return GetNursePoints(); }
    bool OffersExpertMode() const { return offerExpertMode; }
};

// The summary layout's panel, with text clips in the test's font.
const char* kSummaryLayout =
    "<scene><root><clip name='Panel'>"
    "<text name='LevelStageText' sText='' sFont='FONT_TEST'/>"
    "<clip name='WinImage'/><clip name='FailImage'/>"
    "<text name='GoalReachedText' sText='' sFont='FONT_TEST'/>"
    "<text name='GoalReachedTextShadow' sText='' sFont='FONT_TEST'/>"
    "<clip name='ExpertReachedText'/>"
    "<clip name='Stats'>"
    "<clip name='PatientsHealed'><text name='Value' sText='' sFont='FONT_TEST'/></clip>"
    "<clip name='PatientsMoved'><text name='Value' sText='' sFont='FONT_TEST'/></clip>"
    "<clip name='SpecialPointsCollected'><text name='Value' sText='' sFont='FONT_TEST'/></clip>"
    "<clip name='BestCombo'><text name='Value' sText='' sFont='FONT_TEST'/></clip>"
    "<clip name='Score'><text name='Value' sText='' sFont='FONT_TEST'/></clip>"
    "<clip name='Goal'><text name='Value' sText='' sFont='FONT_TEST'/></clip>"
    "<clip name='ExpertGoal'><text name='Value' sText='' sFont='FONT_TEST'/></clip>"
    "</clip>"
    "<clip name='WinButtons'><clip name='Continue'/><clip name='Retry'/></clip>"
    "<clip name='FailButtons'><clip name='Continue'/><clip name='Retry'/></clip>"
    "</clip></root><variables>"
    "<struct name='ContinueButton' clip='Panel.WinButtons.Continue'/>"
    "<struct name='RetryButton' clip='Panel.WinButtons.Retry' next='ID_NEXT'/>"
    "<struct name='Continue2Button' clip='Panel.FailButtons.Continue'/>"
    "<struct name='Retry2Button' clip='Panel.FailButtons.Retry' next='ID_NEXT'/>"
    "</variables></scene>";

// Stage rows 4 to 9 with their win and lose texts (stages 0 to 3 and the
// endless row come with the playable scene).
std::string StageRows() {
    // The name is built as "Level0" plus one digit, so the loop cannot go past 9 as it stands.
    // Goal 500 and expert goal 900 are the numbers the point values in the tests below are chosen
    // around.
    std::string rows;
    for (int stage = 4; stage <= 9; ++stage)
        rows += "<struct name='Level0" + std::to_string(stage) +
                "Cfg' Time='100' GoalPoints='500' ExpertPoints='900' WinText='L#WIN_" + std::to_string(stage) +
                "' LoseText='L#LOSE_" + std::to_string(stage) + "' Customers='5,PatientA'/>";
    return rows;
}

// Takes a path below "_root". When no text content is found it gives "?", which none of the
// expectations use, so a wrong path shows up as a failed comparison and not as a null dereference.
std::wstring ShiftEndClipText(const std::shared_ptr<Lark::Scene>& scene, const std::string& path) {
    auto text = Lark::ClipContentAs<Lark::TRenderableString2>(scene->FindClip("_root." + path));
    return text ? text->GetWideText() : L"?";
}

// Reads the key behind the text, not the text on show, so the win and lose lines can be checked
// without their strings being defined.
std::string ClipKey(const std::shared_ptr<Lark::Scene>& scene, const std::string& path) {
    auto text = Lark::ClipContentAs<Lark::TRenderableString2>(scene->FindClip("_root." + path));
    return text ? text->GetTextKey() : "?";
}

// A clip that is missing counts as not shown, the same as a hidden one. A mistyped path is
// therefore noticed where true is expected.
bool Shown(const std::shared_ptr<Lark::Scene>& scene, const std::string& path) {
    Lark::ClipPtr clip = scene->FindClip("_root." + path);
    return clip && clip->IsVisible();
}

// Plays shifts against a profile on disk. A test calls Play to set the stage and start a level,
// Results to end the shift and load the panel, then Press to follow a button. The level is new for
// each Play while the profile and the application carry over, so tests with several shifts must
// reset by hand what they do not want to inherit.
class ShiftEndTest : public leveltest::LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        ResetLevelStateCountdown();
        // Kept in the test's own directory. Stored reads the same "profiles" folder again, so the
        // two paths must stay alike.
        player = players.Open(app, dir / "profiles");
        ASSERT_NE(player, nullptr);
        // Has to be on disk before Results loads the panel, as the dialog takes its clips and
        // buttons from this layout.
        Write("properties/menu/MenuSummary.xml", kSummaryLayout);
        app->SetCurrentGameId(TApplication::kMedvaleGameId);
        screen = std::make_shared<TGameBase>();
        screen->Init(screen, app, "");
        screen->Load();
    }
    void TearDown() override {
        // The widget manager was given a raw pointer, so the dialog is taken out of it before the
        // last reference here can go. The level is then released before the screen it was started
        // on, and the player before its profiles are closed.
        if (dialog) widgets->RemoveWidget(dialog.get());
        dialog.reset();
        level.reset();
        screen.reset();
        player.reset();
        players.Close();
        LevelFixture::TearDown();
    }

    // The level of the application's current level and stage, on a fresh
    // menu stack.
    void StartLevel() {
        // A test may play several shifts, so the panel of the last one is unregistered here just
        // as in TearDown, before its pointer is dropped.
        if (dialog) widgets->RemoveWidget(dialog.get());
        dialog.reset();
        level.reset();
        RestartMenus();
        // One bit per stage: stage 4 gives 1 << 4 = 16. Endless play has 1024, which is 1 << 10
        // and so matches the stage number 10 that Play sets for it.
        screen->GetScene()->SetGroupMask(app->IsEndlessMode() ? 1024 : 1 << app->GetCurrentStage());
        LoadScene(screen, leveltest::PlayableScene("", StageRows()));
        // Start is handed a ready object, which lets the test put its own subclass in. The result
        // is cast back to reach SetShift and the getters, and a null here means that the level did
        // not start.
        level = std::dynamic_pointer_cast<ResultLevel>(TMedvaleImpl::Start(std::make_shared<ResultLevel>(), screen));
        ASSERT_NE(level, nullptr);
    }
    // In endless play the stage argument is ignored and 10 is used. The three values must be in
    // the application before StartLevel, which reads them for the group mask.
    void Play(int level_, int stage, bool endless = false) {
        app->SetCurrentLevel(level_);
        app->SetCurrentStage(endless ? 10 : stage);
        app->SetEndlessMode(endless);
        StartLevel();
    }
    // The panel of a shift with those points and hearts, loaded and filled.
    std::shared_ptr<Lark::Scene> Results(int points, int hearts = 0) {
        // The 7 healed, 2 lost and combo of 5 are fixed for all shifts; the panel's statistics are
        // compared with these same numbers.
        level->SetShift(points, hearts, 7, 2, 5);
        level->ShowShiftEndPanel();
        // The panel arrives on top of the menu stack still unloaded, and is kept in the fixture so
        // that Press can find its buttons and the clean-up can unregister it.
        dialog = menus->GetTopMenu();
        EXPECT_TRUE(dialog);
        if (!dialog) return nullptr;
        EXPECT_FALSE(dialog->IsLoaded());
        // Loading fills the panel through the deferred second run.
        widgets->AddWidget(dialog.get());
        EXPECT_TRUE(dialog->IsLoaded());
        return dialog->GetScene();
    }
    // Calls the button's handler directly, without a mouse position or a check that the button is
    // visible, so buttons of the hidden group can be pressed too. A failed assertion leaves just
    // this helper; the test itself runs on.
    void Press(const char* name) {
        ASSERT_TRUE(dialog);
        std::shared_ptr<TButton> button = dialog->GetButton(name);
        ASSERT_TRUE(button && button->GetWidget() && button->GetWidget()->onPress) << name;
        button->GetWidget()->onPress();
    }
    int TopId() const { return menus->TopEntry() ? menus->TopEntry()->id : ID_NONE; }
    // The player's values as her file holds them, read as at a next start.
    std::map<std::string, std::wstring> Stored() const {
        // A second manager reads the file afresh, so values that were changed in memory but not
        // saved are missing from the result. An unreadable file gives a single made-up entry,
        // which makes the comparison fail with a readable reason.
        Lark::ProfileManager reader(1, dir / "profiles");
        std::shared_ptr<Lark::PlayerProfile> stored;
        if (!reader.ReadProfileFile(stored, Lark::MakeProfileFileName(0))) return {{"<unreadable>", L""}};
        return stored->GetVars();
    }

    leveltest::PlayerProfiles players;
    std::shared_ptr<TGameProfile> player;
    std::shared_ptr<TGameBase> screen;
    std::shared_ptr<ResultLevel> level;
    // Set by Results and registered with the widgets from then on, so it must not be reset without
    // removing the widget first.
    std::shared_ptr<TMenuBase> dialog;
};

TEST_F(ShiftEndTest, ResultsAndProgressFollowTheShift) {
    struct Case {
        const char* what;
        int level, stage;
        bool endless;
        int points;
        // Winning the highest open stage opens the next one, 4 to 5. Winning stage 4 again with 7
        // open leaves 7, and stage 9 has no successor in its level, so there the value stays and
        // the next level opens instead.
        int levelStageBefore;  // the level's highest open stage before
        // Expected.
        bool won;
        bool expert;
        int levelStageAfter;
        // Each case starts from level 0. Finishing level 2 opens level 3, whereas level 4 is the
        // last one and leaves the 0 in place.
        int openLevelAfter;
        // The number shown counts from one across the whole career: level 2, stage 9 is 2 * 10 + 9
        // + 1 = 30. In endless play it is the level alone, 3 + 1 = 4.
        const wchar_t* title;
    };
    const Case cases[] = {
        {"at the goal", 0, 4, false, 500, 4, true, false, 5, 0, L"5"},
        {"one below the goal", 0, 4, false, 499, 4, false, false, 4, 0, L"5"},
        {"an older stage won again", 0, 4, false, 500, 7, true, false, 7, 0, L"5"},
        {"the last stage of a level", 2, 9, false, 600, 9, true, false, 9, 3, L"30"},
        {"the last career stage", 4, 9, false, 900, 9, true, true, 9, 0, L"50"},
        {"endless", 3, 0, true, 700, 0, false, false, 0, 0, L"4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one profile and three of them play the same stage, so progress and the
        // stage's marks are put back before each.
        player->SetLevel(0);
        player->SetLevelStage(c.level, c.levelStageBefore);
        player->SetStageComplete(c.level, c.stage, false);
        player->SetStageExpert(c.level, c.stage, false);
        Play(c.level, c.stage, c.endless);
        // Known balances for the banking checks below, set after the level has started and before
        // the panel banks the shift.
        player->SetSpecialPointCount(20);
        player->SetPointCount(100);
        std::shared_ptr<Lark::Scene> panel = Results(c.points, 3);
        ASSERT_TRUE(panel);

        std::wstring common;
        app->FindString(c.endless ? "COMMON_ENDLESS_LEVEL" : "COMMON_LEVEL", common);
        EXPECT_EQ(ShiftEndClipText(panel, "Panel.LevelStageText"), common + c.title);
        EXPECT_EQ(Shown(panel, "Panel.WinImage"), c.won);
        EXPECT_EQ(Shown(panel, "Panel.WinButtons"), c.won);
        EXPECT_EQ(Shown(panel, "Panel.FailImage"), !c.won);
        EXPECT_EQ(Shown(panel, "Panel.FailButtons"), !c.won);
        if (!c.endless) {
            const std::string key = std::string(c.won ? "WIN_" : "LOSE_") + std::to_string(c.stage);
            if (c.stage >= 4) {
                EXPECT_EQ(ClipKey(panel, "Panel.GoalReachedText"), key);
                EXPECT_EQ(ClipKey(panel, "Panel.GoalReachedTextShadow"), key);
            }
        }
        // The expert line takes the place of the goal text; the two are not shown together.
        EXPECT_EQ(Shown(panel, "Panel.GoalReachedText"), !c.expert);
        EXPECT_EQ(Shown(panel, "Panel.ExpertReachedText"), c.expert);
        EXPECT_EQ(ShiftEndClipText(panel, "Panel.Stats.PatientsHealed.Value"), L"7");
        EXPECT_EQ(ShiftEndClipText(panel, "Panel.Stats.PatientsMoved.Value"), L"2");
        EXPECT_EQ(ShiftEndClipText(panel, "Panel.Stats.SpecialPointsCollected.Value"), L"3");
        EXPECT_EQ(ShiftEndClipText(panel, "Panel.Stats.BestCombo.Value"), L"5");
        EXPECT_EQ(ShiftEndClipText(panel, "Panel.Stats.Score.Value"), std::to_wstring(c.points));
        // Endless play has no goals: the values read 0 and their rows are hidden.
        EXPECT_EQ(ShiftEndClipText(panel, "Panel.Stats.Goal.Value"), c.endless ? L"0" : L"500");
        EXPECT_EQ(ShiftEndClipText(panel, "Panel.Stats.ExpertGoal.Value"), c.endless ? L"0" : L"900");
        EXPECT_EQ(Shown(panel, "Panel.Stats.Goal"), !c.endless);
        EXPECT_EQ(Shown(panel, "Panel.Stats.ExpertGoal"), !c.endless);

        // The nurse's points and the hearts are banked by a won shift and
        // in endless play only.
        const bool banked = c.won || c.endless;
        EXPECT_EQ(player->GetSpecialPointCount(), banked ? 23 : 20);
        // Just the nurse's part is added. With 500 points that is 100 + 250 = 350. A lost shift
        // with 499 leaves the profile at 100 and the nurse still holding her 250.
        EXPECT_EQ(player->GetPointCount(), banked ? 100 + c.points - c.points / 2 : 100);
        EXPECT_EQ(level->NursePoints(), banked ? 0 : c.points - c.points / 2);
        // The level's hearts are cleared in both outcomes, so those of a lost shift are gone and
        // not kept for later.
        EXPECT_EQ(level->Hearts(), 0);
        if (!c.endless) {
            EXPECT_EQ(player->GetBool(TGameProfile::LevelStageKey(c.level) + std::to_string(c.stage) + "Complete", false),
                      c.won);
            EXPECT_EQ(player->IsStageExpert(c.level, c.stage), c.expert);
        }
        EXPECT_EQ(player->GetLevelStage(c.level), c.levelStageAfter);
        EXPECT_EQ(player->GetLevel(), c.openLevelAfter);
        // What the shift earned is on disk as the panel shows it.
        if (banked) {
            // Compares the whole set of values, so a change made after the last save would fail
            // here, whichever value it touches.
            EXPECT_EQ(Stored(), Lark::GetActivePlayerProfile()->GetVars());
        }
    }
}

// Banking sums wide and keeps each count within what the profile stores:
// points and hearts past it stay at the most it holds.
TEST_F(ShiftEndTest, BankedCountsAreKeptWithinWhatTheProfileHolds) {
    const int most = std::numeric_limits<int>::max();
    Play(0, 4);
    // 2147483000 + 1000 is 353 more than an int can hold, and the hearts go over by 2 (one below
    // the limit, plus 3). Added as plain ints, both would overflow.
    player->SetPointCount(2147483000);
    player->SetSpecialPointCount(most - 1);
    // The nurse holds 1,000 of them.
    ASSERT_TRUE(Results(2000, 3));
    EXPECT_EQ(player->GetPointCount(), most);
    EXPECT_EQ(player->GetSpecialPointCount(), most);
}

TEST_F(ShiftEndTest, TheExpertStreakCountsShiftsAtOneHundredTwentyPercentAndOffersOnce) {
    // Expert goal 900: 1080 points make a streak shift, 1079 do not.
    struct Shift {
        int points;
        // The streak lives in the profile and so runs on from row to row. The offer comes with the
        // fourth shift in a row, not the third, and is made again while it has not been marked as
        // asked.
        int streakAfter;
        bool offer;
    };
    player->SetExpertInRow(0);
    const Shift shifts[] = {
        {1080, 1, false}, {1079, 0, false}, {1080, 1, false}, {1200, 2, false},
        {499, 2, false},  // a lost shift leaves the streak alone
        {1080, 3, false}, {1080, 4, true},  {1080, 5, true},
    };
    int n = 0;
    for (const Shift& s : shifts) {
        SCOPED_TRACE("shift " + std::to_string(++n));
        // The offer flag belongs to the level, so each shift needs a new one; otherwise a flag
        // from an earlier shift could be read.
        Play(0, 4);
        Results(s.points);
        EXPECT_EQ(player->GetExpertInRow(), s.streakAfter);
        EXPECT_EQ(level->OffersExpertMode(), s.offer);
    }
    // Asked once: no more offers.
    player->SetExpertInRowAsked(true);
    Play(0, 4);
    Results(1080);
    // Marking the offer as asked stops the offer, not the count, which goes from 5 to 6.
    EXPECT_EQ(player->GetExpertInRow(), 6);
    EXPECT_FALSE(level->OffersExpertMode());
}

TEST_F(ShiftEndTest, ContinueOffersExpertModeFirstThenGoesOnToTheNextStage) {
    // One short of the offer, so the single shift of 1080 points below brings the streak to 4.
    player->SetExpertInRow(3);
    Play(0, 4);
    Results(1080);
    ASSERT_TRUE(level->OffersExpertMode());
    Press("ContinueButton");
    ASSERT_EQ(TopId(), ID_TRY_EXPERT_MODE_DIALOG);
    // The flag is cleared as the dialog opens, so Continue does not ask a second time. The stage
    // has not moved yet; that waits for the answer.
    EXPECT_FALSE(level->OffersExpertMode());
    EXPECT_EQ(app->GetCurrentStage(), 4);
    // Its answer closes it and Continue goes on.
    auto offer = menus->GetTopMenuAs<TMenuTryExpertModeDialog>();
    ASSERT_TRUE(offer);
    // The dialog is answered with a bare button that carries just a name, without a widget or a
    // press.
    auto no = std::make_shared<TButton>();
    no->name = "NoButton";
    offer->OnButtonClick(no);
    EXPECT_EQ(app->GetCurrentLevel(), 0);
    EXPECT_EQ(app->GetCurrentStage(), 5);
    EXPECT_EQ(TopId(), TApplication::kMedvaleGameId);
    EXPECT_EQ(menus->GetStack().size(), 1u);

    // In expert mode the offer is not made.
    player->SetExpertMode(true);
    // Asked is cleared and the streak set back to 3, so 1300 points would bring the offer again
    // and expert mode is the one thing holding it back.
    player->SetExpertInRowAsked(false);
    player->SetExpertInRow(3);
    Play(0, 4);
    Results(1300);
    Press("ContinueButton");
    EXPECT_EQ(TopId(), TApplication::kMedvaleGameId);
    EXPECT_EQ(app->GetCurrentStage(), 5);
}

TEST_F(ShiftEndTest, ContinueVisitsTheClinicWhenTheHeartsReachItsThreshold) {
    struct Case {
        const char* what;
        // Before the first visit the threshold is 10 hearts although the stored minimum is 0;
        // afterwards the stored minimum counts. The shift's 2 hearts are included: 8 + 2 reaches
        // 10 and 7 + 2 does not, 23 + 2 reaches 25 and 22 + 2 does not.
        bool visited;
        int minimum;
        int hearts;  // stored before the shift; the shift adds 2
        bool clinic;
    };
    const Case cases[] = {
        {"first visit, 10 hearts", false, 0, 8, true},
        {"first visit, 9 hearts", false, 0, 7, false},
        {"after a visit, the stored minimum", true, 25, 23, true},
        {"after a visit, below it", true, 25, 22, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->SetSpecialStageVisited(c.visited);
        player->SetSpecialStageMinimumPoints(c.minimum);
        // A case that ended in the clinic leaves its id behind, which would make the next case's
        // check meaningless.
        app->SetCurrentGameId(TApplication::kMedvaleGameId);
        Play(0, 5);
        player->SetSpecialPointCount(c.hearts);
        Results(600, 2);
        Press("ContinueButton");
        EXPECT_EQ(app->GetCurrentGameId(), c.clinic ? TApplication::kClinicGameId : TApplication::kMedvaleGameId);
        EXPECT_EQ(TopId(), app->GetCurrentGameId());
        // The stage moves on with or without the clinic, so the visit is a detour and not a
        // replacement for the next stage.
        EXPECT_EQ(app->GetCurrentStage(), 6);
    }
}

TEST_F(ShiftEndTest, ALostOrEndlessShiftContinuesToLevelSelectionWithTheStageUnchanged) {
    // Both a closing cutscene for this stage and enough hearts for the clinic are in place, so
    // reaching level selection shows that neither is used unless the shift was won.
    Write("properties/cutscene/PostCutscene_01_03.xml", "<scene><root/></scene>");
    player->SetSpecialPointCount(50);  // enough for the clinic
    for (bool endless : {false, true}) {
        SCOPED_TRACE(endless ? "endless" : "lost");
        app->SetCurrentGameId(TApplication::kMedvaleGameId);
        Play(1, 3, endless);
        Results(endless ? 5000 : 100);
        // The button of the fail group, which is the group on show for endless shifts as well as
        // lost ones.
        Press("Continue2Button");
        EXPECT_EQ(TopId(), ID_SELECT_LEVEL);
        EXPECT_EQ(menus->GetStack().size(), 1u);
        EXPECT_EQ(app->GetCurrentLevel(), 1);
        EXPECT_EQ(app->GetCurrentStage(), endless ? 10 : 3);
        EXPECT_EQ(app->GetCurrentGameId(), TApplication::kMedvaleGameId);
    }
}

TEST_F(ShiftEndTest, RetryMarksTheStageToBePlayedAgain) {
    Play(0, 4);
    Results(100);
    // Another id and a cleared flag, so the checks after the press can tell that Retry set them
    // itself. The flag is the one that loading an opening cutscene sets.
    app->SetCurrentGameId(ID_MAIN);
    app->SetCutsceneShown(false);
    Press("Retry2Button");
    EXPECT_EQ(app->GetCurrentGameId(), TApplication::kMedvaleGameId);
    EXPECT_TRUE(app->IsCutsceneShown());
    app->SetCutsceneShown(false);
    // The win group's button on the same panel, pressed although that group is hidden. The flag
    // was cleared again in between, so this press must set it by itself.
    Press("RetryButton");
    EXPECT_TRUE(app->IsCutsceneShown());
}

TEST_F(ShiftEndTest, TheFinishedStagesClosingCutscenePlaysBeforeTheNextStage) {
    // The file's presence is what brings the cutscene in. Its name holds the level and the stage
    // in two digits each, here level 0 and stage 4.
    Write("properties/cutscene/PostCutscene_00_04.xml", "<scene><root/></scene>");
    Play(0, 4);
    Results(600);
    Press("ContinueButton");
    ASSERT_EQ(TopId(), ID_CUTSCENE);
    auto cutscene = menus->GetTopMenuAs<TMenuCutscene>();
    ASSERT_TRUE(cutscene);
    EXPECT_EQ(cutscene->GetCutsceneFile(), "properties\\cutscene\\PostCutscene_00_04.xml");
    EXPECT_EQ(cutscene->GetCutsceneMode(), 2);
    // The finished stage is counted across levels as level * 10 + stage, so 4 here and 48 for
    // stage 8 of level 4. The application is already at stage 5 by now, which is why the cutscene
    // keeps its own number.
    EXPECT_EQ(cutscene->GetFinishedStage(), 4);
    EXPECT_EQ(app->GetCurrentStage(), 5);
    // The cutscene leads to the next stage.
    cutscene->Finish();
    EXPECT_EQ(TopId(), TApplication::kMedvaleGameId);
}

TEST_F(ShiftEndTest, TheNextStagesOpeningCutscenePlaysAfterTheClosingOne) {
    Write("properties/cutscene/PostCutscene_00_04.xml", "<scene><root/></scene>");
    Write("properties/cutscene/Cutscene_00_05.xml", "<scene><root/></scene>");
    Play(0, 4);
    // Must be unset at the start, or the check further down could not show that loading the
    // opening cutscene sets it.
    EXPECT_FALSE(app->IsCutsceneShown());
    Results(600);
    Press("ContinueButton");
    auto closing = menus->GetTopMenuAs<TMenuCutscene>();
    ASSERT_TRUE(closing);
    // Played (loaded) and finished: the opening cutscene of stage 5 follows.
    widgets->AddWidget(closing.get());
    ASSERT_TRUE(closing->IsLoaded());
    closing->Finish();
    // Taken out of the widgets while the local pointer still holds it, since Finish has already
    // changed the menu stack.
    widgets->RemoveWidget(closing.get());
    auto opening = menus->GetTopMenuAs<TMenuCutscene>();
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->GetCutsceneFile(), "properties\\cutscene\\Cutscene_00_05.xml");
    EXPECT_EQ(opening->GetCutsceneMode(), TMenuCutscene::kOpeningCutscene);
    // Once played, it leads to the level screen itself.
    widgets->AddWidget(opening.get());
    ASSERT_TRUE(opening->IsLoaded());
    EXPECT_TRUE(app->IsCutsceneShown());
    opening->Finish();
    widgets->RemoveWidget(opening.get());
    EXPECT_EQ(TopId(), TApplication::kMedvaleGameId);
}

TEST_F(ShiftEndTest, AfterTheLastStageTheMainMenuFollowsWithTheCreditsOnlyAfterItsClosingCutscene) {
    // Without a closing cutscene: the main menu, the stage stays 49.
    Play(4, 9);
    // Set so that the check after Continue shows it being cleared on the way to the main menu.
    app->SetGameStarted(true);
    Results(600);
    Press("ContinueButton");
    EXPECT_EQ(TopId(), ID_MAIN);
    EXPECT_EQ(app->GetCurrentGameId(), ID_MAIN);
    EXPECT_FALSE(app->IsGameStarted());
    EXPECT_EQ(app->GetCurrentLevel(), 4);
    EXPECT_EQ(app->GetCurrentStage(), 9);

    // Stage 48's closing cutscene leads to stage 49, without credits;
    // stage 49's to the main menu with the credits over it.
    Write("properties/cutscene/PostCutscene_04_08.xml", "<scene><root/></scene>");
    Write("properties/cutscene/PostCutscene_04_09.xml", "<scene><root/></scene>");
    struct Case {
        int stage;
        // Level and stage as one number: stage 8 moves on from 48 to 49, while stage 9 stays at 49
        // because nothing follows it.
        int next;
        std::vector<int> stack;
    };
    const Case cases[] = {
        {8, 49, {TApplication::kMedvaleGameId}},
        {9, 49, {ID_MAIN, ID_CREDITS}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        // The first part of this test ended at the main menu and left its id as the current game.
        app->SetCurrentGameId(TApplication::kMedvaleGameId);
        Play(4, c.stage);
        Results(600);
        Press("ContinueButton");
        auto cutscene = menus->GetTopMenuAs<TMenuCutscene>();
        ASSERT_TRUE(cutscene);
        EXPECT_EQ(cutscene->GetFinishedStage(), 40 + c.stage);
        EXPECT_EQ(app->GetCurrentLevel() * 10 + app->GetCurrentStage(), c.next);
        cutscene->Finish();
        // Compares the whole stack, the top menu last, so a menu left over from the shift would
        // fail as well as a missing credits screen.
        EXPECT_EQ(StackIds(), c.stack);
    }
}

}  // namespace
