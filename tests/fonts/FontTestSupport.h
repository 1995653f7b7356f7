#pragma once
// Shared set-up of the font, button and edit-field tests: the file layer with
// the generated test font mounted, a resource manager whose images decode
// headless, and the platform services, input and cursor managers.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "framework/app/InputManager.h"
#include "framework/app/LarkAppBase.h"
#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/data/FileSystem.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/graphics/SimpleFont.h"
#include "framework/resources/ResourceManager.h"

namespace fonttest {

// An input manager whose platform accepts text input, so that tests can see
// the edit field asking for it.
class TextInputManager : public Lark::InputManager {
public:
    bool PlatformBeginTextInput(Lark::EditWidget* /*edit*/) override { return true; }
};

// Where the build put the font that fontgen rendered for the tests.
inline std::string GeneratedFontFolder() { return std::string(LARK_TEST_BIN_DIR) + "/testdata"; }

// The file layer with the generated font folder mounted at the root, a fresh
// resource manager of headless images, and fresh input and services.
class Environment {
public:
    Environment()
    {
        Lark::InitFileSystem(nullptr);
        Lark::MountArchive(GeneratedFontFolder().c_str(), nullptr, false);
        Lark::ResourceManager::SetImageFactory(
            []() -> std::shared_ptr<Lark::Image> { return std::make_shared<Lark::HeadlessImage>(); });
        previousResources = Lark::SharedResourceManager;
        Lark::SharedResourceManager = std::make_shared<Lark::ResourceManager>();
        Lark::System* system = Lark::GetSystem();
        input = std::make_shared<TextInputManager>();
        input->Init(input, true, true);
        system->inputManager = input;
        system->osServices = std::make_shared<Lark::WinServices>();
    }
    ~Environment()
    {
        Lark::System* system = Lark::GetSystem();
        system->inputManager.reset();
        system->osServices.reset();
        Lark::SharedResourceManager = previousResources;
        Lark::ResourceManager::SetImageFactory(nullptr);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    std::shared_ptr<Lark::InputManager> input;

private:
    std::shared_ptr<Lark::ResourceManager> previousResources;
};

}  // namespace fonttest
