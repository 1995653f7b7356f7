// The game's application started headless on the sample archives, stepped
// frame by frame: its first screen shows the title scene with the Quit
// button on its clip, and pointer input through the input manager drives the
// button until the program quits.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "framework/app/GameDescription.h"
#include "framework/app/InputManager.h"
#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "framework/audio/MusicInterface.h"
#include "framework/audio/SoundManager.h"
#include "framework/data/FileSystem.h"
#include "framework/data/ProfileManager.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/RecordingRenderer.h"
#include "framework/graphics/SimpleFont.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Clip.h"
#include "framework/particles/ParticleManager.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/ParticleControler.h"
#include "framework/scene/Scene.h"
#include "framework/scene/SoundXAudio.h"
#include "framework/scene/TimeAnimation.h"
#include "game/app/InterimScreen.h"
#include "game/app/TApplication.h"
#include "platform/Platform.h"
#include "common/SystemReset.h"

namespace fs = std::filesystem;

namespace {

constexpr int kVkEscape = 27;

class InterimScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::SetBackend(Platform::Backend::Headless);
        Platform::Headless::TakeMessageBoxes();
        previous = fs::current_path();
        folder = fs::temp_directory_path() / ("lark_interim_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The archives lie beside the program, where the application looks.
        const fs::path bin(LARK_TEST_BIN_DIR);
        fs::current_path(bin);
        ASSERT_TRUE(InitFileSystem((bin / "medvale").c_str()));
        ASSERT_NE(SelectCurrentGameDescription("Medvale Brisko"), nullptr);

        Lark::System* system = Lark::GetSystem();
        system->osServices = std::make_shared<Lark::WinServices>();
        input = std::make_shared<Lark::InputManager>();
        input->Init(input, true, false);
        system->inputManager = input;
        system->musicInterface = std::make_shared<Lark::AudiereMusicInterface>();
        system->soundManager = std::make_shared<Lark::DSoundManager>();
        // A window twice the logical size: pointer input comes in window
        // pixels.
        auto zoom = std::make_shared<Lark::WinZoomManager>();
        zoom->SetLogicalSize(1024, 768);
        zoom->SetWindowSize(2 * 1024, 2 * 768, false);
        zoom->Reset();
        system->zoomManager = zoom;
        recorder = std::make_shared<Lark::RecordingRenderer>();
        system->renderer = recorder;
        system->resourceManager = std::make_shared<Lark::ResourceManager>();
        auto profiles = std::make_shared<Lark::ProfileManager>(1, folder);
        profiles->LoadGlobalProfile();
        system->profileManager = profiles;

        app = std::dynamic_pointer_cast<TApplication>(CreateApplication());
        ASSERT_NE(app, nullptr);
        system->application = app;
        app->PrepareData();
        app->Init();
        ASSERT_FALSE(app->HasStartUpFailed()) << MessageTexts();
        // The screen's common group loads under the loading bar first.
        Frame();
        Lark::WaitForResourceLoader();
        Frame();
        Frame();
        screen = std::dynamic_pointer_cast<InterimScreen>(app->GetTopScreen());
        ASSERT_NE(screen, nullptr);
    }

    void TearDown() override {
        screen.reset();
        if (app) app->Shutdown();
        testsupport::ReleaseSystemManagers(app);
        input.reset();
        recorder.reset();
        DeinitFileSystem();
        fs::current_path(previous);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // One frame as the main loop runs it, with a fresh record of its drawing.
    void Frame() {
        recorder->ClearRecords();
        Platform::Headless::AdvanceClock(16);
        app->ComputeFrameTime();
        app->DrawFrame();
    }

    bool Drew(const Lark::Image* image) const {
        if (!image) return false;
        for (const Lark::RecordedCall& call : recorder->calls)
            if (call.image == image) return true;
        return false;
    }

    Lark::Image* ImageNamed(const char* id) { return Lark::SharedResourceManager->GetImagePtr(id); }

    std::string MessageTexts() {
        std::string all;
        for (const auto& m : Platform::Headless::TakeMessageBoxes()) all += m.text + "\n";
        return all;
    }

    // Pointer input at a logical point, in window pixels.
    void Move(float x, float y) { input->MouseMove(2 * x, 2 * y); }
    void Down(float x, float y, int code) { input->MouseDown(2 * x, 2 * y, code); }
    void Up(float x, float y, int code) { input->MouseUp(2 * x, 2 * y, code); }
    void ClickAt(float x, float y) {
        Move(x, y);
        Down(x, y, 1);
        Up(x, y, 1);
    }

    fs::path previous;
    fs::path folder;
    std::shared_ptr<Lark::InputManager> input;
    std::shared_ptr<Lark::RecordingRenderer> recorder;
    std::shared_ptr<TApplication> app;
    std::shared_ptr<InterimScreen> screen;
};

TEST_F(InterimScreenTest, ShowsTheTitleSceneWithTheQuitButtonOnItsClip) {
    Lark::ResourceManager* resources = Lark::SharedResourceManager.get();
    const std::shared_ptr<Lark::Scene>& scene = screen->GetScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->IsLoaded());
    for (const char* path : {"_root.Background", "_root.Intro.PIVOT_Emblem.Emblem", "_root.Pulse", "_root.Title",
                             "_root.Sign", "_root.Panel", "_root.QuitButton"})
        EXPECT_TRUE(scene->FindClip(path)) << path;
    // The strip is an image clip of the scene, animated through its cells.
    auto pulse = scene->GetClipContentCast<Lark::TImageExRenderable>("_root.Pulse");
    ASSERT_TRUE(pulse);
    EXPECT_EQ(pulse->GetImage(), ImageNamed("IMAGE_PULSE"));
    EXPECT_EQ(pulse->GetCellCount(), 8);
    // The sparkles run through the screen's particle manager's scene.
    EXPECT_EQ(scene->GetParticleManager(), screen->GetParticleManager());
    auto sparkles = scene->GetClipContentCast<Lark::TParticleControler>("_root.Sparkles");
    ASSERT_TRUE(sparkles && sparkles->GetParticleSystem());

    // The button stands centred on its clip, drawn by the scene.
    Lark::ButtonWidget* button = screen->GetQuitButton();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(screen->IsQuitButtonInScene());
    EXPECT_TRUE(scene->GetClipContentCast<Lark::TWidgetControler>("_root.QuitButton"));
    EXPECT_EQ(button->GetParent(), screen.get());
    EXPECT_EQ(button->GetLabel(), L"Quit");
    EXPECT_EQ(button->GetFont(), resources->FindFont("FONT_DEFAULT"));
    const Lark::IntRect b = button->GetRect();
    const Lark::LarkVector2 place = scene->FindClip("_root.QuitButton")->GetWorldPosition();
    EXPECT_EQ(b.x + b.width / 2, static_cast<int>(place.x));
    EXPECT_EQ(b.y + b.height / 2, static_cast<int>(place.y));
    EXPECT_EQ(b.width, 220);

    // Once the emblem has landed, a frame draws the emblem, the strip, the
    // title's glyphs and the panel, then the button's picture, once.
    for (int i = 0; i < 70; ++i) Frame();
    EXPECT_TRUE(Drew(ImageNamed("IMAGE_EMBLEM")));
    EXPECT_TRUE(Drew(ImageNamed("IMAGE_PULSE")));
    auto* titleFont = dynamic_cast<Lark::SimpleFont*>(resources->FindFont("FONT_TITLE"));
    ASSERT_NE(titleFont, nullptr);
    EXPECT_TRUE(Drew(titleFont->GetImage().get()));
    size_t panel = 0, buttonAt = 0, buttonDraws = 0;
    for (size_t i = 0; i < recorder->calls.size(); ++i) {
        const Lark::RecordedCall& call = recorder->calls[i];
        if (!panel && call.image && call.image == ImageNamed("IMAGE_FRAME_BORDER")) panel = i + 1;
        if (call.image && call.image == ImageNamed(InterimScreen::kButtonNormalImage)) {
            buttonAt = i + 1;
            ++buttonDraws;
        }
    }
    EXPECT_GT(panel, 0u);
    EXPECT_GT(buttonAt, panel);
    EXPECT_EQ(buttonDraws, 1u);
    EXPECT_TRUE(Platform::Headless::TakeMessageBoxes().empty());
}

TEST_F(InterimScreenTest, PressAndReleaseOnTheButtonEmptiesTheStackAndQuits) {
    Lark::ButtonWidget* button = screen->GetQuitButton();
    const Lark::IntRect b = button->GetRect();
    const float cx = b.x + b.width / 2.0f;
    const float cy = b.y + b.height / 2.0f;

    Move(cx, cy);
    Frame();
    EXPECT_TRUE(button->IsOver());
    EXPECT_TRUE(Drew(ImageNamed(InterimScreen::kButtonOverImage)));
    EXPECT_FALSE(Drew(ImageNamed(InterimScreen::kButtonNormalImage)));

    Down(cx, cy, 1);
    Frame();
    EXPECT_TRUE(button->IsButtonDown());
    EXPECT_TRUE(Drew(ImageNamed(InterimScreen::kButtonDownImage)));
    EXPECT_FALSE(app->IsQuitting());

    Up(cx, cy, 1);
    Frame();
    EXPECT_EQ(app->GetScreenCount(), 0);
    EXPECT_TRUE(app->IsQuitting());
    EXPECT_FALSE(app->HasStartUpFailed());
}

TEST_F(InterimScreenTest, ClicksThatAreNotOnTheButtonKeepTheScreen) {
    Lark::ButtonWidget* button = screen->GetQuitButton();
    const Lark::IntRect b = button->GetRect();
    const float cx = b.x + b.width / 2.0f;
    const float cy = b.y + b.height / 2.0f;

    // Beside the button, on the emblem, a right click on the button, and a
    // press on the button released away from it.
    ClickAt(b.x - 20.0f, cy);
    ClickAt(512.0f, 238.0f);
    Move(cx, cy);
    Down(cx, cy, -1);
    Up(cx, cy, -1);
    Down(cx, cy, 1);
    Move(cx, cy + 200.0f);
    Up(cx, cy + 200.0f, 1);
    Frame();
    Frame();
    EXPECT_EQ(app->GetScreenCount(), 1);
    EXPECT_EQ(app->GetTopScreen(), screen);
    EXPECT_FALSE(app->IsQuitting());
    EXPECT_FALSE(button->IsOver());
}

TEST_F(InterimScreenTest, TheEmblemFliesInWithABurstAtItsLaunchThenPulses) {
    const std::shared_ptr<Lark::Scene>& scene = screen->GetScene();
    auto intro = scene->GetClipContentCast<Lark::TTimeAnimation>("_root.Intro");
    ASSERT_TRUE(intro);
    // The timeline's first frame passes the named frame "Launch": the burst
    // goes off at its place through the screen's particle manager.
    const std::shared_ptr<PFX::pfxParticleManager>& particles = screen->GetParticleManager();
    EXPECT_EQ(particles->GetCount(), 0);
    for (int i = 0; i < 3 && intro->GetCurrentFrame() == 0; ++i) Frame();
    ASSERT_EQ(intro->GetCurrentFrame(), 1);
    ASSERT_EQ(particles->GetCount(), 1);
    const std::shared_ptr<PFX::pfxParticleSystem>& burst = particles->GetSystem(0);
    ASSERT_TRUE(burst);
    EXPECT_TRUE(burst->IsTextureSet());
    const Lark::LarkVector2 launch = scene->FindClip("_root.LaunchPoint")->GetWorldPosition();
    EXPECT_EQ(burst->GetTransform().GetTranslation(), launch);

    // The emblem comes down from above the screen and lands at the top
    // centre, then pulses in a loop; the burst dies out meanwhile.
    const Lark::ClipPtr wrapper = scene->FindClip("_root.Intro.PIVOT_Emblem");
    ASSERT_TRUE(wrapper);
    const float startY = wrapper->GetWorldPosition().y;
    EXPECT_LT(startY, 0.0f);
    // The timeline sounds the chime as the emblem lands, once.
    auto chime = scene->GetClipContentCast<Lark::TSoundXAudio>("_root.Intro.PIVOT_Chime.Chime");
    ASSERT_TRUE(chime);
    EXPECT_EQ(chime->GetSoundId(), "SOUND_CHIME");
    EXPECT_FALSE(chime->IsPlaying());
    for (int i = 0; i < 200 && intro->GetCurrentFrame() <= 60; ++i) {
        EXPECT_FALSE(chime->IsPlaying()) << intro->GetCurrentFrame();
        Frame();
    }
    EXPECT_TRUE(chime->IsPlaying());
    const std::shared_ptr<Lark::SoundInstance> played = chime->GetInstance();
    ASSERT_TRUE(played);
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_NEAR(wrapper->GetWorldPosition().x, 512.0f, 0.5f);
    EXPECT_NEAR(wrapper->GetWorldPosition().y, 238.0f, 0.5f);
    for (int i = 0; i < 120; ++i) Frame();
    EXPECT_TRUE(intro->IsPlaying());
    EXPECT_GE(intro->GetCurrentFrame(), 60);
    EXPECT_LE(intro->GetCurrentFrame(), 121);
    EXPECT_EQ(particles->GetCount(), 0);
    EXPECT_EQ(chime->GetInstance(), played);
    // The sparkles keep going.
    auto sparkles = scene->GetClipContentCast<Lark::TParticleControler>("_root.Sparkles");
    ASSERT_TRUE(sparkles);
    EXPECT_GT(sparkles->GetParticleSystem()->GetLiveCount(), 5);
    const auto& calls = recorder->calls;
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const Lark::RecordedCall& call) {
        return call.op == "DrawImageBatch" && call.image == sparkles->GetParticleSystem()->GetTexture();
    }));
}

TEST_F(InterimScreenTest, EscapeQuitsToo) {
    input->KeyDown(kVkEscape);
    input->KeyUp(kVkEscape);
    Frame();
    EXPECT_EQ(app->GetScreenCount(), 0);
    EXPECT_TRUE(app->IsQuitting());
}

}  // namespace
