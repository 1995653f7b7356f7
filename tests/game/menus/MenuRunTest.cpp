// The game's application on the sample archives, headless, driven by
// pointer input through the input manager: the intro, the main menu, the
// credits and back, the quit dialog and "Yes", which ends the program; the
// "MENU" events in order, the buttons' sounds and hover animation.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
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
#include "framework/scene/ParticleControler.h"
#include "framework/scene/Scene.h"
#include "framework/scene/SoundXAudio.h"
#include "framework/scene/TimeAnimation.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/TApplication.h"
#include "game/menus/Button.h"
#include "game/menus/ButtonAnimation.h"
#include "game/menus/MenuBase.h"
#include "game/menus/MenuManager.h"
#include "platform/Platform.h"
#include "common/GameRunEnvironment.h"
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
        Frame();
        Lark::WaitForResourceLoader();
        Frames(2);
    }

    void TearDown() override {
        Lark::SetTrackEventObserver(nullptr);
        if (app) app->Shutdown();
        testsupport::ReleaseSystemManagers(app);
        LeaveGameRun();
    }

    void Frame() {
        Platform::Headless::AdvanceClock(16);
        app->ComputeFrameTime();
        app->DrawFrame();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    void ClickAt(float x, float y) {
        input->MouseMove(x, y);
        Frame();
        input->MouseDown(x, y, 1);
        Frame();
        input->MouseUp(x, y, 1);
        Frames(2);
    }
    std::shared_ptr<TMenuBase> Top() { return app->GetMenuManager()->GetTopMenu(); }
    std::string TopPath() { return Top() ? Top()->GetPropertiesPath() : std::string(); }

    std::shared_ptr<SoundNotingApp> app;
    Names events;
};

TEST_F(MenuRunTest, IntroMainCreditsAndQuit) {
    ASSERT_EQ(TopPath(), "properties/menu/MenuIntro.xml");
    EXPECT_EQ(app->GetTopScreen(), Top());
    ClickAt(512.0f, 560.0f);
    ASSERT_EQ(TopPath(), "properties/menu/MenuMain.xml");
    EXPECT_EQ(app->GetScreenCount(), 1);

    // Hovering the Quit button plays the hover sound and grows it.
    std::shared_ptr<TMenuBase> mainMenu = Top();
    TMenuBase::ButtonPtr quit = mainMenu->GetButton("QuitButton");
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(mainMenu->GetButton("MoreGamesButton"), nullptr);
    EXPECT_FALSE(mainMenu->GetButton("NewGameButton")->IsEnabled());
    // The flow closed the gap of the button that is not made here.
    EXPECT_FLOAT_EQ(mainMenu->GetButton("CreditsButton")->GetClip()->GetWorldPosition().y, 370.0f);
    app->sounds.clear();
    input->MouseMove(512.0f, 440.0f);
    Frames(20);
    EXPECT_EQ(app->sounds, Names{"SOUND_HOVER"});
    EXPECT_EQ(GetButtonAnimationState(quit), "Focus");
    EXPECT_GT(quit->GetClip()->GetParent()->GetParent()->GetScale().x, 1.05f);
    input->MouseMove(900.0f, 700.0f);
    Frames(20);
    EXPECT_EQ(GetButtonAnimationState(quit), "Normal");
    EXPECT_NEAR(quit->GetClip()->GetParent()->GetParent()->GetScale().x, 1.0f, 1e-4f);

    ClickAt(512.0f, 370.0f);
    ASSERT_EQ(TopPath(), "properties/menu/MenuCredits.xml");
    ClickAt(512.0f, 520.0f);
    ASSERT_EQ(TopPath(), "properties/menu/MenuMain.xml");
    EXPECT_EQ(Top(), mainMenu);
    EXPECT_TRUE(mainMenu->IsShown());

    app->sounds.clear();
    ClickAt(512.0f, 440.0f);
    ASSERT_EQ(TopPath(), "properties/menu/MenuExitDialog.xml");
    EXPECT_EQ(app->sounds, (Names{"SOUND_HOVER", "SOUND_CLICK"}));
    // The menu stays in view under the dialog.
    EXPECT_TRUE(mainMenu->IsShown());
    EXPECT_EQ(app->GetScreenCount(), 2);
    // "No" closes the dialog, "Yes" ends the program.
    ClickAt(624.0f, 440.0f);
    ASSERT_EQ(Top(), mainMenu);
    EXPECT_FALSE(app->IsQuitting());
    ClickAt(512.0f, 440.0f);
    ClickAt(400.0f, 440.0f);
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

TEST_F(MenuRunTest, IntroShowsTheEmblemSparklesChimeAndLaunchBurst) {
    ASSERT_EQ(TopPath(), "properties/menu/MenuIntro.xml");
    const std::shared_ptr<Lark::Scene> scene = Top()->GetScene();
    ASSERT_TRUE(scene);
    EXPECT_TRUE(scene->FindClip("_root.Intro.PIVOT_Emblem.Emblem"));
    EXPECT_TRUE(scene->FindClip("_root.Sign.Board"));
    ASSERT_TRUE(Top()->GetButton("ContinueButton"));
    // Endless sparkles, through the screen's particle manager.
    auto sparkles = scene->GetClipContentCast<Lark::TParticleControler>("_root.Sparkles");
    ASSERT_TRUE(sparkles && sparkles->GetParticleSystem());
    EXPECT_TRUE(sparkles->GetParticleSystem()->IsInfinite());
    Frames(30);
    EXPECT_GT(sparkles->GetParticleSystem()->GetLiveCount(), 0);
    auto chime = scene->GetClipContentCast<Lark::TSoundXAudio>("_root.Intro.PIVOT_Chime.Chime");
    ASSERT_TRUE(chime);
    EXPECT_EQ(chime->GetSoundIndex(), Lark::GetResourceManager()->GetSoundId("SOUND_CHIME"));

    // Passing the "Launch" frame sets off a burst at the launch point.
    const std::shared_ptr<PFX::pfxParticleManager>& particles = Top()->GetParticleManager();
    ASSERT_TRUE(particles);
    auto intro = scene->GetClipContentCast<Lark::TTimeAnimation>("_root.Intro");
    ASSERT_TRUE(intro);
    intro->GotoFrame(30);
    for (int i = 0; i < 600 && particles->GetCount() > 0; ++i) Frame();
    ASSERT_EQ(particles->GetCount(), 0);
    intro->GotoFrame(0);
    Frame();
    ASSERT_EQ(particles->GetCount(), 1);
    const std::shared_ptr<PFX::pfxParticleSystem>& burst = particles->GetSystem(0);
    ASSERT_TRUE(burst);
    EXPECT_EQ(burst->GetTransform().GetTranslation(), scene->FindClip("_root.LaunchPoint")->GetWorldPosition());
}

}  // namespace
