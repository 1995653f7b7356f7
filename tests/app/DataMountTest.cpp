// Data archives: the main archive, the language archive chosen from the
// "-lang=" switch and the installed archives with English as the fallback,
// and loose folders when there is no main archive.

#include <unistd.h>

#include "datafiles/TestFiles.h"
#include "framework/app/GameDescription.h"
#include "framework/data/FileSystem.h"
#include "tests/app/AppFixture.h"

using apptest::AppFixture;

namespace {

std::string ReadVirtual(const char* path) {
    FsHandle file = FsOpen(path, "rb");
    if (!file) return "";
    char buffer[64] = {};
    std::int64_t got = FsRead(buffer, 1, sizeof buffer, file);
    FsClose(file);
    return std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0);
}

class DataMountTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        previous = std::filesystem::current_path();
    }
    void TearDown() override {
        if (PHYSFS_isInit()) DeinitFileSystem();
        std::filesystem::current_path(previous);
        AppFixture::TearDown();
    }
    void Enter(const std::filesystem::path& dir) {
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        if (PHYSFS_isInit()) DeinitFileSystem();
        ASSERT_TRUE(InitFileSystem("medvale"));
    }
    std::filesystem::path previous;
};

TEST_F(DataMountTest, LanguageArchiveFollowsSwitchThenInstalledThenEnglish) {
    const auto dir = folder / "bin";
    std::filesystem::create_directories(dir);
    lark_test::WriteZip(dir / "Game.pak", {{"main.txt", "main"}});
    lark_test::WriteZip(dir / "Game_en.pak", {{"lang.txt", "en"}});
    lark_test::WriteZip(dir / "Game_fr.pak", {{"lang.txt", "fr"}});
    lark_test::WriteZip(dir / "Game_de.pak", {{"lang.txt", "de"}});

    struct Case {
        const char* arg;
        const char* expected;
    };
    // The installed language is the first non-English archive the folder
    // lists; "-lang=" puts its code first.
    Enter(dir);
    Lark::WinServices::ResetLanguageCache();
    std::string installed = GetOSServices()->GetLanguage();
    ASSERT_TRUE(installed == "fr" || installed == "de") << installed;
    const Case cases[] = {
        {"-lang=de", "de"}, {"-lang=fr", "fr"}, {"-lang=xx", installed.c_str()}, {"-lang=", installed.c_str()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        Enter(dir);
        app->HandleArgument(c.arg);
        EXPECT_TRUE(app->MountDataPaks());
        EXPECT_EQ(ReadVirtual("main.txt"), "main");
        EXPECT_EQ(ReadVirtual("lang.txt"), c.expected);
        EXPECT_EQ(GetOSServices()->GetLanguageOverride(), c.expected);
    }

    // Without any other language's archive: English.
    std::filesystem::remove(dir / "Game_fr.pak");
    std::filesystem::remove(dir / "Game_de.pak");
    Enter(dir);
    app->HandleArgument("-lang=xx");
    EXPECT_TRUE(app->MountDataPaks());
    EXPECT_EQ(ReadVirtual("lang.txt"), "en");
    EXPECT_EQ(GetOSServices()->GetLanguageOverride(), "en");
}

TEST_F(DataMountTest, LanguageSwitchTakesOnlyALanguageCode) {
    // A pack beside the program's folder that a path in the switch could
    // reach, with the folder the path climbs through in place.
    const auto dir = folder / "bin";
    std::filesystem::create_directories(dir / "Game_");
    lark_test::WriteZip(dir / "Game.pak", {{"main.txt", "main"}});
    lark_test::WriteZip(dir / "Game_en.pak", {{"lang.txt", "en"}});
    lark_test::WriteZip(dir / "Game_pt-BR_2.pak", {{"lang.txt", "pt"}});
    lark_test::WriteZip(folder / "outside.pak", {{"lang.txt", "outside"}});
    struct Case {
        const char* arg;
        const char* language;
    };
    const Case cases[] = {
        {"-lang=/../../outside", ""},
        {"-lang=../outside", ""},
        {"-lang=de.x", ""},
        {"-lang=abcdefghijklmnopq", ""},  // one letter too long
        {"-lang=pt-BR_2", "pt-BR_2"},
        {"-lang=abcdefghijklmnop", "abcdefghijklmnop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        Enter(dir);
        app->HandleArgument(c.arg);
        EXPECT_EQ(app->GetLanguage(), c.language);
        EXPECT_TRUE(app->MountDataPaks());
        EXPECT_NE(ReadVirtual("lang.txt"), "outside");
        app->HandleArgument("-lang=");
    }
}

TEST_F(DataMountTest, PacksMustBeFilesAndEnglishMustBeThere) {
    // A folder is no pack: with a folder named like the main pack the loose
    // layout is used, with one named like the English pack the start fails.
    const auto dir = folder / "bin";
    std::filesystem::create_directories(dir / "Game.pak");
    Enter(dir);
    EXPECT_FALSE(app->MountDataPaks());
    EXPECT_FALSE(app->IsQuitting());

    std::filesystem::remove_all(dir / "Game.pak");
    lark_test::WriteZip(dir / "Game.pak", {{"main.txt", "main"}});
    lark_test::WriteZip(dir / "Game_de.pak", {{"lang.txt", "de"}});
    for (const char* form : {"missing", "folder", "broken"}) {
        SCOPED_TRACE(form);
        std::filesystem::remove_all(dir / "Game_en.pak");
        if (std::string(form) == "folder") std::filesystem::create_directories(dir / "Game_en.pak");
        if (std::string(form) == "broken") lark_test::WriteBytes(dir / "Game_en.pak", "PK not a zip");
        Platform::Headless::TakeMessageBoxes();
        Enter(dir);
        app->HandleArgument("-lang=de");
        app->MountDataPaks();
        EXPECT_TRUE(app->HasStartUpFailed());
        EXPECT_TRUE(app->IsQuitting());
        auto boxes = Platform::Headless::TakeMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, Lark::kCorruptedDataText);
        EXPECT_EQ(boxes[0].icon, Platform::MessageBoxIcon::Error);
    }

    // With English there, the chosen language keeps its place in front and
    // English serves behind it.
    lark_test::WriteZip(dir / "Game_en.pak", {{"lang.txt", "en"}, {"only_en.txt", "en"}});
    Enter(dir);
    EXPECT_TRUE(app->MountDataPaks());
    EXPECT_TRUE(Platform::Headless::TakeMessageBoxes().empty());
    EXPECT_EQ(ReadVirtual("lang.txt"), "de");
    EXPECT_EQ(ReadVirtual("only_en.txt"), "en");
}

TEST_F(DataMountTest, InstalledLanguageIsTheFirstPackOtherThanEnglish) {
    const auto dir = folder / "bin";
    std::filesystem::create_directories(dir / "Game_it.pak");  // a folder is no pack
    for (const char* pack : {"Game.pak", "Game_en.pak", "Game_eng.pak"})
        lark_test::WriteZip(dir / pack, {{"x.txt", "x"}});
    Enter(dir);
    Lark::WinServices::ResetLanguageCache();
    EXPECT_EQ(GetOSServices()->GetLanguage(), "en");
    lark_test::WriteZip(dir / "Game_nl.pak", {{"x.txt", "x"}});
    EXPECT_EQ(GetOSServices()->GetLanguage(), "en");  // found once per process
    Lark::WinServices::ResetLanguageCache();
    EXPECT_EQ(GetOSServices()->GetLanguage(), "nl");
    EXPECT_EQ(GetOSServices()->GetLanguages(), std::vector<std::string>{"nl"});
    Lark::WinServices::ResetLanguageCache();
}

TEST_F(DataMountTest, LooseFoldersServeWithoutTheMainArchive) {
    const auto data = folder / "Games" / "data";
    std::filesystem::create_directories(data / "Game");
    std::filesystem::create_directories(data / "Game_de");
    lark_test::WriteBytes(data / "Game" / "main.txt", "loose");
    lark_test::WriteBytes(data / "Game_de" / "lang.txt", "de");
    Enter(folder / "bin");
    app->HandleArgument("-lang=de");
    EXPECT_FALSE(app->MountDataPaks());
    EXPECT_EQ(ReadVirtual("main.txt"), "loose");
    EXPECT_EQ(ReadVirtual("lang.txt"), "de");
}

}  // namespace
