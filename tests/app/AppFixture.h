/*
 * Before each test the fixture makes a temporary folder and a new set of managers, and hangs them
 * on the System object that the framework reads. It keeps its own pointers to the ones that tests
 * drive directly. TestApp answers the base's virtual calls from public fields, so a test fills
 * those fields first and then calls Init, StartUp or Update itself. ProbeScreen can stand in as a
 * screen and passes what it records on to the real widget code.
 */
#pragma once
// An application on the framework's base, with the System's managers filled
// by hand (no window, no main loop) so that tests can step it frame by frame
// on the headless clock.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/InputManager.h"
#include "framework/app/LarkAppBase.h"
#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "framework/audio/MusicInterface.h"
#include "framework/audio/SoundManager.h"
#include "framework/data/ProfileManager.h"
#include "framework/graphics/NullRenderer.h"
#include "framework/resources/ResourceManager.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/Platform.h"
#include "common/SystemReset.h"

namespace apptest {

// A screen that records what the screen manager did to it.
class ProbeScreen : public Lark::Widget {
public:
    explicit ProbeScreen(std::vector<std::string>* log = nullptr, std::string name = "")
        : log(log), name(std::move(name)) {}
    void OnCovered(Lark::Widget* screen) override {
        // Noted before the base call, so this entry precedes anything the base call sets off.
        Note("covered");
        Lark::Widget::OnCovered(screen);
    }
    void OnActivated() override {
        Note("activated");
        Lark::Widget::OnActivated();
    }
    void MarkDirty() override {
        ++dirtyMarks;
        Lark::Widget::MarkDirty();
    }
    int dirtyMarks = 0;

private:
    void Note(const std::string& what) {
        // A screen named "a" logs "a:covered"; with a null log nothing is recorded.
        if (log) log->push_back(name + ":" + what);
    }
    // Not owned: the vector must outlive the screen.
    std::vector<std::string>* log;
    std::string name;
};

class TestApp : public Lark::LarkAppBase {
public:
    void LoadPropertyFiles() override {}
    void LoadResourceManifests() override {
        // Results are ignored and the loop goes on after a failure, yet a test with two missing
        // manifests expects one message box, naming the first.
        for (const std::string& m : manifests) LoadResourceManifest(m);
    }
    void ShowFirstScreen() override {
        // The add is deferred: the screen counts only after the next Update. Without a first
        // screen, start-up adds none.
        if (firstScreen) AddScreen(firstScreen, true);
    }
    std::string GetGamesFolderName() override { return "Games"; }
    void ReadTitle(std::wstring& title) override { title = GetText("COMMON_TITLE"); }
    std::string GetAtlasTextureFolder() override { return "properties/atlases/textures"; }
    std::string GetAtlasFolder() override { return "properties/atlases"; }
    bool ManagesLoadingScreen() override { return managesLoading; }
    std::shared_ptr<Lark::Widget> BeginLoading(bool firstLoad) override {
        ++beginLoadingCalls;
        lastFirstLoad = firstLoad;
        return loadingWidget;
    }
    void EndLoading() override {
        ++endLoadingCalls;
        // Runs after the count is raised, so the callback already sees this call counted.
        if (onEndLoading) onEndLoading();
    }
    bool QuitsOnClose() override { return quitsOnClose; }
    void ListStartupResources(std::vector<std::string>& groups, std::vector<std::string>& atlases) override {
        // Replaces whatever the caller's lists held rather than adding to it.
        groups = startupGroups_;
        atlases.clear();
    }
    void ListPersistentResources(std::vector<std::string>& groups,
                                 std::vector<std::string>& atlases) override {
        groups = persistentGroups_;
        atlases.clear();
    }

    std::vector<std::string> manifests;
    std::shared_ptr<Lark::Widget> firstScreen;
    std::shared_ptr<Lark::Widget> loadingWidget;
    bool managesLoading = true;
    bool quitsOnClose = false;
    int beginLoadingCalls = 0;
    int endLoadingCalls = 0;
    std::function<void()> onEndLoading;
    bool lastFirstLoad = false;
    std::vector<std::string> startupGroups_;
    std::vector<std::string> persistentGroups_;
};

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::SetBackend(Platform::Backend::Headless);
        // Drops boxes left by an earlier test, so that a test can count its own from zero.
        Platform::Headless::TakeMessageBoxes();
        // The process id keeps parallel runs apart and the counter keeps tests within one run
        // apart: process 4711 starts with lark_app_4711_1.
        folder = std::filesystem::temp_directory_path() /
                 ("lark_app_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        std::filesystem::create_directories(folder);
        Lark::System* system = Lark::GetSystem();
        system->osServices = std::make_shared<Lark::WinServices>();
        auto input = std::make_shared<Lark::InputManager>();
        input->Init(input, true, false);
        system->inputManager = input;
        music = std::make_shared<Lark::AudiereMusicInterface>();
        sounds = std::make_shared<Lark::DSoundManager>();
        system->musicInterface = music;
        system->soundManager = sounds;
        system->zoomManager = std::make_shared<Lark::WinZoomManager>();
        system->renderer = std::make_shared<Lark::NullRenderer>();
        system->resourceManager = std::make_shared<Lark::ResourceManager>();
        profiles = std::make_shared<Lark::ProfileManager>(1, folder);
        profiles->LoadGlobalProfile();
        system->profileManager = profiles;
        app = std::make_shared<TestApp>();
        system->application = app;
    }

    void TearDown() override {
        // The managers go before the folder they may still use is deleted.
        testsupport::ReleaseSystemManagers(app);
        profiles.reset();
        std::error_code ec;
        // With the error code given, a failed removal does not throw, so a leftover folder fails
        // no test.
        std::filesystem::remove_all(folder, ec);
    }

    // One frame as the main loop runs it.
    void Frame(uint32_t advanceMs = 16) {
        // The clock must move first: ComputeFrameTime measures the time since its last call, so 16
        // ms gives 0.016 s at normal time scale, and a long step is cut to 0.1 s.
        Platform::Headless::AdvanceClock(advanceMs);
        app->ComputeFrameTime();
        app->DrawFrame();
    }

    // Static because googletest builds a new fixture object for each test.
    static inline int counter = 0;
    std::filesystem::path folder;
    std::shared_ptr<TestApp> app;
    std::shared_ptr<Lark::AudiereMusicInterface> music;
    std::shared_ptr<Lark::DSoundManager> sounds;
    std::shared_ptr<Lark::ProfileManager> profiles;
};

}  // namespace apptest
