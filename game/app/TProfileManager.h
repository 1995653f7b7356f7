#pragma once
// The game's keeper of player profiles: a summary of every stored profile
// for the profile menus, the one current profile, and its creation,
// selection, deletion and saving. Files are the framework's business: the
// manager goes through the framework's player-profile functions. A stored
// profile's display name is the game's profile id (a GUID in braces, or an
// older profile's own name); the player's name is its value "Name".
//
// No profile file is ever deleted unless the player asks: a profile that
// cannot be loaded (or, while touch input is active, has no kind) is kept
// on disk and reported through GetDamagedProfileNames.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TApplication;
class TProfile;

// Makes the profile object for an id; its play session has not started.
using TProfileCreator = std::function<std::shared_ptr<TProfile>(std::weak_ptr<TApplication>, const std::wstring&)>;

// The summary of one stored profile. While the profile's object lives and its
// stored profile is the active one (it is the current profile) every getter
// reads the profile and keeps what it read; otherwise the getters answer what
// was read last.
class TProfileInfo {
public:
    virtual ~TProfileInfo();

    void Setup(std::weak_ptr<TProfileInfo> selfPointer, std::weak_ptr<TApplication> app,
               const std::shared_ptr<TProfile>& profile);
    // Binds the summary to the object and refreshes every value.
    void SetProfile(const std::shared_ptr<TProfile>& profile);

    const std::wstring& GetId();
    const std::wstring& GetName();
    std::int64_t GetCreationTime();
    std::int64_t GetLastSaveTime();
    std::int64_t GetPlayingTime();
    int GetCurrentLevel();
    int GetCurrentStage();
    int GetPointCount();
    float GetProgress();

private:
    std::shared_ptr<TProfile> Live() const;

    std::weak_ptr<TProfileInfo> self;
    std::weak_ptr<TApplication> application;
    std::weak_ptr<TProfile> profile;
    std::wstring id;
    std::wstring name;
    std::int64_t creationTime = 0;
    std::int64_t lastSaveTime = 0;
    std::int64_t playingTime = 0;
    int currentLevel = -1;
    int currentStage = -1;
    int pointCount = 0;
    float progress = 0.0f;
};

std::shared_ptr<TProfileInfo> CreateProfileInfo(std::weak_ptr<TApplication> application,
                                                const std::shared_ptr<TProfile>& profile);

class TProfileManager {
public:
    virtual ~TProfileManager();
    virtual void Setup(std::weak_ptr<TProfileManager> selfPointer, std::weak_ptr<TApplication> app,
                       TProfileCreator creator);

    // Builds the list and selects the profile used last (else the first
    // listed one); once, at start-up.
    void LoadProfiles();
    // Lists every stored profile of this kind; profiles of the other kind
    // are left alone, damaged ones are kept and reported.
    void RebuildProfileList();

    int GetProfileCount() const { return static_cast<int>(infos.size()); }
    std::shared_ptr<TProfileInfo> GetProfileInfo(int index) const;
    std::shared_ptr<TProfileInfo> FindProfileById(const std::wstring& id);
    std::shared_ptr<TProfileInfo> FindProfileByIdConst(const std::wstring& id) const;

    std::shared_ptr<TProfile> GetCurrentProfile() const { return current; }
    std::shared_ptr<TProfile> SelectProfileById(const std::wstring& id) { return SelectProfile(id); }
    // The current profile after the call; empty when the id is empty or its
    // stored profile cannot be loaded.
    std::shared_ptr<TProfile> SelectProfile(const std::wstring& id);
    // A new profile under a fresh id with the player's name; empty on failure.
    std::shared_ptr<TProfile> CreateNamedProfile(const std::wstring& name);
    std::shared_ptr<TProfile> CreateProfileWithNewId(const std::wstring& name = std::wstring());
    // A new current profile under the id (which must not be listed yet),
    // with the player's name when one is given; its file is written once,
    // with all its first values, or not at all. Empty on failure, with the
    // previous profile current again (with the values it holds, saved or
    // not).
    std::shared_ptr<TProfile> CreateProfile(const std::wstring& id, const std::wstring& name = std::wstring());
    // Whether the last creation failed because the new profile's file could
    // not be written (rather than for want of a free place or a free id).
    bool LastCreationFailedToWrite() const { return creationFailedToWrite; }
    // Whether that write failed for want of room: a full disk, or a quota
    // used up (otherwise the folder could not be written).
    bool LastCreationFoundTheDiskFull() const;
    // Whether the profile's file is gone; a profile whose file stays (said
    // on standard error) stays listed and, when it was current, current.
    // Deleting another player than the current one never makes her current:
    // the current player stays current, in memory and in the settings file,
    // whether her file goes or stays. After the current player herself no
    // profile is current.
    bool DeleteCurrentProfile() { return DeleteProfile(current); }
    bool DeleteProfile(const std::shared_ptr<TProfile>& profile);
    // The same for the listed profile of that id.
    bool DeleteProfileById(const std::wstring& id);
    // Writes the settings file and the current profile to disk (each one
    // that changed, once).
    void SaveCurrentProfile();
    // The final save at shutdown; no profile is current afterwards.
    void Release();

    // 1 while touch input is active, else 0.
    int GetProfileKind() const;
    // No platform sign-in exists: false, and the callback is not run.
    bool SignIn(const std::function<void(bool)>& callback);

    // Profiles of the last load that could not be used: display names, or
    // the file name of a file whose name could not be read. They stay on
    // disk until DeleteDamagedProfile.
    const std::vector<std::wstring>& GetDamagedProfileNames() const { return damaged; }
    // Deletes a reported damaged profile's files when the player asks;
    // false when the name is not reported or the files stay.
    bool DeleteDamagedProfile(const std::wstring& name);
    // The file of a reported damaged profile ("Profile_03.xml"); empty when
    // the name is not reported.
    std::wstring GetDamagedProfileFileName(const std::wstring& name) const;

    TProfileCreator GetProfileCreator() const { return creator; }
    std::shared_ptr<TApplication> GetApplication() const { return application.lock(); }

private:
    std::shared_ptr<TProfile> MakeProfile(const std::wstring& id) const;
    // Ends the current profile: playing time taken, saved, let go.
    void EndCurrentProfile();

    std::weak_ptr<TProfileManager> self;
    std::weak_ptr<TApplication> application;
    TProfileCreator creator;
    std::vector<std::shared_ptr<TProfileInfo>> infos;
    std::shared_ptr<TProfile> current;
    std::vector<std::wstring> damaged;
    // Damaged files that the framework could not list by name (without
    // ".xml"), by the name under which they are reported.
    std::vector<std::pair<std::wstring, std::string>> unlistedDamaged;
    bool creationFailedToWrite = false;
    // The error number of the failed write of the last creation; 0 when none.
    int creationWriteError = 0;
};

std::shared_ptr<TProfileManager> CreateProfileManager(std::weak_ptr<TApplication> application,
                                                      TProfileCreator creator);
