#pragma once
// What the benchmarks that run the whole program share: the program's folder
// (they are built into it, beside the archives), a player written where the
// program looks for its players (so that it starts at the main menu), and a
// headless renderer whose images decode, and the program's run itself.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/GameDescription.h"

#include "framework/data/PlayerProfile.h"
#include "framework/data/ProfileManager.h"
#include "framework/graphics/RecordingRenderer.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"

namespace programbench {

// The program's folder, where the benchmark is built.
inline std::filesystem::path BinFolder()
{
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
}

// One player named Bench, difficulty chosen, in the user folder.
inline bool WritePlayer(const std::filesystem::path& userFolder)
{
    std::filesystem::create_directories(userFolder);
    auto app = std::make_shared<TApplication>();
    auto storage = std::make_shared<Lark::ProfileManager>(1, userFolder);
    Lark::ProfileServices services;
    services.profileManager = [storage] { return storage; };
    Lark::SetProfileServices(services);
    storage->LoadGlobalProfile();
    std::shared_ptr<TProfileManager> profiles = CreateProfileManager(app, &CreateMedvaleProfile);
    profiles->LoadProfiles();
    auto player = std::dynamic_pointer_cast<TGameProfile>(profiles->CreateNamedProfile(L"Bench"));
    if (!player) return false;
    player->SetDifficultySelected(true);
    profiles->SaveCurrentProfile();
    profiles->Release();
    Lark::SetActivePlayerProfile(nullptr);
    Lark::SetProfileServices({});
    return true;
}

// Headless, the program would draw with the null renderer, whose images
// decode nothing; this one's images decode and keep their pictures. What it
// is asked to draw is not kept.
inline std::shared_ptr<Lark::Renderer> MakeHeadlessRenderer()
{
    auto renderer = std::make_shared<Lark::RecordingRenderer>();
    renderer->keepRecords = false;
    return renderer;
}

// Runs the program from its folder, headless unless in a window, with the
// switches given after its name; its exit code.
inline int RunProgram(bool window, const std::vector<std::string>& switches = {})
{
    const std::filesystem::path bin = BinFolder();
    std::filesystem::current_path(bin);
    std::vector<std::string> args{(bin / "medvale").string()};
    if (!window) args.push_back("-platform=headless");
    args.insert(args.end(), switches.begin(), switches.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return Lark::WinMain(static_cast<int>(args.size()), argv.data());
}

}  // namespace programbench
