// The question dialogs, the profile-corruption report and the sign-in
// dialog, each opened by its registry row through the real menu manager
// over an application with a real profile store in a temporary folder: which
// profile keys an answer writes, the opener's callback (run with the dialog
// already off the stack), the reported event, Escape, and the sign-in's
// failure part.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/OSServices.h"
#include "framework/data/PlayerProfile.h"
#include "framework/data/ProfileManager.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/menus/Button.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuProfileDialogs.h"
#include "game/menus/MenuQuestionDialogs.h"
#include "game/menus/MenuTestSupport.h"

namespace {

using Strings = std::vector<std::string>;

// The profile keys the answers may write, as "key=value" of those present.
const char* const kAnswerKeys[] = {"Tutorial.All.Skip",  "Tutorial.All.Asked", "Tutorial.Id.Ward.Skip",
                                   "Tutorial.Id.Ward.Asked", "DifficultySelected", "ExpertInRowAsked",
                                   "ExpertMode"};

class QuestionDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("lark_questions_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        storage = std::make_shared<Lark::ProfileManager>(1, folder);
        auto s = storage;
        Lark::ProfileServices services;
        services.profileManager = [s] { return s; };
        Lark::SetProfileServices(services);
        storage->LoadGlobalProfile();
        app = std::make_shared<TApplication>();
        profiles = CreateProfileManager(app, &CreateMedvaleProfile);
        profiles->LoadProfiles();
        profile = std::dynamic_pointer_cast<TGameProfile>(profiles->CreateNamedProfile(L"Ann"));
        ASSERT_NE(profile, nullptr);
        menus = CreateMenuManager(app, ID_NONE);
        app->SetProfileManager(profiles);
        app->SetMenuManager(menus);
        Lark::SetTrackEventObserver([this](const Lark::TrackedEvent& e) {
            if (e.name == "MENU") return;
            std::string text = e.name;
            for (const auto& [k, v] : e.parameters) text += " " + k + "=" + v;
            events.push_back(text);
        });
    }

    void TearDown() override
    {
        Lark::SetTrackEventObserver(nullptr);
        menus.reset();
        profile.reset();
        profiles->Release();
        profiles.reset();
        app.reset();
        Lark::SetActivePlayerProfile(nullptr);
        Lark::SetProfileServices({});
        storage.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // Opens the dialog of the row over an empty stack.
    std::shared_ptr<TMenuBase> Open(int id)
    {
        menus->ShowDialog(id);
        return menus->GetTopMenu();
    }

    static void Click(const std::shared_ptr<TMenuBase>& dialog, const std::string& name)
    {
        auto button = std::make_shared<TButton>();
        button->name = name;
        dialog->OnButtonClick(button);
    }

    std::string Keys() const
    {
        std::string text;
        for (const char* key : kAnswerKeys)
            if (profile->HasKey(key))
                text += (text.empty() ? "" : " ") + std::string(key) + "=" + std::to_string(profile->GetInt(key, -1));
        return text;
    }

    std::filesystem::path folder;
    std::shared_ptr<Lark::ProfileManager> storage;
    std::shared_ptr<TApplication> app;
    std::shared_ptr<TProfileManager> profiles;
    std::shared_ptr<TGameProfile> profile;
    std::shared_ptr<TMenuManager> menus;
    Strings events;
};

using SetCallback = std::function<void(const std::shared_ptr<TMenuBase>&, std::function<void()>)>;

void OnYes(const std::shared_ptr<TMenuBase>& dialog, std::function<void()> f)
{
    if (auto confirm = std::dynamic_pointer_cast<TMenuConfirmDialog>(dialog)) confirm->SetOnYes(std::move(f));
    if (auto tutorial = std::dynamic_pointer_cast<TMenuSkipTutorialDialog>(dialog)) tutorial->SetOnYes(std::move(f));
}

void OnClose(const std::shared_ptr<TMenuBase>& dialog, std::function<void()> f)
{
    std::dynamic_pointer_cast<TMenuTryExpertModeDialog>(dialog)->SetOnClose(std::move(f));
}

}  // namespace

// Every dialog and answer, starting from a profile in expert mode (and the
// expert offer from normal mode too): the keys written, whether the callback
// ran (always after the dialog left the stack) and the event sent, exactly
// as the game reports it.
TEST_F(QuestionDialogsTest, AnswersWriteTheProfileRunTheCallbackAfterClosingAndReport)
{
    struct Row {
        int id;
        std::string answer;
        SetCallback set;
        // Set before opening: the tutorial's id (empty: all tutorials).
        std::string tutorialId;
        std::string keys;
        bool callbackRuns;
        Strings events;
        bool expertBefore = true;
    };
    const Row rows[] = {
        {ID_CONFIRM_DIALOG, "YesButton", OnYes, "", "ExpertMode=1", true, {}},
        {ID_CONFIRM_DIALOG, "NoButton", OnYes, "", "ExpertMode=1", false, {}},
        {ID_CONFIRM_RESET_PROFILE_DIALOG, "YesButton", OnYes, "", "ExpertMode=1", true, {}},
        {ID_SKIP_TUTORIAL_DIALOG, "YesButton", OnYes, "", "Tutorial.All.Skip=0 Tutorial.All.Asked=1 ExpertMode=1",
         true, {"SKIP_TUTORIAL_DIALOG skip=1"}},
        {ID_SKIP_TUTORIAL_DIALOG, "NoButton", OnYes, "Ward",
         "Tutorial.Id.Ward.Skip=1 Tutorial.Id.Ward.Asked=1 ExpertMode=1", false, {"SKIP_TUTORIAL_DIALOG skip=0"}},
        {ID_TRY_EXPERT_MODE_DIALOG, "YesButton", OnClose, "", "DifficultySelected=1 ExpertInRowAsked=1 ExpertMode=1",
         true, {"RAISE_DIFFICULTY raise=1"}},
        {ID_TRY_EXPERT_MODE_DIALOG, "NoButton", OnClose, "", "DifficultySelected=1 ExpertInRowAsked=1 ExpertMode=1",
         true, {"RAISE_DIFFICULTY raise=0"}},
        // From normal mode: only "Yes" raises the difficulty.
        {ID_TRY_EXPERT_MODE_DIALOG, "YesButton", OnClose, "", "DifficultySelected=1 ExpertInRowAsked=1 ExpertMode=1",
         true, {"RAISE_DIFFICULTY raise=1"}, false},
        {ID_TRY_EXPERT_MODE_DIALOG, "NoButton", OnClose, "", "DifficultySelected=1 ExpertInRowAsked=1 ExpertMode=0",
         true, {"RAISE_DIFFICULTY raise=0"}, false},
        {ID_CHOOSE_DIFFICULTY_DIALOG, "NormalButton", nullptr, "", "DifficultySelected=1 ExpertMode=0", false,
         {"CHOOSE_DIFFICULTY expert=1"}},
        {ID_CHOOSE_DIFFICULTY_DIALOG, "ExpertButton", nullptr, "", "DifficultySelected=1 ExpertMode=1", false,
         {"CHOOSE_DIFFICULTY expert=0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.id) + " " + row.answer + (row.expertBefore ? " from expert" : " from normal"));
        profile->ResetProgress();
        profile->SetExpertMode(row.expertBefore);
        events.clear();
        const std::shared_ptr<TMenuBase> dialog = Open(row.id);
        ASSERT_NE(dialog, nullptr);
        if (auto tutorial = std::dynamic_pointer_cast<TMenuSkipTutorialDialog>(dialog)) {
            if (row.tutorialId.empty())
                tutorial->SetAllTutorials({});
            else
                tutorial->SetTutorial(row.tutorialId, {});
        }
        int calls = 0;
        bool closedFirst = false;
        if (row.set) row.set(dialog, [&] {
            ++calls;
            closedFirst = menus->GetTopMenu() == nullptr;
        });
        // Another name is no answer.
        Click(dialog, "OtherButton");
        EXPECT_EQ(menus->GetTopMenu(), dialog);
        Click(dialog, row.answer);
        EXPECT_EQ(menus->GetTopMenu(), nullptr);
        EXPECT_EQ(Keys(), row.keys);
        EXPECT_EQ(calls, row.callbackRuns ? 1 : 0);
        if (row.callbackRuns) {
            EXPECT_TRUE(closedFirst);
        }
        EXPECT_EQ(events, row.events);
        EXPECT_EQ(app->IsExpertMode(), profile->IsExpertMode());
    }
}

// Without a current profile nothing is written, but the callback and the
// event still come; an empty callback is skipped.
TEST_F(QuestionDialogsTest, WithoutAProfileOnlyTheCallbackAndTheEventRun)
{
    profiles->DeleteCurrentProfile();
    ASSERT_EQ(profiles->GetCurrentProfile(), nullptr);
    int closes = 0;
    std::shared_ptr<TMenuBase> offer = Open(ID_TRY_EXPERT_MODE_DIALOG);
    OnClose(offer, [&] { ++closes; });
    Click(offer, "YesButton");
    EXPECT_EQ(closes, 1);
    std::shared_ptr<TMenuBase> confirm = Open(ID_CONFIRM_DIALOG);
    Click(confirm, "YesButton");
    EXPECT_EQ(menus->GetTopMenu(), nullptr);
    EXPECT_EQ(events, Strings{"RAISE_DIFFICULTY raise=1"});
    EXPECT_FALSE(app->IsExpertMode());
}

// Escape closes the confirmation and the tutorial question only while the
// menus let it (never in this game), and then answers nothing; the other
// dialogs ignore keys.
TEST_F(QuestionDialogsTest, EscapeClosesWithoutAnsweringOnlyWhenAllowed)
{
    menus->SetEscapeCloseEnabled(false);
    for (int id : {ID_CONFIRM_DIALOG, ID_SKIP_TUTORIAL_DIALOG, ID_REPORT_PROFILE_CORRUPTION_DIALOG,
                   ID_CHOOSE_DIFFICULTY_DIALOG}) {
        std::shared_ptr<TMenuBase> dialog = Open(id);
        dialog->OnKeyDown(27);
        EXPECT_EQ(menus->GetTopMenu(), dialog) << id;
        menus->ShowDialog(ID_BACK);
    }
    menus->SetEscapeCloseEnabled(true);
    int yes = 0;
    for (int id : {ID_CONFIRM_DIALOG, ID_SKIP_TUTORIAL_DIALOG, ID_REPORT_PROFILE_CORRUPTION_DIALOG}) {
        std::shared_ptr<TMenuBase> dialog = Open(id);
        OnYes(dialog, [&] { ++yes; });
        dialog->OnKeyDown(27);
        EXPECT_EQ(menus->GetTopMenu(), nullptr) << id;
    }
    for (int id : {ID_TRY_EXPERT_MODE_DIALOG, ID_CHOOSE_DIFFICULTY_DIALOG}) {
        std::shared_ptr<TMenuBase> dialog = Open(id);
        dialog->OnKeyDown(27);
        EXPECT_EQ(menus->GetTopMenu(), dialog) << id;
        menus->ShowDialog(ID_BACK);
    }
    EXPECT_EQ(yes, 0);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(Keys(), "");
}

TEST_F(QuestionDialogsTest, TheCorruptionReportClosesOnOK)
{
    std::shared_ptr<TMenuBase> report = Open(ID_REPORT_PROFILE_CORRUPTION_DIALOG);
    ASSERT_NE(std::dynamic_pointer_cast<TMenuReportProfileCorruptionDialog>(report), nullptr);
    Click(report, "OkButton");
    EXPECT_EQ(menus->GetTopMenu(), report);
    Click(report, "OKButton");
    EXPECT_EQ(menus->GetTopMenu(), nullptr);
}

namespace {

class SignInTest : public menutest::MenuFixture {};

const char* const kSignInVariables =
    "<struct name='OkButton' clip='FailedDialog.Ok' normal='IMG_BTN' width='100' height='40'/>";

}  // namespace

// No platform sign-in exists: right after loading the failure part shows in
// place of the waiting part; OK runs on-failed. Without a failure part the
// dialog gives up during its loading.
TEST_F(SignInTest, FailsAtOnceAndOkRunsOnFailed)
{
    auto dialog = Open<TMenuSignInDialog>(
        Scene("<clip name='Dialog'/><clip name='FailedDialog' visible='false'><clip name='Ok'/></clip>",
              kSignInVariables),
        false);
    int failed = 0;
    dialog->SetOnFailed([&] { ++failed; });
    widgets->AddWidget(dialog.get());
    const Lark::ClipPtr root = dialog->GetScene()->GetRoot();
    EXPECT_TRUE(root->FindChild("FailedDialog")->IsVisible());
    EXPECT_FALSE(root->FindChild("Dialog")->IsVisible());
    EXPECT_TRUE(dialog->GetButton("OkButton")->IsVisible());
    EXPECT_EQ(failed, 0);
    auto ok = dialog->GetButton("OkButton");
    dialog->OnButtonClick(ok);
    EXPECT_EQ(failed, 1);

    auto bare = Open<TMenuSignInDialog>(Scene("<clip name='Dialog'/>", ""), false);
    int bareFailed = 0;
    bare->SetOnFailed([&] { ++bareFailed; });
    widgets->AddWidget(bare.get());
    EXPECT_EQ(bareFailed, 1);
    EXPECT_TRUE(problems.empty());
}
