// Whole runs through the System that end before the game starts: while
// another instance holds the single-instance lock the run wakes the holder
// and ends with 0; without a window it ends as a failed start. Either way it
// goes through the normal shutdown, writes no settings and closes the sound
// output it began to open.

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/app/GameDescription.h"
#include "framework/app/IMainLoop.h"
#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "platform/Platform.h"
#include "platform/audio/Audio.h"
#include "platform/window/Window.h"

namespace fs = std::filesystem;

namespace {

const char kCompany[] = "Lark Window Tests";
const char kProduct[] = "Second Run";

int g_appInits = 0;

class SecondApp : public Lark::LarkAppBase {
public:
    SecondApp()
    {
        SetCompanyName(kCompany);
        SetProductName(kProduct);
    }
    void Init() override
    {
        ++g_appInits;
        LarkAppBase::Init();
    }
    // These runs never reach a frame; one that does would otherwise run on.
    void DrawFrame() override { std::exit(8); }
    void LoadPropertyFiles() override {}
    void LoadResourceManifests() override {}
    void ShowFirstScreen() override {}
    std::string GetGamesFolderName() override { return "Games"; }
    void ReadTitle(std::wstring& title) override { title = L"Second Run"; }
    std::string GetAtlasTextureFolder() override { return "properties/atlases/textures"; }
    std::string GetAtlasFolder() override { return "properties/atlases"; }
    std::shared_ptr<Lark::Widget> BeginLoading(bool) override { return nullptr; }
    void EndLoading() override {}
    void ListStartupResources(std::vector<std::string>& g, std::vector<std::string>& a) override
    {
        g.clear();
        a.clear();
    }
    void ListPersistentResources(std::vector<std::string>& g, std::vector<std::string>& a) override
    {
        g.clear();
        a.clear();
    }
};

std::shared_ptr<Lark::IApplication> MakeSecondApp() { return std::make_shared<SecondApp>(); }

std::vector<uint32_t> g_received;
Platform::LParam SecondRecordingProc(Platform::Window*, uint32_t message, Platform::WParam,
                               Platform::LParam)
{
    if (message >= 0xC000) g_received.push_back(message);
    return 0;
}

// Runs the program as the second instance; 7 when the run ended with 0 and
// released everything without starting the application.
int RunSecondInstance()
{
    SetApplicationFactory(&MakeSecondApp);
    std::string program = (fs::path(LARK_TEST_BIN_DIR) / "tests_window").string();
    std::string nullRenderer = "-null_renderer";
    char* argv[] = {program.data(), nullRenderer.data(), nullptr};
    if (Lark::RunSystem(2, argv, 1) != 0) return 2;
    if (g_appInits != 0) return 3;
    if (Lark::GetApplication() || Lark::GetMainLoop() || Lark::GetProfileManager() || Lark::AppInstance)
        return 4;
    return 7;
}

class SecondInstanceRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Platform::SetBackend(Platform::Backend::Headless);
        previous = fs::current_path();
        xdg = fs::temp_directory_path() / ("lark_second_" + std::to_string(::getpid()));
        fs::remove_all(xdg);
        Platform::SetEnv("XDG_DATA_HOME", xdg.string());
        g_appInits = 0;
        g_received.clear();
    }
    void TearDown() override
    {
        if (window) Platform::DestroyWindow(window);
        if (first) Platform::ReleaseInstanceLock(first);
        SetApplicationFactory(nullptr);
        fs::current_path(previous);
        Platform::UnsetEnv("XDG_DATA_HOME");
        std::error_code ec;
        fs::remove_all(xdg, ec);
    }
    // The running instance: its lock in the user data folder and a window
    // that hears the wake-up message.
    bool StartFirstInstance()
    {
        data = xdg / kCompany / kProduct;
        name = std::string("Notify") + kProduct;
        bool running = false;
        first = Platform::AcquireInstanceLock(data.string(), name, running);
        if (!first) return false;
        window = Platform::CreateMainWindow("first", Platform::WindowStyle::Windowed, 0, 0, 640, 480,
                                            SecondRecordingProc);
        return window != nullptr;
    }
    fs::path previous;
    fs::path xdg;
    fs::path data;
    std::string name;
    Platform::InstanceLock* first = nullptr;
    Platform::Window* window = nullptr;
};

}  // namespace

TEST_F(SecondInstanceRunTest, EndsWithZeroWakesTheFirstAndWritesNothing)
{
    // The running instance: its lock in the user data folder and a window
    // that hears the wake-up message.
    ASSERT_TRUE(StartFirstInstance());

    // The second instance is another process; its exit code tells what it
    // saw (a process that ends on its own with 0 is the fault guarded
    // against).
    EXPECT_EXIT(std::exit(RunSecondInstance()), ::testing::ExitedWithCode(7), "");

    // Nothing but the first instance's own files lies in the data folder:
    // no settings, no global profile.
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(data)) files.insert(entry.path().filename());
    EXPECT_EQ(files, (std::set<std::string>{name + ".lock", name + ".fifo"}));

    Platform::Message m;
    while (Platform::PeekMessage(m)) Platform::DispatchMessage(m);
    EXPECT_EQ(g_received, std::vector<uint32_t>{Platform::RegisterWindowMessage(name)});

}

// Threads of this process, from the kernel's list.
static int ThreadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++count;
    return count;
}

TEST_F(SecondInstanceRunTest, ASecondInstanceWithSoundClosesItsOutputAndLeavesNoThreadBehind)
{
    ASSERT_TRUE(StartFirstInstance());

    // The second instance's sound output opens through SDL (its driver that
    // needs no hardware) on a thread of its own, as the program's does; the
    // run ends before it is ever used. The process then has the threads it
    // had before and SDL's audio stopped (5 and 6 tell which was left). (A
    // thread started and joined first brings up any thread a sanitizer's
    // runtime keeps.)
    auto run = [] {
        std::thread([] {}).join();
        const int threadsBefore = ThreadCount();
        Platform::SetEnv("SDL_AUDIODRIVER", "dummy");
        Platform::Audio::ForceDeviceKind(Platform::Audio::DeviceKind::SDL2);
        const int code = RunSecondInstance();
        if (code != 7) return code;
        if (SDL_WasInit(SDL_INIT_AUDIO) != 0) return 5;
        if (ThreadCount() != threadsBefore) return 6;
        return 7;
    };
    EXPECT_EXIT(std::exit(run()), ::testing::ExitedWithCode(7), "");

}

TEST_F(SecondInstanceRunTest, RunWithoutAWindowEndsAsAFailedStartAndWritesNoSettings)
{
    // A display driver without OpenGL refuses the window. The display system
    // starts once per process, so the run happens in a fresh one, which
    // checks its own user data folder and tells through its exit code what
    // it saw (7 when all is well).
    auto run = [&] {
        Platform::SetEnv("SDL_VIDEODRIVER", "dummy");
        Platform::SetBackend(Platform::Backend::SDL2);
        SetApplicationFactory(&MakeSecondApp);
        std::string program = (fs::path(LARK_TEST_BIN_DIR) / "tests_window").string();
        std::string nullRenderer = "-null_renderer";
        char* argv[] = {program.data(), nullRenderer.data(), nullptr};
        int code = 7;
        if (Lark::RunSystem(2, argv, 1) != 1) code = 2;
        else if (g_appInits != 0) code = 3;
        else if (Lark::GetApplication() || Lark::GetMainLoop() || Lark::AppInstance) code = 4;
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(xdg, ec)) {
            if (entry.path().filename().string().find("globalcfg") != std::string::npos) code = 5;
        }
        fs::remove_all(xdg, ec);
        return code;
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(run()), ::testing::ExitedWithCode(7), "could not be opened");
    GTEST_FLAG_SET(death_test_style, style);
}
