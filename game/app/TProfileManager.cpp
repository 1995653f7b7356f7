#include "game/app/TProfileManager.h"

#include <algorithm>
#include <cerrno>

#include "framework/app/InputManager.h"
#include "framework/app/System.h"
#include "framework/data/DataProblems.h"
#include "framework/data/PlayerProfile.h"
#include "framework/data/ProfileManager.h"
#include "framework/data/StringUtils.h"
#include "game/app/ClipHelpers.h"
#include "game/app/TProfile.h"

namespace {

const char* const kCompanionExtension = ".locsave";

}  // namespace

// ------------------------------------------------------------ TProfileInfo

TProfileInfo::~TProfileInfo() = default;

void TProfileInfo::Setup(std::weak_ptr<TProfileInfo> selfPointer, std::weak_ptr<TApplication> app,
                         const std::shared_ptr<TProfile>& boundProfile) {
    self = std::move(selfPointer);
    application = std::move(app);
    SetProfile(boundProfile);
}

void TProfileInfo::SetProfile(const std::shared_ptr<TProfile>& boundProfile) {
    profile = boundProfile;
    GetId();
    GetName();
    GetCreationTime();
    GetLastSaveTime();
    GetPlayingTime();
    GetCurrentLevel();
    GetCurrentStage();
    GetPointCount();
    GetProgress();
}

std::shared_ptr<TProfile> TProfileInfo::Live() const {
    // Only while the profile's own store is the active one: an object kept
    // past its time would read another player's values.
    std::shared_ptr<TProfile> live = profile.lock();
    std::shared_ptr<Lark::PlayerProfile> store = Lark::GetActivePlayerProfile();
    return live && store && store->GetName() == live->GetId() ? live : nullptr;
}

const std::wstring& TProfileInfo::GetId() {
    // The id is the object's own, not a stored value.
    if (std::shared_ptr<TProfile> bound = profile.lock()) id = bound->GetId();
    return id;
}

const std::wstring& TProfileInfo::GetName() {
    if (std::shared_ptr<TProfile> live = Live()) name = live->GetName();
    return name;
}

std::int64_t TProfileInfo::GetCreationTime() {
    if (std::shared_ptr<TProfile> live = Live()) creationTime = live->GetInt64("CreationTime", 0);
    return creationTime;
}

std::int64_t TProfileInfo::GetLastSaveTime() {
    if (std::shared_ptr<TProfile> live = Live()) lastSaveTime = live->GetInt64("LastSaveTime", 0);
    return lastSaveTime;
}

std::int64_t TProfileInfo::GetPlayingTime() {
    if (std::shared_ptr<TProfile> live = Live()) playingTime = live->GetInt64("PlayingTime", 0);
    return playingTime;
}

int TProfileInfo::GetCurrentLevel() {
    if (std::shared_ptr<TProfile> live = Live()) currentLevel = live->GetInt("CurrentLevel", -1);
    return currentLevel;
}

int TProfileInfo::GetCurrentStage() {
    if (std::shared_ptr<TProfile> live = Live()) currentStage = live->GetInt("CurrentStage", -1);
    return currentStage;
}

// The points the player holds in the career (no stored value says more).
int TProfileInfo::GetPointCount() {
    if (std::shared_ptr<TProfile> live = Live()) {
        std::shared_ptr<TGameProfile> game = live->GetSelfAsGameProfile();
        pointCount = game ? game->GetCareerPointCount() : 0;
    }
    return pointCount;
}

float TProfileInfo::GetProgress() {
    if (std::shared_ptr<TProfile> live = Live()) progress = live->GetFloat("Progress", 0.0f);
    return progress;
}

std::shared_ptr<TProfileInfo> CreateProfileInfo(std::weak_ptr<TApplication> application,
                                                const std::shared_ptr<TProfile>& profile) {
    auto info = std::make_shared<TProfileInfo>();
    info->Setup(info, std::move(application), profile);
    return info;
}

// --------------------------------------------------------- TProfileManager

TProfileManager::~TProfileManager() = default;

void TProfileManager::Setup(std::weak_ptr<TProfileManager> selfPointer, std::weak_ptr<TApplication> app,
                            TProfileCreator profileCreator) {
    self = std::move(selfPointer);
    application = std::move(app);
    creator = std::move(profileCreator);
}

std::shared_ptr<TProfileManager> CreateProfileManager(std::weak_ptr<TApplication> application,
                                                      TProfileCreator creator) {
    auto manager = std::make_shared<TProfileManager>();
    manager->Setup(manager, std::move(application), std::move(creator));
    return manager;
}

std::shared_ptr<TProfile> TProfileManager::MakeProfile(const std::wstring& id) const {
    return creator ? creator(application, id) : nullptr;
}

int TProfileManager::GetProfileKind() const {
    std::shared_ptr<Lark::InputManager> input = Lark::GetInputManager();
    return input && input->IsTouchActive() ? 1 : 0;
}

bool TProfileManager::SignIn(const std::function<void(bool)>&) { return false; }

std::shared_ptr<TProfileInfo> TProfileManager::GetProfileInfo(int index) const {
    if (index < 0 || index >= GetProfileCount()) return nullptr;
    return infos[static_cast<std::size_t>(index)];
}

std::shared_ptr<TProfileInfo> TProfileManager::FindProfileById(const std::wstring& id) {
    for (const auto& info : infos)
        if (info->GetId() == id) return info;
    return nullptr;
}

std::shared_ptr<TProfileInfo> TProfileManager::FindProfileByIdConst(const std::wstring& id) const {
    // The id of a summary never changes, so its cache answers.
    for (const auto& info : infos)
        if (info->GetId() == id) return info;
    return nullptr;
}

void TProfileManager::RebuildProfileList() {
    infos.clear();
    damaged.clear();
    unlistedDamaged.clear();
    const int kind = GetProfileKind();
    std::shared_ptr<Lark::ProfileManager> storage = Lark::GetInstalledProfileManager();
    if (!storage) return;

    std::vector<std::string> listedFiles;
    for (int i = 0; i < storage->GetProfileCount(); ++i) {
        std::wstring storedName;
        if (!storage->GetProfileName(i, storedName)) continue;
        Lark::ProfileEntry entry;
        if (storage->FindProfileByName(storedName, entry)) listedFiles.push_back(Lark::MakeProfileFileName(entry.slot));

        Lark::SetActivePlayerProfile(nullptr);
        std::shared_ptr<Lark::PlayerProfile> store;
        if (!Lark::SelectPlayerProfile(storedName) || !(store = Lark::GetActivePlayerProfile()) ||
            store->GetName() != storedName) {
            Lark::ReportDataProblem("Profile \"%s\" could not be read; it is kept as it is.",
                              ToNarrowString(storedName).c_str());
            damaged.push_back(storedName);
            continue;
        }
        std::shared_ptr<TProfile> profile = MakeProfile(storedName);
        if (!profile) continue;

        const int storedKind = profile->GetInt("ProfileKind", -1);
        if (storedKind != kind) {
            if (storedKind < 0 && kind == 0) {
                // A profile from before ids and kinds: its display name is
                // the player's name and becomes its id. Kept on disk at once
                // (at the start, with the start's other saves), so the name
                // survives its next selection; a write that fails is said
                // and counted by the profile manager.
                profile->SetName(storedName);
                profile->SetInt("ProfileKind", kind);
                storage->SaveProfile(store);
            } else if (storedKind < 0) {
                damaged.push_back(storedName);
                continue;
            } else {
                continue;  // the other kind's profile: not ours to touch
            }
        }
        if (!profile->HasKey("CreationTime")) profile->InitTimes();
        profile->OnLoaded();
        infos.push_back(CreateProfileInfo(application, profile));
    }
    Lark::SetActivePlayerProfile(nullptr);

    // Files whose display name could not even be read are not in the
    // framework's list: they are reported by their file name.
    for (const std::string& file : storage->GetDamagedProfileFiles()) {
        if (file.rfind("Profile_", 0) != 0) continue;
        if (std::find(listedFiles.begin(), listedFiles.end(), file) != listedFiles.end()) continue;
        std::wstring shown = ToWideString(file);
        Lark::ReportDataProblem("Profile file \"%s.xml\" could not be read; it is kept as it is.", file.c_str());
        damaged.push_back(shown);
        unlistedDamaged.emplace_back(shown, file);
    }
}

void TProfileManager::LoadProfiles() {
    std::wstring last;
    std::shared_ptr<Lark::ProfileManager> storage = Lark::GetInstalledProfileManager();
    if (!storage || !storage->LoadLastProfile(last)) last.clear();
    RebuildProfileList();
    if (!last.empty() && FindProfileById(last)) {
        SelectProfileById(last);
    } else if (!infos.empty()) {
        SelectProfileById(infos.front()->GetId());
    }
}

void TProfileManager::EndCurrentProfile() {
    current->UpdatePlayingTime();
    Lark::SaveActivePlayerProfile();
    // Its summary keeps the values it has as it stops being current.
    if (std::shared_ptr<TProfileInfo> info = FindProfileById(current->GetId())) info->SetProfile(current);
    Lark::SetActivePlayerProfile(nullptr);
    current.reset();
}

std::shared_ptr<TProfile> TProfileManager::SelectProfile(const std::wstring& id) {
    // The profile left and the one chosen, and the settings, are each
    // written once, as they stand at the end.
    Lark::ProfileSaveBatch saves;
    if (current) {
        if (current->GetId() == id) return current;
        SaveCurrentProfile();
        EndCurrentProfile();
    }
    std::shared_ptr<Lark::ProfileManager> storage = Lark::GetInstalledProfileManager();
    if (!id.empty() && Lark::SelectPlayerProfile(id)) {
        if (storage) storage->StoreCurrentProfilePath();
        std::shared_ptr<TProfile> profile = MakeProfile(id);
        if (profile) {
            if (!profile->HasKey("CreationTime")) profile->InitTimes();
            profile->OnLoaded();
            if (std::shared_ptr<TProfileInfo> info = FindProfileById(id)) info->SetProfile(profile);
            current = profile;
            current->StartSession();
            Lark::SaveActivePlayerProfile();
            return current;
        }
    }
    if (storage) storage->ClearCurrentProfilePath();
    Lark::SetActivePlayerProfile(nullptr);
    current.reset();
    return nullptr;
}

std::shared_ptr<TProfile> TProfileManager::CreateProfile(const std::wstring& id, const std::wstring& name) {
    Lark::ProfileSaveBatch saves;
    const std::wstring previous = current ? current->GetId() : std::wstring();
    if (current) EndCurrentProfile();

    std::shared_ptr<Lark::ProfileManager> storage = Lark::GetInstalledProfileManager();
    // An id already stored would make a second file that selection never
    // reaches, and the first profile's values would be overwritten.
    const bool taken = !storage || storage->HasProfileNamed(id);
    const int failedSaves = storage ? storage->GetFailedSaveCount() : 0;
    creationFailedToWrite = false;
    creationWriteError = 0;
    if (!id.empty() && !taken) {
        // The new profile's values (the player's name among them) are made
        // in memory and its file is written once with all of them: a disk
        // that takes one file and no more never keeps a profile without its
        // player's name.
        auto store = std::make_shared<Lark::PlayerProfile>();
        store->SetName(id);
        Lark::SetActivePlayerProfile(store);
        std::shared_ptr<TProfile> profile = MakeProfile(id);
        if (profile) {
            profile->SetInt("ProfileKind", GetProfileKind());
            profile->InitTimes();
            if (!name.empty()) profile->SetName(name);
        }
        if (profile && Lark::CreatePlayerProfile(store)) {
            storage->StoreCurrentProfilePath();
            infos.push_back(CreateProfileInfo(application, profile));
            current = profile;
            current->StartSession();
            Lark::SaveActivePlayerProfile();
            return current;
        }
        Lark::SetActivePlayerProfile(nullptr);
    }
    creationFailedToWrite = storage && storage->GetFailedSaveCount() > failedSaves;
    if (creationFailedToWrite) creationWriteError = storage->GetLastSaveError();
    SelectProfileById(previous);
    return nullptr;
}

std::shared_ptr<TProfile> TProfileManager::CreateProfileWithNewId(const std::wstring& name) {
    std::wstring id;
    do {
        id = ToWideString(NewGuidString());
    } while (FindProfileById(id));
    return CreateProfile(id, name);
}

std::shared_ptr<TProfile> TProfileManager::CreateNamedProfile(const std::wstring& name) {
    return CreateProfileWithNewId(name);
}

bool TProfileManager::LastCreationFoundTheDiskFull() const {
    return creationFailedToWrite && (creationWriteError == ENOSPC || creationWriteError == EDQUOT);
}

bool TProfileManager::DeleteProfile(const std::shared_ptr<TProfile>& profile) {
    return profile && DeleteProfileById(profile->GetId());
}

bool TProfileManager::DeleteProfileById(const std::wstring& id) {
    const bool isCurrent = current && current->GetId() == id;
    if (id.empty() || (!isCurrent && !FindProfileById(id))) return false;
    if (isCurrent) {
        current->UpdatePlayingTime();
        current->OnBeforeDelete();
    }
    // Another player's files go as they are: she is not made current for
    // it, so nothing is written of her or of the settings. A file that stays
    // (a folder with files in it stands there, or the folder cannot be
    // written) keeps the player, with her values.
    if (!Lark::DeletePlayerProfile(id)) return false;
    infos.erase(std::remove_if(infos.begin(), infos.end(),
                               [&](const std::shared_ptr<TProfileInfo>& info) { return info->GetId() == id; }),
                infos.end());
    if (isCurrent) {
        Lark::SetActivePlayerProfile(nullptr);
        // The deleted profile is not ended: ending would save it again.
        current.reset();
    }
    return true;
}

void TProfileManager::SaveCurrentProfile() {
    Lark::ProfileSaveBatch saves;
    if (current) current->OnSave();
    if (Lark::SaveActivePlayerProfile()) {
        if (std::shared_ptr<Lark::ProfileManager> storage = Lark::GetInstalledProfileManager())
            storage->StoreCurrentProfilePath();
    }
}

void TProfileManager::Release() {
    if (!current) return;
    Lark::ProfileSaveBatch saves;
    SaveCurrentProfile();
    EndCurrentProfile();
}

bool TProfileManager::DeleteDamagedProfile(const std::wstring& name) {
    auto it = std::find(damaged.begin(), damaged.end(), name);
    if (it == damaged.end()) return false;
    std::shared_ptr<Lark::ProfileManager> storage = Lark::GetInstalledProfileManager();
    if (!storage) return false;
    bool deleted = false;
    auto unlisted = std::find_if(unlistedDamaged.begin(), unlistedDamaged.end(),
                                 [&](const auto& entry) { return entry.first == name; });
    if (unlisted != unlistedDamaged.end()) {
        deleted = storage->DeleteProfileFiles(unlisted->second, kCompanionExtension);
        if (deleted) unlistedDamaged.erase(unlisted);
    } else {
        // A damaged profile is never the current one: deleting it leaves the
        // active profile alone.
        deleted = storage->DeleteProfile(name, kCompanionExtension);
    }
    if (deleted) damaged.erase(std::find(damaged.begin(), damaged.end(), name));
    return deleted;
}

std::wstring TProfileManager::GetDamagedProfileFileName(const std::wstring& name) const {
    if (std::find(damaged.begin(), damaged.end(), name) == damaged.end()) return std::wstring();
    for (const auto& [shown, file] : unlistedDamaged) {
        if (shown != name) continue;
        const bool hasExtension = file.size() >= 4 && file.compare(file.size() - 4, 4, ".xml") == 0;
        return ToWideString(hasExtension ? file : file + ".xml");
    }
    std::shared_ptr<Lark::ProfileManager> storage = Lark::GetInstalledProfileManager();
    Lark::ProfileEntry entry;
    if (!storage || !storage->FindProfileByName(name, entry)) return std::wstring();
    return ToWideString(Lark::MakeProfileFileName(entry.slot) + ".xml");
}
