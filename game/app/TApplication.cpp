/*
 * Ties the game to the framework's application base: it makes the managers, answers the base's
 * hooks and holds the state that menus and levels share, such as the current level, stage and
 * loading flags. CreateApplication builds the object and gives it a weak handle to itself; Init
 * then makes the menu, trophy and profile managers before the base starts up. Every frame runs the
 * base, the commands and the menus, and then checks for failed saves. BeginLoading and EndLoading
 * bracket a load, and SaveAtEnd and Shutdown wind the game down. Most methods tolerate a missing
 * manager or description and fall back to a default.
 */
#include "game/app/TApplication.h"

#include <algorithm>

#include "framework/app/CursorManager.h"
#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/audio/MusicInterface.h"
#include "framework/data/FileSystem.h"
#include "framework/data/ProfileManager.h"
#include "framework/data/StringUtils.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Command.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/widgets/Widget.h"
#include "game/app/ClipHelpers.h"
#include "game/app/Config.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/app/TTrophyManager.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"
#include "game/menus/MenuBase.h"
#include "game/menus/MenuManager.h"

namespace {

// The text table's stand-in for a missing analytics key.
constexpr char kAnalyticsPlaceholder[] = "FLURRY_KEY";

}  // namespace

TApplication::TApplication() = default;

// Releases the managers in a fixed order instead of leaving it to the order in which the members
// are declared. Those that Shutdown has already released are null by now, and resetting them again
// does nothing.
TApplication::~TApplication() {
    commandManager.reset();
    currentGame.reset();
    trophyManager.reset();
    profileManager.reset();
    menuManager.reset();
    self.reset();
}

// Must succeed before the application is used: Init passes GetSelf() to the managers it makes. The
// handle is weak, so the application does not keep itself alive. Without a registered game
// description it returns false, and CreateApplication then returns null.
bool TApplication::Initialize(std::weak_ptr<TApplication> weakSelf) {
    self = std::move(weakSelf);
    TGameDescription* current = GetCurrentGameDescription();
    if (!current) return false;
    description = current;
    SetProductName(description->productTitle);
    SetCompanyName("Ossimbra");
    logicalWidth = 1024;
    logicalHeight = 768;
    currentLevel = 0;
    currentStage = 0;
    currentGameId = 0;
    gameStarted = false;
    endlessMode = false;
    cutsceneShown = false;
    loading = false;
    startupLoading = false;
    startTime = Lark::NowMs();
    Lark::SetSceneForceFiltering(false);
    return true;
}

std::shared_ptr<Lark::IApplication> CreateApplication() {
    auto app = std::make_shared<TApplication>();
    if (!app->Initialize(app)) return nullptr;
    return app;
}

// ------------------------------------------------------------ life cycle

void TApplication::Init() {
    // No analytics service runs on this platform: a key starts nothing.
    GetAnalyticsKey();
    commandManager = std::make_shared<Lark::TCommandManager>();
    menuManager = MakeMenuManager();
    if (menuManager) menuManager->SetEscapeCloseEnabled(description && description->escapeClosesDialogs);
    // The trophy manager takes an integer query and a trophy maker; no
    // trophy exists, so they answer -1 and nothing.
    trophyManager = CreateTrophyManager(
        GetSelf(), [](const std::string&) { return -1; }, [](const std::string&) { return nullptr; });
    profileManager = CreateProfileManager(GetSelf(), &CreateMedvaleProfile);
    // The base starts last, so any hook it calls already finds the managers made above.
    LarkAppBase::Init();
}

void TApplication::OnStartUpSucceeded() {
    // The profiles are opened (and the current one written, with the
    // player's volumes read from the settings) only by a start that
    // succeeded.
    if (profileManager) profileManager->LoadProfiles();
}

std::shared_ptr<TMenuManager> TApplication::MakeMenuManager() { return CreateMenuManager(GetSelf(), ID_NONE); }

void TApplication::Shutdown() {
    // Menus and commands go before the base shuts down, while profiles and trophies outlast it.
    menuManager.reset();
    commandManager.reset();
    LarkAppBase::Shutdown();
    profileManager.reset();
    trophyManager.reset();
}

void TApplication::SaveAtEnd() {
    LarkAppBase::SaveAtEnd();
    // The running game's upgrade levels are stored before the profile manager is released below;
    // the other order would store them too late.
    if (std::shared_ptr<IGame> game = GetCurrentGame())
        if (std::shared_ptr<TMedvaleConfig> config = game->GetConfig()) config->StoreUpgradeLevels();
    if (profileManager) profileManager->Release();
}

void TApplication::Update(float seconds) {
    LarkAppBase::Update(seconds);
    if (commandManager) commandManager->Update(seconds);
    if (menuManager) menuManager->Update(seconds);
    // Checked last, so it sees the menu stack and the command queue as this frame's updates left
    // them.
    ShowSaveFailedNotice();
}

// Compares the store's running failure count with the count last told to the player. With 2
// failures and 0 told, one dialog covers both and the told count becomes 2; a third failure makes
// the counts differ again and brings a new dialog.
void TApplication::ShowSaveFailedNotice() {
    std::shared_ptr<Lark::ProfileManager> store = Lark::GetProfileManager();
    if (!store || !menuManager || store->GetFailedSaveCount() == toldSaveFailures) return;
    // While one is open it tells of these failures too.
    for (const MenuStackEntry& entry : menuManager->GetStack()) {
        if (entry.id != kSaveFailedDialogId) continue;
        toldSaveFailures = store->GetFailedSaveCount();
        return;
    }
    // Not over a screen that goes on its own (the intro, a cutscene, a
    // load), nor before a screen change already asked for: either would
    // close it unread.
    const MenuStackEntry* top = menuManager->TopEntry();
    // Returns without touching toldSaveFailures, so the notice is only put off: the counts still
    // differ and the next frame tries again.
    if (loading || !top || !top->screen || !top->screen->IsLoaded() || top->id == ID_INTRO || top->id == ID_LOADING ||
        top->id == ID_CUTSCENE || (commandManager && !commandManager->GetCommands().empty()))
        return;
    toldSaveFailures = store->GetFailedSaveCount();
    menuManager->ShowDialog(kSaveFailedDialogId);
}

// A level that is on top but does not take presses at the moment counts as a pending change too. A
// level covered by another screen does not.
bool TApplication::IsScreenChangePending() {
    if (LarkAppBase::IsScreenChangePending()) return true;
    std::shared_ptr<IGame> game = GetCurrentGame();
    std::shared_ptr<TGameBase> screen = game ? game->GetScreen() : nullptr;
    return screen && GetTopScreen() == screen && !game->TakesPresses();
}

void TApplication::RequestQuit() {
    if (std::shared_ptr<Lark::MusicInterface> music = Lark::GetMusicInterface()) music->StopPlaylistTrack(true);
    LarkAppBase::RequestQuit();
}

bool TApplication::QuitsOnClose() {
    // This game does not ask before quitting: a close request quits at once,
    // even while loading.
    return !description || !description->askBeforeQuitting || IsQuickStartBuild();
}

void TApplication::OnCloseRequest() {
    // The lines below this branch run only for a description that asks before quitting, outside a
    // quick-start build. A close request that arrives during a load is then dropped, not kept for
    // later.
    if (QuitsOnClose()) {
        RequestQuit();
        return;
    }
    if (loading) return;
    if (menuManager) menuManager->ShowDialog(ID_EXIT_DIALOG);
}

void TApplication::OnForegroundLost() {
    LarkAppBase::OnForegroundLost();
    // The base resumed the input; the running game hears of that and of the
    // lost focus (a level pauses).
    if (std::shared_ptr<IGame> game = GetCurrentGame()) {
        game->OnInputResumed();
        game->OnFocusLost();
    }
}

bool TApplication::DefaultsToFullscreen() { return false; }

bool TApplication::MountDataPaks() { return LarkAppBase::MountDataPaks(); }

// ------------------------------------------------------ names and folders

std::string TApplication::GetDataFolderName() {
    return description ? description->dataFolder : LarkAppBase::GetDataFolderName();
}

std::string TApplication::GetProductName() {
    return description ? description->productTitle : LarkAppBase::GetProductName();
}

void TApplication::ReadTitle(std::wstring& title) { title = GetText("COMMON_TITLE"); }

bool TApplication::AllowsSpacesInProfileNames() const {
    return description && description->allowSpacesInProfileNames;
}

int TApplication::GetMaxProfileNameLength() const { return description ? description->maxProfileNameLength : 0; }

int TApplication::GetDefaultGameId() const { return description ? description->defaultGameId : 0; }

// ------------------------------------------------------------ text tables

std::vector<std::pair<std::string, bool>> TApplication::TextTablePaths(const TGameDescription& desc,
                                                                       const std::string& language) {
    std::string folder = desc.localisedTextFolder;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    // An empty folder stays empty, so no leading slash turns the table names into absolute paths.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    std::vector<std::pair<std::string, bool>> paths;
    for (const TextTableEntry& table : desc.textTables) {
        // Flag 1 turns problem reports off, flag 2 adds a file for the language and flag 4 repeats
        // the names without the folder. A table Url with flags 7, folder properties/localized/ and
        // language de gives properties/localized/Url.xml, properties/localized/Url_de.xml, Url.xml
        // and Url_de.xml, in that order and all without reports. With an empty language the two
        // _de names drop out.
        bool report = (table.flags & 1) == 0;
        bool variant = !language.empty() && (table.flags & 2) != 0;
        paths.emplace_back(folder + table.name + ".xml", report);
        if (variant) paths.emplace_back(folder + table.name + "_" + language + ".xml", report);
        if (table.flags & 4) {
            paths.emplace_back(table.name + ".xml", report);
            if (variant) paths.emplace_back(table.name + "_" + language + ".xml", report);
        }
    }
    return paths;
}

void TApplication::LoadPropertyFiles() {
    if (!description) return;
    std::shared_ptr<Lark::OSServices> os = Lark::GetOSServices();
    std::string code = os ? os->GetLanguageOverride() : std::string();
    // The system's language counts only when no override is set. Without the OS services the code
    // stays empty and just the plain tables are listed.
    if (code.empty() && os) code = os->GetLanguage();
    for (const auto& [path, report] : TextTablePaths(*description, code))
        if (FsExists(path.c_str())) LoadProperties(path, report);
}

std::string TApplication::GetTextValue(const std::string& key) {
    std::string text;
    NarrowString(text, GetText(key));
    return text;
}

std::string TApplication::GetMoreGamesUrl() { return GetTextValue("URL_MORE_GAMES"); }

std::string TApplication::GetExtrasUrl() { return GetTextValue("URL_EXTRAS"); }

std::string TApplication::GetRateUrl() { return GetTextValue("URL_RATE_MY_APP"); }

std::string TApplication::AnalyticsKeyFrom(const std::string& text) {
    // Compares just the first ten characters, the array's size less its closing zero, so a longer
    // text that begins with the placeholder also gives an empty key. An empty or shorter text does
    // not match and is returned as it is.
    if (text.compare(0, sizeof(kAnalyticsPlaceholder) - 1, kAnalyticsPlaceholder) == 0) return std::string();
    return text;
}

std::string TApplication::GetAnalyticsKey() { return AnalyticsKeyFrom(GetTextValue(kAnalyticsPlaceholder)); }

// ---------------------------------------------------------- state, time

float TApplication::GetSecondsSinceStart() {
    // The difference is kept in 32 bits, so it stays right when a 32-bit millisecond clock wraps:
    // a start at 4294967000 and a reading of 704 give 1000 ms, or 1 second.
    uint32_t elapsed = Lark::NowMs() - startTime;
    return static_cast<float>(static_cast<double>(elapsed) / 1000.0);
}

// Null without a profile manager or a current profile, so callers test the result. IsExpertMode
// then answers false and SetExpertMode does nothing.
std::shared_ptr<TGameProfile> TApplication::GetCurrentGameProfile() const {
    std::shared_ptr<TProfile> profile = profileManager ? profileManager->GetCurrentProfile() : nullptr;
    return profile ? profile->GetSelfAsGameProfile() : nullptr;
}

bool TApplication::IsExpertMode() {
    std::shared_ptr<TGameProfile> profile = GetCurrentGameProfile();
    return profile && profile->IsExpertMode();
}

void TApplication::SetExpertMode(bool expert) {
    if (std::shared_ptr<TGameProfile> profile = GetCurrentGameProfile()) profile->SetExpertMode(expert);
}

void TApplication::RateApp() {
    std::shared_ptr<TGameProfile> profile = GetCurrentGameProfile();
    if (!profile) return;
    // The main loop's platform query that would stop here always answers
    // false on this platform.
    profile->SetRateMyAppStage(2);
    // The profile came from profileManager, so the manager exists here. The new stage is saved
    // before the page is opened.
    profileManager->SaveCurrentProfile();
    Lark::ShellOpen(GetRateUrl());
}

void TApplication::SetScreenVisible(Lark::Widget* screen, bool visible) {
    if (!screen) return;
    // The pointer is compared with the stack's entries before it is used, so a screen that is not
    // on the stack is left alone.
    for (const std::shared_ptr<Lark::Widget>& stacked : GetScreens())
        if (stacked.get() == screen) {
            screen->SetVisible(visible);
            return;
        }
}

// The pattern must take two integers, level and stage: level 2 and stage 3 turn the first pattern
// below into Cutscene_02_03.xml. The file is opened only to learn whether it exists. An empty
// result means no cutscene, which is also the answer once one has been shown or in endless mode.
std::string TApplication::ExistingCutsceneFile(const char* pattern) {
    if (cutsceneShown || endlessMode) return std::string();
    std::string name = FormatToString(pattern, currentLevel, currentStage);
    FsHandle file = FsOpen(name.c_str());
    if (!file) return std::string();
    FsClose(file);
    return name;
}

std::string TApplication::GetCutsceneFile() {
    // Without a current game profile there is no cutscene.
    if (!GetCurrentGameProfile()) return std::string();
    return ExistingCutsceneFile("properties\\cutscene\\Cutscene_%02d_%02d.xml");
}

std::string TApplication::GetPostCutsceneFile() {
    return ExistingCutsceneFile("properties\\cutscene\\PostCutscene_%02d_%02d.xml");
}

// -------------------------------------------------- resources and loading

void TApplication::LoadResourceManifests() {
    // Each manifest is read only if the one before it loaded; the result of the last one is not
    // looked at.
    if (!LoadResourceManifest("properties/ResourceManifest.xml")) return;
    if (!LoadResourceManifest("properties/ResourceManifest_fonts.xml")) return;
    LoadResourceManifest("properties/ResourceManifest_platform_images.xml");
}

void TApplication::ShowFirstScreen() {
    if (!menuManager) return;
    if (IsQuickStartBuild())
        menuManager->ShowMenu(ID_MAIN);
    else
        menuManager->ShowDialog(ID_INTRO);
}

std::shared_ptr<Lark::Widget> TApplication::BeginLoading(bool firstLoad) {
    // Remembered for EndLoading, which does its one-time setup only after the first load.
    startupLoading = firstLoad;
    // Set before the menu manager is checked, so the load counts as running even when no dialog
    // can be shown.
    loading = true;
    if (!menuManager) return nullptr;
    menuManager->ShowDialog(ID_LOADING);
    std::shared_ptr<TMenuBase> dialog = menuManager->GetTopMenu();
    // Only a weak reference is kept, so this member does not hold a dialog that the menus have let
    // go; EndLoading then finds null and closes nothing.
    loadingDialog = dialog;
    return dialog;
}

void TApplication::EndLoading() {
    // The loading dialog closes, and nothing else: a screen the player went
    // on to meanwhile (which let the dialog go) or a dialog opened over it
    // stays.
    std::shared_ptr<TMenuBase> dialog = loadingDialog.lock();
    loadingDialog.reset();
    if (menuManager && dialog) menuManager->CloseDialog(dialog.get());
    loading = false;
    // Later loads stop here, so they neither set the cursors again nor restart the menu music.
    if (!startupLoading) return;
    if (std::shared_ptr<Lark::ICursorManager> cursors = Lark::GetCursorManager()) {
        Lark::ResourceManager* resources = Lark::SharedResourceManager.get();
        // Slot 0 gets the normal cursor and slot 1 the hand; without a resource manager both are
        // given null.
        cursors->SetCursorImage(0, resources ? resources->GetImagePtr(kGameCursorImage) : nullptr);
        cursors->SetCursorImage(1, resources ? resources->GetImagePtr(kHandCursorImage) : nullptr);
    }
    if (std::shared_ptr<Lark::MusicInterface> music = Lark::GetMusicInterface()) {
        // The set list is read first, so that the playlist named below is known when it is asked
        // for.
        music->ReadMusicDescription(kMusicSetList);
        music->PlayPlaylist(kMenuPlaylist);
    }
}

void TApplication::ListStartupResources(std::vector<std::string>& groups, std::vector<std::string>& atlases) {
    groups = {"Init", "TitleScreen", "TitleScreenLocalized"};
    // Each name serves both as a resource group and as an atlas, here and in the persistent list.
    atlases = groups;
}

void TApplication::ListPersistentResources(std::vector<std::string>& groups,
                                           std::vector<std::string>& atlases) {
    groups = {"Init",
              "TitleScreen",
              "TitleScreenLocalized",
              "CommonGame",
              "CommonGameLocalized",
              "CommonGameBackgrounds",
              "CharacterAnimationHighQuality",
              "CharacterAnimation",
              "CharacterAnimationFullVerion"};
    // The first three names repeat the start-up list, so those resources count as persistent too.
    atlases = groups;
}
