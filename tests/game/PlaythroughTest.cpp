// Scripted playthroughs of the whole program (see common/ProgramRun.h): the
// career's first shift, its tutorial, an endless run, the menus around the
// game and the shops between shifts, each played like a player through
// window messages; and a shift on a real window that loses the focus.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/ProgramRun.h"
#include "framework/app/OSServices.h"
#include "framework/data/DataProblems.h"
#include "framework/data/StringUtils.h"
#include "framework/scene/ClipContent.h"
#include "framework/scene/ImageExRenderable.h"
#include "game/app/Tutorial.h"
#include "game/characters/Paramedic.h"
#include "game/level/MedvaleImpl.h"
#include "game/PrivateXDisplay.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Patience.h"

namespace {

using namespace programrun;

// What the career keeps in a profile.
struct Career {
    int level = 0;
    int openStage = 0;
    int points = 0;
    int hearts = 0;
    bool firstStageComplete = false;
    bool firstStageExpert = false;

    // Read while the profile's application is not in endless play.
    static Career Of(const TGameProfile& profile)
    {
        Career c;
        c.level = profile.GetLevel();
        c.openStage = profile.GetLevelStage(0);
        c.points = profile.GetLevelPointCount(0);
        c.hearts = profile.GetSpecialPointCount();
        c.firstStageComplete = profile.GetBool(TGameProfile::LevelStageKey(0) + "0Complete", false);
        c.firstStageExpert = profile.IsStageExpert(0, 0);
        return c;
    }
    bool operator==(const Career&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Career& c)
{
    return out << "level " << c.level << ", open stage " << c.openStage << ", points " << c.points << ", hearts "
               << c.hearts << ", first stage complete " << c.firstStageComplete << ", expert " << c.firstStageExpert;
}

class PlaythroughTest : public ProgramRunFixture {};

// Whether the clip's tree, as drawn, shows a picture of that image.
bool ShowsPicture(const Lark::ClipPtr& clip, const std::string& imageId)
{
    if (!clip || !clip->IsVisible()) return false;
    auto image = Lark::ClipContentAs<Lark::TImageExRenderable>(clip);
    if (image && image->IsVisible() && image->GetImageId() == imageId) return true;
    for (const Lark::ClipPtr& child : clip->GetChildren())
        if (ShowsPicture(child, imageId)) return true;
    return false;
}

// The career's first shift as a player plays it: from the program's start
// through the intro, the new player's name and difficulty, the level
// selection, the opening cutscene and the briefing into the shift; every
// waiting patient dragged into a free room, every request served from its
// item source, laundry taken to the washing machine, until the ward is
// empty; Continue on the won shift. The profile on disk then has the stage
// complete, the next one open, the shift's points and hearts banked, and
// the gameplay log tells the shift.
TEST_F(PlaythroughTest, CareerFirstStageIsPlayedWonAndBanked)
{
    bool playing = false;
    bool won = false;
    int placed = 0;
    int served = 0;
    std::wstring score;
    std::wstring hearts;
    const int code = Run([&](Script& s) {
        if (!s.SkipIntro() || !s.CreateProfile(L"Ann") || !s.StartShift("NewGameButton")) return;
        std::shared_ptr<TApplication> app = s.App();
        playing = !app->IsEndlessMode() && app->GetCurrentLevel() == 0 && app->GetCurrentStage() == 0;
        // The shift lasts three minutes, and a little overtime.
        s.PlayShift(5 * 60 * 60, placed, served);
        if (!s.WaitForResults(won)) return;
        score = s.TextOf("Panel.Stats.Score.Value");
        hearts = s.TextOf("Panel.Stats.SpecialPointsCollected.Value");
        if (!won) {
            ADD_FAILURE() << "the shift was lost with " << s.State();
            return;
        }
        if (!s.ClickButton("ContinueButton")) return;
        // On to the closing cutscene, or whatever comes next.
        s.WaitFor("the way on from the results", [&s] { return s.TopId() != ID_SUMMARY; }, 600);
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(playing);
    EXPECT_TRUE(won);
    EXPECT_GT(placed, 0);
    EXPECT_GT(served, 0);
    EXPECT_TRUE(Platform::Headless::TakeMessageBoxes().empty());

    std::shared_ptr<TGameProfile> profile = ReadProfileFromDisk();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->GetName(), L"Ann");
    EXPECT_TRUE(profile->IsDifficultySelected());
    EXPECT_TRUE(profile->GetBool(TGameProfile::LevelStageKey(0) + "0Complete", false));
    EXPECT_EQ(profile->GetLevelStage(0), 1);
    EXPECT_EQ(std::to_wstring(profile->GetLevelPointCount(0)), score);
    EXPECT_EQ(std::to_wstring(profile->GetSpecialPointCount()), hearts);
    const std::string log = GameplayLog();
    const size_t start = log.find(" START Level: 0, Stage: 0");
    const size_t goal = log.find(" \tGoal Reached!");
    const size_t stageEnd = log.find(" END STAGE Level: 0, Stage: 0");
    EXPECT_NE(start, std::string::npos) << log;
    EXPECT_NE(goal, std::string::npos) << log;
    EXPECT_NE(stageEnd, std::string::npos) << log;
    EXPECT_LT(start, goal) << log;
    EXPECT_LT(goal, stageEnd) << log;
}

// The first stage's tutorial as a new player plays it, each step reached by
// the player's own action through the level's mouse input: "Yes" to the
// tutorial question; Next on the welcome; the first patient, once waiting at
// the desk, dropped on another room (refused) and then on the framed room;
// a pause and Resume, which keep the step on screen; the medicine cabinet (a
// click on the room before it queues nothing), then the room; the syringes,
// then the room; the laundry the cured patient left, from the room to the
// washing machine; the medicine cabinet again (medicine no one asks for
// stays on the cart), then the trash, which empties the cart; the syringes'
// task cancelled by a click on its marker before the nurse sets out; the
// intruder, who comes in only now and is clicked once he stands still;
// Next on the points and on overtime.
// Every step's text lies inside its panel, as do the buttons it shows, the
// panel leaves the rooms' request bubbles in view, and the shift's clock
// stands until the tutorial ends. Then the shift is played
// on as before and won.
TEST_F(PlaythroughTest, FirstStageTutorialIsPlayedStepByStep)
{
    std::vector<std::string> reached;
    std::vector<std::string> misfits;
    bool refused = false;
    bool roomBeforeSourceIgnored = false;
    bool keptOverPause = false;
    bool laundryWaited = false;
    bool leftoverOnTheCart = false;
    bool cartEmptied = false;
    bool cancelledWithoutGoing = false;
    bool intruderHeldBack = false;
    float clockAtStart = -1.0f;
    float clockAtEnd = -2.0f;
    bool clockRunsAfter = false;
    int bubblesSeen = 0;
    bool won = false;
    int placed = 0;
    int served = 0;
    const int code = Run([&](Script& s) {
        if (!s.SkipIntro() || !s.CreateProfile(L"Ann") || !s.ReachBriefing("NewGameButton") ||
            !s.ClickButton("StartButton") || !s.WaitForScreen(ID_SKIP_TUTORIAL_DIALOG) || !s.ClickButton("YesButton"))
            return;
        auto tutorial = [&s]() -> std::shared_ptr<TTutorial> {
            std::shared_ptr<TMedvale> level = s.Level();
            return level ? level->GetTutorial() : nullptr;
        };
        // The step on screen ("" when none is).
        auto shown = [&]() -> std::string {
            std::shared_ptr<TTutorial> t = tutorial();
            if (!t || !t->HasCurrentStep() || t->IsCurrentStepHidden()) return "";
            return t->GetSteps()[static_cast<size_t>(t->GetCurrentIndex())]->clip->GetName();
        };
        // Its text and its buttons inside its panel.
        auto checkLayout = [&](const std::string& name) {
            std::shared_ptr<TTutorial> t = tutorial();
            const Lark::ClipPtr step = t->GetSteps()[static_cast<size_t>(t->GetCurrentIndex())]->clip;
            const Lark::ClipPtr panelClip = step->FindChild("Panel");
            auto panel = panelClip ? Lark::ClipContentAs<Lark::TRectRenderable>(panelClip) : nullptr;
            auto text = Lark::ClipContentAs<Lark::TRenderableString2>(step->FindChild("Text"));
            if (!panel || !text) {
                misfits.push_back(name + ": no panel or text");
                return;
            }
            const Lark::LarkVector2 p = panelClip->GetWorldPosition();
            const float left = p.x - panel->GetWidth() / 2.0f;
            const float top = p.y - panel->GetHeight() / 2.0f;
            const float right = left + panel->GetWidth();
            const float bottom = top + panel->GetHeight();
            auto inside = [&](float x0, float y0, float x1, float y1) {
                return x0 >= left && y0 >= top && x1 <= right && y1 <= bottom && x0 >= 0.0f && y0 >= 0.0f &&
                       x1 <= 1024.0f && y1 <= 768.0f;
            };
            text->Layout();
            const Lark::LarkVector2 t0 = step->FindChild("Text")->GetWorldPosition();
            const float textLeft = t0.x - text->GetWrapWidth() / 2.0f;
            if (text->GetLines().empty() || text->GetWidestLine() > text->GetWrapWidth() ||
                !inside(textLeft, t0.y - text->GetTotalHeight() / 2.0f, textLeft + text->GetWidestLine(),
                        t0.y + text->GetTotalHeight() / 2.0f))
                misfits.push_back(name + ": text");
            for (const char* button : {"TutorialNextButton", "TutorialSkipButton"}) {
                TMenuBase::ButtonPtr b = s.Top()->GetButton(button);
                std::shared_ptr<Lark::Widget> w = b ? b->GetWidget() : nullptr;
                if (!b || !b->IsVisible() || !w) continue;
                const float x = static_cast<float>(w->GetAbsPos().mX);
                const float y = static_cast<float>(w->GetAbsPos().mY);
                if (!inside(x, y, x + static_cast<float>(w->width), y + static_cast<float>(w->height)))
                    misfits.push_back(name + ": " + button);
            }
            // The request bubbles shown over the rooms stay clear of the panel.
            std::function<void(const Lark::ClipPtr&)> findBubbles = [&](const Lark::ClipPtr& clip) {
                if (!clip || !clip->IsVisible()) return;
                auto image = clip->GetName() == "Bubble" ? Lark::ClipContentAs<Lark::TImageExRenderable>(clip) : nullptr;
                if (image) {
                    ++bubblesSeen;
                    const Lark::LarkVector2 b = clip->GetWorldPosition();
                    const float halfWidth = static_cast<float>(image->GetImageWidth()) / 2.0f;
                    const float halfHeight = static_cast<float>(image->GetImageHeight()) / 2.0f;
                    if (b.x - halfWidth < right && b.x + halfWidth > left && b.y - halfHeight < bottom &&
                        b.y + halfHeight > top)
                        misfits.push_back(name + ": a request bubble under the panel at " +
                                          std::to_string(static_cast<int>(b.x - halfWidth)) + "," +
                                          std::to_string(static_cast<int>(b.y - halfHeight)) + " " +
                                          std::to_string(static_cast<int>(2.0f * halfWidth)) + "x" +
                                          std::to_string(static_cast<int>(2.0f * halfHeight)));
                }
                for (const Lark::ClipPtr& child : clip->GetChildren()) findBubbles(child);
            };
            findBubbles(s.Top()->GetScene()->GetRoot());
        };
        // Waits for the step, notes it and checks its layout.
        auto reach = [&](const std::string& name) {
            if (!s.WaitFor("the tutorial step " + name, [&] { return shown() == name; }, 60 * 60)) return false;
            reached.push_back(name);
            checkLayout(name);
            return true;
        };
        std::shared_ptr<TMedvaleRoom> room = s.Level() ? s.Level()->FindRoom(3) : nullptr;
        std::shared_ptr<TMedvaleRoom> otherRoom = s.Level() ? s.Level()->FindRoom(1) : nullptr;
        if (!room || !otherRoom) {
            ADD_FAILURE() << "no rooms 1 and 3; reached " << s.State();
            return;
        }
        const std::string roomTarget = s.RoomTarget(room);

        if (!reach("Welcome")) return;
        clockAtStart = s.Level()->GetTimeLeft();
        if (!s.ClickButton("TutorialNextButton") || !reach("Drag")) return;
        // The patient comes by ambulance; once at the desk, a drop on
        // another room puts it back, a drop on the framed room holds.
        Lark::ClipPtr patient;
        bool pickedUp = false;
        if (!s.WaitFor("the first patient at the desk", [&] {
                std::vector<Lark::ClipPtr> clips = s.PatientClips();
                if (clips.empty()) return false;
                patient = clips.front();
                refused = !s.DragIntoRoom(patient, otherRoom, &pickedUp) && pickedUp;
                return pickedUp;
            }, 60 * 60))
            return;
        if (shown() != "Drag" || !s.DragIntoRoom(patient, room) || !reach("Wheeled") || !reach("Medicine")) return;
        // A pause keeps the step on screen.
        if (!s.ClickButton("PauseButton") || !s.WaitForScreen(ID_IN_GAME) || !s.ClickButton("ResumeButton") ||
            !s.WaitFor("the shift again", [&] { return s.Level()->GetState() == EMedvaleState::Playing; }, 600))
            return;
        keptOverPause = shown() == "Medicine";
        // The room before its item's source: nothing is queued.
        s.ClickButton(roomTarget);
        s.Frames(30);
        roomBeforeSourceIgnored = shown() == "Medicine";
        if (!s.ClickButton("PharmacyDef") || !reach("ServeMedicine")) return;
        if (!s.ClickButton(roomTarget) || !reach("Syringe")) return;
        if (!s.ClickButton("SyringeDef") || !reach("ServeSyringe")) return;
        if (!s.ClickButton(roomTarget) || !reach("Cured") || !reach("Laundry")) return;
        // The step asks for the laundry once it is in the room.
        std::shared_ptr<TCharacter> occupant = room->GetOccupant();
        Lark::ClipPtr occupantClip = occupant ? occupant->GetClip() : nullptr;
        std::shared_ptr<TRequest> request =
            occupantClip ? s.Level()->FindRunningRequest(occupantClip->GetName()) : nullptr;
        laundryWaited = request && request->GetItem() && request->GetItem()->IsLaundry();
        if (!s.ClickButton(roomTarget) || !reach("Washing")) return;
        if (!s.ClickButton("LaundryDef") || !reach("Leftover")) return;
        // The intruder has not come in while the tutorial holds him.
        auto nurse = std::dynamic_pointer_cast<TMedvaleNurse>(s.Level()->GetPlayer());
        Lark::ClipPtr intruder = s.Top()->GetScene()->GetRoot()->FindChild("Characters.Intruder01");
        if (!nurse || !intruder) {
            ADD_FAILURE() << "no nurse or intruder";
            return;
        }
        const Lark::LarkVector2 outside = intruder->GetWorldPosition();
        intruderHeldBack = outside.x < 0.0f;
        if (!s.ClickButton("PharmacyDef") || !reach("Trash")) return;
        leftoverOnTheCart = nurse->HasItem(ItemId::Medicine);
        if (!s.ClickButton("TrashDef") || !reach("Cancel")) return;
        cartEmptied = !nurse->HasCarriedItem();
        // The syringes' task, then its marker: the task goes, the nurse stays.
        const Lark::LarkVector2 nurseAt = nurse->GetClip()->GetWorldPosition();
        if (!s.ClickButton("SyringeDef")) return;
        Lark::ClipPtr markers = s.Top()->GetScene()->GetRoot()->FindChild("RequestQueue");
        if (!markers || markers->GetChildCount() != 1) {
            ADD_FAILURE() << "no marker of the syringes' task";
            return;
        }
        const Lark::LarkVector2 marker = markers->GetChild(0)->GetWorldPosition();
        s.ClickAt(marker.x + 12.0f, marker.y + 12.0f);
        if (!reach("Intruder")) return;
        cancelledWithoutGoing = markers->GetChildCount() == 0 && !nurse->HasItem(ItemId::Syringe) &&
                                (nurse->GetClip()->GetWorldPosition() - nurseAt).Length() < 1.0f;
        // He stands still on his spot: a click on him sends the nurse.
        const Lark::LarkVector2 spot = intruder->GetWorldPosition();
        s.ClickAt(spot.x, spot.y - 50.0f);
        if (!reach("Points")) return;
        if (!s.ClickButton("TutorialNextButton") || !reach("Overtime")) return;
        clockAtEnd = s.Level()->GetTimeLeft();
        if (!s.ClickButton("TutorialNextButton")) return;
        clockRunsAfter = s.WaitFor("the clock running", [&] {
            std::shared_ptr<TTutorial> t = tutorial();
            return t && !t->HasCurrentStep() && s.Level()->GetTimeLeft() < clockAtEnd;
        }, 60);
        if (!clockRunsAfter) return;

        s.PlayShift(5 * 60 * 60, placed, served);
        if (s.WaitForResults(won) && !won) ADD_FAILURE() << "the shift was lost with " << s.State();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(reached, (std::vector<std::string>{"Welcome", "Drag", "Wheeled", "Medicine", "ServeMedicine", "Syringe",
                                                 "ServeSyringe", "Cured", "Laundry", "Washing", "Leftover", "Trash",
                                                 "Cancel", "Intruder", "Points", "Overtime"}));
    EXPECT_TRUE(misfits.empty()) << ::testing::PrintToString(misfits);
    EXPECT_GT(bubblesSeen, 0);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(keptOverPause);
    EXPECT_TRUE(roomBeforeSourceIgnored);
    EXPECT_TRUE(laundryWaited);
    EXPECT_TRUE(intruderHeldBack);
    EXPECT_TRUE(leftoverOnTheCart);
    EXPECT_TRUE(cartEmptied);
    EXPECT_TRUE(cancelledWithoutGoing);
    EXPECT_EQ(clockAtEnd, clockAtStart);
    EXPECT_TRUE(clockRunsAfter);
    EXPECT_TRUE(won);
    EXPECT_GT(placed, 0);
    EXPECT_GT(served, 0);
}

// The tutorial's Cancel step teaches both ways of cancelling ("... the
// task's numbered marker to cancel it. The right button cancels every
// task."), and takes each: the right button ends it with no task queued,
// and a quick right click (its press and release in one frame's input)
// with the syringes' task queued drops the task and its marker, the nurse
// staying where she stood. The steps before it are passed by the tutorial
// itself.
TEST_F(PlaythroughTest, TheCancelStepTakesTheRightButtonItTeaches)
{
    for (bool withTask : {false, true}) {
        SCOPED_TRACE(withTask ? "the syringes' task queued, a quick right click" : "no task, a right click");
        // A new player each time.
        TearDown();
        SetUp();
        std::string before;
        std::string after;
        size_t markersBefore = 0;
        size_t markersAfter = 1;
        bool nurseStayed = false;
        const int code = Run([&](Script& s) {
            if (!s.SkipIntro() || !s.CreateProfile(L"Ann") || !s.ReachBriefing("NewGameButton") ||
                !s.ClickButton("StartButton") || !s.WaitForScreen(ID_SKIP_TUTORIAL_DIALOG) ||
                !s.ClickButton("YesButton"))
                return;
            auto tutorial = [&s]() { return s.Level() ? s.Level()->GetTutorial() : nullptr; };
            // The step on screen ("" when none is).
            auto shown = [&]() -> std::string {
                std::shared_ptr<TTutorial> t = tutorial();
                if (!t || !t->HasCurrentStep() || t->IsCurrentStepHidden()) return "";
                return t->GetSteps()[static_cast<size_t>(t->GetCurrentIndex())]->clip->GetName();
            };
            if (!s.WaitFor("the first step", [&] { return !shown().empty(); }, 3600)) return;
            for (int step = 0; step < 20 && shown() != "Cancel"; ++step) {
                tutorial()->HideAndAdvance();
                if (!s.WaitFor("the next step", [&] { return !shown().empty(); }, 3600)) return;
            }
            before = shown();
            const Lark::ClipPtr markers = s.Top()->GetScene()->GetRoot()->FindChild("RequestQueue");
            auto nurse = std::dynamic_pointer_cast<TMedvaleNurse>(s.Level()->GetPlayer());
            if (!markers || !nurse) {
                ADD_FAILURE() << "no markers or nurse";
                return;
            }
            if (withTask && !s.ClickButton("SyringeDef")) return;
            s.Frames(30);
            markersBefore = markers->GetChildCount();
            const Lark::LarkVector2 nurseAt = nurse->GetClip()->GetWorldPosition();
            s.RightClickAt(500.0f, 200.0f, withTask);
            s.Frames(30);
            after = shown();
            markersAfter = markers->GetChildCount();
            nurseStayed = (nurse->GetClip()->GetWorldPosition() - nurseAt).Length() < 1.0f &&
                          !nurse->HasItem(ItemId::Syringe);
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(before, "Cancel");
        EXPECT_NE(after, "Cancel");
        EXPECT_EQ(markersBefore, withTask ? 1u : 0u);
        EXPECT_EQ(markersAfter, 0u);
        EXPECT_TRUE(nurseStayed);
    }
}

// A right click over a dialog that covers the ward is the dialog's: the
// tasks queued before the endless run's shop or the pause menu opened are
// still marked when it closes, however the right button was pressed over
// it (a quick click, a press held for a frame); a right click on the ward
// then clears them.
TEST_F(PlaythroughTest, ARightClickOverTheShopOrThePauseMenuLeavesTheTasksQueued)
{
    WriteProfiles({
        {L"Ann",
         [&](TGameProfile& p) {
             p.SetDifficultySelected(true);
             p.SetAllTutorialsFlags(false, true);
         }},
    });
    struct Dialog {
        const char* open;
        int id;
        const char* close;
    };
    const Dialog dialogs[] = {{"ShopButton", ID_UPGRADE_DIALOG, "BackButton"},
                              {"PauseButton", ID_IN_GAME, "ResumeButton"}};
    // The markers shown while each dialog was up and after it closed.
    std::vector<std::pair<size_t, size_t>> markersShown;
    size_t markersLeft = 1;
    const int code = Run([&](Script& s) {
        if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN) || !s.StartShift("NewEndlessButton")) return;
        const Lark::ClipPtr markers = s.Top()->GetScene()->GetRoot()->FindChild("RequestQueue");
        ASSERT_NE(markers, nullptr);
        // Points to spend: the shop opens.
        s.Level()->AddPoints(1000);
        s.Frames(2);
        for (const Dialog& dialog : dialogs) {
            // Errands far apart, each a walk of some seconds.
            for (const char* source : {"PharmacyDef", "SyringeDef", "PharmacyDef", "SyringeDef", "PharmacyDef"})
                if (!s.ClickButton(source)) return;
            if (!s.ClickButton(dialog.open) || !s.WaitForScreen(dialog.id)) return;
            const size_t during = markers->GetChildCount();
            s.RightClickAt(900.0f, 120.0f, true);
            s.RightClickAt(900.0f, 120.0f);
            if (!s.ClickButton(dialog.close) || !s.WaitForRunningShift()) return;
            s.Frames(2);
            markersShown.emplace_back(during, markers->GetChildCount());
        }
        s.RightClickAt(900.0f, 120.0f);
        markersLeft = markers->GetChildCount();
    });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(markersShown.size(), std::size(dialogs));
    for (size_t i = 0; i < std::size(dialogs); ++i) {
        SCOPED_TRACE(dialogs[i].open);
        const auto [during, after] = markersShown[i];
        EXPECT_GE(during, 3u);
        // (The nurse may finish the task she was on meanwhile.)
        EXPECT_GE(after + 1, during);
    }
    EXPECT_EQ(markersLeft, 0u);
}

// A couple's heart: the first stage's man and woman dropped into the two
// rooms of a pair become a couple, and one room's bubble shows the heart.
// The heart asks for no item: a click on its room sends the nurse to the
// partner next door (her marker stands beside the clicked room) and the
// sign beside the bubble says so, for a few seconds.
TEST_F(PlaythroughTest, AClickOnTheHeartsRoomSaysNoItemServesIt)
{
    bool signBefore = true;
    bool signAfter = false;
    std::wstring text;
    bool signAtBubble = false;
    int markers = -1;
    bool signGone = false;
    const int code = Run([&](Script& s) {
        if (!s.SkipIntro() || !s.CreateProfile(L"Ann") || !s.StartShift("NewGameButton")) return;
        const std::shared_ptr<TMedvaleRoom> pair[] = {s.Level()->FindRoom(1), s.Level()->FindRoom(2)};
        if (!pair[0] || !pair[1]) {
            ADD_FAILURE() << "no rooms 1 and 2";
            return;
        }
        for (const std::shared_ptr<TMedvaleRoom>& room : pair)
            if (!s.WaitFor("a patient for " + s.RoomTarget(room), [&] {
                    for (const Lark::ClipPtr& clip : s.PatientClips())
                        if (!s.IsInARoom(clip) && s.DragIntoRoom(clip, room)) return true;
                    return false;
                }, 60 * 60))
                return;
        // The heart as the screen shows it: the bubble's picture.
        const auto showsHeart = [](const std::shared_ptr<TMedvaleRoom>& room) {
            return ShowsPicture(room->GetRequestPlace(), "IMAGE_ITEM_HEART");
        };
        std::shared_ptr<TMedvaleRoom> heartRoom;
        if (!s.WaitFor("the heart in a bubble", [&] {
                for (const std::shared_ptr<TMedvaleRoom>& room : pair)
                    if (showsHeart(room)) heartRoom = room;
                return heartRoom != nullptr;
            }, 90 * 60))
            return;
        const Lark::ClipPtr root = s.Top()->GetScene()->GetRoot();
        const Lark::ClipPtr sign = root->FindChild("HeartSign");
        const Lark::ClipPtr queue = root->FindChild("RequestQueue");
        if (!sign || !queue) {
            ADD_FAILURE() << "no heart sign or task markers";
            return;
        }
        signBefore = sign->IsVisible();
        if (!s.ClickButton(s.RoomTarget(heartRoom))) return;
        signAfter = sign->IsVisible();
        text = s.TextOf("HeartSign.Text");
        const Lark::LarkVector2 bubble = heartRoom->GetRequestPlace()->GetWorldPosition();
        signAtBubble = (sign->GetWorldPosition() - bubble).Length() < 1.0f;
        markers = queue->GetChildCount();
        signGone = s.WaitFor("the sign goes", [&] { return !sign->IsVisible(); }, 4 * 60);
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(signBefore);
    EXPECT_TRUE(signAfter);
    EXPECT_EQ(text, L"No item serves the heart: serve the partner");
    EXPECT_TRUE(signAtBubble);
    EXPECT_EQ(markers, 1);
    EXPECT_TRUE(signGone);
}

// A visit, on the first stage with visits, played through the mouse: the
// waiting patients are dragged into free rooms, among them the woman who
// asks for a visitor. The visitor walks into her room and sits with her
// while the room's bar fills; the room's sign is hidden. Once the visit's
// time has run out the bubble shows the visitor and the sign above the room
// says that a click on the room sees the visitor out, and the visit waits
// for that click (the visitor stays, the sign stays). The click: the sign
// stays until the nurse sees the visitor out, then goes for good; the
// visitor leaves the room, and the patient, a heart up, goes on to her next
// request.
TEST_F(PlaythroughTest, AVisitOverShowsItsSignUntilAClickOnTheRoomSeesTheVisitorOut)
{
    WriteProfiles({
        {L"Ann",
         [](TGameProfile& p) {
             p.SetDifficultySelected(true);
             p.SetLevelStage(0, 2);
             for (int stage = 0; stage < 2; ++stage) p.SetStageComplete(0, stage, true);
             p.SetAllTutorialsFlags(false, true);
         }},
    });
    int stage = -1;
    bool signDuringTheVisit = true;
    bool visitorBubble = false;
    std::wstring text;
    bool signAtBubble = false;
    bool waitsUnclicked = false;
    bool signUntilSeenOut = false;
    bool seenOut = false;
    bool signAgain = false;
    bool visitorLeft = false;
    int heartsBefore = -1;
    int heartsAfter = -1;
    int nextRequest = -1;
    const int code = Run([&](Script& s) {
        if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN) || !s.StartShift("NewGameButton")) return;
        stage = s.App()->GetCurrentStage();
        std::shared_ptr<TMedvaleRoom> room;
        std::shared_ptr<TMedvalePatient> patient;
        if (!s.WaitFor("the visiting patient in a room", [&] {
                s.PlaceWaitingPatients();
                for (const std::shared_ptr<TMedvaleRoom>& candidate : s.Rooms()) {
                    std::shared_ptr<TCharacter> occupant = candidate->GetOccupant();
                    patient = occupant ? occupant->GetSelfAsPatient() : nullptr;
                    if (patient && patient->GetPatientConfig() && patient->GetPatientConfig()->id == "Visit") {
                        room = candidate;
                        return true;
                    }
                }
                return false;
            }, 90 * 60))
            return;
        const Lark::ClipPtr root = s.Top()->GetScene()->GetRoot();
        char name[32];
        std::snprintf(name, sizeof name, "VisitOverSign%02d", room->GetNumber());
        const Lark::ClipPtr sign = root->FindChild(name);
        const Lark::ClipPtr visitorPlace = room->GetVisitorPlace();
        if (!sign || !visitorPlace) {
            ADD_FAILURE() << "no sign " << name << " or visitor place";
            return;
        }
        // The visit runs: the visitor in the room, the room's bar filling.
        if (!s.WaitFor("the visitor in the room", [&] {
                return visitorPlace->GetChildCount() > 0 && room->IsProgressBarVisible();
            }, 60 * 60))
            return;
        signDuringTheVisit = sign->IsVisible();
        // The visit's time runs out: the sign, looked at every frame.
        if (!s.WaitFor("the visit over", [&] {
                if (room->IsProgressBarVisible()) signDuringTheVisit = signDuringTheVisit || sign->IsVisible();
                return sign->IsVisible();
            }, 30 * 60))
            return;
        visitorBubble = ShowsPicture(room->GetRequestPlace(), "IMAGE_ITEM_VISITOR");
        text = s.TextOf(std::string(name) + ".Text");
        signAtBubble = (sign->GetWorldPosition() - room->GetRequestPlace()->GetWorldPosition()).Length() < 1.0f;
        // Left alone a while, the visit waits for the nurse.
        s.Frames(3 * 60);
        waitsUnclicked = sign->IsVisible() && visitorPlace->GetChildCount() > 0 &&
                         patient->GetState() == kPatientVisitorCalled;
        heartsBefore = patient->GetPatience()->GetHearts();
        if (!s.ClickButton(s.RoomTarget(room))) return;
        signUntilSeenOut = sign->IsVisible();
        seenOut = s.WaitFor("the visitor seen out", [&] {
            signUntilSeenOut = signUntilSeenOut && (sign->IsVisible() || !patient->IsInExtraTime());
            return !sign->IsVisible();
        }, 30 * 60);
        if (!seenOut) return;
        // The visitor's way out, and the patient's next request.
        if (!s.WaitFor("the next request", [&] {
                signAgain = signAgain || sign->IsVisible();
                std::shared_ptr<TRequest> request = patient->GetCurrentRequest();
                return patient->GetState() == kPatientInRoom && request && request->GetItem() &&
                       request->GetItem()->GetItemId() != ItemId::Visitor;
            }, 60 * 60))
            return;
        visitorLeft = visitorPlace->GetChildCount() == 0;
        heartsAfter = patient->GetPatience()->GetHearts();
        nextRequest = patient->GetCurrentRequest()->GetItem()->GetItemId();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(stage, 2);
    EXPECT_FALSE(signDuringTheVisit);
    EXPECT_TRUE(visitorBubble);
    EXPECT_EQ(text, L"Visit over: click the room to see the visitor out");
    EXPECT_TRUE(signAtBubble);
    EXPECT_TRUE(waitsUnclicked);
    EXPECT_TRUE(signUntilSeenOut);
    EXPECT_TRUE(seenOut);
    EXPECT_FALSE(signAgain);
    EXPECT_TRUE(visitorLeft);
    EXPECT_EQ(heartsAfter, heartsBefore + 1);
    EXPECT_EQ(nextRequest, ItemId::Medicine);
}

// Endless play on the first level: waiting patients go into free rooms and
// are never served, so they leave unhealed and the health hearts run out;
// the results lead back to the level selection and the career is as it
// was.
TEST_F(PlaythroughTest, EndlessRunUntilTheHeartsAreGoneLeavesTheCareerAlone)
{
    Career before;
    bool ended = false;
    int placed = 0;
    const int code = Run([&](Script& s) {
        if (!s.SkipIntro() || !s.CreateProfile(L"Bo")) return;
        std::shared_ptr<TGameProfile> player = s.App()->GetCurrentGameProfile();
        ASSERT_TRUE(player);
        before = Career::Of(*player);
        if (!s.StartShift("NewEndlessButton")) return;
        EXPECT_TRUE(s.App()->IsEndlessMode());
        // At most five minutes of play.
        const int end = g_frame + 5 * 60 * 60;
        while (g_frame < end && !s.IsOver()) {
            std::shared_ptr<TMedvale> level = s.Level();
            if (!level || level->GetState() != EMedvaleState::Playing) break;
            placed += s.PlaceWaitingPatients();
            s.Frames(30);
        }
        ended = s.WaitForLevelState(EMedvaleState::ShiftEnd, 1);
        if (!ended || !s.WaitForScreen(ID_SUMMARY)) return;
        if (!s.ClickButton("ContinueButton")) return;
        s.WaitForScreen(ID_SELECT_LEVEL);
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(ended);
    EXPECT_GT(placed, 0);
    EXPECT_TRUE(Platform::Headless::TakeMessageBoxes().empty());

    std::shared_ptr<TGameProfile> profile = ReadProfileFromDisk();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->GetName(), L"Bo");
    EXPECT_EQ(Career::Of(*profile), before);
    const std::string log = GameplayLog();
    EXPECT_NE(log.find(" START Level"), std::string::npos) << log;
    EXPECT_EQ(log.find("Goal Reached!"), std::string::npos) << log;
}

// The menus around the game, for two players of an earlier run (written to
// the user folder through the game's profile manager), the second one used
// last: the profile choice back to the first player, the settings (the
// music knob moved, the tutorial box flipped, OK), the credits with their
// sequel offer and Back button, and the quit question, answered No and then Yes. The
// program ends with 0 through its own quit, and the disk has the chosen
// player and the settings.
TEST_F(PlaythroughTest, ProfileChoiceSettingsCreditsSequelOfferAndTheQuitQuestion)
{
    WriteProfiles({
        {L"Ann", [](TGameProfile& p) { p.SetDifficultySelected(true); }},
        {L"Cy", [](TGameProfile& p) { p.SetDifficultySelected(true); }},
    });
    std::wstring firstPlayer;
    std::wstring chosenPlayer;
    float volumeAtOpen = -1.0f;
    float musicVolume = -1.0f;
    std::wstring musicShown;
    bool tutorialBox = false;
    bool creditsShown = false;
    bool sequelShown = false;
    bool stayedAfterNo = false;
    const int code = Run([&](Script& s) {
        if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN)) return;
        firstPlayer = s.PlayerName();

        // Profile choice: the row of the first player, then Select.
        if (!s.ClickButton("ProfileButton") || !s.WaitForScreen(ID_CHOOSE_PROFILE)) return;
        int row = -1;
        for (int n = 0; n < 8 && row < 0; ++n)
            if (s.TextOf("List.Slot" + std::to_string(n) + ".ProfileName") == L"Ann") row = n;
        if (row < 0) {
            ADD_FAILURE() << "no row shows Ann; reached " << s.State();
            return;
        }
        if (!s.ClickButton("SelectSlot" + std::to_string(row) + "Button") || !s.ClickButton("SelectButton") ||
            !s.WaitForScreen(ID_MAIN))
            return;
        chosenPlayer = s.PlayerName();

        // Settings: the music knob dragged half its track to the left, the
        // tutorial box flipped, OK.
        if (!s.ClickButton("SettingsButton") || !s.WaitForScreen(ID_SETTINGS_DIALOG)) return;
        volumeAtOpen = s.App()->GetMusicVolume();
        float x = 0.0f;
        float y = 0.0f;
        if (!s.ButtonCentre("MusicVolumeButton", x, y)) {
            ADD_FAILURE() << "no music slider; reached " << s.State();
            return;
        }
        s.Drag(x, y, x - 100.0f, y);
        musicVolume = s.App()->GetMusicVolume();
        musicShown = s.TextOf("Music.Text");
        if (!s.ClickButton("TutorialButton")) return;
        tutorialBox = s.Top()->GetButton("TutorialButton")->IsChecked();
        if (!s.ClickButton("YesButton") || !s.WaitForScreen(ID_MAIN)) return;

        // The credits, their sequel offer and its Close, then Back.
        if (!s.ClickButton("CreditsButton") || !s.WaitForScreen(ID_CREDITS)) return;
        creditsShown = true;
        if (!s.ClickButton("SequelButton") || !s.WaitForScreen(ID_WANT_SEQUEL_DIALOG)) return;
        sequelShown = true;
        if (!s.ClickButton("CloseButton") || !s.WaitForScreen(ID_CREDITS)) return;
        if (!s.ClickButton("BackButton") || !s.WaitForScreen(ID_MAIN)) return;

        // Quit: No keeps the game, Yes ends it.
        if (!s.ClickButton("QuitButton") || !s.WaitForScreen(ID_EXIT_DIALOG)) return;
        if (!s.ClickButton("NoButton") || !s.WaitForScreen(ID_MAIN)) return;
        s.Frames(30);
        stayedAfterNo = !s.IsOver() && s.IsReady(ID_MAIN);
        s.QuitWithYes();
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(g_closeSent) << "the program did not end through its quit question";
    EXPECT_TRUE(Platform::Headless::TakeMessageBoxes().empty());
    EXPECT_EQ(firstPlayer, L"Cy");
    EXPECT_EQ(chosenPlayer, L"Ann");
    EXPECT_NEAR(volumeAtOpen, 1.0f, 0.001f);
    EXPECT_NEAR(musicVolume, 0.5f, 0.02f);
    EXPECT_FALSE(tutorialBox);
    EXPECT_TRUE(creditsShown);
    EXPECT_TRUE(sequelShown);
    EXPECT_TRUE(stayedAfterNo);

    std::shared_ptr<TGameProfile> profile = ReadProfileFromDisk();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->GetName(), L"Ann");
    EXPECT_EQ(profiles->GetProfileCount(), 2);
    // The settings: in the player's profile and in the global settings.
    EXPECT_NEAR(profile->GetFloat("MusicVolume", -1.0f), musicVolume, 0.001f);
    int stored = -1;
    storage->GetConfigInt("MusicVolume", stored, -1);
    EXPECT_EQ(std::to_wstring(stored) + L"%", musicShown);
    EXPECT_TRUE(profile->IsAllTutorialsSkipped());
    EXPECT_TRUE(profile->IsAllTutorialsAsked());
}

// A player of an earlier run with points for the upgrade shop and hearts
// for the clinic: the shop opens after the first stage's briefing and one
// step is bought; the stage is played to a won shift; Continue opens the
// clinic, where one item's first level is bought; the clinic's Back goes on
// to the next stage, whose pause menu leads to the main menu, and the quit
// question ends the program. The disk has the bought step, the points left
// plus the shift's, the clinic's item and the hearts left.
TEST_F(PlaythroughTest, UpgradeShopAndClinicAroundAWonShift)
{
    constexpr int kPoints = 400;
    constexpr int kHearts = 12;
    WriteProfiles({
        {L"Ann",
         [&](TGameProfile& p) {
             p.SetDifficultySelected(true);
             p.SetLevelPointCount(kPoints, 0);
             p.SetSpecialPointCount(kHearts);
         }},
    });
    std::string upgradeRow;
    std::string upgradeKey;
    int upgradeIndex = -2;
    int pointsBefore = -1;
    int pointsAfter = -1;
    bool won = false;
    int placed = 0;
    int served = 0;
    std::wstring score;
    bool clinicShown = false;
    std::string itemClip;
    int heartsInClinic = -1;
    int heartsAfterBuying = -1;
    bool backInTheMenu = false;
    const int code = Run([&](Script& s) {
        if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN)) return;

        // The points open the shop after the briefing: one step bought.
        if (!s.ReachUpgradeShop("NewGameButton")) return;
        auto shop = std::dynamic_pointer_cast<TMenuUpgradeDialog>(s.Top());
        std::shared_ptr<TMedvaleConfig> config = s.Level()->GetConfig();
        pointsBefore = shop->GetPointsOnSale();
        for (const TMenuBase::ButtonPtr& button : shop->GetUpgradeButtons()) {
            if (!button->IsVisible() || !button->IsEnabled() || button->IsChecked()) continue;
            upgradeRow = button->GetName();
            break;
        }
        auto rows = config->GetUpgradeConfigs();
        if (upgradeRow.empty() || !rows.count(upgradeRow)) {
            ADD_FAILURE() << "no upgrade on sale for " << pointsBefore << " points; reached " << s.State();
            return;
        }
        if (!s.ClickButton(upgradeRow)) return;
        pointsAfter = shop->GetPointsOnSale();
        upgradeIndex = rows[upgradeRow]->GetCurrentIndex();
        upgradeKey = (rows[upgradeRow]->IsGlobal() ? std::string("Common") : FormatLevelName(0)) + "." + upgradeRow;
        // The level's configuration writes the bought steps into the profile
        // when the level lets it go: the script keeps none of it.
        shop.reset();
        config.reset();
        rows.clear();
        if (!s.ClickButton("BackButton") || !s.WaitForRunningShift()) return;

        // The shift, played to its end.
        s.PlayShift(5 * 60 * 60, placed, served);
        if (!s.WaitForResults(won)) return;
        score = s.TextOf("Panel.Stats.Score.Value");
        if (!won) {
            ADD_FAILURE() << "the shift was lost with " << s.State();
            return;
        }
        if (!s.ClickButton("ContinueButton")) return;

        // The hearts open the clinic: one item, its first level.
        if (!s.WaitFor("the clinic", [&s] {
                if (s.IsReady(ID_TRY_EXPERT_MODE_DIALOG)) s.ClickButton("NoButton");
                if (s.IsReady(ID_CUTSCENE)) s.ClickButton("SkipButton");
                return s.IsReady(TApplication::kClinicGameId);
            }, 1200))
            return;
        clinicShown = true;
        s.DismissTutorial();
        auto clinic = std::dynamic_pointer_cast<TClinicGame>(s.Top());
        heartsInClinic = clinic->GetHeartCount();
        const std::string item = programrun::FirstClinicItemOnSale(*clinic);
        if (item.empty()) {
            ADD_FAILURE() << "no clinic item on sale for " << heartsInClinic << " hearts; reached " << s.State();
            return;
        }
        if (!s.ClickButton(item) || !s.WaitForScreen(TApplication::kBuyDialogId)) return;
        itemClip = clinic->GetSelectedItemClip();
        if (!s.ClickButton("Upgrade1Button") || !s.WaitForScreen(TApplication::kClinicGameId)) return;
        heartsAfterBuying = clinic->GetHeartCount();
        clinic.reset();

        // Back goes on with the next stage; its pause menu leads to the
        // main menu.
        if (!s.ClickButton("BackButton")) return;
        if (!s.WaitFor("the next briefing", [&s] {
                if (s.IsReady(ID_CUTSCENE)) s.ClickButton("SkipButton");
                return s.IsReady(ID_BREIFING);
            }, 1200))
            return;
        if (!s.ClickButton("StartButton")) return;
        if (!s.WaitFor("the next shift", [&s] {
                s.DismissTutorial();
                if (s.IsReady(ID_UPGRADE_DIALOG)) s.ClickButton("BackButton");
                std::shared_ptr<TMedvale> level = s.Level();
                return s.IsReady(TApplication::kMedvaleGameId) && level &&
                       level->GetState() == EMedvaleState::Playing;
            }, 600))
            return;
        if (!s.ClickButton("PauseButton") || !s.WaitForScreen(ID_IN_GAME)) return;
        if (!s.ClickButton("MainMenuButton") || !s.WaitForScreen(ID_MAIN)) return;
        backInTheMenu = true;

        s.QuitWithYes();
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(g_closeSent) << "the program did not end through its quit question";
    EXPECT_TRUE(Platform::Headless::TakeMessageBoxes().empty());
    EXPECT_EQ(pointsBefore, kPoints);
    EXPECT_LT(pointsAfter, pointsBefore) << upgradeRow;
    EXPECT_GE(upgradeIndex, 0) << upgradeRow;
    EXPECT_TRUE(won);
    EXPECT_GT(placed, 0);
    EXPECT_GT(served, 0);
    EXPECT_TRUE(clinicShown);
    EXPECT_GE(heartsInClinic, kHearts);
    EXPECT_LT(heartsAfterBuying, heartsInClinic);
    EXPECT_TRUE(backInTheMenu);

    std::shared_ptr<TGameProfile> profile = ReadProfileFromDisk();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->GetName(), L"Ann");
    // The shop's step, and the points: what was left plus the shift's.
    EXPECT_EQ(profile->GetInt(upgradeKey, -2), upgradeIndex) << upgradeKey;
    EXPECT_EQ(std::to_wstring(profile->GetLevelPointCount(0) - pointsAfter), score);
    // The clinic's item at its first level, and the hearts it left.
    EXPECT_EQ(profile->GetInt("Clinic." + itemClip, -1), 1) << itemClip;
    EXPECT_EQ(profile->GetSpecialPointCount(), heartsAfterBuying);
    EXPECT_TRUE(profile->GetBool(TGameProfile::LevelStageKey(0) + "0Complete", false));
    const std::string log = GameplayLog();
    for (const char* line : {" \tUPGRADE: ", " END STAGE Level: 0, Stage: 0", " CLINIC: ENTER", " \tCLINIC: Buy: ",
                             " CLINIC: EXIT", " START Level: 0, Stage: 1"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// The shop's rows are bought with the pointer resting where the player left
// it: a row bought out leaves the list and the rows below move up. After
// every purchase the row now under the pointer is highlighted, the tooltip
// names its next step and price, its step stands in the ward, and the next
// click (the pointer not moved) buys that step for that price.
TEST_F(PlaythroughTest, AfterEachPurchaseTheShopsHintNamesTheRowUnderThePointerAndAClickBuysIt)
{
    constexpr int kPoints = 5000;
    WriteProfiles({
        {L"Ann",
         [&](TGameProfile& p) {
             p.SetDifficultySelected(true);
             p.SetLevelPointCount(kPoints, 0);
             p.SetAllTutorialsFlags(false, true);
         }},
    });
    std::vector<std::string> bought;
    const int code = Run([&](Script& s) {
        if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN) || !s.ReachUpgradeShop("NewGameButton")) return;
        auto shop = std::dynamic_pointer_cast<TMenuUpgradeDialog>(s.Top());
        std::shared_ptr<TMedvale> level = s.Level();
        if (!shop || !level) return;
        // The pointer rests on the middle of the topmost row bought out by
        // one step that has rows below it.
        float px = -1.0f;
        float py = -1.0f;
        if (!MiddleOfARowBoughtOutByOneStep(*shop, *level, px, py)) {
            ADD_FAILURE() << "no row bought out by one step above another; reached " << s.State();
            return;
        }
        s.MoveTo(px, py);
        s.Frames(2);
        for (int purchase = 0; purchase < 4; ++purchase) {
            SCOPED_TRACE("purchase " + std::to_string(purchase + 1));
            // What lies under the pointer, and what the screen says of it.
            TMenuBase::ButtonPtr under;
            for (const TMenuBase::ButtonPtr& button : shop->GetUpgradeButtons()) {
                float x, y, w, h;
                if (ShopRowBox(button, x, y, w, h) && px >= x && px < x + w && py >= y && py < y + h) under = button;
            }
            if (!under) break;
            const std::shared_ptr<TUpgradeConfig> row = ShopRowOf(*level, under);
            const std::shared_ptr<TUpgrade> next = row ? row->GetNextUpgrade() : nullptr;
            ASSERT_NE(next, nullptr) << under->GetName();
            EXPECT_TRUE(under->GetWidget()->IsOver()) << under->GetName() << " is not highlighted";
            Lark::ClipPtr root = shop->GetScene()->GetRoot();
            Lark::ClipPtr tooltip = root->FindChild("UpgradeEnabled");
            ASSERT_TRUE(tooltip && tooltip->IsVisible()) << "no tooltip over " << under->GetName();
            auto title = Lark::ClipContentAs<Lark::TRenderableString2>(tooltip->FindChild("Title"));
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(title->GetTextKey(), next->title) << under->GetName() << " is under the pointer; the tooltip names \""
                                                        << ToNarrowString(title->GetWideText()) << "\"";
            const std::wstring cost = s.TextOf("UpgradeEnabled.Cost.Value");
            EXPECT_EQ(cost, std::to_wstring(next->cost));
            // Its step stands in the ward at full strength, not as a ghost.
            const std::function<void(const Lark::ClipPtr&)> fullStrength = [&](const Lark::ClipPtr& clip) {
                if (auto image = Lark::ClipContentAs<Lark::TImageExRenderable>(clip)) {
                    EXPECT_EQ(image->GetColor().GetAlpha(), 255) << clip->GetFullName();
                }
                for (const Lark::ClipPtr& child : clip->GetChildren()) fullStrength(child);
            };
            if (std::shared_ptr<TClipSet> clips = next->GetClipSet())
                for (const std::string& path : clips->paths)
                    if (Lark::ClipPtr clip = level->GetScreen()->GetScene()->GetRoot()->FindChild(path)) {
                        EXPECT_TRUE(clip->IsVisible()) << path;
                        fullStrength(clip);
                    }
            if (testing::Test::HasFailure()) return;

            // The pointer stays where it is; the click is one of its own, not
            // the second press of a double click (the script's press waits
            // out the double-click time).
            const int index = row->GetCurrentIndex();
            const int points = shop->GetPointsOnSale();
            s.Press(px, py);
            s.Release(px, py);
            s.Frames(2);
            EXPECT_EQ(row->GetCurrentIndex(), index + 1) << under->GetName();
            EXPECT_EQ(std::to_wstring(points - shop->GetPointsOnSale()), cost);
            bought.push_back(under->GetName());
        }
        shop.reset();
        level.reset();
        s.ClickButton("BackButton");
        s.WaitForRunningShift();
    });
    EXPECT_EQ(code, 0);
    // The first row left the list; the rows that moved up were bought too.
    ASSERT_GE(bought.size(), 2u);
    EXPECT_NE(bought[0], bought[1]);
}

// Endless play: the bigger cart bought in the run's shop and four syringes
// fetched onto it, then the shop's Reset. Nothing on the cart is lost: the
// nurse keeps pushing the bigger cart with all four; it counts as full, so
// a fetch is refused and the cart-full sign lights on the trash; once the
// trash has emptied it, the three-place cart is drawn again.
TEST_F(PlaythroughTest, AResetDuringAnEndlessRunLeavesEveryItemOnTheCart)
{
    WriteProfiles({
        {L"Ann",
         [&](TGameProfile& p) {
             p.SetDifficultySelected(true);
             p.SetAllTutorialsFlags(false, true);
         }},
    });
    struct Drawn {
        int places = 0;
        int filled = 0;
        bool sign = false;
        bool trash = false;
    };
    std::vector<Drawn> seen;
    int syringesAfterReset = -1;
    const int code = Run([&](Script& s) {
        if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN) || !s.StartShift("NewEndlessButton")) return;
        std::shared_ptr<TMedvale> level = s.Level();
        auto nurse = level ? std::dynamic_pointer_cast<TMedvaleNurse>(level->GetPlayer()) : nullptr;
        if (!nurse) return;
        Lark::ClipPtr root = level->GetScreen()->GetScene()->GetRoot();
        // What the screen shows: the cart drawn with the nurse, its places
        // and the pictures on them, and the cart-full sign.
        const auto look = [&] {
            Drawn d;
            Lark::ClipPtr carts = nurse->GetClip()->FindChild("Cart");
            for (const Lark::ClipPtr& cart : carts ? carts->GetChildren() : std::vector<Lark::ClipPtr>{}) {
                Lark::ClipPtr slots = cart->IsVisible() ? cart->FindChild("Slots") : nullptr;
                for (const Lark::ClipPtr& place : slots ? slots->GetChildren() : std::vector<Lark::ClipPtr>{}) {
                    if (place->GetName().rfind("Slot", 0) != 0) continue;
                    ++d.places;
                    bool picture = false;
                    for (const Lark::ClipPtr& facing : place->GetChildren()) picture |= facing->GetChildCount() > 0;
                    d.filled += picture;
                }
            }
            Lark::ClipPtr sign = root->FindChild("CartFullSign");
            d.sign = sign && sign->IsVisible();
            d.trash = d.sign && sign->FindChild("Trash") && sign->FindChild("Trash")->IsVisible();
            return d;
        };

        // The bigger cart from the run's shop.
        level->AddPoints(1000);
        s.Frames(2);
        if (!s.ClickButton("ShopButton") || !s.WaitForScreen(ID_UPGRADE_DIALOG)) return;
        if (!s.ClickButton("Cart") || !s.ClickButton("BackButton") || !s.WaitForRunningShift()) return;
        for (int i = 0; i < 4; ++i)
            if (!s.ClickButton("SyringeDef")) return;
        if (!s.WaitFor("four syringes on the cart", [&] { return look().filled == 4; }, 60 * 60)) return;
        seen.push_back(look());

        // Reset in the shop, then back to the ward.
        if (!s.ClickButton("ShopButton") || !s.WaitForScreen(ID_UPGRADE_DIALOG)) return;
        if (!s.ClickButton("ResetButton") || !s.ClickButton("BackButton") || !s.WaitForRunningShift()) return;
        syringesAfterReset = nurse->CountItems(ItemId::Syringe);
        seen.push_back(look());

        // A fetch: refused, the sign says to empty the cart in the trash.
        if (!s.ClickButton("SyringeDef")) return;
        if (!s.WaitFor("the cart-full sign", [&] { return look().sign; }, 60 * 60)) return;
        seen.push_back(look());
        if (!s.ClickButton("TrashDef")) return;
        if (!s.WaitFor("the sign going out", [&] { return !look().sign; }, 60 * 60)) return;
        seen.push_back(look());
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(syringesAfterReset, 4);
    ASSERT_EQ(seen.size(), 4u);
    const std::vector<std::tuple<const char*, int, int, bool, bool>> expected = {
        {"bought", 4, 4, false, false},
        {"taken back", 4, 4, false, false},
        {"a fetch refused", 4, 4, true, true},
        {"emptied", 3, 0, false, false},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& [what, places, filled, sign, trash] = expected[i];
        SCOPED_TRACE(what);
        EXPECT_EQ(seen[i].places, places);
        EXPECT_EQ(seen[i].filled, filled);
        EXPECT_EQ(seen[i].sign, sign);
        EXPECT_EQ(seen[i].trash, trash);
    }
}

// The clinic as a player with 40 hearts meets it, the bed bought at its first
// level: each badge and the hint under the pointer tell the price of the
// item's next level and whether the hearts pay for it (the bed's second
// level, 50 hearts, they do not: its badge is off); a click on the couch's
// badge opens the buy dialog with no hint behind it; the couch's first
// level bought, its badge goes off too (its second level, 40 hearts, over
// the 20 left). (The clinic is opened from the main menu as a won shift
// opens it.)
TEST_F(PlaythroughTest, TheClinicsBadgesAndHintsTellWhatTheNextLevelCostsAndWhetherItCanBeBought)
{
    WriteProfiles({
        {L"Ann",
         [](TGameProfile& p) {
             p.SetDifficultySelected(true);
             p.SetSpecialPointCount(40);
             p.SetInt("Common.Bed", 0);
             p.SetInt("Clinic.Ward.Bed", 1);
             p.SetInt("Clinic.TutorialDone", 1);
         }},
    });
    struct Seen {
        std::string item;
        std::string badge;  // the badge picture drawn
        std::string panel;  // the hint panel shown
        std::wstring price;
        std::wstring status;
    };
    std::vector<Seen> seen;
    bool hintBehindTheDialog = true;
    const int code = Run([&](Script& s) {
        if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN)) return;
        s.Menus()->ShowMenu(TApplication::kClinicGameId);
        if (!s.WaitForScreen(TApplication::kClinicGameId, 1200)) return;
        auto clinic = std::dynamic_pointer_cast<TClinicGame>(s.Top());
        std::shared_ptr<Lark::ResourceManager> resources = Lark::GetResourceManager();
        // Hovers the item's badge and reads the frame drawn.
        auto look = [&](const std::string& item) {
            float x = 0.0f, y = 0.0f;
            if (!s.ButtonCentre(item, x, y)) return;
            s.MoveTo(x, y);
            s.Frames(3);
            Seen now{item, "", "", L"", L""};
            g_renderer->keepRecords = true;
            g_renderer->ClearRecords();
            s.Frame();
            g_renderer->keepRecords = false;
            for (const Lark::RecordedCall& call : g_renderer->calls) {
                if (!call.hasMatrix) continue;
                const Lark::LarkVector2 at = call.matrix.GetTranslation();
                if (std::fabs(at.x - x) > 8.0f || std::fabs(at.y - y) > 8.0f) continue;
                for (const char* badge : {"IMAGE_CLINIC_BADGE", "IMAGE_CLINIC_BADGE_OVER", "IMAGE_CLINIC_BADGE_OFF"})
                    if (call.image && call.image == resources->GetImagePtr(badge)) now.badge = badge;
            }
            g_renderer->ClearRecords();
            Lark::ClipPtr root = clinic->GetScene()->GetRoot();
            for (const char* panel : {"UpgradeEnabled", "UpgradeDisabled"}) {
                if (!root->FindChild(panel)->IsVisible()) continue;
                now.panel = panel;
                now.price = s.TextOf(std::string(panel) + ".Price");
                now.status = s.TextOf(std::string(panel) + ".Status");
            }
            seen.push_back(now);
        };
        look("Bed");
        look("Couch");
        if (!s.ClickButton("Couch") || !s.WaitForScreen(TApplication::kBuyDialogId)) return;
        s.Frames(3);
        Lark::ClipPtr root = clinic->GetScene()->GetRoot();
        hintBehindTheDialog =
            root->FindChild("UpgradeEnabled")->IsVisible() || root->FindChild("UpgradeDisabled")->IsVisible();
        if (!s.ClickButton("Upgrade1Button") || !s.WaitForScreen(TApplication::kClinicGameId)) return;
        look("Couch");
        clinic.reset();
        if (!s.ClickButton("BackButton") || !s.WaitForScreen(ID_MAIN)) return;
        s.QuitWithYes();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(Platform::Headless::TakeMessageBoxes().empty());
    const std::vector<std::tuple<std::string, std::string, std::string, std::wstring, std::wstring>> expected = {
        {"Bed", "IMAGE_CLINIC_BADGE_OFF", "UpgradeDisabled", L"Level 2: 50 hearts", L"You have only 40 hearts."},
        {"Couch", "IMAGE_CLINIC_BADGE_OVER", "UpgradeEnabled", L"Level 1: 20 hearts", L"Click the badge to buy it."},
        {"Couch", "IMAGE_CLINIC_BADGE_OFF", "UpgradeDisabled", L"Level 2: 40 hearts", L"You have only 20 hearts."},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(seen[i].item + " " + std::to_string(i));
        EXPECT_EQ(std::tie(seen[i].item, seen[i].badge, seen[i].panel, seen[i].price, seen[i].status),
                  std::tie(std::get<0>(expected[i]), std::get<1>(expected[i]), std::get<2>(expected[i]),
                           std::get<3>(expected[i]), std::get<4>(expected[i])));
    }
    EXPECT_FALSE(hintBehindTheDialog);
    std::shared_ptr<TGameProfile> profile = ReadProfileFromDisk();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->GetSpecialPointCount(), 20);
    EXPECT_EQ(profile->GetInt("Clinic.Lounge.Couch", -1), 1);
}

// A request to end the program while a level is being built ends it
// through its normal shutdown with exit code 0, whichever way it comes: a
// termination signal, or the window's close: a close message waiting in the
// window's queue (headless, as the tests' close button posts it), the
// close of a real window under an X server of the test's own (another
// program asks for it, as a window manager's close button does), or the
// display system's quit. The build gives up at once (the request comes while
// the level file is read: the report of an element the file has near its
// start makes it, and the element holds enough for the load to fetch the
// display's events a few times after it), no level is made, nothing is
// reported as a data problem, and the player's profile keeps the career it
// had.
TEST_F(PlaythroughTest, ARequestToEndWhileALevelIsBuiltEndsTheProgramAndLeavesTheProfile)
{
    // The first level's file with an element of no meaning at its root's
    // start, in a folder in front of the archives.
    std::ifstream in(std::string(LARK_SOURCE_DIR) + "/data/Game/properties/level/Level_00.xml");
    std::stringstream original;
    original << in.rdbuf();
    std::string level = original.str();
    const size_t root = level.find('>', level.find("<root"));
    ASSERT_NE(root, std::string::npos);
    std::string signal = "<SignalHere>";
    for (int i = 0; i < 4096; ++i) signal += "<Filler/>";
    level.insert(root + 1, signal + "</SignalHere>");
    const std::filesystem::path front = xdg / "front";
    std::filesystem::create_directories(front / "properties" / "level");
    std::ofstream(front / "properties" / "level" / "level_00.xml") << level;

    enum class Way { kSignal, kQueuedClose, kWindowClose, kDisplayQuit };
    const struct {
        const char* what;
        Way way;
        bool realWindow;
    } cases[] = {
        {"a termination signal", Way::kSignal, false},
        {"a close message in the window's queue", Way::kQueuedClose, false},
        {"the close of a real window", Way::kWindowClose, true},
        {"the display system's quit", Way::kDisplayQuit, true},
    };
    testsupport::PrivateXServer display;
    bool displayStarted = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.realWindow) {
            if (!displayStarted && !display.Start(30)) GTEST_SKIP() << "Xvfb cannot be started";
            displayStarted = true;
            Platform::SetBackend(Platform::Backend::SDL2);
        }
        // A new player each time.
        std::filesystem::remove_all(userFolder);
        g_frontData = front.string();
        if (c.way == Way::kSignal) Platform::InstallCloseSignalHandlers();
        testsupport::OtherXWindow windowManager;
        std::vector<std::string> problems;
        bool requested = false;
        const Lark::DataProblemHook previous = Lark::SetDataProblemHook([&](const std::string& m) {
            problems.push_back(m);
            if (requested || m.find("'SignalHere'") == std::string::npos) return;
            requested = true;
            switch (c.way) {
                case Way::kSignal: std::raise(SIGTERM); break;
                case Way::kQueuedClose:
                    Platform::PostMessage(Lark::GetMainWindow(), Platform::WM_CLOSE, 0, 0);
                    break;
                case Way::kWindowClose: windowManager.CloseGame(); break;
                case Way::kDisplayQuit: Platform::WindowTest::PushQuit(); break;
            }
        });
        Career careerBefore;
        bool careerRead = false;
        // A level's build that went on reports the level's start.
        bool levelStarted = false;
        Lark::SetTrackEventObserver([&](const Lark::TrackedEvent& e) {
            if (e.name != "LEVEL") return;
            for (const auto& [name, value] : e.parameters)
                levelStarted = levelStarted || (name == "action" && value == "play");
        });
        const int code = Run(
            [&](Script& s) {
                if (!s.SkipIntro() || !s.CreateProfile(L"Ann") || !s.ClickButton("NewGameButton") ||
                    !s.WaitForScreen(ID_SELECT_LEVEL))
                    return;
                if (c.way == Way::kWindowClose && (!windowManager.Open() || !windowManager.FindGame("Medvale"))) {
                    ADD_FAILURE() << "no window of the game on the display";
                    return;
                }
                careerBefore = Career::Of(*s.App()->GetCurrentGameProfile());
                careerRead = true;
                if (!s.ClickButton("PlayButton")) return;
                // Through the opening cutscene to the level's build, until the end.
                for (int i = 0; i < 1200 && !s.IsOver(); ++i) {
                    if (s.IsReady(ID_CUTSCENE))
                        s.ClickButton("SkipButton");
                    else
                        s.Frame();
                }
            },
            c.realWindow);
        Lark::SetTrackEventObserver(nullptr);
        Lark::SetDataProblemHook(previous);
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
        Platform::TakeCloseRequest();
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(requested);
        EXPECT_FALSE(levelStarted);
        EXPECT_FALSE(g_closeSent) << "the script closed the window";
        for (const std::string& problem : problems)
            EXPECT_NE(problem.find("'SignalHere'"), std::string::npos) << problem;
        ASSERT_TRUE(careerRead);
        std::shared_ptr<TGameProfile> profile = ReadProfileFromDisk();
        ASSERT_TRUE(profile);
        EXPECT_EQ(Career::Of(*profile), careerBefore);
    }
}

// Leaving the window pauses the shift, on a real window under an X server
// of the test's own (no other test can take the focus there): the program
// on the SDL backend, the first shift started as a new player starts it;
// another program's window takes the input focus, and the pause menu shows
// at once, while the game's window draws nothing more; with the focus back
// the shift stands under the pause menu, its clock where it was. Resumed,
// the clock runs again; minimising the game's window pauses the shift too,
// and the restored window shows the pause menu.
TEST_F(PlaythroughTest, LeavingTheWindowDuringAShiftPausesIt)
{
    testsupport::PrivateXServer display;
    if (!display.Start(30)) GTEST_SKIP() << "Xvfb cannot be started";
    Platform::SetBackend(Platform::Backend::SDL2);
    bool pausedOnFocusLoss = false;
    bool pausedWhenBack = false;
    float clockWhenLeft = -1.0f;
    float clockWhenBack = -2.0f;
    float clockLater = -3.0f;
    bool runsAgain = false;
    bool pausedOnMinimise = false;
    testsupport::OtherXWindow other;
    const int code = Run(
        [&](Script& s) {
            // However the script ends, the game's window is shown with the
            // focus, so that its loop draws on and the program can end.
            struct GiveBack {
                testsupport::OtherXWindow& x;
                ~GiveBack() { x.RestoreGame(); }
            } giveBack{other};
            if (!s.SkipIntro() || !s.CreateProfile(L"Ann") || !s.StartShift("NewGameButton")) return;
            if (!other.Open() || !other.FindGame("Medvale")) {
                ADD_FAILURE() << "no window of the game on the display";
                return;
            }
            auto pauseMenu = [&s] { return s.IsReady(ID_IN_GAME); };
            auto clock = [&s] { return s.Level()->GetTimeLeft(); };

            // Another window takes the focus: the pause menu, drawn at once.
            // (On a real window the waits are bounded in wall time; their caps
            // of frames play no part.)
            other.TakeFocus();
            pausedOnFocusLoss = s.WaitFor("the pause menu after the focus went", pauseMenu, 0);
            if (!pausedOnFocusLoss) return;
            clockWhenLeft = clock();
            // Back to the game: the shift stands under the pause menu.
            other.RestoreGame();
            pausedWhenBack = s.WaitFor("the game's window active again", [&] {
                return s.App()->IsForeground() && pauseMenu();
            }, 0);
            if (!pausedWhenBack) return;
            clockWhenBack = clock();
            s.Frames(30);
            clockLater = clock();
            if (!s.ClickButton("ResumeButton")) return;
            runsAgain = s.WaitFor("the clock running again", [&] {
                return s.IsReady(TApplication::kMedvaleGameId) && clock() < clockLater;
            }, 0);
            if (!runsAgain) return;

            // Minimised and restored: the pause menu again.
            other.MinimiseGame();
            if (!s.WaitUntilMinimised()) return;
            other.RestoreGame();
            pausedOnMinimise = s.WaitFor("the pause menu after the window was minimised", pauseMenu, 0);
        },
        true);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(pausedOnFocusLoss);
    EXPECT_TRUE(pausedWhenBack);
    EXPECT_EQ(clockWhenBack, clockWhenLeft);
    EXPECT_EQ(clockLater, clockWhenLeft);
    EXPECT_TRUE(runsAgain);
    EXPECT_TRUE(pausedOnMinimise);
}

// The level's paramedics, among whom the test finds the one who wheels a
// patient.
struct LevelParamedics : TMedvaleImpl {
    static std::vector<std::shared_ptr<TMedvaleParamedic>> TMedvaleImpl::*List()
    {
        return &LevelParamedics::paramedics;
    }
};

// Leaving a shift by the pause menu's Main menu while a paramedic wheels a
// patient to her room: nothing of the shift outlives it. Once the main
// menu shows, the patient, the paramedic, their figures, the level and its
// screen are gone.
TEST_F(PlaythroughTest, LeavingAShiftWhileAPatientIsWheeledToHerRoomLeavesNothingOfIt)
{
    std::weak_ptr<TMedvalePatient> patient;
    std::weak_ptr<TMedvaleParamedic> paramedic;
    std::weak_ptr<Lark::ClipBase> patientFigure;
    std::weak_ptr<Lark::ClipBase> paramedicFigure;
    std::weak_ptr<TMedvale> level;
    std::weak_ptr<TMenuBase> screen;
    bool left = false;
    const int code = Run([&](Script& s) {
        if (!s.SkipIntro() || !s.CreateProfile(L"Ann") || !s.StartShift("NewGameButton")) return;
        auto impl = std::dynamic_pointer_cast<TMedvaleImpl>(s.Level());
        ASSERT_NE(impl, nullptr);
        const bool carried = s.WaitFor("a patient in the wheelchair", [&] {
            s.PlaceWaitingPatients();
            for (const std::shared_ptr<TMedvaleParamedic>& medic : (*impl).*LevelParamedics::List()) {
                std::shared_ptr<TCharacter> rider = medic->GetPatient();
                std::shared_ptr<TMedvalePatient> seated = rider ? rider->GetSelfAsPatient() : nullptr;
                if (!medic->IsCarryingPatient() || !seated || seated->GetState() != kPatientAtReception) continue;
                patient = seated;
                paramedic = medic;
                patientFigure = seated->GetClip();
                paramedicFigure = medic->GetClip();
                return true;
            }
            return false;
        }, 60 * 60);
        if (!carried) return;
        level = impl;
        screen = s.Top();
        impl.reset();
        if (!s.ClickButton("PauseButton") || !s.WaitForScreen(ID_IN_GAME)) return;
        if (!s.ClickButton("MainMenuButton") || !s.WaitForScreen(ID_MAIN)) return;
        left = true;
        EXPECT_TRUE(patient.expired());
        EXPECT_TRUE(paramedic.expired());
        EXPECT_TRUE(patientFigure.expired());
        EXPECT_TRUE(paramedicFigure.expired());
        EXPECT_TRUE(level.expired());
        EXPECT_TRUE(screen.expired());
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(left);
}

}  // namespace


