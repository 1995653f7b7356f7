// The sample main menu drawn by the OpenGL renderer on a real window of the
// test display, shown at a quarter of its size, compared with a reference
// picture within 2 steps per channel.
//
// LARK_UPDATE_REFERENCES=1 writes the reference anew from what is drawn.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/GameDescription.h"
#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "framework/data/FileSystem.h"
#include "framework/graphics/Graphics.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Scene.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/TApplication.h"
#include "game/menus/Button.h"
#include "game/menus/MenuBase.h"
#include "tests/window/WindowTestSupport.h"
#include "common/GameFrames.h"

namespace {

constexpr int kW = 256;
constexpr int kH = 192;
constexpr int kTolerance = 2;

Lark::Renderer* currentRenderer = nullptr;
std::shared_ptr<Lark::Image> RendererImage() { return currentRenderer ? currentRenderer->CreateImage() : nullptr; }

// What the test sets up, taken down in order however the test ends (a
// failed assertion leaves at once): the screen leaves its widget manager
// before either goes, then the application, the resources, the renderer,
// the file system and the window.
struct MenuPixelSetup {
    WindowTests::GlWindow gl;
    Lark::System* system = Lark::GetSystem();
    bool fileSystem = false;
    std::shared_ptr<TApplication> app;
    std::shared_ptr<Lark::WidgetManager> widgets;
    std::shared_ptr<TMenuBase> screen;

    ~MenuPixelSetup() {
        if (widgets && screen) widgets->RemoveWidget(screen.get());
        screen.reset();
        widgets.reset();
        system->application.reset();
        app.reset();
        testsupport::LetBackgroundLoadsFinish();
        system->resourceManager.reset();
        Lark::SharedResourceManager.reset();
        Lark::ResourceManager::SetImageFactory(nullptr);
        system->renderer.reset();
        currentRenderer = nullptr;
        if (fileSystem) DeinitFileSystem();
        gl.Close();
    }
};

TEST(MenuPixelTest, MainMenuMatchesItsReferencePicture) {
    if (!WindowTests::HasDisplay()) GTEST_SKIP() << "no display";
    MenuPixelSetup set;
    WindowTests::GlWindow& gl = set.gl;
    ASSERT_TRUE(gl.Open("menus", kW, kH));
    currentRenderer = gl.renderer.get();
    Lark::System* system = set.system;
    system->renderer = gl.renderer;
    Lark::ResourceManager::SetImageFactory(&RendererImage);
    const std::string bin(LARK_TEST_BIN_DIR);
    set.fileSystem = true;
    ASSERT_TRUE(InitFileSystem((bin + "/medvale").c_str()));
    ASSERT_EQ(MountArchive((bin + "/Game.pak").c_str(), nullptr, false), 1);
    ASSERT_EQ(MountArchive((bin + "/Game_en.pak").c_str(), nullptr, false), 1);
    auto resources = std::make_shared<Lark::ResourceManager>();
    system->resourceManager = resources;
    Lark::SharedResourceManager = resources;
    resources->SetAtlasImageFolder("properties/atlases/textures");
    resources->SetAtlasFolder("properties/atlases");
    for (const char* manifest : {"properties/ResourceManifest.xml", "properties/ResourceManifest_fonts.xml"})
        ASSERT_TRUE(resources->LoadResourceManifest(manifest)) << resources->GetLastError();
    ASSERT_TRUE(resources->LoadAtlasDescriptions("Init"));
    // Without a sound manager only the group's sounds fail.
    resources->LoadGroup("Init");
    for (const char* id : {"IMAGE_MENU_BACKGROUND", "IMAGE_BUTTON_NORMAL", "IMAGE_MENU_BUTTON_DISABLED"})
        ASSERT_NE(resources->GetImagePtr(id), nullptr) << id;
    ASSERT_NE(resources->FindFont("FONT_TITLE"), nullptr);
    resources.reset();

    // The application's text table gives the labels.
    ASSERT_NE(SelectCurrentGameDescription("Medvale Brisko"), nullptr);
    set.app = std::dynamic_pointer_cast<TApplication>(CreateApplication());
    ASSERT_NE(set.app, nullptr);
    system->application = set.app;
    set.app->LoadPropertyFiles();

    set.widgets = std::make_shared<Lark::WidgetManager>();
    set.screen = CreateMenuBase(set.app, "properties/menu/MenuMain.xml");
    std::shared_ptr<TMenuBase>& screen = set.screen;
    set.widgets->AddWidget(screen.get());
    ASSERT_EQ(screen->GetButtons().size(), 7u);
    EXPECT_EQ(screen->GetButton("QuitButton")->GetWideText(), L"Quit");
    for (int i = 0; i < 10; ++i) screen->UpdateElapsed(1.0f / 60.0f);
    screen->GetScene()->GetRoot()->SetUniformScale(static_cast<float>(kW) / 1024.0f);

    gl.renderer->SetClearColor(0xFF000000u);
    ASSERT_TRUE(gl.renderer->BeginFrame());
    Lark::Graphics g;
    screen->Draw(&g);
    std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH);
    const bool read = gl.renderer->ReadScreenPixels(0, 0, kW, kH, pixels.data());
    gl.renderer->EndFrame();
    ASSERT_TRUE(read);

    const std::string reference = std::string(LARK_TEST_FIXTURES) + "/menus/main.png";
    const int differing = WindowTests::CountDifferingPixels(reference, kW, kH, pixels, kTolerance);
    ASSERT_GE(differing, 0) << reference;
    // Scaled picture edges may fall on the other side of a pixel centre
    // on another rasteriser.
    EXPECT_LE(differing, 48);

    // Spot checks of their own: the background's blue-green and the red
    // face of the Quit and New game buttons.
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kW + x]; };
    const uint32_t background = at(4, 4);
    EXPECT_GT(background & 0xFF, (background >> 16) & 0xFF);
    const uint32_t quit = at(128 - 20, 141);
    EXPECT_GT((quit >> 16) & 0xFF, 120u);
    EXPECT_LT((quit >> 8) & 0xFF, 90u);
    const uint32_t newGame = at(128 - 20, 57 - 4);
    EXPECT_GT((newGame >> 16) & 0xFF, 120u);
    EXPECT_LT((newGame >> 8) & 0xFF, 90u);
}

}  // namespace
