// The sample data beside the program: the archives mount, the three
// resource manifests read, every resource they name loads (the drawn
// pictures with their transparency), and the text table gives the title
// and the quit button's label.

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

    // The drawn pictures of the first screen: transparent around the tile,
    // a red cross in the middle, opaque buttons.
    auto* emblem = dynamic_cast<Lark::HeadlessImage*>(manager->GetImagePtr("IMAGE_EMBLEM"));
    ASSERT_NE(emblem, nullptr);
    EXPECT_EQ(emblem->GetWidthInt(), 256);
    EXPECT_EQ(emblem->GetHeightInt(), 256);
    EXPECT_EQ(emblem->PixelAt(0, 0) >> 24, 0u);
    const uint32_t centre = emblem->PixelAt(128, 120);
    EXPECT_EQ(centre >> 24, 0xFFu);
    EXPECT_GT((centre >> 16) & 0xFF, 160u);
    EXPECT_LT((centre >> 8) & 0xFF, 80u);
    const uint32_t tile = emblem->PixelAt(40, 60);
    EXPECT_EQ(tile >> 24, 0xFFu);
    EXPECT_GT(tile & 0xFF, 200u);
    // Below the tile the shadow is partly transparent.
    const uint32_t shadow = emblem->PixelAt(128, 226) >> 24;
    EXPECT_GT(shadow, 0u);
    EXPECT_LT(shadow, 0xFFu);
    for (const char* id : {"IMAGE_BUTTON_NORMAL", "IMAGE_BUTTON_OVER", "IMAGE_BUTTON_DOWN"}) {
        auto* button = dynamic_cast<Lark::HeadlessImage*>(manager->GetImagePtr(id));
        ASSERT_NE(button, nullptr) << id;
        EXPECT_EQ(button->GetWidthInt(), 220) << id;
        EXPECT_EQ(button->GetHeightInt(), 52) << id;
        EXPECT_EQ(button->PixelAt(110, 26) >> 24, 0xFFu) << id;
    }

    Table table;
    Lark::PropertiesParser parser(&table);
    ASSERT_TRUE(parser.ParsePropertiesFile("properties/localized/Text.xml")) << parser.GetErrorText();
    EXPECT_EQ(table.texts["COMMON_GAME_NAME"], L"Medvale Brisko");
    EXPECT_EQ(table.texts["COMMON_TITLE"], L"$(COMMON_GAME_NAME)");
    EXPECT_EQ(table.texts["INTERIM_QUIT"], L"Quit");

    Lark::ResourceManager::SetImageFactory(nullptr);
    Lark::SharedResourceManager.reset();
    Lark::GetSystem()->resourceManager.reset();
    DeinitFileSystem();
}

}  // namespace
