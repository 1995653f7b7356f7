#pragma once
// The menu registry and the screen stack. Every screen of the game (menus,
// dialogs, the loading and intro screens, the cutscene screen and the game
// screens) is shown and closed through the one TMenuManager, by menu id or
// registry name. The manager creates screens from the registry, hands them
// to the application's screen host, reports each change as a "MENU" event
// and decides once per frame which stacked screens are visible.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TApplication;
class TMenuBase;

// Pseudo ids, accepted (with their names) wherever a menu id or a registry
// name is.
enum : int {
    ID_CLOSE = -4,
    ID_NEXT = -3,
    ID_BACK = -2,
    ID_NONE = -1,
};

// The fixed menu ids of the registry.
enum : int {
    ID_MAIN = 0,
    ID_CHOOSE_PROFILE = 1,
    ID_SETTINGS_DIALOG = 2,
    ID_EXIT_DIALOG = 3,
    ID_IN_GAME = 4,
    ID_BREIFING = 5,
    ID_SUMMARY = 6,
    ID_SELECT_LEVEL = 7,
    ID_CREDITS = 8,
    ID_CREATE_PROFILE = 9,
    ID_CUTSCENE = 11,
    ID_CONFIRM_DIALOG = 12,
    ID_UPGRADE_DIALOG = 13,
    ID_INTRO = 14,
    ID_LOADING = 15,
    ID_SKIP_TUTORIAL_DIALOG = 16,
    ID_CHOOSE_DIFFICULTY_DIALOG = 17,
    ID_TRY_EXPERT_MODE_DIALOG = 18,
    ID_REPORT_PROFILE_CORRUPTION_DIALOG = 19,
    ID_CONFIRM_RESET_PROFILE_DIALOG = 20,
    ID_WANT_SEQUEL_DIALOG = 21,
    ID_SIGN_IN = 22,
};

using MenuCreator =
    std::function<std::shared_ptr<TMenuBase>(const std::shared_ptr<TApplication>& application, const std::string& path)>;

struct MenuRegistryEntry {
    int id = 0;
    std::string name;
    std::string path;
    // Flag bit 0: the level's cutscene plays before this game screen.
    bool playLevelCutsceneFirst = false;
    // Flag bit 1: never stays under another menu.
    bool transient = false;
    // Flag bit 2: every entry below is hidden while this one is shown.
    bool hidesScreensBelow = false;
    MenuCreator creator;
};

using MenuRegistry = std::vector<MenuRegistryEntry>;

void AddMenuRegistryEntry(MenuRegistry& registry, int id, const std::string& name, const std::string& path, int flags,
                          MenuCreator creator);
// The registry of the process, filled on first use: the fixed rows, then
// the game modes of the current game description.
MenuRegistry& GetMenuRegistry();
// Linear scans in registry order; null when nothing matches.
const MenuRegistryEntry* FindMenuById(int id);
const MenuRegistryEntry* FindMenuByName(const std::string& name);
bool IsTransientMenu(int id);
// The row's name ends in "_GAME".
bool IsGameMenu(int id);

struct MenuStackEntry {
    int id = 0;
    bool isDialog = false;
    std::shared_ptr<TMenuBase> screen;
};

class TMenuManager {
public:
    // Run with the new screen, before the screen host attaches (and loads) it.
    using Callback = std::function<void(const std::shared_ptr<TMenuBase>&)>;

    TMenuManager();
    virtual ~TMenuManager();
    TMenuManager(const TMenuManager&) = delete;
    TMenuManager& operator=(const TMenuManager&) = delete;

    // Sets the visibility of the stacked screens (the step is not used).
    virtual void Update(float seconds);
    virtual void Reserved(int) {}
    virtual void Start(const std::shared_ptr<TMenuManager>& self, const std::shared_ptr<TApplication>& application,
                       int firstId);

    virtual void ShowMenu(int id, Callback onShown = nullptr);
    void ShowDialogWithPath(int id, const std::string& path, Callback onOpened = nullptr);
    virtual void ShowDialog(int id, Callback onOpened = nullptr);
    void ShowMenuByName(const std::string& name, Callback onShown = nullptr);
    void ShowDialogByNameWithPath(const std::string& name, const std::string& path, Callback onOpened = nullptr);
    void ShowDialogByName(const std::string& name, Callback onOpened = nullptr);
    // Closes that dialog wherever it stands in the stack (the top one as
    // ShowDialog with ID_BACK does); nothing when it is not stacked as a
    // dialog any more.
    void CloseDialog(const TMenuBase* dialog);

    // Null / empty when the stack is empty.
    const MenuStackEntry* TopEntry() const;
    std::shared_ptr<TMenuBase> GetTopMenu() const;
    template <class T>
    std::shared_ptr<T> GetTopMenuAs() const
    {
        return std::dynamic_pointer_cast<T>(GetTopMenu());
    }
    // The lowest entry whose screen is not disabled; -1 when none.
    int GetBaseMenuId() const;
    bool IsEscapeCloseEnabled() const { return escapeClosesDialogs; }
    virtual void SetEscapeCloseEnabled(bool enabled) { escapeClosesDialogs = enabled; }
    const std::vector<MenuStackEntry>& GetStack() const { return stack; }

private:
    std::weak_ptr<TMenuManager> self;
    std::weak_ptr<TApplication> application;
    std::vector<MenuStackEntry> stack;
    bool escapeClosesDialogs = false;
};

std::shared_ptr<TMenuManager> CreateMenuManager(const std::shared_ptr<TApplication>& application, int firstId);
