#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/data/ProfileManager.h"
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
  std::vector<std::wstring> Listed() const {
    std::vector<std::wstring> names;
    std::wstring n;
    for (int i = 0; manager_->GetProfileName(i, n); ++i) names.push_back(n);
    return names;
  }
  std::string File(const std::string& name) const { return ReadBytes(dir_ / name); }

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
  EXPECT_FALSE(manager_->DeleteProfile(L"Stuck", ".locsave"));
  EXPECT_TRUE(fs::exists(dir_ / "Profile_01.xml" / "inside"));
}

TEST_F(ProfileTest, DamagedGlobalProfileIsMovedAside) {
  WriteBytes(dir_ / "globalcfg.xml", "garbage");
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  Install(1);
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);
  EXPECT_EQ(manager_->GetGlobalProfile()->GetVars().size(), 0u);
  EXPECT_EQ(manager_->GetDamagedProfileFiles(), (std::vector<std::string>{"globalcfg"}));
  EXPECT_EQ(File("globalcfg.xml.damaged"), "garbage");
  EXPECT_TRUE(manager_->SaveGlobalProfile());
  EXPECT_EQ(File("globalcfg.xml.damaged"), "garbage");
}

}  // namespace
