// Clicks made while one screen gives way to another, in scripted runs of the
// whole program (see common/ProgramRun.h): double clicks, their clicks 0 to
// 50 ms apart, on a button that closes its screen, on a row of the upgrade
// shop that a purchase takes away, and on a tutorial's Next. The second
// press never acts on what the first click changed or brought under the
// pointer. And a drag through a switch of the window's mode.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/window/Window.h"
#include "common/ProgramRun.h"
#include "game/app/Tutorial.h"

namespace {

using namespace programrun;

class BetweenScreensTest : public ProgramRunFixture {
protected:
    // A player asked about the difficulty, on her first shift or on her
    // second with the first won, with points for the upgrade shop; she has
    // been asked about the tutorials and skips them, or takes them.
    void WritePlayer(int shift, int points, bool tutorials)
    {
        WriteProfiles({
            {L"Ann",
             [=](TGameProfile& p) {
                 p.SetDifficultySelected(true);
                 p.SetAllTutorialsFlags(!tutorials, true);
                 if (shift == 1) {
                     p.SetStageComplete(0, 0, true);
                     p.SetLevelStage(0, 1);
                 }
                 p.SetLevelPointCount(points, 0);
             }},
        });
    }
};

// The task markers standing in the ward.
int MarkerCount(const Script& s)
{
    std::shared_ptr<TMedvale> level = s.Level();
    std::shared_ptr<TGameBase> screen = level ? level->GetScreen() : nullptr;
    std::shared_ptr<Lark::Scene> scene = screen ? screen->GetScene() : nullptr;
    Lark::ClipPtr markers = scene ? scene->GetRoot()->FindChild("RequestQueue") : nullptr;
    return markers ? static_cast<int>(markers->GetChildCount()) : -1;
}

// Clicks of the left button at the middle of the top screen's button: a
// double click, its second click that many frames (of 1/60 s) after the
// first, or a single click for a negative gap.
bool ClickButtonAgainAfter(Script& s, const std::string& name, int gap)
{
    float x = 0.0f;
    float y = 0.0f;
    if (!s.ButtonCentre(name, x, y)) {
        ADD_FAILURE() << "no button " << name << "; reached " << s.State();
        return false;
    }
    if (gap < 0)
        s.ClickAt(x, y);
    else
        s.DoubleClickAt(x, y, gap);
    return true;
}

// The second shift of the career, whose room 4 lies under the briefing's
// Start button, with points for the upgrade shop that Start opens. A double
// click on Start (its second click in the same frame, as when a frame takes
// long, or 17 to 50 ms later) opens the shop and nothing else: the second
// click reaches neither the briefing as it closes (its Start would close the
// level screen too, back to the level selection) nor the ward before the
// shop covers it (a task on room 4). Once the shop is closed, a click on
// room 4 queues its task, as after a single click on Start.
TEST_F(BetweenScreensTest, ADoubleClickOnTheBriefingsStartOpensTheShopAndNothingElse)
{
    for (const int gap : {-1, 0, 1, 2, 3}) {
        SCOPED_TRACE(gap < 0 ? std::string("a single click") : "clicks " + std::to_string(gap) + " frames apart");
        std::filesystem::remove_all(userFolder);
        WritePlayer(1, 400, false);
        Run([&](Script& s) {
            if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN) || !s.ReachBriefing("NewGameButton")) return;
            ASSERT_EQ(s.App()->GetCurrentStage(), 1);
            float startX = 0.0f;
            float startY = 0.0f;
            ASSERT_TRUE(s.ButtonCentre("StartButton", startX, startY));
            ASSERT_TRUE(s.Level()->FindRoom(4));
            const std::string room = s.RoomTarget(s.Level()->FindRoom(4));
            // Start stands over the room's click target.
            TMenuBase::ButtonPtr target = s.Level()->GetScreen()->GetButton(room);
            std::shared_ptr<Lark::Widget> area = target ? target->GetWidget() : nullptr;
            ASSERT_TRUE(area);
            const Lark::TPoint<int> corner = area->GetAbsPos();
            ASSERT_TRUE(startX >= corner.mX && startX < corner.mX + area->width && startY >= corner.mY &&
                        startY < corner.mY + area->height);
            if (!ClickButtonAgainAfter(s, "StartButton", gap) || !s.WaitForScreen(ID_UPGRADE_DIALOG)) return;
            ASSERT_TRUE(s.Level());
            EXPECT_EQ(s.Level()->GetState(), EMedvaleState::UpgradeDialog);
            EXPECT_EQ(MarkerCount(s), 0);

            if (!s.ClickButton("BackButton") || !s.WaitForRunningShift()) return;
            EXPECT_EQ(MarkerCount(s), 0);
            s.ClickAt(startX, startY);
            EXPECT_EQ(MarkerCount(s), 1);
        });
    }
}

// Clicks in the ward act as often as they are made: a double click on an
// item's source (a player fetching two medicines clicks fast) queues two
// tasks, its clicks 0 to 50 ms apart.
TEST_F(BetweenScreensTest, ADoubleClickOnASourceQueuesTwoTasks)
{
    WritePlayer(1, 0, false);
    Run([&](Script& s) {
        if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN) || !s.StartShift("NewGameButton")) return;
        float x = 0.0f;
        float y = 0.0f;
        ASSERT_TRUE(s.ButtonCentre("PharmacyDef", x, y)) << s.State();
        for (const int gap : {0, 1, 2, 3}) {
            SCOPED_TRACE("clicks " + std::to_string(gap) + " frames apart");
            s.DoubleClickAt(x, y, gap);
            EXPECT_EQ(MarkerCount(s), 2);
            // The right button clears the queue for the next.
            s.RightClickAt(x, y);
            ASSERT_EQ(MarkerCount(s), 0);
        }
    });
}

// A double click on a row of the upgrade shop buys one step, and so does a
// triple click. The pointer rests on a row that one step buys out, above
// other rows: the first click buys that step, the row leaves the list and
// the row below moves up under the pointer, which no later click of the run
// buys. Nor does a double or triple click on a row that stays buy its next
// step too.
TEST_F(BetweenScreensTest, ADoubleClickOnAShopRowBuysOneStep)
{
    for (const int clicks : {2, 3}) {
        SCOPED_TRACE(std::to_string(clicks) + " clicks");
        std::filesystem::remove_all(userFolder);
        WritePlayer(0, 5000, true);
        Run([&](Script& s) {
            if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN) || !s.ReachUpgradeShop("NewGameButton")) return;
            auto shop = std::dynamic_pointer_cast<TMenuUpgradeDialog>(s.Top());
            std::shared_ptr<TMedvale> level = s.Level();
            ASSERT_TRUE(shop && level);
            float x = 0.0f;
            float y = 0.0f;
            ASSERT_TRUE(MiddleOfARowBoughtOutByOneStep(*shop, *level, x, y)) << s.State();
            for (const int gap : {0, 1, 2, 3}) {
                SCOPED_TRACE("clicks " + std::to_string(gap) + " frames apart");
                const int steps = StepsBought(*level);
                const int points = shop->GetPointsOnSale();
                s.QuickClicksAt(x, y, clicks, gap);
                s.Frames(2);
                EXPECT_EQ(StepsBought(*level), steps + 1);
                EXPECT_LT(shop->GetPointsOnSale(), points);
            }
        });
    }
}

// A purchase is on disk as it is made, and on a slow disk (each fsync of the
// profile's save 300 ms longer, in the game's time: a network home folder)
// its save takes longer than the double-click time. A double click on the
// shop's row that one step buys out still buys one step: its second click,
// made 30 ms after the first while the game was saving (or in the same
// frame's input, as the first), comes to the game long after the first, but
// counts from when it was made.
TEST_F(BetweenScreensTest, ADoubleClickOnAShopRowBuysOneStepWhileTheSaveIsSlow)
{
    for (const bool sameFrame : {true, false}) {
        SCOPED_TRACE(sameFrame ? "both clicks in one frame's input" : "the second click made during the save");
        std::filesystem::remove_all(userFolder);
        WritePlayer(0, 5000, true);
        int fsyncs = 0;
        Run([&](Script& s) {
            if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN) || !s.ReachUpgradeShop("NewGameButton")) return;
            auto shop = std::dynamic_pointer_cast<TMenuUpgradeDialog>(s.Top());
            std::shared_ptr<TMedvale> level = s.Level();
            ASSERT_TRUE(shop && level);
            float x = 0.0f;
            float y = 0.0f;
            ASSERT_TRUE(MiddleOfARowBoughtOutByOneStep(*shop, *level, x, y)) << s.State();
            const int steps = StepsBought(*level);
            Lark::ProfileFileCalls slow = Lark::GetProfileFileCalls();
            slow.fsync = [system = slow.fsync, &fsyncs](int fd) {
                ++fsyncs;
                Platform::Headless::AdvanceClock(300);
                return system(fd);
            };
            Lark::SetProfileFileCalls(slow);
            s.MoveTo(x, y);
            s.LetDoubleClickTimePass(x, y);
            // Posted now, the first click is made now; so is the second in
            // the same frame.
            const uint32_t first = Lark::NowMs();
            s.Post(Platform::WM_LBUTTONDOWN, Platform::MK_LBUTTON, s.PointerAt(x, y));
            s.Post(Platform::WM_LBUTTONUP, 0, s.PointerAt(x, y));
            if (sameFrame) {
                s.Post(Platform::WM_LBUTTONDOWN, Platform::MK_LBUTTON, s.PointerAt(x, y));
                s.Post(Platform::WM_LBUTTONUP, 0, s.PointerAt(x, y));
            } else {
                s.Frame();
                s.PostMadeAt(first + 30, Platform::WM_LBUTTONDOWN, Platform::MK_LBUTTON, s.PointerAt(x, y));
                s.PostMadeAt(first + 40, Platform::WM_LBUTTONUP, 0, s.PointerAt(x, y));
            }
            s.Frames(3);
            Lark::SetProfileFileCalls({});
            EXPECT_EQ(StepsBought(*level), steps + 1);
        });
        Lark::SetProfileFileCalls({});
        EXPECT_GE(fsyncs, 2);
    }
}

// A double click on the Next of the upgrade shop's tutorial shows its next
// step, which has its Next in the same place, rather than passing it too; a
// click of its own on that Next then ends the tutorial.
TEST_F(BetweenScreensTest, ADoubleClickOnATutorialsNextShowsTheNextStep)
{
    for (const int gap : {0, 2}) {
        SCOPED_TRACE("clicks " + std::to_string(gap) + " frames apart");
        std::filesystem::remove_all(userFolder);
        WritePlayer(0, 400, true);
        Run([&](Script& s) {
            if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN) || !s.ReachBriefing("NewGameButton") ||
                !s.ClickButton("StartButton") || !s.WaitForScreen(ID_UPGRADE_DIALOG))
                return;
            auto shop = std::dynamic_pointer_cast<TMenuUpgradeDialog>(s.Top());
            std::shared_ptr<TTutorial> tutorial = shop ? shop->GetTutorial() : nullptr;
            ASSERT_TRUE(tutorial && tutorial->HasCurrentStep());
            ASSERT_EQ(tutorial->GetCurrentIndex(), 0);
            ASSERT_GE(tutorial->GetSteps().size(), 2u);
            float x = 0.0f;
            float y = 0.0f;
            ASSERT_TRUE(s.ButtonCentre("TutorialNextButton", x, y));
            s.DoubleClickAt(x, y, gap);
            s.Frames(2);
            EXPECT_EQ(tutorial->GetCurrentIndex(), 1);
            EXPECT_TRUE(tutorial->HasCurrentStep() && !tutorial->IsCurrentStepHidden());
            float nextX = 0.0f;
            float nextY = 0.0f;
            ASSERT_TRUE(s.ButtonCentre("TutorialNextButton", nextX, nextY));
            EXPECT_EQ(nextX, x);
            EXPECT_EQ(nextY, y);
            s.ClickAt(x, y);
            EXPECT_EQ(tutorial->GetCurrentIndex(), 2);
        });
    }
}

// Alt+Enter as the keyboard gives it: system keys, Alt held.
void AltEnter(Script& s)
{
    const Platform::LParam alt = 1 | (1 << 29);
    s.Post(Platform::WM_SYSKEYDOWN, Platform::VK_MENU, alt);
    s.Post(Platform::WM_SYSKEYDOWN, Platform::VK_RETURN, alt);
    s.Frame();
    s.Post(Platform::WM_SYSKEYUP, Platform::VK_RETURN, alt);
    s.Post(Platform::WM_SYSKEYUP, Platform::VK_MENU, alt);
    s.Frame();
}

// A waiting patient of the first shift is picked up and dragged halfway to
// where she is let go; there Alt+Enter switches the window to full screen,
// and the drag goes on in it until the button is up: over a free room she
// goes into it, over the floor back to her place. The next click, on the
// trash, queues its task and nothing else: she stays where the release
// left her.
TEST_F(BetweenScreensTest, ADragGoesOnThroughAWindowModeSwitchUntilItsButtonIsUp)
{
    for (const bool overARoom : {true, false}) {
        SCOPED_TRACE(overARoom ? "let go over a free room" : "let go over the floor");
        std::filesystem::remove_all(userFolder);
        WritePlayer(0, 0, false);
        Run([&](Script& s) {
            if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN) || !s.StartShift("NewGameButton")) return;
            Platform::Window* window = Lark::GetMainWindow();
            ASSERT_EQ(Platform::GetWindowStyle(window), Platform::WindowStyle::Windowed);
            // Pressed on a waiting patient until one is picked up.
            Lark::ClipPtr patient;
            Lark::ClipPtr home;
            Lark::LarkVector2 from;
            const bool picked = s.WaitFor("a waiting patient picked up", [&] {
                for (const Lark::ClipPtr& clip : s.PatientClips()) {
                    if (s.IsInARoom(clip)) continue;
                    const Lark::LarkVector2 at = clip->GetWorldPosition();
                    from = {at.x, at.y - 40.0f};
                    home = clip->GetParent();
                    s.MoveTo(from.x, from.y);
                    s.Press(from.x, from.y);
                    if (clip->GetParent() != home) {
                        patient = clip;
                        return true;
                    }
                    s.Release(from.x, from.y);
                }
                return false;
            }, 60 * 60);
            if (!picked) return;
            const Lark::LarkVector2 place = patient->GetWorldPosition();
            std::shared_ptr<TMedvaleRoom> room;
            for (const auto& candidate : s.Rooms())
                if (Script::IsFree(candidate)) room = candidate;
            ASSERT_TRUE(room);
            Lark::LarkVector2 to{from.x + 60.0f, from.y};
            if (overARoom) {
                ASSERT_TRUE(playingtest::RoomDropPoint(room, to.x, to.y));
            }
            const auto step = [&](int i) {
                s.MoveTo(from.x + (to.x - from.x) * i / 8.0f, from.y + (to.y - from.y) * i / 8.0f);
            };
            for (int i = 1; i <= 4; ++i) step(i);
            AltEnter(s);
            if (!s.WaitFor("full screen", [&] {
                    return Platform::GetWindowStyle(window) == Platform::WindowStyle::Fullscreen;
                }, 10))
                return;
            for (int i = 5; i <= 8; ++i) step(i);
            EXPECT_TRUE(patient->GetParent() != home) << "held until the button is up";
            s.Release(to.x, to.y);
            s.Frames(2);
            EXPECT_TRUE(patient->GetParent() == home) << "let go when the button is up";
            EXPECT_EQ(s.IsInARoom(patient), overARoom);
            const auto expectAtHerPlace = [&] {
                const Lark::LarkVector2 at = patient->GetWorldPosition();
                EXPECT_FLOAT_EQ(at.x, place.x);
                EXPECT_FLOAT_EQ(at.y, place.y);
            };
            if (!overARoom) expectAtHerPlace();
            ASSERT_EQ(MarkerCount(s), 0);

            ASSERT_TRUE(s.ClickButton("TrashDef"));
            EXPECT_EQ(MarkerCount(s), 1);
            EXPECT_TRUE(patient->GetParent() == home);
            EXPECT_EQ(s.IsInARoom(patient), overARoom);
            if (!overARoom) expectAtHerPlace();
        });
    }
}

}  // namespace
