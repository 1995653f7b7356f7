// The profile creation dialog on the sample layout: which typed characters
// the name takes, names against the stored profiles (ignoring case in the
// user's locale), creating by button and by Enter, first-profile mode, a
// full profile store, and a new player's file that cannot be written (also
// made through the keyboard and the pointer, the reason kept on screen).

#include <clocale>
#include <string>

#include "game/menus/MenuCreateProfileDialog.h"
#include "framework/scene/Clip.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/Scene.h"
#include "framework/widgets/ButtonEx.h"
#include "platform/window/Window.h"
#include "ProfileMenusSupport.h"
#include "common/ClickPace.h"
#include "common/FailingDisk.h"

namespace {

using profilemenus::LocaleServices;

constexpr const char* kCreateProfileLayout = "properties/menu/MenuCreateProfileDialog.xml";

class CreateProfileDialogTest : public profilemenus::ProfileMenusFixture {
protected:
    std::shared_ptr<TMenuCreateProfileDialog> Open()
    {
        Menus()->ShowDialog(ID_CREATE_PROFILE);
        EXPECT_TRUE(FramesUntilTop(kCreateProfileLayout));
        return Menus()->GetTopMenuAs<TMenuCreateProfileDialog>();
    }
    static void Type(const std::shared_ptr<TMenuCreateProfileDialog>& dialog, const std::wstring& text)
    {
        for (wchar_t c : text) dialog->GetNameField()->KeyChar(c);
    }
    // The field holds the text, the cursor at its end.
    static void SetName(const std::shared_ptr<TMenuCreateProfileDialog>& dialog, const std::wstring& text)
    {
        dialog->GetNameField()->SetText(text, true);
        dialog->GetNameField()->anchor = -1;
    }
    static bool Shown(const std::shared_ptr<TMenuCreateProfileDialog>& dialog, const char* path)
    {
        Lark::ClipPtr clip = dialog->GetScene()->GetRoot()->FindChild(path);
        return clip && clip->IsVisible();
    }

    // ---- the player's input, through the input manager

    // A key as the keyboard gives it: the key, the character it types (none:
    // 0), its release.
    void PressKey(int vk, wchar_t ch)
    {
        input->KeyDown(vk);
        if (ch != 0) input->KeyChar(ch);
        Frame();
        input->KeyUp(vk);
        Frame();
    }
    void TypeKeys(const std::wstring& text)
    {
        for (wchar_t c : text) {
            input->KeyChar(c);
            Frame();
        }
    }
    // A click of its own on the middle of the screen's button.
    void ClickOn(const std::shared_ptr<TMenuBase>& screen, const std::string& name)
    {
        TMenuBase::ButtonPtr button = screen ? screen->FindButton(name) : nullptr;
        ASSERT_TRUE(button && button->GetWidget()) << name;
        const std::shared_ptr<TButtonEx>& widget = button->GetWidget();
        const float x = static_cast<float>(widget->GetAbsPos().mX) + static_cast<float>(widget->width) / 2.0f;
        const float y = static_cast<float>(widget->GetAbsPos().mY) + static_cast<float>(widget->height) / 2.0f;
        testsupport::ClickOnItsOwn(*input, pace, x, y, [this] { Frame(); });
    }

    testsupport::ClickPace pace;
};

TEST_F(CreateProfileDialogTest, TypedCharactersFollowTheNameRules)
{
    Lark::GetSystem()->osServices = std::make_shared<LocaleServices>("C.UTF-8");
    const std::string processLocale = std::setlocale(LC_ALL, nullptr);
    std::shared_ptr<TMenuCreateProfileDialog> dialog = Open();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->GetNameField());
    // Typing reaches the field at once.
    EXPECT_TRUE(dialog->GetNameField()->HasFocus());
    EXPECT_FALSE(dialog->FindButton("CreateButton")->IsEnabled());

    struct Case {
        const wchar_t* before;
        wchar_t typed;
        const wchar_t* after;
    };
    const Case cases[] = {
        {L"", L' ', L""},          {L"A", L' ', L"A"},  {L"A", L'-', L"A"},  {L"A", L'.', L"A"},
        {L"A", L'\\', L"A"},       {L"A", L'_', L"A_"}, {L"A", L'7', L"A7"}, {L"", L'3', L"3"},
        {L"ABCDEFGHIJK", L'L', L"ABCDEFGHIJK"},
    };
    for (const Case& c : cases) {
        SetName(dialog, c.before);
        Type(dialog, std::wstring(1, c.typed));
        EXPECT_EQ(dialog->GetNameField()->GetText(), c.after) << "typed " << int(c.typed) << " after "
                                                              << std::wstring(c.before).size();
    }
    // Letters of the user's locale: a non-ASCII letter under a UTF-8 locale,
    // not under "C".
    EXPECT_TRUE(dialog->IsCharAllowed(L'\u00e9'));
    EXPECT_FALSE(dialog->IsCharAllowed(L'\u00bf'));
    Lark::GetSystem()->osServices = std::make_shared<LocaleServices>("C");
    EXPECT_FALSE(dialog->IsCharAllowed(L'\u00e9'));
    EXPECT_TRUE(dialog->IsCharAllowed(L'e'));

    // Where the game allows spaces, one may follow a letter but never lead.
    description->allowSpacesInProfileNames = true;
    SetName(dialog, L"");
    Type(dialog, L" A B");
    EXPECT_EQ(dialog->GetNameField()->GetText(), L"A B");
    description->allowSpacesInProfileNames = false;
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), processLocale);
}

TEST_F(CreateProfileDialogTest, NamesAreComparedWithTheStoredOnesIgnoringCase)
{
    Store(L"Nurse");
    std::shared_ptr<TMenuCreateProfileDialog> dialog = Open();
    ASSERT_TRUE(dialog);
    const TMenuBase::ButtonPtr create = dialog->FindButton("CreateButton");

    struct Step {
        const wchar_t* typed;
        bool taken;
        bool createEnabled;
    };
    const Step steps[] = {{L"nurs", false, true}, {L"e", true, false}, {L"2", false, true}};
    for (const Step& step : steps) {
        Type(dialog, step.typed);
        EXPECT_EQ(Shown(dialog, "Dialog.Warning"), step.taken) << dialog->GetNameField()->GetText().size();
        EXPECT_EQ(Shown(dialog, "Dialog.Info"), !step.taken);
        EXPECT_EQ(create->IsEnabled(), step.createEnabled);
    }
    // Enter on a taken name does nothing.
    SetName(dialog, L"NURS");
    Type(dialog, L"E");
    EXPECT_FALSE(create->IsEnabled());
    dialog->GetNameField()->KeyDown(13);
    Frames(2);
    EXPECT_EQ(Top(), dialog);
    EXPECT_EQ(Profiles()->GetProfileCount(), 1);
}

TEST_F(CreateProfileDialogTest, CreateRunsTheCallbackEnterDoesNot)
{
    std::shared_ptr<TMenuCreateProfileDialog> dialog = Open();
    ASSERT_TRUE(dialog);
    int created = 0;
    dialog->SetOnCreate([&] { ++created; });
    Type(dialog, L"Ann");
    Click(dialog, "CreateButton");
    EXPECT_EQ(created, 1);
    EXPECT_EQ(CurrentName(), L"Ann");
    EXPECT_TRUE(FramesUntilTop("properties/menu/MenuCredits.xml"));

    dialog = Open();
    ASSERT_TRUE(dialog);
    dialog->SetOnCreate([&] { ++created; });
    Type(dialog, L"Bo_2");
    dialog->GetNameField()->KeyDown(13);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(CurrentName(), L"Bo_2");
    EXPECT_EQ(Profiles()->GetProfileCount(), 2);
    EXPECT_TRUE(FramesUntilTop("properties/menu/MenuCredits.xml"));
}

TEST_F(CreateProfileDialogTest, FirstProfileCannotBeCancelledAndAsksForTheDifficulty)
{
    std::shared_ptr<TMenuCreateProfileDialog> dialog = Open();
    ASSERT_TRUE(dialog);
    dialog->SetFirstProfile();
    EXPECT_FALSE(dialog->FindButton("CancelButton")->IsEnabled());
    Type(dialog, L"Cleo");
    Click(dialog, "CreateButton");
    EXPECT_EQ(CurrentName(), L"Cleo");
    ASSERT_TRUE(Menus()->TopEntry());
    EXPECT_EQ(Menus()->TopEntry()->id, ID_CHOOSE_DIFFICULTY_DIALOG);
    EXPECT_EQ(Menus()->GetStack().size(), 2u);
}

TEST_F(CreateProfileDialogTest, AFullStoreMakesNoProfileAndTheDialogStaysOpenWithCancel)
{
    for (int i = 0; i < 20 && Store(L"P" + std::to_wstring(i)).size(); ++i) {
    }
    const int stored = Profiles()->GetProfileCount();
    ASSERT_GE(stored, 8);
    const std::wstring current = Profiles()->GetCurrentProfile()->GetId();

    std::shared_ptr<TMenuCreateProfileDialog> dialog = Open();
    ASSERT_TRUE(dialog);
    dialog->SetFirstProfile();
    Type(dialog, L"Zed");
    Click(dialog, "CreateButton");
    EXPECT_EQ(Profiles()->GetProfileCount(), stored);
    EXPECT_EQ(Profiles()->GetCurrentProfile()->GetId(), current);
    EXPECT_EQ(Top(), dialog);
    EXPECT_TRUE(Shown(dialog, "Dialog.Warning"));
    EXPECT_FALSE(Shown(dialog, "Dialog.Info"));
    EXPECT_FALSE(Shown(dialog, "Dialog.Unwritable"));
    EXPECT_FALSE(dialog->FindButton("CreateButton")->IsEnabled());
    // Enter does nothing either, and leaves the warning as it is; Cancel
    // leaves.
    PressKey(Platform::VK_RETURN, L'\r');
    EXPECT_EQ(Profiles()->GetProfileCount(), stored);
    EXPECT_TRUE(Shown(dialog, "Dialog.Warning"));
    EXPECT_FALSE(Shown(dialog, "Dialog.Info"));
    EXPECT_FALSE(dialog->FindButton("CreateButton")->IsEnabled());
    Click(dialog, "CancelButton");
    EXPECT_TRUE(FramesUntilTop("properties/menu/MenuCredits.xml"));
}

// A new player's file that cannot be written (a folder that cannot be
// written, a full disk, a used-up quota): no profile is made, the player before stays
// current, and the dialog says that the new player cannot be saved and why
// (not that the name is taken or the list full); the notice of a failed save
// comes over it, as after any failed save.
TEST_F(CreateProfileDialogTest, ANewPlayerThatCannotBeSavedIsNotMadeAndTheDialogSaysWhy)
{
    const struct {
        const char* what;
        testsupport::DiskFailure failure;
        const char* said;
        const char* unsaid;
        const wchar_t* text;
        const wchar_t* name;
    } cases[] = {
        {"a folder that cannot be written", testsupport::DiskFailure::kReadOnly, "Dialog.Unwritable", "Dialog.DiskFull",
         L"The new player cannot be saved: the folder cannot be written.", L"Zed"},
        {"a full disk", testsupport::DiskFailure::kFull, "Dialog.DiskFull", "Dialog.Unwritable",
         L"The new player cannot be saved: the disk is full.", L"Yan"},
        // The player's share of the disk is as full as a full disk to her.
        {"a used-up quota", testsupport::DiskFailure::kQuotaUsedUp, "Dialog.DiskFull", "Dialog.Unwritable",
         L"The new player cannot be saved: the disk is full.", L"Xia"},
    };
    Store(L"Ann");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int stored = Profiles()->GetProfileCount();
        ASSERT_TRUE(Profiles()->GetCurrentProfile());
        const std::wstring before = Profiles()->GetCurrentProfile()->GetId();
        Lark::SetProfileFileCalls(testsupport::FailingDiskCalls(c.failure));
        std::shared_ptr<TMenuCreateProfileDialog> dialog = Open();
        ASSERT_TRUE(dialog);
        Type(dialog, c.name);
        Click(dialog, "CreateButton", 0);
        EXPECT_EQ(Profiles()->GetProfileCount(), stored);
        ASSERT_TRUE(Profiles()->GetCurrentProfile());
        EXPECT_EQ(Profiles()->GetCurrentProfile()->GetId(), before);
        EXPECT_TRUE(Shown(dialog, c.said));
        auto text = Lark::ClipContentAs<Lark::TRenderableString2>(dialog->GetScene()->GetRoot()->FindChild(c.said));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->GetWideText(), c.text);
        for (const char* other : {c.unsaid, "Dialog.Warning", "Dialog.Info"}) EXPECT_FALSE(Shown(dialog, other)) << other;
        EXPECT_TRUE(dialog->FindButton("CancelButton")->IsEnabled());

        ASSERT_TRUE(FramesUntilTop("properties/menu/MenuSaveFailedDialog.xml"));
        Click(Top(), "OKButton");
        ASSERT_TRUE(FramesUntilTop(kCreateProfileLayout));
        EXPECT_TRUE(Shown(dialog, c.said));
        // A name typed again is checked again.
        Type(dialog, L"a");
        EXPECT_TRUE(Shown(dialog, "Dialog.Info"));
        EXPECT_FALSE(Shown(dialog, c.said));

        // Once the disk takes the file, the same name is created with a
        // second press, with nothing typed since the failure.
        Click(dialog, "CreateButton", 0);
        ASSERT_TRUE(FramesUntilTop("properties/menu/MenuSaveFailedDialog.xml"));
        Click(Top(), "OKButton");
        ASSERT_TRUE(FramesUntilTop(kCreateProfileLayout));
        EXPECT_TRUE(Shown(dialog, c.said));
        ASSERT_TRUE(dialog->FindButton("CreateButton")->IsEnabled());
        Lark::SetProfileFileCalls(Lark::ProfileFileCalls{});
        Click(dialog, "CreateButton", 0);
        EXPECT_EQ(Profiles()->GetProfileCount(), stored + 1);
        ASSERT_TRUE(Profiles()->GetCurrentProfile());
        EXPECT_NE(Profiles()->GetCurrentProfile()->GetId(), before);
        EXPECT_EQ(Profiles()->GetCurrentProfile()->GetName(), std::wstring(c.name) + L"a");
        ASSERT_TRUE(FramesUntilTop("properties/menu/MenuCredits.xml"));
    }
}

// The reason a new player could not be saved stays said under the notice
// of the failed save and after it, whether the player made her with Return
// or with a click on Create, and whatever key that changes nothing she
// presses; a real change of the name is checked again (the prompt).
TEST_F(CreateProfileDialogTest, TheReasonANewPlayerCannotBeSavedStaysUntilTheNameChanges)
{
    const struct {
        const char* what;
        testsupport::DiskFailure failure;
        const char* said;
    } disks[] = {
        {"a full disk", testsupport::DiskFailure::kFull, "Dialog.DiskFull"},
        {"a folder that cannot be written", testsupport::DiskFailure::kReadOnly, "Dialog.Unwritable"},
    };
    Store(L"Ann");
    const int stored = Profiles()->GetProfileCount();
    for (const auto& disk : disks) {
        for (const bool byReturn : {true, false}) {
            SCOPED_TRACE(std::string(disk.what) + (byReturn ? ", Return" : ", a click on Create"));
            Lark::SetProfileFileCalls(testsupport::FailingDiskCalls(disk.failure));
            std::shared_ptr<TMenuCreateProfileDialog> dialog = Open();
            ASSERT_TRUE(dialog);
            const auto saysTheReason = [&] {
                for (const char* other : {"Dialog.Info", "Dialog.Warning", "Dialog.Unwritable", "Dialog.DiskFull"})
                    if (Shown(dialog, other) != (std::string(other) == disk.said)) return false;
                return true;
            };
            TypeKeys(L"Zed");
            ASSERT_TRUE(Shown(dialog, "Dialog.Info"));
            if (byReturn)
                PressKey(Platform::VK_RETURN, L'\r');
            else
                ClickOn(dialog, "CreateButton");
            EXPECT_EQ(Profiles()->GetProfileCount(), stored);
            ASSERT_TRUE(FramesUntilTop("properties/menu/MenuSaveFailedDialog.xml"));
            EXPECT_TRUE(saysTheReason());
            ClickOn(Top(), "OKButton");
            ASSERT_TRUE(FramesUntilTop(kCreateProfileLayout));
            EXPECT_TRUE(saysTheReason());
            // Keys that change nothing of the name leave it said.
            PressKey(Platform::VK_HOME, 0);
            PressKey(Platform::VK_END, 0);
            EXPECT_TRUE(saysTheReason());

            // A second try, by a click on Create: the reason again.
            ASSERT_TRUE(dialog->FindButton("CreateButton")->IsEnabled());
            ClickOn(dialog, "CreateButton");
            ASSERT_TRUE(FramesUntilTop("properties/menu/MenuSaveFailedDialog.xml"));
            ClickOn(Top(), "OKButton");
            ASSERT_TRUE(FramesUntilTop(kCreateProfileLayout));
            EXPECT_TRUE(saysTheReason());
            EXPECT_EQ(Profiles()->GetProfileCount(), stored);

            // A name typed again is checked again.
            TypeKeys(L"a");
            EXPECT_TRUE(Shown(dialog, "Dialog.Info"));
            EXPECT_FALSE(Shown(dialog, disk.said));
            EXPECT_TRUE(dialog->FindButton("CreateButton")->IsEnabled());
            Lark::SetProfileFileCalls(Lark::ProfileFileCalls{});
            ClickOn(dialog, "CancelButton");
            ASSERT_TRUE(FramesUntilTop("properties/menu/MenuCredits.xml"));
        }
    }
}

}  // namespace
