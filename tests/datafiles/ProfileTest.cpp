#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "framework/data/DataProblems.h"
#include "framework/data/ProfileManager.h"
#include "tests/common/FailingDisk.h"
#include "tests/common/WallTime.h"
#include "tests/datafiles/TestFiles.h"

using namespace lark_test;
using Lark::PlayerProfile;
using Lark::ProfileManager;

namespace {

const fs::path kFixtures = fs::path(LARK_TEST_FIXTURES) / "datafiles";

// A profile manager over a fresh folder, installed as the running one.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("profiles");
    Install(1);
  }
  void TearDown() override {
    Lark::SetProfileFileCalls({});
    Lark::SetProfileServices({});
    Lark::SetActivePlayerProfile(nullptr);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void Install(int prefix) {
    manager_ = std::make_shared<ProfileManager>(prefix, dir_);
    auto m = manager_;
    Lark::ProfileServices s;
    s.profileManager = [m] { return m; };
    s.musicVolume = [] { return 0.5f; };
    s.sfxVolume = [] { return 0.25f; };
    s.customCursors = [] { return true; };
    s.profileActivated = [this](std::shared_ptr<PlayerProfile> p) { activated_.push_back(p); };
    Lark::SetProfileServices(s);
    manager_->LoadGlobalProfile();
  }
  // The folder emptied and a new manager installed over it, as for a new
  // case of a table.
  void StartOver() {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Install(1);
  }
  // A player stored, her level saved once; her profile.
  std::shared_ptr<PlayerProfile> SavedPlayer(const std::wstring& name) {
    std::shared_ptr<PlayerProfile> p;
    EXPECT_TRUE(manager_->CreateProfile(name));
    EXPECT_TRUE(manager_->LoadProfileByName(p, name));
    if (!p) return std::make_shared<PlayerProfile>();
    p->SetInt("Level", 1);
    EXPECT_TRUE(manager_->SaveProfile(p));
    return p;
  }
  std::vector<std::wstring> Listed() const {
    std::vector<std::wstring> names;
    std::wstring n;
    for (int i = 0; manager_->GetProfileName(i, n); ++i) names.push_back(n);
    return names;
  }
  std::string File(const std::string& name) const { return ReadBytes(dir_ / name); }
  // Install(1), and the data problems it says.
  std::vector<std::string> InstallSayingProblems() {
    std::vector<std::string> problems;
    const Lark::DataProblemHook old = Lark::SetDataProblemHook([&](const std::string& m) { problems.push_back(m); });
    Install(1);
    Lark::SetDataProblemHook(old);
    return problems;
  }
  // The lines of standard error that tell of failed saves, while the
  // action runs.
  static std::vector<std::string> SaveFailureLines(const std::function<void()>& action) {
    testing::internal::CaptureStderr();
    action();
    std::vector<std::string> lines;
    std::istringstream text(testing::internal::GetCapturedStderr());
    for (std::string line; std::getline(text, line);)
      if (line.find("could not be saved") != std::string::npos) lines.push_back(line);
    return lines;
  }

  // Ann and Ben stored; Ann, active, reaches level 3 and her save fails on
  // a full disk (full while the flag holds; it must outlive the calls' use).
  void AnnsSaveFails(const std::atomic<bool>& full) {
    ASSERT_TRUE(manager_->CreateProfile(L"Ann"));
    ASSERT_TRUE(manager_->CreateProfile(L"Ben"));
    ASSERT_TRUE(Lark::SelectPlayerProfile(L"Ann"));
    Lark::GetActivePlayerProfile()->SetInt("Level", 3);
    Lark::SetProfileFileCalls(testsupport::FailingDiskCalls(testsupport::DiskFailure::kFull, &full));
    SaveFailureLines([] { EXPECT_FALSE(Lark::SaveActivePlayerProfile()); });
    ASSERT_TRUE(manager_->HasUnsavedChanges());
  }

  fs::path dir_;
  std::shared_ptr<ProfileManager> manager_;
  std::vector<std::shared_ptr<PlayerProfile>> activated_;
};

TEST_F(ProfileTest, ValueConversions) {
  PlayerProfile p;
  EXPECT_EQ(p.GetName(), L"Player");
  struct Case {
    std::wstring text;
    bool intOk;
    int intValue;
    bool boolOk;
    bool boolValue;
  };
  const std::vector<Case> cases = {
      {L"-12", true, -12, false, false}, {L"+7", true, 7, false, false},
      {L"0", true, 0, true, false},      {L"1", true, 1, true, true},
      {L"001", true, 1, true, true},     {L" 5", false, 0, false, false},
      {L"5 ", false, 0, false, false},   {L"12a", false, 0, false, false},
      {L"", false, 0, false, false},     {L"true", false, 0, false, false},
      {L"0.5", false, 0, false, false},  {L"2147483647", true, 2147483647, false, false},
      {L"2147483648", false, 0, false, false}, {L"-2147483648", true, -2147483647 - 1, false, false},
      {L"2", true, 2, false, false},     {L"10", true, 10, false, false},
      {L"0010", true, 10, false, false},  {L"000", true, 0, true, false},
  };
  for (const Case& c : cases) {
    p.SetVar("v", c.text);
    int i = 0;
    bool b = false;
    EXPECT_EQ(p.GetInt("v", i, 99), c.intOk) << c.text.size();
    EXPECT_EQ(i, c.intOk ? c.intValue : 99);
    EXPECT_EQ(p.GetBool("v", b, true), c.boolOk);
    EXPECT_EQ(b, c.boolOk ? c.boolValue : true);
  }
  int i = 0;
  EXPECT_FALSE(p.GetInt("absent", i, 42));
  EXPECT_EQ(i, 42);
  EXPECT_FALSE(p.HasVar("absent"));

  p.SetFloat("f", 0.75f);
  std::wstring text;
  EXPECT_TRUE(p.GetVar("f", text, L""));
  EXPECT_EQ(text, L"0.75");
  p.SetFloat("f", 0.7f);
  p.GetVar("f", text, L"");
  EXPECT_EQ(text, L"0.699999988");
  p.SetBool("b", true);
  p.GetVar("b", text, L"");
  EXPECT_EQ(text, L"1");

  p.SetString("s", "caf\xE9");
  p.GetVar("s", text, L"");
  EXPECT_EQ(text, L"caf\u00e9");
  EXPECT_EQ(p.GetString("s", ""), "caf\xE9");
  p.SetVar("s", L"\u0141");
  EXPECT_EQ(p.GetString("s", ""), "A");
  std::string out;
  EXPECT_FALSE(p.GetStringChecked("none", out, "dflt"));
  EXPECT_EQ(out, "dflt");

  // Keys are stored with the running manager's prefix.
  p.SetInt("Level", 3);
  EXPECT_TRUE(p.HasVar("Level"));
  EXPECT_EQ(p.GetVars().count("1.Level"), 1u);
  Install(0);
  EXPECT_FALSE(p.HasVar("Level"));
  p.SetInt("Level", 4);
  EXPECT_EQ(p.GetVars().count("Level"), 1u);
}

TEST_F(ProfileTest, SettingsInGlobalProfile) {
  // First start: nothing on disk.
  std::wstring last;
  EXPECT_FALSE(manager_->GetLastProfileName(last));
  EXPECT_EQ(manager_->GetProfileCount(), 0);
  EXPECT_EQ(manager_->GetGlobalProfile()->GetName(), L"Global Configuration Profile");
  EXPECT_FALSE(fs::exists(dir_ / "globalcfg.xml"));

  int v = 0;
  EXPECT_FALSE(manager_->GetConfigInt("MasterVolume", v, 100));
  EXPECT_EQ(v, 100);
  manager_->SetConfigInt("MasterVolume", 80);
  manager_->SetConfigBool("Muted", true);
  manager_->SetConfigString("CurrentProfilePath", "Profile_01");
  ASSERT_TRUE(manager_->SaveGlobalProfile());
  const std::string text = File("globalcfg.xml");
  EXPECT_NE(text.find("<first>1.MasterVolume</first>"), std::string::npos);
  EXPECT_NE(text.find("<second>80</second>"), std::string::npos);
  EXPECT_NE(text.find("<name>Global Configuration Profile</name>"), std::string::npos);

  // Read back by a new manager.
  Install(1);
  EXPECT_TRUE(manager_->GetConfigInt("MasterVolume", v, 100));
  EXPECT_EQ(v, 80);
  bool muted = false;
  EXPECT_TRUE(manager_->GetConfigBool("Muted", muted, false));
  EXPECT_TRUE(muted);
  std::string s;
  EXPECT_TRUE(manager_->GetConfigString("CurrentProfilePath", s, ""));
  EXPECT_EQ(s, "Profile_01");
  // The last profile's file does not exist.
  EXPECT_FALSE(manager_->GetLastProfileName(last));
  // A stored path that leads out of the folder is not followed, even to a
  // readable profile.
  ASSERT_TRUE(manager_->CreateProfile(L"Inside"));
  fs::create_directories(dir_ / "sub");
  fs::copy_file(dir_ / "Profile_01.xml", dir_ / "sub" / "Profile_01.xml");
  for (const std::string& outside : {std::string("sub/Profile_01"), (dir_ / "sub" / "Profile_01").string()}) {
    manager_->SetConfigString("CurrentProfilePath", outside);
    EXPECT_FALSE(manager_->GetLastProfileName(last)) << outside;
  }
  manager_->SetConfigString("CurrentProfilePath", "Profile_01");
  ASSERT_TRUE(manager_->GetLastProfileName(last));
  EXPECT_EQ(last, L"Inside");

  // Without a prefix the key is stored as it is.
  Install(0);
  manager_->SetConfigInt("MasterVolume", 55);
  ASSERT_TRUE(manager_->SaveGlobalProfile());
  EXPECT_NE(File("globalcfg.xml").find("<first>MasterVolume</first>"), std::string::npos);
}

TEST_F(ProfileTest, CreateSelectDeleteRoundTrip) {
  const std::wstring a = L"Zo\u00eb", b = L"B\u0142a\u017cej", c = L"\u65e5\u672c \U0001F600";
  for (const auto& name : {a, b, c}) ASSERT_TRUE(manager_->CreateProfile(name));
  EXPECT_TRUE(fs::exists(dir_ / "Profile_01.xml"));
  EXPECT_TRUE(fs::exists(dir_ / "Profile_02.xml"));
  EXPECT_TRUE(fs::exists(dir_ / "Profile_03.xml"));
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{a, b, c}));

  // Values outside ASCII survive the file.
  ASSERT_TRUE(Lark::SelectPlayerProfile(c));
  auto active = Lark::GetActivePlayerProfile();
  ASSERT_TRUE(active);
  ASSERT_EQ(activated_.size(), 1u);
  EXPECT_EQ(activated_[0], active);
  EXPECT_EQ(active->GetFileName(), "Profile_03");
  active->SetVar("Title", L"Dr. \u00c5sa & <co> \U0001F3E5");
  active->SetString("Raw", "\xE9\x01");
  ASSERT_TRUE(Lark::SaveActivePlayerProfile());
  std::string path;
  manager_->GetConfigString("CurrentProfilePath", path, "");
  EXPECT_EQ(path, "Profile_03");

  Install(1);
  std::wstring last;
  ASSERT_TRUE(manager_->GetLastProfileName(last));
  EXPECT_EQ(last, c);
  std::shared_ptr<PlayerProfile> loaded;
  ASSERT_TRUE(manager_->LoadProfileByName(loaded, c));
  std::wstring title;
  EXPECT_TRUE(loaded->GetVar("Title", title, L""));
  EXPECT_EQ(title, L"Dr. \u00c5sa & <co> \U0001F3E5");
  EXPECT_EQ(loaded->GetString("Raw", ""), "\xE9\x01");
  std::wstring music;
  EXPECT_TRUE(loaded->GetVar("MusicVolume", music, L""));
  EXPECT_EQ(music, L"0.5");
  bool cursors = false;
  EXPECT_TRUE(loaded->GetBool("UseGameCursors", cursors, false));
  EXPECT_TRUE(cursors);

  // Deleting B frees slot 2 for the next profile; the companion goes too.
  WriteBytes(dir_ / "Profile_02.locsave", "x");
  EXPECT_TRUE(manager_->DeleteProfile(b, ".locsave"));
  EXPECT_FALSE(fs::exists(dir_ / "Profile_02.xml"));
  EXPECT_FALSE(fs::exists(dir_ / "Profile_02.locsave"));
  ASSERT_TRUE(manager_->CreateProfile(L"D"));
  std::shared_ptr<PlayerProfile> d;
  ASSERT_TRUE(manager_->LoadProfileByName(d, L"D"));
  EXPECT_EQ(d->GetFileName(), "Profile_02");
  EXPECT_FALSE(manager_->DeleteProfile(L"nobody", ".locsave"));
}

TEST_F(ProfileTest, ActiveProfileFunctions) {
  EXPECT_FALSE(Lark::SaveActivePlayerProfile());
  ASSERT_TRUE(Lark::CreatePlayerProfile(L"A"));
  ASSERT_TRUE(Lark::CreatePlayerProfile(L"B"));
  EXPECT_EQ(Lark::GetActivePlayerProfile()->GetName(), L"B");
  // Selecting a missing name leaves the active profile.
  EXPECT_FALSE(Lark::SelectPlayerProfile(L"C"));
  EXPECT_EQ(Lark::GetActivePlayerProfile()->GetName(), L"B");
  // Deleting another name keeps it; deleting its own name clears it.
  EXPECT_TRUE(Lark::DeletePlayerProfile(L"A"));
  EXPECT_TRUE(Lark::GetActivePlayerProfile());
  EXPECT_TRUE(Lark::DeletePlayerProfile(L"B"));
  EXPECT_FALSE(Lark::GetActivePlayerProfile());

  // Clearing the current path does nothing without an active profile.
  manager_->SetConfigString("CurrentProfilePath", "Profile_09");
  manager_->ClearCurrentProfilePath();
  std::string path;
  manager_->GetConfigString("CurrentProfilePath", path, "");
  EXPECT_EQ(path, "Profile_09");
  ASSERT_TRUE(Lark::CreatePlayerProfile(L"E"));
  manager_->ClearCurrentProfilePath();
  manager_->GetConfigString("CurrentProfilePath", path, "x");
  EXPECT_EQ(path, "");

  // Without a profile manager nothing works.
  Lark::SetProfileServices({});
  EXPECT_FALSE(Lark::CreatePlayerProfile(L"F"));
  EXPECT_FALSE(Lark::SelectPlayerProfile(L"E"));
  EXPECT_FALSE(Lark::DeletePlayerProfile(L"E"));
  EXPECT_FALSE(Lark::SaveActivePlayerProfile());
}

TEST_F(ProfileTest, ReadsOlderArchiveVersion) {
  fs::copy_file(kFixtures / "profile_v5.xml", dir_ / "Profile_04.xml");
  manager_->RescanProfiles();
  const std::wstring name = L"Zo\u00eb \u0141ukasz";
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{name}));
  ASSERT_TRUE(Lark::SelectPlayerProfile(name));
  auto p = Lark::GetActivePlayerProfile();
  int level = 0;
  EXPECT_TRUE(p->GetInt("Level", level, 0));
  EXPECT_EQ(level, 7);
  EXPECT_EQ(p->GetFileName(), "Profile_04");
  std::wstring nick;
  EXPECT_TRUE(p->GetVar("Nickname", nick, L""));
  EXPECT_EQ(nick, L"Dr. Brisko & co. \u65e5\u672c");
  // Saved again it keeps its content in the current archive version.
  ASSERT_TRUE(Lark::SaveActivePlayerProfile());
  std::shared_ptr<PlayerProfile> again;
  ASSERT_TRUE(manager_->LoadProfileByName(again, name));
  EXPECT_EQ(again->GetVars(), p->GetVars());
}

TEST_F(ProfileTest, DamagedFilesAreKeptAndReported) {
  WriteBytes(dir_ / "Profile_05.xml", "this is not an archive\n");
  fs::copy_file(kFixtures / "profile_badname.xml", dir_ / "Profile_06.xml");
  fs::copy_file(kFixtures / "profile_v5.xml", dir_ / "Profile_03.xml");
  fs::copy_file(kFixtures / "profile_v5.xml", dir_ / "Profile_07.xml");
  manager_->RescanProfiles();
  // Unreadable header: listed under the file name; unreadable name: not
  // listed; a repeated display name: listed once, with the lower slot.
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"Zo\u00eb \u0141ukasz", L"Profile_05.xml"}));
  EXPECT_EQ(manager_->GetDamagedProfileFiles(), (std::vector<std::string>{"Profile_05", "Profile_06"}));
  EXPECT_FALSE(Lark::SelectPlayerProfile(L"Profile_05.xml"));

  // New profiles never take the slot of a file on disk.
  const std::string before5 = File("Profile_05.xml"), before6 = File("Profile_06.xml"),
                    before7 = File("Profile_07.xml");
  std::vector<std::string> made;
  for (int i = 0; i < 10; ++i) {
    if (!manager_->CreateProfile(L"N" + std::to_wstring(i))) break;
    std::shared_ptr<PlayerProfile> p;
    ASSERT_TRUE(manager_->LoadProfileByName(p, L"N" + std::to_wstring(i)));
    made.push_back(p->GetFileName());
  }
  EXPECT_EQ(made, (std::vector<std::string>{"Profile_01", "Profile_02", "Profile_04", "Profile_08",
                                            "Profile_09", "Profile_10"}));
  EXPECT_EQ(File("Profile_05.xml"), before5);
  EXPECT_EQ(File("Profile_06.xml"), before6);
  EXPECT_EQ(File("Profile_07.xml"), before7);
}

TEST_F(ProfileTest, FullListWritesNothing) {
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(manager_->CreateProfile(L"P" + std::to_wstring(i)));
  EXPECT_EQ(manager_->GetProfileCount(), 10);
  int slot = -1;
  EXPECT_FALSE(manager_->FindFreeSlot(slot));
  const auto count = std::distance(fs::directory_iterator(dir_), fs::directory_iterator());
  EXPECT_FALSE(manager_->CreateProfile(L"eleven"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), count);
}

TEST_F(ProfileTest, FailedSaveKeepsTheOldFile) {
  ASSERT_TRUE(Lark::CreatePlayerProfile(L"Keep"));
  auto p = Lark::GetActivePlayerProfile();
  p->SetInt("Level", 2);
  ASSERT_TRUE(manager_->SaveProfile(p));
  const std::string good = File("Profile_01.xml");

  // A full disk fails the save.
  fs::create_symlink("/dev/full", dir_ / "Profile_01.xml.tmp");
  p->SetVar("More", L"data");
  EXPECT_FALSE(manager_->SaveProfile(p));
  EXPECT_EQ(File("Profile_01.xml"), good);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "Profile_01.xml.tmp")));

  // The temporary file cannot be made.
  p->SetVar("More", L"fine");
  fs::create_directory(dir_ / "Profile_01.xml.tmp");
  EXPECT_FALSE(manager_->SaveProfile(p));
  EXPECT_EQ(File("Profile_01.xml"), good);
  fs::remove(dir_ / "Profile_01.xml.tmp");

  // A save interrupted before its rename leaves a stale temporary file, which
  // changes nothing and is replaced by the next save.
  WriteBytes(dir_ / "Profile_01.xml.tmp", "<?xml half written");
  manager_->RescanProfiles();
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"Keep"}));
  ASSERT_TRUE(manager_->SaveProfile(p));
  std::shared_ptr<PlayerProfile> back;
  ASSERT_TRUE(manager_->LoadProfileByName(back, L"Keep"));
  std::wstring v;
  EXPECT_TRUE(back->GetVar("More", v, L""));
  EXPECT_EQ(v, L"fine");

  // A missing folder fails the save.
  auto lost = std::make_shared<ProfileManager>(1, dir_ / "missing");
  lost->LoadGlobalProfile();
  EXPECT_FALSE(lost->SaveGlobalProfile());
}

TEST_F(ProfileTest, DeleteReportsWhatHappened) {
  ASSERT_TRUE(manager_->CreateProfile(L"Stuck"));
  // Something that cannot be removed stands where the file was.
  fs::remove(dir_ / "Profile_01.xml");
  fs::create_directory(dir_ / "Profile_01.xml");
  WriteBytes(dir_ / "Profile_01.xml" / "inside", "x");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(manager_->DeleteProfile(L"Stuck", ".locsave"));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::exists(dir_ / "Profile_01.xml" / "inside"));
  // Said with the file and the reason, as a failed save is.
  EXPECT_NE(said.find("\"" + (dir_ / "Profile_01.xml").string() + "\" could not be deleted (" +
                      std::strerror(ENOTEMPTY) + ")"),
            std::string::npos)
      << said;
}

TEST_F(ProfileTest, DamagedGlobalProfileIsMovedAside) {
  WriteBytes(dir_ / "globalcfg.xml", "garbage");
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  const std::vector<std::string> problems = InstallSayingProblems();
  // Said in one line, as a damaged player profile is.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("\"globalcfg.xml\" could not be read"), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find("\"globalcfg.xml.damaged\""), std::string::npos) << problems[0];
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);
  EXPECT_EQ(manager_->GetGlobalProfile()->GetVars().size(), 0u);
  EXPECT_EQ(manager_->GetDamagedProfileFiles(), (std::vector<std::string>{"globalcfg"}));
  EXPECT_EQ(File("globalcfg.xml.damaged"), "garbage");
  EXPECT_TRUE(manager_->SaveGlobalProfile());
  EXPECT_EQ(File("globalcfg.xml.damaged"), "garbage");
}

// A damaged settings file is set aside under the first free name: with
// "globalcfg.xml.damaged" (and more) from earlier starts, under the next
// number, which leaves the earlier ones alone and lets the settings be saved.
TEST_F(ProfileTest, ADamagedSettingsFileGoesAsideUnderTheNextFreeName) {
  const std::vector<std::string> asides = {"globalcfg.xml.damaged", "globalcfg.xml.damaged.1",
                                           "globalcfg.xml.damaged.2"};
  for (size_t earlier = 1; earlier < asides.size(); ++earlier) {
    SCOPED_TRACE(earlier);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (size_t n = 0; n < earlier; ++n) WriteBytes(dir_ / asides[n], "earlier " + std::to_string(n));
    WriteBytes(dir_ / "globalcfg.xml", "garbage");
    const std::vector<std::string> problems = InstallSayingProblems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("\"" + asides[earlier] + "\""), std::string::npos) << problems[0];
    EXPECT_EQ(File(asides[earlier]), "garbage");
    for (size_t n = 0; n < earlier; ++n) EXPECT_EQ(File(asides[n]), "earlier " + std::to_string(n));
    manager_->SetConfigInt("MasterVolume", 60);
    EXPECT_TRUE(SaveFailureLines([&] { EXPECT_TRUE(manager_->SaveGlobalProfile()); }).empty());
    Install(1);
    int volume = 0;
    EXPECT_TRUE(manager_->GetConfigInt("MasterVolume", volume, 100));
    EXPECT_EQ(volume, 60);
  }
}

// The calls of a save as they reach the system, by the name of the file
// they act on ("." for the folder).
TEST_F(ProfileTest, ASaveIsOnTheDiskBeforeItReplacesTheOldFile) {
  ASSERT_TRUE(manager_->CreateProfile(L"Ada"));
  std::shared_ptr<PlayerProfile> p;
  ASSERT_TRUE(manager_->LoadProfileByName(p, L"Ada"));
  p->SetInt("Level", 4);

  std::vector<std::string> calls;
  std::map<int, std::string> files;
  const Lark::ProfileFileCalls system = Lark::GetProfileFileCalls();
  Lark::ProfileFileCalls watched = system;
  const auto note = [&](const std::string& what, int fd) {
    const std::string call = what + " " + files[fd];
    if (calls.empty() || calls.back() != call) calls.push_back(call);
  };
  watched.open = [&](const char* path, int flags, mode_t mode) {
    const int fd = system.open(path, flags, mode);
    files[fd] = fs::path(path) == dir_ ? "." : fs::path(path).filename().string();
    note("open", fd);
    return fd;
  };
  watched.write = [&](int fd, const void* data, std::size_t size) {
    note("write", fd);
    return system.write(fd, data, size);
  };
  watched.fsync = [&](int fd) {
    note("fsync", fd);
    return system.fsync(fd);
  };
  watched.close = [&](int fd) {
    note("close", fd);
    return system.close(fd);
  };
  watched.rename = [&](const char* from, const char* to, bool noReplace) {
    calls.push_back("rename " + fs::path(from).filename().string() + " " + fs::path(to).filename().string());
    return system.rename(from, to, noReplace);
  };
  Lark::SetProfileFileCalls(watched);
  ASSERT_TRUE(manager_->SaveProfile(p));
  EXPECT_EQ(calls, (std::vector<std::string>{"open Profile_01.xml.tmp", "write Profile_01.xml.tmp",
                                             "fsync Profile_01.xml.tmp", "close Profile_01.xml.tmp",
                                             "rename Profile_01.xml.tmp Profile_01.xml", "open .", "fsync .",
                                             "close ."}));
  std::shared_ptr<PlayerProfile> back;
  ASSERT_TRUE(manager_->LoadProfileByName(back, L"Ada"));
  EXPECT_EQ(back->GetVars(), p->GetVars());
}

// A disk may take fewer bytes than asked in one write: the save goes on
// until the whole file is written. A disk that fills part way fails the save
// and leaves the old file whole rather than put a cut one in its place; so
// does a disk that takes nothing, at once.
TEST_F(ProfileTest, AShortWriteGoesOnUntilTheWholeFileIsWritten) {
  struct Case {
    const char* disk;
    // The most one write takes; after `room` bytes the disk is full.
    std::size_t most;
    std::size_t room;
    bool saved;
  };
  const Case cases[] = {{"one byte a write", 1, SIZE_MAX, true},
                        {"100 bytes a write", 100, SIZE_MAX, true},
                        {"full after 300 bytes, 200 a write", 200, 300, false},
                        {"taking nothing", 0, SIZE_MAX, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disk);
    StartOver();
    const std::shared_ptr<PlayerProfile> p = SavedPlayer(L"Ann");
    const std::string good = File("Profile_01.xml");

    std::size_t written = 0;
    int writes = 0;
    const Lark::ProfileFileCalls system = Lark::GetProfileFileCalls();
    Lark::ProfileFileCalls shortWrites = system;
    shortWrites.write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
      ++writes;
      // A disk that takes nothing is full after a while.
      if (written >= c.room || (c.most == 0 && writes > 1000)) {
        errno = ENOSPC;
        return -1;
      }
      const ssize_t n = system.write(fd, data, std::min({size, c.most, c.room - written}));
      if (n > 0) written += static_cast<std::size_t>(n);
      return n;
    };
    Lark::SetProfileFileCalls(shortWrites);
    for (int i = 0; i < 40; ++i) p->SetVar("Note" + std::to_string(i), L"a line of the player's notes");
    const std::vector<std::string> lines = SaveFailureLines([&] { EXPECT_EQ(manager_->SaveProfile(p), c.saved); });
    Lark::SetProfileFileCalls({});
    EXPECT_EQ(lines.size(), c.saved ? 0u : 1u);
    EXPECT_FALSE(fs::exists(dir_ / "Profile_01.xml.tmp"));
    Install(1);
    std::shared_ptr<PlayerProfile> back;
    ASSERT_TRUE(manager_->LoadProfileByName(back, L"Ann"));
    if (c.saved) {
      EXPECT_GT(writes, 1);
      EXPECT_EQ(back->GetVars(), p->GetVars());
    } else {
      EXPECT_LT(writes, 10);
      EXPECT_EQ(File("Profile_01.xml"), good);
    }
  }
}

// A save writes a file only when what it would hold differs from what the
// file on the disk holds: a file another program changed or removed is
// written again, and so is one whose last save failed (its new bytes may be
// in place, but not yet for sure on the disk).
TEST_F(ProfileTest, ASaveWritesTheFileOnlyWhenTheDiskHoldsSomethingElse) {
  struct Case {
    const char* what;
    std::function<void(PlayerProfile&)> before;
    bool written;
  };
  const Case cases[] = {
      {"nothing changed", [](PlayerProfile&) {}, false},
      {"a value changed", [](PlayerProfile& p) { p.SetInt("Level", 3); }, true},
      {"another program changed the file",
       [this](PlayerProfile&) { WriteBytes(dir_ / "Profile_01.xml", File("Profile_01.xml") + "\n"); }, true},
      {"another program removed the file", [this](PlayerProfile&) { fs::remove(dir_ / "Profile_01.xml"); }, true},
      {"its last save failed after the file was in place",
       [](PlayerProfile& p) {
         const Lark::ProfileFileCalls system = Lark::GetProfileFileCalls();
         Lark::ProfileFileCalls calls = system;
         calls.fsync = [system](int fd) {
           // Only the folder is opened for reading.
           if ((::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY) return system.fsync(fd);
           errno = EIO;
           return -1;
         };
         Lark::SetProfileFileCalls(calls);
         p.SetInt("Level", 3);
         SaveFailureLines([] { EXPECT_FALSE(Lark::SaveActivePlayerProfile()); });
         Lark::SetProfileFileCalls({});
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartOver();
    ASSERT_TRUE(Lark::CreatePlayerProfile(L"Ann"));
    std::shared_ptr<PlayerProfile> p = Lark::GetActivePlayerProfile();
    p->SetInt("Level", 2);
    ASSERT_TRUE(Lark::SaveActivePlayerProfile());
    c.before(*p);
    auto counts = std::make_shared<testsupport::DiskCounts>();
    Lark::SetProfileFileCalls(testsupport::CountingDiskCalls(counts));
    EXPECT_TRUE(Lark::SaveActivePlayerProfile());
    Lark::SetProfileFileCalls({});
    EXPECT_EQ(counts->Take(), c.written ? "Profile_01.xml x1; file syncs 1, folder syncs 1"
                                        : "; file syncs 0, folder syncs 0");
    EXPECT_FALSE(manager_->HasUnsavedChanges());
    Install(1);
    std::shared_ptr<PlayerProfile> back;
    ASSERT_TRUE(manager_->LoadProfileByName(back, L"Ann"));
    EXPECT_EQ(back->GetVars(), p->GetVars());
  }
}

// The saves of a batch (one action of the game) wait for its end, which
// writes each file once with what it holds then, the files forced to the
// disk together and their folder once. Meanwhile a player's values are
// those saved, not her file's; a player deleted in the batch stays deleted.
TEST_F(ProfileTest, TheSavesOfABatchWriteEachFileOnceAtItsEnd) {
  ASSERT_TRUE(manager_->CreateProfile(L"Ann"));
  ASSERT_TRUE(manager_->CreateProfile(L"Ben"));
  auto counts = std::make_shared<testsupport::DiskCounts>();
  Lark::SetProfileFileCalls(testsupport::CountingDiskCalls(counts));
  {
    Lark::ProfileSaveBatch batch(manager_);
    ASSERT_TRUE(Lark::SelectPlayerProfile(L"Ben"));
    Lark::GetActivePlayerProfile()->SetInt("Level", 7);
    EXPECT_TRUE(Lark::SaveActivePlayerProfile());
    ASSERT_TRUE(Lark::SelectPlayerProfile(L"Ann"));
    Lark::GetActivePlayerProfile()->SetInt("Level", 1);
    EXPECT_TRUE(Lark::SaveActivePlayerProfile());
    {
      Lark::ProfileSaveBatch inner(manager_);
      Lark::GetActivePlayerProfile()->SetInt("Level", 2);
      EXPECT_TRUE(Lark::SaveActivePlayerProfile());
    }
    manager_->SetConfigInt("MasterVolume", 30);
    EXPECT_TRUE(manager_->SaveGlobalProfile());
    EXPECT_EQ(counts->Take(), "; file syncs 0, folder syncs 0");
    std::shared_ptr<PlayerProfile> ann;
    ASSERT_TRUE(manager_->LoadProfileByName(ann, L"Ann"));
    int level = 0;
    EXPECT_TRUE(ann->GetInt("Level", level, 0));
    EXPECT_EQ(level, 2);
    ASSERT_TRUE(Lark::DeletePlayerProfile(L"Ben"));
  }
  EXPECT_EQ(counts->Take(), "Profile_01.xml x1, globalcfg.xml x1; file syncs 2, folder syncs 1");
  Lark::SetProfileFileCalls({});
  EXPECT_FALSE(fs::exists(dir_ / "Profile_02.xml"));
  Install(1);
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"Ann"}));
  std::shared_ptr<PlayerProfile> ann;
  ASSERT_TRUE(manager_->LoadProfileByName(ann, L"Ann"));
  EXPECT_EQ(ann->GetVars().at("1.Level"), L"2");
  EXPECT_EQ(manager_->GetGlobalProfile()->GetVars().at("1.MasterVolume"), L"30");
}

// The files of a batch are forced to the disk at the same time: on a disk
// where each sync waits (a network folder), the waits overlap. Each file's
// sync here goes on only once the other file's has begun too.
TEST_F(ProfileTest, TheFilesOfABatchAreForcedToTheDiskTogether) {
  ASSERT_TRUE(Lark::CreatePlayerProfile(L"Ann"));
  std::mutex lock;
  std::condition_variable changed;
  int syncing = 0;
  bool alone = false;
  const Lark::ProfileFileCalls system = Lark::GetProfileFileCalls();
  Lark::ProfileFileCalls calls = system;
  calls.fsync = [&, system](int fd) {
    if ((::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY) {
      std::unique_lock<std::mutex> hold(lock);
      ++syncing;
      changed.notify_all();
      if (!changed.wait_for(hold, testsupport::WallBound(std::chrono::seconds(10)), [&] { return syncing >= 2; }))
        alone = true;
    }
    return system.fsync(fd);
  };
  Lark::SetProfileFileCalls(calls);
  {
    Lark::ProfileSaveBatch batch(manager_);
    Lark::GetActivePlayerProfile()->SetInt("Level", 2);
    manager_->SetConfigInt("MasterVolume", 30);
    EXPECT_TRUE(Lark::SaveActivePlayerProfile());
  }
  Lark::SetProfileFileCalls({});
  EXPECT_EQ(syncing, 2);
  EXPECT_FALSE(alone);
}

// A rename of a batch that fails after another file of the batch went into
// place still has their folder forced to the disk: the file renamed before
// is taken as stored, and without the folder's sync a power cut could bring
// its old entry back.
TEST_F(ProfileTest, TheFolderIsForcedToTheDiskAfterALaterRenameOfTheBatchFailed) {
  ASSERT_TRUE(Lark::CreatePlayerProfile(L"Ann"));
  auto counts = std::make_shared<testsupport::DiskCounts>();
  Lark::ProfileFileCalls calls = testsupport::CountingDiskCalls(counts);
  // The settings file goes into place first, the player's file is refused.
  const auto counted = calls.rename;
  calls.rename = [counted](const char* from, const char* to, bool noReplace) {
    if (fs::path(to).filename() != "Profile_01.xml") return counted(from, to, noReplace);
    errno = EROFS;
    return -1;
  };
  Lark::SetProfileFileCalls(calls);
  const std::vector<std::string> lines = SaveFailureLines([&] {
    Lark::ProfileSaveBatch batch(manager_);
    Lark::GetActivePlayerProfile()->SetInt("Level", 2);
    manager_->SetConfigInt("MasterVolume", 30);
    EXPECT_TRUE(Lark::SaveActivePlayerProfile());
  });
  Lark::SetProfileFileCalls({});
  EXPECT_EQ(counts->Take(), "globalcfg.xml x1; file syncs 2, folder syncs 1");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Profile_01.xml"), std::string::npos) << lines[0];
}

TEST_F(ProfileTest, CreatingNeverReplacesAFileThatAppearedMeanwhile) {
  // Another program stores its player in the free slot while this one
  // writes its new profile there.
  const std::string theirs = ReadBytes(kFixtures / "profile_v5.xml");
  const Lark::ProfileFileCalls system = Lark::GetProfileFileCalls();
  Lark::ProfileFileCalls racing = system;
  racing.rename = [&](const char* from, const char* to, bool noReplace) {
    if (!fs::exists(to)) WriteBytes(to, theirs);
    return system.rename(from, to, noReplace);
  };
  Lark::SetProfileFileCalls(racing);
  const std::vector<std::string> lines =
      SaveFailureLines([&] { EXPECT_FALSE(manager_->CreateProfile(L"Mine")); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find((dir_ / "Profile_01.xml").string()), std::string::npos) << lines[0];
  EXPECT_EQ(File("Profile_01.xml"), theirs);
  EXPECT_FALSE(fs::exists(dir_ / "Profile_01.xml.tmp"));
  // The next try takes the next free slot.
  Lark::SetProfileFileCalls({});
  manager_->RescanProfiles();
  ASSERT_TRUE(manager_->CreateProfile(L"Mine"));
  EXPECT_EQ(File("Profile_01.xml"), theirs);
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"Zo\u00eb \u0141ukasz", L"Mine"}));
}

// A save that fails at any of its calls (a folder that cannot be written,
// a full disk) leaves the old file whole, says so in one line, and only
// once while the file keeps failing for that reason; the values stay, and
// the next save that can write stores them. The sync of the folder after the
// rename is a call of the save too (a folder that cannot be opened for it
// is not synced): until it has worked a crash may bring the old file back.
// A file's sync that the file system answers as unsupported (EINVAL,
// ENOTSUP) fails the save too, unlike a folder's: its bytes may never have
// reached the disk.
TEST_F(ProfileTest, AFailedSaveIsSaidOnceAndTheNextSaveStoresItsValues) {
  struct Case {
    const char* call;
    int error;
    // The new file is in place (not yet for sure on the disk).
    bool renamed;
  };
  const Case cases[] = {{"open", EACCES, false},  {"write", ENOSPC, false},      {"fsync", EIO, false},
                        {"fsync", EINVAL, false}, {"fsync", ENOTSUP, false},     {"close", ENOSPC, false},
                        {"rename", EROFS, false}, {"folder open", EACCES, true}, {"folder fsync", EIO, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + ", " + std::strerror(c.error));
    StartOver();
    const std::shared_ptr<PlayerProfile> p = SavedPlayer(L"Keep");
    const std::string good = File("Profile_01.xml");

    bool failing = true;
    const std::string call = c.call;
    const auto fail = [&](const std::string& name) {
      if (!failing || name != call) return false;
      errno = c.error;
      return true;
    };
    const Lark::ProfileFileCalls system = Lark::GetProfileFileCalls();
    Lark::ProfileFileCalls broken = system;
    int folder = -1;
    broken.open = [&](const char* path, int flags, mode_t mode) {
      if ((flags & O_CREAT) && fail("open")) return -1;
      if (fs::path(path) == dir_ && fail("folder open")) return -1;
      const int fd = system.open(path, flags, mode);
      if (fs::path(path) == dir_) folder = fd;
      return fd;
    };
    broken.write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
      return fail("write") ? -1 : system.write(fd, data, size);
    };
    broken.fsync = [&](int fd) { return fail(fd == folder ? "folder fsync" : "fsync") ? -1 : system.fsync(fd); };
    broken.close = [&](int fd) {
      if (fd == folder) folder = -1;
      const int closed = system.close(fd);
      return fail("close") ? -1 : closed;
    };
    broken.rename = [&](const char* from, const char* to, bool noReplace) {
      return fail("rename") ? -1 : system.rename(from, to, noReplace);
    };
    Lark::SetProfileFileCalls(broken);

    p->SetInt("Level", 2);
    const int failedBefore = manager_->GetFailedSaveCount();
    const std::vector<std::string> lines = SaveFailureLines([&] {
      EXPECT_FALSE(manager_->SaveProfile(p));
      EXPECT_FALSE(manager_->SaveProfile(p));
    });
    EXPECT_EQ(manager_->GetFailedSaveCount(), failedBefore + 2);
    EXPECT_TRUE(manager_->HasUnsavedChanges());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find((dir_ / "Profile_01.xml").string()), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(std::strerror(c.error)), std::string::npos) << lines[0];
    if (!c.renamed) {
      EXPECT_EQ(File("Profile_01.xml"), good);
    } else {
      // A new profile that cannot be made for sure is not made at all.
      EXPECT_EQ(SaveFailureLines([&] { EXPECT_FALSE(manager_->CreateProfile(L"New")); }).size(), 1u);
      EXPECT_FALSE(fs::exists(dir_ / "Profile_02.xml"));
    }
    EXPECT_FALSE(fs::exists(dir_ / "Profile_01.xml.tmp"));

    failing = false;
    EXPECT_TRUE(SaveFailureLines([&] { EXPECT_TRUE(manager_->SaveProfile(p)); }).empty());
    EXPECT_FALSE(manager_->HasUnsavedChanges());
    std::shared_ptr<PlayerProfile> back;
    ASSERT_TRUE(manager_->LoadProfileByName(back, L"Keep"));
    int level = 0;
    EXPECT_TRUE(back->GetInt("Level", level, 0));
    EXPECT_EQ(level, 2);
    // After a save that worked, a failure is new.
    failing = true;
    p->SetInt("Level", 3);
    EXPECT_EQ(SaveFailureLines([&] { EXPECT_FALSE(manager_->SaveProfile(p)); }).size(), 1u);
    Lark::SetProfileFileCalls({});
  }
}

// Some file systems (network and virtual ones) cannot force a folder to the
// disk and say so (EINVAL, ENOTSUP): that is no failed save. The file is
// renamed into place and nothing more can be done for it.
TEST_F(ProfileTest, AFolderSyncTheFileSystemDoesNotSupportIsNoFailedSave) {
  for (const int error : {EINVAL, ENOTSUP}) {
    SCOPED_TRACE(std::strerror(error));
    StartOver();
    int folderSyncs = 0;
    const Lark::ProfileFileCalls system = Lark::GetProfileFileCalls();
    Lark::ProfileFileCalls calls = system;
    int folder = -1;
    calls.open = [&](const char* path, int flags, mode_t mode) {
      const int fd = system.open(path, flags, mode);
      if (fs::path(path) == dir_) folder = fd;
      return fd;
    };
    calls.fsync = [&](int fd) {
      if (fd != folder) return system.fsync(fd);
      ++folderSyncs;
      errno = error;
      return -1;
    };
    calls.close = [&](int fd) {
      if (fd == folder) folder = -1;
      return system.close(fd);
    };
    Lark::SetProfileFileCalls(calls);
    const std::vector<std::string> lines = SaveFailureLines([&] {
      ASSERT_TRUE(manager_->CreateProfile(L"Ann"));
      std::shared_ptr<PlayerProfile> p;
      ASSERT_TRUE(manager_->LoadProfileByName(p, L"Ann"));
      p->SetInt("Level", 2);
      EXPECT_TRUE(manager_->SaveProfile(p));
      manager_->SetConfigInt("MasterVolume", 40);
      EXPECT_TRUE(manager_->SaveGlobalProfile());
    });
    EXPECT_TRUE(lines.empty()) << lines[0];
    EXPECT_EQ(folderSyncs, 3);
    EXPECT_EQ(manager_->GetFailedSaveCount(), 0);
    EXPECT_FALSE(manager_->HasUnsavedChanges());
    Lark::SetProfileFileCalls({});
    Install(1);
    std::shared_ptr<PlayerProfile> back;
    ASSERT_TRUE(manager_->LoadProfileByName(back, L"Ann"));
    int level = 0;
    EXPECT_TRUE(back->GetInt("Level", level, 0));
    EXPECT_EQ(level, 2);
    int volume = 0;
    EXPECT_TRUE(manager_->GetConfigInt("MasterVolume", volume, 100));
    EXPECT_EQ(volume, 40);
  }
}

// A player whose save failed keeps her values in memory while another
// player is active: choosing her again gives them back (not the older file),
// and the next save that can write, whoever's it is, stores them; so does
// the end of a batch whose saves could write.
TEST_F(ProfileTest, AProfileWhoseSaveFailedKeepsItsValuesUntilASaveCanWrite) {
  for (const bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "Ben's save in a batch" : "Ben's save alone");
    StartOver();
    std::atomic<bool> full{true};
    ASSERT_NO_FATAL_FAILURE(AnnsSaveFails(full));
    const std::string stored = File("Profile_01.xml");
    // Another player's turn, and Ann's again, all while the disk is full.
    ASSERT_TRUE(Lark::SelectPlayerProfile(L"Ben"));
    ASSERT_TRUE(Lark::SelectPlayerProfile(L"Ann"));
    int level = 0;
    EXPECT_TRUE(Lark::GetActivePlayerProfile()->GetInt("Level", level, 0));
    EXPECT_EQ(level, 3);
    EXPECT_EQ(File("Profile_01.xml"), stored);

    // The disk has room again: Ben's save stores Ann's values too.
    full = false;
    ASSERT_TRUE(Lark::SelectPlayerProfile(L"Ben"));
    Lark::GetActivePlayerProfile()->SetInt("Level", 1);
    EXPECT_TRUE(SaveFailureLines([&] {
                  Lark::ProfileSaveBatch batch(batched ? manager_ : nullptr);
                  EXPECT_TRUE(Lark::SaveActivePlayerProfile());
                }).empty());
    EXPECT_FALSE(manager_->HasUnsavedChanges());
    Lark::SetProfileFileCalls({});
    Install(1);
    std::shared_ptr<PlayerProfile> ann;
    ASSERT_TRUE(manager_->LoadProfileByName(ann, L"Ann"));
    EXPECT_TRUE(ann->GetInt("Level", level, 0));
    EXPECT_EQ(level, 3);
  }
}

// A player deleted while her last save had failed stays deleted: the values
// she held unsaved go with her, and the next save that can write (another
// player's) does not bring her file back.
TEST_F(ProfileTest, APlayerDeletedWhileHerSaveFailedStaysDeleted) {
  std::atomic<bool> full{true};
  ASSERT_NO_FATAL_FAILURE(AnnsSaveFails(full));
  ASSERT_TRUE(Lark::DeletePlayerProfile(L"Ann"));
  EXPECT_FALSE(fs::exists(dir_ / "Profile_01.xml"));
  full = false;
  ASSERT_TRUE(Lark::SelectPlayerProfile(L"Ben"));
  EXPECT_TRUE(SaveFailureLines([] { EXPECT_TRUE(Lark::SaveActivePlayerProfile()); }).empty());
  EXPECT_FALSE(manager_->HasUnsavedChanges());
  EXPECT_FALSE(fs::exists(dir_ / "Profile_01.xml"));
  Install(1);
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"Ben"}));
}

// A damaged settings file that cannot be renamed aside (its folder cannot
// be written) is said so and never written over: once the folder can be
// written, the next save sets it aside before it stores the settings.
TEST_F(ProfileTest, ADamagedSettingsFileThatStaysInPlaceIsNeverWrittenOver) {
  WriteBytes(dir_ / "globalcfg.xml", "garbage");
  bool readOnly = true;
  const Lark::ProfileFileCalls system = Lark::GetProfileFileCalls();
  Lark::ProfileFileCalls calls = system;
  calls.open = [&](const char* path, int flags, mode_t mode) {
    if (readOnly && (flags & O_CREAT)) {
      errno = EACCES;
      return -1;
    }
    return system.open(path, flags, mode);
  };
  calls.rename = [&](const char* from, const char* to, bool noReplace) {
    if (readOnly) {
      errno = EACCES;
      return -1;
    }
    return system.rename(from, to, noReplace);
  };
  Lark::SetProfileFileCalls(calls);
  const std::vector<std::string> problems = InstallSayingProblems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("\"globalcfg.xml\" could not be read"), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find(std::strerror(EACCES)), std::string::npos) << problems[0];
  EXPECT_EQ(manager_->GetGlobalProfile()->GetVars().size(), 0u);

  manager_->SetConfigInt("MasterVolume", 70);
  EXPECT_EQ(SaveFailureLines([&] { EXPECT_FALSE(manager_->SaveGlobalProfile()); }).size(), 1u);
  EXPECT_EQ(File("globalcfg.xml"), "garbage");

  // The folder can be written again.
  readOnly = false;
  ASSERT_TRUE(manager_->SaveGlobalProfile());
  EXPECT_EQ(File("globalcfg.xml.damaged"), "garbage");
  // Set aside once: the next saves write over the good settings file in
  // place and set nothing else aside.
  manager_->SetConfigInt("MasterVolume", 65);
  ASSERT_TRUE(manager_->SaveGlobalProfile());
  manager_->SetConfigInt("MasterVolume", 70);
  ASSERT_TRUE(manager_->SaveGlobalProfile());
  EXPECT_FALSE(fs::exists(dir_ / "globalcfg.xml.damaged.1"));
  EXPECT_EQ(File("globalcfg.xml.damaged"), "garbage");
  Install(1);
  int volume = 0;
  EXPECT_TRUE(manager_->GetConfigInt("MasterVolume", volume, 100));
  EXPECT_EQ(volume, 70);
}

// A save stopped before its rename (a kill, a power loss) leaves its
// temporary file; the next start removes it. A start leaves what is no such
// file: one that a running save holds (a second instance starts while the
// first saves), anything else of those names (a folder, a link, a FIFO),
// and files of other names.
TEST_F(ProfileTest, AStartRemovesTheTemporaryFilesOfStoppedSaves) {
  ASSERT_TRUE(manager_->CreateProfile(L"Ann"));
  const std::vector<std::string> stale = {"globalcfg.xml.tmp", "Profile_01.xml.tmp", "Profile_03.xml.tmp",
                                          "Profile_10.xml.tmp"};
  for (const std::string& name : stale) WriteBytes(dir_ / name, "<?xml half written");
  const std::vector<std::string> others = {"Profile_11.xml.tmp", "Profile_1.xml.tmp", "globalcfg.xml.tmp.1",
                                           "Profile_01.tmp", "notes.tmp"};
  for (const std::string& name : others) WriteBytes(dir_ / name, "other");
  // Another instance's save writes this one: it holds the file's lock.
  WriteBytes(dir_ / "Profile_02.xml.tmp", "<?xml being written");
  const int held = ::open((dir_ / "Profile_02.xml.tmp").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  fs::create_directory(dir_ / "Profile_04.xml.tmp");
  WriteBytes(dir_ / "Profile_04.xml.tmp" / "inside", "kept");
  const fs::path elsewhere = dir_ / "elsewhere" / "Profile_05.xml.tmp";
  WriteBytes(elsewhere, "not a save's");
  fs::create_symlink(elsewhere, dir_ / "Profile_05.xml.tmp");
  ASSERT_EQ(::mkfifo((dir_ / "Profile_06.xml.tmp").c_str(), 0644), 0);

  Install(1);
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / name))) << name;
  for (const std::string& name : others) EXPECT_EQ(File(name), "other") << name;
  EXPECT_EQ(File("Profile_02.xml.tmp"), "<?xml being written");
  EXPECT_EQ(File("Profile_04.xml.tmp/inside"), "kept");
  EXPECT_TRUE(fs::is_symlink(dir_ / "Profile_05.xml.tmp"));
  EXPECT_EQ(ReadBytes(elsewhere), "not a save's");
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir_ / "Profile_06.xml.tmp")));
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"Ann"}));

  // That save was stopped too: the next start removes its file.
  ::close(held);
  Install(1);
  EXPECT_FALSE(fs::exists(dir_ / "Profile_02.xml.tmp"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "Profile_05.xml.tmp"));
}

// A save holds its temporary file from before its first byte until the file
// is in place: a second instance that starts meanwhile (while the file is
// written, forced to the disk or about to be renamed) leaves it, and the
// save stores its values. One that starts just as the save has opened the
// file, before the save holds it, may remove it: the save makes it anew.
TEST_F(ProfileTest, AStartWhileASaveRunsLeavesItsTemporaryFile) {
  std::shared_ptr<PlayerProfile> p = SavedPlayer(L"Ann");
  int level = 1;
  const struct {
    std::string at;
    bool kept;
  } cases[] = {{"open", false}, {"write", true}, {"fsync", true}, {"rename", true}};
  for (const auto& [at, keptByTheStart] : cases) {
    SCOPED_TRACE(at);
    p->SetInt("Level", ++level);
    int starts = 0;
    bool kept = false;
    const auto secondStart = [&](const std::string& call) {
      if (call != at || starts > 0) return;
      ++starts;
      ProfileManager(1, dir_).LoadGlobalProfile();
      kept = fs::is_regular_file(fs::symlink_status(dir_ / "Profile_01.xml.tmp"));
    };
    const Lark::ProfileFileCalls system = Lark::GetProfileFileCalls();
    Lark::ProfileFileCalls calls = system;
    calls.open = [&](const char* path, int flags, mode_t mode) {
      const int fd = system.open(path, flags, mode);
      if (fs::path(path).filename() == "Profile_01.xml.tmp") secondStart("open");
      return fd;
    };
    calls.write = [&](int fd, const void* data, std::size_t size) {
      secondStart("write");
      return system.write(fd, data, size);
    };
    calls.fsync = [&](int fd) {
      secondStart("fsync");
      return system.fsync(fd);
    };
    calls.rename = [&](const char* from, const char* to, bool noReplace) {
      secondStart("rename");
      return system.rename(from, to, noReplace);
    };
    Lark::SetProfileFileCalls(calls);
    EXPECT_TRUE(SaveFailureLines([&] { EXPECT_TRUE(manager_->SaveProfile(p)); }).empty());
    Lark::SetProfileFileCalls({});
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(kept, keptByTheStart);
    EXPECT_FALSE(fs::exists(dir_ / "Profile_01.xml.tmp"));
    std::shared_ptr<PlayerProfile> back;
    ASSERT_TRUE(manager_->ReadProfileFile(back, "Profile_01"));
    EXPECT_EQ(back->GetVars().at("1.Level"), std::to_wstring(level));
  }
}

}  // namespace
