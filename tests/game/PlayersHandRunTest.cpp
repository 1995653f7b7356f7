// The program on a real window of an X server of the test's own (see
// common/ProgramRun.h), clicked with the server's own pointer as a player's
// hand clicks (XTEST): the server stamps each press with the time it was
// made, which is what the game counts a double click by, however long a
// frame of the game took meanwhile.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "common/ProgramRun.h"
#include "game/PrivateXDisplay.h"

namespace {

using namespace programrun;

class PlayersHandRunTest : public ProgramRunFixture {
protected:
    void TearDown() override
    {
        Lark::SetProfileFileCalls({});
        Platform::SetBackend(Platform::Backend::Headless);
        ProgramRunFixture::TearDown();
    }
};

// On a slow disk (each fsync of the profile's save 300 ms longer: a network
// home folder) a purchase's save takes longer than the double-click time.
// The player double-clicks the shop's row that one step buys out: the first
// click buys its step, and the second is made while the game saves that
// purchase, so that the game fetches it only once the save is done, long
// after the first. The second click counts from when it was made, and buys
// nothing.
TEST_F(PlayersHandRunTest, ADoubleClickOnAShopRowBuysOneStepWhileTheSaveIsSlow)
{
    testsupport::PrivateXServer display;
    if (!display.Start(30)) GTEST_SKIP() << "Xvfb cannot be started";
    Platform::SetBackend(Platform::Backend::SDL2);
    WriteProfiles({
        {L"Ann",
         [](TGameProfile& p) {
             p.SetDifficultySelected(true);
             p.SetAllTutorialsFlags(false, true);
             p.SetLevelPointCount(5000, 0);
         }},
    });
    bool clicked = false;
    bool clickedDuringTheSave = false;
    int stepsBefore = -1;
    int stepsAfter = -1;
    testsupport::OtherXWindow hand;
    Run(
        [&](Script& s) {
            ShopRowToBuyOut row;
            if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN) || !s.ReachShopRowToBuyOut("NewGameButton", row)) return;
            ASSERT_TRUE(hand.Open() && hand.FindGame("Medvale"));
            int windowX = 0;
            int windowY = 0;
            s.ToWindow(row.x, row.y, windowX, windowY);
            stepsBefore = StepsBought(*row.level);
            Lark::ProfileFileCalls slow = Lark::GetProfileFileCalls();
            slow.fsync = [&, system = slow.fsync](int fd) {
                // The double click's second click, on the game's thread as it
                // saves: the server has it when this returns.
                if (!clickedDuringTheSave) clickedDuringTheSave = hand.ClickWithThePointer(windowX, windowY);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return system(fd);
            };
            Lark::SetProfileFileCalls(slow);
            clicked = hand.ClickWithThePointer(windowX, windowY);
            if (!clicked) return;
            if (!s.WaitFor("the purchase", [&] { return StepsBought(*row.level) > stepsBefore; }, 600)) return;
            // The second click waited for the save; it has been handled a
            // few frames later.
            s.Frames(10);
            Lark::SetProfileFileCalls({});
            stepsAfter = StepsBought(*row.level);
        },
        true);
    EXPECT_TRUE(clicked) << "the X server has no XTEST";
    EXPECT_TRUE(clickedDuringTheSave);
    EXPECT_EQ(stepsAfter, stepsBefore + 1);
}

}  // namespace
