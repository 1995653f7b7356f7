// The game's application on the sample archives, headless on the fake
// clock, with a menu manager and a music interface that record what the
// application asks of them: the start-up order and the first screen, the
// loading protocol (the first loading sets the game's cursors and starts the
// menu music, a later one does not), close requests, the quit with the
// music's fade, and the state kept between screens. Beside it the rules that
// need no running application: the text-table files, the cutscene file
// names and the analytics key.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <condition_variable>
#include <mutex>
#include <tuple>
#include <vector>

#include "framework/app/CursorManager.h"
#include "framework/app/GameDescription.h"
#include "framework/app/InputManager.h"
#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "framework/audio/MusicInterface.h"
#include "framework/audio/SoundManager.h"
#include "framework/data/FileSystem.h"
#include "framework/data/PlayerProfile.h"
#include "framework/data/ProfileManager.h"
#include "framework/graphics/RecordingRenderer.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Command.h"
#include "framework/widgets/Widget.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/level/IGame.h"
#include "game/menus/MenuBase.h"
#include "game/menus/MenuManager.h"
#include "platform/Platform.h"
#include "common/GameRunEnvironment.h"
#include "common/GameFrames.h"
#include "common/SystemReset.h"

namespace fs = std::filesystem;

namespace {

using Calls = std::vector<std::string>;

// Writes each request to the log and then passes it to the real manager, so menus still open and
// close as in the game. The entry goes in before the base call, so a request made while another is
// being handled is logged after it: a dialog -4 that leads to a dialog 3 reads "dialog -4",
// "dialog 3".
class RecordingMenuManager : public TMenuManager {
public:
    explicit RecordingMenuManager(Calls& calls) : calls(calls) {}
    void ShowMenu(int id, Callback callback) override {
        calls.push_back("menu " + std::to_string(id));
        TMenuManager::ShowMenu(id, std::move(callback));
    }
    void ShowDialog(int id, Callback callback) override {
        calls.push_back("dialog " + std::to_string(id));
        TMenuManager::ShowDialog(id, std::move(callback));
    }
    void SetEscapeCloseEnabled(bool enabled) override {
        calls.push_back(std::string("escape ") + (enabled ? "on" : "off"));
        TMenuManager::SetEscapeCloseEnabled(enabled);
    }

private:
    // A reference, not a copy: when a test clears the application's list, it empties the same list
    // this manager writes to.
    Calls& calls;
};

// Logs the request and then lets the real interface act on it. Its list belongs to the fixture and
// is separate from the application's, so music can be checked without the menu entries in between.
class RecordingMusic : public Lark::AudiereMusicInterface {
public:
    explicit RecordingMusic(Calls& calls) : calls(calls) {}
    void ReadMusicDescription(const std::string& path) override {
        calls.push_back("music read " + path);
        AudiereMusicInterface::ReadMusicDescription(path);
    }
    void PlayPlaylist(const std::string& name) override {
        calls.push_back("music play " + name);
        AudiereMusicInterface::PlayPlaylist(name);
    }
    void StopPlaylistTrack(bool fade) override {
        // The fade is part of the text, so an expected "music stop with fade" fails if the music
        // is cut off at once.
        calls.push_back(std::string("music stop") + (fade ? " with fade" : ""));
        AudiereMusicInterface::StopPlaylistTrack(fade);
    }

private:
    Calls& calls;
};

// Sounds loaded off the main thread wait while the gate is shut: the
// background loading stays under way until the test lets it end.
class GatedSounds : public Lark::DSoundManager {
public:
    // The main thread must not wait here: it is the thread on which the test later calls Open, so
    // waiting would hang the run. A worker waits on the flag rather than on the signal alone, so
    // one that arrives after Open goes straight through. The lock is given up at the end of the
    // inner block, before the real load starts.
    bool LoadSound(int id, const std::string& path) override {
        if (std::this_thread::get_id() != mainThread) {
            std::unique_lock<std::mutex> hold(lock);
            opened.wait(hold, [this] { return open; });
        }
        return DSoundManager::LoadSound(id, path);
    }
    // Opening is for good, as nothing shuts the gate again. A second call changes nothing, which
    // lets both FinishLoading and TearDown call it in the same test.
    void Open() {
        std::lock_guard<std::mutex> hold(lock);
        open = true;
        opened.notify_all();
    }

private:
    // Taken when the object is made, so it has to be constructed on the test's main thread, as
    // SetUp does.
    const std::thread::id mainThread = std::this_thread::get_id();
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
};

class RecordingApp : public TApplication {
public:
    // Shared with the menu manager made below, so the application's own steps and its menu
    // requests stand in one list in the order they happened.
    Calls calls;

protected:
    // Puts the recording manager in the place of the game's own. The log entry comes before Start,
    // so whatever Start asks of the manager follows it in the list.
    std::shared_ptr<TMenuManager> MakeMenuManager() override {
        calls.push_back("menu manager");
        auto menus = std::make_shared<RecordingMenuManager>(calls);
        menus->Start(menus, GetSelf(), ID_NONE);
        return menus;
    }
    void LoadResourceManifests() override {
        calls.push_back("manifests");
        TApplication::LoadResourceManifests();
    }
};

class ApplicationTest : public ::testing::Test, protected testsupport::GameRunEnvironment {
protected:
    // The order matters: the run's environment first, then the recording and gated managers in the
    // system, and only then the application, so that whatever it asks of them while starting
    // already meets the test's versions. A fatal failure here skips the test's body, but TearDown
    // still runs.
    void SetUp() override {
        ASSERT_TRUE(EnterGameRun("lark_application_"));

        Lark::System* system = Lark::GetSystem();
        cursors = std::make_shared<Lark::WinCursorManager>();
        system->cursorManager = cursors;
        music = std::make_shared<RecordingMusic>(musicCalls);
        system->musicInterface = music;
        sounds = std::make_shared<GatedSounds>();
        system->soundManager = sounds;

        app = std::make_shared<RecordingApp>();
        ASSERT_TRUE(app->Initialize(app));
        system->application = app;
        app->PrepareData();
        app->Init();
        // The message box texts are streamed only if the check fails. On success they are not
        // collected here, so a later MessageTexts in the test still covers the start-up.
        ASSERT_FALSE(app->HasStartUpFailed()) << MessageTexts();
    }

    void TearDown() override {
        // One test turns this on; it is turned off again before the shutdown so that the setting
        // does not last beyond that test.
        description->askBeforeQuitting = false;
        // Some tests end with the first loading still held at the gate. It has to open before the
        // shutdown, or a worker would go on waiting inside LoadSound.
        sounds->Open();
        if (app) app->Shutdown();
        Lark::GetSystem()->cursorManager.reset();
        cursors.reset();
        music.reset();
        testsupport::ReleaseSystemManagers(app);
        // The fixture's reference keeps the gate's mutex and condition alive while the system's
        // managers are released, so it is dropped after them.
        sounds.reset();
        LeaveGameRun();
    }

    // The fake clock moves only when told to, so it is advanced before the frame time is computed;
    // otherwise the frame would see no time pass. Three calls make 48 ms.
    void Frame() {
        Platform::Headless::AdvanceClock(16);
        app->ComputeFrameTime();
        app->DrawFrame();
    }

    // Lets the loading under way end and its bar close.
    void FinishLoading() {
        // The gate opens first, because waiting for the loads while a worker stands at it would
        // not end. The frames come after the wait, since it is in the application's own frames
        // that it takes up the finished loading and closes the dialog.
        sounds->Open();
        testsupport::LetBackgroundLoadsFinish();
        Frame();
        Frame();
    }

    // Each box adds its text and a line feed, so an empty result means that no box was shown, not
    // even one without text.
    std::string MessageTexts() {
        std::string all;
        for (const auto& m : Platform::Headless::TakeMessageBoxes()) all += m.text + "\n";
        return all;
    }

    // The tests compare images by address, so this gives the manager's own pointer. It can be
    // null, which callers rule out before they rely on a match.
    Lark::Image* ImageNamed(const char* id) { return Lark::SharedResourceManager->GetImagePtr(id); }

    std::shared_ptr<Lark::WinCursorManager> cursors;
    // Declared before the music interface, which holds a reference to it: members are destroyed in
    // reverse order, so the list outlives its writer.
    Calls musicCalls;
    std::shared_ptr<RecordingMusic> music;
    std::shared_ptr<GatedSounds> sounds;
    std::shared_ptr<RecordingApp> app;
};

TEST_F(ApplicationTest, StartsWithItsManagersThenTheDataThenTheIntro) {
    // All of these entries were made during SetUp. They are checked before the first frame, which
    // would add the loading dialog's.
    EXPECT_EQ(app->calls, (Calls{"menu manager", "menu -1", "escape off", "manifests", "dialog 14"}));
    EXPECT_NE(app->GetCommandManager(), nullptr);
    EXPECT_NE(app->GetMenuManager(), nullptr);
    EXPECT_EQ(app->GetSelf(), app);
    // The intro, built from its layout file.
    std::shared_ptr<TMenuBase> intro = app->GetMenuManager()->GetTopMenu();
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->GetPropertiesPath(), "properties/menu/MenuIntro.xml");
    Frame();
    FinishLoading();
    EXPECT_EQ(app->GetTopScreen(), intro);
    EXPECT_NE(intro->GetButton("SkipButton"), nullptr);
    // Covers the start-up and the first loading together, as no texts were collected in between.
    EXPECT_EQ(MessageTexts(), "");
}

TEST_F(ApplicationTest, TheFirstLoadingSetsTheCursorsAndStartsTheMenuMusicALaterOneDoesNot) {
    // Drops the start-up entries, so that the exact lists below hold only what the loading asks
    // for.
    app->calls.clear();
    // The intro's common group starts the first background loading; the
    // frame draws the loading screen's panel.
    recorder->ClearRecords();
    Frame();
    bool panel = false;
    // A call counts only if it has an image. Without that condition, a call with no image would
    // match a panel that was not loaded, null against null.
    for (const Lark::RecordedCall& call : recorder->calls)
        panel = panel || (call.image && call.image == ImageNamed("IMAGE_MENU_PANEL"));
    EXPECT_TRUE(panel);
    EXPECT_EQ(app->calls, Calls{"dialog 15"});
    EXPECT_TRUE(app->IsLoading());
    EXPECT_TRUE(app->IsStartupLoading());
    std::shared_ptr<Lark::Widget> bar = app->GetMenuManager()->GetTopMenu();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar, app->GetLoadingScreen());
    // The loading screen stands over the intro and hides it.
    ASSERT_EQ(app->GetScreenCount(), 2);
    EXPECT_EQ(app->GetTopScreen(), bar);
    EXPECT_FALSE(app->GetScreens()[0]->IsVisible());
    // With the gate shut the loading cannot have ended, so this shows that the cursors and the
    // music wait for its end and are not set when it begins.
    EXPECT_EQ(cursors->GetCursorImage(0), nullptr);
    EXPECT_EQ(musicCalls, Calls());
    FinishLoading();
    EXPECT_FALSE(app->IsLoading());
    // Dialog 15 opened the loading screen and dialog -2 closed it, which leaves the intro as the
    // only screen and visible again.
    EXPECT_EQ(app->calls, (Calls{"dialog 15", "dialog -2"}));
    EXPECT_EQ(app->GetScreenCount(), 1);
    EXPECT_EQ(app->GetMenuManager()->GetTopMenu()->GetPropertiesPath(), "properties/menu/MenuIntro.xml");
    EXPECT_TRUE(app->GetTopScreen()->IsVisible());
    ASSERT_NE(ImageNamed(TApplication::kGameCursorImage), nullptr);
    EXPECT_EQ(cursors->GetCursorImage(0), ImageNamed(TApplication::kGameCursorImage));
    EXPECT_EQ(cursors->GetCursorImage(1), ImageNamed(TApplication::kHandCursorImage));
    EXPECT_EQ(musicCalls, (Calls{"music read properties\\MusicSetList.xml", "music play Menu"}));
    EXPECT_EQ(MessageTexts(), "");

    // A second loading only opens and closes its bar.
    cursors->SetCursorImage(0, nullptr);
    // Both cursors are emptied so that setting them again would show. Had they kept the first
    // loading's images, a repeat could not be told from no change.
    cursors->SetCursorImage(1, nullptr);
    app->calls.clear();
    musicCalls.clear();
    ASSERT_NE(app->BeginLoading(false), nullptr);
    Frame();
    EXPECT_EQ(app->GetScreenCount(), 2);
    app->EndLoading();
    Frame();
    EXPECT_EQ(app->calls, (Calls{"dialog 15", "dialog -2"}));
    EXPECT_EQ(app->GetScreenCount(), 1);
    EXPECT_EQ(cursors->GetCursorImage(0), nullptr);
    EXPECT_EQ(cursors->GetCursorImage(1), nullptr);
    EXPECT_EQ(musicCalls, Calls());
}

TEST_F(ApplicationTest, TheEndOfALoadingClosesTheLoadingDialogOnly) {
    // The ids run from the bottom of the stack to its top, as the three-entry list further down
    // shows.
    auto ids = [this] {
        std::vector<int> stack;
        for (const MenuStackEntry& entry : app->GetMenuManager()->GetStack()) stack.push_back(entry.id);
        return stack;
    };
    // The first loading runs under its dialog over the intro; the player
    // moves on meanwhile, which closes both.
    Frame();
    ASSERT_TRUE(app->IsLoading());
    // The loading dialog is gone before its loading ends. The end must then close nothing: taking
    // away the top entry instead would remove the credits and leave the list empty.
    app->GetMenuManager()->ShowMenu(ID_CREDITS);
    FinishLoading();
    EXPECT_FALSE(app->IsLoading());
    EXPECT_EQ(ids(), std::vector<int>{ID_CREDITS});
    EXPECT_EQ(app->GetTopScreen(), app->GetMenuManager()->GetTopMenu());

    // A dialog opened over the loading dialog stays when the loading ends.
    ASSERT_NE(app->BeginLoading(false), nullptr);
    // Puts the loading dialog in the middle of the stack. Its end has to take out that entry and
    // not the top one: credits, loading, exit becomes credits, exit.
    app->GetMenuManager()->ShowDialog(ID_EXIT_DIALOG);
    ASSERT_EQ(ids(), (std::vector<int>{ID_CREDITS, ID_LOADING, ID_EXIT_DIALOG}));
    app->EndLoading();
    Frame();
    EXPECT_EQ(ids(), (std::vector<int>{ID_CREDITS, ID_EXIT_DIALOG}));
    EXPECT_EQ(app->GetTopScreen(), app->GetMenuManager()->GetTopMenu());
}

TEST_F(ApplicationTest, ACloseRequestQuitsAtOnceEvenWhileLoading) {
    // The first loading is under way.
    Frame();
    ASSERT_TRUE(app->IsLoading());
    // Removes whatever was logged before, so the list below holds only what the close request
    // causes. No frame is drawn between the request and the checks, so the quit is decided within
    // the call.
    musicCalls.clear();
    app->OnCloseRequest();
    EXPECT_TRUE(app->IsQuitting());
    // The music fades out as the program quits.
    EXPECT_EQ(musicCalls, Calls{"music stop with fade"});
}

TEST_F(ApplicationTest, AGameThatAsksBeforeQuittingIgnoresCloseRequestsWhileLoading) {
    description->askBeforeQuitting = true;
    Frame();
    ASSERT_TRUE(app->IsLoading());
    app->calls.clear();
    app->OnCloseRequest();
    EXPECT_FALSE(app->IsQuitting());
    EXPECT_EQ(app->calls, Calls());
    FinishLoading();
    // The loading's end has just logged its closing dialog; without this the list below would
    // begin with that entry.
    app->calls.clear();
    // The menu manager's close id is the same request.
    app->GetMenuManager()->ShowDialog(ID_CLOSE);
    EXPECT_FALSE(app->IsQuitting());
    // The close id goes through ShowDialog and is logged as -4; the application answers it by
    // opening dialog 3. It is not quitting yet, as the player has still to answer.
    EXPECT_EQ(app->calls, (Calls{"dialog -4", "dialog 3"}));
}

TEST_F(ApplicationTest, TheStateBetweenScreensStartsEmptyAndUpdatesRunTheCommands) {
    EXPECT_EQ(app->GetCurrentLevel(), 0);
    EXPECT_EQ(app->GetCurrentStage(), 0);
    EXPECT_EQ(app->GetCurrentGameId(), 0);
    EXPECT_FALSE(app->IsGameStarted() || app->IsEndlessMode() || app->IsCutsceneShown());
    EXPECT_FALSE(app->IsExpertMode());
    EXPECT_EQ(app->GetCurrentGame(), nullptr);
    app->SetCurrentLevel(4);
    app->SetCurrentStage(2);
    app->SetCurrentGameId(TApplication::kMedvaleGameId);
    app->SetEndlessMode(true);
    EXPECT_EQ(app->GetCurrentLevel(), 4);
    EXPECT_EQ(app->GetCurrentStage(), 2);
    EXPECT_EQ(app->GetCurrentGameId(), 0x10001);
    EXPECT_TRUE(app->IsEndlessMode());
    EXPECT_EQ(app->GetDefaultGameId(), 0x10001);
    EXPECT_EQ(app->GetMaxProfileNameLength(), 11);
    EXPECT_FALSE(app->AllowsSpacesInProfileNames());
    EXPECT_EQ(app->GetProductName(), "Medvale Brisko");
    EXPECT_EQ(app->GetCompanyName(), "Ossimbra");

    // The application's commands run after the screens, every frame.
    int runs = 0;
    // The three frames pass 48 ms in all, yet the count is one: the command runs in one of them
    // and is not repeated in the others.
    app->GetCommandManager()->AddCommand([&runs] { ++runs; }, 0.0f, 0.01f);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(runs, 1);

    // No frame is drawn after the clock moves, so the value comes from the clock itself and not
    // from summed frame times: 1500 ms more must read as 1.5 s. The small tolerance allows for
    // float rounding.
    const float before = app->GetSecondsSinceStart();
    Platform::Headless::AdvanceClock(1500);
    EXPECT_NEAR(app->GetSecondsSinceStart() - before, 1.5f, 1e-4f);
}

// Keeps the order of the two notices, so a test can check which came first as well as that both
// came.
class CountingGame : public IGame {
public:
    void OnFocusLost() override { calls.push_back("focus lost"); }
    void OnInputResumed() override { calls.push_back("input resumed"); }
    Calls calls;
};

TEST_F(ApplicationTest, TheRunningGameHearsWhenTheWindowLosesTheFocus) {
    auto game = std::make_shared<CountingGame>();
    app->SetCurrentGame(game);
    EXPECT_EQ(app->GetCurrentGame(), game);
    app->SetActive(false);
    // The game's input is resumed before it hears of the lost focus. Getting the focus back adds
    // no entry, so the count checked next stays at two.
    EXPECT_EQ(game->calls, (Calls{"input resumed", "focus lost"}));
    app->SetActive(true);
    EXPECT_EQ(game->calls.size(), 2u);
    // The link is weak: a game that is gone is no longer current.
    game.reset();
    EXPECT_EQ(app->GetCurrentGame(), nullptr);
    // With no game left there is nobody to tell; the call only has to return.
    app->SetActive(false);
}

TEST_F(ApplicationTest, TheSampleTablesGiveNoLinksAndNoAnalyticsKey) {
    EXPECT_EQ(app->GetMoreGamesUrl(), "");
    EXPECT_EQ(app->GetExtrasUrl(), "");
    EXPECT_EQ(app->GetRateUrl(), "");
    std::wstring placeholder;
    // The sample table does have an entry under this key, whose text is the key's own name. The
    // lookup succeeds, and it is GetAnalyticsKey that turns that text into an empty key.
    ASSERT_TRUE(app->GetString("FLURRY_KEY", placeholder));
    EXPECT_EQ(placeholder, L"FLURRY_KEY");
    EXPECT_EQ(app->GetAnalyticsKey(), "");
    // A text set at run time replaces the table's and is used by the next call, so the key is not
    // kept from the earlier one.
    app->SetString("FLURRY_KEY", L"K3Y9");
    EXPECT_EQ(app->GetAnalyticsKey(), "K3Y9");
    app->SetString("URL_EXTRAS", L"https://example.org/extras");
    EXPECT_EQ(app->GetExtrasUrl(), "https://example.org/extras");
}

TEST_F(ApplicationTest, CutsceneFilesAreNamedForTheLevelAndStageWhenTheyExist) {
    const fs::path data = folder / "data";
    fs::create_directories(data / "properties" / "cutscene");
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the folder is mounted as an archive.
    std::ofstream(data / "properties" / "cutscene" / "Cutscene_02_03.xml") << "<scene/>";
    std::ofstream(data / "properties" / "cutscene" / "PostCutscene_02_03.xml") << "<scene/>";
    ASSERT_EQ(MountArchive(data.c_str(), nullptr, false), 1);
    // Level and stage are written with two digits each: 2 and 3 give 02_03.
    app->SetCurrentLevel(2);
    app->SetCurrentStage(3);
    EXPECT_EQ(app->GetPostCutsceneFile(), "properties\\cutscene\\PostCutscene_02_03.xml");
    // Without a current game profile there is no cutscene before the stage.
    EXPECT_EQ(app->GetCutsceneFile(), "");
    app->SetCutsceneShown(true);
    // A cutscene already shown and the endless mode each suppress the name on their own, though
    // the file exists. Each is switched back before the next check, so the last one, stage 4, is
    // empty only because there is no 02_04 file.
    EXPECT_EQ(app->GetPostCutsceneFile(), "");
    app->SetCutsceneShown(false);
    app->SetEndlessMode(true);
    EXPECT_EQ(app->GetPostCutsceneFile(), "");
    app->SetEndlessMode(false);
    app->SetCurrentStage(4);
    EXPECT_EQ(app->GetPostCutsceneFile(), "");
}

TEST(TextTables, CandidateFilesInTheirOrder) {
    TGameDescription* game = BuildGameDescription();
    using Paths = std::vector<std::pair<std::string, bool>>;
    // The order is part of the rule: a table's copy in the localised folder comes before the one
    // outside it, and a language variant directly after its plain file. Here only the Url table
    // has variants.
    EXPECT_EQ(TApplication::TextTablePaths(*game, "de"),
              (Paths{{"properties/localized/Text.xml", true},
                     {"Text.xml", true},
                     {"properties/localized/TextPlatformSpecific.xml", false},
                     {"TextPlatformSpecific.xml", false},
                     {"properties/localized/Url.xml", false},
                     {"properties/localized/Url_de.xml", false},
                     {"Url.xml", false},
                     {"Url_de.xml", false}}));
    // Without a language no variant is tried.
    Paths none = TApplication::TextTablePaths(*game, "");
    EXPECT_EQ(none.size(), 6u);
    // The search for an underscore starts at "Url". In a path without that word the start is npos
    // and nothing is found, so only the Url paths are really tested. The two _de entries are what
    // brings eight down to six.
    for (const auto& [path, report] : none) EXPECT_EQ(path.find('_', path.find("Url")), std::string::npos) << path;

    TGameDescription other;
    // The folder is given with a backslash, and the expected paths have forward slashes, so the
    // separators are converted on the way.
    other.localisedTextFolder = "properties\\localized";
    AddTextTable(&other, "Text", 2);
    EXPECT_EQ(TApplication::TextTablePaths(other, "fr"),
              (Paths{{"properties/localized/Text.xml", true}, {"properties/localized/Text_fr.xml", true}}));
    // With neither folder nor language one candidate is left, the plain file name.
    other.localisedTextFolder.clear();
    EXPECT_EQ(TApplication::TextTablePaths(other, ""), (Paths{{"Text.xml", true}}));
}

TEST(GameDescription, NamesTheGameItsTablesAndItsModes) {
    TGameDescription* game = BuildGameDescription();
    EXPECT_EQ(FindGameDescription("Medvale Brisko"), game);
    // The name has to match in case as well.
    EXPECT_EQ(FindGameDescription("medvale brisko"), nullptr);
    EXPECT_EQ(game->keyPrefix, 1);
    EXPECT_EQ(game->dataFolder, "data/medvale");
    EXPECT_STREQ(game->iconPath, "../Games/data/medvale/Icon/Icon.ico");
    const std::tuple<int, const char*, const char*, int> modes[] = {
        {0x10001, "ID_MEDVALE_GAME", "", 3},
        {0x10000, "ID_CLINIC_GAME", "", 2},
        {0x10002, "ID_BUY_DIALOG", "properties/menu/MenuBuyDialog.xml", 0},
        {0x10003, "ID_SAVE_FAILED_DIALOG", "properties/menu/MenuSaveFailedDialog.xml", 2},
        {0x10004, "ID_DELETE_FAILED_DIALOG", "properties/menu/MenuDeleteFailedDialog.xml", 2},
    };
    // Fatal, because the loop below uses the same index for both lists.
    ASSERT_EQ(game->gameModes.size(), std::size(modes));
    for (size_t i = 0; i < std::size(modes); ++i) {
        const GameModeEntry& mode = game->gameModes[i];
        // The expected texts are turned into std::string so that they are compared by content; two
        // char pointers would be compared by address.
        EXPECT_EQ(std::tie(mode.id, mode.name, mode.propertiesPath, mode.flags),
                  std::make_tuple(std::get<0>(modes[i]), std::string(std::get<1>(modes[i])),
                                  std::string(std::get<2>(modes[i])), std::get<3>(modes[i])));
    }
}

TEST(AnalyticsKey, ThePlaceholderStandsForNoKey) {
    // The whole text has to match a placeholder. One letter fewer, as in "FLURRY_KE", or one more
    // in front, as in "XFLURRY_KEY", makes it an ordinary key that is returned unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"FLURRY_KEY", ""},       {"FLURRY_KEY_PLACEHOLDER", ""}, {"", ""},
        {"FLURRY_KE", "FLURRY_KE"}, {"XFLURRY_KEY", "XFLURRY_KEY"}, {"Q4172V8B3KEY", "Q4172V8B3KEY"},
    };
    for (const auto& [text, key] : cases) EXPECT_EQ(TApplication::AnalyticsKeyFrom(text), key) << text;
}

}  // namespace

namespace {

TEST_F(ApplicationTest, ExpertModeCutscenesAndRatingGoThroughTheCurrentGameProfile) {
    std::shared_ptr<Lark::ProfileManager> storage = Lark::GetSystem()->profileManager;
    Lark::ProfileServices services;
    // The profile code is given the system's own storage, so what the game saves can be read back
    // through the same object further down.
    services.profileManager = [storage] { return storage; };
    Lark::SetProfileServices(services);
    std::shared_ptr<TProfileManager> profiles = app->GetProfileManager();
    ASSERT_TRUE(profiles);
    ASSERT_TRUE(app->GetTrophyManager());
    // Without a profile the expert flag is off and stays so.
    app->SetExpertMode(true);
    // Setting the flag has no effect without a profile and raises no error, and the value is not
    // remembered for a profile created later.
    EXPECT_FALSE(app->IsExpertMode());
    app->RateApp();
    EXPECT_TRUE(Platform::Headless::TakeOpenedUrls().empty());

    ASSERT_TRUE(profiles->CreateNamedProfile(L"Ada"));
    // Creating the profile also makes it the current one; the expert flag and the cutscene before
    // the stage depend on that.
    ASSERT_TRUE(app->GetCurrentGameProfile());
    app->SetExpertMode(true);
    EXPECT_TRUE(app->IsExpertMode());
    app->SetExpertMode(false);
    EXPECT_FALSE(app->IsExpertMode());

    const fs::path data = folder / "data";
    fs::create_directories(data / "properties" / "cutscene");
    std::ofstream(data / "properties" / "cutscene" / "Cutscene_02_03.xml") << "<scene/>";
    ASSERT_EQ(MountArchive(data.c_str(), nullptr, false), 1);
    app->SetCurrentLevel(2);
    app->SetCurrentStage(3);
    // With a profile the file is found; the test without one gets an empty name for the same level
    // and stage.
    EXPECT_EQ(app->GetCutsceneFile(), "properties\\cutscene\\Cutscene_02_03.xml");
    app->SetEndlessMode(true);
    EXPECT_EQ(app->GetCutsceneFile(), "");
    app->SetEndlessMode(false);

    // Rating: the stage is kept in the profile, saved, and the link opened.
    app->SetString("URL_RATE_MY_APP", L"https://example.org/rate");
    app->RateApp();
    EXPECT_EQ(Platform::Headless::TakeOpenedUrls(), std::vector<std::string>{"https://example.org/rate"});
    std::shared_ptr<Lark::PlayerProfile> stored;
    // Read from the stored file and not from the live profile, so this passes only if RateApp
    // saved its change.
    ASSERT_TRUE(storage->ReadProfileFile(stored, "Profile_01"));
    EXPECT_EQ(stored->GetVars().at("1.RateMyAppStage"), L"2");

    profiles->Release();
    // The services hold a shared pointer to the storage through the lambda. Resetting them lets it
    // go, after the profiles were released with the services still in place.
    Lark::SetProfileServices({});
}

}  // namespace
