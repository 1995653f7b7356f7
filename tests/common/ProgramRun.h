#pragma once
// Scripted runs of the whole program: its entry runs in the test process on
// the built archives and "game.ini", headless, with a fresh user data
// folder, the fake clock stepped 1/60 s per frame and the 15-bit generator
// seeded. A script plays it like a player, only through window messages
// posted to the main window (keys, characters, pointer moves, presses and
// releases at the logical positions of buttons and characters), and waits
// for screens and level states by stepping frames under a cap. The
// playthroughs and the screen walk run on it. A run on a real window (SDL
// backend, on an X display) draws in wall time: its waits are bounded in
// wall time.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/app/GameDescription.h"
#include "framework/app/System.h"
#include "framework/app/WindowMessages.h"
#include "framework/app/ZoomManager.h"
#include "framework/data/FileSystem.h"
#include "framework/data/PlayerProfile.h"
#include "framework/data/ProfileManager.h"
#include "framework/data/Random.h"
#include "framework/graphics/RecordingRenderer.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Clip.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/Scene.h"
#include "framework/widgets/Widget.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/characters/Nurse.h"
#include "game/characters/Patient.h"
#include "game/app/ClipHelpers.h"
#include "game/app/Config.h"
#include "game/app/UpgradeConfig.h"
#include "game/level/Clinic.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"
#include "game/world/Item.h"
#include "game/world/ItemKinds.h"
#include "game/world/Request.h"
#include "game/world/MedvaleRoom.h"
#include "game/menus/Button.h"
#include "game/menus/MenuBase.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuUpgradeDialog.h"
#include "platform/Platform.h"
#include "platform/window/Window.h"
#include "level/PlayerTargets.h"
#include "common/ClickPace.h"
#include "common/GameFrames.h"
#include "common/ProfileStore.h"
#include "common/WallTime.h"

namespace programrun {

// ------------------------------------------------------------ the baton

// The program's main loop and the script take turns: after each frame the
// loop waits while the script looks at the game and posts its input; the
// script's wait for the next frame lets the loop run one more.
class FrameBaton {
public:
    // Main loop, after each frame. Returns false once the script is over.
    bool FrameDone()
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (finished) return false;
        scriptTurn = true;
        changed.notify_all();
        changed.wait(lock, [this] { return !scriptTurn || finished; });
        return !finished;
    }
    // Script: hands the turn back and waits for the next frame.
    // False once the program has ended.
    bool NextFrame()
    {
        std::unique_lock<std::mutex> lock(mutex);
        scriptTurn = false;
        changed.notify_all();
        changed.wait(lock, [this] { return scriptTurn || finished; });
        return !finished;
    }
    // Script, with a real window: hands the turn back and waits at most
    // the limit for the next frame. False when none came (the turn is then
    // not the script's) or the program has ended.
    bool NextFrameWithin(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex);
        scriptTurn = false;
        changed.notify_all();
        return changed.wait_for(lock, limit, [this] { return scriptTurn || finished; }) && !finished;
    }
    bool IsFinished()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return finished;
    }
    // Script: waits for the first frame; false when the program ended
    // before it.
    bool Begin()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return scriptTurn || finished; });
        return !finished;
    }
    void Finish()
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        scriptTurn = false;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool scriptTurn = false;
    bool finished = false;
};

inline FrameBaton* g_baton = nullptr;
// The display's renderer: without a display the program would draw
// nothing and have no image sizes, so hit tests on buttons and characters
// need images that keep their real sizes and alpha.
inline std::shared_ptr<Lark::RecordingRenderer> g_renderer;
inline std::shared_ptr<Lark::Renderer> MakeDisplayRenderer()
{
    g_renderer = std::make_shared<Lark::RecordingRenderer>();
    // Nothing reads back what a frame drew.
    g_renderer->keepRecords = false;
    return g_renderer;
}
inline bool g_closeSent = false;
inline int g_frame = 0;
// What the application last heard of its window being minimised; read by a
// script while the loop draws no frames.
inline std::atomic<bool> g_minimised{false};

// The game's application; after each frame the fake clock moves on by
// 1/60 s (17, 17, 16 ms), a background load started in the frame is let
// finish (in wall time) so that every run takes the same frames however
// busy the machine, and the script has its turn.
// A folder whose files stand in front of the archives' (empty: none).
inline std::string g_frontData;
// Work done on the program's thread after each frame is drawn, before the
// frame's background loads are let finish (empty: none).
inline std::function<void()> g_afterDrawing;

class PlaythroughApp : public TApplication {
public:
    void PrepareData() override
    {
        TApplication::PrepareData();
        if (!g_frontData.empty()) Lark::MountArchive(g_frontData.c_str(), nullptr, false);
    }
    void DrawFrame() override
    {
        TApplication::DrawFrame();
        if (g_afterDrawing) g_afterDrawing();
        ++g_frame;
        Platform::Headless::AdvanceClock(static_cast<uint32_t>(g_frame * 1000 / 60 - (g_frame - 1) * 1000 / 60));
        testsupport::LetBackgroundLoadsFinish();
        if (g_baton && !g_baton->FrameDone() && !g_closeSent) {
            // A script that ended early (a failed wait): the window closes.
            g_closeSent = true;
            Platform::PostMessage(Lark::GetMainWindow(), Platform::WM_CLOSE, 0, 0);
        }
    }
    void SetMinimised(bool minimised) override
    {
        TApplication::SetMinimised(minimised);
        g_minimised = minimised;
    }
};

inline std::shared_ptr<Lark::IApplication> MakePlaythroughApp()
{
    auto app = std::make_shared<PlaythroughApp>();
    if (!app->Initialize(app)) return nullptr;
    return app;
}

// The first item of the clinic a click can buy now: shown, enabled and not
// yet bought to its top level; empty when nothing is on sale.
inline std::string FirstClinicItemOnSale(const TClinicGame& clinic)
{
    for (const std::shared_ptr<TButton>& button : clinic.GetItemButtons())
        if (button->IsVisible() && button->IsEnabled() && !button->IsChecked()) return button->GetName();
    return {};
}

// Where the upgrade shop's row button shows on the screen; false when it
// shows none.
inline bool ShopRowBox(const TMenuBase::ButtonPtr& button, float& x, float& y, float& w, float& h)
{
    std::shared_ptr<Lark::Widget> widget = button->GetWidget();
    if (!widget || !button->IsVisible()) return false;
    x = static_cast<float>(widget->GetAbsPos().mX);
    y = static_cast<float>(widget->GetAbsPos().mY);
    w = static_cast<float>(widget->width);
    h = static_cast<float>(widget->height);
    return w > 0.0f && h > 0.0f;
}

// The level's upgrade row of the shop's row button; empty without one.
inline std::shared_ptr<TUpgradeConfig> ShopRowOf(TMedvale& level, const TMenuBase::ButtonPtr& button)
{
    const auto& rows = level.GetConfig()->GetUpgradeConfigs();
    const auto found = rows.find(button->GetName());
    return found == rows.end() ? nullptr : found->second;
}

// The steps the level's upgrade rows have been bought to, all told.
inline int StepsBought(TMedvale& level)
{
    int steps = 0;
    for (const auto& [name, row] : level.GetConfig()->GetUpgradeConfigs())
        if (row) steps += row->GetCurrentIndex() + 1;
    return steps;
}

// The middle of the topmost row of the shop that one more step buys out
// and that has rows below it: a purchase there takes the row out of the
// list and the rows below move up. False when there is none.
inline bool MiddleOfARowBoughtOutByOneStep(TMenuUpgradeDialog& shop, TMedvale& level, float& px, float& py)
{
    float lowest = -1.0f;
    for (const TMenuBase::ButtonPtr& button : shop.GetUpgradeButtons()) {
        float x, y, w, h;
        if (ShopRowBox(button, x, y, w, h)) lowest = std::max(lowest, y);
    }
    py = -1.0f;
    for (const TMenuBase::ButtonPtr& button : shop.GetUpgradeButtons()) {
        const std::shared_ptr<TUpgradeConfig> row = ShopRowOf(level, button);
        float x, y, w, h;
        if (!row || !ShopRowBox(button, x, y, w, h) || y >= lowest) continue;
        if (row->GetCurrentIndex() + 2 != static_cast<int>(row->upgrades.size())) continue;
        if (py < 0.0f || y + h / 2.0f < py) {
            px = x + w / 2.0f;
            py = y + h / 2.0f;
        }
    }
    return py >= 0.0f;
}

// The upgrade shop and its level, and the middle of the shop's row that one
// more step buys out (MiddleOfARowBoughtOutByOneStep).
struct ShopRowToBuyOut {
    std::shared_ptr<TMenuUpgradeDialog> shop;
    std::shared_ptr<TMedvale> level;
    float x = 0.0f;
    float y = 0.0f;
};

// ------------------------------------------------------------ the script

class Script {
public:
    explicit Script(FrameBaton& baton) : baton(baton) {}

    std::shared_ptr<TApplication> App() const
    {
        return std::dynamic_pointer_cast<TApplication>(Lark::GetApplication());
    }
    std::shared_ptr<TMenuManager> Menus() const
    {
        std::shared_ptr<TApplication> app = App();
        return app ? app->GetMenuManager() : nullptr;
    }
    int TopId() const
    {
        std::shared_ptr<TMenuManager> menus = Menus();
        const MenuStackEntry* top = menus ? menus->TopEntry() : nullptr;
        return top ? top->id : ID_NONE;
    }
    std::shared_ptr<TMenuBase> Top() const
    {
        std::shared_ptr<TMenuManager> menus = Menus();
        return menus ? menus->GetTopMenu() : nullptr;
    }
    std::shared_ptr<TMedvale> Level() const
    {
        std::shared_ptr<TApplication> app = App();
        return app ? std::dynamic_pointer_cast<TMedvale>(app->GetCurrentGame()) : nullptr;
    }

    // What the game shows now, for a failed wait.
    std::string State() const
    {
        std::shared_ptr<TApplication> app = App();
        if (!app) return "no application";
        std::ostringstream s;
        s << "frame " << g_frame << ", screens [";
        if (std::shared_ptr<TMenuManager> menus = Menus())
            for (const MenuStackEntry& e : menus->GetStack()) s << ' ' << e.id;
        s << " ]";
        if (std::shared_ptr<TMenuBase> top = Top())
            s << ", top " << top->GetPropertiesPath() << (top->IsLoaded() ? "" : " (loading)")
              << (top->IsDisabled() ? " (disabled)" : "");
        if (testsupport::IsBackgroundLoadRunning()) s << ", loading resources";
        if (app->IsQuitting()) s << ", quitting";
        if (std::shared_ptr<TMedvale> level = Level())
            s << ", level state " << level->GetState() << ", time left " << level->GetTimeLeft() << ", points "
              << level->GetLevelPoints() << " of " << level->GetGoalPoints();
        return s.str();
    }

    // The program runs on a real window: frames come in wall time, a wait
    // is bounded in wall time rather than by its cap of frames, and a frame
    // that does not come stops the script.
    void UseWallTime() { wallTime = true; }
    void Frame()
    {
        if (over) return;
        if (!wallTime) {
            if (!baton.NextFrame()) over = true;
            return;
        }
        // What the last frame showed, for a frame that does not come (read
        // only while the loop waits for the script).
        if (turnHeld) lastSeen = State();
        turnHeld = baton.NextFrameWithin(kWallBound);
        if (turnHeld) return;
        over = true;
        stalled = !baton.IsFinished();
    }
    // The program has ended under the script, or (on a real window) drew
    // no frame within the bound; either way the turn is not the script's.
    bool IsOver() const { return over; }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Steps frames until the condition holds, at most cap frames (on a real
    // window: at most the wall-time bound); a wait that runs out fails the
    // test with what was reached.
    bool WaitFor(const std::string& what, const std::function<bool()>& condition, int cap)
    {
        const auto deadline = std::chrono::steady_clock::now() + kWallBound;
        // The game is looked at only while its loop waits for the script:
        // a wait that begins without the turn takes a frame first.
        for (int i = 0; !over && (wallTime ? std::chrono::steady_clock::now() < deadline : i < cap); ++i) {
            if (turnHeld && condition()) return true;
            Frame();
        }
        if (!over && turnHeld && condition()) return true;
        if (stalled)
            ADD_FAILURE() << "no frame was drawn for " << kWallBound.count() << " s while waiting for " << what
                          << "; the last one showed " << lastSeen;
        else if (over)
            ADD_FAILURE() << "the program ended while waiting for " << what;
        else if (wallTime)
            ADD_FAILURE() << "waited " << kWallBound.count() << " s for " << what << "; reached " << State();
        else
            ADD_FAILURE() << "waited " << cap << " frames for " << what << "; reached " << State();
        return false;
    }
    // On a real window whose minimising the script has asked for: hands the
    // turn on until the application has heard that its window is minimised
    // (its loop then draws nothing), at most the wall-time bound. The turn
    // is not the script's afterwards: the next wait takes it back.
    bool WaitUntilMinimised()
    {
        const auto deadline = std::chrono::steady_clock::now() + kWallBound;
        while (!g_minimised && std::chrono::steady_clock::now() < deadline && !baton.IsFinished())
            turnHeld = baton.NextFrameWithin(std::chrono::milliseconds(50));
        if (g_minimised) return true;
        ADD_FAILURE() << "the application did not hear within " << kWallBound.count()
                      << " s that its window was minimised";
        return false;
    }
    // The screen of the row is on top, loaded and taking input.
    bool IsReady(int id) const
    {
        std::shared_ptr<TApplication> app = App();
        std::shared_ptr<TMenuBase> top = Top();
        return app && TopId() == id && top && app->GetTopScreen() == top && top->IsLoaded() &&
               !top->IsDisabled() && top->GetManager() != nullptr && !testsupport::IsBackgroundLoadRunning();
    }
    bool WaitForScreen(int id, int cap = 600)
    {
        return WaitFor("screen " + std::to_string(id), [this, id] { return IsReady(id); }, cap);
    }
    bool WaitForLevelState(EMedvaleState::TYPE state, int cap)
    {
        return WaitFor("level state " + std::to_string(state), [this, state] {
            std::shared_ptr<TMedvale> level = Level();
            return level && level->GetState() == state;
        }, cap);
    }

    // ---- input, as window messages to the main window

    void Post(uint32_t message, Platform::WParam wParam, Platform::LParam lParam)
    {
        Platform::PostMessage(Lark::GetMainWindow(), message, wParam, lParam);
    }
    // Input the player made at that time of the fake clock, while the game
    // was busy: the game gets it only now.
    void PostMadeAt(uint32_t time, uint32_t message, Platform::WParam wParam, Platform::LParam lParam)
    {
        Platform::WindowTest::PostMessageMadeAt(Lark::GetMainWindow(), message, wParam, lParam, time);
    }
    // A logical position in window pixels, through the zoom manager's view.
    void ToWindow(float x, float y, int& wx, int& wy) const
    {
        double windowX = 0.0;
        double windowY = 0.0;
        Lark::GetZoomManager()->ViewToWindow(x, y, windowX, windowY);
        wx = static_cast<int>(std::lround(windowX));
        wy = static_cast<int>(std::lround(windowY));
    }
    Platform::LParam PointerAt(float x, float y)
    {
        int wx = 0;
        int wy = 0;
        ToWindow(x, y, wx, wy);
        const Platform::Rect outer = Platform::GetWindowRect(Lark::GetMainWindow());
        Platform::WindowTest::SetPointer(outer.left + wx, outer.top + wy);
        return Platform::MakeLParam(wx, wy);
    }
    void MoveTo(float x, float y)
    {
        Post(Platform::WM_MOUSEMOVE, pressed ? Platform::WParam{Platform::MK_LBUTTON} : Platform::WParam{0}, PointerAt(x, y));
        Frame();
    }
    // A press of a click of its own: one at the point of the script's last
    // press comes once the double-click time has passed since that one
    // (else it would be the second press of a double click, which
    // DoubleClickAt makes).
    void Press(float x, float y)
    {
        LetDoubleClickTimePass(x, y);
        Post(Platform::WM_LBUTTONDOWN, Platform::MK_LBUTTON, PointerAt(x, y));
        pace.Note(x, y);
        pressed = true;
        Frame();
    }
    void Release(float x, float y)
    {
        Post(Platform::WM_LBUTTONUP, 0, PointerAt(x, y));
        pressed = false;
        Frame();
    }
    void ClickAt(float x, float y)
    {
        MoveTo(x, y);
        Press(x, y);
        Release(x, y);
        Frames(2);
    }
    // Steps frames until a press at the point would be a click of its own,
    // not the second press of a double click after the script's last press.
    void LetDoubleClickTimePass(float x, float y)
    {
        while (!over && pace.WouldDoubleClick(x, y)) Frame();
    }
    // A click was made by now outside the game's window, on a message box's
    // OK: the script's next press waits out the double-click time.
    void NoteClickOutside() { pace.NoteOutside(); }
    // A double click of the left button at the point, each click's press
    // and release in one frame's input, the second click that many frames
    // (of 1/60 s) after the first: 0 puts it in the same frame's input, as
    // when a frame takes long.
    void DoubleClickAt(float x, float y, int gap) { QuickClicksAt(x, y, 2, gap); }
    // So for a run of that many quick clicks (a triple click: 3), each that
    // many frames after the one before.
    void QuickClicksAt(float x, float y, int clicks, int gap)
    {
        MoveTo(x, y);
        LetDoubleClickTimePass(x, y);
        for (int click = 0; click < clicks; ++click) {
            if (click > 0) Frames(gap);
            Post(Platform::WM_LBUTTONDOWN, Platform::MK_LBUTTON, PointerAt(x, y));
            pace.Note(x, y);
            Post(Platform::WM_LBUTTONUP, 0, PointerAt(x, y));
        }
        Frame();
    }
    // A click of the right button, its press and release in one frame's
    // input when asked for (a quick click).
    void RightClickAt(float x, float y, bool quick = false)
    {
        MoveTo(x, y);
        Post(Platform::WM_RBUTTONDOWN, Platform::MK_RBUTTON, PointerAt(x, y));
        if (!quick) Frame();
        Post(Platform::WM_RBUTTONUP, 0, PointerAt(x, y));
        Frames(2);
    }
    // Presses at one point, moves in steps to the other and releases there.
    void Drag(float fromX, float fromY, float toX, float toY)
    {
        MoveTo(fromX, fromY);
        Press(fromX, fromY);
        for (int i = 1; i <= 8; ++i) MoveTo(fromX + (toX - fromX) * i / 8.0f, fromY + (toY - fromY) * i / 8.0f);
        Release(toX, toY);
        Frames(2);
    }
    void Key(int vk)
    {
        Post(Platform::WM_KEYDOWN, static_cast<Platform::WParam>(vk), 1);
        Frame();
        Post(Platform::WM_KEYUP, static_cast<Platform::WParam>(vk), 1);
        Frame();
    }
    // Alt+Enter as the keyboard gives it (system keys, Alt held), and the
    // frames until the window has switched to that mode.
    bool AltEnterInto(Platform::WindowStyle style)
    {
        const Platform::LParam alt = 1 | (1 << 29);
        Post(Platform::WM_SYSKEYDOWN, Platform::VK_MENU, alt);
        Post(Platform::WM_SYSKEYDOWN, Platform::VK_RETURN, alt);
        Frame();
        Post(Platform::WM_SYSKEYUP, Platform::VK_RETURN, alt);
        Post(Platform::WM_SYSKEYUP, Platform::VK_MENU, alt);
        Frame();
        return WaitFor(style == Platform::WindowStyle::Fullscreen ? "full screen" : "a window",
                       [style] { return Platform::GetWindowStyle(Lark::GetMainWindow()) == style; }, 10);
    }
    void Type(const std::wstring& text)
    {
        for (wchar_t c : text) {
            Post(Platform::WM_CHAR, static_cast<Platform::WParam>(c), 1);
            Frame();
        }
    }
    // A click on the centre of the top screen's button; false (a failure)
    // when there is no such button.
    bool ClickButton(const std::string& name)
    {
        float x = 0.0f;
        float y = 0.0f;
        if (!ButtonCentre(name, x, y)) {
            ADD_FAILURE() << "no button " << name << "; reached " << State();
            return false;
        }
        ClickAt(x, y);
        return true;
    }
    // The middle of the top screen's button (its widget's area, else its
    // clip's position).
    bool ButtonCentre(const std::string& name, float& x, float& y) const
    {
        std::shared_ptr<TMenuBase> top = Top();
        TMenuBase::ButtonPtr button = top ? top->GetButton(name) : nullptr;
        if (!button || !button->GetClip()) return false;
        if (std::shared_ptr<Lark::Widget> widget = button->GetWidget()) {
            if (widget->width > 0 && widget->height > 0) {
                x = static_cast<float>(widget->GetAbsPos().mX) + static_cast<float>(widget->width) / 2.0f;
                y = static_cast<float>(widget->GetAbsPos().mY) + static_cast<float>(widget->height) / 2.0f;
                return true;
            }
        }
        const Lark::LarkVector2 at = button->GetClip()->GetWorldPosition();
        x = at.x;
        y = at.y;
        return true;
    }
    // After the quit: frames until the program has ended (the quit runs
    // with the next update of the application's commands).
    void WaitForTheEnd()
    {
        for (int i = 0; i < 120 && !over; ++i) Frame();
        if (!over) ADD_FAILURE() << "the program goes on after its quit; reached " << State();
    }
    // Quit from the main menu: the quit question answered Yes, then
    // frames until the program has ended.
    void QuitWithYes()
    {
        if (!ClickButton("QuitButton") || !WaitForScreen(ID_EXIT_DIALOG)) return;
        ClickButton("YesButton");
        WaitForTheEnd();
    }
    void CloseWindow()
    {
        g_closeSent = true;
        Post(Platform::WM_CLOSE, 0, 0);
    }

    // ---- steps shared by the scripts

    // Space through the intro's slides until the main menu (or a dialog
    // over it) is on top.
    bool SkipIntro()
    {
        if (!WaitForScreen(ID_INTRO)) return false;
        return WaitFor("the end of the intro", [this] {
            if (TopId() != ID_INTRO) return true;
            Key(Platform::VK_SPACE);
            return false;
        }, 200);
    }
    // The first start: a name, then the difficulty question.
    bool CreateProfile(const std::wstring& name)
    {
        if (!WaitForScreen(ID_CREATE_PROFILE)) return false;
        Type(name);
        if (!ClickButton("CreateButton")) return false;
        if (!WaitForScreen(ID_CHOOSE_DIFFICULTY_DIALOG)) return false;
        if (!ClickButton("NormalButton")) return false;
        return WaitForScreen(ID_MAIN);
    }
    // From the main menu through the level selection, the opening cutscene
    // and the briefing into the running shift.
    bool StartShift(const std::string& startButton)
    {
        return ReachBriefing(startButton) && ClickButton("StartButton") && WaitForRunningShift();
    }
    // From the main menu through the level selection and the opening
    // cutscene to the briefing.
    bool ReachBriefing(const std::string& startButton)
    {
        if (!ClickButton(startButton)) return false;
        if (!WaitForScreen(ID_SELECT_LEVEL)) return false;
        if (!ClickButton("PlayButton")) return false;
        return WaitFor("the briefing", [this] {
            if (IsReady(ID_CUTSCENE)) ClickButton("SkipButton");
            return IsReady(ID_BREIFING);
        }, 1200);
    }
    // From the main menu through the level selection and the briefing into
    // the upgrade shop that its Start opens (with points to spend), a
    // tutorial and its question out of the way.
    bool ReachUpgradeShop(const std::string& startButton)
    {
        if (!ReachBriefing(startButton) || !ClickButton("StartButton")) return false;
        if (!WaitFor("the upgrade shop", [this] {
                AnswerTutorialQuestion();
                return IsReady(ID_UPGRADE_DIALOG);
            }, 600))
            return false;
        DismissTutorial();
        return true;
    }
    // So, and there the row that one more step buys out, above other rows;
    // false, with a failure of the test, when there is none.
    bool ReachShopRowToBuyOut(const std::string& startButton, ShopRowToBuyOut& row)
    {
        if (!ReachUpgradeShop(startButton)) return false;
        row.shop = std::dynamic_pointer_cast<TMenuUpgradeDialog>(Top());
        row.level = Level();
        if (row.shop && row.level && MiddleOfARowBoughtOutByOneStep(*row.shop, *row.level, row.x, row.y)) return true;
        ADD_FAILURE() << "no shop row that one more step buys out; reached " << State();
        return false;
    }
    bool WaitForRunningShift()
    {
        return WaitFor("the running shift", [this] {
            AnswerTutorialQuestion();
            std::shared_ptr<TMedvale> level = Level();
            return IsReady(TApplication::kMedvaleGameId) && level && level->GetState() == EMedvaleState::Playing;
        }, 600);
    }
    // Plays the running shift to its end: every 10 frames each waiting
    // patient goes into a free room and each running request is served, for
    // at most the given frames of play. Counts the patients placed and the
    // requests served.
    void PlayShift(int frames, int& placed, int& served)
    {
        const int end = g_frame + frames;
        while (g_frame < end && !IsOver()) {
            AnswerTutorialQuestion();
            std::shared_ptr<TMedvale> level = Level();
            if (!level || (level->GetState() != EMedvaleState::Playing && level->GetState() != EMedvaleState::Paused))
                break;
            placed += PlaceWaitingPatients();
            served += ServeRunningRequests();
            Frames(10);
        }
    }
    // After a shift: the results panel; true when it shows a won shift.
    bool WaitForResults(bool& won)
    {
        won = false;
        if (!WaitForLevelState(EMedvaleState::ShiftEnd, 600) || !WaitForScreen(ID_SUMMARY)) return false;
        std::shared_ptr<Lark::ClipBase> winButtons = Top()->GetScene()->GetRoot()->FindChild("Panel.WinButtons");
        won = winButtons && winButtons->IsVisible();
        return true;
    }

    // The text of a clip of the top screen's scene ("?" without one).
    std::wstring TextOf(const std::string& path) const
    {
        std::shared_ptr<TMenuBase> top = Top();
        std::shared_ptr<Lark::Scene> scene = top ? top->GetScene() : nullptr;
        auto text = scene ? Lark::ClipContentAs<Lark::TRenderableString2>(scene->GetRoot()->FindChild(path)) : nullptr;
        return text ? text->GetWideText() : L"?";
    }

    // The first shift asks whether to play its tutorial: no.
    void AnswerTutorialQuestion()
    {
        if (IsReady(ID_SKIP_TUTORIAL_DIALOG)) ClickButton("NoButton");
    }

    // A tutorial shown on the top screen is skipped, and a question
    // whether to play one is answered no.
    void DismissTutorial()
    {
        AnswerTutorialQuestion();
        std::shared_ptr<TMenuBase> top = Top();
        TMenuBase::ButtonPtr skip = top ? top->FindButton("TutorialSkipButton") : nullptr;
        if (skip && skip->IsVisible() && skip->IsEnabled()) ClickButton("TutorialSkipButton");
    }
    // The name of the player the game runs for ("" without one).
    std::wstring PlayerName() const
    {
        std::shared_ptr<TApplication> app = App();
        std::shared_ptr<TGameProfile> player = app ? app->GetCurrentGameProfile() : nullptr;
        return player ? player->GetName() : L"";
    }

    // ---- the ward

    // The level's rooms by number.
    std::vector<std::shared_ptr<TMedvaleRoom>> Rooms() const
    {
        std::vector<std::shared_ptr<TMedvaleRoom>> found;
        if (std::shared_ptr<TMedvale> level = Level())
            for (int number = 0; number < 100; ++number)
                if (std::shared_ptr<TMedvaleRoom> room = level->FindRoom(number)) found.push_back(room);
        return found;
    }
    static bool IsFree(const std::shared_ptr<TMedvaleRoom>& room)
    {
        return room && !room->GetOccupant() && !room->HasWaterSplash();
    }
    // The patients' clips under "Characters".
    std::vector<Lark::ClipPtr> PatientClips() const
    {
        std::vector<Lark::ClipPtr> found;
        std::shared_ptr<TMedvale> level = Level();
        std::shared_ptr<TGameBase> screen = level ? level->GetScreen() : nullptr;
        std::shared_ptr<Lark::Scene> scene = screen ? screen->GetScene() : nullptr;
        Lark::ClipPtr characters = scene ? scene->GetRoot()->FindChild("Characters") : nullptr;
        if (!characters) return found;
        for (const Lark::ClipPtr& clip : characters->GetChildren())
            if (clip && clip->GetName().rfind("Patient", 0) == 0 && clip->IsVisible()) found.push_back(clip);
        return found;
    }
    // Whether some room holds the patient of that clip.
    bool IsInARoom(const Lark::ClipPtr& clip) const
    {
        for (const auto& room : Rooms())
            if (std::shared_ptr<TCharacter> occupant = room->GetOccupant())
                if (occupant->GetClip() == clip) return true;
        return false;
    }
    // Picks a waiting patient up where its picture stands (above its
    // feet) and drops it into the room. True when the room took it; picked
    // up tells whether the patient could be taken at all.
    bool DragIntoRoom(const Lark::ClipPtr& patient, const std::shared_ptr<TMedvaleRoom>& room,
                      bool* pickedUp = nullptr)
    {
        if (pickedUp) *pickedUp = false;
        float toX = 0.0f;
        float toY = 0.0f;
        if (!playingtest::RoomDropPoint(room, toX, toY)) return false;
        const Lark::ClipPtr home = patient->GetParent();
        for (float up : {40.0f, 60.0f, 25.0f, 80.0f}) {
            const Lark::LarkVector2 at = patient->GetWorldPosition();
            MoveTo(at.x, at.y - up);
            Press(at.x, at.y - up);
            if (patient->GetParent() == home) {
                // Not picked up there: let go and try higher.
                Release(at.x, at.y - up);
                continue;
            }
            if (pickedUp) *pickedUp = true;
            for (int i = 1; i <= 8; ++i)
                MoveTo(at.x + (toX - at.x) * i / 8.0f, at.y - up + (toY - at.y + up) * i / 8.0f);
            Release(toX, toY);
            Frames(2);
            std::shared_ptr<TCharacter> occupant = room->GetOccupant();
            return occupant && occupant->GetClip() == patient;
        }
        return false;
    }
    // Every patient waiting at the reception goes into a free room while
    // rooms are free; the number placed.
    int PlaceWaitingPatients()
    {
        int placed = 0;
        for (const Lark::ClipPtr& clip : PatientClips()) {
            if (IsInARoom(clip)) continue;
            std::shared_ptr<TMedvaleRoom> free;
            for (const auto& room : Rooms())
                if (IsFree(room)) {
                    free = room;
                    break;
                }
            if (!free) break;
            if (DragIntoRoom(clip, free)) ++placed;
        }
        return placed;
    }

    // The room's click target on the level screen.
    std::string RoomTarget(const std::shared_ptr<TMedvaleRoom>& room) const
    {
        char name[16];
        std::snprintf(name, sizeof name, "Room%02dDef", room->GetNumber());
        float x = 0.0f;
        float y = 0.0f;
        for (const char* side : {"", "Left", "Right"})
            if (ButtonCentre(std::string(name) + side, x, y)) return std::string(name) + side;
        return name;
    }
    // One pass of the nurse's work: each running request of a patient in a
    // room that is not being seen to gets its tasks queued (the source of
    // the item, then the room; for laundry the room, then the washing
    // machine). A request still running a while after its tasks were queued
    // is queued again. Answers how many requests were queued.
    int ServeRunningRequests()
    {
        std::shared_ptr<TMedvale> level = Level();
        if (!level) return 0;
        EmptyFullCart(*level);
        int queued = 0;
        for (const auto& room : Rooms()) {
            std::shared_ptr<TCharacter> occupant = room->GetOccupant();
            Lark::ClipPtr clip = occupant ? occupant->GetClip() : nullptr;
            std::shared_ptr<TRequest> request = clip ? level->FindRunningRequest(clip->GetName()) : nullptr;
            std::shared_ptr<TItem> item = request ? request->GetItem() : nullptr;
            if (!item) continue;
            auto seen = seenTo.find(request);
            if (seen != seenTo.end() && g_frame - seen->second < kRequeueFrames) continue;
            const std::string roomTarget = RoomTarget(room);
            if (item->IsLaundry()) {
                if (!ClickButton(roomTarget) || !ClickButton("LaundryDef")) continue;
            } else {
                const std::string source = playingtest::SourceOf(item->GetItemId());
                if (source.empty()) {
                    // A service: the nurse only goes to the room.
                    if (!ClickButton(roomTarget)) continue;
                } else if (!ClickButton(source) || !ClickButton(roomTarget)) {
                    continue;
                }
            }
            seenTo[request] = g_frame;
            ++queued;
        }
        return queued;
    }

    // A cart left full takes nothing new (the nurse refused a task and the
    // queue went with it, or a patient left before its item came): once she
    // stands idle with no task marker left, her laundry goes to the washing
    // machine and what she fetched into the trash, as a player would do.
    void EmptyFullCart(TMedvale& level)
    {
        auto nurse = std::dynamic_pointer_cast<TMedvaleNurse>(level.GetPlayer());
        std::shared_ptr<TGameBase> screen = level.GetScreen();
        std::shared_ptr<Lark::Scene> scene = screen ? screen->GetScene() : nullptr;
        Lark::ClipPtr markers = scene ? scene->GetRoot()->FindChild("RequestQueue") : nullptr;
        if (!nurse || nurse->HasFreeSlot() || nurse->IsWalking() || (markers && markers->GetChildCount() > 0)) return;
        if (nurse->HasItem(ItemId::Laundry) || nurse->HasItem(ItemId::LaundryOut)) ClickButton("LaundryDef");
        if (nurse->HasCarriedItem()) ClickButton("TrashDef");
    }

private:
    static constexpr int kRequeueFrames = 20 * 60;
    // Generous: a loaded machine draws slowly, a sanitizer build slower.
    static constexpr std::chrono::seconds kWallBound = testsupport::WallBound(std::chrono::seconds(120));
    std::map<std::shared_ptr<TRequest>, int> seenTo;
    FrameBaton& baton;
    bool pressed = false;
    testsupport::ClickPace pace;
    bool over = false;
    bool wallTime = false;
    bool stalled = false;
    // The game's loop waits for the script (on a real window the script can
    // lose its turn: a frame that did not come while it handed the turn on).
    bool turnHeld = true;
    std::string lastSeen;
};

// ------------------------------------------------------------ the fixture

class ProgramRunFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        previous = std::filesystem::current_path();
        xdg = std::filesystem::temp_directory_path() / ("lark_playthrough_" + std::to_string(::getpid()));
        std::filesystem::remove_all(xdg);
        std::filesystem::create_directories(xdg);
        userFolder = xdg / "Ossimbra" / "Medvale Brisko";
        Platform::SetEnv("XDG_DATA_HOME", xdg.string());
        Platform::SetBackend(Platform::Backend::Headless);
        Platform::Headless::HoldFakeClock(true);
        Platform::Headless::SetClock(1000);
        Platform::Headless::TakeMessageBoxes();
        LarkSrand(20261214);
        g_frame = 0;
        g_closeSent = false;
        g_minimised = false;
        g_frontData.clear();
        g_afterDrawing = nullptr;
    }
    void TearDown() override
    {
        SetApplicationFactory(&CreateApplication);
        Lark::SetGlRendererFactory(nullptr);
        g_renderer.reset();
        g_afterDrawing = nullptr;
        Platform::Headless::HoldFakeClock(false);
        // A run on a real window turned the real clock on: the next test
        // starts on the fake one.
        Platform::Headless::UseRealClock(false);
        std::filesystem::current_path(previous);
        Platform::UnsetEnv("XDG_DATA_HOME");
        Lark::SetActivePlayerProfile(nullptr);
        Lark::SetProfileServices({});
        std::error_code ec;
        std::filesystem::remove_all(xdg, ec);
    }

    // Runs the program's entry with the script beside it; the program's
    // exit code. Headless, or on a real window of the display (SDL backend,
    // real clock, the automatic renderer).
    int Run(const std::function<void(Script&)>& play, bool realWindow = false)
    {
        FrameBaton baton;
        g_baton = &baton;
        g_closeSent = false;
        SetApplicationFactory(&MakePlaythroughApp);
        if (realWindow)
            Platform::Headless::HoldFakeClock(false);
        else
            Lark::SetGlRendererFactory(&MakeDisplayRenderer);
        std::thread script([&baton, &play, realWindow] {
            Script s(baton);
            if (realWindow) s.UseWallTime();
            if (baton.Begin()) play(s);
            // The player closes the window and the program ends.
            if (!g_closeSent && !s.IsOver()) s.CloseWindow();
            baton.Finish();
        });
        // Started from the program's folder, beside "game.ini".
        std::filesystem::current_path(LARK_TEST_BIN_DIR);
        std::string program = (std::filesystem::path(LARK_TEST_BIN_DIR) / "medvale").string();
        std::string platform = realWindow ? "-platform=sdl" : "-platform=headless";
        char* argv[] = {program.data(), platform.data(), nullptr};
        const int code = Lark::WinMain(2, argv);
        // A program that ended before the script: the script runs out.
        baton.Finish();
        script.join();
        g_baton = nullptr;
        return code;
    }

    // A new profile manager over the user folder, as at the next start,
    // with the profile used last.
    std::shared_ptr<TGameProfile> ReadProfileFromDisk()
    {
        OpenProfilesOnDisk();
        return std::dynamic_pointer_cast<TGameProfile>(profiles->GetCurrentProfile());
    }
    // The game's profile manager over the user folder, as the program
    // builds it at start, with the profile used last selected.
    void OpenProfilesOnDisk()
    {
        readerApp = std::make_shared<TApplication>();
        testsupport::OpenProfileStore(readerApp, userFolder, storage, profiles);
    }
    // Players of an earlier run, written to the fresh user folder through
    // the game's profile manager before the program starts; the last one
    // written is the one used last. Each is given its values by the setter.
    void WriteProfiles(const std::vector<std::pair<std::wstring, std::function<void(TGameProfile&)>>>& players)
    {
        std::filesystem::create_directories(userFolder);
        OpenProfilesOnDisk();
        for (const auto& [name, set] : players) {
            auto player = std::dynamic_pointer_cast<TGameProfile>(profiles->CreateNamedProfile(name));
            ASSERT_TRUE(player);
            set(*player);
            profiles->SaveCurrentProfile();
        }
        profiles->Release();
        profiles.reset();
        readerApp.reset();
        Lark::SetActivePlayerProfile(nullptr);
        Lark::SetProfileServices({});
        storage.reset();
    }

    std::string GameplayLog() const
    {
        std::ifstream in(userFolder / "GameplayLog.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path previous;
    std::filesystem::path xdg;
    std::filesystem::path userFolder;
    std::shared_ptr<Lark::ProfileManager> storage;
    std::shared_ptr<TApplication> readerApp;
    std::shared_ptr<TProfileManager> profiles;
};

}  // namespace programrun
