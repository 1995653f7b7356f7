// The level object and its facade: creation with the screen and the self
// pointer set before the load, failed loads, teardown, the deferred state
// changes, pausing on focus loss, requests, retry, and the clip mover.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/scene/Clip.h"
#include "framework/scene/Command.h"
#include "framework/scene/Scene.h"
#include "game/level/GameBase.h"
#include "game/level/MedvaleImpl.h"
#include "game/menus/Button.h"
#include "game/world/Request.h"
#include "level/LevelTestSupport.h"

namespace {

// A level object whose load the test scripts: it notes what it could reach
// and may add a target button or fail.
class ProbeLevel : public TMedvaleImpl {
public:
    // Runs the real load first, so what is noted afterwards is what a load can reach. The screen
    // and the level are kept as raw pointers for comparison only: a shared pointer to itself would
    // keep the level alive after a test lets it go.
    bool Load() override {
        const bool result = TMedvaleImpl::Load();
        sawScreen = GetScreen().get();
        sawSelf = GetSelf().get();
        // Thrown after the base load has done its work, so Start has to give up a level that is
        // already partly built, not an empty one.
        if (throwInLoad) throw std::runtime_error("the ward is on fire");
        if (std::shared_ptr<TGameBase> owner = GetScreen(); owner && addTarget) {
            // The load made it already from the scene's variable.
            if (TMenuBase::ButtonPtr button = owner->CreateButtonNamed("Room01Def")) targetButtons[L"Room01Def"] = button;
        }
        return result;
    }
    // Writes the state without going through SetState, so a test can place the level in a state
    // without the work of entering it, such as the banking of points when the shop opens.
    void SetStateDirect(EMedvaleState::TYPE value) { state = value; }
    // Opens the request lookup to the tests; a key that holds no request gives null.
    std::shared_ptr<TRequest> Held(const std::string& key) const { return FindRequest(key); }

    TGameBase* sawScreen = nullptr;
    TMedvale* sawSelf = nullptr;
    bool throwInLoad = false;
    bool addTarget = false;
};

class LevelObjectTest : public leveltest::LevelFixture {
protected:
    // The base fixture comes first because the screen is initialised with its application. The
    // scene's Room01Def variable names the clip Room, which is what the target button of the
    // teardown test is made from.
    void SetUp() override {
        LevelFixture::SetUp();
        screen = std::make_shared<TGameBase>();
        screen->Init(screen, app, "");
        screen->Load();
        LoadScene(screen, leveltest::PlayableScene("<clip name='Room'/>", "<struct name='Room01Def' clip='Room'/>"));
    }
    // Lets the screen go before the base fixture is taken down, the reverse of the order in SetUp.
    void TearDown() override {
        screen.reset();
        LevelFixture::TearDown();
    }
    // The flag has to be set before Start, because Start runs the load that reads it. A failed
    // start gives null here; EXPECT is used since gtest's ASSERT macros cannot return from a
    // function that has a value to give back.
    std::shared_ptr<ProbeLevel> Make(bool addTarget = false) {
        auto probe = std::make_shared<ProbeLevel>();
        probe->addTarget = addTarget;
        auto level = std::dynamic_pointer_cast<ProbeLevel>(TMedvaleImpl::Start(probe, screen));
        EXPECT_NE(level, nullptr);
        return level;
    }

    // The level does not own its screen, so resetting this pointer is how a test takes the screen
    // away from a living level.
    std::shared_ptr<TGameBase> screen;
};

// The pointers are compared with what the probe saw during its load, which shows that both were
// set by then and not just by the time Start returned.
TEST_F(LevelObjectTest, CreationSetsTheScreenAndTheSelfPointerBeforeTheLoad) {
    auto level = Make();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->sawScreen, screen.get());
    EXPECT_EQ(level->sawSelf, level.get());
    EXPECT_EQ(level->GetScreen(), screen);
    EXPECT_EQ(app->GetCurrentGame(), level);
    EXPECT_NE(level->GetCommandManager(), nullptr);
    // The load ends in the briefing.
    EXPECT_EQ(level->GetState(), EMedvaleState::Briefing);
    EXPECT_TRUE(level->CanRetry());
    // The plain creator makes a level object the same way.
    std::shared_ptr<IGame> made = TMedvaleImpl::Create(screen);
    ASSERT_NE(std::dynamic_pointer_cast<TMedvaleImpl>(made), nullptr);
    EXPECT_EQ(made->GetScreen(), screen);
    EXPECT_EQ(std::dynamic_pointer_cast<TMedvale>(made)->GetSelf(), made);
    // The screen goes first: the level stays, without a screen.
    screen.reset();
    EXPECT_EQ(made->GetScreen(), nullptr);
}

// Start does not let the exception out: it returns null and reports one problem that carries the
// exception's own text.
TEST_F(LevelObjectTest, AnExceptionInTheLoadGivesNoLevelAndIsReported) {
    auto probe = std::make_shared<ProbeLevel>();
    probe->throwInLoad = true;
    EXPECT_EQ(TMedvaleImpl::Start(probe, screen), nullptr);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("the ward is on fire"), std::string::npos) << problems[0];
}

// The events are cleared just before the reset, so the single "LEVEL" entry can only come from the
// teardown. The test holds the last owning pointer, so the reset destroys the level at once; the
// application's current game is null afterwards and did not keep it alive.
TEST_F(LevelObjectTest, TeardownReportsTheLevelAndTakesItsTargetButtonsFromTheScreen) {
    auto level = Make(true);
    ASSERT_NE(screen->GetButton("Room01Def"), nullptr);
    level->SetStateDirect(EMedvaleState::UpgradeDialog);
    events.clear();
    level.reset();
    EXPECT_EQ(events, std::vector<std::string>{"LEVEL"});
    EXPECT_EQ(screen->GetButton("Room01Def"), nullptr);
    EXPECT_EQ(app->GetCurrentGame(), nullptr);
}

// Both calls only queue the change. The state is read once before and once after each update:
// Playing stays until the first update and becomes UpgradeDialog, which stays until the second and
// becomes ShiftEnd. An update of zero seconds is enough.
TEST_F(LevelObjectTest, TheShopAndTheShiftEndComeAtTheStartOfTheNextUpdate) {
    auto level = Make();
    level->SetStateDirect(EMedvaleState::Playing);
    level->OpenUpgradeShop();
    EXPECT_EQ(level->GetState(), EMedvaleState::Playing);
    level->Update(0.0f);
    EXPECT_EQ(level->GetState(), EMedvaleState::UpgradeDialog);
    level->EndShift();
    EXPECT_EQ(level->GetState(), EMedvaleState::UpgradeDialog);
    level->Update(0.0f);
    EXPECT_EQ(level->GetState(), EMedvaleState::ShiftEnd);
    // A level gone before its next update changes nothing.
    level->OpenUpgradeShop();
    // The test's own pointer keeps the command queue alive past the level, so the queued shop
    // command still runs and must cope with its level being gone.
    std::shared_ptr<Lark::TCommandManager> commands = level->GetCommandManager();
    level.reset();
    commands->Update(0.0f);
}

// The state and the base menu decide together. Playing pauses only with the game itself as the
// base; UpgradeDialog pauses over the game or over the shop dialog; the other states listed do not
// pause even over the game.
TEST_F(LevelObjectTest, LosingTheFocusPausesOnlyWhilePlayingOrShoppingOverTheLevel) {
    constexpr int kGame = TApplication::kMedvaleGameId;
    struct Case {
        EMedvaleState::TYPE state;
        int base;
        bool pauses;
    } const cases[] = {
        {EMedvaleState::Playing, kGame, true},
        {EMedvaleState::Playing, ID_UPGRADE_DIALOG, false},
        {EMedvaleState::Playing, ID_MAIN, false},
        {EMedvaleState::UpgradeDialog, ID_UPGRADE_DIALOG, true},
        {EMedvaleState::UpgradeDialog, kGame, true},
        {EMedvaleState::UpgradeDialog, ID_MAIN, false},
        {EMedvaleState::Briefing, kGame, false},
        {EMedvaleState::Paused, kGame, false},
        {EMedvaleState::ShiftEnd, kGame, false},
        {EMedvaleState::None, kGame, false},
    };
    auto level = Make();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " over " + std::to_string(c.base));
        // A case that pauses leaves ID_IN_GAME on the stack, so each case starts its menus again.
        RestartMenus();
        menus->ShowMenu(c.base == kGame ? kGame : ID_MAIN);
        // The shop becomes the base menu in two steps: the dialog is shown over the main menu,
        // then the screen beneath is disabled. The assertion below confirms the set-up before the
        // case is tried.
        if (c.base == ID_UPGRADE_DIALOG) {
            menus->ShowDialog(ID_UPGRADE_DIALOG);
            menus->GetStack().front().screen->SetDisabled(true);
        }
        ASSERT_EQ(menus->GetBaseMenuId(), c.base);
        level->SetStateDirect(c.state);
        const size_t before = menus->GetStack().size();
        level->OnFocusLost();
        const bool opened = menus->GetStack().size() == before + 1 && menus->GetStack().back().id == ID_IN_GAME;
        EXPECT_EQ(opened, c.pauses);
        // The size is checked as well because "opened" is also false when some other menu was
        // pushed or one was removed.
        EXPECT_EQ(menus->GetStack().size(), before + (c.pauses ? 1 : 0));
    }
}

// One request may be held under two keys. Replacing it under Patient01 leaves Patient02 with the
// first request, so each key is independent.
TEST_F(LevelObjectTest, ANewRequestUnderAKeyReplacesTheOneHeld) {
    auto level = Make();
    auto first = CreateMedvaleRequest(level, nullptr, 0, 0.0f);
    auto second = CreateMedvaleRequest(level, nullptr, 0, 0.0f);
    level->RegisterRequest("Patient01", first);
    level->RegisterRequest("Patient02", first);
    level->RegisterRequest("Patient01", second);
    EXPECT_EQ(level->Held("Patient01"), second);
    EXPECT_EQ(level->Held("Patient02"), first);
    EXPECT_EQ(level->Held("Patient03"), nullptr);
}

// The flag and the game id are first set to the opposite values, so the ones read afterwards must
// come from the level.
TEST_F(LevelObjectTest, RetryMarksTheCutsceneShownAndTheLevelAsTheNextGame) {
    auto level = Make();
    app->SetCutsceneShown(false);
    app->SetCurrentGameId(0);
    level->PrepareRetry();
    EXPECT_TRUE(app->IsCutsceneShown());
    EXPECT_EQ(app->GetCurrentGameId(), TApplication::kMedvaleGameId);
    // Without its screen the level marks nothing.
    app->SetCutsceneShown(false);
    screen.reset();
    level->MarkForRetry();
    EXPECT_FALSE(app->IsCutsceneShown());
}

// The way from (10, 20) to (50, -20) is (40, -40). An update of 0.5 in a move of 2 covers a
// quarter, (10, -10), and gives (20, 10); three more reach the target.
TEST(ClipMoveTest, AMoveCoversItsShareOfTheWayAndNoTimeMeansAtOnce) {
    Lark::ClipPtr clip = Lark::CreateClip("Effect");
    clip->SetPosition(10.0f, 20.0f);
    TMedvaleImpl::TClipMove move;
    move.Setup(clip, Lark::LarkVector2(50.0f, -20.0f), 2.0f);
    EXPECT_FLOAT_EQ(move.delta.x, 40.0f);
    EXPECT_FLOAT_EQ(move.delta.y, -40.0f);
    move.Update(0.5f);
    EXPECT_FLOAT_EQ(clip->GetWorldPosition().x, 20.0f);
    EXPECT_FLOAT_EQ(clip->GetWorldPosition().y, 10.0f);
    for (int i = 0; i < 3; ++i) move.Update(0.5f);
    EXPECT_FLOAT_EQ(clip->GetWorldPosition().x, 50.0f);
    EXPECT_FLOAT_EQ(clip->GetWorldPosition().y, -20.0f);

    // A zero or negative duration gives no share to work out, so the first update covers the whole
    // way.
    for (float duration : {0.0f, -1.0f}) {
        clip->SetPosition(0.0f, 0.0f);
        move.Setup(clip, Lark::LarkVector2(7.0f, 8.0f), duration);
        move.Update(0.5f);
        EXPECT_FLOAT_EQ(clip->GetWorldPosition().x, 7.0f);
        EXPECT_FLOAT_EQ(clip->GetWorldPosition().y, 8.0f);
    }
}

}  // namespace
