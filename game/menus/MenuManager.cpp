/*
 * Keeps the registry of menu rows and the stack of screens built from them. To show a screen, its
 * row is looked up by id or name, the row's creator builds it, the application's host receives it
 * and an entry is pushed on the stack; closing removes it from the host and then from the stack.
 * ShowMenu and ShowDialogWithPath do this work, the other show calls lead to them, and each passes
 * the other the ID_BACK that concerns it. Start must run first, because showing and closing do
 * nothing without a live application.
 */
#include "game/menus/MenuManager.h"

#include "framework/app/GameDescription.h"
#include "framework/app/OSServices.h"
#include "game/app/TApplication.h"
#include "game/menus/MenuBase.h"
#include "game/menus/MenuChooseProfile.h"
#include "game/menus/MenuCreateProfileDialog.h"
#include "game/menus/MenuCredits.h"
#include "game/menus/MenuCutscene.h"
#include "game/menus/MenuDialogs.h"
#include "game/menus/MenuIntro.h"
#include "game/menus/MenuSelectLevel.h"
#include "game/menus/MenuMain.h"
#include "game/menus/MenuProfileDialogs.h"
#include "game/menus/MenuQuestionDialogs.h"
#include "game/menus/MenuSettingsDialog.h"
#include "game/menus/MenuUpgradeDialog.h"
#include "game/menus/MenuLoading.h"

// ------------------------------------------------------------ registry

void AddMenuRegistryEntry(MenuRegistry& registry, int id, const std::string& name, const std::string& path, int flags,
                          MenuCreator creator) {
    MenuRegistryEntry entry;
    entry.id = id;
    entry.name = name;
    entry.path = path;
    // The flags are independent bits, so a row can carry several: 5 is 1 + 4, which sets
    // playLevelCutsceneFirst and hidesScreensBelow and leaves transient false.
    entry.playLevelCutsceneFirst = (flags & 1) != 0;
    entry.transient = (flags & 2) != 0;
    entry.hidesScreensBelow = (flags & 4) != 0;
    entry.creator = std::move(creator);
    registry.push_back(std::move(entry));
}

namespace {

// Until a screen's own class exists, its row makes a plain screen over the
// row's layout file.
std::shared_ptr<TMenuBase> CreatePlainScreen(const std::shared_ptr<TApplication>& app, const std::string& path) {
    return CreateMenuBase(app, path);
}

std::shared_ptr<TMenuBase> CreatePlainGameScreen(const std::shared_ptr<TApplication>& app, const std::string& path) {
    return CreateMenuGame(app, path);
}

// The creator of a fixed row: the screen's own class, or a plain screen.
MenuCreator CreatorOf(int id) {
    // ID_BREIFING and ID_SUMMARY share a creator, as do the two confirm ids, so only the layout
    // path of the row tells such screens apart here. Each row of kRows has its own case; the
    // default serves a row added without one.
    switch (id) {
        case ID_CUTSCENE: return &CreateMenuCutscene;
        case ID_MAIN: return &CreateMenuMain;
        case ID_INTRO: return &CreateMenuIntro;
        case ID_CHOOSE_PROFILE: return &CreateMenuChooseProfile;
        case ID_SETTINGS_DIALOG: return &CreateMenuSettingsDialog;
        case ID_LOADING: return &CreateMenuLoading;
        case ID_CREDITS: return &CreateMenuCredits;
        case ID_WANT_SEQUEL_DIALOG: return &CreateMenuWantSequelDialog;
        case ID_CREATE_PROFILE: return &CreateMenuCreateProfileDialog;
        case ID_EXIT_DIALOG: return &CreateMenuExitDialog;
        case ID_IN_GAME: return &CreateMenuInGame;
        case ID_BREIFING: return &CreateMenuSummaryDialog;
        case ID_SUMMARY: return &CreateMenuSummaryDialog;
        case ID_SELECT_LEVEL: return &CreateMenuSelectLevel;
        case ID_CONFIRM_DIALOG: return &CreateMenuConfirmDialog;
        case ID_CONFIRM_RESET_PROFILE_DIALOG: return &CreateMenuConfirmDialog;
        case ID_SKIP_TUTORIAL_DIALOG: return &CreateMenuSkipTutorialDialog;
        case ID_CHOOSE_DIFFICULTY_DIALOG: return &CreateMenuChooseDifficultyDialog;
        case ID_TRY_EXPERT_MODE_DIALOG: return &CreateMenuTryExpertModeDialog;
        case ID_REPORT_PROFILE_CORRUPTION_DIALOG: return &CreateMenuReportProfileCorruptionDialog;
        case ID_SIGN_IN: return &CreateMenuSignInDialog;
        case ID_UPGRADE_DIALOG: return &CreateMenuUpgradeDialog;
        default: return &CreatePlainScreen;
    }
}

// Fixed rows go in before the game modes and lookups return the first match, so a mode that reuses
// a fixed id or name would be hidden behind the fixed row. Nothing here rejects duplicates.
void FillRegistry(MenuRegistry& registry) {
    struct Row {
        int id;
        const char* name;
        const char* path;
        int flags;
    };
    static const Row kRows[] = {
        {ID_MAIN, "ID_MAIN", "properties/menu/MenuMain.xml", 0},
        {ID_CHOOSE_PROFILE, "ID_CHOOSE_PROFILE", "properties/menu/MenuChooseProfile.xml", 4},
        {ID_SETTINGS_DIALOG, "ID_SETTINGS_DIALOG", "properties/menu/MenuSettingsDialog.xml", 0},
        {ID_EXIT_DIALOG, "ID_EXIT_DIALOG", "properties/menu/MenuExitDialog.xml", 0},
        {ID_IN_GAME, "ID_IN_GAME", "properties/menu/MenuInGame.xml", 0},
        {ID_BREIFING, "ID_BREIFING", "properties/menu/MenuBriefing.xml", 0},
        {ID_SUMMARY, "ID_SUMMARY", "properties/menu/MenuSummary.xml", 0},
        {ID_SELECT_LEVEL, "ID_SELECT_LEVEL", "properties/menu/MenuSelectLevel.xml", 0},
        {ID_CREDITS, "ID_CREDITS", "properties/menu/MenuCredits.xml", 4},
        {ID_CREATE_PROFILE, "ID_CREATE_PROFILE", "properties/menu/MenuCreateProfileDialog.xml", 0},
        {ID_CONFIRM_DIALOG, "ID_CONFIRM_DIALOG", "properties/menu/MenuConfirmDialog.xml", 0},
        {ID_CONFIRM_RESET_PROFILE_DIALOG, "ID_CONFIRM_RESET_PROFILE_DIALOG",
         "properties/menu/MenuConfirmResetProfileDialog.xml", 0},
        {ID_UPGRADE_DIALOG, "ID_UPGRADE_DIALOG", "properties/menu/MenuUpgradeDialog.xml", 0},
        {ID_INTRO, "ID_INTRO", "properties/menu/MenuIntro.xml", 0},
        {ID_LOADING, "ID_LOADING", "properties/menu/MenuLoading.xml", 4},
        {ID_SKIP_TUTORIAL_DIALOG, "ID_SKIP_TUTORIAL_DIALOG", "properties/menu/MenuSkipTutorialDialog.xml", 2},
        {ID_CHOOSE_DIFFICULTY_DIALOG, "ID_CHOOSE_DIFFICULTY_DIALOG",
         "properties/menu/MenuChooseDifficultyDialog.xml", 2},
        {ID_TRY_EXPERT_MODE_DIALOG, "ID_TRY_EXPERT_MODE_DIALOG", "properties/menu/MenuTryExpertModeDialog.xml", 2},
        {ID_REPORT_PROFILE_CORRUPTION_DIALOG, "ID_REPORT_PROFILE_CORRUPTION_DIALOG",
         "properties/menu/MenuReportProfileCorruptionDialog.xml", 2},
        {ID_CUTSCENE, "ID_CUTSCENE", "", 2},
        {ID_WANT_SEQUEL_DIALOG, "ID_WANT_SEQUEL_DIALOG", "properties/menu/MenuSequelDialog.xml", 2},
        {ID_SIGN_IN, "ID_SIGN_IN", "properties/menu/MenuSignIn.xml", 0},
    };
    for (const Row& row : kRows)
        AddMenuRegistryEntry(registry, row.id, row.name, row.path, row.flags, CreatorOf(row.id));
    if (const TGameDescription* description = GetCurrentGameDescription()) {
        for (const GameModeEntry& mode : description->gameModes) {
            // The size test must come first: for a name shorter than five characters the unsigned
            // subtraction would wrap and compare would throw. "BONUS_GAME" has 10 characters, so
            // the last 5 are compared and match.
            const bool game = mode.name.size() >= 5 && mode.name.compare(mode.name.size() - 5, 5, "_GAME") == 0;
            const MenuCreator plain = game ? MenuCreator(&CreatePlainGameScreen) : MenuCreator(&CreatePlainScreen);
            MenuCreator creator = plain;
            if (mode.creator) {
                // The mode's own creator may return null or something that is not a TMenuBase; the
                // cast then gives null and the plain screen takes its place. Both creators are
                // captured by copy, so the row does not depend on the description staying alive.
                creator = [made = mode.creator, plain](const std::shared_ptr<TApplication>& app, const std::string& path) {
                    std::shared_ptr<TMenuBase> screen = std::dynamic_pointer_cast<TMenuBase>(made(app.get(), path));
                    return screen ? screen : plain(app, path);
                };
            }
            AddMenuRegistryEntry(registry, mode.id, mode.name, mode.propertiesPath, mode.flags, std::move(creator));
        }
    }
}

std::string NameOf(int id) {
    const MenuRegistryEntry* row = FindMenuById(id);
    return row ? row->name : std::string();
}

// The ending carries its own leading semicolon: "ID_MAIN" with ";action=enter" is sent as
// "id=ID_MAIN;action=enter".
void ReportMenuEvent(const std::string& name, const char* ending) { Lark::TrackEvent("MENU", "id=" + name + ending); }

// Leaves id untouched when the name is not one of the four, so callers must test the result before
// using it.
bool IsPseudoName(const std::string& name, int& id) {
    if (name == "ID_BACK") id = ID_BACK;
    else if (name == "ID_NONE") id = ID_NONE;
    else if (name == "ID_NEXT") id = ID_NEXT;
    else if (name == "ID_CLOSE") id = ID_CLOSE;
    else return false;
    return true;
}

}  // namespace

MenuRegistry& GetMenuRegistry() {
    // The game's own modes come from the game description the system selected
    // at start-up; a registry first asked for before that (a dialog opened
    // without a started system) is made again once a description is selected,
    // so the game screens are never missing from it for the rest of the run.
    static MenuRegistry registry;
    static bool filled = false;
    static const TGameDescription* filledFrom = nullptr;
    const TGameDescription* current = GetCurrentGameDescription();
    // Descriptions are compared by address, so changing the same description in place does not
    // refill the registry. When no description is selected any more, the rows already there stay.
    if (!filled || (current && current != filledFrom)) {
        filled = true;
        filledFrom = current;
        registry.clear();
        FillRegistry(registry);
    }
    return registry;
}

// The result points into the registry vector. It stops being valid when GetMenuRegistry refills,
// so use it at once and do not store it.
const MenuRegistryEntry* FindMenuById(int id) {
    for (const MenuRegistryEntry& entry : GetMenuRegistry())
        if (entry.id == id) return &entry;
    return nullptr;
}

const MenuRegistryEntry* FindMenuByName(const std::string& name) {
    for (const MenuRegistryEntry& entry : GetMenuRegistry())
        if (entry.name == name) return &entry;
    return nullptr;
}

bool IsTransientMenu(int id) {
    const MenuRegistryEntry* row = FindMenuById(id);
    return row && row->transient;
}

bool IsGameMenu(int id) {
    const MenuRegistryEntry* row = FindMenuById(id);
    if (!row) return false;
    const std::string& name = row->name;
    return name.size() >= 5 && name.compare(name.size() - 5, 5, "_GAME") == 0;
}

// ------------------------------------------------------------ manager

TMenuManager::TMenuManager() = default;

TMenuManager::~TMenuManager() = default;

std::shared_ptr<TMenuManager> CreateMenuManager(const std::shared_ptr<TApplication>& application, int firstId) {
    auto manager = std::make_shared<TMenuManager>();
    manager->Start(manager, application, firstId);
    return manager;
}

// The application is held weakly, so the manager does not keep it alive, and self is weak because
// a strong pointer to itself would never let it be freed. Both are set before ShowMenu, which
// returns at once without an application. The first screen is therefore created before
// CreateMenuManager returns.
void TMenuManager::Start(const std::shared_ptr<TMenuManager>& selfPtr, const std::shared_ptr<TApplication>& app,
                         int firstId) {
    self = selfPtr;
    application = app;
    escapeClosesDialogs = true;
    ShowMenu(firstId, nullptr);
}

// The pointer is into the stack vector, so any later show or close can invalidate it.
const MenuStackEntry* TMenuManager::TopEntry() const { return stack.empty() ? nullptr : &stack.back(); }

std::shared_ptr<TMenuBase> TMenuManager::GetTopMenu() const { return stack.empty() ? nullptr : stack.back().screen; }

// Scans from the bottom up: with a disabled ID_MAIN under an enabled ID_SELECT_LEVEL the result is
// 7.
int TMenuManager::GetBaseMenuId() const {
    for (const MenuStackEntry& entry : stack)
        if (entry.screen && !entry.screen->IsDisabled()) return entry.id;
    return -1;
}

// Works in stages: resolve pseudo ids, close open dialogs, cut the stack back, then either uncover
// a screen already stacked or create a new one. onShown runs only for a newly created screen, not
// when an existing one is uncovered or a cutscene goes first.
void TMenuManager::ShowMenu(int id, Callback onShown) {
    std::shared_ptr<TApplication> app = application.lock();
    if (!app) return;
    if (id == ID_NEXT) id = app->GetCurrentGameId();
    if (id == ID_CLOSE) {
        app->OnCloseRequest();
        return;
    }
    // Going back with a dialog on top closes just that dialog and leaves the menu under it in
    // place.
    if (id == ID_BACK && !stack.empty() && stack.back().isDialog) {
        ShowDialog(ID_BACK, nullptr);
        return;
    }
    const std::string topName = stack.empty() ? std::string() : NameOf(stack.back().id);
    // Every open dialog closes, top first, before a menu changes.
    if (!stack.empty() && stack.back().isDialog) {
        // One dialog closes per call and the call repeats itself until a menu is on top. With
        // ID_MAIN under two dialogs, asking for ID_SELECT_LEVEL recurses twice and then pushes
        // onto ID_MAIN alone. This keeps dialogs above the menus in the stack.
        ShowDialog(ID_BACK, nullptr);
        ShowMenu(id, std::move(onShown));
        return;
    }
    if (id >= 0 && !FindMenuById(id)) return;

    // Entries from cut upward are removed. It starts at the full size, so a menu not yet stacked
    // removes nothing except transient screens on top: ID_MAIN, ID_CUTSCENE becomes ID_MAIN before
    // the new entry is pushed.
    size_t cut = stack.size();
    bool returning = false;
    if (id == ID_BACK) {
        if (stack.empty()) return;
        cut = stack.size() - 1;
    } else {
        for (size_t i = 0; i < stack.size(); ++i) {
            if (stack[i].id != id) continue;
            // A transient screen already stacked is removed too and built afresh, while another
            // one is kept and uncovered. With ID_MAIN, ID_SELECT_LEVEL, ID_IN_GAME stacked, asking
            // for ID_MAIN finds i = 0, sets cut to 1 and drops the two above.
            if (IsTransientMenu(id)) {
                cut = i;
            } else {
                returning = true;
                cut = i + 1;
            }
            break;
        }
    }
    while (cut > 0 && IsTransientMenu(stack[cut - 1].id)) --cut;
    // The host lets the screens go at its next update; the stack lets go now.
    for (size_t i = cut; i < stack.size(); ++i) app->RemoveScreen(stack[i].screen.get());
    stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(cut), stack.end());

    if (returning) {
        if (!topName.empty()) ReportMenuEvent(topName, ";action=leave");
        ReportMenuEvent(NameOf(id), ";action=enter");
        return;
    }

    const MenuRegistryEntry* row = id >= 0 ? FindMenuById(id) : nullptr;
    if (row && row->playLevelCutsceneFirst && IsGameMenu(id) && !app->IsCutsceneShown()) {
        const std::string cutscene = app->GetCutsceneFile();
        if (!cutscene.empty()) {
            // The game id is stored first so that a later ID_NEXT resolves to this game screen.
            // The cutscene must be stacked before SetCutscene, since the screen is fetched from
            // the top of the stack.
            app->SetCurrentGameId(id);
            ShowMenu(ID_CUTSCENE, nullptr);
            if (std::shared_ptr<TMenuCutscene> screen = GetTopMenuAs<TMenuCutscene>()) screen->SetCutscene(cutscene, 1);
            return;
        }
    }
    // ID_BACK and ID_NONE end here: their work was the cutting above, and they have no row to
    // create from.
    if (!row) return;

    if (!topName.empty()) ReportMenuEvent(topName, ";action=leave");
    ReportMenuEvent(row->name, ";action=enter");
    std::shared_ptr<TMenuBase> screen = row->creator ? row->creator(app, row->path) : nullptr;
    // A null screen is not pushed, here or for dialogs, so stack entries hold a screen.
    if (!screen) return;
    app->AddScreen(screen->LockSelf<Lark::Widget>(), false);
    stack.push_back(MenuStackEntry{id, false, screen});
    if (onShown) onShown(screen);
}

void TMenuManager::ShowDialogWithPath(int id, const std::string& path, Callback onOpened) {
    std::shared_ptr<TApplication> app = application.lock();
    if (!app) return;
    if (id == ID_NEXT) id = app->GetCurrentGameId();
    if (id == ID_CLOSE) {
        app->OnCloseRequest();
        return;
    }
    if (id == ID_BACK) {
        if (stack.empty()) return;
        // ShowMenu passes ID_BACK here only when a dialog is on top, and this passes it back only
        // when none is, so the two cannot call each other endlessly.
        if (!stack.back().isDialog) {
            ShowMenu(ID_BACK, nullptr);
            return;
        }
    }
    const MenuRegistryEntry* row = id >= 0 ? FindMenuById(id) : nullptr;
    if (id >= 0 && !row) return;
    // Asking again for the dialog already on top does nothing and does not run onOpened. Only the
    // top is compared, so the same id may still be stacked lower down.
    if (!stack.empty() && stack.back().id == id) return;

    if (id == ID_BACK) {
        // The copy holds a reference, so the screen outlives both its removal from the host and
        // the pop.
        MenuStackEntry top = stack.back();
        ReportMenuEvent(NameOf(top.id), ";action=leave;kind=dialog");
        app->RemoveScreen(top.screen.get());
        stack.pop_back();
        return;
    }
    if (!row) return;
    ReportMenuEvent(row->name, ";action=enter;kind=dialog");
    std::shared_ptr<TMenuBase> screen = row->creator ? row->creator(app, path.empty() ? row->path : path) : nullptr;
    if (!screen) return;
    app->AddScreen(screen->LockSelf<Lark::Widget>(), false);
    stack.push_back(MenuStackEntry{id, true, screen});
    // The entry is already stacked, so the callback can reach the dialog through GetTopMenu, and
    // the local pointer keeps it alive even if the callback closes it.
    if (onOpened) onOpened(screen);
}

void TMenuManager::ShowDialog(int id, Callback onOpened) { ShowDialogWithPath(id, std::string(), std::move(onOpened)); }

void TMenuManager::ShowMenuByName(const std::string& name, Callback onShown) {
    if (const MenuRegistryEntry* row = FindMenuByName(name)) {
        ShowMenu(row->id, std::move(onShown));
        return;
    }
    int id = ID_NONE;
    // A registry row wins over a pseudo name. The callback is dropped for pseudo names, and an
    // unknown name does nothing.
    if (IsPseudoName(name, id)) ShowMenu(id, nullptr);
}

void TMenuManager::ShowDialogByNameWithPath(const std::string& name, const std::string& path, Callback onOpened) {
    if (const MenuRegistryEntry* row = FindMenuByName(name)) {
        ShowDialogWithPath(row->id, path, std::move(onOpened));
        return;
    }
    int id = ID_NONE;
    if (!IsPseudoName(name, id)) return;
    if (id == ID_CLOSE)
        ShowDialog(ID_CLOSE, nullptr);
    else
        ShowDialogWithPath(id, path, nullptr);
}

void TMenuManager::ShowDialogByName(const std::string& name, Callback onOpened) {
    ShowDialogByNameWithPath(name, std::string(), std::move(onOpened));
}

void TMenuManager::CloseDialog(const TMenuBase* dialog) {
    std::shared_ptr<TApplication> app = application.lock();
    if (!app || !dialog) return;
    for (size_t i = stack.size(); i-- > 0;) {
        if (stack[i].screen.get() != dialog || !stack[i].isDialog) continue;
        // Only the top dialog can go through ID_BACK. For one lower down, as at i = 1 of 3, that
        // would close the wrong screen, so its entry alone is erased and those above it stay.
        if (i + 1 == stack.size()) {
            ShowDialog(ID_BACK, nullptr);
            return;
        }
        ReportMenuEvent(NameOf(stack[i].id), ";action=leave;kind=dialog");
        // Must come before the erase, after which index i names the next entry or the end.
        app->RemoveScreen(stack[i].screen.get());
        stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void TMenuManager::Update(float /*seconds*/) {
    std::shared_ptr<TApplication> app = application.lock();
    if (!app) return;
    bool keepGoing = true;
    bool hidden = false;
    // Walks down from the top, past dialogs, to the first menu; the entry below that menu is
    // hidden and the walk stops, leaving deeper ones as they were. With ID_MAIN, ID_SELECT_LEVEL
    // and a settings dialog stacked, the upper two are shown and ID_MAIN is hidden.
    for (size_t i = stack.size(); i-- > 0;) {
        const MenuStackEntry& entry = stack[i];
        app->SetScreenVisible(entry.screen.get(), keepGoing && !hidden);
        if (!keepGoing) break;
        const MenuRegistryEntry* row = FindMenuById(entry.id);
        // Set after the entry's own visibility, so it affects only the screens below.
        if (row && row->hidesScreensBelow) hidden = true;
        keepGoing = entry.isDialog;
    }
}
