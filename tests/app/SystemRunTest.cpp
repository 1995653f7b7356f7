// The whole run through the System: start-up order, the main loop running
// frames on the headless clock until the screen stack empties, shutdown and
// the settings left in the user data folder.

#include <gtest/gtest.h>
#include <physfs.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "framework/app/GameDescription.h"
#include "framework/app/IMainLoop.h"
#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "framework/data/FileSystem.h"
#include "framework/data/StringUtils.h"
#include "framework/widgets/Widget.h"
#include "platform/Platform.h"
#include "common/WallTime.h"

namespace fs = std::filesystem;

namespace {

struct RunLog {
    bool parse = true;
    int frames = 0;
    int inits = 0;
    bool screenShown = false;
    std::wstring title;
    // Groups the application holds and starts loading behind its first
    // screen, and what its first drawn frame found of them.
    std::vector<std::string> behindFirstScreen;
    int framesDrawn = 0;
    bool loadedBeforeFirstFrame = false;
    bool loadedAfterFirstFrame = false;
};
RunLog g_log;

// Pops itself after a few updates: the program then ends.
class ShortScreen : public Lark::Widget {
public:
    explicit ShortScreen(Lark::ScreenManager* screens) : screens(screens) {}
    void UpdateElapsed(float seconds) override {
        Lark::Widget::UpdateElapsed(seconds);
        if (++g_log.frames == 5) screens->PopScreen();
        Platform::Headless::AdvanceClock(16);
    }

private:
    Lark::ScreenManager* screens;
};

class RunApp : public Lark::LarkAppBase {
public:
    RunApp() {
        SetCompanyName("Ossimbra Tests");
        SetProductName("System Run");
    }
    bool ParseArguments(int argc, char** argv) override {
        LarkAppBase::ParseArguments(argc, argv);
        return g_log.parse;
    }
    void Init() override {
        ++g_log.inits;
        LarkAppBase::Init();
    }
    void LoadPropertyFiles() override { LoadProperties("properties/localized/Text.xml", true); }
    void LoadResourceManifests() override { LoadResourceManifest("properties/ResourceManifest.xml"); }
    void ShowFirstScreen() override {
        g_log.screenShown = true;
        g_log.title = GetWindowTitle();
        AddScreen(std::make_shared<ShortScreen>(this), true);
        if (g_log.behindFirstScreen.empty()) return;
        Lark::StartResourceLoader();
        // Time the loads would take to end here were they not held: they
        // must not have ended before the first frame.
        testsupport::WaitUntil(std::chrono::seconds(1), [this] { return Loaded(); }, std::chrono::milliseconds(1));
    }
    void DrawFrame() override {
        const bool first = g_log.framesDrawn++ == 0;
        if (first && !g_log.behindFirstScreen.empty()) g_log.loadedBeforeFirstFrame = Loaded();
        LarkAppBase::DrawFrame();
        if (!first || g_log.behindFirstScreen.empty()) return;
        // A background load is waited out in wall time, under a bound only a
        // load that never starts reaches.
        testsupport::WaitUntil(std::chrono::seconds(120), [this] { return Loaded(); }, std::chrono::milliseconds(1));
        g_log.loadedAfterFirstFrame = Loaded();
    }
    bool Loaded() {
        for (const std::string& group : g_log.behindFirstScreen)
            if (!Lark::SharedResourceManager->GetResGroup(group)->IsLoaded()) return false;
        return true;
    }
    std::string GetGamesFolderName() override { return "Games"; }
    void ReadTitle(std::wstring& title) override { title = GetText("COMMON_TITLE"); }
    std::string GetAtlasTextureFolder() override { return "properties/atlases/textures"; }
    std::string GetAtlasFolder() override { return "properties/atlases"; }
    std::shared_ptr<Lark::Widget> BeginLoading(bool) override { return nullptr; }
    void EndLoading() override {}
    void ListStartupResources(std::vector<std::string>& g, std::vector<std::string>& a) override {
        g = {"Init"};
        a.clear();
    }
    void ListPersistentResources(std::vector<std::string>& g, std::vector<std::string>& a) override {
        g = g_log.behindFirstScreen;
        a.clear();
    }
};

std::shared_ptr<Lark::IApplication> MakeRunApp() { return std::make_shared<RunApp>(); }
std::shared_ptr<Lark::IApplication> MakeNothing() { return nullptr; }

class SystemRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::SetBackend(Platform::Backend::Headless);
        previous = fs::current_path();
        xdg = fs::temp_directory_path() / ("lark_run_" + std::to_string(::getpid()));
        fs::remove_all(xdg);
        fs::create_directories(xdg);
        Platform::SetEnv("XDG_DATA_HOME", xdg.string());
        g_log = RunLog();
        Platform::Headless::TakeMessageBoxes();
    }
    void TearDown() override {
        SetApplicationFactory(nullptr);
        fs::current_path(previous);
        Platform::UnsetEnv("XDG_DATA_HOME");
        std::error_code ec;
        fs::remove_all(xdg, ec);
    }
    int Run(std::vector<std::string> args = {}) {
        // The program path decides the working folder: the test program's
        // own folder, where the sample archives lie.
        program = (fs::path(LARK_TEST_BIN_DIR) / "tests_app").string();
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return Lark::RunSystem(static_cast<int>(args.size()), argv.data(), 1);
    }
    std::string Settings() {
        std::ifstream in(xdg / "Ossimbra Tests" / "System Run" / "globalcfg.xml");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path previous;
    fs::path xdg;
    std::string program;
};

TEST_F(SystemRunTest, RunsFramesUntilTheLastScreenIsGoneAndKeepsTheSettings) {
    SetApplicationFactory(&MakeRunApp);
    EXPECT_EQ(Run({"-null_renderer"}), 0);
    EXPECT_EQ(g_log.inits, 1);
    EXPECT_TRUE(g_log.screenShown);
    EXPECT_EQ(g_log.title, L"Medvale Brisko");
    EXPECT_GE(g_log.frames, 5);
    EXPECT_EQ(fs::current_path(), fs::path(LARK_TEST_BIN_DIR));
    std::string settings = Settings();
    EXPECT_NE(settings.find("<first>1.InProgress</first>\n\t\t\t<second>0</second>"), std::string::npos)
        << settings;
    EXPECT_NE(settings.find("<first>1.ScreenMode</first>"), std::string::npos);
    // Everything was released in shutdown.
    EXPECT_EQ(Lark::GetApplication(), nullptr);
    EXPECT_EQ(Lark::GetMainLoop(), nullptr);
    EXPECT_EQ(Lark::GetRenderer(), nullptr);
    EXPECT_EQ(Lark::GetProfileManager(), nullptr);
    EXPECT_EQ(Lark::AppInstance, nullptr);
    EXPECT_FALSE(PHYSFS_isInit());
    EXPECT_TRUE(Platform::Headless::TakeMessageBoxes().empty());
}

TEST_F(SystemRunTest, LoadsStartedBehindTheFirstScreenWaitUntilItsFirstFrameIsDrawn) {
    SetApplicationFactory(&MakeRunApp);
    g_log.behindFirstScreen = {"CommonGame"};
    EXPECT_EQ(Run({"-null_renderer"}), 0);
    EXPECT_TRUE(g_log.screenShown);
    EXPECT_FALSE(g_log.loadedBeforeFirstFrame);
    EXPECT_TRUE(g_log.loadedAfterFirstFrame);
    EXPECT_TRUE(Platform::Headless::TakeMessageBoxes().empty());
}

TEST_F(SystemRunTest, RefusedArgumentsEndWithoutAWindowAndWithoutApplicationSettings) {
    SetApplicationFactory(&MakeRunApp);
    g_log.parse = false;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(g_log.inits, 0);
    // The application never read its settings, so it writes none.
    EXPECT_EQ(Settings().find("InProgress"), std::string::npos);
    EXPECT_EQ(Lark::GetApplication(), nullptr);
    EXPECT_EQ(Lark::GetMainLoop(), nullptr);
}

TEST_F(SystemRunTest, NoApplicationGivesMinusOne) {
    SetApplicationFactory(&MakeNothing);
    EXPECT_EQ(Run(), -1);
    // The managers made so far stay until the process ends.
    EXPECT_NE(Lark::GetMainLoop(), nullptr);
    Lark::System* system = Lark::GetSystem();
    system->Shutdown();
    if (PHYSFS_isInit()) DeinitFileSystem();
    EXPECT_EQ(Lark::GetMainLoop(), nullptr);
}

}  // namespace
