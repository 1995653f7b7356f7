// The application's key listener: Alt+Enter flips the full-screen request
// once per press.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/InputManager.h"
#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"

using namespace Lark;

namespace {

// Feeds raw key presses to a real InputManager and checks that Alt+Enter flips the application's
// full-screen request, once per press of Enter. BareApp gives LarkAppBase empty or fixed answers,
// so an application can exist without resources or screens. The test puts the manager into
// GetSystem() before the application is made, sends the keys through it and reads the outcome from
// WantsFullscreen().
class BareApp : public LarkAppBase {
public:
    void LoadPropertyFiles() override {}
    void LoadResourceManifests() override {}
    void ShowFirstScreen() override {}
    std::string GetGamesFolderName() override { return "Games"; }
    void ReadTitle(std::wstring& title) override { title = L"Test"; }
    std::string GetAtlasTextureFolder() override { return ""; }
    std::string GetAtlasFolder() override { return ""; }
    void EndLoading() override {}
    std::shared_ptr<Widget> BeginLoading(bool) override { return nullptr; }
    void ListStartupResources(std::vector<std::string>&, std::vector<std::string>&) override {}
    void ListPersistentResources(std::vector<std::string>&, std::vector<std::string>&) override {}
};

TEST(AppKeyListener, AltEnterTogglesTheFullscreenRequestOncePerPress)
{
    auto input = std::make_shared<InputManager>();
    input->Init(input, true, false);
    GetSystem()->inputManager = input;
    {
        BareApp app;
        app.SetFullscreenAllowed(true);
        app.SetWindowedAllowed(true);
        app.SetFullscreenRequested(false);
        input->AddListener(std::make_shared<LarkAppInputListener>(&app));

        input->KeyDown(kVkReturn);  // Enter alone does nothing
        input->KeyUp(kVkReturn);
        EXPECT_FALSE(app.WantsFullscreen());
        input->KeyDown(kVkMenu);
        input->KeyDown(kVkReturn);
        // Enter is still down from the line before. A second flip here would bring the request
        // back to false and fail the next check.
        input->KeyDown(kVkReturn);  // held: no repeat
        EXPECT_TRUE(app.WantsFullscreen());
        input->KeyUp(kVkReturn);
        // Alt has stayed down since its press above, so releasing and pressing Enter again is
        // enough for the second flip, from true back to false.
        input->KeyDown(kVkReturn);
        EXPECT_FALSE(app.WantsFullscreen());
        input->ResetInput();
    }
    GetSystem()->inputManager.reset();
}

}  // namespace
