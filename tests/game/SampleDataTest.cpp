// The sample data beside the program: the archives mount, the three
// resource manifests read, the atlas description places the buttons on its
// page, every group of the manifests loads with all its images, fonts and
// sounds (the drawn pictures with their transparency, the animated strip,
// every sound decoded, every song opened), and the text table gives the
// title and the quit button's label, and the trophy script is read.

#include <gtest/gtest.h>

#include <physfs.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "framework/data/DataProblems.h"
#include "framework/audio/MusicInterface.h"
#include "framework/audio/SoundManager.h"
#include "framework/data/FileSystem.h"
#include "framework/data/PropertiesParser.h"
#include "framework/data/StringUtils.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/resources/ResourceManager.h"
#include "framework/particles/ParticleManager.h"
#include "framework/particles/ParticleSystem.h"
#include "framework/scene/ClipContent.h"
#include "framework/scene/ParticleControler.h"
#include "framework/scene/Scene.h"
#include "framework/scene/SoundXAudio.h"
#include "framework/scene/TimeAnimation.h"
#include "framework/app/GameDescription.h"
#include "game/app/TTrophyManager.h"
#include "game/app/Tutorial.h"
#include "game/app/UpgradeConfig.h"
#include "framework/widgets/WidgetManager.h"
#include "game/menus/Button.h"
#include "game/menus/MenuBase.h"
#include "game/menus/MenuCutscene.h"
#include "game/menus/MenuIntro.h"
#include "game/menus/MenuLayout.h"
#include "game/menus/MenuLoading.h"
#include "game/app/ClipHelpers.h"
#include "framework/scene/RenderableString2.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/characters/Ambulance.h"
#include "game/characters/Character.h"
#include "game/characters/Doctor.h"
#include "game/characters/Paramedic.h"
#include "game/characters/Visitor.h"
#include "game/characters/Helicopter.h"
#include "game/characters/Intruder.h"
#include "game/characters/Nurse.h"
#include "game/characters/Patient.h"
#include "game/characters/Pet.h"
#include "game/world/AirConditioner.h"
#include "game/world/Department.h"
#include "game/world/Elevator.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Reception.h"
#include "game/world/SurgeryRoom.h"
#include "platform/audio/Audio.h"
#include "common/FakeLevel.h"
#include "framework/scene/ImageExRenderable.h"
#include "game/world/Item.h"
#include "game/app/Config.h"
#include "game/app/TApplication.h"
#include "game/level/Clinic.h"
#include "game/level/GameBase.h"
#include "game/level/LevelDataChecker.h"
#include "game/level/MedvaleImpl.h"
#include "game/level/PointEffect.h"
#include "platform/window/Icon.h"

namespace {

// Every file below the folder, recursively.
void ListFiles(const std::string& folder, std::vector<std::string>& out)
{
    char** names = PHYSFS_enumerateFiles(folder.c_str());
    for (char** name = names; name && *name; ++name) {
        const std::string path = folder + "/" + *name;
        PHYSFS_Stat stat;
        if (PHYSFS_stat(path.c_str(), &stat) && stat.filetype == PHYSFS_FILETYPE_DIRECTORY)
            ListFiles(path, out);
        else
            out.push_back(path);
    }
    PHYSFS_freeList(names);
}

// The level files of the data, "properties/level/Level_NN.xml".
std::vector<std::string> LevelFiles()
{
    std::vector<std::string> files;
    ListFiles("properties/level", files);
    std::vector<std::string> levels;
    for (const std::string& file : files) {
        const std::string name = file.substr(file.rfind('/') + 1);
        if (name.size() == 12 && name.compare(0, 6, "Level_") == 0) levels.push_back(file);
    }
    return levels;
}

// The stages a level file has rows for ("LevelSSCfg", SS counted from 0
// and 10 the endless stage); empty when the file does not load.
std::vector<int> LevelStages(const std::string& file)
{
    std::vector<int> stages;
    auto scene = Lark::Scene::Create();
    if (!scene->LoadFromFile(file)) return stages;
    for (const auto& [variable, value] : scene->GetVariableMap())
        if (variable.size() == 10 && variable.compare(0, 5, "Level") == 0 && variable.compare(7, 3, "Cfg") == 0)
            stages.push_back(std::atoi(variable.substr(5, 2).c_str()));
    return stages;
}

// A stage of a level file on a level screen, as the game opens it: the
// application set to the level (of the file's name) and the stage, the
// scene's groups of the stage loaded and its buttons made.
struct StageScreen {
    StageScreen(const std::string& file, int stage)
    {
        const std::string name = file.substr(file.rfind('/') + 1);
        app->SetCurrentLevel(std::atoi(name.substr(6, 2).c_str()));
        app->SetCurrentStage(stage);
        app->SetEndlessMode(stage == 10);
        screen->Init(screen, app, "");
        screen->Load();
        screen->GetScene()->SetGroupMask(stage == 10 ? 1024 : 1 << stage);
        loaded = screen->GetScene()->LoadFromFile(file);
        if (loaded) screen->CreateButtonsFromScene();
    }

    std::shared_ptr<TApplication> app = std::make_shared<TApplication>();
    std::shared_ptr<TGameBase> screen = std::make_shared<TGameBase>();
    bool loaded = false;
};

std::string ReadAll(const std::string& path)
{
    std::string bytes;
    if (PHYSFS_File* file = PHYSFS_openRead(path.c_str())) {
        bytes.resize(static_cast<size_t>(std::max<PHYSFS_sint64>(0, PHYSFS_fileLength(file))));
        PHYSFS_readBytes(file, bytes.data(), bytes.size());
        PHYSFS_close(file);
    }
    return bytes;
}

class Table : public Lark::IStringSink {
public:
    void SetString(const std::string& id, const std::wstring& text) override { texts[id] = text; }
    std::map<std::string, std::wstring> texts;
};

std::shared_ptr<Lark::Image> MakeHeadlessImage() { return std::make_shared<Lark::HeadlessImage>(); }

// Every clip of the tree, a clip before its children.
void ForEachClip(const Lark::ClipPtr& clip, const std::function<void(const Lark::ClipPtr&)>& fn)
{
    if (!clip) return;
    fn(clip);
    for (int i = 0; i < clip->GetChildCount(); ++i) ForEachClip(clip->GetChild(i), fn);
}
std::shared_ptr<Lark::ImageTexture> MakeHeadlessTexture() { return std::make_shared<Lark::HeadlessTexture>(); }

TEST(SampleDataTest, ManifestsResourcesAndTextsLoad) {
    const std::filesystem::path bin(LARK_TEST_BIN_DIR);
    ASSERT_TRUE(InitFileSystem((bin / "medvale").c_str()));
    ASSERT_EQ(MountArchive((bin / "Game.pak").c_str(), nullptr, false), 1);
    ASSERT_EQ(MountArchive((bin / "Game_en.pak").c_str(), nullptr, false), 1);

    auto manager = std::make_shared<Lark::ResourceManager>();
    Lark::GetSystem()->resourceManager = manager;
    // Sounds decode into the headless output.
    Platform::Audio::ForceDeviceKind(Platform::Audio::DeviceKind::Headless);
    auto sounds = std::make_shared<Lark::DSoundManager>();
    ASSERT_TRUE(sounds->Init());
    ASSERT_TRUE(sounds->IsInitialized());
    Lark::GetSystem()->soundManager = sounds;
    Lark::SharedResourceManager = manager;
    Lark::ResourceManager::SetImageFactory(&MakeHeadlessImage);
    Lark::ResourceManager::SetTextureFactory(&MakeHeadlessTexture);
    manager->SetAtlasImageFolder("properties/atlases/textures");
    manager->SetAtlasFolder("properties/atlases");
    for (const char* manifest : {"properties/ResourceManifest.xml", "properties/ResourceManifest_fonts.xml",
                                 "properties/ResourceManifest_platform_images.xml"})
        EXPECT_TRUE(manager->LoadResourceManifest(manifest)) << manager->GetLastError();

    // The start-up lists name the atlas "Init"; the other two have none.
    EXPECT_TRUE(manager->LoadAtlasDescriptions("Init"));
    // The start-up groups, then the common group the first screen loads in
    // the background.
    for (const char* group : {"Init", "TitleScreen", "TitleScreenLocalized", "CommonGame"}) {
        EXPECT_TRUE(manager->LoadGroup(group)) << group;
        EXPECT_EQ(manager->GetLastError(), "") << group;
    }
    // Images and fonts, and the three sounds.
    EXPECT_EQ(manager->CountGroupResources("Init"), 11);
    EXPECT_EQ(manager->CountGroupResources("CommonGame"), 67);
    EXPECT_EQ(manager->CountGroupResources("TitleScreen"), 1);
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
        EXPECT_TRUE(button->IsAtlasCell()) << id;
        EXPECT_EQ(button->GetResource(), manager->FindImageRes(id)) << id;
    }
    // The frame's pictures: a gold bar opaque across its middle and clear at
    // its outer rows, a round stud clear in its corners, an opaque tile.
    struct Picture {
        const char* id;
        int width, height;
        int solidX, solidY;
        int clearX, clearY;
    };
    for (const Picture& p : {Picture{"IMAGE_FRAME_BORDER", 32, 12, 16, 6, 16, 0},
                             Picture{"IMAGE_FRAME_CORNER", 20, 20, 10, 10, 0, 0},
                             Picture{"IMAGE_BACKGROUND_TILE", 64, 64, 32, 32, -1, -1}}) {
        auto* image = dynamic_cast<Lark::HeadlessImage*>(manager->GetImagePtr(p.id));
        ASSERT_NE(image, nullptr) << p.id;
        EXPECT_EQ(image->GetWidthInt(), p.width) << p.id;
        EXPECT_EQ(image->GetHeightInt(), p.height) << p.id;
        EXPECT_EQ(image->PixelAt(p.solidX, p.solidY) >> 24, 0xFFu) << p.id;
        if (p.clearX >= 0) {
            EXPECT_EQ(image->PixelAt(p.clearX, p.clearY) >> 24, 0u) << p.id;
        }
    }
    // The game's cursors: opaque at their hot spots, clear in a far corner;
    // the hot spot is given from the centre, x in HotSpotY and y in HotSpotX.
    for (const auto& [id, hotX, hotY] : {std::tuple{"IMAGE_GAME_CURSOR", 3, 2}, {"IMAGE_HAND_CURSOR", 12, 2}}) {
        auto* cursor = dynamic_cast<Lark::HeadlessImage*>(manager->GetImagePtr(id));
        ASSERT_NE(cursor, nullptr) << id;
        EXPECT_EQ(cursor->GetWidthInt(), 32) << id;
        EXPECT_EQ(cursor->GetHeightInt(), 32) << id;
        EXPECT_EQ(16 + cursor->GetHotSpotY(), hotX) << id;
        EXPECT_EQ(16 + cursor->GetHotSpotX(), hotY) << id;
        EXPECT_GT(cursor->PixelAt(hotX + 1, hotY + 2) >> 24, 0xC0u) << id;
        EXPECT_EQ(cursor->PixelAt(31, 0) >> 24, 0u) << id;
    }
    for (const char* font : {"FONT_DEFAULT", "FONT_TITLE"}) EXPECT_NE(manager->FindFont(font), nullptr) << font;
    // The glyph pictures keep their coverage as alpha: smooth edges, not
    // solid boxes.
    auto* glyphs = dynamic_cast<Lark::HeadlessImage*>(manager->GetImagePtr("fonts/_sans16"));
    ASSERT_NE(glyphs, nullptr);
    int partial = 0;
    int opaque = 0;
    for (int y = 0; y < glyphs->GetHeightInt(); ++y)
        for (int x = 0; x < glyphs->GetWidthInt(); ++x) {
            const uint32_t alpha = glyphs->PixelAt(x, y) >> 24;
            partial += alpha > 0 && alpha < 0xFF;
            opaque += alpha == 0xFF;
        }
    EXPECT_GT(partial, opaque / 4);

    // The animated strip: 8 cells of 64 x 64 that loop, a cross in each.
    auto* pulse = dynamic_cast<Lark::HeadlessImage*>(manager->GetImagePtr("IMAGE_PULSE"));
    ASSERT_NE(pulse, nullptr);
    EXPECT_EQ(pulse->GetCellWidth(), 64.0f);
    EXPECT_EQ(pulse->GetCellHeight(), 64.0f);
    const Lark::AnimInfo* anim = pulse->GetAnimInfo();
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->type, 3);
    EXPECT_EQ(anim->frameCount, 8);
    EXPECT_EQ(pulse->GetAnimCell(anim->totalTime + anim->frameDelay), 1);
    for (int cell = 0; cell < 8; ++cell)
        EXPECT_EQ(pulse->PixelAt(cell % 4 * 64 + 32, cell / 4 * 64 + 32) >> 24, 0xFFu) << cell;

    // Every sound decodes, every song opens as a stream of about 30 s.
    for (const auto& [id, seconds] : {std::pair{"SOUND_CLICK", 0.06f}, {"SOUND_HOVER", 0.09f}, {"SOUND_CHIME", 1.4f}, {"SOUND_WHOOSH", 0.7f}}) {
        int sound = manager->GetSoundId(id);
        ASSERT_GE(sound, 0) << id;
        EXPECT_NE(sounds->GetSoundBuffer(sound), nullptr) << id;
        EXPECT_NEAR(sounds->GetSoundDuration(sound), seconds, 0.01f) << id;
    }
    // Every sound the game plays by name resolves and decodes.
    for (const char* id :
         {"SOUND_M_BUY_UPGRADE", "SOUND_M_FIREWORKS", "SOUND_M_NEW_PATIENT", "SOUND_M_ITEM_PICK_UP", "SOUND_M_ITEM_DROP",
          "SOUND_M_USE_MOP", "SOUND_M_USE_TRASH", "SOUND_M_NEW_REQUEST", "SOUND_M_REQUEST_DONE", "SOUND_M_PATIENT_CURED",
          "SOUND_M_SHIFT_END", "SOUND_M_SHIFT_END_FAIL", "SOUND_M_SIREN", "SOUND_M_CHOPPER", "SOUND_M_TELEPORT",
          "SOUND_M_UFO_HEALS", "SOUND_M_BRUNHILDA_SINGS", "SOUND_M_CURTAIN_SHOW", "SOUND_M_CURTAIN_HIDE",
          "SOUND_M_AIR_COND_BROKEN", "SOUND_M_ADD_TASK", "SOUND_M_CLEAR_ACTIONS", "SOUND_M_LAUNDRY",
          "SOUND_M_PATIENT_MOVED"}) {
        const int sound = manager->GetSoundId(id);
        ASSERT_GE(sound, 0) << id;
        EXPECT_NE(sounds->GetSoundBuffer(sound), nullptr) << id;
        EXPECT_GT(sounds->GetSoundDuration(sound), 0.1f) << id;
    }
    Lark::AudiereMusicInterface music;
    int song = 0;
    for (const char* id : {"MUSIC_MENU_A", "MUSIC_MENU_B", "MUSIC_LEVEL", "MUSIC_CUTSCENE", "MUSIC_LEVEL_B", "MUSIC_LEVEL_C"}) {
        ++song;
        EXPECT_TRUE(music.LoadMusicById(song, id)) << id;
        EXPECT_NEAR(music.GetMusicLength(song), 30.0f, 1.0f) << id;
    }
    // The set list's playlists, every song loaded.
    music.ReadMusicDescription("properties\\MusicSetList.xml");
    const auto* menu = music.FindPlaylist("Menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->entries.size(), 2u);
    EXPECT_TRUE(menu->random && menu->fade);
    const auto* level = music.FindPlaylist("Level_00");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->entries.size(), 2u);
    EXPECT_FALSE(level->random);
    // Every level's playlist: two songs in order.
    for (const char* name : {"Level_01", "Level_02", "Level_03", "Level_04"}) {
        const auto* playlist = music.FindPlaylist(name);
        ASSERT_NE(playlist, nullptr) << name;
        EXPECT_EQ(playlist->entries.size(), 2u) << name;
        EXPECT_FALSE(playlist->random) << name;
    }
    const auto* cutscene = music.FindPlaylist("Cutscene");
    ASSERT_NE(cutscene, nullptr);
    EXPECT_EQ(cutscene->entries.size(), 1u);
    EXPECT_FALSE(cutscene->fade);
    EXPECT_FALSE(music.LoadMusicById(9, "MUSIC_NONE"));
    EXPECT_EQ(manager->GetLastError(), "Music resource not found: MUSIC_NONE");
    music.UnloadAllMusic();
    // Every particle definition loads, with its texture.
    for (const char* id : {"PARTICLE_SPARKLE", "PARTICLE_BURST", "PARTICLE_COMMON_GUI_TAP", "PARTICLE_M_BUY_UPGRADE"}) {
        std::shared_ptr<PFX::pfxParticleSystem> system = manager->CreateParticleSystem(id);
        ASSERT_TRUE(system) << id;
        ASSERT_TRUE(system->IsTextureSet()) << id;
        EXPECT_EQ(system->GetTexture()->GetWidthInt(), 32) << id;
    }
    // The burst whooshes as it starts.
    const int whoosh = manager->CreateParticleSystem("PARTICLE_BURST")->GetStartSoundId();
    ASSERT_GE(whoosh, 0);
    EXPECT_NEAR(sounds->GetSoundDuration(whoosh), 0.7f, 0.01f);

    Table table;
    Lark::PropertiesParser parser(&table);
    ASSERT_TRUE(parser.ParsePropertiesFile("properties/localized/Text.xml")) << parser.GetErrorText();
    EXPECT_EQ(table.texts["COMMON_GAME_NAME"], L"Medvale Brisko");
    EXPECT_EQ(table.texts["COMMON_TITLE"], L"$(COMMON_GAME_NAME)");
    EXPECT_EQ(table.texts["INTERIM_QUIT"], L"Quit");
    // Every text table parses; the links are empty and the analytics key is
    // its placeholder.
    std::vector<std::string> tables;
    ListFiles("properties/localized", tables);
    EXPECT_EQ(tables.size(), 3u);
    for (const std::string& path : tables) {
        Lark::PropertiesParser each(&table);
        EXPECT_TRUE(each.ParsePropertiesFile(path)) << path << ": " << each.GetErrorText();
    }
    for (const char* key : {"URL_MORE_GAMES", "URL_EXTRAS", "URL_RATE_MY_APP"}) {
        ASSERT_EQ(table.texts.count(key), 1u) << key;
        EXPECT_EQ(table.texts[key], L"") << key;
    }
    EXPECT_EQ(table.texts["FLURRY_KEY"], L"FLURRY_KEY");

    // Every scene file loads without a reported problem.
    std::vector<std::string> problems;
    auto oldHook = Lark::SetDataProblemHook([&problems](const std::string& m) { problems.push_back(m); });
    std::vector<std::string> files;
    ListFiles("properties", files);
    int scenes = 0;
    for (const std::string& path : files) {
        if (path.size() < 4 || path.compare(path.size() - 4, 4, ".xml") != 0) continue;
        if (ReadAll(path).find("<scene") == std::string::npos) continue;
        ++scenes;
        auto scene = Lark::Scene::Create();
        EXPECT_TRUE(scene->LoadFromFile(path)) << path << ": " << scene->GetLastError();
    }
    Lark::SetDataProblemHook(oldHook);
    EXPECT_GT(scenes, 0);
    EXPECT_EQ(problems, std::vector<std::string>());

    // The title scene: the emblem in its wrapper, flown in by the intro
    // timeline, which then loops its pulse; the Quit button's place.
    auto title = Lark::Scene::Create();
    ASSERT_TRUE(title->LoadFromFile("properties/interim/Title.xml"));
    for (const char* path : {"_root.Background", "_root.Intro.PIVOT_Emblem.Emblem", "_root.Title", "_root.Sign.Board",
                             "_root.Panel", "_root.QuitButton", "_root.Pulse", "_root.LaunchPoint", "_library.SignTemplate"})
        EXPECT_TRUE(title->FindClip(path)) << path;
    auto intro = title->GetClipContentCast<Lark::TTimeAnimation>("_root.Intro");
    ASSERT_TRUE(intro);
    // The chime the intro sounds as the emblem lands.
    auto chime = title->GetClipContentCast<Lark::TSoundXAudio>("_root.Intro.PIVOT_Chime.Chime");
    ASSERT_TRUE(chime);
    EXPECT_EQ(chime->GetSoundIndex(), manager->GetSoundId("SOUND_CHIME"));
    const Lark::ClipPtr wrapper = title->FindClip("_root.Intro.PIVOT_Emblem");
    // The flight ends a frame before its key frame.
    intro->GotoFrame(59);
    EXPECT_EQ(wrapper->GetColor().alpha, 255);
    EXPECT_NEAR(wrapper->GetPosition().x, 512.0f, 0.01f);
    for (int i = 0; i < 10; ++i) intro->Update(0.5f);
    EXPECT_TRUE(intro->IsPlaying());
    // The panel's frame finds its border and corner pictures.
    auto panel = title->GetClipContentCast<Lark::TFrameRenderable>("_root.Panel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->GetBorderImage(), manager->GetImagePtr("IMAGE_FRAME_BORDER"));
    EXPECT_EQ(panel->GetCornerImage(), manager->GetImagePtr("IMAGE_FRAME_CORNER"));
    EXPECT_NE(panel->GetCornerImage(), nullptr);
    EXPECT_GE(intro->GetCurrentFrame(), 60);
    EXPECT_LE(intro->GetCurrentFrame(), 121);
    EXPECT_EQ(title->GetGraphs().size(), 1u);
    ASSERT_EQ(title->GetVariableMap().count("TitleCfg"), 1u);
    std::string key;
    EXPECT_TRUE(title->GetVariableMap().at("TitleCfg")->GetString("Title", key, ""));
    EXPECT_EQ(key, "COMMON_TITLE");
    // Given a particle manager, the title scene runs its sparkles.
    EXPECT_FALSE(title->FindClip("_root.Sparkles"));
    auto sparkling = Lark::Scene::Create();
    sparkling->SetParticleManager(std::make_shared<PFX::pfxParticleManager>());
    ASSERT_TRUE(sparkling->LoadFromFile("properties/interim/Title.xml")) << sparkling->GetLastError();
    auto sparkles = sparkling->GetClipContentCast<Lark::TParticleControler>("_root.Sparkles");
    ASSERT_TRUE(sparkles && sparkles->GetParticleSystem());
    sparkling->Update(0.5f);
    EXPECT_GT(sparkles->GetParticleSystem()->GetLiveCount(), 5);
    EXPECT_TRUE(sparkles->GetParticleSystem()->IsInfinite());
    // The intro's title slide shows the title's emblem flight, chime and
    // sign (their templates from the title's library); its screen sets off
    // the burst on the "Launch" frame at "LaunchPoint".
    {
        auto introScene = Lark::Scene::Create();
        introScene->SetParticleManager(std::make_shared<PFX::pfxParticleManager>());
        ASSERT_TRUE(introScene->LoadFromFile("properties/menu/MenuIntro.xml")) << introScene->GetLastError();
        for (const char* path : {"_root.Intro.PIVOT_Emblem.Emblem", "_root.LaunchPoint", "_root.Sign.Board",
                                 "_root.Skip", "_library.EmblemTemplate"})
            EXPECT_TRUE(introScene->FindClip(path)) << path;
        auto flight = introScene->GetClipContentCast<Lark::TTimeAnimation>("_root.Intro");
        ASSERT_TRUE(flight);
        EXPECT_TRUE(flight->HasNamedFrame("Launch"));
        EXPECT_TRUE(introScene->GetClipContentCast<Lark::TSoundXAudio>("_root.Intro.PIVOT_Chime.Chime"));
        EXPECT_TRUE(manager->CreateParticleSystem("PARTICLE_BURST"));
    }

    // The first level's configuration: every row of its variables is read
    // with none left out; the clips and text keys the rows name exist.
    {
        problems.clear();
        oldHook = Lark::SetDataProblemHook([&problems](const std::string& m) { problems.push_back(m); });
        auto level = Lark::Scene::Create();
        ASSERT_TRUE(level->LoadFromFile("properties/level/Level_00.xml")) << level->GetLastError();
        auto config = std::make_shared<TMedvaleConfig>();
        config->ReadRows(level->GetVariableMap());
        Lark::SetDataProblemHook(oldHook);
        EXPECT_EQ(problems, std::vector<std::string>());
        size_t rows = 0;
        for (const auto& [name, variable] : level->GetVariableMap())
            if (variable->fields && name.size() > 3 && name.compare(name.size() - 3, 3, "Cfg") == 0) ++rows;
        EXPECT_EQ(config->GetAllConfigs().size(), rows);
        EXPECT_GE(rows, 14u);
        std::vector<std::string> keys;
        for (int stage : {0, 1}) {
            const auto stageRow = config->GetLevelConfig(stage);
            ASSERT_TRUE(stageRow) << stage;
            for (const std::string& name : stageRow->customerNames)
                EXPECT_TRUE(config->FindCustomerConfig(name)) << name;
            keys.insert(keys.end(), {stageRow->briefingText, stageRow->winText, stageRow->loseText});
        }
        for (const char* name : {"PatientSimple", "PatientSurgery", "PatientVisit", "PatientPair"}) {
            const auto patient = config->FindCustomerConfig(name);
            ASSERT_TRUE(patient) << name;
            EXPECT_TRUE(level->FindClip("_library." + patient->templateName)) << name;
        }
        ASSERT_TRUE(config->FindCharacterConfig("Nurse"));
        EXPECT_TRUE(config->FindCharacterConfig("Nurse")->IsGlobal());
        EXPECT_TRUE(config->FindCharacterConfig("Paramedic"));
        for (const char* name : {"Room01", "Room02", "Room03", "Room04"}) {
            const auto room = std::dynamic_pointer_cast<TMedvaleRoomConfig>(config->FindRoomConfig(name));
            ASSERT_TRUE(room) << name;
            EXPECT_TRUE(level->FindClip("_root." + room->clip)) << name;
        }
        EXPECT_TRUE(config->FindRoomConfig("SurgeryRoom"));
        EXPECT_TRUE(level->FindClip("_root.SurgeryRoom"));
        ASSERT_EQ(config->GetDepartmentConfigs().count("Department01"), 1u);
        EXPECT_TRUE(level->FindClip("_root.Department01"));
        EXPECT_TRUE(config->FindElevatorConfig(0));
        EXPECT_TRUE(level->FindClip("_root.ElevatorShaft00"));
        EXPECT_TRUE(config->FindItemConfig("Cart"));
        EXPECT_TRUE(level->FindClip("_root.Floor01.Room01.Plant"));
        for (const auto& [key, row] : config->GetUpgradeConfigs()) {
            EXPECT_FALSE(row->title.empty()) << key;
            keys.push_back(row->title);
            if (!row->hint.empty()) keys.push_back(row->hint);
        }
        // Every upgrade's clips exist, so each can be offered in both stages.
        const TUpgradeConfig::Lookup lookup = [&config](const std::string& key) -> std::shared_ptr<TUpgradeConfig> {
            const auto found = config->GetUpgradeConfigs().find(key);
            return found == config->GetUpgradeConfigs().end() ? nullptr : found->second;
        };
        for (const auto& [key, row] : config->GetUpgradeConfigs()) {
            for (const auto& step : row->upgrades)
                for (const std::string& path : step->GetClipSet()->paths)
                    EXPECT_TRUE(level->GetRoot()->FindChild(path)) << key << " " << path;
            for (int stage : {0, 1}) EXPECT_TRUE(row->IsAvailableIn(level->GetRoot(), 1 << stage, lookup)) << key;
        }
        for (const std::string& key : keys) EXPECT_EQ(table.texts.count(key), 1u) << key;
    }
    // (The menu layouts have a test of their own below.)
    oldHook = Lark::SetDataProblemHook([&problems](const std::string& m) { problems.push_back(m); });
    auto widgets = std::make_shared<Lark::WidgetManager>();
    // The first level's tutorial, in its first stage only: every step over
    // the level scene has one way to end; the texts the steps show are in the
    // table; an action names the first patient's arrival, or a place of the
    // walking graph (a room's or an item source's click target, or after
    // "PatientTo" a room's door, or after "Cancel" a click target), or the
    // intruder, whom the stage then has (his clip and his spots); and its
    // two buttons.
    {
        std::shared_ptr<TMenuBase> screen = CreateMenuBase(nullptr, "properties/level/Level_00.xml");
        widgets->AddWidget(screen.get());
        screen->GetScene()->SetGroupMask(2);
        EXPECT_EQ(CreateTutorial(nullptr, "", screen), nullptr) << "a tutorial in the second stage";
        screen->GetScene()->SetGroupMask(1);
        const std::shared_ptr<TTutorial> tutorial = CreateTutorial(nullptr, "", screen);
        ASSERT_NE(tutorial, nullptr);
        const Lark::TGraph* walk = screen->GetScene()->FindGraph("Walk");
        ASSERT_NE(walk, nullptr);
        auto isPlace = [walk](const std::string& id) { return !walk->FindNodesByValue(id, 1).empty(); };
        const auto& steps = tutorial->GetSteps();
        EXPECT_GE(steps.size(), 3u);
        for (const auto& step : steps) {
            const std::string& name = step->clip->GetName();
            const int ways = (step->nextMarker ? 1 : 0) + (step->autoNextDelay > 0.0f ? 1 : 0) +
                             (step->action.empty() ? 0 : 1);
            EXPECT_EQ(ways, 1) << name;
            if (step->action.rfind("PatientTo", 0) == 0) {
                EXPECT_TRUE(isPlace(step->action.substr(9))) << name << ": " << step->action;
            } else if (step->action.rfind("Cancel", 0) == 0) {
                EXPECT_TRUE(isPlace(step->action.substr(6))) << name << ": " << step->action;
            } else if (step->action == "IntruderStands" || step->action == "IntruderAt") {
                EXPECT_TRUE(isPlace("Intruder") && isPlace("Entrance")) << name << ": " << step->action;
                EXPECT_NE(screen->GetScene()->GetRoot()->FindChild("Characters.Intruder01"), nullptr) << name;
            } else if (!step->action.empty() && step->action != "SpawnPatient") {
                EXPECT_TRUE(isPlace(step->action)) << name << ": " << step->action;
            }
            if (auto text = Lark::ClipContentAs<Lark::TRenderableString2>(step->clip->FindChild("Text"))) {
                EXPECT_EQ(table.texts.count(text->GetTextKey()), 1u) << name << ": " << text->GetTextKey();
            }
        }
        for (const char* name : {"TutorialNextButton", "TutorialSkipButton"}) {
            TMenuBase::ButtonPtr button = screen->GetButton(name);
            ASSERT_NE(button, nullptr) << name;
            EXPECT_NE(manager->GetImagePtr(button->normalImage), nullptr) << name;
            std::string key;
            screen->GetScene()->GetVariableMap().at(name)->GetString("text", key, "");
            EXPECT_EQ(table.texts.count(key), 1u) << name;
        }
        widgets->RemoveWidget(screen.get());
    }
    Lark::SetDataProblemHook(oldHook);
    EXPECT_EQ(problems, std::vector<std::string>());

    // The trophy script is read whole (and not interpreted).
    auto trophies = CreateTrophyManager({}, nullptr, nullptr);
    ASSERT_TRUE(trophies);
    EXPECT_EQ(trophies->GetScriptSize(), static_cast<long long>(ReadAll(kTrophyScriptPath).size()));
    EXPECT_GT(trophies->GetScriptSize(), 0);

    Lark::ResourceManager::SetImageFactory(nullptr);
    Lark::ResourceManager::SetTextureFactory(nullptr);
    Lark::GetSystem()->soundManager.reset();
    Platform::Audio::ClearForcedDeviceKind();
    Lark::SharedResourceManager.reset();
    Lark::GetSystem()->resourceManager.reset();
    DeinitFileSystem();
}

}  // namespace

// The window icon lies where the game description's relative path leads
// from the program's folder, as one 32-bit picture with a transparent
// surround.
TEST(SampleDataTest, WindowIconReadsFromTheDescriptionsPath) {
    TGameDescription* description = SelectCurrentGameDescription("Medvale Brisko");
    ASSERT_NE(description, nullptr);
    ASSERT_NE(description->iconPath, nullptr);
    const std::filesystem::path path = std::filesystem::path(LARK_TEST_BIN_DIR) / description->iconPath;
    Platform::IconPicture icon;
    std::string error;
    ASSERT_TRUE(Platform::LoadIconFile(path.string(), icon, error)) << path << ": " << error;
    EXPECT_EQ(icon.width, 64);
    EXPECT_EQ(icon.height, 64);
    EXPECT_EQ(icon.pixels.front() >> 24, 0u);           // a corner outside the tile
    EXPECT_EQ(icon.pixels[14 * 64 + 32], 0xFFFFFFFFu);  // the white cross above the heart
    EXPECT_EQ(icon.pixels[32 * 64 + 6] >> 24, 0xFFu);   // the tile, opaque
}

// The sample data mounted and the first level's resources loaded, for the
// tests of the level scene; undone when it goes.
class SampleLevelResources {
public:
    SampleLevelResources() {
        const std::filesystem::path bin(LARK_TEST_BIN_DIR);
        ready = InitFileSystem((bin / "medvale").c_str()) &&
                MountArchive((bin / "Game.pak").c_str(), nullptr, false) == 1;
        EXPECT_TRUE(ready) << "the sample data does not mount";
        Lark::GetSystem()->resourceManager = manager;
        Lark::ResourceManager::SetImageFactory(&MakeHeadlessImage);
        if (!ready) return;
        ready = manager->LoadResourceManifest("properties/ResourceManifest.xml") && manager->LoadGroup("Level_00");
        EXPECT_TRUE(ready) << manager->GetLastError();
    }
    ~SampleLevelResources() {
        Lark::ResourceManager::SetImageFactory(nullptr);
        Lark::GetSystem()->resourceManager.reset();
        DeinitFileSystem();
    }
    SampleLevelResources(const SampleLevelResources&) = delete;
    SampleLevelResources& operator=(const SampleLevelResources&) = delete;

    bool ready = false;
    std::shared_ptr<Lark::ResourceManager> manager = std::make_shared<Lark::ResourceManager>();
};

// The level scene declares item pictures in its library: every declared kind
// is a known one, and an item of it gets both pictures, drawn and loaded.
TEST(SampleDataTest, LevelSceneMakesAnItemOfEveryDeclaredKind) {
    SampleLevelResources resources;
    ASSERT_TRUE(resources.ready);
    {
        auto level = testlevel::FakeLevel::CreateFromFile("properties/level/Level_00.xml");
        ASSERT_NE(level, nullptr);
        const Lark::ClipPtr items = level->GetScene()->FindClip("_library.Items");
        ASSERT_NE(items, nullptr);
        std::vector<std::string> declared;
        for (const Lark::ClipPtr& kind : items->GetChildren()) {
            const std::string& name = kind->GetName();
            declared.push_back(name);
            int id = -1;
            ASSERT_TRUE(FindItemKindId(name, id)) << name;
            auto item = CreateMedvaleItem(level, nullptr, id, nullptr);
            ASSERT_NE(item, nullptr) << name;
            ASSERT_NE(item->GetItemClip(), nullptr) << name;
            ASSERT_NE(item->GetRequestClip(), nullptr) << name;
            auto picture = std::dynamic_pointer_cast<Lark::TImageExRenderable>(item->GetItemClip()->GetContent());
            ASSERT_NE(picture, nullptr) << name;
            EXPECT_EQ(picture->GetImageWidth(), 48) << name;
            auto bubble = item->GetRequestClip()->FindChild("Bubble");
            ASSERT_NE(bubble, nullptr) << name;
            auto bubbleImage = std::dynamic_pointer_cast<Lark::TImageExRenderable>(bubble->GetContent());
            ASSERT_NE(bubbleImage, nullptr) << name;
            EXPECT_EQ(bubbleImage->GetImageWidth(), 72) << name;
            EXPECT_EQ(item->GetPoints(), level->GetRequestPoints(name)) << name;
        }
        EXPECT_EQ(declared, (std::vector<std::string>{"Medicine", "Pills", "Laundry", "LaundryOut", "Reception",
                                                      "Surgery", "Visitor", "Heart", "Pet", "Syringe", "Clothes",
                                                      "Chart", "Flowers", "FirstAidKit", "Bucket"}));
        EXPECT_EQ(level->GetRequestPoints("Surgery"), 250);
        EXPECT_TRUE(level->trace.empty()) << level->TraceText();
    }
}

// Every building object of the level scene is made, as the level loads it,
// without a reported problem: the patient rooms of the room rows, the
// reception desks, the surgery room, the elevators of the "ElevatorShaft"
// variables, the air conditioner with its button and the two vehicles with
// their marks; a frame updates them.
TEST(SampleDataTest, LevelSceneBuildsEveryBuildingObject) {
    SampleLevelResources resources;
    ASSERT_TRUE(resources.ready);
    {
        auto level = testlevel::FakeLevel::CreateLevel("properties/level/Level_00.xml");
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->rooms.size(), 4u);
        for (const auto& [number, room] : level->rooms) {
            ASSERT_NE(room, nullptr) << number;
            EXPECT_EQ(room->GetDoors().size(), 2u) << number;
            EXPECT_NE(room->GetDefNode(), nullptr) << number;
            EXPECT_NE(room->GetVisitorNode(), nullptr) << number;
            EXPECT_NE(room->GetProgressBar(), nullptr) << number;
            EXPECT_NE(room->GetAlarmBar(), nullptr) << number;
            EXPECT_NE(room->FindClip("Flowers"), nullptr) << number;
            // The floor clip the room stands in and its Def node agree.
            char floorName[16];
            std::snprintf(floorName, sizeof(floorName), "Floor%02d", room->GetFloorNumber());
            EXPECT_EQ(room->GetClip()->GetParent()->GetName(), floorName) << number;
        }
        EXPECT_EQ(level->FindRoom(1)->GetPairedRoom(), level->FindRoom(2));
        EXPECT_EQ(level->GetRoomsOnFloor(1).size(), 2u);
        ASSERT_EQ(level->receptions.size(), 1u);
        EXPECT_EQ(level->receptions[0]->GetSlots().size(), 2u);
        auto surgery = level->GetSurgeryRoom();
        ASSERT_NE(surgery, nullptr);
        EXPECT_EQ(surgery->GetDoors().size(), 3u);
        EXPECT_NE(surgery->GetConfig(), nullptr);
        EXPECT_NE(surgery->GetSign(), nullptr);
        EXPECT_NE(surgery->GetHealthPlace(), nullptr);
        EXPECT_NE(surgery->GetProgressBar(), nullptr);
        ASSERT_EQ(level->elevators.size(), 1u);
        EXPECT_EQ(level->GetElevator(0)->GetFloors().size(), 2u);
        EXPECT_EQ(level->GetElevator(0)->GetSlots().size(), 2u);
        // The shaft nodes name the elevator by its index in the level.
        EXPECT_EQ(level->GetElevator(0)->GetName(), "ElevatorShaft00");
        EXPECT_NE(level->FindGraphNodeById("ElevatorShaft00Floor00"), nullptr);
        EXPECT_NE(level->FindGraphNodeById("ElevatorShaft00Floor01"), nullptr);
        auto conditioner = level->airConditioner;
        ASSERT_NE(conditioner, nullptr);
        EXPECT_EQ(conditioner->GetMode(), kAirConditionerHot);
        EXPECT_GE(conditioner->GetWorkingTimeLeft(), 30.0f);
        EXPECT_NE(level->GetFakeScreen()->GetButton("AirConditionerDef"), nullptr);
        // The vehicles: the ambulance's car drives between its "Close",
        // "Open" and "End" marks, the helicopter slides between "Close" and
        // "Open".
        ASSERT_NE(level->ambulance, nullptr);
        EXPECT_TRUE(level->ambulance->GetCar()->CanMove());
        EXPECT_NE(level->GetScene()->FindClip("_root.Ambulance.End"), nullptr);
        ASSERT_NE(level->helicopter, nullptr);
        auto door = std::dynamic_pointer_cast<TSlidingDoor>(level->helicopter->GetDoor());
        ASSERT_NE(door, nullptr);
        EXPECT_TRUE(door->CanMove());
        level->RunFrames(2);
        EXPECT_TRUE(conditioner->IsWorking());
        EXPECT_TRUE(level->trace.empty()) << level->TraceText();
    }
}

// ===== Characters =====
// A character of the Paramedic row walks from the ground floor's Paramedic
// node to Room01's Def node on the first floor, riding the elevator, within
// a minute of frames and without a reported problem.
TEST(SampleDataTest, CharacterRidesTheElevatorToTheFirstFloor) {
    SampleLevelResources resources;
    ASSERT_TRUE(resources.ready);
    {
        auto level = testlevel::FakeLevel::CreateLevel("properties/level/Level_00.xml");
        ASSERT_NE(level, nullptr);
        Lark::ClipPtr clip = level->GetScene()->GetRoot()->CreateChild(nullptr, "Walker");
        ASSERT_NE(clip, nullptr);
        clip->CreateChild(nullptr, "AnimIdle");
        clip->CreateChild(nullptr, "AnimWalk");
        auto walker = std::make_shared<TCharacter>();
        ASSERT_TRUE(walker->Init(walker, level, clip, level->GetConfig()->FindCharacterConfig("Paramedic")));
        auto start = level->FindGraphNodeById("Paramedic");
        auto target = level->FindGraphNodeById("Room01Def");
        ASSERT_NE(start, nullptr);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(start->name.compare(0, 7, "Floor00"), 0);
        walker->PlaceAtNode(start);
        walker->SetAnimationState(kAnimIdle, kAnimNone);
        bool arrived = false;
        bool rode = false;
        ASSERT_TRUE(walker->WalkTo(target, [&] { arrived = true; }));
        level->RunUntil(
            [&] {
                walker->Update(testlevel::FakeLevel::kStep);
                rode = rode || walker->IsInElevator();
                return arrived;
            },
            60 * 60, "a character rides to Room01Def");
        EXPECT_TRUE(rode);
        EXPECT_EQ(walker->GetCurrentNode(), target);
        EXPECT_TRUE(level->trace.empty()) << level->TraceText();
    }
}

// ===== Staff =====
// The first level's staff as the loader makes them: the paramedic with its
// drawn strips and a usable wheelchair (hearing the air conditioner's
// mode), the doctor and the visitor, each Idle. The paramedic then walks
// from the ground floor's Paramedic node to Room01's Def node on the first
// floor, updated by the level, riding the elevator with its chair hidden,
// within a minute of frames and without a reported problem. A second
// paramedic joins from the sixth stage on (and in endless play) in every
// level.
TEST(SampleDataTest, SampleStaffAreMadeAndTheParamedicRidesToRoom01) {
    SampleLevelResources resources;
    ASSERT_TRUE(resources.ready);
    for (const char* file : {"properties/level/Level_00.xml", "properties/level/Level_03.xml"}) {
        for (const auto& [mask, count] : {std::pair{1 << 4, 1u}, {1 << 5, 2u}, {1 << 9, 2u}, {1024, 2u}}) {
            auto staged = testlevel::FakeLevel::CreateFromFile(file);
            ASSERT_NE(staged, nullptr);
            staged->GetScene()->SetGroupMask(mask);
            staged->LoadLevel();
            EXPECT_EQ(staged->paramedics.size(), count) << file << " mask " << mask;
            EXPECT_EQ(staged->doctors.size(), 1u) << file << " mask " << mask;
        }
    }
    {
        auto level = testlevel::FakeLevel::CreateFromFile("properties/level/Level_00.xml");
        ASSERT_NE(level, nullptr);
        level->GetScene()->SetGroupMask(1);
        level->LoadLevel();
        ASSERT_EQ(level->paramedics.size(), 1u);
        ASSERT_EQ(level->doctors.size(), 1u);
        ASSERT_EQ(level->visitors.size(), 1u);
        auto cells = [](const Lark::ClipPtr& clip) {
            auto image = clip ? Lark::ClipContentAs<Lark::TImageExRenderable>(clip) : nullptr;
            return image ? image->GetCellCount() : 0;
        };
        auto paramedic = level->paramedics[0];
        const Lark::ClipPtr clip = paramedic->GetClip();
        EXPECT_EQ(cells(clip->FindChild("AnimIdle.Picture")), 2);
        EXPECT_EQ(cells(clip->FindChild("AnimWalkLeft.Picture")), 4);
        EXPECT_EQ(cells(clip->FindChild("AnimWalkRight.Picture")), 4);
        ASSERT_NE(paramedic->GetWheelchair(), nullptr);
        for (const char* side : {"Left", "Right"}) {
            EXPECT_EQ(cells(clip->FindChild(std::string("Wheelchair.") + side)->GetChild(0)), 4) << side;
            EXPECT_NE(clip->FindChild(std::string("Wheelchair.") + side + ".Patient"), nullptr) << side;
        }
        EXPECT_EQ(paramedic->GetAirConditionerMode(), kAirConditionerHot);
        // The delay's first step is owned from the start: 2 s.
        EXPECT_FLOAT_EQ(paramedic->GetDelay(), 2.0f);
        for (const std::shared_ptr<TCharacter>& other : {std::shared_ptr<TCharacter>(level->doctors[0]),
                                                        std::shared_ptr<TCharacter>(level->visitors[0])}) {
            const std::string name = other->GetClip()->GetName();
            EXPECT_EQ(other->GetAnimationState(), kAnimIdle) << name;
            EXPECT_EQ(cells(other->GetClip()->FindChild("AnimIdle.Picture")), 2) << name;
            EXPECT_EQ(cells(other->GetClip()->FindChild("AnimWalk.Picture")), 4) << name;
        }
        EXPECT_FLOAT_EQ(level->doctors[0]->GetSurgeryDuration(), TMedvaleDoctor::kBaseSurgeryDuration);

        auto start = level->FindGraphNodeById("Paramedic");
        auto target = level->FindGraphNodeById("Room01Def");
        ASSERT_NE(start, nullptr);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(start->name.compare(0, 7, "Floor00"), 0);
        paramedic->PlaceAtNode(start);
        bool arrived = false;
        bool rode = false;
        bool chairHiddenInCabin = true;
        bool wasInCabin = false;
        ASSERT_TRUE(paramedic->WalkTo(target, [&] { arrived = true; }));
        level->RunUntil(
            [&] {
                // The chair hides at the paramedic's first update in the cabin.
                const bool inCabin = paramedic->IsInElevator();
                if (inCabin && wasInCabin)
                    chairHiddenInCabin = chairHiddenInCabin && !paramedic->GetWheelchair()->GetClip()->IsVisible();
                rode = rode || inCabin;
                wasInCabin = inCabin;
                return arrived;
            },
            60 * 60, "the paramedic rides to Room01Def");
        EXPECT_TRUE(rode);
        EXPECT_TRUE(chairHiddenInCabin);
        EXPECT_EQ(paramedic->GetCurrentNode(), target);
        EXPECT_TRUE(level->trace.empty()) << level->TraceText();
    }
}

// ===== Menu layouts =====
namespace {

// What the screens' code looks up in a menu layout, and how its buttons
// leave: a button whose handler closes its screen or navigates itself must
// carry no closing or navigating target of its own (the base would act on
// it a second time), and a button that relies on its target must have it.
struct MenuLayoutRule {
    const char* path;
    std::vector<const char*> buttons;
    // Clip paths below the scene root.
    std::vector<const char*> clips;
    std::vector<const char*> untargeted;
    // Button and the id its "next" or "dialog" target names.
    std::vector<std::pair<const char*, const char*>> targeted;
};

const std::vector<MenuLayoutRule>& MenuLayoutRules() {
    static const std::vector<MenuLayoutRule> rules = {
        {"properties/menu/MenuMain.xml",
         {"NewGameButton", "NewEndlessButton", "ProfileButton", "SettingsButton", "CreditsButton",
          "TellAFriendButton", "QuitButton"},
         {"WelcomeText"},
         {"NewGameButton", "NewEndlessButton", "TellAFriendButton", "MoreGamesButton"},
         {{"ProfileButton", "ID_CHOOSE_PROFILE"},
          {"SettingsButton", "ID_SETTINGS_DIALOG"}, {"CreditsButton", "ID_CREDITS"}, {"QuitButton", "ID_EXIT_DIALOG"}}},
        {"properties/menu/MenuIntro.xml", {"SkipButton"}, {"Slides", "Fader", "Background"}, {"SkipButton"}, {}},
        {"properties/menu/MenuLoading.xml", {}, {"ProgressBar", "Bar.PIVOT_Bar.Bar"}, {}, {}},
        {"properties/menu/MenuSequelDialog.xml", {"CloseButton"}, {}, {}, {{"CloseButton", "ID_BACK"}}},
        {"properties/menu/MenuExitDialog.xml", {"YesButton", "NoButton"}, {}, {}, {}},
        {"properties/menu/MenuCredits.xml",
         {"BackButton", "SequelButton"},
         {},
         {},
         {{"BackButton", "ID_BACK"}, {"SequelButton", "ID_WANT_SEQUEL_DIALOG"}}},
        {"properties/menu/MenuSelectLevel.xml",
         {"Level00Button", "Level01Button", "Level02Button", "Level03Button", "Level04Button", "Stage00Button",
          "Stage01Button", "Stage02Button", "Stage03Button", "Stage04Button", "Stage05Button", "Stage06Button",
          "Stage07Button", "Stage08Button", "Stage09Button", "Stage00ExpertButton", "Stage01ExpertButton",
          "Stage02ExpertButton", "Stage03ExpertButton", "Stage04ExpertButton", "Stage05ExpertButton",
          "Stage06ExpertButton", "Stage07ExpertButton", "Stage08ExpertButton", "Stage09ExpertButton", "PlayButton",
          "BackButton"},
         {},
         {"BackButton"},
         {}},
        {"properties/menu/MenuBriefing.xml", {"StartButton"}, {}, {}, {}},
        {"properties/menu/MenuSummary.xml",
         {"ContinueButton", "RetryButton", "Continue2Button", "Retry2Button"},
         {"Panel.WinImage", "Panel.FailImage", "Panel.WinButtons", "Panel.FailButtons", "Panel.GoalReachedText",
          "Panel.ExpertReachedText", "Panel.LevelStageText", "Panel.Stats.PatientsHealed.Value",
          "Panel.Stats.PatientsMoved.Value", "Panel.Stats.SpecialPointsCollected.Value", "Panel.Stats.BestCombo.Value",
          "Panel.Stats.Score.Value", "Panel.Stats.Goal.Value", "Panel.Stats.ExpertGoal.Value"},
         {"ContinueButton", "Continue2Button"},
         {{"RetryButton", "ID_NEXT"}, {"Retry2Button", "ID_NEXT"}}},
        {"properties/menu/MenuInGame.xml", {"ResumeButton", "RetryButton", "MainMenuButton"}, {}, {}, {}},
        {"properties/menu/MenuCreateProfileDialog.xml",
         {"EditButton", "CreateButton", "CancelButton"},
         {"Dialog.Info", "Dialog.Warning", "Dialog.Unwritable", "Dialog.DiskFull"},
         {"CreateButton"},
         {{"CancelButton", "ID_BACK"}}},
        {"properties/menu/MenuChooseProfile.xml",
         {"CreateButton", "DeleteButton", "SelectButton", "BackButton"},
         {},
         {"CreateButton", "SelectButton"},
         {{"BackButton", "ID_BACK"}}},
        {"properties/menu/MenuSettingsDialog.xml", {"YesButton", "NoButton"}, {}, {"YesButton", "NoButton"}, {}},
        {"properties/menu/MenuConfirmDialog.xml", {"YesButton", "NoButton"}, {}, {"YesButton", "NoButton"}, {}},
        {"properties/menu/MenuConfirmResetProfileDialog.xml",
         {"YesButton", "NoButton"},
         {},
         {"YesButton", "NoButton"},
         {}},
        {"properties/menu/MenuSkipTutorialDialog.xml", {"YesButton", "NoButton"}, {}, {"YesButton", "NoButton"}, {}},
        {"properties/menu/MenuTryExpertModeDialog.xml",
         {"YesButton", "NoButton"},
         {},
         {"YesButton", "NoButton"},
         {}},
        {"properties/menu/MenuChooseDifficultyDialog.xml",
         {"NormalButton", "ExpertButton"},
         {},
         {"NormalButton", "ExpertButton"},
         {}},
        {"properties/menu/MenuReportProfileCorruptionDialog.xml", {"OKButton"}, {}, {"OKButton"}, {}},
        {"properties/menu/MenuSaveFailedDialog.xml", {"OKButton"}, {"Heading"}, {"OKButton"}, {}},
        {"properties/menu/MenuDeleteFailedDialog.xml", {"OKButton"}, {"Heading"}, {"OKButton"}, {}},
        {"properties/menu/MenuNoticeDialog.xml", {"OKButton"}, {}, {"OKButton"}, {}},
        {"properties/menu/MenuSignIn.xml", {"OkButton"}, {"Dialog", "FailedDialog"}, {"OkButton"}, {}},
        {"properties/menu/MenuUpgradeDialog.xml",
         {"BackButton", "ResetButton"},
         {"Buttons", "PointCount", "UpgradeEnabled.Title", "UpgradeEnabled.Cost.Value", "UpgradeEnabled.Hint",
          "UpgradeDisabled.Title", "UpgradeDisabled.Cost.Value", "UpgradeDisabled.Hint"},
         {"ResetButton"},
         {{"BackButton", "ID_BACK"}}},
    };
    return rules;
}

// The sample data mounted with the resources the menus draw with: the
// start-up and common groups, decoded into headless images, sounds into the
// headless output.
class SampleMenuResources {
public:
    SampleMenuResources() {
        const std::filesystem::path bin(LARK_TEST_BIN_DIR);
        mounted = InitFileSystem((bin / "medvale").c_str()) &&
                  MountArchive((bin / "Game.pak").c_str(), nullptr, false) == 1 &&
                  MountArchive((bin / "Game_en.pak").c_str(), nullptr, false) == 1;
        manager = std::make_shared<Lark::ResourceManager>();
        Lark::GetSystem()->resourceManager = manager;
        Lark::SharedResourceManager = manager;
        Platform::Audio::ForceDeviceKind(Platform::Audio::DeviceKind::Headless);
        auto sounds = std::make_shared<Lark::DSoundManager>();
        sounds->Init();
        Lark::GetSystem()->soundManager = sounds;
        Lark::ResourceManager::SetImageFactory(&MakeHeadlessImage);
        Lark::ResourceManager::SetTextureFactory(&MakeHeadlessTexture);
        manager->SetAtlasImageFolder("properties/atlases/textures");
        manager->SetAtlasFolder("properties/atlases");
        for (const char* manifest : {"properties/ResourceManifest.xml", "properties/ResourceManifest_fonts.xml",
                                     "properties/ResourceManifest_platform_images.xml"})
            mounted = manager->LoadResourceManifest(manifest) && mounted;
        mounted = manager->LoadAtlasDescriptions("Init") && mounted;
        for (const char* group : {"Init", "CommonGame"}) mounted = manager->LoadGroup(group) && mounted;
        Lark::PropertiesParser parser(&table);
        mounted = parser.ParsePropertiesFile("properties/localized/Text.xml") && mounted;
    }
    ~SampleMenuResources() {
        Lark::ResourceManager::SetImageFactory(nullptr);
        Lark::ResourceManager::SetTextureFactory(nullptr);
        Lark::GetSystem()->soundManager.reset();
        Platform::Audio::ClearForcedDeviceKind();
        Lark::SharedResourceManager.reset();
        Lark::GetSystem()->resourceManager.reset();
        DeinitFileSystem();
    }

    bool mounted = false;
    std::shared_ptr<Lark::ResourceManager> manager;
    Table table;
};

// The button's closing or navigating target: its "dialog", else its "next";
// empty when it has neither.
std::string TargetOf(const TMenuBase::ButtonPtr& button) {
    for (const std::string& target : {button->dialog, button->next})
        if (!target.empty() && target != "ID_NONE") return target;
    return std::string();
}

}  // namespace

// Every menu layout loads into a screen without a reported problem; every
// button's pictures and sounds exist and its label is in the text table; the
// buttons and clips the screens' code looks up are there, and the buttons'
// targets follow the rules above.
TEST(SampleDataTest, MenuLayoutsCarryWhatTheScreensLookUp) {
    SampleMenuResources data;
    ASSERT_TRUE(data.mounted);
    std::vector<std::string> layouts;
    ListFiles("properties/menu", layouts);
    ASSERT_FALSE(layouts.empty());
    for (const MenuLayoutRule& rule : MenuLayoutRules())
        EXPECT_NE(std::find(layouts.begin(), layouts.end(), rule.path), layouts.end()) << rule.path;

    std::vector<std::string> problems;
    Lark::DataProblemHook oldHook =
        Lark::SetDataProblemHook([&problems](const std::string& m) { problems.push_back(m); });
    auto widgets = std::make_shared<Lark::WidgetManager>();
    for (const std::string& path : layouts) {
        SCOPED_TRACE(path);
        std::shared_ptr<TMenuBase> screen = CreateMenuBase(nullptr, path);
        widgets->AddWidget(screen.get());
        ASSERT_TRUE(screen->IsLoaded());
        for (const TMenuBase::ButtonPtr& button : screen->GetButtons()) {
            if (!button->normalImage.empty()) {
                EXPECT_NE(data.manager->GetImagePtr(button->normalImage), nullptr) << button->name;
            }
            for (const std::string& sound : {button->clickSound, button->enterSound})
                if (!sound.empty()) {
                    EXPECT_GE(data.manager->GetSoundId(sound), 0) << button->name << " " << sound;
                }
        }
        for (const auto& [name, var] : screen->GetScene()->GetVariableMap()) {
            std::string key;
            if (var->GetString("text", key, "") && !key.empty() && key[0] != '#') {
                EXPECT_EQ(data.table.texts.count(key), 1u) << name << " " << key;
            }
        }
        for (const MenuLayoutRule& rule : MenuLayoutRules()) {
            if (path != rule.path) continue;
            for (const char* name : rule.buttons) EXPECT_NE(screen->GetButton(name), nullptr) << name;
            for (const char* clip : rule.clips) EXPECT_NE(screen->GetScene()->GetRoot()->FindChild(clip), nullptr) << clip;
            for (const char* name : rule.untargeted)
                if (const TMenuBase::ButtonPtr button = screen->GetButton(name)) {
                    EXPECT_EQ(TargetOf(button), "") << name;
                }
            for (const auto& [name, target] : rule.targeted) {
                const TMenuBase::ButtonPtr button = screen->GetButton(name);
                ASSERT_NE(button, nullptr) << name;
                EXPECT_EQ(TargetOf(button), target) << name;
            }
        }
        widgets->RemoveWidget(screen.get());
    }
    Lark::SetDataProblemHook(oldHook);
    EXPECT_EQ(problems, std::vector<std::string>());
}

// A button drawn from a picture is as large as its picture. The picture is
// drawn at its own size from the button's left edge, while the button's
// "width" and "height" make its clickable area and centre it on its place:
// a size other than the picture's draws the picture off its place and
// leaves part of it dead to clicks. Every definition with a "normal" picture
// counts: the screens', the levels' and the cutscenes' buttons, and the
// upgrade rows that the shop makes its buttons from.
TEST(SampleDataTest, ButtonsAreAsLargeAsTheirPictures) {
    SampleMenuResources data;
    ASSERT_TRUE(data.mounted);
    std::vector<std::string> files;
    for (const char* folder : {"properties/menu", "properties/level", "properties/cutscene"}) ListFiles(folder, files);
    int sized = 0;
    std::vector<std::string> problems;
    for (const std::string& file : files) {
        auto scene = Lark::Scene::Create();
        ASSERT_TRUE(scene->LoadFromFile(file)) << file;
        for (const auto& [name, var] : scene->GetVariableMap()) {
            std::string normal;
            if (!var->GetString("normal", normal, "") || normal.empty()) continue;
            Lark::Image* picture = data.manager->GetImagePtr(normal);
            if (!picture) continue;  // a missing picture is another test's finding
            ++sized;
            float width = -1.0f;
            float height = -1.0f;
            var->GetFloat("width", width, -1.0f);
            var->GetFloat("height", height, -1.0f);
            for (const auto& [axis, given, own] : {std::tuple{"width", width, picture->GetWidth()},
                                                   std::tuple{"height", height, picture->GetHeight()}})
                if (given >= 0.0f && static_cast<int>(given) != static_cast<int>(own))
                    problems.push_back(file + " " + name + ": " + axis + " " + std::to_string(static_cast<int>(given)) +
                                       ", its picture " + normal + " " + std::to_string(static_cast<int>(own)));
        }
    }
    EXPECT_GT(sized, 0);
    EXPECT_EQ(problems, std::vector<std::string>());
}

// Every level file of the data can be played in each of its stages: the
// parts a level needs are there, the HUD's clips, every room row's clip and
// its "Def" node, every click target's node and a reception with its places.
TEST(SampleDataTest, EveryLevelFilePlaysEachOfItsStages) {
    const std::filesystem::path bin(LARK_TEST_BIN_DIR);
    ASSERT_TRUE(InitFileSystem((bin / "medvale").c_str()));
    ASSERT_EQ(MountArchive((bin / "Game.pak").c_str(), nullptr, false), 1);
    ASSERT_NE(SelectCurrentGameDescription("Medvale Brisko"), nullptr);
    auto manager = std::make_shared<Lark::ResourceManager>();
    Lark::GetSystem()->resourceManager = manager;
    Lark::ResourceManager::SetImageFactory(&MakeHeadlessImage);
    ASSERT_TRUE(manager->LoadResourceManifest("properties/ResourceManifest.xml")) << manager->GetLastError();
    std::vector<std::string> problems;
    Lark::DataProblemHook oldHook =
        Lark::SetDataProblemHook([&problems](const std::string& m) { problems.push_back(m); });
    int played = 0;
    for (const std::string& file : LevelFiles()) {
        const std::vector<int> stages = LevelStages(file);
        EXPECT_FALSE(stages.empty()) << file;
        for (int stage : stages) {
            SCOPED_TRACE(file + " stage " + std::to_string(stage));
            const StageScreen opened(file, stage);
            ASSERT_TRUE(opened.loaded);
            const std::shared_ptr<TGameBase>& screen = opened.screen;
            std::shared_ptr<Lark::Scene> scene = screen->GetScene();
            problems.clear();
            auto level = std::dynamic_pointer_cast<TMedvale>(TMedvaleImpl::Create(screen));
            ASSERT_NE(level, nullptr) << (problems.empty() ? "" : problems.front());
            ++played;
            // (Text clips are made only with their fonts, which this check
            // does not load.)
            for (const char* hud : {"HUD", "HUD.TimeProgressBar", "HUD.GoalPointsProgressBar",
                                    "HUD.ExpertPointsProgressBar", "HUD.GoalTextContainer", "HUD.ExpertTextContainer"})
                EXPECT_NE(scene->GetRoot()->FindChild(hud), nullptr) << hud;
            for (const auto& [key, row] : level->GetConfig()->GetRoomConfigs()) {
                auto room = std::dynamic_pointer_cast<TMedvaleRoomConfig>(row);
                if (!room) continue;
                EXPECT_NE(scene->GetRoot()->FindChild(room->clip), nullptr) << key;
                EXPECT_NE(level->FindGraphNodeById(key + "Def"), nullptr) << key;
            }
            for (const auto& [variable, value] : scene->GetVariableMap()) {
                if (variable.size() < 3 || variable.compare(variable.size() - 3, 3, "Def") != 0) continue;
                EXPECT_NE(level->FindGraphNodeById(variable), nullptr) << variable;
            }
            std::shared_ptr<TReception> desk = CreateReception(0, level);
            ASSERT_NE(desk, nullptr);
            EXPECT_FALSE(desk->GetSlots().empty());
            EXPECT_TRUE(problems.empty()) << problems.front();
        }
    }
    EXPECT_GT(played, 0);
    Lark::SetDataProblemHook(oldHook);
    Lark::ResourceManager::SetImageFactory(nullptr);
    Lark::GetSystem()->resourceManager.reset();
    DeinitFileSystem();
}

// ===== Level data =====
// Every level file passes the level-data checker in each of its stages (the
// stage's group mask picks its rooms and nodes), its stages' texts read
// from the game's text table: no problem at all. The game's fonts are
// loaded, so that the HUD's text clips are made.
TEST(SampleDataTest, EveryLevelFilePassesTheLevelDataChecker) {
    SampleMenuResources resources;
    ASSERT_TRUE(resources.mounted);
    const LevelTextLookup texts = [&resources](const std::string& key, std::wstring& text) {
        const auto found = resources.table.texts.find(key);
        if (found == resources.table.texts.end()) return false;
        text = found->second;
        return true;
    };
    ASSERT_TRUE(resources.manager->LoadGroup("Level_00")) << resources.manager->GetLastError();
    int checked = 0;
    for (const std::string& file : LevelFiles()) {
        const std::string name = file.substr(file.rfind('/') + 1);
        const std::vector<int> stages = LevelStages(file);
        EXPECT_FALSE(stages.empty()) << file;
        for (int stage : stages) {
            auto scene = Lark::Scene::Create();
            scene->SetGroupMask(stage == 10 ? 1024 : 1 << stage);
            ASSERT_TRUE(scene->LoadFromFile(file)) << file;
            auto config = std::make_shared<TMedvaleConfig>();
            config->ReadRows(scene->GetVariableMap());
            const std::vector<std::string> problems = CheckLevelData(name.substr(0, 8), scene, config, texts);
            std::string lines;
            for (const std::string& problem : problems) lines += "  " + problem + "\n";
            EXPECT_TRUE(problems.empty()) << file << " stage " << stage << ":\n" << lines;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

namespace {

// A stage's level as the level screen makes it, with what a test stands
// characters on open to it.
class WardOfStage : public TMedvaleImpl {
public:
    using TMedvaleImpl::intruders;
    using TMedvaleImpl::patients;
    using TMedvaleImpl::patientSchedule;
    using TMedvaleImpl::playerActions;
    using TMedvaleImpl::receptions;
};

// The box a marker's badge is drawn in (the picture centred on its clip).
bool MarkerBadge(const PlayerAction& action, float box[4]) {
    const Lark::ClipPtr badge = action.marker ? action.marker->FindChild("Background") : nullptr;
    auto picture = Lark::ClipContentAs<Lark::TImageExRenderable>(badge);
    if (!picture) return false;
    const Lark::LarkVector2 at = badge->GetWorldPosition();
    const float halfWidth = static_cast<float>(picture->GetImageWidth()) / 2.0f;
    const float halfHeight = static_cast<float>(picture->GetImageHeight()) / 2.0f;
    box[0] = at.x - halfWidth;
    box[1] = at.y - halfHeight;
    box[2] = at.x + halfWidth;
    box[3] = at.y + halfHeight;
    return true;
}

}  // namespace

// Every character the player gives a task stands where the task's markers
// find a place clear of everything else a click reaches (the rooms, the
// item sources, the buttons and the other characters), on the screen and
// off its own figure, however the others stand, and no two characters'
// markers lie on each other: in each stage of every level every reception
// place holds a patient (of each row's template in turn) with her first aid
// queued, while the intruder of the stage stands on each of his spots with
// his own task queued. A marker that finds no clear place stands on
// something else the player clicks and takes the clicks meant for it.
TEST(SampleDataTest, EveryCharactersTaskMarkersFindAClearPlaceWhereverItStands) {
    SampleMenuResources resources;
    ASSERT_TRUE(resources.mounted);
    for (int group = 0; group < 5; ++group)
        ASSERT_TRUE(resources.manager->LoadGroup(FormatToString("Level_%02d", group)))
            << resources.manager->GetLastError();
    std::vector<std::string> crowded;
    int laidOut = 0;
    for (const std::string& file : LevelFiles()) {
        const std::string name = file.substr(file.rfind('/') + 1);
        const std::vector<int> stages = LevelStages(file);
        EXPECT_FALSE(stages.empty()) << file;
        for (int stage : stages) {
            const std::string where = name.substr(0, 8) + " stage " + std::to_string(stage);
            SCOPED_TRACE(where);
            const StageScreen opened(file, stage);
            ASSERT_TRUE(opened.loaded);
            const std::shared_ptr<TGameBase>& screen = opened.screen;
            std::shared_ptr<Lark::Scene> scene = screen->GetScene();
            auto ward =
                std::dynamic_pointer_cast<WardOfStage>(TMedvaleImpl::Start(std::make_shared<WardOfStage>(), screen));
            ASSERT_NE(ward, nullptr);
            const size_t spots = scene->GetGraphs().front().FindNodesByValue("Intruder", scene->GetGroupMask()).size();
            const auto queueFirstAid = [&] {
                for (const auto& patient : ward->patients)
                    ward->QueueCharacterAction("Patient", "Nurse", patient, patient->GetReceptionSlot()->placeNode);
            };
            const auto expectClear = [&](const std::string& standing) {
                ward->LayoutActionMarkers();
                std::vector<std::pair<const PlayerAction*, std::array<float, 4>>> badges;
                for (const PlayerAction& action : ward->playerActions) {
                    ++laidOut;
                    std::array<float, 4> box{};
                    ASSERT_TRUE(MarkerBadge(action, box.data())) << action.targetName;
                    if (!action.markerClear)
                        crowded.push_back(FormatToString("%s, %s: the markers of %s find no clear place (at %g, %g)",
                                                         where.c_str(), standing.c_str(), action.targetName.c_str(),
                                                         box[0], box[1]));
                    for (const auto& [other, drawn] : badges)
                        if (box[0] < drawn[2] && drawn[0] < box[2] && box[1] < drawn[3] && drawn[1] < box[3])
                            crowded.push_back(FormatToString("%s, %s: the markers of %s lie on those of %s",
                                                             where.c_str(), standing.c_str(),
                                                             action.targetName.c_str(), other->targetName.c_str()));
                    badges.emplace_back(&action, box);
                }
            };
            std::set<std::string> looks;
            for (const auto& entry : ward->patientSchedule) looks.insert(entry->templateName);
            ASSERT_FALSE(looks.empty());
            for (const std::string& look : looks) {
                // Every reception place taken by a patient of that look.
                std::shared_ptr<WardOfStage::TMedvalePatientInfo> row;
                for (const auto& entry : ward->patientSchedule)
                    if (entry->templateName == look) row = entry;
                for (const auto& reception : ward->receptions)
                    while (reception->HasFreeSlot()) {
                        auto entry = std::make_shared<WardOfStage::TMedvalePatientInfo>(*row);
                        entry->receptionIndex = reception->GetIndex();
                        const size_t before = ward->patients.size();
                        ward->AdmitPatient(entry);
                        ASSERT_EQ(ward->patients.size(), before + 1);
                    }
                queueFirstAid();
                expectClear(look + " on every reception place");
                // The intruder walks in and stands on each of his spots in
                // turn, for as long as he stands on it.
                for (const auto& intruder : ward->intruders) {
                    std::set<std::string> visited;
                    intruder->ComeInNow();
                    for (int step = 0; step < 6000 && visited.size() < spots; ++step) {
                        intruder->Update(0.1f);
                        const auto spot = intruder->GetTarget();
                        if (!spot || intruder->IsWalking() || !visited.insert(spot->name).second) continue;
                        ward->QueueCharacterAction("Intruder", "", intruder, spot);
                        expectClear(look + " on every reception place, the intruder on " + spot->name);
                        ward->ClearActions();
                        queueFirstAid();
                    }
                    EXPECT_EQ(visited.size(), spots) << "the intruder's spots";
                }
                ward->ClearActions();
                for (const auto& patient : ward->patients) {
                    patient->ReleaseReceptionSlot();
                    patient->GetClip()->GetParent()->RemoveChild(patient->GetClip());
                }
                ward->patients.clear();
            }
        }
    }
    EXPECT_GT(laidOut, 0);
    std::string lines;
    for (const std::string& line : crowded) lines += "  " + line + "\n";
    EXPECT_TRUE(crowded.empty()) << lines;
}

// The checker's rule of the patients' looks holds every patient template in
// bed, in every mood, and in the wheelchair facing either way: the first
// level with one of those pictures of a template pointed at the other
// template's is reported there, and only there.
TEST(SampleDataTest, ThePatientsLookRuleFindsAPatientDrawnAsTheOther) {
    SampleMenuResources resources;
    ASSERT_TRUE(resources.mounted);
    ASSERT_TRUE(resources.manager->LoadGroup("Level_00")) << resources.manager->GetLastError();
    const struct Case {
        const char* picture;  // under "_library."
        const char* other;    // the other template's picture
        const char* where;    // the template and the clip the problem names
    } cases[] = {
        {"PatientWomanTemplate.AnimRoom.Normal.Bed", "IMAGE_PATIENT_MAN_IN_BED",
         R"(template PatientWomanTemplate: "AnimRoom.Normal")"},
        {"PatientWomanTemplate.AnimRoom.Angry.Bed", "IMAGE_PATIENT_MAN_IN_BED",
         R"(template PatientWomanTemplate: "AnimRoom.Angry")"},
        {"PatientTemplate.AnimRoom.Irritated.Bed", "IMAGE_PATIENT_WOMAN_IN_BED",
         R"(template PatientTemplate: "AnimRoom.Irritated")"},
        {"PatientWomanTemplate.AnimWheelchair.Picture", "IMAGE_PATIENT_MAN_WHEELCHAIR_RIGHT",
         R"(template PatientWomanTemplate: "AnimWheelchair")"},
        {"PatientTemplate.AnimWheelchairLeft.Picture", "IMAGE_PATIENT_WOMAN_WHEELCHAIR_LEFT",
         R"(template PatientTemplate: "AnimWheelchairLeft")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        auto scene = Lark::Scene::Create();
        scene->SetGroupMask(1);
        ASSERT_TRUE(scene->LoadFromFile("properties/level/Level_00.xml"));
        auto picture =
            Lark::ClipContentAs<Lark::TImageExRenderable>(scene->FindClip(std::string("_library.") + c.picture));
        ASSERT_NE(picture, nullptr);
        picture->SetImageId(c.other);
        auto config = std::make_shared<TMedvaleConfig>();
        config->ReadRows(scene->GetVariableMap());
        const std::vector<std::string> problems = CheckLevelData("Level_00", scene, config);
        std::string lines;
        for (const std::string& problem : problems) lines += "  " + problem + "\n";
        const std::string where = std::string(R"(level "Level_00": )") + c.where + " draws " + c.other;
        ASSERT_EQ(problems.size(), 2u) << lines;
        for (const std::string& problem : problems) EXPECT_EQ(problem.rfind(where, 0), 0u) << lines;
        EXPECT_NE(lines.find("too little of the template's own look"), std::string::npos) << lines;
        EXPECT_NE(lines.find("in the look of template"), std::string::npos) << lines;
    }
}

// The upgrade shop stacks its rows: every upgrade row of every level (the
// rows the shop makes its buttons from) is the only button of a group of a
// vertical layout of the shop, so that a row bought out, or not offered in
// the stage, leaves no gap in the list.
TEST(SampleDataTest, TheShopStacksEveryUpgradeRowOfEveryLevel) {
    SampleMenuResources resources;
    ASSERT_TRUE(resources.mounted);
    std::set<std::string> stacked;
    {
        auto shop = Lark::Scene::Create();
        ASSERT_TRUE(shop->LoadFromFile("properties/menu/MenuUpgradeDialog.xml"));
        for (const std::shared_ptr<Lark::sVar>& var : shop->GetVariableList()) {
            MenuLayout layout;
            if (!var || !ReadMenuLayout(*var, layout) || layout.type != MenuLayout::kVerticalFlow) continue;
            for (const MenuLayoutGroup& group : layout.groups)
                if (group.names.size() == 1) stacked.insert(group.names.front());
        }
    }
    int rows = 0;
    for (const std::string& file : LevelFiles()) {
        auto scene = Lark::Scene::Create();
        ASSERT_TRUE(scene->LoadFromFile(file)) << file;
        auto config = std::make_shared<TMedvaleConfig>();
        config->ReadRows(scene->GetVariableMap());
        for (const auto& [key, row] : config->GetUpgradeConfigs()) {
            ++rows;
            EXPECT_EQ(stacked.count(key), 1u) << file << ": upgrade row " << key << " is in no row of the shop's layout";
        }
    }
    EXPECT_GT(rows, 0);
}

// ===== Patients =====
// The patient rows and their templates: five heart places with their icon,
// half icon and particle, the combo badge, an animated strip at the
// reception and a picture for every animation state a patient shows; each
// template's room picture has the three moods. The rows carry their
// patience and request lists, and the stages a patience modifier.
TEST(SampleDataTest, PatientTemplatesAndRowsCarryWhatPatientsUse) {
    SampleLevelResources resources;
    ASSERT_TRUE(resources.ready);
    {
        auto level = testlevel::FakeLevel::CreateFromFile("properties/level/Level_00.xml");
        ASSERT_NE(level, nullptr);
        std::shared_ptr<TMedvaleConfig> config = level->GetConfig();
        for (const char* name : {"PatientTemplate", "PatientWomanTemplate"}) {
            SCOPED_TRACE(name);
            Lark::ClipPtr clip = level->GetScene()->FindClip(std::string("_library.") + name);
            ASSERT_NE(clip, nullptr);
            Lark::ClipPtr health = clip->FindChild("Health");
            ASSERT_NE(health, nullptr);
            ASSERT_EQ(health->GetChildCount(), 5);
            for (const Lark::ClipPtr& place : health->GetChildren())
                for (const char* part : {"Icon", "HalfIcon", "Particle"})
                    EXPECT_NE(place->FindChild(part), nullptr) << place->GetName() << "." << part;
            EXPECT_NE(FindAnimatedClip(clip->FindChild("ComboIcon"), false), nullptr);
            EXPECT_NE(FindAnimatedClip(clip->FindChild("AnimReception"), true), nullptr);
            for (const char* state : {"AnimPick", "AnimRoom", "AnimWheelchair", "AnimJoy", "AnimIdle", "AnimWalk",
                                      "AnimSpecial", "AnimSpecialEnd"})
                EXPECT_NE(FindAnimatedClip(clip->FindChild(state), false), nullptr) << state;
            EXPECT_NE(FindAnimatedClip(clip->FindChild("AnimJoy"), true), nullptr);
            for (const char* mood : {"Angry", "Irritated", "Normal"})
                EXPECT_NE(clip->FindChild(std::string("AnimRoom.") + mood), nullptr) << mood;
        }
        auto simple = config->FindCustomerConfig("PatientSimple");
        ASSERT_NE(simple, nullptr);
        EXPECT_EQ(simple->patience, 30.0f);
        EXPECT_EQ(simple->patiencePenalty, 5.0f);
        ASSERT_EQ(simple->requests.size(), 1u);
        EXPECT_EQ(simple->requests[0].itemId, 0);
        auto surgery = config->FindCustomerConfig("PatientSurgery");
        ASSERT_NE(surgery, nullptr);
        ASSERT_EQ(surgery->requests.size(), 2u);
        EXPECT_EQ(surgery->requests[0].itemId, 5);
        EXPECT_EQ(surgery->requests[1].itemId, 10);
        EXPECT_EQ(surgery->requests[1].startDelay, 3.0f);
        EXPECT_EQ(surgery->requests[1].probability, 0.5f);
        auto visit = config->FindCustomerConfig("PatientVisit");
        ASSERT_NE(visit, nullptr);
        EXPECT_EQ(visit->requests.at(0).itemId, 6);
        EXPECT_NE(config->FindCustomerConfig("PatientPair"), nullptr);
        ASSERT_NE(config->GetLevelConfig(0), nullptr);
        EXPECT_EQ(config->GetLevelConfig(0)->hardPatienceModifier, -10.0f);
        EXPECT_TRUE(level->trace.empty()) << level->TraceText();
    }
}

// ===== Profile and settings layouts =====
// The profile choice's eight rows with their texts, the creation dialog's
// placeholder and lines, the settings' sliders (each with the percentage
// text two levels above its knob), boxes and labels; buttons whose handler
// closes the screen carry no target.
TEST(SampleDataTest, ProfileAndSettingsLayoutsCarryWhatTheScreensLookUp) {
    SampleMenuResources data;
    ASSERT_TRUE(data.mounted);
    std::vector<std::string> problems;
    Lark::DataProblemHook oldHook =
        Lark::SetDataProblemHook([&problems](const std::string& m) { problems.push_back(m); });
    auto widgets = std::make_shared<Lark::WidgetManager>();
    auto open = [&widgets](const char* path) {
        std::shared_ptr<TMenuBase> screen = CreateMenuBase(nullptr, path);
        widgets->AddWidget(screen.get());
        return screen;
    };
    auto untargeted = [](const std::shared_ptr<TMenuBase>& screen, std::vector<const char*> names) {
        for (const char* name : names) {
            const TMenuBase::ButtonPtr button = screen->GetButton(name);
            ASSERT_NE(button, nullptr) << name;
            EXPECT_EQ(TargetOf(button), "") << name;
        }
    };

    std::shared_ptr<TMenuBase> choice = open("properties/menu/MenuChooseProfile.xml");
    for (int n = 0; n < 8; ++n) {
        const std::string row = "List.Slot" + std::to_string(n);
        const TMenuBase::ButtonPtr button = choice->GetButton("SelectSlot" + std::to_string(n) + "Button");
        ASSERT_NE(button, nullptr) << n;
        EXPECT_TRUE(button->IsCheckBox()) << n;
        for (const char* child : {"", ".ProfileName", ".TimeStamp", ".Level", ".Stage", ".Points"})
            EXPECT_NE(choice->GetScene()->GetRoot()->FindChild(row + child), nullptr) << row << child;
    }
    EXPECT_EQ(choice->GetScene()->GetRoot()->FindChild("List.Slot8"), nullptr);
    untargeted(choice, {"CreateButton", "DeleteButton", "SelectButton"});
    EXPECT_EQ(data.table.texts.count("PROFILE_DAMAGED"), 1u);

    std::shared_ptr<TMenuBase> create = open("properties/menu/MenuCreateProfileDialog.xml");
    EXPECT_NE(create->GetButton("EditButton"), nullptr);
    EXPECT_NE(create->GetButton("CancelButton"), nullptr);
    // The name field draws its text 4 units in from the placeholder's left
    // edge: the placeholder lies inside the field's picture and well in
    // from both of its ends, so that the name stands clear of the rim.
    if (const TMenuBase::ButtonPtr placeholder = create->GetButton("EditButton"); placeholder && placeholder->widget) {
        const Lark::ClipPtr box = create->GetScene()->GetRoot()->FindChild("FieldBox");
        auto picture = Lark::ClipContentAs<Lark::TImageExRenderable>(box);
        ASSERT_TRUE(picture && picture->GetImageWidth() > 1);
        const Lark::LarkVector2 boxAt = box->GetWorldPosition();
        const Lark::LarkVector2 at = placeholder->GetClip()->GetWorldPosition() + placeholder->alignOffset;
        const float halfWidth = static_cast<float>(placeholder->widget->width) / 2.0f;
        const float halfHeight = static_cast<float>(placeholder->widget->height) / 2.0f;
        const float boxHalfWidth = static_cast<float>(picture->GetImageWidth()) / 2.0f;
        const float boxHalfHeight = static_cast<float>(picture->GetImageHeight()) / 2.0f;
        EXPECT_GE((at.x - halfWidth) - (boxAt.x - boxHalfWidth), 10.0f);
        EXPECT_GE((boxAt.x + boxHalfWidth) - (at.x + halfWidth), 10.0f);
        EXPECT_GE(at.y - halfHeight, boxAt.y - boxHalfHeight);
        EXPECT_LE(at.y + halfHeight, boxAt.y + boxHalfHeight);
    }
    untargeted(create, {"CreateButton", "EditButton"});
    for (const char* clip : {"Dialog.Info", "Dialog.Warning", "Dialog.Unwritable", "Dialog.DiskFull"})
        EXPECT_NE(create->GetScene()->GetRoot()->FindChild(clip), nullptr) << clip;

    std::shared_ptr<TMenuBase> settings = open("properties/menu/MenuSettingsDialog.xml");
    for (const char* name : {"MusicVolumeButton", "SoundVolumeButton"}) {
        const TMenuBase::ButtonPtr slider = settings->GetButton(name);
        ASSERT_NE(slider, nullptr) << name;
        EXPECT_EQ(slider->slide, TButton::kSlideHorizontal) << name;
        const Lark::ClipPtr group = slider->GetClip()->GetParent()->GetParent();
        EXPECT_NE(group->FindChild("Text"), nullptr) << name;
        // The label and the percentage stand on the groove's line: centred
        // on it, not hanging below it from their top.
        const Lark::ClipPtr groove = group->FindChild("Track.Groove");
        ASSERT_NE(groove, nullptr) << name;
        for (const char* text : {"Label", "Text"}) {
            const Lark::ClipPtr clip = group->FindChild(text);
            auto renderable = Lark::ClipContentAs<Lark::TRenderableString2>(clip);
            ASSERT_NE(renderable, nullptr) << name << " " << text;
            EXPECT_EQ(renderable->GetVAlign(), Lark::TRenderableString2::kAlignMiddle) << name << " " << text;
            EXPECT_FLOAT_EQ(clip->GetWorldPosition().y, groove->GetWorldPosition().y) << name << " " << text;
        }
    }
    for (const char* box : {"UseGameCursors", "Fullscreen", "Difficulty", "Tutorial"}) {
        const TMenuBase::ButtonPtr button = settings->GetButton(std::string(box) + "Button");
        ASSERT_NE(button, nullptr) << box;
        EXPECT_TRUE(button->IsCheckBox()) << box;
        EXPECT_NE(settings->GetButton(std::string(box) + "LabelButton"), nullptr) << box;
    }
    EXPECT_NE(settings->GetScene()->GetRoot()->FindChild("Fullscreen.Warning"), nullptr);
    untargeted(settings, {"YesButton", "NoButton"});
    EXPECT_GE(data.manager->GetSoundId("SND_COMMON_MENUCLICK"), 0);

    for (const auto& screen : {choice, create, settings}) widgets->RemoveWidget(screen.get());
    Lark::SetDataProblemHook(oldHook);
    EXPECT_EQ(problems, std::vector<std::string>());
}

// Every department row has its clip, every department clip its row, and each
// is made with one slot per room of its row that the level has, in every
// level's first and last stage and in endless play (the ground floor's
// department of the later levels needs room 4 open from the first stage).
TEST(SampleDataTest, LevelSceneBuildsEveryDepartment) {
    SampleLevelResources resources;
    ASSERT_TRUE(resources.ready);
    for (const char* file : {"properties/level/Level_00.xml", "properties/level/Level_01.xml",
                             "properties/level/Level_02.xml", "properties/level/Level_03.xml",
                             "properties/level/Level_04.xml"}) {
        for (int mask : {1, 1 << 9, 1024}) {
            SCOPED_TRACE(std::string(file) + " mask " + std::to_string(mask));
            auto level = testlevel::FakeLevel::CreateFromFile(file);
            ASSERT_NE(level, nullptr);
            level->GetScene()->SetGroupMask(mask);
            level->LoadLevel();
            const auto& rows = level->GetConfig()->GetDepartmentConfigs();
            EXPECT_FALSE(rows.empty());
            for (const Lark::ClipPtr& clip : level->GetScene()->GetRoot()->GetChildren()) {
                if (clip->GetName().rfind("Department", 0) == 0) {
                    EXPECT_EQ(rows.count(clip->GetName()), 1u) << clip->GetName();
                }
            }
            ASSERT_EQ(level->departments.size(), rows.size());
            for (const auto& department : level->departments) {
                const std::string& key = department->GetClip()->GetName();
                int existing = 0;
                for (int room : rows.at(key)->rooms) existing += level->FindRoom(room) ? 1 : 0;
                EXPECT_EQ(department->GetSlotCount(), existing) << key;
                EXPECT_EQ(static_cast<size_t>(existing), rows.at(key)->rooms.size()) << key;
                EXPECT_GT(department->GetPoints(), 0) << key;
            }
            EXPECT_TRUE(level->trace.empty()) << level->TraceText();
        }
    }
}

// The intruder strolls in each level from its stage on (and in endless
// play): before it, the walking graph has no "Intruder" spot in the stage's
// group and the intruder stays away; from it on, it walks in within its
// first half minute.
TEST(SampleDataTest, TheIntruderComesFromItsLevelsStage) {
    SampleLevelResources resources;
    ASSERT_TRUE(resources.ready);
    const std::pair<const char*, int> levels[] = {
        {"properties/level/Level_00.xml", 0}, {"properties/level/Level_01.xml", 5},
        {"properties/level/Level_02.xml", 3}, {"properties/level/Level_03.xml", 1},
        {"properties/level/Level_04.xml", 0}};
    for (const auto& [file, first] : levels) {
        auto scene = Lark::Scene::Create();
        ASSERT_TRUE(scene->LoadFromFile(file)) << file;
        ASSERT_FALSE(scene->GetGraphs().empty()) << file;
        for (int stage = 0; stage <= 10; ++stage) {
            const int mask = stage == 10 ? 1024 : 1 << stage;
            EXPECT_EQ(scene->GetGraphs().front().FindNodesByValue("Intruder", mask).empty(), stage < first)
                << file << " stage " << stage;
        }
    }
    // Played: the second level's intruder stays away in the stage before
    // its own and walks in there.
    for (int stage : {4, 5}) {
        SCOPED_TRACE("Level_01 stage " + std::to_string(stage));
        auto level = testlevel::FakeLevel::CreateFromFile("properties/level/Level_01.xml");
        ASSERT_NE(level, nullptr);
        level->GetScene()->SetGroupMask(1 << stage);
        level->LoadLevel();
        ASSERT_EQ(level->intruders.size(), 1u);
        const std::shared_ptr<TMedvaleIntruder> intruder = level->intruders.front();
        level->RunFrames(30 * 60);
        EXPECT_EQ(intruder->GetTarget() != nullptr, stage == 5);
        EXPECT_TRUE(level->trace.empty()) << level->TraceText();
    }
}

// ===== Nurse and her cart =====
namespace {

const char* const kCartFacings[] = {"Left", "Right", "DownLeft", "DownRight", "UpLeft", "UpRight"};

// What the nurse's clip must hold: "AnimIdle", "AnimWalkLeft" and
// "AnimWalkRight", each with the "Normal" variant; "Cart" with at least one
// cart, each with a body, a "Slots.<facing>Middle" and an overlay per facing
// and places "Slot" + two digits (no number twice), each with a child per
// facing. One line per fault.
std::vector<std::string> NurseClipFaults(const Lark::ClipPtr& nurse) {
    std::vector<std::string> faults;
    if (!nurse) return {"no clip \"Characters.Nurse\""};
    for (const char* animation : {"AnimIdle", "AnimWalkLeft", "AnimWalkRight"}) {
        if (!nurse->FindChild(std::string(animation) + ".Normal")) faults.push_back(std::string(animation) + ".Normal");
    }
    Lark::ClipPtr carts = nurse->FindChild("Cart");
    if (!carts || carts->GetChildCount() == 0) {
        faults.push_back("no cart under \"Cart\"");
        return faults;
    }
    for (const Lark::ClipPtr& cart : carts->GetChildren()) {
        const std::string name = cart->GetName();
        for (const char* facing : kCartFacings) {
            for (const std::string& part : {std::string(facing), "Slots." + std::string(facing) + "Middle",
                                            std::string(facing) + "Overlay"}) {
                if (!cart->FindChild(part)) faults.push_back(name + "." + part);
            }
        }
        Lark::ClipPtr slots = cart->FindChild("Slots");
        std::vector<int> numbers;
        for (const Lark::ClipPtr& place : slots ? slots->GetChildren() : std::vector<Lark::ClipPtr>{}) {
            const std::string& placeName = place->GetName();
            if (placeName.compare(0, 4, "Slot") != 0) continue;
            if (placeName.size() != 6 || !std::isdigit(static_cast<unsigned char>(placeName[4])) ||
                !std::isdigit(static_cast<unsigned char>(placeName[5]))) {
                faults.push_back(name + ".Slots." + placeName + " is not \"Slot\" and two digits");
                continue;
            }
            const int number = std::stoi(placeName.substr(4));
            if (std::find(numbers.begin(), numbers.end(), number) != numbers.end())
                faults.push_back(name + ".Slots." + placeName + " twice");
            numbers.push_back(number);
            for (const char* facing : kCartFacings) {
                if (!place->FindChild(facing)) faults.push_back(name + ".Slots." + placeName + "." + facing);
            }
        }
        if (numbers.empty()) faults.push_back(name + " has no places");
    }
    return faults;
}

}  // namespace

// Every level file's nurse clip has her animations and carts with their
// places; on the first level she is made without a problem, with her
// pictures and her row's speed, and an item she picks up shows in the place
// for the way she faces; the intruder comes in at the ground floor and has
// its spots, and the pet templates exist.
TEST(SampleDataTest, EveryLevelsNurseHasHerAnimationsAndCarts) {
    SampleLevelResources resources;
    ASSERT_TRUE(resources.ready);
    int checked = 0;
    for (const std::string& file : LevelFiles()) {
        auto scene = Lark::Scene::Create();
        ASSERT_TRUE(scene->LoadFromFile(file)) << file;
        for (const std::string& fault : NurseClipFaults(scene->FindClip("_root.Characters.Nurse")))
            ADD_FAILURE() << file << ": " << fault;
        ++checked;
    }
    EXPECT_GT(checked, 0);
    {
        auto level = testlevel::FakeLevel::CreateLevel("properties/level/Level_00.xml");
        ASSERT_NE(level, nullptr);
        ASSERT_NE(level->nurse, nullptr) << level->TraceText();
        TMedvaleNurse& nurse = *level->nurse;
        EXPECT_EQ(level->GetPlayer(), level->nurse);
        EXPECT_GT(nurse.GetSpeed(), 0.0f);
        EXPECT_EQ(nurse.GetAirConditionerMode(), level->airConditioner->GetMode());
        ASSERT_NE(nurse.GetCart(), nullptr);
        EXPECT_GE(nurse.GetCart()->GetPlaces().size(), 2u);
        for (const char* picture : {"AnimIdle.Normal.Picture", "AnimIdle.Hot.Picture", "Cart.Cart01.Right.Picture",
                                    "Cart.Cart01.RightOverlay.Picture"}) {
            auto image = Lark::ClipContentAs<Lark::TImageExRenderable>(nurse.GetClip()->FindChild(picture));
            ASSERT_NE(image, nullptr) << picture;
            EXPECT_GT(image->GetImageWidth(), 0) << picture;
        }
        ASSERT_TRUE(nurse.PickUpItem(0));
        nurse.SetAnimation(kAnimWalk, kDirDownLeft, kAnimIdle);
        const auto& place = nurse.GetCart()->GetPlaces().front();
        EXPECT_EQ(place->clips.at("DownLeft")->GetChildCount(), 1);
        EXPECT_EQ(place->clips.at("Right")->GetChildCount(), 0);
        // The intruder with its ground-floor entrance and two spots; every
        // pet template a patient row names is in the library.
        ASSERT_EQ(level->intruders.size(), 1u);
        EXPECT_NE(level->intruders[0]->PickEntrance(), nullptr);
        Lark::TGraphNodeList spots;
        level->GetScene()->GetGraphs().front().FindNodes(spots, "Intruder", level->GetScene()->GetGroupMask());
        EXPECT_EQ(spots.size(), 2u);
        for (const auto& [key, row] : level->GetConfig()->GetAllConfigs()) {
            auto patient = std::dynamic_pointer_cast<TMedvalePatientConfig>(row);
            if (patient && !patient->petTemplate.empty()) {
                EXPECT_NE(level->GetScene()->FindClip("_library." + patient->petTemplate), nullptr) << key;
            }
        }
        EXPECT_NE(CreateMedvalePet(level, level->GetScene()->GetRoot()->FindChild("Characters")->AddChildCopy(
                                              level->GetScene()->FindClip("_library.PetDog"))),
                  nullptr);
        level->RunFrames(2);
        EXPECT_TRUE(level->trace.empty()) << level->TraceText();
    }
}

// ===== Intro, loading screen and cutscenes =====
// The intro's slides with their pictures (taken by path); the timeline of
// the loading screen's animated bar with "Begin" before "End"; every file of
// the cutscene folder named as the game looks it up (the opening or closing
// cutscene of a stage of the career), with its slides, each with a timeline
// and a "finish" frame at which its picture rests centred on the screen,
// the buttons the cutscene screen reacts to, its
// pictures in the groups the screen loads for that kind of cutscene, its
// sounds and its caption texts in the table. Each level's first stage has
// its opening cutscene and its last stage its closing one.
TEST(SampleDataTest, IntroLoadingBarAndCutscenesHaveWhatTheirScreensUse) {
    SampleMenuResources data;
    ASSERT_TRUE(data.mounted);
    for (const char* group :
         {"Cutscene", "CutsceneIntro", "CutsceneIntroHQ", "MainMenuBackgroundForCutscene", "CutsceneOutro"})
        EXPECT_TRUE(data.manager->LoadGroup(group)) << group << " " << data.manager->GetLastError();
    std::vector<std::string> problems;
    Lark::DataProblemHook oldHook =
        Lark::SetDataProblemHook([&problems](const std::string& m) { problems.push_back(m); });
    auto widgets = std::make_shared<Lark::WidgetManager>();
    {
        auto intro = std::dynamic_pointer_cast<TMenuIntro>(CreateMenuIntro(nullptr, "properties/menu/MenuIntro.xml"));
        widgets->AddWidget(intro.get());
        ASSERT_EQ(intro->GetSlides().size(), 3u);
        for (const auto& slide : intro->GetSlides()) {
            ASSERT_TRUE(slide->image);
            EXPECT_EQ(slide->image->GetWidthInt(), 1024);
            EXPECT_EQ(slide->image->GetHeightInt(), 768);
            EXPECT_GT(slide->in + slide->hold + slide->out, 1.0f);
        }
        widgets->RemoveWidget(intro.get());
    }
    {
        auto loading =
            std::dynamic_pointer_cast<TMenuLoading>(CreateMenuLoading(nullptr, "properties/menu/MenuLoading.xml"));
        widgets->AddWidget(loading.get());
        auto bar = Lark::ClipContentAs<Lark::TTimeAnimation>(
            GetClipAbovePivot(loading->GetScene()->FindClip(std::string("_root.") + TMenuLoading::kAnimatedBar)));
        ASSERT_TRUE(bar);
        EXPECT_GE(bar->GetNamedFrameTime("Begin", 0), 0);
        EXPECT_GT(bar->GetNamedFrameTime("End", 0), bar->GetNamedFrameTime("Begin", 0));
        // The first frame shows the loading screen: its pictures are in the
        // start-up group, none is read on demand.
        ForEachClip(loading->GetScene()->GetRoot(), [&](const Lark::ClipPtr& clip) {
            if (auto picture = Lark::ClipContentAs<Lark::TImageExRenderable>(clip)) {
                const auto* record = data.manager->FindRecord(Lark::ResourceManager::kImage, picture->GetImageId());
                EXPECT_TRUE(record && record->group == "Init") << picture->GetImageId();
            }
        });
        widgets->RemoveWidget(loading.get());
    }
    std::vector<std::string> files;
    ListFiles("properties/cutscene", files);
    std::set<std::string> names;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string name = file.substr(file.rfind('/') + 1);
        names.insert(name);
        // "Cutscene_LL_SS.xml" before a stage, "PostCutscene_LL_SS.xml" after
        // it, for level LL 00..04 and stage SS 00..09: another name is never
        // played.
        const bool closing = name.rfind("Post", 0) == 0;
        int level = -1;
        int stage = -1;
        char rest[8] = {};
        const int read = std::sscanf(name.c_str() + (closing ? 4 : 0), "Cutscene_%2d_%2d%7s", &level, &stage, rest);
        char expected[40];
        std::snprintf(expected, sizeof expected, "%sCutscene_%02d_%02d.xml", closing ? "Post" : "", level, stage);
        EXPECT_TRUE(read == 3 && name == expected && level >= 0 && level <= 4 && stage >= 0 && stage <= 9);

        auto cutscene = std::dynamic_pointer_cast<TMenuCutscene>(CreateMenuCutscene(nullptr, ""));
        cutscene->SetCutscene(file, closing ? TMenuCutscene::kClosingCutscene : TMenuCutscene::kOpeningCutscene);
        std::vector<std::string> groups;
        std::vector<std::string> atlases;
        cutscene->ListResourceGroups(groups, atlases);
        widgets->AddWidget(cutscene.get());
        const Lark::ClipPtr slides = cutscene->GetScene()->FindClip("_root.Slides");
        ASSERT_TRUE(slides);
        ASSERT_GT(cutscene->GetSlideCount(), 0);
        bool stops = false;
        for (int i = 0; i < cutscene->GetSlideCount(); ++i) {
            auto timeline = TMenuCutscene::FindTimeline(slides->GetChild(i));
            ASSERT_TRUE(timeline) << i;
            EXPECT_GT(timeline->GetNamedFrameTime("finish", 0), 0) << i;
            stops = stops || timeline->GetNamedFrameCount("next") > 0;
            const Lark::ClipPtr picture = slides->GetChild(i)->FindChild("PIVOT_Picture.Picture");
            auto image = Lark::ClipContentAs<Lark::TImageExRenderable>(picture);
            ASSERT_TRUE(image) << i;
            timeline->GotoFrame(timeline->GetNamedFrameTime("finish", 0));
            // The picture is drawn about its clip's position.
            EXPECT_NEAR(picture->GetWorldPosition().x, 512.0f, 1.0f)
                << "slide " << i << ": its picture does not come to rest centred";
        }
        EXPECT_TRUE(stops);
        for (const char* name : {"NextButton", "PreviousButton", "SkipButton", "PlayButton", "JumpButton"}) {
            TMenuBase::ButtonPtr button = cutscene->GetButton(name);
            ASSERT_NE(button, nullptr) << name;
            EXPECT_NE(data.manager->GetImagePtr(button->normalImage), nullptr) << name;
            std::string key;
            cutscene->GetScene()->GetVariableMap().at(name)->GetString("text", key, "");
            EXPECT_EQ(data.table.texts.count(key), 1u) << name << " " << key;
        }
        ForEachClip(cutscene->GetScene()->GetRoot(), [&](const Lark::ClipPtr& clip) {
            if (auto sound = Lark::ClipContentAs<Lark::TSoundXAudio>(clip)) {
                EXPECT_GE(sound->GetSoundIndex(), 0) << clip->GetName();
            }
            if (auto picture = Lark::ClipContentAs<Lark::TImageExRenderable>(clip)) {
                EXPECT_GT(picture->GetImageWidth(), 0) << clip->GetName();
                const auto* record = data.manager->FindRecord(Lark::ResourceManager::kImage, picture->GetImageId());
                EXPECT_TRUE(record && std::find(groups.begin(), groups.end(), record->group) != groups.end())
                    << picture->GetImageId() << " is not in a group this kind of cutscene loads";
            }
            auto text = Lark::ClipContentAs<Lark::TRenderableString2>(clip);
            if (text && !text->GetTextKey().empty()) {
                EXPECT_EQ(data.table.texts.count(text->GetTextKey()), 1u) << text->GetTextKey();
            }
        });
        widgets->RemoveWidget(cutscene.get());
    }
    for (int level = 0; level <= 4; ++level) {
        char opening[40];
        char closing[40];
        std::snprintf(opening, sizeof opening, "Cutscene_%02d_00.xml", level);
        std::snprintf(closing, sizeof closing, "PostCutscene_%02d_09.xml", level);
        EXPECT_EQ(names.count(opening), 1u) << opening;
        EXPECT_EQ(names.count(closing), 1u) << closing;
    }
    Lark::SetDataProblemHook(oldHook);
    EXPECT_EQ(problems, std::vector<std::string>());
}

// Every picture of the cutscenes' slides and of the stages' briefings shows
// the one scene its words name (the level-data checker's picture rule): a
// briefing's, the ward its stage is played in, read from the level's file
// (an endless run's ward has no rooftop reception where its career's last
// stages have one, so it shows a picture of its own ward).
TEST(SampleDataTest, CutsceneAndBriefingPicturesShowWhatTheirWordsName) {
    SampleMenuResources data;
    ASSERT_TRUE(data.mounted);
    // (A picture is shown only once loaded.)
    for (const char* group : {"CommonGame", "Cutscene", "CutsceneIntro", "CutsceneOutro"})
        ASSERT_TRUE(data.manager->LoadGroup(group)) << group << " " << data.manager->GetLastError();
    std::vector<ShownPicture> shown;
    std::vector<std::string> files;
    ListFiles("properties/cutscene", files);
    for (const std::string& file : files) {
        auto scene = Lark::Scene::Create();
        ASSERT_TRUE(scene->LoadFromFile(file)) << file;
        ListCutscenePictures(file.substr(file.rfind('/') + 1), *scene, shown);
    }
    std::map<int, std::shared_ptr<Lark::Scene>> levels;
    for (const std::string& file : LevelFiles()) {
        auto scene = Lark::Scene::Create();
        ASSERT_TRUE(scene->LoadFromFile(file)) << file;
        levels[std::atoi(file.substr(file.size() - 6, 2).c_str())] = scene;
    }
    ASSERT_FALSE(levels.empty());
    auto briefing = Lark::Scene::Create();
    ASSERT_TRUE(briefing->LoadFromFile("properties/menu/MenuBriefing.xml"));
    ListBriefingPictures(*briefing, shown, [&levels](int level, int stage) {
        const auto found = levels.find(level);
        return found == levels.end() ? std::string() : StageWardName(level, *found->second, stage);
    });
    EXPECT_GT(shown.size(), files.size());
    const std::vector<std::string> problems = CheckShownPictures(shown);
    std::string lines;
    for (const std::string& problem : problems) lines += "  " + problem + "\n";
    EXPECT_TRUE(problems.empty()) << lines;
}
// ===== end of intro, loading screen and cutscenes =====

// ===== Clinic and buy dialog =====
// The clinic scene loads into the clinic screen without a reported problem:
// every upgrade row names item clips "<room>.<row>" (exactly one ".") whose
// children "<row>_1" .. "<row>_n" are pictures, and gets its item button
// with known pictures and its hint texts; the heart count, the hint panels
// (a shown picture first, then "Title" and "Hint"), Back and Reset are there. The
// buy dialog has a hidden picture for every item, its four buttons close it
// ("ID_BACK") and the clips it fills exist.
TEST(SampleDataTest, ClinicAndBuyDialogCarryWhatTheirScreensUse) {
    SampleMenuResources data;
    ASSERT_TRUE(data.mounted);
    ASSERT_NE(SelectCurrentGameDescription("Medvale Brisko"), nullptr);
    for (const char* group : {"Clinic", "ClinicLocalized"}) ASSERT_TRUE(data.manager->LoadGroup(group)) << group;
    std::vector<std::string> problems;
    Lark::DataProblemHook oldHook =
        Lark::SetDataProblemHook([&problems](const std::string& m) { problems.push_back(m); });
    auto widgets = std::make_shared<Lark::WidgetManager>();
    auto app = std::make_shared<TApplication>();
    std::vector<std::string> items;
    {
        auto clinic = std::dynamic_pointer_cast<TClinicGame>(CreateClinicGame(app, ""));
        ASSERT_NE(clinic, nullptr);
        widgets->AddWidget(clinic.get());
        ASSERT_TRUE(clinic->IsLoaded());
        Lark::ClipPtr root = clinic->GetScene()->GetRoot();
        const auto& rows = clinic->GetConfig()->GetUpgradeConfigs();
        EXPECT_GE(rows.size(), 3u);
        EXPECT_EQ(clinic->GetItemButtons().size(), rows.size());
        for (const auto& [name, row] : rows) {
            SCOPED_TRACE(name);
            for (const auto& upgrade : row->upgrades) {
                ASSERT_NE(upgrade->GetClipSet(), nullptr);
                for (const std::string& item : upgrade->GetClipSet()->paths) {
                    items.push_back(item);
                    ASSERT_EQ(std::count(item.begin(), item.end(), '.'), 1) << item;
                    EXPECT_EQ(item.substr(item.find('.') + 1), name) << item;
                    Lark::ClipPtr clip = root->FindChild(item);
                    ASSERT_NE(clip, nullptr) << item;
                    EXPECT_GE(clip->GetChildCount(), 1) << item;
                    for (int level = 1; level <= clip->GetChildCount(); ++level) {
                        const std::string variant = TClinicGame::VariantPath(item, level);
                        auto picture = Lark::ClipContentAs<Lark::TImageExRenderable>(root->FindChild(variant));
                        ASSERT_NE(picture, nullptr) << variant;
                        EXPECT_NE(picture->GetImage(), nullptr) << variant;
                    }
                }
            }
            const TMenuBase::ButtonPtr button = clinic->GetButton(name);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->IsCheckBox());
            for (const char* key : {"title", "hint"}) {
                std::string text;
                ASSERT_TRUE(row->sourceVariable->GetString(key, text, "")) << key;
                EXPECT_EQ(data.table.texts.count(text), 1u) << text;
            }
        }
        EXPECT_NE(root->FindChild("HeartCount"), nullptr);
        for (const char* panel : {"UpgradeEnabled", "UpgradeDisabled"}) {
            Lark::ClipPtr clip = root->FindChild(panel);
            ASSERT_NE(clip, nullptr) << panel;
            auto picture = Lark::ClipContentAs<Lark::TImageExRenderable>(clip->GetChild(0));
            ASSERT_NE(picture, nullptr) << panel;
            EXPECT_NE(picture->GetImage(), nullptr) << panel;
            // The clinic shows and hides the panel's clip, never its picture.
            EXPECT_TRUE(picture->IsVisible()) << panel << ": its picture is hidden";
            for (const char* line : {"Title", "Hint", "Price", "Status"})
                EXPECT_NE(clip->FindChild(line), nullptr) << panel << " " << line;
        }
        // The panel's lines under the item's own title and hint.
        for (const char* key : {TClinicGame::kPriceText, TClinicGame::kCanBuyText, TClinicGame::kCannotBuyText,
                                TClinicGame::kTopLevelText})
            EXPECT_EQ(data.table.texts.count(key), 1u) << key;
        for (const char* name : {"BackButton", "ResetButton"}) {
            const TMenuBase::ButtonPtr button = clinic->GetButton(name);
            ASSERT_NE(button, nullptr) << name;
            EXPECT_EQ(TargetOf(button), "") << name;
        }
        for (const auto& [name, variable] : clinic->GetScene()->GetVariableMap()) {
            std::string key;
            if (variable->GetString("text", key, "") && !key.empty()) {
                EXPECT_EQ(data.table.texts.count(key), 1u) << key;
            }
        }
        widgets->RemoveWidget(clinic.get());
    }
    EXPECT_FALSE(items.empty());

    std::shared_ptr<TMenuBase> dialog = CreateMenuBase(nullptr, "properties/menu/MenuBuyDialog.xml");
    widgets->AddWidget(dialog.get());
    ASSERT_TRUE(dialog->IsLoaded());
    Lark::ClipPtr root = dialog->GetScene()->GetRoot();
    for (const std::string& item : items) {
        Lark::ClipPtr picture = root->FindChild(item);
        ASSERT_NE(picture, nullptr) << item;
        EXPECT_FALSE(picture->IsVisible()) << item;
        EXPECT_GE(picture->GetChildCount(), 2) << item;
    }
    for (const char* name : {"Upgrade1Button", "Upgrade2Button", "Upgrade3Button", "CancelButton"}) {
        const TMenuBase::ButtonPtr button = dialog->GetButton(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(TargetOf(button), "ID_BACK") << name;
    }
    for (const char* clip : {"HeartCount", "Sold1", "Sold2", "Panel.UpgradeButtons.Cost1",
                             "Panel.UpgradeButtons.Cost2", "Panel.UpgradeButtons.Cost3"})
        EXPECT_NE(root->FindChild(clip), nullptr) << clip;
    widgets->RemoveWidget(dialog.get());
    app->SetCurrentGame(nullptr);
    Lark::SetDataProblemHook(oldHook);
    EXPECT_EQ(problems, std::vector<std::string>());
}
// ===== Shop =====
// The upgrade shop's tooltips are shown pictures (their size places them), its
// sound and particle exist; every upgrade row of every level file is a
// button definition the shop can make: a known picture, a label in the text
// table, and a title and hint in the text table for every step.
// Every tutorial step's buttons stand wholly on the step's panel: Next and
// Skip at the step's markers (the buttons are as large as their pictures and
// centred on their clips).
TEST(SampleDataTest, EveryTutorialStepHoldsItsButtonsOnItsPanel) {
    SampleMenuResources data;
    ASSERT_TRUE(data.mounted);
    std::vector<std::string> problems;
    int steps = 0;
    for (const char* file : {"properties/level/Level_00.xml", "properties/level/Clinic.xml",
                             "properties/menu/MenuUpgradeDialog.xml"}) {
        auto scene = Lark::Scene::Create();
        ASSERT_TRUE(scene->LoadFromFile(file)) << file << ": " << scene->GetLastError();
        const Lark::ClipPtr root = scene->GetRoot();
        const Lark::ClipPtr tutorial = root->FindChild("Tutorial");
        ASSERT_TRUE(tutorial) << file;
        // A button's half size and its clip, from its variables.
        auto button = [&](const std::string& name, Lark::ClipPtr& clip) -> Lark::LarkVector2 {
            const auto var = scene->GetVariableMap().find(name);
            std::string clipName;
            std::string normal;
            if (var == scene->GetVariableMap().end() || !var->second->GetString("clip", clipName, "") ||
                !var->second->GetString("normal", normal, ""))
                return {-1.0f, -1.0f};
            clip = root->FindChild(clipName);
            Lark::Image* picture = data.manager->GetImagePtr(normal);
            if (!picture) return {-1.0f, -1.0f};
            return {static_cast<float>(picture->GetWidth()) / 2.0f, static_cast<float>(picture->GetHeight()) / 2.0f};
        };
        Lark::ClipPtr skipClip;
        Lark::ClipPtr nextClip;
        const Lark::LarkVector2 skipHalf = button("TutorialSkipButton", skipClip);
        const Lark::LarkVector2 nextHalf = button("TutorialNextButton", nextClip);
        ASSERT_TRUE(skipClip && nextClip && skipHalf.x > 0.0f && nextHalf.x > 0.0f) << file;
        for (const Lark::ClipPtr& step : tutorial->GetChildren()) {
            const Lark::ClipPtr panelClip = step->FindChild("Panel");
            auto panel = panelClip ? Lark::ClipContentAs<Lark::TRectRenderable>(panelClip) : nullptr;
            if (!panel) continue;  // a step shown without a panel shows no buttons of its own
            ++steps;
            const Lark::LarkVector2 p = panelClip->GetWorldPosition();
            auto onPanel = [&](const Lark::LarkVector2& at, const Lark::LarkVector2& half) {
                return at.x - half.x >= p.x - panel->GetWidth() / 2.0f && at.x + half.x <= p.x + panel->GetWidth() / 2.0f &&
                       at.y - half.y >= p.y - panel->GetHeight() / 2.0f && at.y + half.y <= p.y + panel->GetHeight() / 2.0f;
            };
            const std::string where = std::string(file) + " " + step->GetName();
            for (const auto& [name, half] : {std::pair{"Next", nextHalf}, std::pair{"Skip", skipHalf}}) {
                const Lark::ClipPtr marker = step->FindChild(name);
                if (marker && !onPanel(marker->GetWorldPosition(), half)) problems.push_back(where + ": " + name);
            }
        }
    }
    EXPECT_GT(steps, 0);
    EXPECT_EQ(problems, std::vector<std::string>());
}

TEST(SampleDataTest, UpgradeShopLayoutAndEveryLevelsUpgradeRows) {
    SampleMenuResources data;
    ASSERT_TRUE(data.mounted);
    ASSERT_TRUE(data.manager->LoadGroup("Particles"));
    EXPECT_GE(data.manager->GetSoundId("SOUND_M_BUY_UPGRADE"), 0);
    EXPECT_TRUE(data.manager->CreateParticleSystem("PARTICLE_M_BUY_UPGRADE"));
    {
        auto scene = Lark::Scene::Create();
        ASSERT_TRUE(scene->LoadFromFile("properties/menu/MenuUpgradeDialog.xml")) << scene->GetLastError();
        for (const char* name : {"UpgradeEnabled", "UpgradeDisabled"}) {
            auto image = Lark::ClipContentAs<Lark::TImageExRenderable>(scene->GetRoot()->FindChild(name));
            ASSERT_TRUE(image) << name;
            EXPECT_NE(data.manager->GetImagePtr(image->GetImageId()), nullptr) << name;
            // The shop shows and hides the tooltip's clip, never its picture:
            // a picture hidden in the layout ("visible" on the Image) stays
            // hidden and the tooltip's texts float over the ward.
            EXPECT_TRUE(image->IsVisible()) << name << ": its picture is hidden";
        }
    }
    std::vector<std::string> files;
    ListFiles("properties/level", files);
    int rows = 0;
    for (const std::string& file : files) {
        const std::string name = file.substr(file.rfind('/') + 1);
        if (name.compare(0, 6, "Level_") != 0) continue;
        SCOPED_TRACE(file);
        auto scene = Lark::Scene::Create();
        ASSERT_TRUE(scene->LoadFromFile(file)) << scene->GetLastError();
        auto config = std::make_shared<TMedvaleConfig>();
        config->ReadRows(scene->GetVariableMap());
        for (const auto& [key, row] : config->GetUpgradeConfigs()) {
            ++rows;
            std::string picture, label;
            row->sourceVariable->GetString("normal", picture, "");
            row->sourceVariable->GetString("text", label, "");
            EXPECT_NE(data.manager->GetImagePtr(picture), nullptr) << key << " " << picture;
            EXPECT_EQ(data.table.texts.count(label), 1u) << key << " " << label;
            for (const auto& step : row->upgrades) {
                EXPECT_EQ(data.table.texts.count(step->title), 1u) << key << " " << step->title;
                EXPECT_EQ(data.table.texts.count(step->hint), 1u) << key << " " << step->hint;
            }
        }
    }
    EXPECT_GT(rows, 0);
}
// ===== End of shop =====

// ===== Level selection and results =====
// Every stage the level selection layout can open (each level button's
// level with each stage button's stage, and endless play, stage 10) has its
// level file and its stage row there, and its briefing picture (endless
// play's too, which shows its level's ward as the career's stages do), an
// image the briefing's groups load (what each picture shows is the picture
// rule's of the level-data checker).
TEST(SampleDataTest, EveryStageTheLevelSelectionCanOpenHasItsRowAndBriefingPicture) {
    SampleMenuResources data;
    ASSERT_TRUE(data.mounted);
    auto briefing = Lark::Scene::Create();
    ASSERT_TRUE(briefing->LoadFromFile("properties/menu/MenuBriefing.xml")) << briefing->GetLastError();
    std::vector<int> levels;
    std::vector<int> stages = {10};
    {
        auto layout = Lark::Scene::Create();
        ASSERT_TRUE(layout->LoadFromFile("properties/menu/MenuSelectLevel.xml")) << layout->GetLastError();
        for (const auto& [name, variable] : layout->GetVariableMap()) {
            if (name.size() != 13 || name.compare(7, 6, "Button") != 0) continue;
            const int number = std::atoi(name.substr(5, 2).c_str());
            if (name.compare(0, 5, "Level") == 0) levels.push_back(number);
            if (name.compare(0, 5, "Stage") == 0) stages.push_back(number);
        }
    }
    ASSERT_FALSE(levels.empty());
    ASSERT_GT(stages.size(), 1u);
    for (int level : levels) {
        char file[64];
        std::snprintf(file, sizeof file, "properties/level/Level_%02d.xml", level);
        auto scene = Lark::Scene::Create();
        if (!scene->LoadFromFile(file)) {
            ADD_FAILURE() << file << ": " << scene->GetLastError();
            continue;
        }
        for (int stage : stages) {
            char row[16];
            std::snprintf(row, sizeof row, "Level%02dCfg", stage);
            EXPECT_EQ(scene->GetVariableMap().count(row), 1u) << file << " has no " << row;
            char clip[64];
            std::snprintf(clip, sizeof clip, "_root.Panel.BriefingImages.Level%02dStage%02d", level, stage);
            auto picture = Lark::ClipContentAs<Lark::TImageExRenderable>(
                briefing->FindClip(std::string(clip) + ".Picture"));
            EXPECT_TRUE(picture && data.manager->GetImagePtr(picture->GetImageId()))
                << clip << ": no briefing picture the briefing's groups load";
        }
    }
}

// ===== Playing =====
// The level's effects in the first level: its point effects are made in
// their containers, written in the generated font and kept on the screen by
// that font's measures; the movable effects' container and the clips the
// patients fly; the fireworks' particle definitions with their textures and
// the level's two sounds; the decoration rows with a value each.
TEST(SampleDataTest, LevelSceneMakesPointAndMovableEffects) {
    // The fonts come with the start-up group, the sounds with the common one.
    SampleMenuResources resources;
    ASSERT_TRUE(resources.mounted);
    ASSERT_TRUE(resources.manager->LoadGroup("Level_00")) << resources.manager->GetLastError();
    {
        auto level = testlevel::FakeLevel::CreateFromFile("properties/level/Level_00.xml");
        ASSERT_NE(level, nullptr);
        for (const char* name : {"PointEffect", "LargePointEffect"}) {
            auto effect = CreateMedvalePointEffectFromClip(level, 1020.0f, 2.0f, name);
            ASSERT_NE(effect, nullptr) << name;
            effect->AddPoints(12345, PointEffectColor());
            auto text = Lark::ClipContentAs<Lark::TRenderableString2>(effect->GetClip()->FindChild("Line00.Text"));
            ASSERT_NE(text, nullptr) << name;
            ASSERT_NE(text->GetFont(), nullptr) << name;
            EXPECT_EQ(text->GetWideText(), L"+12345") << name;
            ASSERT_NE(effect->GetClip()->FindChild("Line01.Text"), nullptr) << name;
            // Moved left until its line ends one pixel inside the screen, and
            // down by half its height.
            const TextBlockSize size = MeasureTextBlock(text->GetFont(), L"+12345");
            EXPECT_GT(size.width, 30.0f) << name;
            const Lark::LarkVector2 at = effect->GetClip()->GetWorldPosition();
            EXPECT_FLOAT_EQ(at.x, 1024.0f - size.width / 2.0f - 1.0f) << name;
            EXPECT_FLOAT_EQ(at.y, size.height / 2.0f) << name;
        }
        // A small effect's line is ringed by its shadows on all eight sides,
        // so that the orange reads over the light pictures of the ward (the
        // washing machine, the nurse's cap).
        {
            auto effect = CreateMedvalePointEffectFromClip(level, 500.0f, 300.0f, "PointEffect");
            ASSERT_NE(effect, nullptr);
            effect->AddTextKey("POINT_LAUNDRY", PointEffectColor());
            const Lark::ClipPtr line = effect->GetClip()->FindChild("Line00");
            auto text = Lark::ClipContentAs<Lark::TRenderableString2>(line->FindChild("Text"));
            ASSERT_NE(text, nullptr);
            std::set<std::pair<int, int>> sides;
            for (const Lark::ClipPtr& shadow : line->GetChildren()) {
                auto copy = Lark::ClipContentAs<Lark::TRenderableString2>(shadow);
                if (!copy || shadow->GetName().rfind("TextShadow", 0) != 0) continue;
                EXPECT_EQ(copy->GetWideText(), text->GetWideText()) << shadow->GetName();
                const Lark::LarkVector2 side = shadow->GetPosition() - line->FindChild("Text")->GetPosition();
                sides.emplace((side.x > 0.0f) - (side.x < 0.0f), (side.y > 0.0f) - (side.y < 0.0f));
            }
            sides.erase({0, 0});
            EXPECT_EQ(sides.size(), 8u);
        }
        const Lark::ClipPtr root = level->GetScene()->GetRoot();
        EXPECT_NE(root->FindChild("MovableEffects"), nullptr);
        for (const char* name : {"HeartPointsParticle", "HealingParticle", "BrunhildaParticle"}) {
            Lark::ClipPtr clip = level->GetScene()->FindClip(std::string("_library.") + name);
            ASSERT_NE(clip, nullptr) << name;
            EXPECT_FALSE(clip->IsVisible()) << name;
        }
        for (const char* name : {"GroundFloor", "ReceptionChairs"}) {
            auto row = level->GetConfig()->FindItemConfig(name);
            ASSERT_NE(row, nullptr) << name;
            ASSERT_NE(row->GetNextUpgrade(), nullptr) << name;
            ASSERT_NE(row->GetNextUpgrade()->GetValueSet(), nullptr) << name;
            EXPECT_FALSE(row->GetNextUpgrade()->GetValueSet()->values.empty()) << name;
        }
        EXPECT_TRUE(level->trace.empty()) << level->TraceText();
    }
    for (const char* id : {"PARTICLE_M_FIREWORKS", "PARTICLE_M_FIREWORKS2", "PARTICLE_M_VICTORY"}) {
        std::shared_ptr<PFX::pfxParticleSystem> system = resources.manager->CreateParticleSystem(id);
        ASSERT_TRUE(system) << id;
        EXPECT_TRUE(system->IsTextureSet()) << id;
    }
    for (const char* id : {"SOUND_M_FIREWORKS", "SOUND_M_NEW_PATIENT"})
        EXPECT_GE(resources.manager->GetSoundId(id), 0) << id;
}

// ===== Ward =====
// The first level's ward as the player meets it. Every item source is a
// click target (a button of the level screen) over its own picture, with a
// graph node of the same id; the nurse, made as the loader makes her at the
// chart, walks from there to each source in turn and back, riding the
// elevator to the first floor, without a reported problem, and plays her
// refusal, her mopping and her sending out once each. The task
// marker's template copies into "RequestQueue" with its three pictures and
// its number; the puddle of a bucket request and the items the sources give
// have their pictures; the washing machine's two particle clips wait,
// paused, until laundry starts them; the ward's four sounds decode.
TEST(SampleDataTest, WardSourcesMarkersParticlesAndSounds) {
    SampleMenuResources resources;
    ASSERT_TRUE(resources.mounted);
    ASSERT_TRUE(resources.manager->LoadGroup("Level_00")) << resources.manager->GetLastError();
    {
        auto level = testlevel::FakeLevel::CreateLevel("properties/level/Level_00.xml");
        ASSERT_NE(level, nullptr);
        ASSERT_NE(level->nurse, nullptr);
        const std::shared_ptr<Lark::Scene> scene = level->GetScene();
        const Lark::ClipPtr root = scene->GetRoot();
        auto start = level->FindGraphNodeById("ChartDef");
        ASSERT_NE(start, nullptr);
        // Where the loader puts her.
        level->nurse->PlaceAtNode(start);
        level->nurse->SetAnimationState(kAnimIdle, kAnimNone);
        const std::pair<const char*, const char*> sources[] = {
            {"PharmacyDef", "PharmacySource"}, {"SyringeDef", "SyringeSource"},   {"ClothesDef", "ClothesSource"},
            {"ChartDef", "ChartSource"},       {"FlowerBasketDef", "FlowerBasketSource"},
            {"PillsDef", "PillsSource"},       {"FirstAidKitDef", "FirstAidKitSource"},
            {"MopDef", "MopSource"},           {"TrashDef", "TrashSource"},       {"LaundryDef", "LaundrySource"}};
        for (const auto& [name, clipName] : sources) {
            SCOPED_TRACE(name);
            auto button = level->GetFakeScreen()->GetButton(name);
            ASSERT_NE(button, nullptr);
            const Lark::ClipPtr holder = root->FindChild(clipName);
            ASSERT_NE(holder, nullptr);
            auto picture = Lark::ClipContentAs<Lark::TImageExRenderable>(holder->FindChild("Picture"));
            ASSERT_NE(picture, nullptr);
            ASSERT_NE(button->GetWidget(), nullptr);
            // The click area is the picture.
            EXPECT_EQ(button->GetWidget()->width, picture->GetImageWidth());
            EXPECT_EQ(button->GetWidget()->height, picture->GetImageHeight());
            // The node stands at the picture's foot.
            auto node = level->FindGraphNodeById(name);
            ASSERT_NE(node, nullptr);
            const Lark::LarkVector2 at = holder->GetWorldPosition();
            EXPECT_GE(node->x, at.x);
            EXPECT_LE(node->x, at.x + picture->GetImageWidth());
            EXPECT_NEAR(node->y, at.y + picture->GetImageHeight(), 16.0f);
        }
        // The nurse fetches from every source and comes back to the chart.
        for (const auto& [name, clipName] : sources) {
            for (const auto& target : {level->FindGraphNodeById(name), start}) {
                bool arrived = false;
                ASSERT_TRUE(level->nurse->WalkTo(target, [&] { arrived = true; })) << name;
                level->RunUntil([&] { return arrived; }, 60 * 60, std::string("the nurse walks to ") + name);
                EXPECT_EQ(level->nurse->GetCurrentNode(), target) << name;
            }
        }

        // Her one-shot actions (refusing, mopping, sending out) are strips
        // of four cells in both looks, played once: she is Idle again
        // within a second.
        for (const auto& [state, name] : {std::pair{kAnimDeny, "AnimDeny"}, {kAnimClean, "AnimClean"},
                                          {kAnimGoOut, "AnimGoOut"}}) {
            SCOPED_TRACE(name);
            for (const char* look : {"Normal", "Hot"}) {
                auto strip = Lark::ClipContentAs<Lark::TImageExRenderable>(
                    root->FindChild(std::string("Characters.Nurse.") + name + "." + look));
                ASSERT_NE(strip, nullptr) << look;
                EXPECT_TRUE(strip->IsAnimating()) << look;
                EXPECT_EQ(strip->GetImageWidth(), 48) << look;
            }
            level->nurse->SetAnimationState(state, kAnimNone);
            ASSERT_TRUE(level->nurse->GetAnimationClip() != nullptr && level->nurse->GetAnimationClip()->IsVisible());
            bool done = false;
            level->nurse->PlayAction(kAnimIdle, [&] { done = true; });
            level->RunFrames(2);
            EXPECT_FALSE(done);
            level->RunUntil([&] { return done; }, 60, std::string("the nurse's ") + name);
            EXPECT_EQ(level->nurse->GetAnimationState(), kAnimIdle);
        }

        // A task marker: its badge, tick and cross are pictures, the cross
        // hidden; its number is text in the level's font.
        const Lark::ClipPtr markers = root->FindChild("RequestQueue");
        ASSERT_NE(markers, nullptr);
        const Lark::ClipPtr marker = markers->AddChildCopy(scene->FindClip("_library.RequestQueueTemplate"));
        ASSERT_NE(marker, nullptr);
        for (const char* part : {"Background", "Checked", "Canceled"}) {
            auto image = Lark::ClipContentAs<Lark::TImageExRenderable>(marker->FindChild(part));
            ASSERT_NE(image, nullptr) << part;
            EXPECT_EQ(image->GetImageWidth(), 32) << part;
            EXPECT_EQ(image->IsVisible(), std::string(part) != "Canceled") << part;
        }
        SetClipTextWithShadows(marker->FindChild("Number"), L"3");
        for (const char* part : {"Number", "NumberShadow"}) {
            auto text = Lark::ClipContentAs<Lark::TRenderableString2>(marker->FindChild(part));
            ASSERT_NE(text, nullptr) << part;
            EXPECT_NE(text->GetFont(), nullptr) << part;
            EXPECT_EQ(text->GetWideText(), L"3") << part;
        }
        EXPECT_NE(root->FindChild("DraggedPatient"), nullptr);
        EXPECT_NE(Lark::ClipContentAs<Lark::TImageExRenderable>(scene->FindClip("_library.WaterSlpash.Puddle")),
                  nullptr);
        for (const char* item : {"Syringe", "Clothes", "Chart", "Flowers", "FirstAidKit", "Bucket"})
            EXPECT_NE(Lark::ClipContentAs<Lark::TImageExRenderable>(scene->FindClip(std::string("_library.Items.") +
                                                                                   item + ".Item")),
                      nullptr)
                << item;

        // The washing machine's particles wait for the laundry.
        for (const char* path : {"_root.ParticleBubbles", "_root.IMAGE_M_00_LAUNDRY"}) {
            auto particles = scene->GetClipContentCast<Lark::TParticleControler>(path);
            ASSERT_NE(particles, nullptr) << path;
            ASSERT_NE(particles->GetParticleSystem(), nullptr) << path;
            EXPECT_TRUE(particles->GetParticleSystem()->IsTextureSet()) << path;
            EXPECT_TRUE(particles->GetParticleSystem()->IsPaused()) << path;
            level->GetFakeScreen()->TGameBase::StartParticles(scene, path);
            EXPECT_FALSE(particles->GetParticleSystem()->IsPaused()) << path;
        }
        EXPECT_TRUE(level->trace.empty()) << level->TraceText();
    }
    auto sounds = Lark::GetSystem()->soundManager;
    for (const auto& [id, seconds] : {std::pair{"SOUND_M_ADD_TASK", 0.12f}, {"SOUND_M_CLEAR_ACTIONS", 0.42f},
                                      {"SOUND_M_LAUNDRY", 1.1f}, {"SOUND_M_PATIENT_MOVED", 0.8f}}) {
        const int sound = resources.manager->GetSoundId(id);
        ASSERT_GE(sound, 0) << id;
        EXPECT_NEAR(sounds->GetSoundDuration(sound), seconds, 0.01f) << id;
    }
}

// Every stage of every level brings its share of patients of known rows
// (the first level five to eight, each later level more, and no stage fewer
// than the one before it), and its goal is within reach. A patient served
// fully (each fetched or laundry request at its chance, at its request
// points, and the laundry it leaves behind, once more after a surgery)
// brings 100 to 400 points; a stage's patients so served, without any
// combo, bonus or couple, bring a quarter more than its goal in normal play
// and a tenth more in hard play (whose goals are set from play with
// combos, see the stage rows), and the expert score lies above the goal.
// The first stage's patients ask for items of at least five of the ward's
// sources.
TEST(SampleDataTest, EveryLevelsStagesBringTheirPatientsWithGoalsInReach) {
    SampleLevelResources resources;
    ASSERT_TRUE(resources.ready);
    const struct {
        const char* file;
        size_t fewest;
        size_t most;
    } levels[] = {{"properties/level/Level_00.xml", 5, 8},  {"properties/level/Level_01.xml", 6, 9},
                  {"properties/level/Level_02.xml", 7, 10}, {"properties/level/Level_03.xml", 8, 11},
                  {"properties/level/Level_04.xml", 9, 12}};
    const std::map<std::string, std::string> sources = {
        {"Medicine", "PharmacyDef"}, {"Syringe", "SyringeDef"}, {"Clothes", "ClothesDef"},
        {"Chart", "ChartDef"},       {"Flowers", "FlowerBasketDef"}, {"Pills", "PillsDef"},
        {"FirstAidKit", "FirstAidKitDef"}, {"Bucket", "MopDef"}};
    for (const auto& [file, fewest, most] : levels) {
        SCOPED_TRACE(file);
        auto level = testlevel::FakeLevel::CreateFromFile(file);
        ASSERT_NE(level, nullptr);
        const std::shared_ptr<TMedvaleConfig> config = level->GetConfig();
        auto served = [&](const std::string& row, std::set<std::string>* fetched) {
            auto customer = config->FindCustomerConfig(row);
            EXPECT_NE(customer, nullptr) << row;
            float points = static_cast<float>(level->GetRequestPoints("LaundryOut"));
            if (!customer) return points;
            for (const TRequestConfig& request : customer->requests) {
                const ItemKindEntry* kind = FindItemKind(request.itemId);
                if (!kind) continue;
                if (kind->name == "Surgery") points += static_cast<float>(level->GetRequestPoints("Laundry"));
                if (kind->kind == kItemKindService) continue;
                points += request.probability * static_cast<float>(level->GetRequestPoints(kind->name));
                if (fetched && sources.count(kind->name)) fetched->insert(sources.at(kind->name));
            }
            return points;
        };
        size_t before = 0;
        for (int stage = 0; stage <= 9; ++stage) {
            SCOPED_TRACE("stage " + std::to_string(stage));
            const std::shared_ptr<TLevelConfig> row = config->GetLevelConfig(stage);
            ASSERT_NE(row, nullptr);
            EXPECT_GE(row->customerNames.size(), fewest);
            EXPECT_LE(row->customerNames.size(), most);
            EXPECT_GE(row->customerNames.size(), before);
            before = row->customerNames.size();
            std::set<std::string> fetched;
            float points = 0.0f;
            for (const std::string& name : row->customerNames) {
                const float one = served(name, stage == 0 ? &fetched : nullptr);
                EXPECT_GE(one, 100.0f) << name;
                EXPECT_LE(one, 400.0f) << name;
                points += one;
            }
            for (bool hard : {false, true}) {
                EXPECT_GE(points, (hard ? 1.1f : 1.25f) * row->GetGoalPoints(hard)) << (hard ? "hard" : "normal");
                EXPECT_GT(row->GetExpertPoints(hard), row->GetGoalPoints(hard)) << (hard ? "hard" : "normal");
            }
            if (stage != 0) continue;
            EXPECT_GE(fetched.size(), 5u);
            for (const std::string& source : fetched) EXPECT_NE(level->FindGraphNodeById(source), nullptr) << source;
        }
        auto endless = config->GetLevelConfig(10);
        ASSERT_NE(endless, nullptr);
        EXPECT_GE(endless->customerNames.size(), 5u);
        EXPECT_TRUE(level->trace.empty()) << level->TraceText();
    }
}
// ===== End of the ward =====
