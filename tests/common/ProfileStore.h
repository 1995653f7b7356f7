#pragma once
// The player profiles over a folder as the program sets them up at start:
// the framework's store, which the profile services hand out, with its
// global settings read, and the game's profile manager over it with every
// stored profile loaded.

#include <filesystem>
#include <memory>

#include "framework/data/ProfileManager.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"

namespace testsupport {

inline void OpenProfileStore(const std::shared_ptr<TApplication>& app, const std::filesystem::path& folder,
                             std::shared_ptr<Lark::ProfileManager>& storage,
                             std::shared_ptr<TProfileManager>& profiles)
{
    storage = std::make_shared<Lark::ProfileManager>(1, folder);
    Lark::ProfileServices services;
    services.profileManager = [s = storage] { return s; };
    Lark::SetProfileServices(services);
    storage->LoadGlobalProfile();
    profiles = CreateProfileManager(app, &CreateMedvaleProfile);
    profiles->LoadProfiles();
}

}  // namespace testsupport
