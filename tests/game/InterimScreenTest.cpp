// The game's application started headless on the sample archives, stepped
// frame by frame: its first screen shows the emblem, the title and the quit
// button, laid out in the middle of the logical screen, and pointer input
// through the input manager drives the button until the program quits.

#include <gtest/gtest.h>
#include <unistd.h>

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
#include "framework/scene/ImageExRenderable.h"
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

TEST_F(InterimScreenTest, ShowsTheEmblemTheTitleAndTheQuitButtonCentred) {
    Lark::ResourceManager* resources = Lark::SharedResourceManager.get();
    Lark::Image* emblem = screen->GetEmblem();
    ASSERT_NE(emblem, nullptr);
    EXPECT_EQ(emblem, ImageNamed(InterimScreen::kEmblemImage));
    EXPECT_EQ(emblem->GetWidthInt(), 256);
    EXPECT_EQ(emblem->GetHeightInt(), 256);
    EXPECT_EQ(screen->GetTitle(), L"Medvale Brisko");
    ASSERT_NE(screen->GetTitleFont(), nullptr);
    EXPECT_EQ(screen->GetTitleFont(), resources->FindFont("FONT_TITLE"));

    Lark::ButtonWidget* button = screen->GetQuitButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetParent(), screen.get());
    EXPECT_EQ(button->GetLabel(), L"Quit");
    EXPECT_EQ(button->GetFont(), resources->FindFont("FONT_DEFAULT"));

    // Centred across, stacked emblem, title, button, all on the screen.
    EXPECT_EQ(screen->width, 1024);
    EXPECT_EQ(screen->height, 768);
    const Lark::IntRect e = screen->GetEmblemRect();
    const Lark::IntRect b = button->GetRect();
    EXPECT_EQ(e.x + e.width / 2, 512);
    EXPECT_EQ(b.x + b.width / 2, 512);
    EXPECT_FLOAT_EQ(screen->GetTitleX(), 512.0f);
    EXPECT_GT(e.y, 0);
    EXPECT_GT(screen->GetTitleBaseline() - screen->GetTitleFont()->GetAscent(), float(e.y + e.height));
    EXPECT_GT(float(b.y), screen->GetTitleBaseline());
    EXPECT_LT(b.y + b.height, 768);
    EXPECT_NEAR(e.y, 768 - (b.y + b.height), 1);

    // The frame drew the emblem, the title's glyphs and the button's picture.
    EXPECT_TRUE(Drew(emblem));
    auto* titleFont = dynamic_cast<Lark::SimpleFont*>(screen->GetTitleFont());
    ASSERT_NE(titleFont, nullptr);
    EXPECT_TRUE(Drew(titleFont->GetImage().get()));
    EXPECT_TRUE(Drew(ImageNamed(InterimScreen::kButtonNormalImage)));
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
    const Lark::IntRect e = screen->GetEmblemRect();
    ClickAt(e.x + e.width / 2.0f, e.y + e.height / 2.0f);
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

TEST_F(InterimScreenTest, DrawsThroughItsClipTreeWithTheEmblemSwaying) {
    const Lark::ClipPtr& root = screen->GetRoot();
    ASSERT_NE(root, nullptr);
    Lark::ClipPtr emblemClip = root->FindChild("Emblem");
    ASSERT_NE(emblemClip, nullptr);
    ASSERT_NE(emblemClip->GetTransModifier(), nullptr);
    EXPECT_EQ(Lark::ClipContentAs<Lark::TImageExRenderable>(emblemClip)->GetImage(), screen->GetEmblem());
    ASSERT_NE(root->FindChild("Title"), nullptr);
    Lark::ClipPtr panel = root->FindChild("Panel");
    ASSERT_NE(panel, nullptr);
    // The panel surrounds the button.
    const Lark::IntRect b = screen->GetQuitButton()->GetRect();
    EXPECT_EQ(panel->GetPosition(), Lark::LarkVector2(b.x + b.width / 2.0f, b.y + b.height / 2.0f));

    // The emblem is drawn where its clip stands, moved a little further by
    // the sway from frame to frame, and the panel before the button.
    auto emblemDraws = [&] {
        std::vector<Lark::LarkVector2> at;
        for (const Lark::RecordedCall& call : recorder->calls)
            if (call.image == screen->GetEmblem()) at.emplace_back(call.matrix.m[2][0], call.matrix.m[2][1]);
        return at;
    };
    std::vector<Lark::LarkVector2> places;
    for (int i = 0; i < 30; ++i) {
        Frame();
        auto at = emblemDraws();
        ASSERT_EQ(at.size(), 1u);
        places.push_back(at[0]);
    }
    const Lark::LarkVector2 centre = emblemClip->GetWorldPosition();
    bool moved = false;
    for (const Lark::LarkVector2& p : places) {
        EXPECT_NEAR(p.x, centre.x, 8.0f);
        EXPECT_NEAR(p.y, centre.y, 8.0f);
        moved = moved || p != places.front();
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(emblemClip->GetPosition(), centre);  // the sway leaves the clip's place alone

    size_t panelFill = 0, button = 0;
    for (size_t i = 0; i < recorder->calls.size(); ++i) {
        const Lark::RecordedCall& call = recorder->calls[i];
        if (call.op == "FillRectTransformed" && call.args.size() == 2 && call.args[0] == b.width + 36.0f)
            panelFill = i + 1;
        if (call.image == ImageNamed(InterimScreen::kButtonNormalImage)) button = i + 1;
    }
    EXPECT_GT(panelFill, 0u);
    EXPECT_GT(button, panelFill);
}

TEST_F(InterimScreenTest, EscapeQuitsToo) {
    input->KeyDown(kVkEscape);
    input->KeyUp(kVkEscape);
    Frame();
    EXPECT_EQ(app->GetScreenCount(), 0);
    EXPECT_TRUE(app->IsQuitting());
}

}  // namespace
