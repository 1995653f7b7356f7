/*
 * Turns the variables of a level's scene into typed rows and carries the bought upgrade levels
 * between those rows and the profile. Load passes the variables through ReadRow, which picks a row
 * type by the key's prefix, lets the row read itself and files it by kind. The tables share the
 * same row objects, so an index set through the upgrade table also shows in the lookups. Upgrade
 * levels are read after the rows, because the filled upgrade table decides which profile keys are
 * asked for.
 */
#include "game/app/Config.h"

#include "framework/data/DataProblems.h"
#include "framework/data/StringUtils.h"
#include "framework/scene/SceneVar.h"
#include "game/app/ClipHelpers.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"

namespace {

// The two characters after the prefix as a strict decimal number.
bool NumberAfter(const std::string& key, size_t prefixLength, int& out)
{
    // At most two characters are taken: "Elevator12" with prefix length 8 gives "12". The caller
    // has matched the prefix, so substr starts no later than the end of the key and cannot throw.
    return ParseDecimalInt(key.substr(prefixLength, 2), out);
}

// Files the row unless the table already holds the key.
template <class Table, class Key, class Row>
void File(Table& table, const Key& key, const Row& row, const std::string& variableName, const char* tableName)
{
    // emplace leaves an existing entry alone, so the row filed first stays and the later one is
    // reported.
    if (!table.emplace(key, row).second)
        Lark::ReportDataProblem("Level configuration row %s: the %s table already has its key, left out there",
                                variableName.c_str(), tableName);
}

}  // namespace

// --------------------------------------------------------------- the kinds

bool TConfig::IsPatientKind(const std::string&) const { return false; }

std::shared_ptr<TBaseConfig> TConfig::CreatePatientConfig(const std::string&) const { return {}; }

bool TConfig::IsRoomKind(const std::string& key) const { return key.starts_with("Room"); }

std::shared_ptr<TBaseConfig> TConfig::CreateRoomConfig(const std::string& key) const
{
    if (key.starts_with("Room")) return std::make_shared<TRoomConfig>();
    return {};
}

bool TConfig::IsDepartmentKind(const std::string&) const { return false; }

std::shared_ptr<TBaseConfig> TConfig::CreateDepartmentConfig(const std::string&) const { return {}; }

bool TMedvaleConfig::IsPatientKind(const std::string& key) const { return key.starts_with("Patient"); }

std::shared_ptr<TBaseConfig> TMedvaleConfig::CreatePatientConfig(const std::string&) const
{
    return std::make_shared<TMedvalePatientConfig>();
}

bool TMedvaleConfig::IsRoomKind(const std::string& key) const
{
    return key.starts_with("SurgeryRoom") || key.starts_with("Room");
}

std::shared_ptr<TBaseConfig> TMedvaleConfig::CreateRoomConfig(const std::string& key) const
{
    // A surgery room is a plain TRoomConfig and so needs no "Clip" or layout type. "SurgeryRoom"
    // does not begin with "Room", so the two tests cannot both match.
    if (key.starts_with("SurgeryRoom")) return std::make_shared<TRoomConfig>();
    if (key.starts_with("Room")) return std::make_shared<TMedvaleRoomConfig>();
    return {};
}

bool TMedvaleConfig::IsDepartmentKind(const std::string& key) const { return key.starts_with("Department"); }

std::shared_ptr<TBaseConfig> TMedvaleConfig::CreateDepartmentConfig(const std::string& key) const
{
    if (key.starts_with("Department")) return std::make_shared<TMedvaleDepartmentConfig>();
    return {};
}

// ----------------------------------------------------------------- loading

namespace {

std::shared_ptr<TApplication> ApplicationOf(const std::shared_ptr<IGame>& game)
{
    const auto screen = game ? game->GetScreen() : nullptr;
    return screen ? screen->GetApplication() : nullptr;
}

}  // namespace

TConfig::~TConfig()
{
    // loaded is set only by a Load that got through the rows. After an abandoned reading nothing
    // is written here, so a half-filled upgrade table does not touch the profile.
    if (loaded) SaveUpgradeLevels();
}

void TConfig::Load(const std::shared_ptr<TConfig>& selfPointer, const std::shared_ptr<IGame>& sourceGame)
{
    // Both are kept as weak pointers, so the configuration keeps neither itself nor the game
    // alive. source has to be set before LoadUpgradeLevels, which finds the application through
    // it.
    self = selfPointer;
    source = sourceGame;
    // Without a scene the tables stay empty, yet the configuration still counts as loaded.
    if (const auto scene = GetGameScene(sourceGame)) ReadRows(scene->GetVariableMap());
    if (abandoned) return;
    const auto application = ApplicationOf(sourceGame);
    endless = application && application->IsEndlessMode();
    loaded = true;
    LoadUpgradeLevels();
}

void TConfig::ReadRows(const Lark::Scene::VariableMap& variables)
{
    // The exception comes out of a row's Read, before that row is filed. The loop ends there and
    // the rows filed earlier stay.
    try {
        for (const auto& [variableName, variable] : variables) ReadRow(variableName, variable);
    } catch (const TConfigReadAbandoned&) {
        abandoned = true;
    }
}

void TConfig::FileShared(const std::string& key, const std::shared_ptr<TBaseConfig>& row,
                         const std::string& variableName)
{
    // A row that lists no upgrades stays out of this table, so no profile key is read or written
    // for it.
    if (auto upgrades = std::dynamic_pointer_cast<TUpgradeConfig>(row); upgrades && upgrades->HasUpgrades())
        File(upgradeTable, key, upgrades, variableName, "upgrade");
    File(allTable, key, row, variableName, "row");
}

// Cuts "Cfg" off the name and tests the key's prefixes in turn; "Room03Cfg" becomes "Room03". A
// name that matches no kind is skipped without a report, and a row whose Read answers false is not
// filed.
void TConfig::ReadRow(const std::string& variableName, const std::shared_ptr<Lark::sVar>& variable)
{
    // Only "struct" variables have fields, and so a "name" to read.
    if (!variable || !variable->fields) return;
    // The length test comes first because size() - 3 would wrap around on a shorter name and
    // compare would throw std::out_of_range.
    if (variableName.size() < 3 || variableName.compare(variableName.size() - 3, 3, "Cfg") != 0) return;
    std::string key = variableName.substr(0, variableName.size() - 3);

    if (IsDepartmentKind(key)) {
        const auto row = CreateDepartmentConfig(key);
        if (!row || !row->Read(variable)) return;
        if (auto department = std::dynamic_pointer_cast<TMedvaleDepartmentConfig>(row))
            File(departmentTable, key, department, variableName, "department");
        FileShared(key, row, variableName);
        return;
    }
    if (key.starts_with("Elevator")) {
        int number = 0;
        if (!NumberAfter(key, 8, number)) {
            Lark::ReportDataProblem("Level configuration row %s left out: no elevator number in its name",
                                    variableName.c_str());
            return;
        }
        const auto row = std::make_shared<TElevatorConfig>();
        if (!row->Read(variable)) return;
        File(elevatorTable, number, row, variableName, "elevator");
        FileShared(key, row, variableName);
        return;
    }
    if (key.starts_with("Character")) {
        // The prefix is dropped, so "CharacterNurseCfg" is filed as "Nurse", while patients enter
        // the same character table with their prefix kept. Items drop theirs too, so
        // "ItemNurseCfg" would compete for the same key in the all-rows table.
        key = key.substr(9);
        const auto row = std::make_shared<TCharacterConfig>();
        if (!row->Read(variable)) return;
        File(characterTable, key, row, variableName, "character");
        FileShared(key, row, variableName);
        return;
    }
    if (key.starts_with("Item")) {
        key = key.substr(4);
        const auto row = std::make_shared<TItemConfig>();
        if (!row->Read(variable)) return;
        File(itemTable, key, row, variableName, "item");
        FileShared(key, row, variableName);
        return;
    }
    if (key.starts_with("Level")) {
        int number = 0;
        if (!NumberAfter(key, 5, number)) {
            Lark::ReportDataProblem("Level configuration row %s left out: no stage number in its name",
                                    variableName.c_str());
            return;
        }
        // The key is rebuilt from the number in the format GetLevelConfig looks up, so
        // "Level12Cfg" is filed as "Level_12".
        key = FormatLevelName(number);
        const auto row = std::make_shared<TLevelConfig>();
        if (!row->Read(variable)) return;
        File(levelTable, key, row, variableName, "level");
        File(allTable, key, std::shared_ptr<TBaseConfig>(row), variableName, "row");
        return;
    }
    // A room does not end the method: the patient test still runs, so both creators are tried when
    // a subclass's two kind tests match the same key.
    if (IsRoomKind(key)) {
        const auto row = CreateRoomConfig(key);
        if (row && row->Read(variable)) {
            File(roomTable, key, row, variableName, "room");
            FileShared(key, row, variableName);
        }
    }
    if (IsPatientKind(key)) {
        const auto row = CreatePatientConfig(key);
        // The cast comes before Read, so a creator's row that is no character is skipped unread
        // and without a report.
        if (auto character = std::dynamic_pointer_cast<TCharacterConfig>(row); character && character->Read(variable)) {
            File(characterTable, key, character, variableName, "character");
            FileShared(key, row, variableName);
        }
    }
}

// ----------------------------------------------------------------- lookups

std::shared_ptr<TElevatorConfig> TConfig::FindElevatorConfig(int number) const
{
    const auto found = elevatorTable.find(number);
    return found == elevatorTable.end() ? nullptr : found->second;
}

std::shared_ptr<TCharacterConfig> TConfig::FindCharacterConfig(const std::string& name) const
{
    const auto found = characterTable.find(name);
    return found == characterTable.end() ? nullptr : found->second;
}

std::shared_ptr<TCustomerConfig> TConfig::FindCustomerConfig(const std::string& name) const
{
    return std::dynamic_pointer_cast<TCustomerConfig>(FindCharacterConfig(name));
}

std::shared_ptr<TItemConfig> TConfig::FindItemConfig(const std::string& name) const
{
    const auto found = itemTable.find(name);
    return found == itemTable.end() ? nullptr : found->second;
}

std::shared_ptr<TRoomConfig> TConfig::FindRoomConfig(const std::string& name) const
{
    const auto found = roomTable.find(name);
    // Rooms are stored as base pointers, so the type is tested here; a row that is no TRoomConfig
    // gives an empty pointer.
    return found == roomTable.end() ? nullptr : std::dynamic_pointer_cast<TRoomConfig>(found->second);
}

std::shared_ptr<TBaseConfig> TConfig::FindConfig(const std::string& key) const
{
    const auto found = allTable.find(key);
    return found == allTable.end() ? nullptr : found->second;
}

std::shared_ptr<TLevelConfig> TConfig::GetLevelConfig(int stage) const
{
    const auto found = levelTable.find(FormatLevelName(stage));
    return found == levelTable.end() ? nullptr : found->second;
}

std::shared_ptr<TLevelConfig> TConfig::GetCurrentLevelConfig() const
{
    const auto application = ApplicationOf(GetSource());
    return application ? GetLevelConfig(application->GetCurrentStage()) : nullptr;
}

std::string TConfig::GetUpgradeProfileKey(const std::string& key, const TUpgradeConfig& row) const
{
    // The row "Room03" is kept as "Common.Room03" when global and as "Level_02.Room03" when bound
    // to level 2. The prefix is the one ReadUpgradeLevels set, not the application's level at the
    // time of the call.
    return row.IsGlobal() ? "Common." + key : levelPrefix + "." + key;
}

// ------------------------------------------------------------------ making

std::shared_ptr<TMedvaleConfig> CreateMedvaleConfig(const std::shared_ptr<IGame>& source)
{
    auto config = std::make_shared<TMedvaleConfig>();
    config->Load(config, source);
    return config;
}

// ---------------------------------------------------------- bought upgrades

void TConfig::LoadUpgradeLevels()
{
    const auto application = ApplicationOf(GetSource());
    if (application) ReadUpgradeLevels(application->GetProfileManager(), application->GetCurrentLevel(), endless);
}

void TConfig::ReadUpgradeLevels(const std::shared_ptr<TProfileManager>& profiles, int level, bool endlessMode)
{
    endless = endlessMode;
    const auto profile = profiles ? profiles->GetCurrentProfile() : nullptr;
    if (!profile) return;
    // Remembered only once a current profile is found. If a first load finds none, the pointer
    // stays empty and later saving and storing do nothing.
    profileManager = profiles;
    levelPrefix = FormatLevelName(level);
    if (endless) {
        // Endless play starts from nothing bought and keeps nothing.
        for (const auto& [key, row] : upgradeTable) row->ResetCurrentIndex();
        profiles->SaveCurrentProfile();
        return;
    }
    for (const auto& [key, row] : upgradeTable) {
        // The value returned by the reset is handed to GetInt as the fallback for a key the
        // profile does not hold.
        const int reset = row->ResetCurrentIndex();
        // Stored as read; every reader clamps it.
        row->boughtIndex = profile->GetInt(GetUpgradeProfileKey(key, *row), reset);
    }
}

void TConfig::SaveUpgradeLevels()
{
    const auto profiles = profileManager.lock();
    if (!profiles) return;
    // Endless play may pass without a current profile, because only the save is left to do then.
    if (!endless && !profiles->GetCurrentProfile()) return;
    WriteUpgradeLevels(*profiles);
    profiles->SaveCurrentProfile();
}

void TConfig::StoreUpgradeLevels() const
{
    if (!loaded) return;
    if (const auto profiles = profileManager.lock()) WriteUpgradeLevels(*profiles);
}

void TConfig::WriteUpgradeLevels(TProfileManager& profiles) const
{
    // Endless play keeps nothing it buys.
    const auto profile = endless ? nullptr : profiles.GetCurrentProfile();
    if (!profile) return;
    // levelPrefix still holds the level the indices were read for, so they go back under the keys
    // they came from even if the application has since moved to another level.
    for (const auto& [key, row] : upgradeTable) profile->SetInt(GetUpgradeProfileKey(key, *row), row->boughtIndex);
}
