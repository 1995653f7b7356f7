// The game's profiles on real profile files in a temporary user folder: the
// key table of the game profile, resetting progress, the times, and the
// profile manager's list, selection, creation, deletion, saving and release,
// with damaged and kind-less profiles kept on disk.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/FailingDisk.h"
#include "common/ProfileStore.h"
#include "framework/app/InputManager.h"
#include "framework/app/System.h"
#include "framework/data/DataProblems.h"
#include "framework/data/PlayerProfile.h"
#include "framework/data/ProfileManager.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/app/TTrophyManager.h"

namespace fs = std::filesystem;

namespace {

class ProfilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("lark_game_profiles_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        InstallStorage();
        SetProfileClock([this] { return now; });
        app = std::make_shared<TApplication>();
        oldHook = Lark::SetDataProblemHook([this](const std::string& m) { problems.push_back(m); });
    }
    void TearDown() override {
        Lark::SetProfileFileCalls({});
        Lark::SetDataProblemHook(oldHook);
        manager.reset();
        Lark::SetActivePlayerProfile(nullptr);
        Lark::SetProfileServices({});
        Lark::GetSystem()->inputManager.reset();
        SetProfileClock(nullptr);
        app.reset();
        fs::remove_all(folder);
    }

    // A fresh framework storage over the folder, as at a new start.
    void InstallStorage() {
        storage = std::make_shared<Lark::ProfileManager>(1, folder);
        auto s = storage;
        Lark::ProfileServices services;
        services.profileManager = [s] { return s; };
        Lark::SetProfileServices(services);
        storage->LoadGlobalProfile();
    }
    // A new start: new storage, a new manager that loads the profiles.
    void Restart() {
        if (manager) manager->Release();
        Lark::SetActivePlayerProfile(nullptr);
        InstallStorage();
        manager = CreateProfileManager(app, &CreateMedvaleProfile);
        manager->LoadProfiles();
    }
    void SetTouchActive() {
        auto input = std::make_shared<Lark::InputManager>();
        input->Init(input, true, true);
        input->SetTouchMode(1);
        Lark::GetSystem()->inputManager = input;
    }
    // A profile under its display name in the active store, made current.
    std::shared_ptr<TGameProfile> ActiveGameProfile(const std::wstring& id) {
        EXPECT_TRUE(Lark::CreatePlayerProfile(id));
        auto profile = CreateMedvaleProfile(app, id);
        return profile->GetSelfAsGameProfile();
    }
    // The stored values of a profile file, by stored key.
    std::map<std::string, std::wstring> StoredVars(const std::string& fileName) {
        Lark::ProfileManager reader(1, folder);
        std::shared_ptr<Lark::PlayerProfile> profile;
        if (!reader.ReadProfileFile(profile, fileName)) return {{"<unreadable>", L""}};
        return profile->GetVars();
    }
    std::string Bytes(const std::string& name) {
        std::ifstream in(folder / name, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    void WriteFile(const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << bytes;
    }
    const std::map<std::string, std::wstring>& ActiveVars() { return Lark::GetActivePlayerProfile()->GetVars(); }

    fs::path folder;
    std::int64_t now = 1700000000;
    std::shared_ptr<TApplication> app;
    std::shared_ptr<Lark::ProfileManager> storage;
    std::shared_ptr<TProfileManager> manager;
    std::vector<std::string> problems;
    Lark::DataProblemHook oldHook;
};

// ------------------------------------------------------------ game profile

TEST_F(ProfilesTest, KeyTableWritesTheGameKeysUnderThePrefix) {
    auto profile = ActiveGameProfile(L"{id}");
    ASSERT_TRUE(profile);
    app->SetCurrentLevel(5);
    struct Row {
        std::function<void()> write;
        std::string key;
        std::wstring text;
    };
    const std::vector<Row> rows = {
        {[&] { profile->SetLevel(3); }, "1.Level", L"3"},
        {[&] { profile->SetLevelStage(12, 3); }, "1.Level12Stage", L"3"},
        {[&] { profile->SetLevelPointCount(500, 2); }, "1.Level_02.PointCount", L"500"},
        {[&] { profile->SetPointCount(70); }, "1.Level_05.PointCount", L"70"},
        {[&] { profile->SetSpecialPointCount(9); }, "1.SpecialPointCount", L"9"},
        {[&] { profile->SetProgress(0.25f); }, "1.Progress", L"0.25"},
        {[&] { profile->SetExpertMode(true); }, "1.ExpertMode", L"1"},
        {[&] { profile->SetTutorialFlags("", true, false); }, "1.Tutorial.Id..Skip", L"1"},
        {[&] { profile->SetTutorialFlags("", true, false); }, "1.Tutorial.Id..Asked", L"0"},
        {[&] { profile->SetTutorialFlags("Clinic", false, true); }, "1.Tutorial.Id.Clinic.Asked", L"1"},
        {[&] { profile->SetAllTutorialsFlags(true, false); }, "1.Tutorial.All.Skip", L"1"},
        {[&] { profile->SetAllTutorialsFlags(true, false); }, "1.Tutorial.All.Asked", L"0"},
        {[&] { profile->SetDifficultySelected(true); }, "1.DifficultySelected", L"1"},
        {[&] { profile->SetRateMyAppStage(2); }, "1.RateMyAppStage", L"2"},
        {[&] { profile->SetSpecialStageMinimumPoints(40); }, "1.SpecialStageMinimumPoints", L"40"},
        {[&] { profile->SetSpecialStageVisited(true); }, "1.SpecialStageVisited", L"1"},
        {[&] { profile->SetExpertInRowAsked(true); }, "1.ExpertInRowAsked", L"1"},
        {[&] { profile->SetExpertInRow(4); }, "1.ExpertInRow", L"4"},
        {[&] { profile->SetStageExpert(3, 2, true); }, "1.Level_03.Stage2.Expert", L"1"},
        {[&] { profile->SetStageComplete(4, 1, true); }, "1.Level4Stage1Complete", L"1"},
        {[&] { profile->SetName(L"Zoë"); }, "1.Name", L"Zoë"},
    };
    for (const Row& row : rows) {
        row.write();
        ASSERT_EQ(ActiveVars().count(row.key), 1u) << row.key;
        EXPECT_EQ(ActiveVars().at(row.key), row.text) << row.key;
    }
    // Read back through the getters.
    EXPECT_EQ(profile->GetLevel(), 3);
    EXPECT_EQ(profile->GetLevelStage(12), 3);
    EXPECT_EQ(profile->GetLevelPointCount(2), 500);
    EXPECT_EQ(profile->GetPointCount(), 70);
    EXPECT_EQ(profile->GetSpecialPointCount(), 9);
    EXPECT_FLOAT_EQ(profile->GetProgress(), 0.25f);
    EXPECT_TRUE(profile->IsExpertMode());
    EXPECT_TRUE(profile->IsTutorialSkipped(""));
    EXPECT_FALSE(profile->IsTutorialAsked(""));
    EXPECT_TRUE(profile->IsTutorialAsked("Clinic"));
    EXPECT_FALSE(profile->IsTutorialSkipped("Clinic"));
    EXPECT_TRUE(profile->IsAllTutorialsSkipped());
    EXPECT_FALSE(profile->IsAllTutorialsAsked());
    EXPECT_TRUE(profile->IsDifficultySelected());
    EXPECT_EQ(profile->GetSpecialStageMinimumPoints(), 40);
    EXPECT_TRUE(profile->IsSpecialStageVisited());
    EXPECT_TRUE(profile->IsExpertInRowAsked());
    EXPECT_EQ(profile->GetExpertInRow(), 4);
    EXPECT_TRUE(profile->IsStageExpert(3, 2));
    EXPECT_FALSE(profile->IsStageExpert(3, 1));
    EXPECT_EQ(profile->GetName(), L"Zoë");
}

TEST_F(ProfilesTest, EndlessPointKeysNeverMixWithTheCareerOnes) {
    auto profile = ActiveGameProfile(L"{id}");
    app->SetCurrentLevel(2);
    profile->SetPointCount(100);
    profile->SetSpecialPointCount(7);
    app->SetEndlessMode(true);
    EXPECT_EQ(profile->GetPointCount(), 0);
    EXPECT_EQ(profile->GetSpecialPointCount(), 0);
    profile->SetLevelPointCount(500, 2);
    profile->SetSpecialPointCount(11);
    EXPECT_EQ(ActiveVars().at("1.Level_02.Endless.PointCount"), L"500");
    EXPECT_EQ(ActiveVars().at("1.Endless.SpecialPointCount"), L"11");
    EXPECT_EQ(profile->GetPointCount(), 500);
    app->SetEndlessMode(false);
    EXPECT_EQ(profile->GetPointCount(), 100);
    EXPECT_EQ(profile->GetSpecialPointCount(), 7);
    EXPECT_EQ(ActiveVars().at("1.Level_02.PointCount"), L"100");
}

// The career's total is summed wide and kept within what a count holds: a
// total past it does not wrap round to a negative one.
TEST_F(ProfilesTest, TheCareerTotalIsKeptWithinWhatACountHolds) {
    auto profile = ActiveGameProfile(L"{id}");
    const int most = std::numeric_limits<int>::max();
    const int least = std::numeric_limits<int>::min();
    const struct {
        std::vector<int> levels;
        int total;
    } cases[] = {
        {{1, 10, 100, 1000, 10000}, 11111},
        {{2147483000, 1000}, most},
        {{most, most, most, most, most}, most},
        {{-2147483000, -1000}, least},
        {{most, least, 5}, 4},
    };
    for (const auto& c : cases) {
        for (int level = 0; level < TGameProfile::kCareerLevelCount; ++level)
            profile->SetLevelPointCount(level < static_cast<int>(c.levels.size()) ? c.levels[level] : 0, level);
        EXPECT_EQ(profile->GetCareerPointCount(), c.total) << c.levels[0] << " " << c.levels[1];
    }
}

TEST_F(ProfilesTest, GettersAnswerTheirDefaultsAndNeverWrite) {
    auto profile = ActiveGameProfile(L"{id}");
    Lark::GetActivePlayerProfile()->SetVar("Level", L"three");
    Lark::GetActivePlayerProfile()->SetVar("ExpertMode", L"2");
    Lark::GetActivePlayerProfile()->SetVar("Progress", L"half");
    EXPECT_EQ(profile->GetLevel(), 0);
    EXPECT_FALSE(profile->IsExpertMode());
    EXPECT_FLOAT_EQ(profile->GetProgress(), 0.0f);
    EXPECT_EQ(ActiveVars().at("1.Level"), L"three");
    const std::size_t count = ActiveVars().size();
    EXPECT_TRUE(profile->GetBool("UpgradeDialog.Tutorial.Enable", true));
    EXPECT_EQ(profile->GetInt("Clinic.Bed", -1), -1);
    EXPECT_EQ(profile->GetInt64("CreationTime", 0), 0);
    EXPECT_EQ(profile->GetLevelStage(4), 0);
    std::wstring text = L"x";
    EXPECT_FALSE(profile->GetString("Name", text));
    EXPECT_EQ(text, L"");
    EXPECT_EQ(ActiveVars().size(), count);
    // Large 64-bit times survive the trip.
    profile->SetInt64("CreationTime", 9000000000LL);
    EXPECT_EQ(profile->GetInt64("CreationTime", 0), 9000000000LL);
    // Without an active store nothing is read or written.
    Lark::SetActivePlayerProfile(nullptr);
    profile->SetLevel(4);
    EXPECT_EQ(profile->GetLevel(), 0);
}

TEST_F(ProfilesTest, SelfAsGameProfileOnlyForGameProfiles) {
    auto plain = std::make_shared<TProfile>();
    plain->Setup(plain, app, L"{a}");
    EXPECT_FALSE(plain->GetSelfAsGameProfile());
    auto game = CreateMedvaleProfile(app, L"{b}");
    EXPECT_EQ(game->GetSelfAsGameProfile().get(), game.get());
    EXPECT_EQ(game->GetId(), L"{b}");
    EXPECT_EQ(game->GetApplication(), app);
}

TEST_F(ProfilesTest, InitTimesStartsTheClocksAndTheCurrentLevelsPoints) {
    auto profile = ActiveGameProfile(L"{id}");
    app->SetCurrentLevel(6);
    profile->InitTimes();
    EXPECT_EQ(ActiveVars().at("1.CreationTime"), L"1700000000");
    EXPECT_EQ(ActiveVars().at("1.LastSaveTime"), L"1700000000");
    EXPECT_EQ(ActiveVars().at("1.PlayingTime"), L"0");
    EXPECT_EQ(ActiveVars().at("1.Level_06.PointCount"), L"0");
    EXPECT_EQ(ActiveVars().at("1.SpecialPointCount"), L"0");
    EXPECT_EQ(ActiveVars().at("1.Progress"), L"0");
}

TEST_F(ProfilesTest, PlayingTimeCountsEachSecondOnce) {
    auto profile = ActiveGameProfile(L"{id}");
    // No session yet: nothing to add.
    profile->UpdatePlayingTime();
    EXPECT_EQ(profile->GetInt64("PlayingTime", -1), -1);
    profile->SetInt64("PlayingTime", 1000);
    profile->StartSession();
    now += 60;
    profile->UpdatePlayingTime();
    EXPECT_EQ(profile->GetInt64("PlayingTime", 0), 1060);
    now += 40;
    profile->UpdatePlayingTime();
    EXPECT_EQ(profile->GetInt64("PlayingTime", 0), 1100);
    profile->UpdatePlayingTime();
    EXPECT_EQ(profile->GetInt64("PlayingTime", 0), 1100);
    // A clock set back adds nothing and takes nothing away.
    now -= 500;
    profile->UpdatePlayingTime();
    EXPECT_EQ(profile->GetInt64("PlayingTime", 0), 1100);
}

TEST_F(ProfilesTest, ResetProgressKeepsIdentityNameTimesAndKind) {
    manager = CreateProfileManager(app, &CreateMedvaleProfile);
    manager->LoadProfiles();
    auto profile = manager->CreateNamedProfile(L"Ada");
    ASSERT_TRUE(profile);
    auto game = profile->GetSelfAsGameProfile();
    app->SetCurrentLevel(3);
    game->SetLevel(4);
    game->SetPointCount(900);
    game->SetInt("Clinic.Bed", 2);
    game->SetInt64("PlayingTime", 300);
    game->SetInt64("LastSaveTime", now - 10);
    manager->SaveCurrentProfile();
    const std::string file = Lark::GetActivePlayerProfile()->GetFileName();
    const std::string before = Bytes(file + ".xml");

    now += 120;
    game->ResetProgress();
    EXPECT_EQ(game->GetId(), profile->GetId());
    EXPECT_EQ(game->GetName(), L"Ada");
    EXPECT_EQ(game->GetInt64("CreationTime", 0), 1700000000);
    EXPECT_EQ(game->GetInt64("LastSaveTime", 0), now - 130);
    EXPECT_EQ(game->GetInt64("PlayingTime", 0), 300);
    EXPECT_EQ(game->GetInt("ProfileKind", -1), 0);
    EXPECT_EQ(game->GetLevel(), 0);
    EXPECT_EQ(game->GetPointCount(), 0);
    EXPECT_FALSE(game->HasKey("Clinic.Bed"));
    // Nothing reached the disk yet: the old progress is still there.
    EXPECT_EQ(Bytes(file + ".xml"), before);
    manager->SaveCurrentProfile();
    const auto stored = StoredVars(file);
    EXPECT_EQ(stored.count("1.Clinic.Bed"), 0u);
    EXPECT_EQ(stored.at("1.Name"), L"Ada");
    EXPECT_EQ(stored.at("1.Level_03.PointCount"), L"0");
    // A new session started at the reset.
    now += 5;
    game->UpdatePlayingTime();
    EXPECT_EQ(game->GetInt64("PlayingTime", 0), 305);
}

// ---------------------------------------------------------- trophy manager

TEST_F(ProfilesTest, TrophyManagerWithoutScriptIsMadeAndChangesNothing) {
    auto trophies = CreateTrophyManager(app, [](const std::string&) { return -1; },
                                        [](const std::string&) { return nullptr; });
    ASSERT_TRUE(trophies);
    EXPECT_EQ(trophies->GetTrophyCount(), 0u);
    EXPECT_EQ(trophies->GetScriptSize(), -1);
    auto profile = ActiveGameProfile(L"{id}");
    const auto before = ActiveVars();
    trophies->OnSessionStart();
    trophies->OnSave();
    EXPECT_EQ(ActiveVars(), before);
}

// --------------------------------------------------------- profile manager

TEST_F(ProfilesTest, NoStoredProfileMeansNoCurrentProfile) {
    Restart();
    EXPECT_EQ(manager->GetProfileCount(), 0);
    EXPECT_FALSE(manager->GetCurrentProfile());
    EXPECT_TRUE(manager->GetDamagedProfileNames().empty());
    EXPECT_FALSE(manager->GetProfileInfo(0));
    EXPECT_FALSE(manager->GetProfileInfo(-1));
    EXPECT_FALSE(manager->SignIn([](bool) { FAIL(); }));
}

TEST_F(ProfilesTest, CreateSelectsAndSavesANamedProfile) {
    Restart();
    auto profile = manager->CreateNamedProfile(L"Ada");
    ASSERT_TRUE(profile);
    const std::wstring id = profile->GetId();
    EXPECT_EQ(id.size(), 38u);
    EXPECT_EQ(id.front(), L'{');
    EXPECT_EQ(id.back(), L'}');
    EXPECT_EQ(manager->GetCurrentProfile(), profile);
    ASSERT_EQ(manager->GetProfileCount(), 1);
    EXPECT_EQ(manager->GetProfileInfo(0)->GetName(), L"Ada");
    EXPECT_EQ(manager->GetProfileInfo(0)->GetCurrentLevel(), -1);
    const auto stored = StoredVars("Profile_01");
    EXPECT_EQ(stored.at("1.Name"), L"Ada");
    EXPECT_EQ(stored.at("1.ProfileKind"), L"0");
    EXPECT_EQ(stored.at("1.CreationTime"), L"1700000000");

    // At the next start the same profile is current again, by its path.
    manager->CreateNamedProfile(L"Bo");
    manager->SelectProfile(id);
    Restart();
    ASSERT_TRUE(manager->GetCurrentProfile());
    EXPECT_EQ(manager->GetCurrentProfile()->GetId(), id);
    EXPECT_EQ(manager->GetCurrentProfile()->GetName(), L"Ada");
    EXPECT_EQ(manager->GetProfileCount(), 2);
}

TEST_F(ProfilesTest, AnEleventhProfileIsRefusedAndTheCurrentOneStays) {
    Restart();
    std::shared_ptr<TProfile> last;
    for (int i = 0; i < 10; ++i) {
        last = manager->CreateNamedProfile(L"P" + std::to_wstring(i));
        ASSERT_TRUE(last) << i;
    }
    EXPECT_FALSE(manager->CreateNamedProfile(L"Eleven"));
    EXPECT_EQ(manager->GetProfileCount(), 10);
    ASSERT_TRUE(manager->GetCurrentProfile());
    EXPECT_EQ(manager->GetCurrentProfile()->GetId(), last->GetId());
    EXPECT_EQ(manager->GetCurrentProfile()->GetName(), L"P9");
    // An id already stored is refused too.
    EXPECT_FALSE(manager->CreateProfile(last->GetId()));
    EXPECT_EQ(manager->GetCurrentProfile()->GetId(), last->GetId());
}

TEST_F(ProfilesTest, SelectionSavesTheProfileItLeavesAndSummariesKeepItsValues) {
    Restart();
    auto a = manager->CreateNamedProfile(L"Ann");
    const std::wstring idA = a->GetId();
    a->GetSelfAsGameProfile()->SetProgress(0.5f);
    auto b = manager->CreateNamedProfile(L"Ben");
    const std::wstring idB = b->GetId();
    ASSERT_TRUE(b);
    EXPECT_EQ(StoredVars("Profile_01").at("1.Progress"), L"0.5");

    // Selecting the current id returns it and saves nothing.
    b->GetSelfAsGameProfile()->SetLevel(7);
    EXPECT_EQ(manager->SelectProfile(idB), b);
    EXPECT_EQ(StoredVars("Profile_02").count("1.Level"), 0u);

    now += 30;
    auto again = manager->SelectProfileById(idA);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetName(), L"Ann");
    EXPECT_EQ(StoredVars("Profile_02").at("1.Level"), L"7");
    EXPECT_EQ(StoredVars("Profile_02").at("1.PlayingTime"), L"30");
    // Ben's summary shows what was read while Ben was current; Ann's is live.
    auto infoA = manager->FindProfileById(idA);
    auto infoB = manager->FindProfileByIdConst(idB);
    ASSERT_TRUE(infoA && infoB);
    EXPECT_EQ(infoB->GetName(), L"Ben");
    again->GetSelfAsGameProfile()->SetProgress(0.75f);
    EXPECT_FLOAT_EQ(infoA->GetProgress(), 0.75f);
    EXPECT_FLOAT_EQ(infoB->GetProgress(), 0.0f);
    EXPECT_FALSE(manager->FindProfileById(L"{nobody}"));

    // An empty or unknown id leaves no profile current.
    EXPECT_FALSE(manager->SelectProfile(L""));
    EXPECT_FALSE(manager->GetCurrentProfile());
    EXPECT_FALSE(Lark::GetActivePlayerProfile());
    EXPECT_FALSE(manager->SelectProfile(L"{nobody}"));
}

// A player whose saves fail (a full disk) keeps what she has not saved while
// the game runs: through another player's choice and a creation that the
// disk refuses, as the notice of a failed save promises; the next save that
// can write stores it. The creation is refused as one that could not write,
// which the name dialog tells apart from a full list.
TEST_F(ProfilesTest, APlayerWhoseSaveFailedKeepsHerValuesThroughOtherPlayers) {
    Restart();
    const std::wstring idA = manager->CreateNamedProfile(L"Ann")->GetId();
    const std::wstring idB = manager->CreateNamedProfile(L"Ben")->GetId();
    std::shared_ptr<TGameProfile> ann = manager->SelectProfile(idA)->GetSelfAsGameProfile();

    std::atomic<bool> full{true};
    Lark::SetProfileFileCalls(testsupport::FailingDiskCalls(testsupport::DiskFailure::kFull, &full));
    testing::internal::CaptureStderr();
    ann->SetLevel(4);
    ann->SetProgress(0.5f);
    manager->SaveCurrentProfile();
    ASSERT_TRUE(manager->SelectProfile(idB));
    ann = manager->SelectProfile(idA)->GetSelfAsGameProfile();
    EXPECT_EQ(ann->GetLevel(), 4);
    // The list showed her values meanwhile, and shows them now.
    EXPECT_FLOAT_EQ(manager->FindProfileById(idA)->GetProgress(), 0.5f);

    ann->SetLevel(5);
    EXPECT_FALSE(manager->CreateNamedProfile(L"Cy"));
    EXPECT_TRUE(manager->LastCreationFailedToWrite());
    ASSERT_TRUE(manager->GetCurrentProfile());
    EXPECT_EQ(manager->GetCurrentProfile()->GetId(), idA);
    EXPECT_EQ(manager->GetCurrentProfile()->GetSelfAsGameProfile()->GetLevel(), 5);
    EXPECT_EQ(manager->GetProfileCount(), 2);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(StoredVars("Profile_01").count("1.Level"), 0u);

    // The disk has room again: Ben's turn stores Ann's values as it saves.
    full = false;
    ASSERT_TRUE(manager->SelectProfile(idB));
    EXPECT_EQ(StoredVars("Profile_01").at("1.Level"), L"5");
    EXPECT_EQ(StoredVars("Profile_01").at("1.Progress"), L"0.5");

    // A full list is no failure to write.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(manager->CreateNamedProfile(L"P" + std::to_wstring(i)));
    EXPECT_FALSE(manager->CreateNamedProfile(L"Eleven"));
    EXPECT_FALSE(manager->LastCreationFailedToWrite());
}

// A new player on a disk with one page left is made whole, her name among
// her first values, in one write that takes that page: the saves after it
// find the disk full, but her file, and the list of the next start, have her
// name. With no page left she is not made at all, no file of hers is left,
// and the creation says that the disk was full.
TEST_F(ProfilesTest, ANewPlayerOnADiskWithOnePageLeftIsMadeWithHerNameOrNotAtAll) {
    for (const int freePages : {1, 0}) {
        SCOPED_TRACE(testing::Message() << freePages << " free pages");
        fs::remove_all(folder);
        fs::create_directories(folder);
        manager.reset();
        Restart();
        ASSERT_TRUE(manager->CreateNamedProfile(L"Ann"));
        const std::wstring idA = manager->GetCurrentProfile()->GetId();

        Lark::SetProfileFileCalls(testsupport::SmallDiskCalls(folder, freePages));
        testing::internal::CaptureStderr();
        std::shared_ptr<TProfile> made = manager->CreateNamedProfile(L"NEWP");
        testing::internal::GetCapturedStderr();
        Lark::SetProfileFileCalls({});
        if (freePages == 1) {
            ASSERT_TRUE(made);
            const std::map<std::string, std::wstring> stored = StoredVars("Profile_02");
            const auto name = stored.find("1.Name");
            EXPECT_EQ(name == stored.end() ? std::wstring(L"(none)") : name->second, L"NEWP");
        } else {
            EXPECT_FALSE(made);
            EXPECT_TRUE(manager->LastCreationFailedToWrite());
            EXPECT_TRUE(manager->LastCreationFoundTheDiskFull());
            EXPECT_FALSE(fs::exists(folder / "Profile_02.xml"));
            EXPECT_FALSE(fs::exists(folder / "Profile_02.xml.tmp"));
            ASSERT_TRUE(manager->GetCurrentProfile());
            EXPECT_EQ(manager->GetCurrentProfile()->GetId(), idA);
        }

        manager.reset();
        Restart();
        std::vector<std::wstring> names;
        for (int i = 0; i < manager->GetProfileCount(); ++i) names.push_back(manager->GetProfileInfo(i)->GetName());
        EXPECT_EQ(names, freePages == 1 ? (std::vector<std::wstring>{L"Ann", L"NEWP"})
                                        : (std::vector<std::wstring>{L"Ann"}));
        EXPECT_TRUE(manager->GetDamagedProfileNames().empty());
    }
}

// The same on a real small file system with one page left, where one can
// be mounted: a tmpfs in a mount namespace of a process of its own, which
// goes with the process. What it made, and the names the next start lists,
// as "made=1 names=Ann,NEWP"; "skip: ..." when no file system of its own
// can be mounted (the test then has nothing to run).
std::string NewPlayerOnARealDiskWithOnePageLeft(const fs::path& mountPoint) {
    const auto failed = [](const char* what) { return std::string("skip: ") + what + ": " + std::strerror(errno); };
    // Without the right to mount, a user namespace of its own gives it, where
    // the system allows one; the process stays its user there.
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t user = ::getuid();
        const gid_t group = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return failed("no mount namespace of its own");
        const auto writeFile = [](const char* file, const std::string& text) {
            std::ofstream out(file);
            out << text;
            out.close();
            return static_cast<bool>(out);
        };
        if (!writeFile("/proc/self/setgroups", "deny") ||
            !writeFile("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1") ||
            !writeFile("/proc/self/gid_map", std::to_string(group) + " " + std::to_string(group) + " 1"))
            return failed("no user mapping in a namespace of its own");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return failed("mounts not private");
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) return failed("no tmpfs");
    const fs::path profilesFolder = mountPoint / "profiles";
    fs::create_directories(profilesFolder);
    const auto app = std::make_shared<TApplication>();
    std::shared_ptr<Lark::ProfileManager> storage;
    std::shared_ptr<TProfileManager> profiles;
    testsupport::OpenProfileStore(app, profilesFolder, storage, profiles);
    if (!profiles->CreateNamedProfile(L"Ann")) return "Ann could not be made";
    // All of the disk but one page is taken.
    struct statvfs disk {};
    if (::statvfs(mountPoint.c_str(), &disk) != 0) return failed("statvfs");
    const long long page = static_cast<long long>(disk.f_frsize);
    const long long free = static_cast<long long>(disk.f_bavail) * page;
    if (free < 2 * page) return "the disk is too small: " + std::to_string(free) + " bytes free";
    std::ofstream(mountPoint / "filler", std::ios::binary) << std::string(static_cast<size_t>(free - page), 'x');
    if (::statvfs(mountPoint.c_str(), &disk) != 0 || static_cast<long long>(disk.f_bavail) != 1)
        return "not one page left but " + std::to_string(disk.f_bavail);

    const bool made = profiles->CreateNamedProfile(L"NEWP") != nullptr;
    profiles->Release();
    Lark::SetActivePlayerProfile(nullptr);
    testsupport::OpenProfileStore(app, profilesFolder, storage, profiles);
    std::string names;
    for (int i = 0; i < profiles->GetProfileCount(); ++i) {
        const std::wstring name = profiles->GetProfileInfo(i)->GetName();
        names += (i ? "," : "") + std::string(name.begin(), name.end());
    }
    return std::string("made=") + (made ? "1" : "0") + " names=" + names;
}

TEST_F(ProfilesTest, ANewPlayerOnARealDiskWithOnePageLeftHasHerName) {
    const fs::path mountPoint = folder / "small";
    fs::create_directories(mountPoint);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        // The saves that find the disk full say so; not the test's output.
        if (!std::freopen("/dev/null", "w", stderr)) std::_Exit(126);
        const std::string result = NewPlayerOnARealDiskWithOnePageLeft(mountPoint);
        const bool written = ::write(fds[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
        std::_Exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    std::string result;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << result;
    if (result.rfind("skip:", 0) == 0)
        GTEST_SKIP() << "no small file system of the test's own can be mounted here (" << result.substr(6)
                     << "); the test above on a small disk's calls holds the same";
    EXPECT_EQ(result, "made=1 names=Ann,NEWP");
}

TEST_F(ProfilesTest, DeletingRemovesTheFilesAndLeavesNoProfileCurrent) {
    Restart();
    auto a = manager->CreateNamedProfile(L"Ann");
    auto b = manager->CreateNamedProfile(L"Ben");
    const std::wstring idA = a->GetId();
    ASSERT_TRUE(fs::exists(folder / "Profile_02.xml"));
    WriteFile("Profile_02.locsave", "x");
    manager->DeleteCurrentProfile();
    EXPECT_FALSE(manager->GetCurrentProfile());
    EXPECT_FALSE(Lark::GetActivePlayerProfile());
    EXPECT_EQ(manager->GetProfileCount(), 1);
    EXPECT_FALSE(fs::exists(folder / "Profile_02.xml"));
    EXPECT_FALSE(fs::exists(folder / "Profile_02.locsave"));

    // Deleting a profile that is not current keeps the current one.
    auto c = manager->CreateNamedProfile(L"Cy");
    manager->SelectProfile(idA);
    a = manager->GetCurrentProfile();
    manager->SelectProfile(c->GetId());
    manager->DeleteProfile(a);
    ASSERT_TRUE(manager->GetCurrentProfile());
    EXPECT_EQ(manager->GetCurrentProfile()->GetName(), L"Cy");
    EXPECT_EQ(manager->GetProfileCount(), 1);
    EXPECT_FALSE(fs::exists(folder / "Profile_01.xml"));
    manager->DeleteProfile(nullptr);
    EXPECT_EQ(manager->GetProfileCount(), 1);
}

TEST_F(ProfilesTest, SaveAndReleaseWriteTheCurrentProfile) {
    Restart();
    auto profile = manager->CreateNamedProfile(L"Ada");
    profile->GetSelfAsGameProfile()->SetLevel(2);
    manager->SaveCurrentProfile();
    EXPECT_EQ(StoredVars("Profile_01").at("1.Level"), L"2");
    EXPECT_NE(Bytes("globalcfg.xml").find("Profile_01"), std::string::npos);

    now += 90;
    profile->GetSelfAsGameProfile()->SetLevel(3);
    manager->Release();
    EXPECT_FALSE(manager->GetCurrentProfile());
    EXPECT_FALSE(Lark::GetActivePlayerProfile());
    EXPECT_EQ(StoredVars("Profile_01").at("1.Level"), L"3");
    EXPECT_EQ(StoredVars("Profile_01").at("1.PlayingTime"), L"90");
    manager->Release();
}

// Each action of the profile manager writes each file it changed once, and
// no file it left as stored: on a slow disk every write costs the player a
// wait. The files one action changed are forced to the disk with one sync
// of their folder, but for a new player's file, which is made (and synced)
// before she becomes current.
TEST_F(ProfilesTest, EachActionWritesTheFilesItChangedOnceAndNoOther) {
    Restart();
    const std::wstring idA = manager->CreateNamedProfile(L"Ann")->GetId();
    ASSERT_TRUE(manager->CreateNamedProfile(L"Ben"));
    auto counts = std::make_shared<testsupport::DiskCounts>();
    Lark::SetProfileFileCalls(testsupport::CountingDiskCalls(counts));

    // Choosing Ann: Ben's playing time and the player used last change;
    // Ann's file holds what she has.
    now += 30;
    ASSERT_TRUE(manager->SelectProfile(idA));
    EXPECT_EQ(counts->Take(), "Profile_02.xml x1, globalcfg.xml x1; file syncs 2, folder syncs 1");
    // Choosing her again changes nothing.
    ASSERT_TRUE(manager->SelectProfile(idA));
    EXPECT_EQ(counts->Take(), "; file syncs 0, folder syncs 0");

    // A new player: Ann's playing time, Cy's new file, the player used last.
    now += 30;
    std::shared_ptr<TProfile> cy = manager->CreateNamedProfile(L"Cy");
    ASSERT_TRUE(cy);
    EXPECT_EQ(counts->Take(), "Profile_01.xml x1, Profile_03.xml x1, globalcfg.xml x1; file syncs 3, folder syncs 2");

    // A step bought, as the shop saves it; a save with nothing new writes
    // nothing.
    cy->GetSelfAsGameProfile()->SetLevel(2);
    manager->SaveCurrentProfile();
    EXPECT_EQ(counts->Take(), "Profile_03.xml x1; file syncs 1, folder syncs 1");
    manager->SaveCurrentProfile();
    EXPECT_EQ(counts->Take(), "; file syncs 0, folder syncs 0");
    // Settings confirmed (as the settings dialog's OK saves them, with the
    // player): both files, synced together.
    storage->SetConfigInt("MasterVolume", 40);
    cy->GetSelfAsGameProfile()->SetLevel(3);
    manager->SaveCurrentProfile();
    EXPECT_EQ(counts->Take(), "Profile_03.xml x1, globalcfg.xml x1; file syncs 2, folder syncs 1");

    // The game's part of an exit saves the player and ends her session:
    // her file once, with what she reached and her playing time.
    now += 90;
    cy->GetSelfAsGameProfile()->SetLevel(4);
    manager->Release();
    EXPECT_EQ(counts->Take(), "Profile_03.xml x1; file syncs 1, folder syncs 1");
    Lark::SetProfileFileCalls({});
    EXPECT_EQ(StoredVars("Profile_01").at("1.PlayingTime"), L"30");
    EXPECT_EQ(StoredVars("Profile_02").at("1.PlayingTime"), L"30");
    EXPECT_EQ(StoredVars("Profile_03").at("1.PlayingTime"), L"90");
    EXPECT_EQ(StoredVars("Profile_03").at("1.Level"), L"4");
    EXPECT_NE(Bytes("globalcfg.xml").find("Profile_03"), std::string::npos);
}

TEST_F(ProfilesTest, DamagedAndKindlessProfilesAreKeptAndReported) {
    Restart();
    auto good = manager->CreateNamedProfile(L"Ada");
    const std::wstring goodId = good->GetId();
    manager->Release();
    // An old profile without kind or id: its display name is its player's.
    ASSERT_TRUE(storage->CreateProfile(L"Oldtimer"));
    // A truncated profile whose display name can still be read.
    ASSERT_TRUE(storage->CreateProfile(L"Broken"));
    const std::string whole = Bytes("Profile_03.xml");
    WriteFile("Profile_03.xml", whole.substr(0, whole.size() - 40));
    // A file that is no profile at all.
    WriteFile("Profile_04.xml", "not a profile");
    // A profile of the other kind.
    ASSERT_TRUE(storage->CreateProfile(L"{touch}"));
    {
        std::shared_ptr<Lark::PlayerProfile> p;
        ASSERT_TRUE(storage->ReadProfileFile(p, "Profile_05"));
        p->SetVar("ProfileKind", L"1");
        ASSERT_TRUE(storage->SaveProfile(p));
    }
    const std::string touchBefore = Bytes("Profile_05.xml");
    const std::string brokenBefore = Bytes("Profile_03.xml");

    problems.clear();
    Restart();
    ASSERT_EQ(manager->GetProfileCount(), 2);
    EXPECT_EQ(manager->GetProfileInfo(0)->GetId(), goodId);
    EXPECT_EQ(manager->GetProfileInfo(1)->GetId(), L"Oldtimer");
    EXPECT_EQ(manager->GetProfileInfo(1)->GetName(), L"Oldtimer");
    EXPECT_EQ(manager->GetDamagedProfileNames(), (std::vector<std::wstring>{L"Broken", L"Profile_04.xml"}));
    EXPECT_EQ(problems.size(), 2u);
    for (const char* file : {"Profile_03.xml", "Profile_04.xml", "Profile_05.xml"})
        EXPECT_TRUE(fs::exists(folder / file)) << file;
    EXPECT_EQ(Bytes("Profile_05.xml"), touchBefore);
    EXPECT_EQ(Bytes("Profile_03.xml"), brokenBefore);

    // The adoption reached the disk: selecting the old profile keeps its name.
    EXPECT_EQ(StoredVars("Profile_02").at("1.Name"), L"Oldtimer");
    EXPECT_EQ(StoredVars("Profile_02").at("1.ProfileKind"), L"0");
    auto old = manager->SelectProfile(L"Oldtimer");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->GetName(), L"Oldtimer");

    // With touch input active the kind-less profile counts as damaged, kept.
    ASSERT_TRUE(storage->CreateProfile(L"Kindless"));
    SetTouchActive();
    Restart();
    ASSERT_EQ(manager->GetProfileCount(), 1);
    EXPECT_EQ(manager->GetProfileInfo(0)->GetId(), L"{touch}");
    EXPECT_EQ(manager->GetDamagedProfileNames(),
              (std::vector<std::wstring>{L"Broken", L"Profile_04.xml", L"Kindless"}));
    EXPECT_TRUE(fs::exists(folder / "Profile_06.xml"));
    // A profile made now is stored with kind 1.
    auto touch = manager->CreateNamedProfile(L"Tap");
    ASSERT_TRUE(touch);
    EXPECT_EQ(touch->GetInt("ProfileKind", -1), 1);

    // Damaged profiles go only when the player asks.
    EXPECT_FALSE(manager->DeleteDamagedProfile(L"Ada"));
    EXPECT_TRUE(manager->DeleteDamagedProfile(L"Broken"));
    EXPECT_TRUE(manager->DeleteDamagedProfile(L"Profile_04.xml"));
    EXPECT_FALSE(fs::exists(folder / "Profile_03.xml"));
    EXPECT_FALSE(fs::exists(folder / "Profile_04.xml"));
    EXPECT_EQ(manager->GetDamagedProfileNames(), (std::vector<std::wstring>{L"Kindless"}));
    ASSERT_TRUE(manager->GetCurrentProfile());
    EXPECT_EQ(manager->GetCurrentProfile()->GetName(), L"Tap");
}

TEST_F(ProfilesTest, AProfileFileWhoseNameCannotBeReadIsReportedByItsFileName) {
    Restart();
    ASSERT_TRUE(manager->CreateNamedProfile(L"Ada"));
    manager->Release();
    // An archive whose display name is cut off: the framework cannot list it.
    std::string bytes = Bytes("Profile_01.xml");
    const std::size_t name = bytes.find("<name>");
    ASSERT_NE(name, std::string::npos);
    WriteFile("Profile_01.xml", bytes.substr(0, name + 8));
    Restart();
    EXPECT_EQ(manager->GetProfileCount(), 0);
    EXPECT_EQ(manager->GetDamagedProfileNames(), (std::vector<std::wstring>{L"Profile_01"}));
    EXPECT_TRUE(fs::exists(folder / "Profile_01.xml"));
    // Its slot is not reused while it is kept.
    ASSERT_TRUE(manager->CreateNamedProfile(L"Bo"));
    EXPECT_TRUE(fs::exists(folder / "Profile_02.xml"));
    EXPECT_TRUE(manager->DeleteDamagedProfile(L"Profile_01"));
    EXPECT_FALSE(fs::exists(folder / "Profile_01.xml"));
    EXPECT_TRUE(manager->GetDamagedProfileNames().empty());
}

}  // namespace
