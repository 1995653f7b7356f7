// The whole program run in the test process, headless on the fake clock,
// through the System as the program entry runs it: the game's application
// shows the intro, the first background loading puts up its loading screen
// and at its end sets the game's cursors and starts the menu music; a close
// request then ends the run cleanly with the settings kept.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/app/CursorManager.h"
#include "framework/app/GameDescription.h"
#include "framework/app/System.h"
#include "framework/audio/MusicInterface.h"
#include "framework/resources/ResourceManager.h"
#include "framework/widgets/Widget.h"
#include "game/app/TApplication.h"
#include "game/menus/MenuBase.h"
#include "game/menus/MenuManager.h"
#include "platform/Platform.h"
#include "common/GameFrames.h"

namespace fs = std::filesystem;

namespace {

struct RunRecord {
    std::vector<std::string> calls;
    bool introShown = false;
    bool loadingOverIntro = false;
    bool cursorsSet = false;
    std::string playlistAtQuit;
    int frames = 0;
};
RunRecord g_run;

class RunMenuManager : public TMenuManager {
public:
    using TMenuManager::TMenuManager;
    void ShowDialog(int id, Callback callback) override {
        g_run.calls.push_back("dialog " + std::to_string(id));
        TMenuManager::ShowDialog(id, std::move(callback));
    }
};

// The game's application with a recording menu manager; a player who
// closes the window a few frames after the first loading.
class RunApp : public TApplication {
public:
    std::shared_ptr<Lark::Widget> BeginLoading(bool firstLoad) override {
        g_run.calls.push_back(firstLoad ? "begin first loading" : "begin loading");
        return TApplication::BeginLoading(firstLoad);
    }
    void EndLoading() override {
        TApplication::EndLoading();
        g_run.calls.push_back("end loading");
        Lark::ResourceManager* resources = Lark::SharedResourceManager.get();
        std::shared_ptr<Lark::ICursorManager> cursors = Lark::GetCursorManager();
        g_run.cursorsSet = resources && cursors &&
                           cursors->GetCursorImage(0) == resources->GetImagePtr(kGameCursorImage) &&
                           cursors->GetCursorImage(1) == resources->GetImagePtr(kHandCursorImage) &&
                           cursors->GetCursorImage(0) != nullptr;
        endedAt = g_run.frames;
    }
    void Update(float seconds) override {
        TApplication::Update(seconds);
        ++g_run.frames;
        const auto& screens = GetScreens();
        auto first = screens.empty() ? nullptr : std::dynamic_pointer_cast<TMenuBase>(screens.front());
        if (first && first->GetPropertiesPath() == "properties/menu/MenuIntro.xml") {
            g_run.introShown = true;
            // The loading screen hides the intro while it stands over it.
            if (screens.size() == 2 && screens.back() == GetLoadingScreen() && !screens.front()->IsVisible())
                g_run.loadingOverIntro = true;
        }
        // The player closes the window a moment after the loading, or gives
        // up on a run that never ends its loading.
        if ((endedAt >= 0 && g_run.frames == endedAt + 10) || g_run.frames == 20000) {
            g_run.calls.push_back("close");
            CloseRequested();
        }
        Platform::Headless::AdvanceClock(16);
        // The frames count the game's time: a load started in this one
        // finishes (in wall time) before the next.
        testsupport::LetBackgroundLoadsFinish();
    }
    void RequestQuit() override {
        if (std::shared_ptr<Lark::MusicInterface> music = Lark::GetMusicInterface())
            if (g_run.playlistAtQuit.empty()) g_run.playlistAtQuit = music->GetCurrentPlaylist().name;
        TApplication::RequestQuit();
    }

protected:
    std::shared_ptr<TMenuManager> MakeMenuManager() override {
        auto menus = std::make_shared<RunMenuManager>();
        menus->Start(menus, GetSelf(), ID_NONE);
        return menus;
    }

private:
    int endedAt = -1;
};

std::shared_ptr<Lark::IApplication> MakeRunApp() {
    auto app = std::make_shared<RunApp>();
    if (!app->Initialize(app)) return nullptr;
    return app;
}

TEST(GameRunTest, ShowsTheIntroLoadsInTheBackgroundAndQuitsCleanly) {
    Platform::SetBackend(Platform::Backend::Headless);
    Platform::Headless::TakeMessageBoxes();
    const fs::path previous = fs::current_path();
    const fs::path xdg = fs::temp_directory_path() / ("lark_game_run_" + std::to_string(::getpid()));
    fs::remove_all(xdg);
    fs::create_directories(xdg);
    Platform::SetEnv("XDG_DATA_HOME", xdg.string());
    g_run = RunRecord();
    ASSERT_NE(SelectCurrentGameDescription("Medvale Brisko"), nullptr);
    SetApplicationFactory(&MakeRunApp);

    // The program's path puts the working folder beside the sample archives.
    std::string program = (fs::path(LARK_TEST_BIN_DIR) / "tests_game").string();
    std::string headless = "-platform=headless";
    char* argv[] = {program.data(), headless.data(), nullptr};
    const int code = Lark::RunSystem(2, argv, 1);

    SetApplicationFactory(&CreateApplication);
    fs::current_path(previous);
    Platform::UnsetEnv("XDG_DATA_HOME");

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(g_run.introShown);
    EXPECT_TRUE(g_run.loadingOverIntro);
    EXPECT_EQ(g_run.calls, (std::vector<std::string>{"dialog 14", "begin first loading", "dialog 15", "dialog -2",
                                                     "end loading", "close"}));
    EXPECT_TRUE(g_run.cursorsSet);
    EXPECT_EQ(g_run.playlistAtQuit, "Menu");
    EXPECT_TRUE(Platform::Headless::TakeMessageBoxes().empty());
    std::ifstream settings(xdg / "Ossimbra" / "Medvale Brisko" / "globalcfg.xml");
    std::stringstream text;
    text << settings.rdbuf();
    EXPECT_NE(text.str().find("<first>1.InProgress</first>\n\t\t\t<second>0</second>"), std::string::npos);
    EXPECT_EQ(Lark::GetApplication(), nullptr);
    EXPECT_EQ(Lark::AppInstance, nullptr);
    std::error_code ec;
    fs::remove_all(xdg, ec);
}

}  // namespace
