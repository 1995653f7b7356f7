// A question answered No changes nothing on the screen under it, and Yes acts
// on what was chosen when the question was put: in scripted runs of the whole
// program (see common/ProgramRun.h), the player list with players and a
// damaged file on disk, played by mouse.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "common/ProgramRun.h"
#include "game/menus/MenuChooseProfile.h"

namespace {

using namespace programrun;

// The damaged file listed after the players.
constexpr const char* kDamagedFile = "Profile_07.xml";

class QuestionAnswersTest : public ProgramRunFixture {
protected:
    // Ann and Bob on disk, Bob used last, each with points and shop steps of
    // their own; a profile file that cannot be read beside them.
    void WritePlayers()
    {
        std::filesystem::remove_all(userFolder);
        WriteProfiles({
            {L"Ann", [](TGameProfile& p) { SetValues(p, 1200, 1, 0); }},
            {L"Bob", [](TGameProfile& p) { SetValues(p, 3550, 2, 1); }},
        });
        std::ofstream(userFolder / kDamagedFile) << "not a profile";
    }
    static void SetValues(TGameProfile& p, int points, int cart, int nurse)
    {
        p.SetDifficultySelected(true);
        p.SetLevelPointCount(points, 0);
        p.SetInt("Level_00.Cart", cart);
        p.SetInt("Common.Nurse", nurse);
    }

    // Each player on disk by name: her points and shop steps, as read at the
    // next start (each is made current in turn to be read).
    struct Values {
        int points;
        int cart;
        int nurse;
        bool operator==(const Values&) const = default;
        friend void PrintTo(const Values& v, std::ostream* os)
        {
            *os << "points " << v.points << ", cart " << v.cart << ", nurse " << v.nurse;
        }
    };
    std::map<std::wstring, Values> PlayersOnDisk()
    {
        OpenProfilesOnDisk();
        std::map<std::wstring, Values> found;
        for (int i = 0; i < profiles->GetProfileCount(); ++i) {
            const std::wstring id = profiles->GetProfileInfo(i)->GetId();
            std::shared_ptr<TProfile> p = profiles->SelectProfileById(id);
            if (!p) continue;
            found[p->GetName()] = {p->GetInt("Level_00.PointCount", -1), p->GetInt("Level_00.Cart", -1),
                                   p->GetInt("Common.Nurse", -1)};
        }
        profiles.reset();
        Lark::SetActivePlayerProfile(nullptr);
        Lark::SetProfileServices({});
        storage.reset();
        return found;
    }
    // The player used last, as the next start reads it.
    std::wstring UsedLast()
    {
        std::shared_ptr<TGameProfile> p = ReadProfileFromDisk();
        const std::wstring name = p ? p->GetName() : L"(none)";
        profiles.reset();
        Lark::SetActivePlayerProfile(nullptr);
        Lark::SetProfileServices({});
        storage.reset();
        return name;
    }
};

// The player list as it stands: the chosen row's name ("" for none; a
// damaged row by its file name), and whether exactly that row is checked
// and Delete, Select and Back are enabled as the row allows.
std::wstring ChosenRow(Script& s)
{
    auto list = std::dynamic_pointer_cast<TMenuChooseProfile>(s.Top());
    if (!list) return L"(no list)";
    const TMenuChooseProfile::SlotPtr& chosen = list->GetSelectedSlot();
    for (const TMenuChooseProfile::SlotPtr& slot : list->GetSlots())
        EXPECT_EQ(slot->button->IsChecked(), slot == chosen) << "row " << slot->button->GetName();
    EXPECT_EQ(list->FindButton("DeleteButton")->IsEnabled(), chosen != nullptr);
    EXPECT_EQ(list->FindButton("BackButton")->IsEnabled(), chosen != nullptr);
    EXPECT_EQ(list->FindButton("SelectButton")->IsEnabled(), chosen && chosen->info);
    if (!chosen) return L"";
    return chosen->info ? chosen->info->GetName() : chosen->damagedName;
}

// In the player list (Bob current), the player chooses a row that is not
// Bob's and presses Delete; the question is answered No first or not. After
// No her row is still the chosen one, and Delete and Yes delete her, never
// Bob: his file, points and shop steps stay; Select after No makes her the
// current player.
TEST_F(QuestionAnswersTest, DeleteActsOnTheRowChosenWhenAskedWhateverWasAnsweredBefore)
{
    const Values ann{1200, 1, 0};
    const Values bob{3550, 2, 1};
    struct Case {
        const char* what;
        const char* row;
        // No first, then the last answer: "YesButton", or Select instead.
        bool noFirst;
        const char* last;
        std::map<std::wstring, Values> left;
        bool damagedLeft;
        const wchar_t* usedLast;
    };
    const Case cases[] = {
        {"Ann, No, then Yes", "SelectSlot0Button", true, "YesButton", {{L"Bob", bob}}, true, L"Bob"},
        {"Ann, Yes at once", "SelectSlot0Button", false, "YesButton", {{L"Bob", bob}}, true, L"Bob"},
        {"Ann, No, then Select", "SelectSlot0Button", true, "SelectButton", {{L"Ann", ann}, {L"Bob", bob}}, true,
         L"Ann"},
        {"the damaged row, No, then Yes", "SelectSlot2Button", true, "YesButton", {{L"Ann", ann}, {L"Bob", bob}},
         false, L"Bob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WritePlayers();
        Run([&](Script& s) {
            SCOPED_TRACE(c.what);
            if (!s.SkipIntro() || !s.WaitForScreen(ID_REPORT_PROFILE_CORRUPTION_DIALOG)) return;
            if (!s.ClickButton("OKButton") || !s.WaitForScreen(ID_MAIN)) return;
            if (!s.ClickButton("ProfileButton") || !s.WaitForScreen(ID_CHOOSE_PROFILE)) return;
            EXPECT_EQ(ChosenRow(s), L"Bob");
            if (!s.ClickButton(c.row)) return;
            const std::wstring chosen = ChosenRow(s);
            ASSERT_NE(chosen, L"Bob");
            if (c.noFirst) {
                if (!s.ClickButton("DeleteButton") || !s.WaitForScreen(ID_CONFIRM_DIALOG)) return;
                if (!s.ClickButton("NoButton") || !s.WaitForScreen(ID_CHOOSE_PROFILE)) return;
                EXPECT_EQ(ChosenRow(s), chosen);
            }
            if (std::string(c.last) == "SelectButton") {
                if (!s.ClickButton("SelectButton")) return;
                s.WaitForScreen(ID_MAIN);
                return;
            }
            if (!s.ClickButton("DeleteButton") || !s.WaitForScreen(ID_CONFIRM_DIALOG)) return;
            if (!s.ClickButton(c.last) || !s.WaitForScreen(ID_CHOOSE_PROFILE)) return;
            EXPECT_EQ(ChosenRow(s), L"Bob");
        });
        EXPECT_EQ(std::filesystem::exists(userFolder / kDamagedFile), c.damagedLeft);
        // Read before the values: reading those switches the player.
        EXPECT_EQ(UsedLast(), c.usedLast);
        EXPECT_EQ(PlayersOnDisk(), c.left);
    }
}

// Ann, Bob and Cid on disk, Cid used last: in the player list the player
// chooses Bob's row, presses Delete and Yes, and closes the window on the
// list. Whether Bob's file goes or stays (a folder with files in it has come
// to stand in its place), Cid is the player the next start takes, with her
// row chosen in the list before the close.
TEST_F(QuestionAnswersTest, DeletingAnotherPlayerKeepsTheCurrentOneForTheNextStart)
{
    const Values ann{1200, 1, 0};
    const Values cid{700, 0, 2};
    for (const bool bobsFileStays : {false, true}) {
        SCOPED_TRACE(bobsFileStays ? "Bob's file stays" : "Bob's file goes");
        std::filesystem::remove_all(userFolder);
        WriteProfiles({
            {L"Ann", [](TGameProfile& p) { SetValues(p, 1200, 1, 0); }},
            {L"Bob", [](TGameProfile& p) { SetValues(p, 3550, 2, 1); }},
            {L"Cid", [](TGameProfile& p) { SetValues(p, 700, 0, 2); }},
        });
        const std::filesystem::path bobsFile = userFolder / (Lark::MakeProfileFileName(1) + ".xml");
        Run([&](Script& s) {
            if (!s.SkipIntro() || !s.WaitForScreen(ID_MAIN)) return;
            if (!s.ClickButton("ProfileButton") || !s.WaitForScreen(ID_CHOOSE_PROFILE)) return;
            EXPECT_EQ(ChosenRow(s), L"Cid");
            if (!s.ClickButton("SelectSlot1Button")) return;
            ASSERT_EQ(ChosenRow(s), L"Bob");
            if (bobsFileStays) {
                std::filesystem::remove(bobsFile);
                std::filesystem::create_directories(bobsFile);
                std::ofstream(bobsFile / "inside") << "x";
            }
            if (!s.ClickButton("DeleteButton") || !s.WaitForScreen(ID_CONFIRM_DIALOG)) return;
            if (!s.ClickButton("YesButton")) return;
            if (bobsFileStays) {
                if (!s.WaitForScreen(TApplication::kDeleteFailedDialogId) || !s.ClickButton("OKButton")) return;
            }
            if (!s.WaitForScreen(ID_CHOOSE_PROFILE)) return;
            EXPECT_EQ(ChosenRow(s), bobsFileStays ? L"Bob" : L"Cid");
        });
        EXPECT_EQ(UsedLast(), L"Cid");
        // Bob's stand-in goes with him; Ann and Cid keep their values.
        std::filesystem::remove_all(bobsFile);
        EXPECT_EQ(PlayersOnDisk(), (std::map<std::wstring, Values>{{L"Ann", ann}, {L"Cid", cid}}));
    }
}

}  // namespace
