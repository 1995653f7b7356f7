// Clicks made while one screen gives way to another, in scripted runs of the
// whole program (see common/ProgramRun.h): a double click on a button that
// closes its screen, its clicks 0 to 50 ms apart.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/ProgramRun.h"

namespace {

using namespace programrun;

class BetweenScreensTest : public ProgramRunFixture {};

// The task markers standing in the ward.
int MarkerCount(const Script& s)
{
    std::shared_ptr<TMedvale> level = s.Level();
    std::shared_ptr<TGameBase> screen = level ? level->GetScreen() : nullptr;
    std::shared_ptr<Lark::Scene> scene = screen ? screen->GetScene() : nullptr;
    Lark::ClipPtr markers = scene ? scene->GetRoot()->FindChild("RequestQueue") : nullptr;
    return markers ? static_cast<int>(markers->GetChildCount()) : -1;
}

// Clicks of the left button at the middle of the top screen's button: the
// second one that many frames (of 1/60 s) after the first, none for a single
// click. Each click's press and release come in one frame's input.
bool ClickButtonAgainAfter(Script& s, const std::string& name, int gap)
{
    float x = 0.0f;
    float y = 0.0f;
    if (!s.ButtonCentre(name, x, y)) {
        ADD_FAILURE() << "no button " << name << "; reached " << s.State();
        return false;
    }
    s.MoveTo(x, y);
    for (int click = 0; click < (gap < 0 ? 1 : 2); ++click) {
        if (click == 1) s.Frames(gap);
        s.Post(Platform::WM_LBUTTONDOWN, Platform::MK_LBUTTON, s.PointerAt(x, y));
        s.Post(Platform::WM_LBUTTONUP, 0, s.PointerAt(x, y));
    }
    s.Frame();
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
        WriteProfiles({
            {L"Ann",
             [](TGameProfile& p) {
                 p.SetDifficultySelected(true);
                 p.SetAllTutorialsFlags(true, true);
                 p.SetStageComplete(0, 0, true);
                 p.SetLevelStage(0, 1);
                 p.SetLevelPointCount(400, 0);
             }},
        });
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

}  // namespace
