#pragma once
// The level configuration: the typed rows read from the level scene's
// variables whose names end in "Cfg", filed in tables by kind, with the
// bought upgrades of the current player. The level creates one while it
// loads, the clinic screen when it starts (CreateMedvaleConfig); rooms,
// characters, requests and dialogs reach it through IGame::GetConfig.
// Bought upgrade indices are read from the current game profile when the
// rows are loaded and written back when the configuration is destroyed,
// under "Common." + key for global upgrades and "Level_%02d." + key of the
// current level otherwise; an end of the program that destroys nothing
// (a lost display) has the application store them (StoreUpgradeLevels).
// Main thread only.

#include <map>
#include <memory>
#include <string>

#include "framework/scene/Scene.h"
#include "game/app/ConfigRows.h"

class IGame;
class TProfile;
class TProfileManager;

class TConfig {
public:
    using ElevatorTable = std::map<int, std::shared_ptr<TElevatorConfig>>;
    using CharacterTable = std::map<std::string, std::shared_ptr<TCharacterConfig>>;
    using ItemTable = std::map<std::string, std::shared_ptr<TItemConfig>>;
    using LevelTable = std::map<std::string, std::shared_ptr<TLevelConfig>>;
    using RoomTable = std::map<std::string, std::shared_ptr<TBaseConfig>>;
    using DepartmentTable = std::map<std::string, std::shared_ptr<TMedvaleDepartmentConfig>>;
    using UpgradeTable = std::map<std::string, std::shared_ptr<TUpgradeConfig>>;
    using RowTable = std::map<std::string, std::shared_ptr<TBaseConfig>>;

    TConfig() = default;
    TConfig(const TConfig&) = delete;
    TConfig& operator=(const TConfig&) = delete;
    // Writes the bought upgrades back when the configuration was loaded.
    virtual ~TConfig();

    // Reads the rows from the scene of the source's screen, notes whether
    // the application is in endless mode, and reads the bought upgrades.
    // The caller keeps the source alive for the whole call.
    virtual void Load(const std::shared_ptr<TConfig>& self, const std::shared_ptr<IGame>& source);

    // The kinds a game adds: a kind test that answers true has a creator
    // that makes a row for that key.
    virtual bool IsPatientKind(const std::string& key) const;
    virtual std::shared_ptr<TBaseConfig> CreatePatientConfig(const std::string& key) const;
    virtual bool IsRoomKind(const std::string& key) const;
    virtual std::shared_ptr<TBaseConfig> CreateRoomConfig(const std::string& key) const;
    virtual bool IsDepartmentKind(const std::string& key) const;
    virtual std::shared_ptr<TBaseConfig> CreateDepartmentConfig(const std::string& key) const;

    // Files every row variable of the map (the scene's variables by name) in
    // the tables. Load does this with the source's scene.
    void ReadRows(const Lark::Scene::VariableMap& variables);

    bool IsLoaded() const { return loaded; }
    // The rows' reading gave up because the program is to end (a long list
    // asks now and then): the tables hold what was read before, and the
    // bought upgrades are neither read nor written back.
    bool WasAbandoned() const { return abandoned; }
    bool IsEndlessMode() const { return endless; }
    // Empty once the mode is gone.
    std::shared_ptr<IGame> GetSource() const { return source.lock(); }

    // Lookups: empty when the key is absent; none creates rows.
    std::shared_ptr<TElevatorConfig> FindElevatorConfig(int number) const;
    std::shared_ptr<TCharacterConfig> FindCharacterConfig(const std::string& name) const;
    // Empty also when the row is a plain character.
    std::shared_ptr<TCustomerConfig> FindCustomerConfig(const std::string& name) const;
    std::shared_ptr<TItemConfig> FindItemConfig(const std::string& name) const;
    std::shared_ptr<TRoomConfig> FindRoomConfig(const std::string& name) const;
    std::shared_ptr<TBaseConfig> FindConfig(const std::string& key) const;
    // The row of the application's current stage ("Level_%02d" of the
    // stage, not the level); empty when there is none.
    std::shared_ptr<TLevelConfig> GetCurrentLevelConfig() const;
    // The row of a stage; empty when there is none (no other stage stands in).
    std::shared_ptr<TLevelConfig> GetLevelConfig(int stage) const;

    const UpgradeTable& GetUpgradeConfigs() const { return upgradeTable; }
    const RoomTable& GetRoomConfigs() const { return roomTable; }
    const DepartmentTable& GetDepartmentConfigs() const { return departmentTable; }
    const LevelTable& GetLevelConfigs() const { return levelTable; }
    const RowTable& GetAllConfigs() const { return allTable; }

    // The profile key of an upgrade row filed under that key: "Common." +
    // key for global upgrades, else the level prefix, "." and the key.
    std::string GetUpgradeProfileKey(const std::string& key, const TUpgradeConfig& row) const;

    // ReadUpgradeLevels with the application's profile manager and level
    // (Load runs it).
    void LoadUpgradeLevels();
    // Bought indices from the current game profile of the profile manager:
    // every row is reset first, then reads its index under its profile key
    // ("Level_%02d" of the level for level-bound upgrades). In endless mode
    // nothing is read and the profile is saved. Nothing without a current
    // profile.
    void ReadUpgradeLevels(const std::shared_ptr<TProfileManager>& profiles, int level, bool endlessMode);
    // Bought indices into the current game profile, which is then saved (in
    // endless mode only saved). Nothing once the profile manager is gone or
    // without a current profile.
    void SaveUpgradeLevels();
    // What the destructor writes, written into the current game profile
    // without saving it: the bought indices of a loaded configuration, not
    // in endless mode. Nothing once the profile manager is gone or without
    // a current profile.
    void StoreUpgradeLevels() const;

private:
    // The bought indices into the profile manager's current game profile
    // (nothing in endless mode or without one).
    void WriteUpgradeLevels(TProfileManager& profiles) const;
    void ReadRow(const std::string& variableName, const std::shared_ptr<Lark::sVar>& variable);
    // Into the upgrade table when the row has upgrades, and into the
    // all-rows table.
    void FileShared(const std::string& key, const std::shared_ptr<TBaseConfig>& row, const std::string& variableName);

    std::weak_ptr<TConfig> self;
    std::weak_ptr<IGame> source;
    std::weak_ptr<TProfileManager> profileManager;
    // "Level_%02d" of the current level.
    std::string levelPrefix;
    ElevatorTable elevatorTable;
    CharacterTable characterTable;
    ItemTable itemTable;
    LevelTable levelTable;
    RoomTable roomTable;
    DepartmentTable departmentTable;
    UpgradeTable upgradeTable;
    RowTable allTable;
    bool endless = false;
    bool loaded = false;
    bool abandoned = false;
};

// The game's configuration: patients, patient rooms, the surgery room and
// departments.
class TMedvaleConfig : public TConfig {
public:
    // "Patient..."
    bool IsPatientKind(const std::string& key) const override;
    std::shared_ptr<TBaseConfig> CreatePatientConfig(const std::string& key) const override;
    // "SurgeryRoom..." (a plain room) or "Room..." (a patient room).
    bool IsRoomKind(const std::string& key) const override;
    std::shared_ptr<TBaseConfig> CreateRoomConfig(const std::string& key) const override;
    // "Department..."
    bool IsDepartmentKind(const std::string& key) const override;
    std::shared_ptr<TBaseConfig> CreateDepartmentConfig(const std::string& key) const override;
};

// A new configuration loaded from the source's scene; always a
// configuration, whatever the load found (its tables may be empty).
std::shared_ptr<TMedvaleConfig> CreateMedvaleConfig(const std::shared_ptr<IGame>& source);
