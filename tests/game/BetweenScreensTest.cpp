// Clicks made while one screen gives way to another, in scripted runs of the
// whole program (see common/ProgramRun.h): double clicks, their clicks 0 to
// 50 ms apart, on a button that closes its screen, on a row of the upgrade
// shop that a purchase takes away, and on a tutorial's Next. The second
// press never acts on what the first click changed or brought under the
// pointer. And a drag through a switch of the window's mode, whose release
// acts where the pointer really is after the switch, and a drag whose
// release was lost, which acts nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/Window.h"
#include "common/FailingDisk.h"
#include "common/ProgramRun.h"
#include "game/PrivateXDisplay.h"
#include "game/app/TProfile.h"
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
            ShopRowToBuyOut row;
            if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN) || !s.ReachShopRowToBuyOut("NewGameButton", row)) return;
            for (const int gap : {0, 1, 2, 3}) {
                SCOPED_TRACE("clicks " + std::to_string(gap) + " frames apart");
                const int steps = StepsBought(*row.level);
                const int points = row.shop->GetPointsOnSale();
                s.QuickClicksAt(row.x, row.y, clicks, gap);
                s.Frames(2);
                EXPECT_EQ(StepsBought(*row.level), steps + 1);
                EXPECT_LT(row.shop->GetPointsOnSale(), points);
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
            ShopRowToBuyOut row;
            if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN) || !s.ReachShopRowToBuyOut("NewGameButton", row)) return;
            const float x = row.x;
            const float y = row.y;
            const int steps = StepsBought(*row.level);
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
            EXPECT_EQ(StepsBought(*row.level), steps + 1);
        });
        Lark::SetProfileFileCalls({});
        EXPECT_GE(fsyncs, 2);
    }
}

// A save writes a file only when what it holds changed, each file once for
// each action. A start marks the run in the settings and writes nothing of a
// player whose values stand as stored (once a run has stored the volumes
// the game keeps in her profile); a purchase writes her file; an exit, by a
// quit or by the end of a lost display (its saves run on the program's
// thread as the platform runs them), writes the settings (the run no longer
// in progress) and, once time was played, her file (her playing time).
TEST_F(BetweenScreensTest, EachActionWritesTheFilesItChangedOnce)
{
    std::atomic<std::int64_t> clock{1700000000};
    SetProfileClock([&clock] { return clock.load(); });
    WritePlayer(0, 5000, true);
    auto counts = std::make_shared<testsupport::DiskCounts>();
    Lark::SetProfileFileCalls(testsupport::CountingDiskCalls(counts));
    // A first run, as a new player's: its start stores the volumes in her
    // profile too, synced with the settings.
    std::string firstStart;
    Run([&](Script& s) {
        if (s.SkipIntro() && s.WaitForScreen(ID_MAIN)) firstStart = counts->Take();
    });
    EXPECT_EQ(firstStart, "Profile_01.xml x1, globalcfg.xml x1; file syncs 2, folder syncs 1");
    counts->Take();
    const std::string nothing = "; file syncs 0, folder syncs 0";
    const std::string settingsOnly = "globalcfg.xml x1; file syncs 1, folder syncs 1";
    const std::string playerOnly = "Profile_01.xml x1; file syncs 1, folder syncs 1";
    const std::string both = "Profile_01.xml x1, globalcfg.xml x1; file syncs 2, folder syncs 1";
    struct Case {
        const char* run;
        bool buy;
        int played;
        bool displayLost;
        std::string ending;
    };
    const Case cases[] = {{"a purchase, no time played", true, 0, false, settingsOnly},
                          {"a minute played", false, 60, false, both},
                          {"a minute played, the display lost", false, 60, true, both}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        std::string start;
        std::string purchase = nothing;
        std::string lostDisplay;
        Run([&](Script& s) {
            if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN)) return;
            start = counts->Take();
            clock += c.played;
            if (c.displayLost) {
                Lark::GetSystem()->SaveAtEnd();
                lostDisplay = counts->Take();
            }
            if (!c.buy) return;
            ShopRowToBuyOut row;
            if (!s.ReachShopRowToBuyOut("NewGameButton", row)) return;
            const int steps = StepsBought(*row.level);
            counts->Take();
            s.LetDoubleClickTimePass(row.x, row.y);
            s.ClickAt(row.x, row.y);
            EXPECT_EQ(StepsBought(*row.level), steps + 1);
            purchase = counts->Take();
        });
        EXPECT_EQ(start, settingsOnly);
        EXPECT_EQ(purchase, c.buy ? playerOnly : nothing);
        // What the lost display's end saved, a quit finds saved.
        EXPECT_EQ(lostDisplay, c.displayLost ? c.ending : "");
        EXPECT_EQ(counts->Take(), c.displayLost ? nothing : c.ending);
    }
    Lark::SetProfileFileCalls({});
    SetProfileClock(nullptr);
    EXPECT_EQ(ReadProfileFromDisk()->GetInt64("PlayingTime", 0), 120);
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

// A waiting patient that hangs from the pointer: where she was picked up
// (above her feet), and what held her before.
struct Held {
    Lark::ClipPtr patient;
    Lark::ClipPtr home;
    Lark::LarkVector2 from;
};

// The last of the ward's free rooms; empty when none is free.
std::shared_ptr<TMedvaleRoom> LastFreeRoom(Script& s)
{
    std::shared_ptr<TMedvaleRoom> room;
    for (const auto& candidate : s.Rooms())
        if (Script::IsFree(candidate)) room = candidate;
    return room;
}

// The button is pressed on each waiting patient in turn, 40 px above her
// feet, and let go again where none is picked up, until one hangs from the
// pointer. press and release work the button at a logical point and say
// whether the game has taken it; at most cap frames (on a real window, the
// wall-time bound).
bool PickUpAWaitingPatient(Script& s, Held& held, const std::function<bool(float, float)>& press,
                           const std::function<bool(float, float)>& release, int cap)
{
    return s.WaitFor("a waiting patient picked up", [&] {
        for (const Lark::ClipPtr& clip : s.PatientClips()) {
            if (s.IsInARoom(clip)) continue;
            const Lark::LarkVector2 at = clip->GetWorldPosition();
            held.from = {at.x, at.y - 40.0f};
            held.home = clip->GetParent();
            if (!press(held.from.x, held.from.y)) return false;
            if (clip->GetParent() != held.home) {
                held.patient = clip;
                return true;
            }
            if (!release(held.from.x, held.from.y)) return false;
        }
        return false;
    }, cap);
}

// So with the script's messages: the pointer moves there and presses.
bool PickUpAWaitingPatient(Script& s, Held& held)
{
    const auto press = [&s](float x, float y) {
        s.MoveTo(x, y);
        s.Press(x, y);
        return true;
    };
    const auto release = [&s](float x, float y) {
        s.Release(x, y);
        return true;
    };
    return PickUpAWaitingPatient(s, held, press, release, 60 * 60);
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
            ASSERT_EQ(Platform::GetWindowStyle(Lark::GetMainWindow()), Platform::WindowStyle::Windowed);
            Held held;
            if (!PickUpAWaitingPatient(s, held)) return;
            const Lark::ClipPtr& patient = held.patient;
            const Lark::ClipPtr& home = held.home;
            const Lark::LarkVector2 from = held.from;
            const Lark::LarkVector2 place = patient->GetWorldPosition();
            const std::shared_ptr<TMedvaleRoom> room = LastFreeRoom(s);
            ASSERT_TRUE(room);
            Lark::LarkVector2 to{from.x + 60.0f, from.y};
            if (overARoom) {
                ASSERT_TRUE(playingtest::RoomDropPoint(room, to.x, to.y));
            }
            const auto step = [&](int i) {
                s.MoveTo(from.x + (to.x - from.x) * i / 8.0f, from.y + (to.y - from.y) * i / 8.0f);
            };
            for (int i = 1; i <= 4; ++i) step(i);
            if (!s.AltEnterInto(Platform::WindowStyle::Fullscreen)) return;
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

// A waiting patient of the first shift is picked up and dragged over a
// free room; the release goes to another window and never comes. The next
// press, on the trash with no motion before it, ends the drag first, the
// pointer last seen over the room: a press whose release was lost acts
// nothing, so no room is booked and the patient is back on her place. The
// press on the trash then clicks it, and its task is queued.
TEST_F(BetweenScreensTest, ADragWhoseReleaseWasLostBooksNoRoom)
{
    WritePlayer(0, 0, false);
    Run([&](Script& s) {
        if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN) || !s.StartShift("NewGameButton")) return;
        Held held;
        if (!PickUpAWaitingPatient(s, held)) return;
        const Lark::ClipPtr& patient = held.patient;
        const Lark::LarkVector2 from = held.from;
        const Lark::LarkVector2 place = patient->GetWorldPosition();
        const std::shared_ptr<TMedvaleRoom> room = LastFreeRoom(s);
        ASSERT_TRUE(room);
        Lark::LarkVector2 to;
        ASSERT_TRUE(playingtest::RoomDropPoint(room, to.x, to.y));
        for (int i = 1; i <= 8; ++i) s.MoveTo(from.x + (to.x - from.x) * i / 8.0f, from.y + (to.y - from.y) * i / 8.0f);
        float trashX = 0.0f;
        float trashY = 0.0f;
        ASSERT_TRUE(s.ButtonCentre("TrashDef", trashX, trashY)) << s.State();
        s.Press(trashX, trashY);
        s.Release(trashX, trashY);
        s.Frames(2);
        EXPECT_TRUE(patient->GetParent() == held.home) << "let go";
        EXPECT_FALSE(s.IsInARoom(patient));
        EXPECT_FALSE(room->GetOccupant()) << "no room booked";
        const Lark::LarkVector2 at = patient->GetWorldPosition();
        EXPECT_FLOAT_EQ(at.x, place.x);
        EXPECT_FLOAT_EQ(at.y, place.y);
        EXPECT_EQ(MarkerCount(s), 1);
    });
}

// Where a patient is to be let go after a switch from full screen to a
// window: a point of a free room, and where the pointer stands over it on
// the screen while the window is a window.
struct DropSpot {
    std::shared_ptr<TMedvaleRoom> room;
    int screenX = 0;
    int screenY = 0;
};

// Found while the game's window is a window (the full screen's window
// stands at the screen's top-left corner): a spot whose place on the screen,
// taken as a place in this window (the numbers the pointer's place in the
// full screen's window has), lies over no room. A release reported at the
// pointer's place in the full screen's coordinates would let the patient
// go on the floor, back to her place.
bool FindDropSpotAfterAWindowSwitch(Script& s, DropSpot& spot)
{
    Platform::Window* window = Lark::GetMainWindow();
    const Platform::Rect origin = Platform::GetWindowRect(window);
    std::shared_ptr<Lark::IZoomManager> zoom = Lark::GetZoomManager();
    const std::vector<std::shared_ptr<TMedvaleRoom>> rooms = s.Rooms();
    const auto overARoom = [&](int x, int y) {
        for (const auto& room : rooms)
            if (room->ContainsScreenPoint(x, y) || room->ContainsScreenPointWithPair(x, y)) return true;
        return false;
    };
    for (const auto& room : rooms) {
        Lark::ClipPtr clip = room->GetClip();
        if (!Script::IsFree(room) || !clip) continue;
        const Lark::LarkVector2 at = clip->GetWorldPosition();
        for (int dy = -400; dy <= 400; dy += 8)
            for (int dx = -400; dx <= 400; dx += 8) {
                const int px = static_cast<int>(at.x) + dx;
                const int py = static_cast<int>(at.y) + dy;
                // Well inside the room, so that a pixel's rounding keeps it there.
                bool inside = true;
                for (const int ox : {-8, 0, 8})
                    for (const int oy : {-8, 0, 8}) inside = inside && room->ContainsScreenPoint(px + ox, py + oy);
                if (!inside) continue;
                int wx = 0;
                int wy = 0;
                s.ToWindow(static_cast<float>(px), static_cast<float>(py), wx, wy);
                const int screenX = origin.left + wx;
                const int screenY = origin.top + wy;
                float staleX = 0.0f;
                float staleY = 0.0f;
                zoom->WindowToView(static_cast<float>(screenX), static_cast<float>(screenY), staleX, staleY);
                bool clear = true;
                for (const int ox : {-8, 0, 8})
                    for (const int oy : {-8, 0, 8})
                        clear = clear && !overARoom(static_cast<int>(staleX) + ox, static_cast<int>(staleY) + oy);
                if (!clear) continue;
                spot = {room, screenX, screenY};
                return true;
            }
    }
    return false;
}

// The logical point under a point of the screen, in the window's present
// mode.
Lark::LarkVector2 LogicalAt(int screenX, int screenY)
{
    const Platform::Rect origin = Platform::GetWindowRect(Lark::GetMainWindow());
    float x = 0.0f;
    float y = 0.0f;
    Lark::GetZoomManager()->WindowToView(static_cast<float>(screenX - origin.left),
                                         static_cast<float>(screenY - origin.top), x, y);
    return {x, y};
}

// Whether the room holds the patient of that clip.
bool Holds(const std::shared_ptr<TMedvaleRoom>& room, const Lark::ClipPtr& patient)
{
    std::shared_ptr<TCharacter> occupant = room->GetOccupant();
    return occupant && occupant->GetClip() == patient;
}

// A patient dragged in full screen is held over a free room's place in the
// window to come; Alt+Enter switches to the window, and the release comes
// without a motion of the pointer, at the place the pointer had in the
// full screen's coordinates (a display system that keeps the place of the
// last motion it saw reports it so; the pointer itself stands still on the
// screen). She goes into the room under the pointer, which is booked for
// her: the pointer's place is read afresh after the switch.
TEST_F(BetweenScreensTest, AReleaseWithoutMotionAfterASwitchToAWindowDropsWhereThePointerIs)
{
    WritePlayer(0, 0, false);
    Run([&](Script& s) {
        if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN) || !s.StartShift("NewGameButton")) return;
        Platform::Window* window = Lark::GetMainWindow();
        ASSERT_EQ(Platform::GetWindowStyle(window), Platform::WindowStyle::Windowed);
        const Platform::Rect windowed = Platform::GetWindowRect(window);
        DropSpot spot;
        ASSERT_TRUE(FindDropSpotAfterAWindowSwitch(s, spot)) << s.State();
        if (!s.AltEnterInto(Platform::WindowStyle::Fullscreen)) return;
        Held held;
        if (!PickUpAWaitingPatient(s, held)) return;
        const Lark::ClipPtr& patient = held.patient;
        const Lark::ClipPtr& home = held.home;
        const Lark::LarkVector2 from = held.from;
        const Lark::LarkVector2 to = LogicalAt(spot.screenX, spot.screenY);
        for (int i = 1; i <= 8; ++i) s.MoveTo(from.x + (to.x - from.x) * i / 8.0f, from.y + (to.y - from.y) * i / 8.0f);
        // Where the pointer stands, in the full screen's window.
        int fullX = 0;
        int fullY = 0;
        bool over = false;
        ASSERT_TRUE(Platform::GetCursorPos(window, fullX, fullY, over));

        if (!s.AltEnterInto(Platform::WindowStyle::Windowed)) return;
        const Platform::Rect back = Platform::GetWindowRect(window);
        ASSERT_EQ(back.left, windowed.left);
        ASSERT_EQ(back.top, windowed.top);
        EXPECT_TRUE(patient->GetParent() != home) << "held until the button is up";
        s.Post(Platform::WM_LBUTTONUP, 0, Platform::MakeLParam(fullX, fullY));
        s.Frames(2);
        EXPECT_TRUE(patient->GetParent() == home) << "let go when the button is up";
        EXPECT_TRUE(Holds(spot.room, patient)) << "dropped on the room under the pointer";
    });
}

// The same on a real window under an X server of the test's own, worked as
// a person works it: the pointer moves and its button goes down and up
// through the server, and the keyboard's Alt+Enter switches the window from
// full screen to a window; the button goes up without a motion after the
// switch. The patient goes into the room under the pointer.
TEST_F(BetweenScreensTest, OnARealWindowAReleaseWithoutMotionAfterASwitchToAWindowDropsWhereThePointerIs)
{
    testsupport::PrivateXServer display;
    if (!display.Start(30)) GTEST_SKIP() << "Xvfb cannot be started";
    Platform::SetBackend(Platform::Backend::SDL2);
    WritePlayer(0, 0, false);
    bool dropped = false;
    const int code = Run(
        [&](Script& s) {
            if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN) || !s.StartShift("NewGameButton")) return;
            testsupport::DisplayInput person;
            ASSERT_TRUE(person.Open()) << "no test extension on the display";
            Platform::Window* window = Lark::GetMainWindow();
            ASSERT_EQ(Platform::GetWindowStyle(window), Platform::WindowStyle::Windowed);
            const Platform::Rect windowed = Platform::GetWindowRect(window);
            DropSpot spot;
            ASSERT_TRUE(FindDropSpotAfterAWindowSwitch(s, spot)) << s.State();
            const auto switchedTo = [&](Platform::WindowStyle style, int left, int top) {
                return Platform::GetWindowStyle(window) == style && Platform::GetWindowRect(window).left == left &&
                       Platform::GetWindowRect(window).top == top;
            };
            person.PressKeys({"Alt_L", "Return"});
            if (!s.WaitFor("full screen", [&] { return switchedTo(Platform::WindowStyle::Fullscreen, 0, 0); }, 0))
                return;
            // The pointer goes to a point of the screen, or of the logical
            // screen, and the game has seen it there.
            std::shared_ptr<Lark::InputManager> input = Lark::GetInputManager();
            const auto pointAt = [&](int screenX, int screenY) {
                const Platform::Rect origin = Platform::GetWindowRect(window);
                person.MovePointer(screenX, screenY);
                return s.WaitFor("the pointer's motion", [&] {
                    return input->GetPointerX() == static_cast<float>(screenX - origin.left) &&
                           input->GetPointerY() == static_cast<float>(screenY - origin.top);
                }, 0);
            };
            const auto pointTo = [&](float x, float y) {
                int wx = 0;
                int wy = 0;
                s.ToWindow(x, y, wx, wy);
                const Platform::Rect origin = Platform::GetWindowRect(window);
                return pointAt(origin.left + wx, origin.top + wy);
            };
            // The game has taken the press when its input manager holds the
            // button (the patient, when picked up, then hangs from the
            // pointer), and the release when not.
            constexpr uint32_t kLeft = 1u << 1;
            const auto leftButton = [&](bool down) {
                person.LeftButton(down);
                return s.WaitFor(down ? "the press" : "the release", [&] {
                    return ((input->GetPressedButtons() & kLeft) != 0) == down;
                }, 0);
            };
            Held held;
            if (!PickUpAWaitingPatient(
                    s, held, [&](float x, float y) { return pointTo(x, y) && leftButton(true); },
                    [&](float, float) { return leftButton(false); }, 0))
                return;
            const Lark::ClipPtr& patient = held.patient;
            const Lark::ClipPtr& home = held.home;
            const Lark::LarkVector2 from = held.from;
            const Lark::LarkVector2 to = LogicalAt(spot.screenX, spot.screenY);
            for (int i = 1; i <= 7; ++i)
                if (!pointTo(from.x + (to.x - from.x) * i / 8.0f, from.y + (to.y - from.y) * i / 8.0f)) return;
            if (!pointAt(spot.screenX, spot.screenY)) return;

            person.PressKeys({"Alt_L", "Return"});
            if (!s.WaitFor("a window", [&] {
                    return switchedTo(Platform::WindowStyle::Windowed, windowed.left, windowed.top);
                }, 0))
                return;
            EXPECT_TRUE(patient->GetParent() != home) << "held until the button is up";
            person.LeftButton(false);
            if (!s.WaitFor("the release", [&] { return patient->GetParent() == home; }, 0)) return;
            dropped = true;
            EXPECT_TRUE(Holds(spot.room, patient)) << "dropped on the room under the pointer";
        },
        true);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(dropped);
}

}  // namespace
