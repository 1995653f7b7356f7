// The game's application on the sample archives, headless, driven by
// pointer input through the input manager: the intro's slides, the main menu, the
// credits and back, the quit dialog and "Yes", which ends the program; the
// "MENU" events in order, the buttons' sounds and hover animation.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/GameDescription.h"
#include "framework/app/InputManager.h"
#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "framework/audio/MusicInterface.h"
#include "framework/audio/SoundManager.h"
#include "framework/data/FileSystem.h"
#include "framework/data/ProfileManager.h"
#include "framework/graphics/RecordingRenderer.h"
#include "framework/resources/ResourceManager.h"
#include "framework/particles/ParticleManager.h"
#include "framework/particles/ParticleSystem.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/ParticleControler.h"
#include "framework/scene/Scene.h"
#include "framework/scene/SoundXAudio.h"
#include "framework/scene/TimeAnimation.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"
#include "game/menus/Button.h"
#include "game/menus/ButtonAnimation.h"
#include "game/menus/MenuBase.h"
#include "game/menus/MenuCreateProfileDialog.h"
#include "game/menus/MenuCutscene.h"
#include "game/menus/MenuIntro.h"
#include "game/menus/MenuMain.h"
#include "game/menus/MenuManager.h"
#include "platform/Platform.h"
#include "common/GameRunEnvironment.h"
#include "common/ClickPace.h"
#include "common/FakeXdgOpen.h"
#include "common/GameFrames.h"
#include "common/SystemReset.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// Notes the sounds the screens play.
class SoundNotingApp : public TApplication {
public:
    void PlaySoundNamedOnce(const std::string& name) override {
        sounds.push_back(name);
        TApplication::PlaySoundNamedOnce(name);
    }
    Names sounds;
};

class MenuRunTest : public ::testing::Test, protected testsupport::GameRunEnvironment {
protected:
    void SetUp() override {
        ASSERT_TRUE(EnterGameRun("lark_menu_run_"));
        PrepareUserFolder();

        Lark::System* system = Lark::GetSystem();
        system->musicInterface = std::make_shared<Lark::AudiereMusicInterface>();
        system->soundManager = std::make_shared<Lark::DSoundManager>();

        Lark::SetTrackEventObserver([this](const Lark::TrackedEvent& e) {
            if (e.name != "MENU") return;
            std::string text;
            for (const auto& [k, v] : e.parameters) text += (text.empty() ? "" : ";") + k + "=" + v;
            events.push_back(text);
        });
        app = std::make_shared<SoundNotingApp>();
        ASSERT_TRUE(app->Initialize(app));
        system->application = app;
        app->PrepareData();
        app->Init();
        ASSERT_FALSE(app->HasStartUpFailed());
        // The intro's common group loads under the loading screen first.
        Frames(3);
    }

    void TearDown() override {
        Lark::SetTrackEventObserver(nullptr);
        if (app) app->Shutdown();
        testsupport::ReleaseSystemManagers(app);
        LeaveGameRun();
    }

    // Files the test puts into the user folder before the game starts.
    virtual void PrepareUserFolder() {}

    // One frame; a load it starts finishes before the next.
    void Frame() { testsupport::StepGameFrame(*app); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // A click of its own (see common/ClickPace.h).
    void ClickAt(float x, float y) { testsupport::ClickOnItsOwn(*input, pace, x, y, [this] { Frame(); }); }
    // A double click: two clicks, each of a press and its release in one
    // frame, the second that many frames after the first (0: in the same
    // frame, as when a frame takes long).
    void DoubleClickAt(float x, float y, int gap) {
        input->MouseMove(x, y);
        Frame();
        while (pace.WouldDoubleClick(x, y)) Frame();
        for (int click = 0; click < 2; ++click) {
            if (click == 1) Frames(gap);
            input->MouseDown(x, y, 1);
            pace.Note(x, y);
            input->MouseUp(x, y, 1);
        }
        Frames(2);
    }
    // The intro's Skip button, once for each of its three slides.
    void SkipIntro() {
        for (int i = 0; i < 3; ++i) ClickAt(850.0f, 680.0f);
    }
    std::shared_ptr<TMenuBase> Top() { return app->GetMenuManager()->GetTopMenu(); }
    int TopId() {
        const MenuStackEntry* top = app->GetMenuManager()->TopEntry();
        return top ? top->id : ID_NONE;
    }
    // Steps frames until the row's screen is on top and in the widget tree
    // and enabled (at most cap frames of the game; loads finish between
    // them).
    bool StepUntilTop(int id, int cap = 200) {
        for (int i = 0; i < cap; ++i) {
            if (TopId() == id && app->GetTopScreen() == Top() && Top()->IsLoaded() && !Top()->IsDisabled() &&
                Top()->GetManager() != nullptr)
                return true;
            Frame();
        }
        return false;
    }
    // A click on the centre of the top screen's button.
    void ClickButton(const std::string& name) {
        TMenuBase::ButtonPtr button = Top() ? Top()->GetButton(name) : nullptr;
        ASSERT_NE(button, nullptr) << name;
        const Lark::LarkVector2 at = button->GetClip()->GetWorldPosition();
        ClickAt(at.x, at.y);
    }
    void Type(const std::wstring& text) {
        for (wchar_t c : text) {
            input->KeyChar(c);
            Frame();
        }
    }
    // A stored player who has chosen a difficulty, so the main menu asks
    // nothing.
    std::shared_ptr<TGameProfile> AddPlayer(const std::wstring& name) {
        auto player = std::dynamic_pointer_cast<TGameProfile>(app->GetProfileManager()->CreateNamedProfile(name));
        if (player) player->SetDifficultySelected(true);
        return player;
    }
    // Past the intro, with a player, to the main menu.
    std::shared_ptr<TMenuMain> ContinueToMainMenu() {
        SkipIntro();
        return StepUntilTop(ID_MAIN) ? app->GetMenuManager()->GetTopMenuAs<TMenuMain>() : nullptr;
    }
    static std::wstring WelcomeOf(const std::shared_ptr<TMenuBase>& menu) {
        auto text = Lark::ClipContentAs<Lark::TRenderableString2>(
            menu && menu->GetScene() ? menu->GetScene()->GetRoot()->FindChild("WelcomeText") : nullptr);
        return text ? text->GetWideText() : L"?";
    }
    std::wstring WelcomeText() { return WelcomeOf(Top()); }
    // The greeting of the main menu at the bottom of the stack, drawn behind
    // any dialog over it.
    std::wstring MainMenuWelcome() {
        const auto& stack = app->GetMenuManager()->GetStack();
        return stack.empty() ? L"?" : WelcomeOf(stack.front().screen);
    }
    std::string TopPath() { return Top() ? Top()->GetPropertiesPath() : std::string(); }
    // From the main menu: the career's opening cutscene, its pictures loaded
    // under the loading screen; empty when it does not open.
    std::shared_ptr<TMenuCutscene> OpenTheOpeningCutscene() {
        std::shared_ptr<TMenuManager> menus = app->GetMenuManager();
        app->SetCurrentGameId(TApplication::kMedvaleGameId);
        menus->ShowMenu(ID_CUTSCENE);
        auto cutscene = menus->GetTopMenuAs<TMenuCutscene>();
        if (!cutscene) return nullptr;
        cutscene->SetCutscene("properties\\cutscene\\Cutscene_00_00.xml", 1);
        Frames(3);
        return cutscene;
    }

    std::shared_ptr<SoundNotingApp> app;
    Names events;
    testsupport::ClickPace pace;
};

TEST_F(MenuRunTest, IntroMainCreditsAndQuit) {
    ASSERT_EQ(TopPath(), "properties/menu/MenuIntro.xml");
    ASSERT_TRUE(AddPlayer(L"Ann"));
    EXPECT_EQ(app->GetTopScreen(), Top());
    SkipIntro();
    ASSERT_EQ(TopPath(), "properties/menu/MenuMain.xml");
    EXPECT_EQ(app->GetScreenCount(), 1);

    // Hovering the Quit button plays the hover sound and grows it.
    std::shared_ptr<TMenuBase> mainMenu = Top();
    TMenuBase::ButtonPtr quit = mainMenu->GetButton("QuitButton");
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(mainMenu->GetButton("MoreGamesButton"), nullptr);
    EXPECT_TRUE(mainMenu->GetButton("NewGameButton")->IsEnabled());
    EXPECT_TRUE(mainMenu->GetButton("NewEndlessButton")->IsEnabled());
    // The flow closed the gap of the button that is not made here.
    EXPECT_FLOAT_EQ(mainMenu->GetButton("CreditsButton")->GetClip()->GetWorldPosition().y, 454.0f);
    // A hovered button's item of the Buttons group goes last, so that the
    // button, grown, is drawn over its neighbours.
    Lark::ClipPtr buttons = mainMenu->GetScene()->GetRoot()->FindChild("Buttons");
    ASSERT_TRUE(buttons);
    auto lastItem = [&] { return buttons->GetChild(buttons->GetChildCount() - 1)->GetName(); };
    ASSERT_EQ(buttons->GetChild(0)->GetName(), "NewGameAnimation");
    const Lark::LarkVector2 newGameAt = mainMenu->GetButton("NewGameButton")->GetClip()->GetWorldPosition();
    input->MouseMove(newGameAt.x, newGameAt.y);
    Frames(2);
    EXPECT_EQ(lastItem(), "NewGameAnimation");
    input->MouseMove(900.0f, 700.0f);
    Frames(20);
    app->sounds.clear();
    const Lark::LarkVector2 quitAt = quit->GetClip()->GetWorldPosition();
    input->MouseMove(quitAt.x, quitAt.y);
    Frames(20);
    EXPECT_EQ(app->sounds, Names{"SOUND_HOVER"});
    EXPECT_EQ(GetButtonAnimationState(quit), "Focus");
    EXPECT_GT(quit->GetClip()->GetParent()->GetParent()->GetScale().x, 1.05f);
    EXPECT_EQ(lastItem(), "QuitAnimation");
    input->MouseMove(900.0f, 700.0f);
    Frames(20);
    EXPECT_EQ(GetButtonAnimationState(quit), "Normal");
    EXPECT_NEAR(quit->GetClip()->GetParent()->GetParent()->GetScale().x, 1.0f, 1e-4f);

    ClickButton("CreditsButton");
    ASSERT_EQ(TopPath(), "properties/menu/MenuCredits.xml");
    ClickButton("BackButton");
    ASSERT_EQ(TopPath(), "properties/menu/MenuMain.xml");
    EXPECT_EQ(Top(), mainMenu);
    EXPECT_TRUE(mainMenu->IsShown());

    app->sounds.clear();
    ClickButton("QuitButton");
    ASSERT_EQ(TopPath(), "properties/menu/MenuExitDialog.xml");
    EXPECT_EQ(app->sounds, (Names{"SOUND_HOVER", "SOUND_CLICK"}));
    // The menu stays in view under the dialog.
    EXPECT_TRUE(mainMenu->IsShown());
    EXPECT_EQ(app->GetScreenCount(), 2);
    // "No" closes the dialog, "Yes" ends the program.
    ClickButton("NoButton");
    ASSERT_EQ(Top(), mainMenu);
    EXPECT_FALSE(app->IsQuitting());
    ClickButton("QuitButton");
    ClickButton("YesButton");
    EXPECT_TRUE(app->IsQuitting());
    EXPECT_FALSE(app->HasStartUpFailed());

    EXPECT_EQ(events, (Names{"id=ID_INTRO;action=enter;kind=dialog", "id=ID_LOADING;action=enter;kind=dialog",
                             "id=ID_LOADING;action=leave;kind=dialog", "id=ID_INTRO;action=leave;kind=dialog",
                             "id=ID_MAIN;action=enter", "id=ID_MAIN;action=leave", "id=ID_CREDITS;action=enter",
                             "id=ID_EXIT_DIALOG;action=enter;kind=dialog",
                             "id=ID_EXIT_DIALOG;action=leave;kind=dialog",
                             "id=ID_EXIT_DIALOG;action=enter;kind=dialog"}));
    EXPECT_TRUE(Platform::Headless::TakeMessageBoxes().empty());
}

TEST_F(MenuRunTest, IntroShowsItsSlidesTheEmblemChimeAndLaunchBurst) {
    ASSERT_EQ(TopPath(), "properties/menu/MenuIntro.xml");
    auto intro = std::dynamic_pointer_cast<TMenuIntro>(Top());
    ASSERT_TRUE(intro);
    const std::shared_ptr<Lark::Scene> scene = intro->GetScene();
    ASSERT_TRUE(scene);
    // Three slides with the build's pictures, taken by path.
    ASSERT_EQ(intro->GetSlides().size(), 3u);
    for (const auto& slide : intro->GetSlides()) {
        ASSERT_TRUE(slide->image);
        EXPECT_EQ(slide->image->GetWidthInt(), 1024);
    }
    EXPECT_TRUE(scene->FindClip("_root.Fader"));
    EXPECT_TRUE(scene->FindClip("_root.Slides.Slide02.Image"));
    EXPECT_TRUE(scene->FindClip("_root.Intro.PIVOT_Emblem.Emblem"));
    EXPECT_TRUE(scene->FindClip("_root.Sign.Board"));
    ASSERT_TRUE(intro->GetButton("SkipButton"));
    auto chime = scene->GetClipContentCast<Lark::TSoundXAudio>("_root.Intro.PIVOT_Chime.Chime");
    ASSERT_TRUE(chime);
    EXPECT_EQ(chime->GetSoundIndex(), Lark::GetResourceManager()->GetSoundId("SOUND_CHIME"));

    // The emblem's timeline waits at its first frame through the first two
    // slides; as the title slide begins, it passes its "Launch" frame and
    // sets off a burst at the launch point.
    const std::shared_ptr<PFX::pfxParticleManager>& particles = intro->GetParticleManager();
    ASSERT_TRUE(particles);
    auto emblem = scene->GetClipContentCast<Lark::TTimeAnimation>("_root.Intro");
    ASSERT_TRUE(emblem);
    EXPECT_EQ(emblem->GetNamedFrameTime("Launch", 0), 0);
    for (int slide = 0; slide < 2; ++slide) {
        Frames(30);
        EXPECT_FALSE(emblem->IsPlaying());
        EXPECT_EQ(particles->GetCount(), 0);
        input->KeyDown(32);
        input->KeyUp(32);
    }
    Frame();
    ASSERT_EQ(intro->GetCurrentSlideIndex(), 2);
    EXPECT_TRUE(emblem->IsPlaying());
    ASSERT_EQ(particles->GetCount(), 1);
    const std::shared_ptr<PFX::pfxParticleSystem>& burst = particles->GetSystem(0);
    ASSERT_TRUE(burst);
    EXPECT_EQ(burst->GetTransform().GetTranslation(), scene->FindClip("_root.LaunchPoint")->GetWorldPosition());
}

// The emblem flies in with the title slide however the slides before it
// were left: cut short by the space bar or the Skip button, or played out.
// Some 1.5 s after the title slide has faded in, the emblem is drawn at
// full strength on the screen.
struct IntroWay {
    const char* name;
    // How each of the two first slides is left: played out, or cut short by
    // the space bar or by the Skip button.
    enum { Played, Space, SkipButton } way;
};

class IntroEmblemTest : public MenuRunTest, public ::testing::WithParamInterface<IntroWay> {};

TEST_P(IntroEmblemTest, TheEmblemComesWithTheTitleSlide) {
    auto intro = std::dynamic_pointer_cast<TMenuIntro>(Top());
    ASSERT_TRUE(intro);
    ASSERT_EQ(intro->GetSlides().size(), 3u);
    auto emblem = Lark::ClipContentAs<Lark::TImageExRenderable>(
        intro->GetScene()->FindClip("_root.Intro.PIVOT_Emblem.Emblem"));
    ASSERT_TRUE(emblem && emblem->GetImage());
    for (int slide = 0; slide < 2; ++slide) {
        Frames(5);
        if (GetParam().way == IntroWay::Space) {
            input->KeyDown(32);
            input->KeyUp(32);
            Frame();
        } else if (GetParam().way == IntroWay::SkipButton) {
            ClickAt(850.0f, 680.0f);
        }
    }
    // The title slide begins (at most the two first slides' 5 s of play).
    for (int i = 0; i < 400 && intro->GetCurrentSlideIndex() < 2; ++i) Frame();
    ASSERT_EQ(intro->GetCurrentSlideIndex(), 2);
    const float shownAt = intro->GetSlides()[2]->in + 1.5f;
    while (intro->GetCurrentSlideIndex() == 2 && intro->GetTimeInSlide() < shownAt) Frame();
    ASSERT_EQ(intro->GetCurrentSlideIndex(), 2);

    recorder->ClearRecords();
    Frame();
    int drawn = 0;
    for (const Lark::RecordedCall& call : recorder->calls) {
        if (call.image != emblem->GetImage() || !call.hasMatrix) continue;
        const Lark::LarkVector2 at = call.matrix.GetTranslation();
        const uint32_t alpha = (call.hasParams ? call.params.colour : call.colour) >> 24;
        if (alpha >= 250 && at.x >= 0.0f && at.x < 1024.0f && at.y >= 0.0f && at.y < 768.0f) ++drawn;
    }
    EXPECT_EQ(drawn, 1) << "the emblem is not drawn in full on the title slide";
}

INSTANTIATE_TEST_SUITE_P(Ways, IntroEmblemTest,
                         ::testing::Values(IntroWay{"Played", IntroWay::Played},
                                           IntroWay{"Space", IntroWay::Space},
                                           IntroWay{"SkipButton", IntroWay::SkipButton}),
                         [](const ::testing::TestParamInfo<IntroWay>& info) { return std::string(info.param.name); });

// The first start on an empty user folder: the intro, then the name dialog,
// which cannot be cancelled, over a main menu that greets no one yet, then
// the difficulty question, then the main menu greeting the new player.
TEST_F(MenuRunTest, FirstStartAsksForANameThenTheDifficulty) {
    SkipIntro();
    ASSERT_TRUE(StepUntilTop(ID_CREATE_PROFILE));
    auto create = app->GetMenuManager()->GetTopMenuAs<TMenuCreateProfileDialog>();
    ASSERT_TRUE(create);
    EXPECT_TRUE(create->IsFirstProfile());
    EXPECT_FALSE(create->GetButton("CancelButton")->IsEnabled());
    EXPECT_EQ(app->GetMenuManager()->GetStack().front().id, ID_MAIN);
    // The menu behind the dialog greets no one while no name exists, not
    // even as the name is typed.
    EXPECT_EQ(MainMenuWelcome(), L"");
    Type(L"Ann");
    EXPECT_EQ(MainMenuWelcome(), L"");
    ClickButton("CreateButton");
    ASSERT_TRUE(StepUntilTop(ID_CHOOSE_DIFFICULTY_DIALOG));
    ClickButton("ExpertButton");
    ASSERT_TRUE(StepUntilTop(ID_MAIN));
    Frames(3);
    EXPECT_EQ(TopId(), ID_MAIN);
    EXPECT_EQ(app->GetMenuManager()->GetStack().size(), 1u);
    std::shared_ptr<TGameProfile> profile = app->GetCurrentGameProfile();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->GetName(), L"Ann");
    EXPECT_TRUE(profile->IsDifficultySelected());
    EXPECT_TRUE(app->IsExpertMode());
    EXPECT_EQ(WelcomeText(), L"Welcome, Ann!");
    EXPECT_TRUE(Top()->GetButton("ProfileButton")->IsVisible());
}

namespace {

// An unreadable profile file waits in the user folder.
class DamagedProfileRunTest : public MenuRunTest {
protected:
    void PrepareUserFolder() override {
        std::ofstream(folder / "Profile_01.xml") << "not a profile";
        Lark::GetSystem()->profileManager->LoadGlobalProfile();
    }
};

}  // namespace

// The report comes first and the file stays; the name and difficulty dialogs
// follow once it is closed, and the file is still reported afterwards.
TEST_F(DamagedProfileRunTest, TheReportComesFirstAndTheFileIsKept) {
    ASSERT_EQ(app->GetProfileManager()->GetDamagedProfileNames(), std::vector<std::wstring>{L"Profile_01.xml"});
    SkipIntro();
    ASSERT_TRUE(StepUntilTop(ID_REPORT_PROFILE_CORRUPTION_DIALOG));
    Frames(5);
    EXPECT_EQ(TopId(), ID_REPORT_PROFILE_CORRUPTION_DIALOG);
    auto mainMenu = std::dynamic_pointer_cast<TMenuMain>(app->GetMenuManager()->GetStack().front().screen);
    ASSERT_TRUE(mainMenu);
    EXPECT_FALSE(mainMenu->IsFirstShowDone());
    ClickButton("OKButton");
    ASSERT_TRUE(StepUntilTop(ID_CREATE_PROFILE));
    EXPECT_TRUE(mainMenu->IsFirstShowDone());
    Type(L"Bo");
    ClickButton("CreateButton");
    ASSERT_TRUE(StepUntilTop(ID_CHOOSE_DIFFICULTY_DIALOG));
    ClickButton("NormalButton");
    ASSERT_TRUE(StepUntilTop(ID_MAIN));
    EXPECT_FALSE(app->IsExpertMode());
    EXPECT_TRUE(fs::exists(folder / "Profile_01.xml"));
    EXPECT_EQ(app->GetProfileManager()->GetDamagedProfileNames(), std::vector<std::wstring>{L"Profile_01.xml"});
    EXPECT_EQ(app->GetProfileManager()->GetProfileCount(), 1);
}

// The start buttons: with a current player straight to the level selection;
// without one through the profile choice, after which the start goes on
// when a player is current by then and is dropped otherwise. Coming back
// clears the endless and game-started flags.
TEST_F(MenuRunTest, StartingACareerOrEndlessGame) {
    std::shared_ptr<TProfileManager> profiles = app->GetProfileManager();
    auto ann = AddPlayer(L"Ann");
    ASSERT_TRUE(ann);
    auto mainMenu = ContinueToMainMenu();
    ASSERT_TRUE(mainMenu);
    struct Case {
        const char* button;
        bool endless;
    };
    for (const Case& c : {Case{"NewGameButton", false}, Case{"NewEndlessButton", true}}) {
        SCOPED_TRACE(c.button);
        ClickButton(c.button);
        ASSERT_TRUE(StepUntilTop(ID_SELECT_LEVEL));
        EXPECT_TRUE(app->IsGameStarted());
        EXPECT_EQ(app->IsEndlessMode(), c.endless);
        app->GetMenuManager()->ShowMenu(ID_BACK);
        ASSERT_TRUE(StepUntilTop(ID_MAIN));
        EXPECT_EQ(Top(), mainMenu);
        EXPECT_FALSE(app->IsGameStarted());
        EXPECT_FALSE(app->IsEndlessMode());
    }

    // No current player: the profile choice first.
    profiles->DeleteCurrentProfile();
    ASSERT_FALSE(profiles->GetCurrentProfile());
    ClickButton("NewEndlessButton");
    // With no profile at all the profile choice opens the creation dialog
    // over itself.
    ASSERT_TRUE(StepUntilTop(ID_CREATE_PROFILE));
    ASSERT_EQ(app->GetMenuManager()->GetStack().size(), 3u);
    EXPECT_EQ(app->GetMenuManager()->GetStack()[1].id, ID_CHOOSE_PROFILE);
    EXPECT_TRUE(mainMenu->IsStartPending());
    EXPECT_TRUE(app->IsGameStarted());
    // Closed without a player: the start is dropped, the flags stay as the
    // click left them until the menu next comes back.
    app->GetMenuManager()->ShowDialog(ID_BACK);
    ASSERT_TRUE(StepUntilTop(ID_MAIN));
    EXPECT_FALSE(mainMenu->IsStartPending());
    EXPECT_TRUE(app->IsGameStarted());
    EXPECT_TRUE(app->IsEndlessMode());
    // Closed with a player: the start goes on to the level selection.
    ClickButton("NewGameButton");
    ASSERT_TRUE(StepUntilTop(ID_CREATE_PROFILE));
    ASSERT_TRUE(AddPlayer(L"Bo"));
    app->GetMenuManager()->ShowDialog(ID_BACK);
    ASSERT_TRUE(StepUntilTop(ID_SELECT_LEVEL));
    EXPECT_TRUE(app->IsGameStarted());
    EXPECT_FALSE(app->IsEndlessMode());
}

// The level selection's own resource group (declared here by an extra
// manifest) loads once under the loading screen; the screen then stays on
// top, holding its group, and no loading starts again.
TEST_F(MenuRunTest, TheLevelSelectionsGroupLoadsOnceUnderTheLoadingScreen) {
    ASSERT_TRUE(AddPlayer(L"Ann"));
    ASSERT_TRUE(ContinueToMainMenu());
    const fs::path extra = folder / "extra";
    fs::create_directories(extra / "properties");
    std::ofstream(extra / "properties" / "SelectLevelGroup.xml")
        << "<ResourceManifest><Resources id='MenuSelectLevel'><SetDefaults path='images/stage' idprefix=''/>"
           "<Image id='IMAGE_TEST_SELECT_LEVEL' path='level_on'/></Resources></ResourceManifest>";
    ASSERT_EQ(Lark::MountArchive(extra.string().c_str(), nullptr, true), 1);
    std::shared_ptr<Lark::ResourceManager> resources = Lark::GetResourceManager();
    ASSERT_TRUE(resources->LoadResourceManifest("properties/SelectLevelGroup.xml"));
    events.clear();
    ClickButton("NewGameButton");
    Frames(60);
    EXPECT_EQ(TopId(), ID_SELECT_LEVEL);
    EXPECT_EQ(app->GetTopScreen(), Top());
    EXPECT_FALSE(app->IsLoading());
    EXPECT_NE(resources->GetImagePtr("IMAGE_TEST_SELECT_LEVEL"), nullptr);
    EXPECT_EQ(std::count(events.begin(), events.end(), "id=ID_LOADING;action=enter;kind=dialog"), 1) << events.size();
    // Back to the main menu (which names the group too) and on again: each
    // screen settles on top with nothing left loading.
    for (int id : {ID_MAIN, ID_SELECT_LEVEL}) {
        if (id == ID_MAIN)
            app->GetMenuManager()->ShowMenu(ID_BACK);
        else
            ClickButton("NewGameButton");
        Frames(60);
        EXPECT_EQ(TopId(), id);
        EXPECT_EQ(app->GetTopScreen(), Top());
        EXPECT_FALSE(app->IsLoading());
    }
    EXPECT_LE(std::count(events.begin(), events.end(), "id=ID_LOADING;action=enter;kind=dialog"), 3);
}

// The greeting: the first "%1" takes the player's name; with an empty (or
// blank) name or no player there is no greeting at all; the profile buttons
// hide while touch input is active.
TEST_F(MenuRunTest, WelcomeTextAndProfileButtons) {
    std::shared_ptr<TProfileManager> profiles = app->GetProfileManager();
    auto ann = AddPlayer(L"Ann");
    ASSERT_TRUE(ann);
    auto mainMenu = ContinueToMainMenu();
    ASSERT_TRUE(mainMenu);
    struct Case {
        std::wstring text;
        std::wstring name;
        std::wstring shown;
    };
    const Case cases[] = {
        {L"Hello %1, %1!", L"Ann", L"Hello Ann, %1!"},
        {L"Hello!", L"Ann", L"Hello!"},
        {L"[%1]", L"", L""},
        {L"[%1]", L"  ", L""},
        {L"Hello!", L"", L""},
    };
    for (const Case& c : cases) {
        app->SetString("COMMON_WELCOME", c.text);
        ann->SetName(c.name);
        mainMenu->UpdateWelcomeText();
        EXPECT_EQ(WelcomeText(), c.shown) << c.text;
    }
    app->SetString("COMMON_WELCOME", L"[%1]");
    ann->SetName(L"Ann");
    mainMenu->UpdateWelcomeText();
    EXPECT_EQ(WelcomeText(), L"[Ann]");
    profiles->DeleteCurrentProfile();
    mainMenu->UpdateWelcomeText();
    EXPECT_EQ(WelcomeText(), L"");

    EXPECT_TRUE(mainMenu->GetButton("ProfileButton")->IsVisible());
    input->Init(input, true, true);
    input->SetTouchMode(1);
    mainMenu->UpdateProfileButtons();
    EXPECT_FALSE(mainMenu->GetButton("ProfileButton")->IsVisible());
}

// The outward links go to the platform's opener: tell a friend as a mail
// link, more games not at all while its address is empty.
TEST_F(MenuRunTest, LinksGoThroughThePlatformOpener) {
    ASSERT_TRUE(AddPlayer(L"Ann"));
    auto mainMenu = ContinueToMainMenu();
    ASSERT_TRUE(mainMenu);
    Platform::Headless::TakeOpenedUrls();
    ClickButton("TellAFriendButton");
    const std::vector<std::string> opened = Platform::Headless::TakeOpenedUrls();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind("mailto:?subject=A%20game%20for%20you", 0), 0u) << opened[0];
    auto moreGames = std::make_shared<TButton>();
    moreGames->name = "MoreGamesButton";
    mainMenu->OnButtonClick(moreGames);
    EXPECT_TRUE(Platform::Headless::TakeOpenedUrls().empty());
    app->SetString("URL_MORE_GAMES", L"https://example.org/games");
    mainMenu->OnButtonClick(moreGames);
    EXPECT_EQ(Platform::Headless::TakeOpenedUrls(), std::vector<std::string>{"https://example.org/games"});
}

// A link opens once for a double click on its button (its clicks 0 to 2
// frames apart), twice for two clicks of their own.
TEST_F(MenuRunTest, ADoubleClickOpensALinkOnce) {
    ASSERT_TRUE(AddPlayer(L"Ann"));
    auto mainMenu = ContinueToMainMenu();
    ASSERT_TRUE(mainMenu);
    Platform::Headless::TakeOpenedUrls();
    const Lark::LarkVector2 at = mainMenu->GetButton("TellAFriendButton")->GetClip()->GetWorldPosition();
    for (int gap : {0, 1, 2}) {
        SCOPED_TRACE("clicks " + std::to_string(gap) + " frames apart");
        DoubleClickAt(at.x, at.y, gap);
        EXPECT_EQ(Platform::Headless::TakeOpenedUrls().size(), 1u);
        ASSERT_EQ(Top(), mainMenu);
    }
    ClickAt(at.x, at.y);
    ClickAt(at.x, at.y);
    EXPECT_EQ(Platform::Headless::TakeOpenedUrls().size(), 2u);
}

// A link that cannot be opened is said to the player in the message box,
// and so on standard error; an empty address is no link and says nothing.
TEST_F(MenuRunTest, ALinkThatCannotBeOpenedIsSaidToThePlayer) {
    ASSERT_TRUE(AddPlayer(L"Ann"));
    auto mainMenu = ContinueToMainMenu();
    ASSERT_TRUE(mainMenu);
    Platform::Headless::TakeMessageBoxes();
    auto moreGames = std::make_shared<TButton>();
    moreGames->name = "MoreGamesButton";
    mainMenu->OnButtonClick(moreGames);
    EXPECT_TRUE(Platform::Headless::TakeMessageBoxes().empty());
    app->SetString("URL_MORE_GAMES", L"ftp://example.org/games");
    ::testing::internal::CaptureStderr();
    mainMenu->OnButtonClick(moreGames);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Platform::Headless::TakeOpenedUrls().empty());
    const std::vector<Platform::Headless::MessageBoxRecord> boxes = Platform::Headless::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "2D Game Message");
    EXPECT_EQ(boxes[0].text.rfind("The link could not be opened: ", 0), 0u) << boxes[0].text;
    EXPECT_NE(errors.find(boxes[0].text), std::string::npos) << errors;
}

// A link that xdg-open starts and then cannot open (no browser, no mail
// program: it ends with another code than 0) is said as one that cannot be
// opened at all, once it has ended: at a frame of the game, in the message
// box and on standard error. One that xdg-open opens says nothing. One whose
// xdg-open ends with an error more than 5 s after the click (it waited for a
// program it started: a browser that ran for hours) is no longer about the
// click, and the player may be anywhere in the game by then: it is said on
// standard error only, never in a box.
TEST_F(MenuRunTest, ALinkThatXdgOpenCannotOpenIsSaidToThePlayerOnceItEnds) {
    ASSERT_TRUE(AddPlayer(L"Ann"));
    auto mainMenu = ContinueToMainMenu();
    ASSERT_TRUE(mainMenu);
    testsupport::FakeXdgOpen xdgOpen;
    Platform::TakeEndedLinkFailures();
    Platform::Headless::TakeMessageBoxes();
    const auto tellAFriend = [&] {
        // The SDL backend opens the link with xdg-open (headless records it).
        Platform::SetBackend(Platform::Backend::SDL2);
        mainMenu->OnButtonClick(mainMenu->GetButton("TellAFriendButton"));
        Platform::SetBackend(Platform::Backend::Headless);
    };
    tellAFriend();
    ASSERT_TRUE(xdgOpen.WaitUntilRunsEnded(1));
    Frames(2);
    EXPECT_TRUE(Platform::Headless::TakeMessageBoxes().empty());

    xdgOpen.EndWith("exit 3");
    tellAFriend();
    ASSERT_TRUE(xdgOpen.WaitUntilRunsEnded(2));
    std::vector<Platform::Headless::MessageBoxRecord> boxes;
    ::testing::internal::CaptureStderr();
    testsupport::WaitUntil(std::chrono::seconds(10), [&] {
        Frame();
        boxes = Platform::Headless::TakeMessageBoxes();
        return !boxes.empty();
    });
    std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "2D Game Message");
    EXPECT_EQ(boxes[0].text,
              "The link could not be opened: xdg-open, which opens links on this system, could not open it (no "
              "program to open it was found; exit code 3).");
    EXPECT_NE(errors.find(boxes[0].text + "\n"), std::string::npos) << errors;
    Frames(2);
    EXPECT_TRUE(Platform::Headless::TakeMessageBoxes().empty());

    // A failure is about its click for 5 s. Of two links clicked at once,
    // the one whose xdg-open fails after 2.5 s is said in a box; the one
    // whose xdg-open fails half a second after the bound, on standard error
    // only. The platform times each xdg-open on the wall clock, so these two
    // really run that long, side by side (the first fails well inside the
    // bound, so that a busy machine's slow start and wait of a process does
    // not take it past).
    xdgOpen.EndFirstWith("sleep 2.5; exit 3", "sleep 5.5; exit 4");
    tellAFriend();
    tellAFriend();
    ASSERT_TRUE(xdgOpen.WaitUntilRunsEnded(4));
    const std::string said = "The link could not be opened: xdg-open, which opens links on this system, could not "
                             "open it (no program to open it was found; exit code 3).";
    const std::string line =
        "The link could not be opened: xdg-open, which opens links on this system, could not open it (the program "
        "that opens it failed; exit code 4).\n";
    errors.clear();
    boxes.clear();
    testsupport::WaitUntil(std::chrono::seconds(10), [&] {
        ::testing::internal::CaptureStderr();
        Frame();
        errors += ::testing::internal::GetCapturedStderr();
        for (const Platform::Headless::MessageBoxRecord& box : Platform::Headless::TakeMessageBoxes())
            boxes.push_back(box);
        return !boxes.empty() && errors.find(line) != std::string::npos;
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, said);
    EXPECT_NE(errors.find(line), std::string::npos) << errors;
    Frames(2);
    EXPECT_TRUE(Platform::Headless::TakeMessageBoxes().empty());
}

// Quick clicks on what acts per click act as often as they are made: a
// double click on a level of the level selection chooses it and starts it
// (the second click on the chosen level starts play), and one on a check
// box of the settings toggles it twice, as two clicks of their own do.
TEST_F(MenuRunTest, QuickClicksOnWhatActsPerClickActAsOftenAsMade) {
    std::shared_ptr<TGameProfile> ann = AddPlayer(L"Ann");
    ASSERT_TRUE(ann);
    ann->SetLevel(2);
    ASSERT_TRUE(ContinueToMainMenu());

    ClickButton("SettingsButton");
    ASSERT_TRUE(StepUntilTop(ID_SETTINGS_DIALOG));
    TMenuBase::ButtonPtr tutorial = Top()->GetButton("TutorialButton");
    ASSERT_TRUE(tutorial && tutorial->IsCheckBox());
    const bool checked = tutorial->IsChecked();
    const Lark::LarkVector2 box = tutorial->GetClip()->GetWorldPosition();
    DoubleClickAt(box.x, box.y, 1);
    EXPECT_EQ(tutorial->IsChecked(), checked);
    ClickAt(box.x, box.y);
    EXPECT_NE(tutorial->IsChecked(), checked);
    ClickButton("NoButton");
    ASSERT_TRUE(StepUntilTop(ID_MAIN));

    ClickButton("NewGameButton");
    ASSERT_TRUE(StepUntilTop(ID_SELECT_LEVEL));
    TMenuBase::ButtonPtr level = Top()->GetButton("Level01Button");
    ASSERT_TRUE(level && level->IsEnabled() && !level->IsChecked());
    const Lark::LarkVector2 at = level->GetClip()->GetWorldPosition();
    DoubleClickAt(at.x, at.y, 1);
    Frames(5);
    EXPECT_NE(TopId(), ID_SELECT_LEVEL);
    EXPECT_EQ(app->GetCurrentLevel(), 1);
}

// A double click on the intro's Skip or a cutscene's Next or Previous (its
// clicks 0 to 2 frames apart) passes one slide: the slide it shows has the
// button in the same place, and the second press does not pass that one
// too.
TEST_F(MenuRunTest, ADoubleClickOnASlidesSkipOrNextPassesOneSlide) {
    ASSERT_TRUE(AddPlayer(L"Ann"));
    auto intro = app->GetMenuManager()->GetTopMenuAs<TMenuIntro>();
    ASSERT_TRUE(intro);
    ASSERT_EQ(intro->GetCurrentSlideIndex(), 0);
    DoubleClickAt(850.0f, 680.0f, 1);
    EXPECT_EQ(intro->GetCurrentSlideIndex(), 1);
    intro.reset();

    ASSERT_TRUE(ContinueToMainMenu());
    auto cutscene = OpenTheOpeningCutscene();
    ASSERT_TRUE(cutscene);
    ASSERT_EQ(Top(), cutscene);
    ASSERT_EQ(cutscene->GetSlideCount(), 3);
    const Lark::LarkVector2 next = cutscene->GetButton("NextButton")->GetClip()->GetWorldPosition();
    const Lark::LarkVector2 previous = cutscene->GetButton("PreviousButton")->GetClip()->GetWorldPosition();
    for (int gap : {0, 2}) {
        SCOPED_TRACE("clicks " + std::to_string(gap) + " frames apart");
        // From the first slide: the second has a Next of its own.
        cutscene->ShowSlide(0);
        Frames(2);
        DoubleClickAt(next.x, next.y, gap);
        Frames(2);
        EXPECT_EQ(cutscene->GetCurrentSlide(), 1);
        // Back from the last slide: its Previous stands where the one
        // before shows its own.
        cutscene->ShowSlide(2);
        Frames(2);
        DoubleClickAt(previous.x, previous.y, gap);
        Frames(2);
        EXPECT_EQ(cutscene->GetCurrentSlide(), 1);
    }
}

TEST_F(MenuRunTest, TheOpeningCutscenePlaysItsSlidesTuneAndSoundsAndLeadsToTheGame) {
    std::shared_ptr<TMenuManager> menus = app->GetMenuManager();
    ASSERT_TRUE(AddPlayer(L"Ann"));
    ASSERT_TRUE(ContinueToMainMenu());
    auto cutscene = OpenTheOpeningCutscene();
    ASSERT_TRUE(cutscene);
    ASSERT_EQ(Top(), cutscene);
    ASSERT_TRUE(cutscene->IsLoaded());
    EXPECT_EQ(cutscene->GetSlideCount(), 3);
    EXPECT_EQ(Lark::GetMusicInterface()->GetCurrentPlaylist().name, "Cutscene");
    EXPECT_TRUE(app->IsCutsceneShown());
    EXPECT_TRUE(Lark::GetResourceManager()->GetImagePtr("IMAGE_CUTSCENE_ARRIVAL"));

    // The first slide's sound starts; Next winds the slide to its end, which
    // silences it, and the next slide follows.
    auto sound =
        cutscene->GetScene()->GetClipContentCast<Lark::TSoundXAudio>("_root.Slides.Arrival.PIVOT_Sound.Sound");
    ASSERT_TRUE(sound);
    Frames(15);
    ASSERT_TRUE(sound->IsPlaying());
    cutscene->OnButtonClick(cutscene->GetButton("NextButton"));
    EXPECT_FALSE(sound->IsPlaying());
    Frames(2);
    EXPECT_EQ(cutscene->GetCurrentSlide(), 1);

    // Play on the last slide: the game screen follows.
    cutscene->OnButtonClick(cutscene->GetButton("NextButton"));
    Frames(2);
    ASSERT_EQ(cutscene->GetCurrentSlide(), 2);
    cutscene->OnButtonClick(cutscene->GetButton("PlayButton"));
    // The level's resource group loads under the loading screen first.
    Frames(3);
    // The level screen, with the stage's briefing over it.
    std::vector<int> ids;
    for (const MenuStackEntry& e : menus->GetStack()) ids.push_back(e.id);
    EXPECT_NE(std::find(ids.begin(), ids.end(), TApplication::kMedvaleGameId), ids.end());
    EXPECT_TRUE(Platform::Headless::TakeMessageBoxes().empty());
}


// The run the README describes: New game, the level selection, the first
// stage's opening cutscene, its briefing and shift, the results of a won
// shift with the points banked, and Continue through the stage's closing
// cutscene to the next stage.
TEST_F(MenuRunTest, ACareerShiftFromTheMainMenuToTheNextStage) {
    std::shared_ptr<TMenuManager> menus = app->GetMenuManager();
    auto ann = AddPlayer(L"Ann");
    ASSERT_TRUE(ann);
    // (The tutorial's questions are answered already.)
    ann->SetAllTutorialsFlags(true, true);
    ASSERT_TRUE(ContinueToMainMenu());
    ClickButton("NewGameButton");
    ASSERT_TRUE(StepUntilTop(ID_SELECT_LEVEL));
    ClickButton("PlayButton");
    ASSERT_TRUE(StepUntilTop(ID_CUTSCENE));
    auto opening = menus->GetTopMenuAs<TMenuCutscene>();
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->GetCutsceneFile(), "properties\\cutscene\\Cutscene_00_00.xml");
    opening->OnButtonClick(opening->GetButton("SkipButton"));

    ASSERT_TRUE(StepUntilTop(ID_BREIFING));
    auto level = std::dynamic_pointer_cast<TMedvale>(app->GetCurrentGame());
    ASSERT_TRUE(level);
    EXPECT_EQ(level->GetState(), EMedvaleState::Briefing);
    ClickButton("StartButton");
    ASSERT_TRUE(StepUntilTop(TApplication::kMedvaleGameId));
    Frames(10);
    EXPECT_EQ(level->GetState(), EMedvaleState::Playing);

    // The nurse's points reach the goal; the shift ends.
    const int goal = static_cast<int>(level->GetGoalPoints());
    ASSERT_GT(goal, 0);
    level->AddPoints(goal + 10);
    level->EndShift();
    ASSERT_TRUE(StepUntilTop(ID_SUMMARY));
    EXPECT_EQ(level->GetState(), EMedvaleState::ShiftEnd);
    auto points = Lark::ClipContentAs<Lark::TRenderableString2>(
        Top()->GetScene()->GetRoot()->FindChild("Panel.Stats.Score.Value"));
    ASSERT_TRUE(points);
    EXPECT_EQ(points->GetWideText(), std::to_wstring(goal + 10));
    EXPECT_TRUE(Top()->GetScene()->GetRoot()->FindChild("Panel.WinButtons")->IsVisible());
    EXPECT_EQ(ann->GetPointCount(), goal + 10);
    EXPECT_EQ(ann->GetLevelStage(0), 1);

    // Continue: the closing cutscene, then the second stage.
    ClickButton("ContinueButton");
    ASSERT_TRUE(StepUntilTop(ID_CUTSCENE));
    auto closing = menus->GetTopMenuAs<TMenuCutscene>();
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->GetCutsceneFile(), "properties\\cutscene\\PostCutscene_00_00.xml");
    EXPECT_EQ(closing->GetFinishedStage(), 0);
    EXPECT_EQ(app->GetCurrentStage(), 1);
    closing->OnButtonClick(closing->GetButton("SkipButton"));
    ASSERT_TRUE(StepUntilTop(ID_BREIFING));
    auto next = std::dynamic_pointer_cast<TMedvale>(app->GetCurrentGame());
    ASSERT_TRUE(next);
    EXPECT_NE(next, level);
    EXPECT_EQ(app->GetCurrentStage(), 1);
    EXPECT_TRUE(Platform::Headless::TakeMessageBoxes().empty());
}

// The end of the career: a player whose furthest stage is the last one of
// the last level plays it from the level selection and wins it; Continue
// shows the game's last closing cutscene, whose last button names the
// credits; after it the screen the career ends on (the main menu) comes back
// with the credits above it as a dialog that hides it, until the credits' own
// button closes them.
TEST_F(MenuRunTest, TheLastStagesClosingCutsceneEndsInTheCreditsAboveTheNextScreen) {
    std::shared_ptr<TMenuManager> menus = app->GetMenuManager();
    auto ann = AddPlayer(L"Ann");
    ASSERT_TRUE(ann);
    ann->SetAllTutorialsFlags(true, true);
    ann->SetLevel(4);
    ann->SetLevelStage(4, 9);
    std::shared_ptr<TMenuMain> mainMenu = ContinueToMainMenu();
    ASSERT_TRUE(mainMenu);
    ClickButton("NewGameButton");
    ASSERT_TRUE(StepUntilTop(ID_SELECT_LEVEL));
    ASSERT_EQ(app->GetCurrentLevel(), 4);
    ASSERT_EQ(app->GetCurrentStage(), 9);
    ClickButton("PlayButton");
    ASSERT_TRUE(StepUntilTop(ID_BREIFING));
    auto level = std::dynamic_pointer_cast<TMedvale>(app->GetCurrentGame());
    ASSERT_TRUE(level);
    ClickButton("StartButton");
    ASSERT_TRUE(StepUntilTop(TApplication::kMedvaleGameId));
    level->AddPoints(static_cast<int>(level->GetGoalPoints()) + 10);
    level->EndShift();
    ASSERT_TRUE(StepUntilTop(ID_SUMMARY));

    ClickButton("ContinueButton");
    ASSERT_TRUE(StepUntilTop(ID_CUTSCENE));
    auto closing = menus->GetTopMenuAs<TMenuCutscene>();
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->GetCutsceneFile(), "properties\\cutscene\\PostCutscene_04_09.xml");
    EXPECT_EQ(closing->GetFinishedStage(), 49);
    EXPECT_EQ(closing->GetSlideCount(), 3);
    EXPECT_FALSE(app->IsGameStarted());
    // Through the slides to the last one, whose button names the credits
    // it opens: it reads as their heading.
    for (int i = 0; i < 2; ++i) ClickButton("NextButton");
    ASSERT_EQ(closing->GetCurrentSlide(), 2);
    const std::wstring label = closing->GetButton("PlayButton")->GetWideText();
    ClickButton("PlayButton");
    ASSERT_TRUE(StepUntilTop(ID_CREDITS));
    auto heading = Lark::ClipContentAs<Lark::TRenderableString2>(Top()->GetScene()->FindClip("_root.Heading"));
    ASSERT_TRUE(heading);
    EXPECT_EQ(label, heading->GetWideText());
    const std::vector<MenuStackEntry>& stack = menus->GetStack();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[0].screen, mainMenu);
    EXPECT_FALSE(stack[0].isDialog);
    EXPECT_TRUE(stack[1].isDialog);
    EXPECT_FALSE(mainMenu->IsShown());
    // Escape leaves them up; their button closes them.
    input->KeyDown(27);
    input->KeyUp(27);
    Frames(2);
    EXPECT_EQ(TopId(), ID_CREDITS);
    ClickButton("BackButton");
    ASSERT_TRUE(StepUntilTop(ID_MAIN));
    EXPECT_EQ(Top(), mainMenu);
    EXPECT_EQ(menus->GetStack().size(), 1u);
    EXPECT_TRUE(mainMenu->IsShown());
    EXPECT_TRUE(Platform::Headless::TakeMessageBoxes().empty());
}

// The first stage of the sample level left to itself after its briefing:
// the patients arrive by the stage's schedule, nobody serves them, so their
// patience runs out and they leave; the shift then ends by its rule and the
// results panel shows a lost shift with nothing earned and every patient
// lost.
TEST_F(MenuRunTest, AShiftOfTheSampleLevelRunsToItsResultsWithoutThePlayer) {
    std::shared_ptr<TMenuManager> menus = app->GetMenuManager();
    auto ann = AddPlayer(L"Ann");
    ASSERT_TRUE(ann);
    ann->SetAllTutorialsFlags(true, true);
    ASSERT_TRUE(ContinueToMainMenu());
    app->SetGameStarted(true);
    app->SetCurrentLevel(0);
    app->SetCurrentStage(0);
    app->SetCutsceneShown(true);
    app->SetCurrentGameId(TApplication::kMedvaleGameId);
    menus->ShowMenu(ID_NEXT);
    ASSERT_TRUE(StepUntilTop(ID_BREIFING));
    auto level = std::dynamic_pointer_cast<TMedvale>(app->GetCurrentGame());
    ASSERT_TRUE(level);
    ClickButton("StartButton");
    ASSERT_TRUE(StepUntilTop(TApplication::kMedvaleGameId));

    // The schedule: each patient's time from the start of the shift.
    std::shared_ptr<TLevelConfig> stage = level->GetConfig()->GetCurrentLevelConfig();
    ASSERT_TRUE(stage);
    std::vector<float> due;
    float at = 0.0f;
    for (float interval : stage->customerIntervals) due.push_back(at += interval);
    ASSERT_GE(due.size(), 5u);

    // Runs the shift through the level screen's updates at 1/60 s (no
    // drawing), noting when each patient's clip shows up under
    // "Characters".
    std::shared_ptr<TGameBase> screen = level->GetScreen();
    Lark::ClipPtr characters = screen->GetScene()->FindClip("_root.Characters");
    ASSERT_TRUE(characters);
    std::vector<std::string> seen;
    std::vector<float> arrivals;
    int frames = 0;
    // (Two waiting places: the last patients wait for the first to leave,
    // and the last one leaves in overtime.)
    const int cap = static_cast<int>((level->GetShiftTime() + 120.0f) * 60.0f);
    for (; frames < cap && level->GetState() != EMedvaleState::ShiftEnd; ++frames) {
        screen->UpdateElapsed(1.0f / 60.0f);
        const float elapsed = level->GetShiftTime() - level->GetTimeLeft();
        for (int i = 0; i < characters->GetChildCount(); ++i) {
            const std::string name = characters->GetChild(i)->GetName();
            if (name.size() != 9 || name.compare(0, 7, "Patient") != 0) continue;
            if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
            seen.push_back(name);
            arrivals.push_back(elapsed);
        }
    }
    ASSERT_EQ(level->GetState(), EMedvaleState::ShiftEnd)
        << frames << " frames, " << level->GetTimeLeft() << " s left, " << seen.size() << " patients came";
    // Every patient came, none before its time, the first ones (while the
    // reception had room) within a few seconds of it.
    ASSERT_EQ(arrivals.size(), due.size());
    for (size_t i = 0; i < due.size(); ++i) {
        SCOPED_TRACE(seen[i]);
        EXPECT_GE(arrivals[i], due[i] - 0.05f);
        if (i < 2) {
            EXPECT_LT(arrivals[i], due[i] + 10.0f);
        }
    }
    // Nobody is left: all of them ran out of patience and went.
    for (int i = 0; i < characters->GetChildCount(); ++i)
        EXPECT_NE(characters->GetChild(i)->GetName().compare(0, 7, "Patient"), 0) << characters->GetChild(i)->GetName();

    // The results panel: a lost shift, nothing earned, every patient lost.
    ASSERT_TRUE(StepUntilTop(ID_SUMMARY));
    std::shared_ptr<Lark::Scene> panel = Top()->GetScene();
    auto value = [&](const std::string& path) {
        auto text = Lark::ClipContentAs<Lark::TRenderableString2>(panel->GetRoot()->FindChild(path));
        return text ? text->GetWideText() : L"?";
    };
    EXPECT_TRUE(panel->GetRoot()->FindChild("Panel.FailImage")->IsVisible());
    EXPECT_FALSE(panel->GetRoot()->FindChild("Panel.WinImage")->IsVisible());
    EXPECT_EQ(value("Panel.Stats.Score.Value"), L"0");
    EXPECT_EQ(value("Panel.Stats.PatientsHealed.Value"), L"0");
    EXPECT_EQ(value("Panel.Stats.PatientsMoved.Value"), std::to_wstring(due.size()));
    EXPECT_EQ(ann->GetLevelStage(0), 0);
    EXPECT_TRUE(Platform::Headless::TakeMessageBoxes().empty());
}

}  // namespace
