/*
 * Turns typed game values (points, levels, flags, times) into text entries of the player profile
 * that is active at the moment of the call, and back. Number and flag reads end in ReadValue, and
 * number writes in WriteValue; the game layer above them mostly builds keys, some of which depend
 * on the application's current level and endless mode. Because the store is looked up anew on each
 * access, the right player profile must be active before a read or write, or values land in
 * another player's data. Play time runs beside this: StartSession notes the clock, and
 * UpdatePlayingTime moves the elapsed seconds into the store.
 */
#include "game/app/TProfile.h"

#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <array>
#include <ctime>
#include <limits>

#include "framework/data/PlayerProfile.h"
#include "framework/data/ProfileManager.h"
#include "game/app/ClipHelpers.h"
#include "game/app/TApplication.h"
#include "game/app/TTrophyManager.h"

namespace {

// The function-local static is built on first use, so the clock can be asked for during static
// initialization too. It is returned by reference so that SetProfileClock can replace it in place.
std::function<std::int64_t()>& Clock() {
    static std::function<std::int64_t()> clock;
    return clock;
}

// Converts the whole text or nothing: "12" gives the int 12, while "12x" or an empty text throws
// inside the cast and answers false. The assignment follows the conversion, so out keeps its old
// value on failure.
template <class T>
bool ReadValue(const std::string& key, T& out) {
    std::shared_ptr<Lark::PlayerProfile> store = Lark::GetActivePlayerProfile();
    std::wstring text;
    if (!store || !store->GetVar(key, text, L"")) return false;
    try {
        out = boost::lexical_cast<T>(text);
        return true;
    } catch (const boost::bad_lexical_cast&) {
        return false;
    }
}

// Without an active player profile the value is silently dropped; callers get no sign of it.
template <class T>
void WriteValue(const std::string& key, const T& value) {
    if (std::shared_ptr<Lark::PlayerProfile> store = Lark::GetActivePlayerProfile())
        store->SetVar(key, boost::lexical_cast<std::wstring>(value));
}

// Empty when the application has gone or holds no trophy manager yet, so callers test the result
// before using it.
std::shared_ptr<TTrophyManager> TrophiesOf(const TProfile& profile) {
    std::shared_ptr<TApplication> app = profile.GetApplication();
    return app ? app->GetTrophyManager() : nullptr;
}

}  // namespace

void SetProfileClock(std::function<std::int64_t()> clock) { Clock() = std::move(clock); }

std::int64_t ProfileNow() {
    if (Clock()) return Clock()();
    return static_cast<std::int64_t>(std::time(nullptr));
}

// 3,000,000,000 becomes 2,147,483,647. The clamp is told its type because the int limits would
// otherwise not match the 64-bit value.
int ClampToStoredInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// Clamps once, after the last addition: two counts of 2,000,000,000 add up to 4,000,000,000 in the
// wide sum and come back as 2,147,483,647. An empty span gives 0.
int SumOfCounts(std::span<const int> counts) {
    std::int64_t sum = 0;
    for (const int count : counts) sum += count;
    return ClampToStoredInt(sum);
}

// ---------------------------------------------------------------- TProfile

TProfile::~TProfile() = default;

void TProfile::Setup(std::weak_ptr<TProfile> selfPointer, std::weak_ptr<TApplication> app,
                     const std::wstring& profileId) {
    self = std::move(selfPointer);
    application = std::move(app);
    id = profileId;
    sessionStart = 0;
}

// Overwrites the start time without adding the running session's seconds; call UpdatePlayingTime
// first to keep them.
void TProfile::StartSession() { sessionStart = ProfileNow(); }

// With a session started at 1000, a stored time of 50 and a clock at 1060, this stores 110 and
// restarts from 1060.
void TProfile::UpdatePlayingTime() {
    if (sessionStart == 0) return;
    const std::int64_t now = ProfileNow();
    // A clock set back adds nothing.
    if (now > sessionStart) SetInt64("PlayingTime", GetInt64("PlayingTime", 0) + (now - sessionStart));
    // Moved even when the clock went back, so counting goes on from the new, earlier time instead
    // of stalling until the old one is reached again.
    sessionStart = now;
}

void TProfile::InitTimes() {
    const std::int64_t now = ProfileNow();
    SetInt64("CreationTime", now);
    SetInt64("LastSaveTime", now);
    SetInt64("PlayingTime", 0);
}

// The order matters: read what is kept, close the old session, swap the store, initialize, then
// write the kept values back. The getters see only the active store, so after the swap they would
// find nothing but defaults.
void TProfile::ResetProgress() {
    const std::wstring name = GetName();
    const std::int64_t now = ProfileNow();
    const std::int64_t creationTime = GetInt64("CreationTime", now);
    const std::int64_t lastSaveTime = GetInt64("LastSaveTime", now);
    // Read before UpdatePlayingTime adds the running session. With 500 stored and 60 seconds
    // running, the old store goes to 560 but the fresh one receives 500.
    const std::int64_t playingTime = GetInt64("PlayingTime", now);
    const int kind = GetInt("ProfileKind", -1);

    UpdatePlayingTime();
    OnBeforeDelete();

    // The stored profile starts empty under the same file: its old values
    // stay on disk until the next save, so a reset that is never saved
    // loses nothing.
    if (std::shared_ptr<Lark::PlayerProfile> old = Lark::GetActivePlayerProfile()) {
        // Name and file name are copied by hand because a new store knows neither, and the next
        // save must go to the same player's file.
        auto fresh = std::make_shared<Lark::PlayerProfile>();
        fresh->SetName(old->GetName());
        fresh->SetFileName(old->GetFileName());
        Lark::SetActivePlayerProfile(fresh);
    }

    // Virtual, so a game profile also writes its zero points and progress into the fresh store.
    InitTimes();
    StartSession();

    SetName(name);
    // These must follow InitTimes, which has just set both dates to now and the playing time to 0.
    SetInt64("CreationTime", creationTime);
    SetInt64("LastSaveTime", lastSaveTime);
    SetInt64("PlayingTime", playingTime);
    SetInt("ProfileKind", kind);
}

// Clears out when no store is active, so a caller never goes on with text left from before.
bool TProfile::GetString(const std::string& key, std::wstring& out) const {
    std::shared_ptr<Lark::PlayerProfile> store = Lark::GetActivePlayerProfile();
    if (store) return store->GetVar(key, out, L"");
    out.clear();
    return false;
}

void TProfile::SetString(const std::string& key, const std::wstring& value) {
    if (std::shared_ptr<Lark::PlayerProfile> store = Lark::GetActivePlayerProfile()) store->SetVar(key, value);
}

// Tells an absent key from one whose text does not convert; the typed getters answer their default
// for both.
bool TProfile::HasKey(const std::string& key) const {
    std::shared_ptr<Lark::PlayerProfile> store = Lark::GetActivePlayerProfile();
    return store && store->HasVar(key);
}

int TProfile::GetInt(const std::string& key, int defaultValue) const {
    int value = defaultValue;
    return ReadValue(key, value) ? value : defaultValue;
}

void TProfile::SetInt(const std::string& key, int value) { WriteValue(key, value); }

// The cast accepts only 0 and 1 as numbers, so a stored "2" or "true" yields the default.
bool TProfile::GetBool(const std::string& key, bool defaultValue) const {
    bool value = defaultValue;
    return ReadValue(key, value) ? value : defaultValue;
}

void TProfile::SetBool(const std::string& key, bool value) { SetString(key, value ? L"1" : L"0"); }

float TProfile::GetFloat(const std::string& key, float defaultValue) const {
    float value = defaultValue;
    return ReadValue(key, value) ? value : defaultValue;
}

void TProfile::SetFloat(const std::string& key, float value) { WriteValue(key, value); }

std::int64_t TProfile::GetInt64(const std::string& key, std::int64_t defaultValue) const {
    std::int64_t value = defaultValue;
    return ReadValue(key, value) ? value : defaultValue;
}

void TProfile::SetInt64(const std::string& key, std::int64_t value) { WriteValue(key, value); }

std::wstring TProfile::GetName() const {
    std::wstring name;
    GetString("Name", name);
    return name;
}

void TProfile::SetName(const std::wstring& name) { SetString("Name", name); }

// Works only after Setup has stored the self pointer and while a shared pointer still owns the
// object.
std::shared_ptr<TGameProfile> TProfile::GetSelfAsGameProfile() const {
    return std::dynamic_pointer_cast<TGameProfile>(self.lock());
}

// ------------------------------------------------------------ TGameProfile

void TGameProfile::Setup(std::weak_ptr<TProfile> selfPointer, std::weak_ptr<TApplication> app,
                         const std::wstring& profileId) {
    TProfile::Setup(std::move(selfPointer), std::move(app), profileId);
}

void TGameProfile::StartSession() {
    TProfile::StartSession();
    if (std::shared_ptr<TTrophyManager> trophies = TrophiesOf(*this)) trophies->OnSessionStart();
}

// The trophy manager is told before the seconds are added. During a reset this happens while the
// old store is still active.
void TGameProfile::UpdatePlayingTime() {
    if (std::shared_ptr<TTrophyManager> trophies = TrophiesOf(*this)) trophies->OnSave();
    TProfile::UpdatePlayingTime();
}

// The point setters pick their key by the current level and mode, so other levels' counts are left
// alone. A reset still clears them, since it has swapped in an empty store first.
void TGameProfile::InitTimes() {
    TProfile::InitTimes();
    SetPointCount(0);
    SetSpecialPointCount(0);
    SetProgress(0.0f);
}

void TGameProfile::OnSave() {
    if (std::shared_ptr<TTrophyManager> trophies = TrophiesOf(*this)) trophies->OnSave();
}

bool TGameProfile::IsEndless() const {
    std::shared_ptr<TApplication> app = GetApplication();
    return app && app->IsEndlessMode();
}

int TGameProfile::CurrentLevel() const {
    std::shared_ptr<TApplication> app = GetApplication();
    return app ? app->GetCurrentLevel() : 0;
}

std::string TGameProfile::PointCountKey(int level, bool endless) {
    return FormatLevelName(level) + (endless ? ".Endless" : "") + ".PointCount";
}

std::string TGameProfile::LevelPointCountKey(int level) const { return PointCountKey(level, IsEndless()); }

// One count per mode, shared by the levels, unlike the point counts, which are kept per level.
std::string TGameProfile::SpecialPointCountKey() const {
    return IsEndless() ? "Endless.SpecialPointCount" : "SpecialPointCount";
}

std::string TGameProfile::LevelStageKey(int level) { return "Level" + std::to_string(level) + "Stage"; }

std::string TGameProfile::TutorialKey(const std::string& tutorialId, const char* flag) {
    return "Tutorial.Id." + tutorialId + "." + flag;
}

void TGameProfile::SetLevel(int level) { SetInt("Level", level); }
int TGameProfile::GetLevel() const { return GetInt("Level", 0); }
void TGameProfile::SetLevelStage(int level, int stage) { SetInt(LevelStageKey(level), stage); }
int TGameProfile::GetLevelStage(int level) const { return GetInt(LevelStageKey(level), 0); }
// Goes through the current level and then LevelPointCountKey, so the same call writes a different
// entry once the level or the endless flag changes.
void TGameProfile::SetPointCount(int points) { SetLevelPointCount(points, CurrentLevel()); }
int TGameProfile::GetPointCount() const { return GetLevelPointCount(CurrentLevel()); }
void TGameProfile::SetLevelPointCount(int points, int level) { SetInt(LevelPointCountKey(level), points); }
int TGameProfile::GetLevelPointCount(int level) const { return GetInt(LevelPointCountKey(level), 0); }

int TGameProfile::GetCareerPointCount() const {
    std::array<int, kCareerLevelCount> points{};
    // Passes false for endless instead of using LevelPointCountKey, which would switch to the
    // endless counts while that mode is on.
    for (int level = 0; level < kCareerLevelCount; ++level) points[level] = GetInt(PointCountKey(level, false), 0);
    return SumOfCounts(points);
}
void TGameProfile::SetSpecialPointCount(int points) { SetInt(SpecialPointCountKey(), points); }
int TGameProfile::GetSpecialPointCount() const { return GetInt(SpecialPointCountKey(), 0); }
void TGameProfile::SetProgress(float progress) { SetFloat("Progress", progress); }
float TGameProfile::GetProgress() const { return GetFloat("Progress", 0.0f); }
// Written as 1 or 0, which GetBool can read back.
void TGameProfile::SetExpertMode(bool expert) { SetInt("ExpertMode", expert ? 1 : 0); }
bool TGameProfile::IsExpertMode() const { return GetBool("ExpertMode", false); }

// Looks at this tutorial's own flag only; the skip for all tutorials is a separate entry that the
// caller must ask for.
bool TGameProfile::IsTutorialSkipped(const std::string& tutorialId) const {
    return GetBool(TutorialKey(tutorialId, "Skip"), false);
}

// Both flags are written on each call, so pass the current value of the one that should not
// change.
void TGameProfile::SetTutorialFlags(const std::string& tutorialId, bool skip, bool asked) {
    SetBool(TutorialKey(tutorialId, "Skip"), skip);
    SetBool(TutorialKey(tutorialId, "Asked"), asked);
}

bool TGameProfile::IsTutorialAsked(const std::string& tutorialId) const {
    return GetBool(TutorialKey(tutorialId, "Asked"), false);
}

bool TGameProfile::IsAllTutorialsSkipped() const { return GetBool("Tutorial.All.Skip", false); }

void TGameProfile::SetAllTutorialsFlags(bool skip, bool asked) {
    SetBool("Tutorial.All.Skip", skip);
    SetBool("Tutorial.All.Asked", asked);
}

bool TGameProfile::IsAllTutorialsAsked() const { return GetBool("Tutorial.All.Asked", false); }
bool TGameProfile::IsDifficultySelected() const { return GetBool("DifficultySelected", false); }
void TGameProfile::SetDifficultySelected(bool selected) { SetBool("DifficultySelected", selected); }
void TGameProfile::SetRateMyAppStage(int stage) { SetInt("RateMyAppStage", stage); }
void TGameProfile::SetSpecialStageMinimumPoints(int points) { SetInt("SpecialStageMinimumPoints", points); }
int TGameProfile::GetSpecialStageMinimumPoints() const { return GetInt("SpecialStageMinimumPoints", 0); }
void TGameProfile::SetSpecialStageVisited(bool visited) { SetBool("SpecialStageVisited", visited); }
bool TGameProfile::IsSpecialStageVisited() const { return GetBool("SpecialStageVisited", false); }
void TGameProfile::SetExpertInRowAsked(bool asked) { SetBool("ExpertInRowAsked", asked); }
bool TGameProfile::IsExpertInRowAsked() const { return GetBool("ExpertInRowAsked", false); }
void TGameProfile::SetExpertInRow(int count) { SetInt("ExpertInRow", count); }
int TGameProfile::GetExpertInRow() const { return GetInt("ExpertInRow", 0); }

void TGameProfile::SetStageExpert(int level, int stage, bool expert) {
    SetBool(FormatLevelName(level) + ".Stage" + std::to_string(stage) + ".Expert", expert);
}

bool TGameProfile::IsStageExpert(int level, int stage) const {
    return GetBool(FormatLevelName(level) + ".Stage" + std::to_string(stage) + ".Expert", false);
}

// Level 2, stage 4 gives "Level2Stage4Complete", which extends the key "Level2Stage" that holds
// the level's stage number.
void TGameProfile::SetStageComplete(int level, int stage, bool complete) {
    SetBool(LevelStageKey(level) + std::to_string(stage) + "Complete", complete);
}

// ---------------------------------------------------------- TMedvaleProfile

std::shared_ptr<TProfile> CreateMedvaleProfile(std::weak_ptr<TApplication> application, const std::wstring& id) {
    auto profile = std::make_shared<TMedvaleProfile>();
    // The object must already be owned by a shared pointer here, since Setup takes a weak pointer
    // to it. Holding itself weakly keeps the profile from staying alive forever.
    profile->Setup(profile, std::move(application), id);
    return profile;
}
