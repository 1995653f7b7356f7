// The profile choice over the real profile manager: rows filled from the
// manager's list (and no further than the layout's rows), the row texts,
// highlighting, Create below eight rows, the creation dialog opened by
// itself and by Create, Select, Delete with its question, Back, and the
// damaged profiles' rows.

#include <time.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/menus/MenuChooseProfile.h"
#include "framework/data/FileSystem.h"
#include "framework/scene/Clip.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/Scene.h"
#include "game/menus/MenuCreateProfileDialog.h"
#include "game/menus/MenuQuestionDialogs.h"
#include "ProfileMenusSupport.h"

namespace {

constexpr const char* kChooseProfileLayout = "properties/menu/MenuChooseProfile.xml";
constexpr const char* kCredits = "properties/menu/MenuCredits.xml";
// A layout of three rows, mounted from the test's own folder.
constexpr const char* kThreeRows = "properties/menu/threerows.xml";

std::string Row(int n)
{
    const std::string s = std::to_string(n);
    return "<clip name='Slot" + s + "' transy='" + std::to_string(100 + 60 * n) +
           "'><clip name='Hit'/><text name='ProfileName' sText='' sFont='FONT_DEFAULT'/>"
           "<text name='TimeStamp' sText='' sFont='FONT_DEFAULT'/><text name='Level' sText='' sFont='FONT_DEFAULT'/>"
           "<text name='Stage' sText='' sFont='FONT_DEFAULT'/><text name='Points' sText='' sFont='FONT_DEFAULT'/>"
           "</clip>";
}

std::string RowButton(int n)
{
    const std::string s = std::to_string(n);
    return "<struct name='SelectSlot" + s + "Button' clip='List.Slot" + s +
           ".Hit' normal='IMAGE_MENU_PROFILE_ROW' check='IMAGE_MENU_PROFILE_ROW_ON'/>";
}

class ChooseProfileTest : public profilemenus::ProfileMenusFixture {
protected:
    void BeforeStart() override
    {
        namespace fs = std::filesystem;
        const fs::path layouts = folder / "layouts";
        fs::create_directories(layouts / "properties/menu");
        std::ofstream out(layouts / kThreeRows);
        out << "<scene><root><clip name='List' transx='512'>" << Row(0) << Row(1) << Row(2)
            << "</clip><clip name='C' transy='600'/><clip name='D' transy='600'/><clip name='S' transy='600'/>"
               "<clip name='B' transy='600'/></root><variables>"
            << RowButton(0) << RowButton(1) << RowButton(2)
            << "<struct name='CreateButton' clip='C'/><struct name='DeleteButton' clip='D'/>"
               "<struct name='SelectButton' clip='S'/><struct name='BackButton' clip='B' next='ID_BACK'/>"
               "</variables></scene>";
        out.close();
        mountedLayouts = layouts.string();
    }

    void SetUp() override
    {
        ProfileMenusFixture::SetUp();
        ASSERT_NE(MountArchive(mountedLayouts.c_str(), nullptr, false), 0);
    }

    std::shared_ptr<TMenuChooseProfile> Open(const std::string& path = kChooseProfileLayout)
    {
        Menus()->ShowDialogWithPath(ID_CHOOSE_PROFILE, path == kChooseProfileLayout ? std::string() : path);
        EXPECT_TRUE(FramesUntilTop(path));
        return Menus()->GetTopMenuAs<TMenuChooseProfile>();
    }

    static std::wstring Text(const TMenuChooseProfile::SlotPtr& slot, const char* child)
    {
        auto text = Lark::ClipContentAs<Lark::TRenderableString2>(slot->clip->FindChild(child));
        return text ? text->GetWideText() : L"(none)";
    }

    // The names shown, "" for a hidden row; "*" marks a checked row.
    static std::vector<std::wstring> Shown(const std::shared_ptr<TMenuChooseProfile>& screen)
    {
        std::vector<std::wstring> names;
        for (const auto& slot : screen->GetSlots())
            names.push_back(!slot->clip->IsVisible()
                                ? L""
                                : Text(slot, "ProfileName") + (slot->button->IsChecked() ? L"*" : L""));
        return names;
    }

    static bool Enabled(const std::shared_ptr<TMenuChooseProfile>& screen, const char* name)
    {
        return screen->FindButton(name)->IsEnabled();
    }

    void ClickRow(const std::shared_ptr<TMenuChooseProfile>& screen, int n)
    {
        Click(screen, "SelectSlot" + std::to_string(n) + "Button");
    }

    // Create clicked: the creation dialog, once it is the top screen (null
    // when it does not get there).
    std::shared_ptr<TMenuCreateProfileDialog> ClickCreate(const std::shared_ptr<TMenuChooseProfile>& screen)
    {
        Click(screen, "CreateButton");
        auto dialog = Menus()->GetTopMenuAs<TMenuCreateProfileDialog>();
        return dialog && FramesUntilTop("properties/menu/MenuCreateProfileDialog.xml") ? dialog : nullptr;
    }

    std::string mountedLayouts;
};

using W = std::vector<std::wstring>;

TEST_F(ChooseProfileTest, RowsFollowTheManagersListUpToTheLayoutsRows)
{
    // Ann made on 5 March 2009 (local time), at level 1, stage 3.
    struct tm made = {};
    made.tm_year = 109;
    made.tm_mon = 2;
    made.tm_mday = 5;
    made.tm_hour = 12;
    made.tm_isdst = -1;
    const std::int64_t madeAt = static_cast<std::int64_t>(mktime(&made));
    SetProfileClock([madeAt] { return madeAt; });
    Store(L"Ann");
    SetProfileClock(nullptr);
    Profiles()->GetCurrentProfile()->SetInt("CurrentLevel", 0);
    Profiles()->GetCurrentProfile()->SetInt("CurrentStage", 2);
    // Points banked in two levels of the career; the endless points and the
    // hearts are not the career's.
    Profiles()->GetCurrentProfile()->SetInt("Level_00.PointCount", 1000);
    Profiles()->GetCurrentProfile()->SetInt("Level_03.PointCount", 234);
    Profiles()->GetCurrentProfile()->SetInt("Level_01.Endless.PointCount", 5000);
    Profiles()->GetCurrentProfile()->SetInt("SpecialPointCount", 40);
    for (const wchar_t* name : {L"Bo", L"Cy", L"Di", L"Eve"}) Store(name);

    std::shared_ptr<TMenuChooseProfile> screen = Open(kThreeRows);
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->GetSlots().size(), 3u);
    // The current profile (Eve) has no row: nothing is highlighted.
    EXPECT_EQ(Shown(screen), (W{L"Ann", L"Bo", L"Cy"}));
    EXPECT_TRUE(Enabled(screen, "CreateButton"));
    for (const char* name : {"DeleteButton", "SelectButton", "BackButton"}) EXPECT_FALSE(Enabled(screen, name));
    const auto& ann = screen->GetSlots()[0];
    EXPECT_EQ(Text(ann, "TimeStamp"), L"05/03/2009");
    EXPECT_EQ(Text(ann, "Level"), L"Level: 1");
    EXPECT_EQ(Text(ann, "Stage"), L"Stage: 3");
    EXPECT_EQ(Text(ann, "Points"), L"Points: 1234");
    EXPECT_EQ(Text(screen->GetSlots()[1], "Level"), L"");
    EXPECT_EQ(Text(screen->GetSlots()[1], "Points"), L"Points: 0");

    // Clicking a row highlights only it, also when clicked again.
    ClickRow(screen, 1);
    EXPECT_EQ(Shown(screen), (W{L"Ann", L"Bo*", L"Cy"}));
    ClickRow(screen, 1);
    EXPECT_EQ(Shown(screen), (W{L"Ann", L"Bo*", L"Cy"}));
    for (const char* name : {"DeleteButton", "SelectButton", "BackButton"}) EXPECT_TRUE(Enabled(screen, name));

    // Select makes it current and closes the screen.
    Click(screen, "SelectButton");
    EXPECT_EQ(CurrentName(), L"Bo");
    EXPECT_TRUE(FramesUntilTop(kCredits));
    EXPECT_EQ(events, (profilemenus::Names{"PROFILE:action=select"}));

    // Eight rows: Create is enabled with seven profiles, not with eight.
    Store(L"Fay");
    Store(L"Gus");
    screen = Open();
    ASSERT_EQ(screen->GetSlots().size(), 8u);
    EXPECT_EQ(Shown(screen), (W{L"Ann", L"Bo", L"Cy", L"Di", L"Eve", L"Fay", L"Gus*", L""}));
    EXPECT_TRUE(Enabled(screen, "CreateButton"));
    Click(screen, "BackButton");
    EXPECT_TRUE(FramesUntilTop(kCredits));
    Store(L"Hal");
    screen = Open();
    EXPECT_FALSE(Enabled(screen, "CreateButton"));
}

// A row's points are the career's five levels, never the endless ones,
// whichever mode the game is in when the summary is taken: for a profile that
// stops being current and for the current one, read as the list shows.
TEST_F(ChooseProfileTest, PointsAreTheCareersFiveLevelsInEitherMode)
{
    W names;
    for (const bool endless : {false, true}) {
        SCOPED_TRACE(endless ? "endless mode" : "career mode");
        app->SetEndlessMode(endless);
        for (const std::wstring& name : endless ? W{L"Cy", L"Di"} : W{L"Ann", L"Bo"}) {
            Store(name);
            names.push_back(name);
            std::shared_ptr<TProfile> profile = Profiles()->GetCurrentProfile();
            int points = 1;
            for (int level = 0; level < 5; ++level, points *= 10) {
                const std::string prefix = "Level_0" + std::to_string(level);
                profile->SetInt(prefix + ".PointCount", points);
                profile->SetInt(prefix + ".Endless.PointCount", 200000);
            }
            profile->SetInt("Endless.SpecialPointCount", 40);
        }
        std::shared_ptr<TMenuChooseProfile> screen = Open();
        ASSERT_TRUE(screen);
        for (size_t row = 0; row < names.size(); ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(Text(screen->GetSlots()[row], "ProfileName"), names[row]);
            EXPECT_EQ(Text(screen->GetSlots()[row], "Points"), L"Points: 11111");
        }
        Click(screen, "BackButton");
        EXPECT_TRUE(FramesUntilTop(kCredits));
    }
    app->SetEndlessMode(false);
}

TEST_F(ChooseProfileTest, NoProfileOpensTheCreationDialogAndLeavesWithIt)
{
    Menus()->ShowDialog(ID_CHOOSE_PROFILE);
    std::shared_ptr<TMenuChooseProfile> screen = Menus()->GetTopMenuAs<TMenuChooseProfile>();
    ASSERT_TRUE(screen);
    // The creation dialog opens on the update after the screen is shown.
    ASSERT_TRUE(FramesUntilTop("properties/menu/MenuCreateProfileDialog.xml"));
    EXPECT_EQ(Shown(screen), W(8, L""));
    Click(Top(), "CancelButton");
    EXPECT_TRUE(FramesUntilTop(kCredits));
    EXPECT_EQ(Profiles()->GetProfileCount(), 0);

    // Created through Create: the new profile is current and both close.
    Store(L"Ann");
    screen = Open();
    auto dialog = ClickCreate(screen);
    ASSERT_TRUE(dialog);
    for (wchar_t c : std::wstring(L"Bo")) dialog->GetNameField()->KeyChar(c);
    Click(dialog, "CreateButton");
    EXPECT_EQ(CurrentName(), L"Bo");
    EXPECT_TRUE(FramesUntilTop(kCredits));
    EXPECT_EQ(events, (profilemenus::Names{"PROFILE:action=create"}));
}

TEST_F(ChooseProfileTest, DeleteAnsweredNoKeepsTheProfileAndStillReports)
{
    Store(L"Ann");
    std::shared_ptr<TMenuChooseProfile> screen = Open();
    EXPECT_EQ(Shown(screen), (W{L"Ann*", L"", L"", L"", L"", L"", L"", L""}));
    Click(screen, "DeleteButton");
    ASSERT_TRUE(Menus()->GetTopMenuAs<TMenuConfirmDialog>());
    EXPECT_EQ(events, (profilemenus::Names{"PROFILE:action=delete"}));
    ASSERT_TRUE(FramesUntilTop("properties/menu/MenuConfirmDialog.xml"));
    Click(Top(), "NoButton");
    ASSERT_TRUE(FramesUntilTop(kChooseProfileLayout));
    EXPECT_EQ(Profiles()->GetProfileCount(), 1);
    EXPECT_EQ(CurrentName(), L"Ann");
    EXPECT_EQ(Shown(screen), (W{L"Ann*", L"", L"", L"", L"", L"", L"", L""}));
}

TEST_F(ChooseProfileTest, DeletingTheInitialProfileThenBackKeepsTheFirstListed)
{
    for (const wchar_t* name : {L"Ann", L"Bo", L"Cy"}) Store(name);
    Profiles()->SelectProfileById(Profiles()->GetProfileInfo(1)->GetId());
    std::shared_ptr<TMenuChooseProfile> screen = Open();
    EXPECT_EQ(Shown(screen)[1], L"Bo*");
    Click(screen, "DeleteButton");
    ASSERT_TRUE(FramesUntilTop("properties/menu/MenuConfirmDialog.xml"));
    Click(Top(), "YesButton");
    ASSERT_TRUE(FramesUntilTop(kChooseProfileLayout));
    EXPECT_EQ(Shown(screen), (W{L"Ann*", L"Cy", L"", L"", L"", L"", L"", L""}));
    EXPECT_EQ(CurrentName(), L"Ann");
    EXPECT_TRUE(screen->GetInitialProfileId().empty());
    Click(screen, "BackButton");
    EXPECT_TRUE(FramesUntilTop(kCredits));
    EXPECT_EQ(CurrentName(), L"Ann");
    EXPECT_EQ(Profiles()->GetProfileCount(), 2);
}

// Yes deletes the row selected when Delete was pressed: were the selection
// under the question to move (no input reaches the list then), Yes would
// still delete the player asked about.
TEST_F(ChooseProfileTest, YesDeletesThePlayerSelectedWhenAsked)
{
    for (const wchar_t* name : {L"Ann", L"Bo"}) Store(name);
    std::shared_ptr<TMenuChooseProfile> screen = Open();
    ClickRow(screen, 0);
    Click(screen, "DeleteButton");
    ASSERT_TRUE(FramesUntilTop("properties/menu/MenuConfirmDialog.xml"));
    screen->OnCheckButtonClick(screen->GetSlots()[1]->button);
    ASSERT_EQ(screen->GetSelectedSlot(), screen->GetSlots()[1]);
    Click(Top(), "YesButton");
    ASSERT_TRUE(FramesUntilTop(kChooseProfileLayout));
    EXPECT_EQ(Shown(screen), (W{L"Bo*", L"", L"", L"", L"", L"", L"", L""}));
    EXPECT_EQ(CurrentName(), L"Bo");
}

// A dialog over the list that makes no other player current leaves the row
// the player chose; one that makes a new player current (a name entered
// with Enter, which leaves the list open) chooses her row.
TEST_F(ChooseProfileTest, TheChosenRowStaysUnlessADialogMadeAnotherPlayerCurrent)
{
    for (const wchar_t* name : {L"Ann", L"Bo"}) Store(name);
    std::shared_ptr<TMenuChooseProfile> screen = Open();
    EXPECT_EQ(Shown(screen)[1], L"Bo*");
    ClickRow(screen, 0);
    auto dialog = ClickCreate(screen);
    ASSERT_TRUE(dialog);
    Click(dialog, "CancelButton");
    ASSERT_TRUE(FramesUntilTop(kChooseProfileLayout));
    EXPECT_EQ(Shown(screen), (W{L"Ann*", L"Bo", L"", L"", L"", L"", L"", L""}));
    EXPECT_EQ(CurrentName(), L"Bo");

    dialog = ClickCreate(screen);
    ASSERT_TRUE(dialog);
    for (wchar_t c : std::wstring(L"Cy")) dialog->GetNameField()->KeyChar(c);
    dialog->GetNameField()->KeyDown(13);
    ASSERT_TRUE(FramesUntilTop(kChooseProfileLayout));
    EXPECT_EQ(Shown(screen), (W{L"Ann", L"Bo", L"Cy*", L"", L"", L"", L"", L""}));
    EXPECT_EQ(CurrentName(), L"Cy");
}

// A player whose file cannot be deleted (here a folder with files in it
// has come to stand in its place while the game runs): Delete and Yes keep
// her row, chosen, and her values, and say why, as for a damaged row.
TEST_F(ChooseProfileTest, APlayerWhoseFileCannotBeDeletedStaysAndItIsSaid)
{
    for (const wchar_t* name : {L"Ann", L"Bo"}) Store(name);
    std::shared_ptr<TMenuChooseProfile> screen = Open();
    ClickRow(screen, 1);
    ASSERT_EQ(CurrentName(), L"Bo");
    Profiles()->GetCurrentProfile()->SetInt("Level", 3);
    const std::filesystem::path file = folder / (Lark::MakeProfileFileName(1) + ".xml");
    ASSERT_TRUE(std::filesystem::remove(file));
    std::filesystem::create_directories(file);
    std::ofstream(file / "inside") << "x";

    Click(screen, "DeleteButton");
    ASSERT_TRUE(FramesUntilTop("properties/menu/MenuConfirmDialog.xml"));
    testing::internal::CaptureStderr();
    Click(Top(), "YesButton");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(Lark::MakeProfileFileName(1) + ".xml\" could not be deleted"), std::string::npos) << said;
    ASSERT_TRUE(FramesUntilTop("properties/menu/MenuDeleteFailedDialog.xml"));
    Click(Top(), "OKButton");
    ASSERT_TRUE(FramesUntilTop(kChooseProfileLayout));
    EXPECT_EQ(Shown(screen), (W{L"Ann", L"Bo*", L"", L"", L"", L"", L"", L""}));
    EXPECT_EQ(Profiles()->GetProfileCount(), 2);
    EXPECT_EQ(CurrentName(), L"Bo");
    EXPECT_EQ(Profiles()->GetCurrentProfile()->GetInt("Level", 0), 3);
    EXPECT_TRUE(std::filesystem::exists(file / "inside"));
}

// Ann, Bob and Cid stored, Cid current: the player chooses Bob's row and
// deletes him (his file goes, or stays as a folder with files in it has come
// to stand in its place), or deletes no one. Cid stays current, in memory and
// in the settings file that the next start reads (a kill on the list leaves
// that), with her row chosen; a failed deletion keeps Bob's row chosen. Back
// after choosing Ann's row keeps Cid, the player current when the list
// opened.
TEST_F(ChooseProfileTest, DeletingAnotherPlayerOrFailingToLeavesTheCurrentPlayerCurrent)
{
    enum class Bob { Deleted, FileStays, NotAsked };
    const struct {
        const char* name;
        Bob bob;
        W shown;  // after the deletion
    } cases[] = {
        {"Bob deleted", Bob::Deleted, {L"Ann", L"Cid*", L"", L"", L"", L"", L"", L""}},
        {"Bob's file stays", Bob::FileStays, {L"Ann", L"Bob*", L"Cid", L"", L"", L"", L"", L""}},
        {"no one deleted", Bob::NotAsked, {L"Ann", L"Bob*", L"Cid", L"", L"", L"", L"", L""}},
    };
    // The player the settings file names, as the next start reads it.
    const auto usedLast = [this] {
        Lark::ProfileManager onDisk(1, folder);
        onDisk.LoadGlobalProfile();
        std::wstring last;
        return onDisk.GetLastProfileName(last) ? last : L"(none)";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring cid;
        for (const wchar_t* name : {L"Ann", L"Bob", L"Cid"}) cid = Store(name);
        ASSERT_EQ(usedLast(), cid);
        const std::filesystem::path bobsFile = folder / (Lark::MakeProfileFileName(1) + ".xml");
        std::shared_ptr<TMenuChooseProfile> screen = Open();
        EXPECT_EQ(Shown(screen), (W{L"Ann", L"Bob", L"Cid*", L"", L"", L"", L"", L""}));
        ClickRow(screen, 1);
        std::stringstream bobsBytes;
        bobsBytes << std::ifstream(bobsFile, std::ios::binary).rdbuf();
        if (c.bob != Bob::NotAsked) {
            if (c.bob == Bob::FileStays) {
                ASSERT_TRUE(std::filesystem::remove(bobsFile));
                std::filesystem::create_directories(bobsFile);
                std::ofstream(bobsFile / "inside") << "x";
            }
            Click(screen, "DeleteButton");
            ASSERT_TRUE(FramesUntilTop("properties/menu/MenuConfirmDialog.xml"));
            testing::internal::CaptureStderr();
            Click(Top(), "YesButton");
            testing::internal::GetCapturedStderr();
            if (c.bob == Bob::FileStays && FramesUntilTop("properties/menu/MenuDeleteFailedDialog.xml"))
                Click(Top(), "OKButton");
            ASSERT_TRUE(FramesUntilTop(kChooseProfileLayout));
        }
        EXPECT_EQ(Shown(screen), c.shown);
        EXPECT_EQ(CurrentName(), L"Cid");
        EXPECT_EQ(usedLast(), cid);
        EXPECT_EQ(std::filesystem::exists(bobsFile), c.bob != Bob::Deleted);

        ClickRow(screen, 0);
        Click(screen, "BackButton");
        EXPECT_TRUE(FramesUntilTop(kCredits));
        EXPECT_EQ(CurrentName(), L"Cid");
        EXPECT_EQ(usedLast(), cid);

        // The next case starts with no player.
        if (c.bob == Bob::FileStays) {
            std::filesystem::remove_all(bobsFile);
            std::ofstream(bobsFile, std::ios::binary) << bobsBytes.str();
        }
        while (Profiles()->GetProfileCount() > 0)
            ASSERT_TRUE(Profiles()->DeleteProfileById(Profiles()->GetProfileInfo(0)->GetId()));
    }
}

class DamagedProfileChoiceTest : public ChooseProfileTest {
protected:
    void BeforeStart() override
    {
        ChooseProfileTest::BeforeStart();
        std::ofstream(folder / "Profile_07.xml") << "not a profile";
        // The store finds it as the program's start would.
        Lark::GetSystem()->profileManager->LoadGlobalProfile();
    }
};

TEST_F(DamagedProfileChoiceTest, DamagedRowsFollowAndAreOnlyDeletedAfterYes)
{
    Store(L"Ann");
    ASSERT_EQ(Profiles()->GetDamagedProfileNames().size(), 1u);
    std::shared_ptr<TMenuChooseProfile> screen = Open();
    EXPECT_EQ(Shown(screen), (W{L"Ann*", L"Profile_07.xml", L"", L"", L"", L"", L"", L""}));
    const auto& damaged = screen->GetSlots()[1];
    EXPECT_EQ(Text(damaged, "Level"), app->GetText("PROFILE_DAMAGED"));
    EXPECT_EQ(Text(damaged, "Points"), L"");

    // Highlighted, it can be deleted but never selected.
    ClickRow(screen, 1);
    EXPECT_FALSE(Enabled(screen, "SelectButton"));
    EXPECT_TRUE(Enabled(screen, "DeleteButton"));
    Click(screen, "DeleteButton");
    ASSERT_TRUE(FramesUntilTop("properties/menu/MenuConfirmDialog.xml"));
    Click(Top(), "NoButton");
    ASSERT_TRUE(FramesUntilTop(kChooseProfileLayout));
    EXPECT_TRUE(std::filesystem::exists(folder / "Profile_07.xml"));

    ClickRow(screen, 1);
    Click(screen, "DeleteButton");
    ASSERT_TRUE(FramesUntilTop("properties/menu/MenuConfirmDialog.xml"));
    Click(Top(), "YesButton");
    ASSERT_TRUE(FramesUntilTop(kChooseProfileLayout));
    EXPECT_FALSE(std::filesystem::exists(folder / "Profile_07.xml"));
    EXPECT_EQ(Shown(screen), (W{L"Ann*", L"", L"", L"", L"", L"", L"", L""}));
    EXPECT_EQ(CurrentName(), L"Ann");
    EXPECT_TRUE(Profiles()->GetDamagedProfileNames().empty());
}

// A damaged row whose file cannot be deleted (a folder with files in it
// stands in the profile's place): Delete and Yes leave it and say why, in the
// notice of a failed deletion, whose OK goes back to the list.
class UndeletableProfileChoiceTest : public ChooseProfileTest {
protected:
    void BeforeStart() override
    {
        ChooseProfileTest::BeforeStart();
        std::filesystem::create_directories(folder / "Profile_07.xml");
        std::ofstream(folder / "Profile_07.xml" / "inside") << "x";
        Lark::GetSystem()->profileManager->LoadGlobalProfile();
    }
};

TEST_F(UndeletableProfileChoiceTest, DeletingItSaysWhyAndKeepsTheRow)
{
    Store(L"Ann");
    std::shared_ptr<TMenuChooseProfile> screen = Open();
    ASSERT_EQ(Shown(screen), (W{L"Ann*", L"Profile_07.xml", L"", L"", L"", L"", L"", L""}));
    ClickRow(screen, 1);
    Click(screen, "DeleteButton");
    ASSERT_TRUE(FramesUntilTop("properties/menu/MenuConfirmDialog.xml"));
    testing::internal::CaptureStderr();
    Click(Top(), "YesButton");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Profile_07.xml\" could not be deleted"), std::string::npos) << said;
    ASSERT_TRUE(FramesUntilTop("properties/menu/MenuDeleteFailedDialog.xml"));
    EXPECT_EQ(Menus()->TopEntry()->id, TApplication::kDeleteFailedDialogId);
    EXPECT_TRUE(std::filesystem::exists(folder / "Profile_07.xml" / "inside"));
    Click(Top(), "OKButton");
    ASSERT_TRUE(FramesUntilTop(kChooseProfileLayout));
    EXPECT_EQ(Shown(screen), (W{L"Ann*", L"Profile_07.xml", L"", L"", L"", L"", L"", L""}));
    EXPECT_EQ(Profiles()->GetDamagedProfileNames().size(), 1u);
    EXPECT_EQ(CurrentName(), L"Ann");
}

}  // namespace
