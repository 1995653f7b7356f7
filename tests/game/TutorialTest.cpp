// The tutorial over a real screen with its Next and Skip buttons, a fake
// game with a real command manager: reading the steps, Next, AutoNext and
// Action steps, Skip, the pending callbacks, stale AutoNext commands and a
// tutorial that is gone while its callbacks are pending; then the current
// game profile's tutorial flags (real profiles in a temporary user folder)
// and the skip-tutorial question (a stand-in dialog).

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ProfileStore.h"
#include "framework/data/PlayerProfile.h"
#include "framework/data/ProfileManager.h"
#include "framework/scene/Command.h"
#include "game/app/GameplayLog.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/app/Tutorial.h"
#include "game/level/IGame.h"
#include "game/menus/Button.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuQuestionDialogs.h"
#include "game/menus/MenuTestSupport.h"

namespace {

constexpr int kLeft = 0;

// A screen of an application (the menu fixture's screens have none).
class AppScreen : public TMenuBase {
public:
    std::shared_ptr<TApplication> GetApplication() const override { return app; }
    std::shared_ptr<TApplication> app;
};

class FakeGame : public IGame {
public:
    std::shared_ptr<Lark::TCommandManager> GetCommandManager() override { return commands; }
    std::shared_ptr<Lark::TCommandManager> commands = std::make_shared<Lark::TCommandManager>();
};

// Three steps: one ended by Next (markers: Next at 300,200, Skip at
// 120,200), one by a 2.5 s
// AutoNext, one by the game's "SpawnPatient"; a step that could never end
// and one of another stage are left out.
constexpr const char* kSteps =
    "<clip name='Tutorial'>"
    "<clip name='Hello' transx='100' transy='50'><clip name='Next' transx='200' transy='150'/>"
    "<clip name='Skip' transx='20' transy='150'/></clip>"
    "<clip name='Wait'><clip name='AutoNext'><clip name='2.5'/></clip></clip>"
    "<clip name='Forever'><clip name='Words'/></clip>"
    "<clip name='Later' group='10'><clip name='Next'/></clip>"
    "<clip name='Spawn'><clip name='Action'><clip name='SpawnPatient'/></clip></clip>"
    "</clip>";
constexpr const char* kButtonClips = "<clip name='NextClip'/><clip name='SkipClip'/>";
constexpr const char* kButtons =
    "<struct name='TutorialNextButton' clip='NextClip'/><struct name='TutorialSkipButton' clip='SkipClip'/>";

class TutorialTest : public menutest::MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        game = std::make_shared<FakeGame>();
        // The gameplay log goes to the user data folder.
        previousDataFolder = GetAppDataFolder();
        SetAppDataFolder(ToWideString(dir.string() + "/"));
        ResetGameplayLogClock();
    }
    void TearDown() override
    {
        SetAppDataFolder(previousDataFolder);
        MenuFixture::TearDown();
    }
    // How often the gameplay log says a tutorial was skipped.
    int SkipsLogged()
    {
        std::ifstream in(dir / "GameplayLog.txt");
        int count = 0;
        for (std::string line; std::getline(in, line);)
            if (line.size() >= 18 && line.compare(line.size() - 18, 18, "\tTUTORIAL SKIPPED!") == 0) ++count;
        return count;
    }

    std::shared_ptr<TMenuBase> OpenScreen(const std::string& root, const std::string& variables = kButtons)
    {
        auto opened = Open<AppScreen>(Scene(root, variables));
        opened->app = app;
        screen = opened;
        EXPECT_TRUE(screen->IsLoaded());
        screen->GetScene()->SetGroupMask(1);
        return screen;
    }
    std::shared_ptr<TTutorial> Make(const std::string& steps = kSteps)
    {
        OpenScreen(steps + kButtonClips);
        return CreateTutorial(game, "", screen);
    }
    Lark::ClipPtr Clip(const char* path) { return screen->GetScene()->GetRoot()->FindChild(path); }
    bool Shown(const char* path) { return Clip(path)->IsVisible(); }
    TMenuBase::ButtonPtr Button(const char* name) { return screen->GetButton(name); }
    bool ButtonShown(const char* name) { return Button(name)->GetClip()->IsVisible() && Button(name)->GetWidget()->IsVisible(); }
    void Press(const char* name) { Button(name)->GetWidget()->MouseDown(1, 1, kLeft, 1); }
    // The steps shown, by clip name.
    std::string ShownSteps()
    {
        std::string out;
        for (const char* step : {"Hello", "Wait", "Spawn"})
            if (Shown((std::string("Tutorial.") + step).c_str())) out += (out.empty() ? "" : ",") + std::string(step);
        return out;
    }

    std::shared_ptr<FakeGame> game;
    std::shared_ptr<TApplication> app;
    std::shared_ptr<TMenuBase> screen;
    std::wstring previousDataFolder;
};

}  // namespace

TEST_F(TutorialTest, StepsAreReadFromTheTutorialClip)
{
    auto tutorial = Make();
    ASSERT_NE(tutorial, nullptr);
    ASSERT_EQ(tutorial->GetSteps().size(), 3u);
    const auto& steps = tutorial->GetSteps();
    EXPECT_EQ(steps[0]->clip, Clip("Tutorial.Hello"));
    EXPECT_EQ(steps[0]->nextMarker, Clip("Tutorial.Hello.Next"));
    EXPECT_FLOAT_EQ(steps[0]->autoNextDelay, -1.0f);
    EXPECT_FLOAT_EQ(steps[1]->autoNextDelay, 2.5f);
    EXPECT_EQ(steps[1]->nextMarker, nullptr);
    EXPECT_EQ(steps[2]->action, "SpawnPatient");
    // The step that could never end is reported.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("Forever"), std::string::npos);

    // Nothing shows before the first Advance.
    EXPECT_EQ(ShownSteps(), "");
    EXPECT_TRUE(Shown("Tutorial.Forever"));
    EXPECT_FALSE(ButtonShown("TutorialNextButton"));
    EXPECT_FALSE(ButtonShown("TutorialSkipButton"));
    EXPECT_EQ(tutorial->GetCurrentIndex(), -1);
    EXPECT_FALSE(tutorial->HasCurrentStep());
    EXPECT_EQ(tutorial->GetCurrentStepName(), "");
}

TEST_F(TutorialTest, AutoNextTextsThatAreNoNumberCountAsNone)
{
    auto tutorial = Make("<clip name='Tutorial'>"
                         "<clip name='Words'><clip name='AutoNext'><clip name='soon'/></clip></clip>"
                         "<clip name='Unit'><clip name='AutoNext'><clip name='2s'/></clip></clip>"
                         "<clip name='Zero'><clip name='AutoNext'><clip name='0'/></clip></clip>"
                         "</clip>");
    ASSERT_NE(tutorial, nullptr);
    // Only the step of delay 0 stays; it schedules nothing.
    ASSERT_EQ(tutorial->GetSteps().size(), 1u);
    EXPECT_EQ(tutorial->GetSteps()[0]->clip->GetName(), "Zero");
    EXPECT_EQ(problems.size(), 4u);  // two texts, two steps left out
    tutorial->Advance();
    EXPECT_TRUE(game->commands->GetCommands().empty());
    EXPECT_TRUE(tutorial->HasCurrentStep());
}

TEST_F(TutorialTest, NoTutorialWithoutItsClipsButtonsOrSteps)
{
    const struct {
        const char* what;
        std::string root;
        std::string variables;
    } cases[] = {
        {"no tutorial clip", std::string("<clip name='Other'/>") + kButtonClips, kButtons},
        {"another stage's tutorial", std::string("<clip name='Tutorial' group='10'><clip name='A'><clip name='Next'/></clip></clip>") + kButtonClips, kButtons},
        {"no Next button", std::string(kSteps) + kButtonClips,
         "<struct name='TutorialSkipButton' clip='SkipClip'/>"},
        {"no Skip button", std::string(kSteps) + kButtonClips,
         "<struct name='TutorialNextButton' clip='NextClip'/>"},
        {"no step that can end", std::string("<clip name='Tutorial'><clip name='A'/><clip name='B'><clip name='Action'/></clip></clip>") + kButtonClips, kButtons},
    };
    for (const auto& c : cases) {
        OpenScreen(c.root, c.variables);
        EXPECT_EQ(CreateTutorial(game, "", screen), nullptr) << c.what;
        // The screen's tutorial buttons do not show without a tutorial.
        for (const char* name : {"TutorialNextButton", "TutorialSkipButton"})
            if (screen->GetButton(name)) {
                EXPECT_FALSE(ButtonShown(name)) << c.what << ": " << name;
            }
    }
    // Neither a screen nor a clip.
    EXPECT_EQ(CreateTutorial(game, ""), nullptr);
    EXPECT_EQ(CreateTutorial(nullptr, ""), nullptr);
}

TEST_F(TutorialTest, NextAutoNextAndActionStepsRunInTurn)
{
    auto tutorial = Make();
    ASSERT_NE(tutorial, nullptr);
    tutorial->Advance();
    EXPECT_EQ(ShownSteps(), "Hello");
    EXPECT_TRUE(ButtonShown("TutorialNextButton"));
    EXPECT_TRUE(ButtonShown("TutorialSkipButton"));
    // The buttons stand on the step's markers.
    const Lark::LarkVector2 at = Button("TutorialNextButton")->GetClip()->GetWorldPosition();
    EXPECT_FLOAT_EQ(at.x, 300.0f);
    EXPECT_FLOAT_EQ(at.y, 200.0f);
    const Lark::LarkVector2 skipAt = Button("TutorialSkipButton")->GetClip()->GetWorldPosition();
    EXPECT_FLOAT_EQ(skipAt.x, 120.0f);
    EXPECT_FLOAT_EQ(skipAt.y, 200.0f);
    EXPECT_EQ(tutorial->GetCurrentStepName(), "");

    Press("TutorialNextButton");
    EXPECT_EQ(ShownSteps(), "Wait");
    // No markers: neither button stays from the step before.
    EXPECT_FALSE(ButtonShown("TutorialNextButton"));
    EXPECT_FALSE(ButtonShown("TutorialSkipButton"));
    ASSERT_EQ(game->commands->GetCommands().size(), 1u);
    game->commands->Update(2.0f);
    EXPECT_EQ(ShownSteps(), "Wait");
    game->commands->Update(0.6f);
    EXPECT_EQ(ShownSteps(), "Spawn");
    EXPECT_EQ(tutorial->GetCurrentStepName(), "SpawnPatient");

    // The game saw the action done.
    bool done = false;
    tutorial->HideAndAdvance([&] { done = true; });
    EXPECT_FALSE(done);  // runs when the next step is hidden; there is none
    EXPECT_EQ(ShownSteps(), "");
    EXPECT_FALSE(tutorial->HasCurrentStep());
    EXPECT_FALSE(ButtonShown("TutorialNextButton"));
    EXPECT_FALSE(ButtonShown("TutorialSkipButton"));
    EXPECT_EQ(tutorial->GetCurrentStepName(), "");
    // Further advances change nothing.
    tutorial->Advance();
    EXPECT_FALSE(tutorial->HasCurrentStep());
    EXPECT_EQ(tutorial->GetCurrentIndex(), 3);
}

TEST_F(TutorialTest, EachCallbackRunsOnceWhenItsStepIsHidden)
{
    auto tutorial = Make();
    ASSERT_NE(tutorial, nullptr);
    std::vector<std::string> ran;
    tutorial->Advance([&] { ran.push_back("first"); });
    tutorial->HideAll();
    EXPECT_EQ(ran, std::vector<std::string>{"first"});
    EXPECT_TRUE(tutorial->IsCurrentStepHidden());
    EXPECT_EQ(tutorial->GetCurrentStepName(), "");
    // Next does nothing on a hidden step.
    Press("TutorialNextButton");
    EXPECT_EQ(tutorial->GetCurrentIndex(), 0);
    tutorial->HideAll();
    EXPECT_EQ(ran.size(), 1u);

    // A callback handed over and replaced by the next Advance is dropped.
    tutorial->Advance([&] { ran.push_back("dropped"); });
    tutorial->Advance([&] { ran.push_back("last"); });
    EXPECT_EQ(ShownSteps(), "Wait,Spawn");  // Advance alone does not hide
    tutorial->HideAll();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "last"}));
}

TEST_F(TutorialTest, SkipEndsTheTutorial)
{
    auto tutorial = Make();
    ASSERT_NE(tutorial, nullptr);
    bool ran = false;
    tutorial->Advance([&] { ran = true; });
    EXPECT_EQ(SkipsLogged(), 0);
    Press("TutorialSkipButton");
    EXPECT_TRUE(ran);
    EXPECT_EQ(SkipsLogged(), 1);
    EXPECT_FALSE(tutorial->HasCurrentStep());
    EXPECT_EQ(tutorial->GetCurrentIndex(), 3);
    EXPECT_EQ(ShownSteps(), "");
    EXPECT_FALSE(ButtonShown("TutorialSkipButton"));

    // Skip on a hidden step: its callback stays unrun.
    auto other = Make();
    ASSERT_NE(other, nullptr);
    bool otherRan = false;
    other->Advance();
    other->HideAll();
    other->Advance([&] { otherRan = true; });
    Clip("Tutorial.Wait")->SetShown(false);
    other->Skip();
    EXPECT_FALSE(otherRan);
    EXPECT_FALSE(other->HasCurrentStep());
}

TEST_F(TutorialTest, AnAutoNextCommandDoesNothingOnceTheTutorialMovedOn)
{
    auto tutorial = Make();
    ASSERT_NE(tutorial, nullptr);
    tutorial->Advance();
    tutorial->HideAndAdvance();
    EXPECT_EQ(ShownSteps(), "Wait");
    // The game ends the step first.
    tutorial->HideAndAdvance();
    EXPECT_EQ(ShownSteps(), "Spawn");
    game->commands->Update(3.0f);
    EXPECT_EQ(ShownSteps(), "Spawn");
    EXPECT_EQ(tutorial->GetCurrentStepName(), "SpawnPatient");
    EXPECT_TRUE(game->commands->GetCommands().empty());
}

TEST_F(TutorialTest, NothingReachesATutorialThatIsGone)
{
    auto tutorial = Make();
    ASSERT_NE(tutorial, nullptr);
    tutorial->Advance();
    tutorial->HideAndAdvance();  // the AutoNext step: a command is pending
    ASSERT_EQ(game->commands->GetCommands().size(), 1u);
    std::weak_ptr<TTutorial> weak = tutorial;
    tutorial.reset();
    EXPECT_TRUE(weak.expired());
    game->commands->Update(3.0f);
    Press("TutorialNextButton");
    Press("TutorialSkipButton");
    EXPECT_EQ(ShownSteps(), "Wait");

    // A callback that lets the tutorial go while it runs.
    auto owner = Make();
    ASSERT_NE(owner, nullptr);
    owner->Advance([&] { owner.reset(); });
    Press("TutorialNextButton");
    EXPECT_EQ(owner, nullptr);
}

namespace {

// The menus' skip-tutorial dialog, noting what it was told; an answer is a
// click on its Yes or No button.
class FakeQuestion : public TMenuSkipTutorialDialog {
public:
    void SetAllTutorials(const std::weak_ptr<TTutorial>& t) override
    {
        TMenuSkipTutorialDialog::SetAllTutorials(t);
        tutorial = t, id.clear(), all = true;
    }
    void SetTutorial(const std::string& i, const std::weak_ptr<TTutorial>& t) override
    {
        TMenuSkipTutorialDialog::SetTutorial(i, t);
        tutorial = t, id = i;
    }

    // The answer goes to the application's current game profile.
    void Answer(const std::shared_ptr<TGameProfile>& /*profile*/, bool yes)
    {
        auto button = std::make_shared<TButton>();
        button->name = yes ? "YesButton" : "NoButton";
        OnButtonClick(button);
    }

    std::weak_ptr<TTutorial> tutorial;
    std::string id;
    bool all = false;
};

class TutorialProfileTest : public TutorialTest {
protected:
    void SetUp() override
    {
        TutorialTest::SetUp();
        folder = dir / "profiles";
        std::filesystem::create_directories(folder);
        app = std::make_shared<TApplication>();
        testsupport::OpenProfileStore(app, folder, storage, profiles);
        profile = std::dynamic_pointer_cast<TGameProfile>(profiles->CreateNamedProfile(L"Ann"));
        ASSERT_NE(profile, nullptr);
        // The menus' skip-tutorial dialog is the stand-in.
        MenuRegistryEntry& row = Row();
        previousCreator = row.creator;
        row.creator = [this](const std::shared_ptr<TApplication>& application, const std::string& path) {
            auto question = std::make_shared<FakeQuestion>();
            question->Init(question, application, path);
            ++questions;
            return question;
        };
        menus = CreateMenuManager(app, ID_NONE);
        app->SetProfileManager(profiles);
        app->SetMenuManager(menus);
    }
    static MenuRegistryEntry& Row()
    {
        for (MenuRegistryEntry& row : GetMenuRegistry())
            if (row.id == ID_SKIP_TUTORIAL_DIALOG) return row;
        throw std::logic_error("no skip-tutorial dialog in the registry");
    }
    std::shared_ptr<FakeQuestion> Question() const { return menus->GetTopMenuAs<FakeQuestion>(); }
    void TearDown() override
    {
        screens.clear();
        screen.reset();
        menus.reset();
        profile.reset();
        profiles->Release();
        profiles.reset();
        app.reset();
        Row().creator = previousCreator;
        Lark::SetActivePlayerProfile(nullptr);
        Lark::SetProfileServices({});
        storage.reset();
        TutorialTest::TearDown();
    }

    std::filesystem::path folder;
    std::shared_ptr<Lark::ProfileManager> storage;
    std::shared_ptr<TProfileManager> profiles;
    std::shared_ptr<TGameProfile> profile;
    std::shared_ptr<TMenuManager> menus;
    MenuCreator previousCreator;
    int questions = 0;
};

}  // namespace

TEST_F(TutorialProfileTest, TheFirstAdvanceAsksAndYesStartsTheTutorial)
{
    auto tutorial = Make();
    ASSERT_NE(tutorial, nullptr);
    bool ran = false;
    tutorial->Advance([&] { ran = true; });
    EXPECT_EQ(questions, 1);
    ASSERT_NE(Question(), nullptr);
    EXPECT_TRUE(Question()->all);
    EXPECT_EQ(Question()->tutorial.lock(), tutorial);
    EXPECT_EQ(ShownSteps(), "");
    EXPECT_EQ(tutorial->GetCurrentIndex(), -1);

    Question()->Answer(profile, true);
    EXPECT_TRUE(profile->IsAllTutorialsAsked());
    EXPECT_FALSE(profile->IsAllTutorialsSkipped());
    EXPECT_EQ(ShownSteps(), "Hello");
    // The first Advance's callback belongs to the first step now.
    Press("TutorialNextButton");
    EXPECT_TRUE(ran);
    EXPECT_EQ(ShownSteps(), "Wait");
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(SkipsLogged(), 0);
}

TEST_F(TutorialProfileTest, NoSkipsTheTutorialAtItsNextAdvance)
{
    auto tutorial = Make();
    ASSERT_NE(tutorial, nullptr);
    bool ran = false;
    tutorial->Advance([&] { ran = true; });
    Question()->Answer(profile, false);
    EXPECT_TRUE(profile->IsAllTutorialsAsked());
    EXPECT_TRUE(profile->IsAllTutorialsSkipped());
    EXPECT_EQ(ShownSteps(), "");
    tutorial->Advance();
    EXPECT_FALSE(tutorial->HasCurrentStep());
    EXPECT_EQ(ShownSteps(), "");
    EXPECT_FALSE(ran);
    EXPECT_EQ(SkipsLogged(), 1);
    EXPECT_EQ(questions, 1);
}

TEST_F(TutorialProfileTest, StoredFlagsDecideWithoutAsking)
{
    // Asked before and not skipped: the tutorial starts at once.
    profile->SetAllTutorialsFlags(false, true);
    auto asked = Make();
    ASSERT_NE(asked, nullptr);
    asked->Advance();
    EXPECT_EQ(ShownSteps(), "Hello");

    // Every tutorial skipped (the settings' choice), even when never asked.
    profile->SetAllTutorialsFlags(true, false);
    auto skipped = Make();
    ASSERT_NE(skipped, nullptr);
    skipped->Advance();
    EXPECT_FALSE(skipped->HasCurrentStep());
    EXPECT_EQ(ShownSteps(), "");
    EXPECT_EQ(SkipsLogged(), 1);

    // The flag of the tutorial's own id skips it as it is made.
    profile->SetAllTutorialsFlags(false, true);
    profile->SetTutorialFlags("", true, true);
    auto own = Make();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(SkipsLogged(), 2);
    own->Advance();
    EXPECT_FALSE(own->HasCurrentStep());
    EXPECT_EQ(questions, 0);
}

TEST_F(TutorialProfileTest, ANamedTutorialAsksAboutItselfOnly)
{
    OpenScreen(std::string(kSteps) + kButtonClips);
    auto tutorial = CreateTutorial(game, "Clinic", screen);
    ASSERT_NE(tutorial, nullptr);
    tutorial->Advance();
    ASSERT_NE(Question(), nullptr);
    EXPECT_FALSE(Question()->all);
    EXPECT_EQ(Question()->id, "Clinic");
    Question()->Answer(profile, false);
    EXPECT_TRUE(profile->IsTutorialSkipped("Clinic"));
    EXPECT_FALSE(profile->IsAllTutorialsSkipped());
    tutorial->Advance();
    EXPECT_FALSE(tutorial->HasCurrentStep());
    EXPECT_EQ(SkipsLogged(), 1);
}

TEST_F(TutorialProfileTest, AnAnswerAfterTheTutorialIsGoneReachesNothing)
{
    auto tutorial = Make();
    ASSERT_NE(tutorial, nullptr);
    tutorial->Advance();
    tutorial.reset();
    Question()->Answer(profile, true);
    EXPECT_EQ(ShownSteps(), "");
}
