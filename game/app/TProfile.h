#pragma once
// The game's view of one player's saved progress. A profile keeps no values
// of its own: every value is wide text under a narrow key in the player
// profile that is active at that moment, and the profile manager makes a
// profile's stored player profile active before it uses the profile. Values
// are written as Boost lexical casts write them; a getter answers its
// default when the key is absent or its text does not convert, and never
// writes.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

class TApplication;
class TGameProfile;

class TProfile {
public:
    virtual ~TProfile();

    // Starts the player's progress over: the id, the name, the creation,
    // save and playing times stored before the call and the profile kind
    // are kept, every other value is gone, and a new play session starts.
    virtual void ResetProgress();
    // Stores the pointers and the id; no play session runs yet.
    virtual void Setup(std::weak_ptr<TProfile> selfPointer, std::weak_ptr<TApplication> app,
                       const std::wstring& profileId);
    virtual void StartSession();
    // Adds the time since the play session started (or since the last
    // addition) to "PlayingTime" and restarts the session clock, so a
    // second call never counts the same time twice. Nothing is added while
    // no session runs.
    virtual void UpdatePlayingTime();
    // "CreationTime" and "LastSaveTime" now, "PlayingTime" 0.
    virtual void InitTimes();
    virtual void OnBeforeDelete() {}
    virtual void OnLoaded() {}
    virtual void OnSave() {}

    // Typed access to the active player profile.
    bool GetString(const std::string& key, std::wstring& out) const;
    void SetString(const std::string& key, const std::wstring& value);
    bool HasKey(const std::string& key) const;
    int GetInt(const std::string& key, int defaultValue) const;
    void SetInt(const std::string& key, int value);
    bool GetBool(const std::string& key, bool defaultValue) const;
    void SetBool(const std::string& key, bool value);
    float GetFloat(const std::string& key, float defaultValue) const;
    void SetFloat(const std::string& key, float value);
    std::int64_t GetInt64(const std::string& key, std::int64_t defaultValue) const;
    void SetInt64(const std::string& key, std::int64_t value);

    std::wstring GetName() const;
    void SetName(const std::wstring& name);
    const std::wstring& GetId() const { return id; }
    std::shared_ptr<TApplication> GetApplication() const { return application.lock(); }
    // Empty when the object is no game profile.
    std::shared_ptr<TGameProfile> GetSelfAsGameProfile() const;

protected:
    std::weak_ptr<TProfile> self;
    std::weak_ptr<TApplication> application;
    std::wstring id;
    // Seconds since 1970 when the play session (re)started; 0 while none runs.
    std::int64_t sessionStart = 0;
};

class TGameProfile : public TProfile {
public:
    // The career's levels, counted from 0.
    static constexpr int kCareerLevelCount = 5;

    void Setup(std::weak_ptr<TProfile> selfPointer, std::weak_ptr<TApplication> app,
               const std::wstring& profileId) override;
    // These three and OnSave also tell the application's trophy manager.
    void StartSession() override;
    void UpdatePlayingTime() override;
    // Also zeroes the current level's points, the special points and the
    // progress.
    void InitTimes() override;
    void OnSave() override;

    virtual void SetLevel(int level);
    virtual int GetLevel() const;
    virtual void SetLevelStage(int level, int stage);
    virtual int GetLevelStage(int level) const;
    // The points of the application's current level.
    virtual void SetPointCount(int points);
    virtual int GetPointCount() const;
    virtual void SetLevelPointCount(int points, int level);
    virtual int GetLevelPointCount(int level) const;
    // The points banked in the career's levels and not spent in their shops:
    // the sum of their point counts, never the endless ones, in either mode,
    // kept within what a stored int holds (SumOfCounts).
    int GetCareerPointCount() const;
    virtual void SetSpecialPointCount(int points);
    virtual int GetSpecialPointCount() const;
    virtual void SetProgress(float progress);
    virtual float GetProgress() const;
    virtual void SetExpertMode(bool expert);
    virtual bool IsExpertMode() const;
    virtual bool IsTutorialSkipped(const std::string& tutorialId) const;
    virtual void SetTutorialFlags(const std::string& tutorialId, bool skip, bool asked);
    virtual bool IsTutorialAsked(const std::string& tutorialId) const;
    virtual bool IsAllTutorialsSkipped() const;
    virtual void SetAllTutorialsFlags(bool skip, bool asked);
    virtual bool IsAllTutorialsAsked() const;
    virtual bool IsDifficultySelected() const;
    virtual void SetDifficultySelected(bool selected);

    void SetRateMyAppStage(int stage);
    void SetSpecialStageMinimumPoints(int points);
    int GetSpecialStageMinimumPoints() const;
    void SetSpecialStageVisited(bool visited);
    bool IsSpecialStageVisited() const;
    void SetExpertInRowAsked(bool asked);
    bool IsExpertInRowAsked() const;
    void SetExpertInRow(int count);
    int GetExpertInRow() const;
    void SetStageExpert(int level, int stage, bool expert);
    bool IsStageExpert(int level, int stage) const;
    void SetStageComplete(int level, int stage, bool complete);

    // The keys of the table above, for a level or stage (tests and the
    // level flow's readers).
    std::string LevelPointCountKey(int level) const;
    std::string SpecialPointCountKey() const;
    static std::string LevelStageKey(int level);
    static std::string TutorialKey(const std::string& tutorialId, const char* flag);

private:
    bool IsEndless() const;
    int CurrentLevel() const;
    static std::string PointCountKey(int level, bool endless);
};

// This game's profile; it behaves exactly as TGameProfile.
class TMedvaleProfile : public TGameProfile {};

// The game description's profile creator: a set-up TMedvaleProfile whose
// play session has not started.
std::shared_ptr<TProfile> CreateMedvaleProfile(std::weak_ptr<TApplication> application, const std::wstring& id);

// A sum of counts (points, hearts, prices), taken wide, kept within what a
// profile's int value holds, so that a total never wraps round.
int ClampToStoredInt(std::int64_t value);
// The counts summed so: each may be as large as a profile holds.
int SumOfCounts(std::span<const int> counts);

// The clock of profile times, in seconds since 1970. Tests install their
// own; an empty function restores the system clock.
void SetProfileClock(std::function<std::int64_t()> clock);
std::int64_t ProfileNow();
