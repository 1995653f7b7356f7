#pragma once
// What a headless run of the game on the build's sample data stands on: the
// headless platform, a fresh temporary user folder, the build's program folder
// as working folder with its data mounted and the game's description chosen,
// and the System's services, input, zoom, recording renderer, resource manager
// and profile store installed. Music, sounds and cursors are the test's own.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "framework/app/GameDescription.h"
#include "framework/app/InputManager.h"
#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "framework/data/FileSystem.h"
#include "framework/data/PlayerProfile.h"
#include "framework/data/ProfileManager.h"
#include "framework/graphics/RecordingRenderer.h"
#include "framework/resources/ResourceManager.h"
#include "platform/Platform.h"

namespace testsupport {

struct GameRunEnvironment {
    std::filesystem::path previous;
    std::filesystem::path folder;
    TGameDescription* description = nullptr;
    std::shared_ptr<Lark::InputManager> input;
    std::shared_ptr<Lark::RecordingRenderer> recorder;

    // prefix names the temporary folder. False when the sample data cannot be
    // mounted or the game has no description.
    bool EnterGameRun(const std::string& prefix)
    {
        namespace fs = std::filesystem;
        Platform::SetBackend(Platform::Backend::Headless);
        Platform::Headless::TakeMessageBoxes();
        previous = fs::current_path();
        folder = fs::temp_directory_path() / (prefix + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path bin(LARK_TEST_BIN_DIR);
        fs::current_path(bin);
        if (!InitFileSystem((bin / "medvale").c_str())) return false;
        description = SelectCurrentGameDescription("Medvale Brisko");
        if (description == nullptr) return false;

        Lark::System* system = Lark::GetSystem();
        system->osServices = std::make_shared<Lark::WinServices>();
        input = std::make_shared<Lark::InputManager>();
        input->Init(input, true, false);
        system->inputManager = input;
        auto zoom = std::make_shared<Lark::WinZoomManager>();
        zoom->SetLogicalSize(1024, 768);
        zoom->SetWindowSize(1024, 768, false);
        zoom->Reset();
        system->zoomManager = zoom;
        recorder = std::make_shared<Lark::RecordingRenderer>();
        system->renderer = recorder;
        system->resourceManager = std::make_shared<Lark::ResourceManager>();
        auto profiles = std::make_shared<Lark::ProfileManager>(1, folder);
        profiles->LoadGlobalProfile();
        system->profileManager = profiles;
        // The profile functions reach the store as in a program run.
        Lark::ProfileServices services;
        services.profileManager = [] { return Lark::GetSystem()->profileManager; };
        Lark::SetProfileServices(services);
        return true;
    }

    // After the System's managers are released: unmounts the data and leaves
    // the working folder and the disk as they were.
    void LeaveGameRun()
    {
        Lark::SetActivePlayerProfile(nullptr);
        Lark::SetProfileServices({});
        input.reset();
        recorder.reset();
        DeinitFileSystem();
        std::filesystem::current_path(previous);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

}  // namespace testsupport
