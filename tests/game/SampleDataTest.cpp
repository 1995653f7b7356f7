// The sample data beside the program: the archives mount, the three
// resource manifests read, every resource they name loads, and the text
// table gives the title.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "framework/data/FileSystem.h"
#include "framework/data/PropertiesParser.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/resources/ResourceManager.h"

namespace {

class Table : public Lark::IStringSink {
public:
    void SetString(const std::string& id, const std::wstring& text) override { texts[id] = text; }
    std::map<std::string, std::wstring> texts;
};

std::shared_ptr<Lark::Image> MakeHeadlessImage() { return std::make_shared<Lark::HeadlessImage>(); }

TEST(SampleDataTest, ManifestsResourcesAndTextsLoad) {
    const std::filesystem::path bin(LARK_TEST_BIN_DIR);
    ASSERT_TRUE(InitFileSystem((bin / "medvale").c_str()));
    ASSERT_EQ(MountArchive((bin / "Game.pak").c_str(), nullptr, false), 1);
    ASSERT_EQ(MountArchive((bin / "Game_en.pak").c_str(), nullptr, false), 1);

    auto manager = std::make_shared<Lark::ResourceManager>();
    Lark::GetSystem()->resourceManager = manager;
    Lark::SharedResourceManager = manager;
    Lark::ResourceManager::SetImageFactory(&MakeHeadlessImage);
    for (const char* manifest : {"properties/ResourceManifest.xml", "properties/ResourceManifest_fonts.xml",
                                 "properties/ResourceManifest_platform_images.xml"})
        EXPECT_TRUE(manager->LoadResourceManifest(manifest)) << manager->GetLastError();

    EXPECT_TRUE(manager->LoadGroup("Init"));
    EXPECT_EQ(manager->GetLastError(), "");
    Lark::Font* font = manager->GetDefaultFont();
    ASSERT_NE(font, nullptr);
    EXPECT_GT(font->StringWidth(L"Medvale Brisko"), 0.0f);

    Table table;
    Lark::PropertiesParser parser(&table);
    ASSERT_TRUE(parser.ParsePropertiesFile("properties/localized/Text.xml")) << parser.GetErrorText();
    EXPECT_EQ(table.texts["COMMON_GAME_NAME"], L"Medvale Brisko");
    EXPECT_EQ(table.texts["COMMON_TITLE"], L"$(COMMON_GAME_NAME)");

    Lark::ResourceManager::SetImageFactory(nullptr);
    Lark::SharedResourceManager.reset();
    Lark::GetSystem()->resourceManager.reset();
    DeinitFileSystem();
}

}  // namespace
