// The menu registry and the screen stack, through a recording screen host
// (the game's application with its additions and removals recorded) and
// the "MENU" events that TrackEvent sees.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/GameDescription.h"
#include "framework/app/OSServices.h"
#include "game/app/TApplication.h"
#include "game/menus/MenuBase.h"
#include "game/menus/MenuCutscene.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuTestSupport.h"
#include "common/GameFrames.h"

namespace {

using Names = std::vector<std::string>;
using MenuCallback = TMenuManager::Callback;

// Ids of two rows that the "Medvale Brisko" description brings into the registry, so a test that
// uses them has to select that description first.
constexpr int kMedvaleGame = 0x10001;
constexpr int kClinicGame = 0x10000;

// The application as a screen host that notes what it is asked.
class RecordingHost : public TApplication {
public:
    // Noted before it is passed on, so the log keeps the order of the requests, whether or not
    // Flush has carried them out yet.
    void AddScreen(std::shared_ptr<Lark::Widget> screen, bool removeCovered) override {
        log.push_back("add");
        Lark::ScreenManager::AddScreen(std::move(screen), removeCovered);
    }
    void RemoveScreen(Lark::Widget* screen) override {
        log.push_back("remove");
        Lark::ScreenManager::RemoveScreen(screen);
    }
    // Only noted and not passed to the base class, so a test can ask for a close and go on using
    // the host.
    void OnCloseRequest() override { log.push_back("close"); }
    // Empty unless a test sets it. While it is empty the Medvale screen opens at once, which the
    // rows of StackTable rely on.
    std::string GetCutsceneFile() override { return cutscene; }
    // Carries out the queued additions and removals.
    void Flush() { Lark::ScreenManager::Update(0.0f); }

    // Holds "add", "remove" and "close" in the order of the calls. StackTable empties it after
    // each case because its cases share one host.
    Names log;
    std::string cutscene;
};

// Gives each test a new host and a manager with nothing on its stack, and turns the manager's
// reports into plain strings, so that a whole sequence can be compared in one expectation.
class MenuManagerTest : public menutest::MenuFixture {
protected:
    // The description is chosen and the observer set before the manager is made, so the manager
    // finds the game's rows and an event sent while it is being made would be caught too.
    void SetUp() override {
        MenuFixture::SetUp();
        ASSERT_NE(SelectCurrentGameDescription("Medvale Brisko"), nullptr);
        host = std::make_shared<RecordingHost>();
        ASSERT_TRUE(host->Initialize(host));
        // Joins the parameters as key=value with semicolons, in the order the event holds them,
        // for example "id=ID_MAIN;action=leave". The expected strings depend on that order. Events
        // under other names are dropped.
        Lark::SetTrackEventObserver([this](const Lark::TrackedEvent& e) {
            if (e.name != "MENU") return;
            std::string text;
            for (const auto& [k, v] : e.parameters) text += (text.empty() ? "" : ";") + k + "=" + v;
            events.push_back(text);
        });
        // With ID_NONE no screen is opened at the start, so each test builds its stack from
        // nothing.
        menus = CreateMenuManager(host, ID_NONE);
    }
    void TearDown() override {
        // The observer's lambda holds a pointer to this fixture, so it is taken away before the
        // rest is torn down.
        Lark::SetTrackEventObserver(nullptr);
        // The intro's group may still load; the loader reports to the host.
        testsupport::LetBackgroundLoadsFinish();
        // From here on things go in the reverse order of SetUp: the manager, then the host it was
        // made with, then the base fixture.
        menus.reset();
        host->ShutdownScreens();
        host.reset();
        MenuFixture::TearDown();
    }

    // Names from the bottom of the stack to the top, a dialog marked with a star: the exit dialog
    // over the main menu gives "ID_MAIN", "ID_EXIT_DIALOG*". Each id on the stack must have a row
    // in the current registry, as the lookup is used without a check.
    Names Stack() const {
        Names names;
        for (const MenuStackEntry& e : menus->GetStack())
            names.push_back(FindMenuById(e.id)->name + (e.isDialog ? "*" : ""));
        return names;
    }
    // Runs the host's queue and the manager's visibility pass.
    void Frame() {
        // The queue goes first, so that the visibility pass works on screens the host has already
        // taken in.
        host->Flush();
        menus->Update(0.016f);
    }
    // Bottom to top like Stack, but without the star for dialogs. Call it after Frame, since
    // visibility is settled there and not when a menu is asked for.
    Names Shown() const {
        Names names;
        for (const MenuStackEntry& e : menus->GetStack())
            if (e.screen->IsShown()) names.push_back(FindMenuById(e.id)->name);
        return names;
    }
    // The label gains ":loaded" if the screen is already loaded when the callback runs. StackTable
    // expects bare labels, so it also checks that callbacks come before loading. The callback
    // points to this fixture and must not outlive it.
    MenuCallback Note(const std::string& what) {
        return [this, what](const std::shared_ptr<TMenuBase>& s) {
            callbacks.push_back(what + (s && s->IsLoaded() ? ":loaded" : ""));
        };
    }

    std::shared_ptr<RecordingHost> host;
    std::shared_ptr<TMenuManager> menus;
    Names events;
    Names callbacks;
};

// The registry takes the game's own screens from the game description chosen
// at start-up; asked for before one is chosen (a dialog opened without a
// started system), or under another, it is made again from the one chosen now.
TEST(MenuRegistryTest, FollowsTheGameDescriptionChosen) {
    // Both are static because the description is registered by its address and must outlive the
    // test. The lambda runs once per process, so repeating the test does not register it again.
    static TGameDescription* other = [] {
        static TGameDescription description;
        description.title = "Registry test game";
        AddGameMode(&description, 0x20001, "ID_OTHER_GAME", "", 3, nullptr);
        RegisterGameDescription(&description);
        return &description;
    }();
    ASSERT_EQ(SelectCurrentGameDescription(other->title), other);
    EXPECT_TRUE(IsGameMenu(0x20001));
    EXPECT_EQ(FindMenuById(kMedvaleGame), nullptr);
    // Choosing the first description again checks the way back, and leaves it selected for tests
    // that run later in the same process.
    ASSERT_NE(SelectCurrentGameDescription("Medvale Brisko"), nullptr);
    EXPECT_TRUE(IsGameMenu(kMedvaleGame));
    EXPECT_EQ(FindMenuById(0x20001), nullptr);
}

TEST(MenuRegistryTest, RowsFlagsAndLookups) {
    ASSERT_NE(SelectCurrentGameDescription("Medvale Brisko"), nullptr);
    const MenuRegistry& registry = GetMenuRegistry();
    // Stops the test here if the registry is too short for the fixed indexes read below.
    ASSERT_GE(registry.size(), 22u);
    EXPECT_EQ(registry[0].name, "ID_MAIN");
    EXPECT_EQ(registry[0].path, "properties/menu/MenuMain.xml");
    // A row's index is not its id: row 10 has id 12 and row 11 has id 20. Rows must therefore be
    // found by id and not by position.
    EXPECT_EQ(registry[10].id, 12);
    EXPECT_EQ(registry[11].id, 20);
    EXPECT_EQ(FindMenuByName("ID_CUTSCENE")->path, "");
    EXPECT_TRUE(FindMenuById(ID_CREDITS)->hidesScreensBelow);
    EXPECT_TRUE(IsTransientMenu(ID_CUTSCENE));
    EXPECT_FALSE(IsTransientMenu(ID_MAIN));
    // An id without a row counts as not transient, so callers need not look it up first.
    EXPECT_FALSE(IsTransientMenu(999));
    EXPECT_EQ(FindMenuById(999), nullptr);
    EXPECT_EQ(FindMenuByName("ID_NOPE"), nullptr);
    EXPECT_TRUE(IsGameMenu(kMedvaleGame));
    EXPECT_TRUE(IsGameMenu(kClinicGame));
    EXPECT_FALSE(IsGameMenu(ID_MAIN));
    const MenuRegistryEntry* game = FindMenuById(kMedvaleGame);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->name, "ID_MEDVALE_GAME");
    EXPECT_TRUE(game->playLevelCutsceneFirst && game->transient && !game->hidesScreensBelow);
    ASSERT_NE(FindMenuById(0x10002), nullptr);
    EXPECT_EQ(FindMenuById(0x10002)->name, "ID_BUY_DIALOG");

    MenuRegistry own;
    // The value 7 sets all three flags of the new entry, as the next line checks.
    AddMenuRegistryEntry(own, 5, "X", "p", 7, nullptr);
    EXPECT_TRUE(own[0].playLevelCutsceneFirst && own[0].transient && own[0].hidesScreensBelow);
    MenuRegistryEntry copy = own[0];
    EXPECT_EQ(copy.name, "X");
}

TEST_F(MenuManagerTest, StartsEmpty) {
    EXPECT_TRUE(menus->GetStack().empty());
    EXPECT_TRUE(menus->IsEscapeCloseEnabled());
    // The value for an empty stack, also expected by the "back on an empty stack" row of
    // StackTable.
    EXPECT_EQ(menus->GetBaseMenuId(), -1);
    EXPECT_EQ(menus->TopEntry(), nullptr);
    EXPECT_EQ(menus->GetTopMenu(), nullptr);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(host->log.empty());
}

// One call to the manager. kMenu and kDialog read the id, the two name kinds read the name, and
// rows of those kinds put 0 in the unused id.
struct MenuStep {
    enum Kind { kMenu, kDialog, kMenuName, kDialogName } kind;
    int id;
    const char* name = nullptr;
};

// The setup brings the stack to its starting state unrecorded, then the steps are what is tested.
// In these rows baseId is the id of the topmost entry, dialogs included, or -1 when nothing is
// left.
struct StackCase {
    const char* title;
    std::vector<MenuStep> setup;
    std::vector<MenuStep> steps;
    Names stack;
    Names events;
    Names shown;
    Names callbacks;
    int baseId;
};

TEST_F(MenuManagerTest, StackTable) {
    using S = MenuStep;
    // In "transient game screen cut away", asking for the summary drops the game screen with a
    // leave event and puts the summary above the level selection. Going back then removes the
    // summary without an event, which leaves two entries. Only one "shown" is noted, because
    // neither a step back nor a return to a menu still on the stack runs the callback.
    const StackCase cases[] = {
        {"menu over menu", {{S::kMenu, ID_MAIN}}, {{S::kMenu, ID_SELECT_LEVEL}},
         {"ID_MAIN", "ID_SELECT_LEVEL"},
         {"id=ID_MAIN;action=leave", "id=ID_SELECT_LEVEL;action=enter"}, {"ID_SELECT_LEVEL"}, {"shown"}, ID_SELECT_LEVEL},
        {"back to a menu on the stack", {{S::kMenu, ID_MAIN}, {S::kMenu, ID_SELECT_LEVEL}}, {{S::kMenu, ID_MAIN}},
         {"ID_MAIN"}, {"id=ID_SELECT_LEVEL;action=leave", "id=ID_MAIN;action=enter"}, {"ID_MAIN"}, {}, ID_MAIN},
        {"the menu on top again", {{S::kMenu, ID_MAIN}}, {{S::kMenu, ID_MAIN}}, {"ID_MAIN"},
         {"id=ID_MAIN;action=leave", "id=ID_MAIN;action=enter"}, {"ID_MAIN"}, {}, ID_MAIN},
        {"transient game screen cut away",
         {{S::kMenu, ID_MAIN}, {S::kMenu, ID_SELECT_LEVEL}, {S::kMenu, kMedvaleGame}},
         {{S::kMenu, ID_SUMMARY}, {S::kMenu, ID_BACK}},
         {"ID_MAIN", "ID_SELECT_LEVEL"},
         {"id=ID_MEDVALE_GAME;action=leave", "id=ID_SUMMARY;action=enter"}, {"ID_SELECT_LEVEL"}, {"shown"},
         ID_SELECT_LEVEL},
        {"back from a menu reports nothing", {{S::kMenu, ID_MAIN}, {S::kMenu, ID_SELECT_LEVEL}},
         {{S::kMenu, ID_BACK}}, {"ID_MAIN"}, {}, {"ID_MAIN"}, {}, ID_MAIN},
        {"transient entry made anew", {{S::kMenu, ID_MAIN}, {S::kMenu, kMedvaleGame}, {S::kDialog, ID_IN_GAME}},
         {{S::kMenu, kMedvaleGame}}, {"ID_MAIN", "ID_MEDVALE_GAME"},
         {"id=ID_IN_GAME;action=leave;kind=dialog", "id=ID_MEDVALE_GAME;action=leave",
          "id=ID_MEDVALE_GAME;action=enter"}, {"ID_MEDVALE_GAME"},
         {"shown"}, kMedvaleGame},
        {"dialogs close before a menu changes",
         {{S::kMenu, ID_MAIN}, {S::kDialog, ID_SETTINGS_DIALOG}, {S::kDialog, ID_EXIT_DIALOG}},
         {{S::kMenu, ID_SELECT_LEVEL}}, {"ID_MAIN", "ID_SELECT_LEVEL"},
         {"id=ID_EXIT_DIALOG;action=leave;kind=dialog", "id=ID_SETTINGS_DIALOG;action=leave;kind=dialog",
          "id=ID_MAIN;action=leave", "id=ID_SELECT_LEVEL;action=enter"},
         {"ID_SELECT_LEVEL"}, {"shown"}, ID_SELECT_LEVEL},
        {"menu back closes one dialog", {{S::kMenu, ID_MAIN}, {S::kDialog, ID_SETTINGS_DIALOG}},
         {{S::kMenu, ID_BACK}}, {"ID_MAIN"}, {"id=ID_SETTINGS_DIALOG;action=leave;kind=dialog"}, {"ID_MAIN"}, {},
         ID_MAIN},
        {"dialog back on a menu goes back a menu", {{S::kMenu, ID_MAIN}, {S::kMenu, ID_SELECT_LEVEL}},
         {{S::kDialog, ID_BACK}}, {"ID_MAIN"}, {}, {"ID_MAIN"}, {}, ID_MAIN},
        {"none closes dialogs and transient screens",
         {{S::kMenu, ID_MAIN}, {S::kMenu, kMedvaleGame}, {S::kDialog, ID_IN_GAME}}, {{S::kMenu, ID_NONE}},
         {"ID_MAIN"}, {"id=ID_IN_GAME;action=leave;kind=dialog"}, {"ID_MAIN"}, {}, ID_MAIN},
        {"a dialog keeps the menu in view", {{S::kMenu, ID_MAIN}}, {{S::kDialog, ID_EXIT_DIALOG}},
         {"ID_MAIN", "ID_EXIT_DIALOG*"}, {"id=ID_EXIT_DIALOG;action=enter;kind=dialog"},
         {"ID_MAIN", "ID_EXIT_DIALOG"}, {"opened"}, ID_EXIT_DIALOG},
        {"hiding dialogs", {{S::kMenu, ID_MAIN}}, {{S::kDialog, ID_LOADING}}, {"ID_MAIN", "ID_LOADING*"},
         {"id=ID_LOADING;action=enter;kind=dialog"}, {"ID_LOADING"}, {"opened"}, ID_LOADING},
        {"credits as a dialog hide too", {{S::kMenu, ID_MAIN}}, {{S::kDialog, ID_CREDITS}},
         {"ID_MAIN", "ID_CREDITS*"}, {"id=ID_CREDITS;action=enter;kind=dialog"}, {"ID_CREDITS"}, {"opened"},
         ID_CREDITS},
        {"a dialog on an empty stack", {}, {{S::kDialog, ID_INTRO}}, {"ID_INTRO*"},
         {"id=ID_INTRO;action=enter;kind=dialog"}, {"ID_INTRO"}, {"opened"}, ID_INTRO},
        {"intro closed by the main menu", {{S::kDialog, ID_INTRO}}, {{S::kMenu, ID_MAIN}}, {"ID_MAIN"},
         {"id=ID_INTRO;action=leave;kind=dialog", "id=ID_MAIN;action=enter"}, {"ID_MAIN"}, {"shown"}, ID_MAIN},
        {"the same dialog twice", {{S::kMenu, ID_MAIN}, {S::kDialog, ID_EXIT_DIALOG}}, {{S::kDialog, ID_EXIT_DIALOG}},
         {"ID_MAIN", "ID_EXIT_DIALOG*"}, {}, {"ID_MAIN", "ID_EXIT_DIALOG"}, {}, ID_EXIT_DIALOG},
        {"unknown ids and names", {{S::kMenu, ID_MAIN}},
         {{S::kMenu, 999}, {S::kDialog, 999}, {S::kMenuName, 0, "ID_NOPE"}, {S::kDialogName, 0, "ID_NOPE"}},
         {"ID_MAIN"}, {}, {"ID_MAIN"}, {}, ID_MAIN},
        {"back on an empty stack", {}, {{S::kMenu, ID_BACK}, {S::kDialog, ID_BACK}}, {}, {}, {}, {}, -1},
        {"by name", {}, {{S::kMenuName, 0, "ID_MAIN"}, {S::kDialogName, 0, "ID_EXIT_DIALOG"},
                         {S::kDialogName, 0, "ID_BACK"}, {S::kMenuName, 0, "ID_CREDITS"}},
         {"ID_MAIN", "ID_CREDITS"},
         {"id=ID_MAIN;action=enter", "id=ID_EXIT_DIALOG;action=enter;kind=dialog",
          "id=ID_EXIT_DIALOG;action=leave;kind=dialog", "id=ID_MAIN;action=leave", "id=ID_CREDITS;action=enter"},
         {"ID_CREDITS"}, {"shown", "opened", "shown"}, ID_CREDITS},
        {"next before any game is the main menu", {}, {{S::kMenu, ID_NEXT}}, {"ID_MAIN"},
         {"id=ID_MAIN;action=enter"}, {"ID_MAIN"}, {"shown"}, ID_MAIN},
    };
    for (const StackCase& c : cases) {
        SCOPED_TRACE(c.title);
        // The level selection makes the level screen the game id.
        host->SetCurrentGameId(0);
        // Each case has its own manager, while the host and the recorded lists are shared and have
        // to be cleared by hand.
        menus = CreateMenuManager(host, ID_NONE);
        host->Flush();
        // Setup steps pass empty callbacks, so only the steps under test can leave a note.
        auto run = [&](const MenuStep& s, bool note) {
            MenuCallback shown = note ? Note("shown") : nullptr;
            MenuCallback opened = note ? Note("opened") : nullptr;
            switch (s.kind) {
            case MenuStep::kMenu: menus->ShowMenu(s.id, shown); break;
            case MenuStep::kDialog: menus->ShowDialog(s.id, opened); break;
            case MenuStep::kMenuName: menus->ShowMenuByName(s.name, shown); break;
            case MenuStep::kDialogName: menus->ShowDialogByName(s.name, opened); break;
            }
        };
        for (const MenuStep& s : c.setup) {
            run(s, false);
            // A frame after each setup step puts its screen in place before the next one is asked
            // for.
            Frame();
        }
        // The setup has sent events of its own, and the expected lists cover the steps alone.
        events.clear();
        callbacks.clear();
        // No frame runs between the steps, so the stack, events and callbacks checked next must be
        // right as soon as the calls return.
        for (const MenuStep& s : c.steps) run(s, true);
        EXPECT_EQ(Stack(), c.stack);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(callbacks, c.callbacks);
        Frame();
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(menus->GetBaseMenuId(), c.baseId);
        // Empty the stack for the next case.
        menus->ShowMenu(ID_NONE);
        while (!menus->GetStack().empty()) menus->ShowMenu(ID_BACK);
        // Closing only queues the removals, so they are carried out here, before the next case
        // replaces the manager.
        host->Flush();
        host->log.clear();
    }
}

TEST_F(MenuManagerTest, CallbacksRunBeforeLoadingSoAPathSetThereIsLoaded) {
    Write("properties/menu/Other.xml", Scene("", "<struct name='OtherButton'/>"));
    std::shared_ptr<TMenuBase> opened;
    // The callback swaps the path while the screen is still unloaded. OtherButton exists only in
    // the second layout, so finding it later proves that the new path was the one read.
    menus->ShowDialogWithPath(ID_EXIT_DIALOG, "properties/menu/Missing.xml", [&](const std::shared_ptr<TMenuBase>& s) {
        opened = s;
        EXPECT_FALSE(s->IsLoaded());
        EXPECT_EQ(s->GetPropertiesPath(), "properties/menu/Missing.xml");
        s->SetPropertiesPath("properties/menu/Other.xml");
    });
    // Set already, before any flush, so the callback ran inside the call itself.
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(host->log, (Names{"add"}));
    host->Flush();
    // The screen loads when the host carries out the queued addition.
    EXPECT_TRUE(opened->IsLoaded());
    EXPECT_NE(opened->GetButton("OtherButton"), nullptr);
}

// The game description's rows make their screens over the layout the caller
// asks for, as the fixed rows do, and over their own without one. (The two
// game screens load their scenes by other means and keep no layout.)
TEST_F(MenuManagerTest, GameModeRowsMakeTheirScreensOverTheCallersPath) {
    struct Case {
        int id;
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {0x10002, "properties/menu/Other.xml", "properties/menu/Other.xml"},
        {0x10002, "", "properties/menu/MenuBuyDialog.xml"},
        {kClinicGame, "properties/menu/Other.xml", ""},
        {kMedvaleGame, "properties/menu/Other.xml", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.path);
        std::shared_ptr<TMenuBase> opened;
        menus->ShowDialogWithPath(c.id, c.path, [&](const std::shared_ptr<TMenuBase>& s) { opened = s; });
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->GetPropertiesPath(), c.expected);
        ASSERT_NE(menus->TopEntry(), nullptr);
        EXPECT_EQ(menus->TopEntry()->id, c.id);
        // The dialog has to go before the next case: 0x10002 comes twice in the table, and a
        // dialog that is already on top is not opened again and runs no callback.
        menus->ShowDialog(ID_BACK);
        host->Flush();
    }
}

TEST_F(MenuManagerTest, CutsceneComesBeforeTheGameScreen) {
    menus->ShowMenu(ID_MAIN);
    Frame();
    events.clear();
    // Set only after the main menu is up, so that the request for the game screen is the one that
    // meets it.
    host->cutscene = "properties\\cutscene\\Cutscene_00_00.xml";
    menus->ShowMenu(kMedvaleGame);
    EXPECT_EQ(Stack(), (Names{"ID_MAIN", "ID_CUTSCENE"}));
    EXPECT_EQ(events, (Names{"id=ID_MAIN;action=leave", "id=ID_CUTSCENE;action=enter"}));
    // The game asked for is already the current one, although the cutscene stands on the stack in
    // its place.
    EXPECT_EQ(host->GetCurrentGameId(), kMedvaleGame);
    auto cutscene = menus->GetTopMenuAs<TMenuCutscene>();
    ASSERT_NE(cutscene, nullptr);
    EXPECT_EQ(cutscene->GetCutsceneFile(), host->cutscene);
    EXPECT_EQ(cutscene->GetCutsceneMode(), 1);
    // The clinic game plays no cutscene first.
    menus->ShowMenu(kClinicGame);
    // The cutscene's row is transient, so it is cut away when the next menu comes and is not kept
    // beneath it.
    EXPECT_EQ(Stack(), (Names{"ID_MAIN", "ID_CLINIC_GAME"}));
}

TEST_F(MenuManagerTest, CloseAsksTheApplication) {
    menus->ShowMenu(ID_CLOSE);
    menus->ShowDialog(ID_CLOSE);
    menus->ShowDialogByName("ID_CLOSE");
    menus->ShowMenuByName("ID_CLOSE");
    // Comparing the whole log also shows that none of the four calls added or removed a screen.
    EXPECT_EQ(host->log, (Names{"close", "close", "close", "close"}));
    EXPECT_TRUE(events.empty());
}

}  // namespace
