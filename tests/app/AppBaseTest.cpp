// The application base: frame time on the headless clock, foreground and
// muting, deferred deletion, quitting from another thread, the text table,
// the command line, settings in the user data folder and start-up failures.

#include <sys/stat.h>

#include <climits>
#include <fstream>
#include <thread>

#include <physfs.h>

#include "framework/app/CursorManager.h"
#include "framework/data/FileSystem.h"
#include "platform/window/Window.h"
#include "tools/common/SoundWriters.h"
#include "common/FakeMusicSource.h"
#include "tests/app/AppFixture.h"

using apptest::AppFixture;
using apptest::ProbeScreen;

namespace {

class AppBaseTest : public AppFixture {};

TEST_F(AppBaseTest, FrameTimeStartsAtZeroClampsStallsAndCountsSeconds) {
    // The clock of earlier tests may already be running: take one frame to
    // line up, then measure.
    app->ComputeFrameTime();
    Platform::Headless::AdvanceClock(40);
    EXPECT_FLOAT_EQ(app->ComputeFrameTime(), 0.04f);
    app->DrawFrame();

    // A stall of 5 s reaches the update as 0.1 s; the frame count rolls
    // over on each of the next frames while the extra time drains.
    Platform::Headless::AdvanceClock(5000);
    EXPECT_FLOAT_EQ(app->ComputeFrameTime(), 0.1f);
    EXPECT_FLOAT_EQ(app->GetLastFrameTime(), 5.0f);
    app->DrawFrame();
    for (int i = 0; i < 4; ++i) {
        Platform::Headless::AdvanceClock(1);
        app->ComputeFrameTime();
        EXPECT_EQ(app->GetFPS(), 1) << "frame " << i;
        app->DrawFrame();
    }

    app->SetTimeScale(0.5f);
    Platform::Headless::AdvanceClock(100);
    EXPECT_FLOAT_EQ(app->ComputeFrameTime(), 0.05f);
}

TEST_F(AppBaseTest, OutOfForegroundOnlyTheScreenStackUpdatesAndSoundIsMuted) {
    auto screen = std::make_shared<ProbeScreen>();
    app->AddScreen(screen, true);
    auto song = std::make_shared<testsupport::FakeMusicSource>();
    ASSERT_TRUE(music->AddSong(1, song, 44100));
    music->PlayMusic(1, 0, false);
    app->SetMinimised(true);
    EXPECT_FALSE(app->IsForeground());
    EXPECT_TRUE(app->IsMuted());
    EXPECT_FALSE(song->playing);
    EXPECT_TRUE(music->FindSong(1)->paused);
    EXPECT_FLOAT_EQ(song->volume, 0.0f);
    EXPECT_FLOAT_EQ(sounds->GetMasterVolume(), 0.0f);
    // The deferred add still happens while minimised.
    app->Update(0.01f);
    EXPECT_EQ(app->GetScreenCount(), 1);
    int updates = screen->GetUpdateCount();
    app->Update(0.01f);
    EXPECT_EQ(screen->GetUpdateCount(), updates);

    app->SetMinimised(false);
    EXPECT_TRUE(app->IsForeground());
    EXPECT_FALSE(app->IsMuted());
    EXPECT_TRUE(music->IsPlaying(1));
    EXPECT_FLOAT_EQ(song->volume, music->GetMusicVolume() * music->GetMasterVolume());
    EXPECT_EQ(app->GetMuteCount(), 0);
    EXPECT_EQ(app->GetAutoMuteCount(), 0);
    EXPECT_FLOAT_EQ(sounds->GetMasterVolume(), app->GetMasterVolume());

    // An unmatched unmute keeps the counts at 0.
    app->Unmute(false);
    EXPECT_EQ(app->GetMuteCount(), 0);
}

struct Tracked : Lark::DeferredObject {
    explicit Tracked(int* deleted) : deleted(deleted) {}
    ~Tracked() override { ++*deleted; }
    int* deleted;
};

TEST_F(AppBaseTest, DeferredDeletesRunAfterTheDrawnFrame) {
    int deleted = 0;
    app->DeferDelete(new Tracked(&deleted));
    app->DeferDelete(new Tracked(&deleted));
    app->ComputeFrameTime();
    EXPECT_EQ(deleted, 0);
    app->DrawFrame();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(app->GetDeferredDeleteCount(), 0u);
}

TEST_F(AppBaseTest, PlayedSoundsGetPanAndVolumeAndReleaseThemselves) {
    // A sound of 0.1 s in a mounted folder, played on the headless output.
    if (PHYSFS_isInit()) Lark::DeinitFileSystem();
    ASSERT_TRUE(Lark::InitFileSystem("tests_app"));
    ASSERT_EQ(Lark::MountArchive(folder.string().c_str(), nullptr, false), 1);
    std::ofstream(folder / "click.wav", std::ios::binary)
        << soundfiles::PcmWave(1, 22050, std::vector<int16_t>(2205, 1000));
    sounds->Init();
    ASSERT_TRUE(sounds->LoadSound(0, "click"));
    auto pan = [](const std::shared_ptr<Lark::SoundInstance>& i) {
        return static_cast<Lark::DSoundInstance*>(i.get())->GetOutputPan();
    };
    std::shared_ptr<Lark::SoundInstance> full = app->PlaySoundEx(0, -20, 1.5f, true);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(pan(full), -20);
    EXPECT_FLOAT_EQ(full->GetVolume(), 1.0f);
    EXPECT_TRUE(full->IsPlaying());
    std::shared_ptr<Lark::SoundInstance> panned = app->PlaySoundPan(0, 30, false);
    ASSERT_NE(panned, nullptr);
    EXPECT_EQ(pan(panned), 30);
    std::shared_ptr<Lark::SoundInstance> plain = app->PlaySoundId(0, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(pan(plain), 0);
    EXPECT_TRUE(plain->IsPlaying());
    EXPECT_EQ(app->PlaySoundId(1, false), nullptr);
    // Past the sound's end the looping one plays on; the others released
    // themselves.
    Platform::Headless::AdvanceClock(300);
    EXPECT_TRUE(full->IsPlaying());
    EXPECT_TRUE(panned->IsReleased());
    EXPECT_TRUE(plain->IsReleased());
    app->ReleaseSoundInstance(full.get());
    EXPECT_TRUE(full->IsReleased());
    EXPECT_FALSE(full->IsPlaying());
    Lark::DeinitFileSystem();
}

TEST_F(AppBaseTest, QuitFromAnotherThreadOnlyAbortsLoading) {
    app->StartUp();
    std::thread other([this]() { app->RequestQuit(); });
    other.join();
    EXPECT_FALSE(app->IsQuitting());
    EXPECT_TRUE(app->IsAbortLoading());
    EXPECT_FALSE(app->LoadResourceGroup("Anything"));
    app->RequestQuit();
    EXPECT_TRUE(app->IsQuitting());
}

// A long load on the main thread asks whether the program is to end: a
// close request waits when a termination signal came (seen on any thread),
// or when the window's close waits among the window's messages or the
// display system's events: a close message in the queue (headless), the
// display's close of a real window, or its quit. Those are the main
// thread's: another thread is told no and leaves them alone, and the
// request still reaches the window's procedure when the main loop pumps.
TEST_F(AppBaseTest, ALongLoadSeesAWaitingCloseOnTheMainThreadOnly) {
    enum class Way { kSignal, kQueuedClose, kWindowClose, kDisplayQuit };
    const struct {
        const char* what;
        Way way;
        bool display;
        bool otherThreadSees;
    } cases[] = {
        {"a termination signal", Way::kSignal, false, true},
        {"a close message in the window's queue", Way::kQueuedClose, false, false},
        {"the close of a real window", Way::kWindowClose, true, false},
        {"the display system's quit", Way::kDisplayQuit, true, false},
    };
    app->quitsOnClose = true;
    app->StartUp();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.display) {
            const char* display = std::getenv("DISPLAY");
            if (!display || !*display) GTEST_SKIP() << "no display";
            Platform::SetBackend(Platform::Backend::SDL2);
        }
        Platform::WindowTest::Reset();
        static int closes = 0;
        closes = 0;
        Platform::Window* window = Platform::CreateMainWindow(
            "load", Platform::WindowStyle::Windowed, 10, 10, 320, 240,
            [](Platform::Window*, uint32_t message, Platform::WParam, Platform::LParam) -> Platform::LParam {
                if (message == Platform::WM_CLOSE) ++closes;
                return 0;
            });
        ASSERT_NE(window, nullptr);
        Platform::Message m;
        while (Platform::PeekMessage(m)) Platform::DispatchMessage(m);
        EXPECT_FALSE(Lark::IsQuitPending());

        switch (c.way) {
            case Way::kSignal: Platform::RequestCloseFromOutside(); break;
            case Way::kQueuedClose: Platform::PostMessage(window, Platform::WM_CLOSE, 0, 0); break;
            case Way::kWindowClose: Platform::WindowTest::PushClose(window); break;
            case Way::kDisplayQuit: Platform::WindowTest::PushQuit(); break;
        }
        bool otherThreadSaw = false;
        std::thread other([&otherThreadSaw] { otherThreadSaw = Lark::IsQuitPending(); });
        other.join();
        EXPECT_EQ(otherThreadSaw, c.otherThreadSees);
        // Asked again and again, as a long load asks.
        for (int question = 0; question < 100; ++question) ASSERT_TRUE(Lark::IsQuitPending()) << question;

        // The main loop's pump hands the close to the window.
        Platform::TakeCloseRequest();
        while (Platform::PeekMessage(m)) Platform::DispatchMessage(m);
        EXPECT_EQ(closes, c.way == Way::kSignal ? 0 : 1);
        EXPECT_FALSE(Lark::IsQuitPending());
        Platform::DestroyWindow(window);
        Platform::WindowTest::Reset();
        Platform::SetBackend(Platform::Backend::Headless);
    }
}

TEST_F(AppBaseTest, AFailedResourceFailsOnlyItsOwnGroupAndLaterGroupsLoadAndPlay) {
    if (PHYSFS_isInit()) Lark::DeinitFileSystem();
    ASSERT_TRUE(Lark::InitFileSystem("tests_app"));
    ASSERT_EQ(Lark::MountArchive(folder.string().c_str(), nullptr, false), 1);
    std::ofstream(folder / "click.wav", std::ios::binary)
        << soundfiles::PcmWave(1, 22050, std::vector<int16_t>(2205, 1000));
    std::ofstream(folder / "m.xml") << "<ResourceManifest>"
                                       "<Resources id='Broken'><Sound id='GONE' path='gone'/></Resources>"
                                       "<Resources id='Menu'><Sound id='CLICK' path='click'/></Resources>"
                                       "<Resources id='Later'><Sound id='AGAIN' path='click'/></Resources>"
                                       "</ResourceManifest>";
    ASSERT_TRUE(app->LoadResourceManifest("m.xml"));
    ASSERT_TRUE(sounds->Init());
    std::shared_ptr<Lark::ResourceManager> manager = Lark::GetResourceManager();
    auto playable = [&](const char* id) {
        const int sound = manager->GetSoundId(id);
        if (sound < 0) return false;
        std::shared_ptr<Lark::SoundInstance> played = app->PlaySoundId(sound, false);
        return played && played->IsPlaying();
    };

    // The broken group and the next one load in one run on the loader thread,
    // as a screen's groups do.
    std::shared_ptr<Lark::cResInstance> broken = manager->GetResGroup("Broken");
    std::shared_ptr<Lark::cResInstance> menu = manager->GetResGroup("Menu");
    broken->QueueLoad();
    menu->QueueLoad();
    testing::internal::CaptureStderr();
    ASSERT_EQ(Lark::StartResourceLoader(), 1);
    Lark::WaitForResourceLoader();
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("Failed to load sound: gone"), std::string::npos);
    EXPECT_FALSE(broken->IsLoaded());
    EXPECT_TRUE(menu->IsLoaded());
    EXPECT_TRUE(playable("CLICK"));

    // The failure stays with its group: a later screen's group loads too.
    EXPECT_FALSE(app->IsAbortLoading());
    EXPECT_TRUE(app->LoadResourceGroup("Later"));
    EXPECT_FALSE(app->IsLoadingResources());
    EXPECT_TRUE(playable("AGAIN"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(app->LoadResourceGroup("Broken"));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(app->IsAbortLoading());
    broken.reset();
    menu.reset();
    Lark::DeinitFileSystem();
}

TEST_F(AppBaseTest, TextTableExpandsOnFirstLookup) {
    std::wstring text;
    EXPECT_FALSE(app->GetString("MISSING", text));
    EXPECT_EQ(text, L"MISSING");
    EXPECT_FALSE(app->GetString("", text));

    app->SetString("NAME", L"Medvale");
    app->SetString("TITLE", L"$(NAME) Brisko");
    app->SetString("SELF", L"[$(SELF)]");
    EXPECT_EQ(app->GetText("TITLE"), L"Medvale Brisko");
    // A text that names itself gets its own unexpanded text there.
    EXPECT_EQ(app->GetText("SELF"), L"[[$(SELF)]]");
    // A new text for a key already looked up is expanded at the next lookup.
    app->SetString("TITLE", L"$(NAME)!");
    EXPECT_EQ(app->GetText("TITLE"), L"Medvale!");
    EXPECT_EQ(app->GetStringOrDefault("NOPE", "fallback"), L"fallback");
}

class SwitchRecorder : public apptest::TestApp {
public:
    void HandleSwitch(const std::string& key, const std::string& value) override {
        switches.emplace_back(key, value);
    }
    std::vector<std::pair<std::string, std::string>> switches;
};

TEST_F(AppBaseTest, CommandLineSwitchesAndArguments) {
    SwitchRecorder recorder;
    recorder.SplitCommandLine("-x=1 \"a b\"=c");
    ASSERT_EQ(recorder.switches.size(), 2u);
    EXPECT_EQ(recorder.switches[0], (std::pair<std::string, std::string>{"-x", "1"}));
    EXPECT_EQ(recorder.switches[1], (std::pair<std::string, std::string>{"a b", ""}));
    recorder.switches.clear();
    recorder.SplitCommandLine("/cutscene -y=2");
    EXPECT_TRUE(recorder.switches.empty());

    const char* args[] = {"/bin/medvale", "-lang=de", "-dds_only", "-atlas_only", "-ATLAS_ONLY"};
    ASSERT_TRUE(recorder.ParseArguments(5, const_cast<char**>(args)));
    EXPECT_EQ(recorder.GetLanguage(), "de");
    EXPECT_FALSE(recorder.UseAtlases());
    EXPECT_FALSE(recorder.UseNativeImages());
    const char* empty[] = {"/bin/medvale", "-lang="};
    recorder.ParseArguments(2, const_cast<char**>(empty));
    EXPECT_EQ(recorder.GetLanguage(), "");

    // The raw command line starts with the program path in quotes, blanks
    // and all; the switches begin after it.
    recorder.switches.clear();
    Lark::System* system = Lark::GetSystem();
    const char* raw[] = {"/opt/my game=1/medvale", "-x=1"};
    system->argv = const_cast<char**>(raw);
    system->argc = 2;
    recorder.ReadCommandLine();
    system->argv = nullptr;
    system->argc = 0;
    EXPECT_EQ(recorder.switches, (std::vector<std::pair<std::string, std::string>>{{"-x", "1"}}));
}

int StoredInt(Lark::ProfileManager& profiles, const std::string& key) {
    int value = -999;
    profiles.GetConfigInt(key, value, -999);
    return value;
}

TEST_F(AppBaseTest, SettingsAreBroughtIntoRangeAndWrittenBackAtShutdown) {
    profiles->SetConfigInt("MasterVolume", 150);
    profiles->SetConfigInt("MusicVolume", 40);
    profiles->SetConfigInt("Muted", 1);
    profiles->SaveGlobalProfile();
    app->StartUp();
    EXPECT_FLOAT_EQ(app->GetMasterVolume(), 1.0f);
    EXPECT_FLOAT_EQ(app->GetMusicVolume(), 0.4f);
    EXPECT_FLOAT_EQ(app->GetSfxVolume(), 1.0f);
    EXPECT_TRUE(app->IsMuted());
    EXPECT_FLOAT_EQ(music->GetMusicVolume(), 0.4f);
    // The run is marked as in progress once its start has succeeded.
    EXPECT_EQ(StoredInt(*profiles, "InProgress"), -999);
    app->MarkRunInProgress();
    EXPECT_EQ(StoredInt(*profiles, "InProgress"), 1);

    // Automatic mutes are not the player's setting.
    app->Unmute(false);
    app->Mute(true);
    app->SetSfxVolume(0.333f);
    app->Shutdown();
    Lark::ProfileManager reread(1, folder);
    reread.LoadGlobalProfile();
    EXPECT_EQ(StoredInt(reread, "MasterVolume"), 100);
    EXPECT_EQ(StoredInt(reread, "SfxVolume"), 33);
    EXPECT_EQ(StoredInt(reread, "Muted"), 0);
    EXPECT_EQ(StoredInt(reread, "InProgress"), 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "globalcfg.xml"));
}

TEST_F(AppBaseTest, ExtremeHandEditedSettingsStayInRangeThroughMutingAndSaving) {
    // Counting mutes up and down from the extremes must not overflow.
    struct Case {
        int stored;
        float volume;
        int savedVolume;
        bool muted;
    };
    const Case cases[] = {
        {INT_MAX, 1.0f, 100, true},
        {INT_MIN, 0.0f, 0, false},
        {-1, 0.0f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        for (const char* key : {"MasterVolume", "MusicVolume", "SfxVolume", "Muted"})
            profiles->SetConfigInt(key, c.stored);
        app->LoadSettings();
        EXPECT_FLOAT_EQ(app->GetMasterVolume(), c.volume);
        EXPECT_FLOAT_EQ(app->GetMusicVolume(), c.volume);
        EXPECT_FLOAT_EQ(app->GetSfxVolume(), c.volume);
        EXPECT_EQ(app->IsMuted(), c.muted);
        app->Mute(false);
        app->Unmute(false);
        app->Unmute(false);
        EXPECT_FALSE(app->IsMuted());
        app->Mute(true);
        app->SaveSettings();
        for (const char* key : {"MasterVolume", "MusicVolume", "SfxVolume"})
            EXPECT_EQ(StoredInt(*profiles, key), c.savedVolume) << key;
        EXPECT_EQ(StoredInt(*profiles, "Muted"), 0);
        app->Unmute(true);
    }
}

TEST_F(AppBaseTest, SettingsThatAreNoRegularFileAreNotRead) {
    // A FIFO would keep the start waiting for a writer.
    std::filesystem::remove(folder / "globalcfg.xml");
    ASSERT_EQ(mkfifo((folder / "globalcfg.xml").c_str(), 0600), 0);
    Lark::ProfileManager settings(1, folder);
    settings.LoadGlobalProfile();
    int value = 0;
    EXPECT_FALSE(settings.GetConfigInt("MasterVolume", value, 100));
    EXPECT_EQ(value, 100);
}

TEST_F(AppBaseTest, StoredVolumesSurviveReadingAndWritingBack) {
    // Values above 100 come back as 100.
    for (int stored = 0; stored <= 150; ++stored) {
        for (const char* key : {"MasterVolume", "MusicVolume", "SfxVolume"}) profiles->SetConfigInt(key, stored);
        app->LoadSettings();
        app->SaveSettings();
        for (const char* key : {"MasterVolume", "MusicVolume", "SfxVolume"})
            ASSERT_EQ(StoredInt(*profiles, key), std::min(stored, 100)) << key;
    }
}

TEST_F(AppBaseTest, SettingsAreNotWrittenWhenTheyWereNeverRead) {
    profiles->SetConfigInt("MasterVolume", 37);
    profiles->SaveGlobalProfile();
    // A run that ends before its start-up (a second instance) shuts down
    // without having read the settings.
    app->Shutdown();
    Lark::ProfileManager reread(1, folder);
    reread.LoadGlobalProfile();
    EXPECT_EQ(StoredInt(reread, "MasterVolume"), 37);
}

TEST_F(AppBaseTest, FailedManifestShowsTheFileAndQuitsWithoutEndingTheProcess) {
    app->manifests = {"properties/NoSuchManifest.xml", "properties/Other.xml"};
    app->firstScreen = std::make_shared<ProbeScreen>();
    app->Init();
    EXPECT_TRUE(app->HasStartUpFailed());
    EXPECT_TRUE(app->IsQuitting());
    EXPECT_EQ(app->GetScreenCount(), 0);
    app->Update(0.0f);
    EXPECT_EQ(app->GetScreenCount(), 0);
    auto boxes = Platform::Headless::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("properties/NoSuchManifest.xml"), std::string::npos);
    EXPECT_EQ(boxes[0].icon, Platform::MessageBoxIcon::Error);
}

TEST_F(AppBaseTest, StartUpGroupsLoadAtOnceAndPersistentOnesAreQueued) {
    app->startupGroups_ = {"Init"};
    app->persistentGroups_ = {"Init", "CommonGame"};
    app->firstScreen = std::make_shared<ProbeScreen>();
    app->Init();
    EXPECT_FALSE(app->HasStartUpFailed());
    auto rm = Lark::GetResourceManager();
    EXPECT_TRUE(rm->GetResGroup("Init")->IsLoaded());
    EXPECT_FALSE(rm->GetResGroup("CommonGame")->IsLoaded());
    EXPECT_TRUE(rm->GetResGroup("CommonGame")->GetGroup()->IsQueued());
    app->Update(0.0f);
    EXPECT_EQ(app->GetScreenCount(), 1);
}

}  // namespace
