#pragma once
// The game's application on the framework's application base: the game's
// names, folders, text tables, resource lists and first screen; the
// application-wide managers (menus, profiles, trophies, timed commands); the
// loading screens; and the state that lives between screens (the level and
// stage being played, which game mode runs, the endless, game-started and
// cutscene-shown flags, and a weak link to the running game).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/GameDescription.h"
#include "framework/app/LarkAppBase.h"

namespace Lark {
class TCommandManager;
}  // namespace Lark

class IGame;
class TMenuBase;
class TMenuManager;
class TGameProfile;
class TProfileManager;
class TTrophyManager;

class TApplication : public Lark::LarkAppBase {
public:
    // Menu ids of the game modes (the menu manager's fixed ids are 0 to 22).
    static constexpr int kClinicGameId = 0x10000;
    static constexpr int kMedvaleGameId = 0x10001;
    static constexpr int kBuyDialogId = 0x10002;
    // The notice that a save failed (the game's own dialog).
    static constexpr int kSaveFailedDialogId = 0x10003;
    // The notice that a player's file could not be deleted.
    static constexpr int kDeleteFailedDialogId = 0x10004;

    // The cursor pictures set at the end of the first loading.
    static constexpr const char* kGameCursorImage = "IMAGE_GAME_CURSOR";
    static constexpr const char* kHandCursorImage = "IMAGE_HAND_CURSOR";
    static constexpr const char* kMusicSetList = "properties\\MusicSetList.xml";
    static constexpr const char* kMenuPlaylist = "Menu";

    TApplication();
    ~TApplication() override;

    // Keeps the weak self pointer; names, logical size, company and the
    // state between screens from the current game description. False (and
    // nothing else changed) when there is no current description.
    bool Initialize(std::weak_ptr<TApplication> self);

    // Framework overrides.
    void Init() override;
    // Opens the players' profiles.
    void OnStartUpSucceeded() override;
    void Shutdown() override;
    // The settings, and the player's profile, which stops being current,
    // with what the running game (a level, the clinic) writes into it as
    // it ends: its bought upgrade steps. A quit has ended the game before;
    // a lost display ends nothing, and this is all it saves.
    void SaveAtEnd() override;
    // Also shows the notice that a save failed, once the screens have
    // settled, after every frame in which saves failed.
    void Update(float seconds) override;
    // Fades the playlist's song out, then asks the main loop to end.
    void RequestQuit() override;
    // A window close request (also the menu manager's ID_CLOSE).
    void OnCloseRequest() override;
    bool QuitsOnClose() override;
    // Input is resumed as the base does, then the running game hears that
    // its input resumed and that the window lost the focus (a level pauses).
    void OnForegroundLost() override;
    // Also while the running game's screen is on top and the game waits to
    // go on to a state of its own (the briefing closed, the shop about to
    // open): a press then would reach the ward.
    bool IsScreenChangePending() override;
    bool AllowScreenSaver() override { return true; }
    // A first start, with no screen mode in the settings, opens a window
    // (the main loop still goes full screen when the screen cannot hold
    // one); Alt+Enter and the settings switch, and the settings keep it.
    bool DefaultsToFullscreen() override;
    bool MountDataPaks() override;
    void LoadPropertyFiles() override;
    void LoadResourceManifests() override;
    void ShowFirstScreen() override;
    std::string GetGamesFolderName() override { return "Games"; }
    std::string GetDataFolderName() override;
    void ReadTitle(std::wstring& title) override;
    std::string GetAtlasTextureFolder() override { return "properties/atlases/textures"; }
    std::string GetAtlasFolder() override { return "properties/atlases"; }
    // The window icon: the description's icon file, relative to the working
    // (the program's) folder.
    std::string GetIconResource() override
    {
        return description && description->iconPath ? description->iconPath : LarkAppBase::GetIconResource();
    }
    std::string GetProductName() override;
    bool ManagesLoadingScreen() override { return false; }
    // Opens the loading dialog through the menu manager and answers it.
    std::shared_ptr<Lark::Widget> BeginLoading(bool firstLoad) override;
    // Closes the loading dialog; after the first loading of the run also
    // sets the game cursors and starts the menu music.
    void EndLoading() override;
    void ListStartupResources(std::vector<std::string>& groups, std::vector<std::string>& atlases) override;
    void ListPersistentResources(std::vector<std::string>& groups,
                                 std::vector<std::string>& atlases) override;

    // The texts the main menu's link buttons open (empty: no link).
    virtual std::string GetMoreGamesUrl();
    virtual std::string GetExtrasUrl();
    virtual std::string GetRateUrl();
    // The analytics key; empty when the table holds none or only its
    // placeholder.
    virtual std::string GetAnalyticsKey();
    virtual void RequestAppRating() { RateApp(); }
    // The level logic's event hook (nothing to do here).
    virtual void OnLevelEvent(int /*event*/) {}
    virtual float GetSecondsSinceStart();
    // Asks the player to rate the game once: marks the request in the
    // current game profile, saves it and opens the rating link.
    virtual void RateApp();

    // Managers (empty before Init).
    std::shared_ptr<TMenuManager> GetMenuManager() const { return menuManager; }
    std::shared_ptr<TProfileManager> GetProfileManager() const { return profileManager; }
    std::shared_ptr<TTrophyManager> GetTrophyManager() const { return trophyManager; }
    std::shared_ptr<Lark::TCommandManager> GetCommandManager() const { return commandManager; }
    // Managers handed in from outside, for screens run without starting the
    // framework (tests).
    void SetMenuManager(std::shared_ptr<TMenuManager> manager) { menuManager = std::move(manager); }
    void SetProfileManager(std::shared_ptr<TProfileManager> manager) { profileManager = std::move(manager); }
    std::shared_ptr<TApplication> GetSelf() const { return self.lock(); }

    // State between screens.
    int GetCurrentLevel() const { return currentLevel; }
    void SetCurrentLevel(int level) { currentLevel = level; }
    int GetCurrentStage() const { return currentStage; }
    void SetCurrentStage(int stage) { currentStage = stage; }
    bool IsGameStarted() const { return gameStarted; }
    void SetGameStarted(bool started) { gameStarted = started; }
    bool IsEndlessMode() const { return endlessMode; }
    void SetEndlessMode(bool endless) { endlessMode = endless; }
    bool IsCutsceneShown() const { return cutsceneShown; }
    void SetCutsceneShown(bool shown) { cutsceneShown = shown; }
    // The menu id of the game mode being played; 0 (the main menu) until a
    // mode sets it.
    int GetCurrentGameId() const { return currentGameId; }
    void SetCurrentGameId(int id) { currentGameId = id; }
    // The running level or clinic game, held weakly (empty when none runs).
    std::shared_ptr<IGame> GetCurrentGame() const { return currentGame.lock(); }
    void SetCurrentGame(const std::shared_ptr<IGame>& game) { currentGame = game; }
    // The current profile as a game profile; empty without one.
    std::shared_ptr<TGameProfile> GetCurrentGameProfile() const;
    // The current game profile's expert flag (false without one).
    bool IsExpertMode();
    void SetExpertMode(bool expert);
    // Whether a loading screen is up, and whether it is the run's first.
    bool IsLoading() const { return loading; }
    bool IsStartupLoading() const { return startupLoading; }

    // The stage's cutscene and post-cutscene scene files for the current
    // level and stage; empty when none is to be shown or the file is missing.
    virtual std::string GetCutsceneFile();
    std::string GetPostCutsceneFile();

    bool AllowsSpacesInProfileNames() const;
    int GetMaxProfileNameLength() const;
    int GetDefaultGameId() const;

    // The text-table text of a key, narrowed byte by byte (empty when missing).
    std::string GetTextValue(const std::string& key);
    // Shows or hides a stacked screen; nothing for a widget not on the stack.
    void SetScreenVisible(Lark::Widget* screen, bool visible);

    // The text-table files LoadPropertyFiles reads for a description and a
    // language, in order (only files that exist are read), each with
    // whether its parse errors are reported.
    static std::vector<std::pair<std::string, bool>> TextTablePaths(const TGameDescription& description,
                                                                    const std::string& language);
    // The analytics key rule: the placeholder (any text beginning with
    // "FLURRY_KEY") stands for no key.
    static std::string AnalyticsKeyFrom(const std::string& text);

protected:
    // Makes the menu manager Init keeps (tests record the calls it gets).
    virtual std::shared_ptr<TMenuManager> MakeMenuManager();
    // The name for the current level and stage in a cutscene file pattern,
    // or empty when the file does not open.
    std::string ExistingCutsceneFile(const char* pattern);

private:
    void ShowSaveFailedNotice();

    TGameDescription* description = nullptr;
    std::weak_ptr<TApplication> self;
    uint32_t startTime = 0;
    std::shared_ptr<TMenuManager> menuManager;
    std::shared_ptr<TProfileManager> profileManager;
    std::shared_ptr<TTrophyManager> trophyManager;
    int currentLevel = 0;
    int currentStage = 0;
    bool gameStarted = false;
    bool endlessMode = false;
    std::weak_ptr<IGame> currentGame;
    int currentGameId = 0;
    std::shared_ptr<Lark::TCommandManager> commandManager;
    bool startupLoading = false;
    bool cutsceneShown = false;
    bool loading = false;
    // The loading dialog this application opened; only it is closed when
    // the loading ends.
    std::weak_ptr<TMenuBase> loadingDialog;
    // The profile store's count of failed saves the notice has told of.
    int toldSaveFailures = 0;
};

// Makes the game's application; empty when no game description is current.
std::shared_ptr<Lark::IApplication> CreateApplication();

// The game's description (built on first use).
TGameDescription* BuildGameDescription();
