// Resource manifests: ids, paths and groups of the records, the reading
// context that carries over sections and manifests, the load order of a
// group, the error texts with their positions, and the lookups by kind.

#include <memory>

#include "ResourceFixture.h"
#include "framework/audio/SoundManager.h"
#include "framework/graphics/SimpleFont.h"
#include "platform/Platform.h"
#include "platform/audio/Audio.h"
#include "tools/common/SoundWriters.h"

namespace {

using Lark::ResourceManager;

// Records the order in which a group's resources load; fonts get an empty
// font without files.
class OrderManager : public ResourceManager {
public:
    std::vector<std::string> order;

protected:
    bool LoadImage(ImageRes* res, int /*flags*/) override {
        order.push_back(res->id);
        res->image = restest::MakeHeadlessImage();
        res->loaded = true;
        return true;
    }
    bool LoadFont(FontRes* res) override {
        order.push_back(res->id);
        res->font = std::make_shared<Lark::SimpleFont>();
        return true;
    }
    bool LoadSound(SoundRes* res) override {
        order.push_back(res->id);
        res->soundId = 7;
        return true;
    }
};

using ManifestTest = restest::Fixture<ResourceManager>;
using OrderTest = restest::Fixture<OrderManager>;

std::string Manifest(const std::string& body) { return "<ResourceManifest>" + body + "</ResourceManifest>"; }

TEST_F(ManifestTest, IdsPathsAndGroupsOfRecords) {
    struct Expected {
        int kind;
        const char* id;
        const char* path;
        const char* group;
    };
    ASSERT_TRUE(Load("m.xml", Manifest("<Resources id='Menu'>"
                                       "<SetDefaults path='images/menu/' idprefix='IMAGE_M_'/>"
                                       "<Image path='button'/>"
                                       "<Image id='BACK' path='back.png'/>"
                                       "<SetDefaults path='' idprefix=''/>"
                                       "<Sound path='sounds/click.wav'/>"
                                       "<Sound path='sounds/a.b.wav'/>"
                                       "<Music path='a.b/c'/>"
                                       "<SetDefaults path='fonts\\' idprefix='F/'/>"
                                       "<Font path='main.txt'/>"
                                       "<Particle id='P' path='sparks'/>"
                                       "</Resources>"
                                       "<Resources><Image id='MORE' path='more'/></Resources>")))
        << rm->GetLastError();
    const Expected table[] = {
        {ResourceManager::kImage, "IMAGE_M_button", "images/menu/button", "Menu"},
        {ResourceManager::kImage, "IMAGE_M_BACK", "images/menu/back.png", "Menu"},
        {ResourceManager::kSound, "click", "sounds/click.wav", "Menu"},
        // Only the last extension goes.
        {ResourceManager::kSound, "a.b", "sounds/a.b.wav", "Menu"},
        // The dot lies before the last separator: no extension to cut.
        {ResourceManager::kMusic, "c", "a.b/c", "Menu"},
        // One trailing separator goes from both settings.
        {ResourceManager::kFont, "Fmain", "fonts/main.txt", "Menu"},
        {ResourceManager::kParticle, "FP", "fonts/sparks", "Menu"},
        // A section without id joins the group of the one before.
        {ResourceManager::kImage, "FMORE", "fonts/more", "Menu"},
    };
    for (const Expected& e : table) {
        const ResourceManager::BaseRes* res = rm->FindRecord(e.kind, e.id);
        ASSERT_NE(res, nullptr) << e.id;
        EXPECT_EQ(res->kind, e.kind) << e.id;
        EXPECT_EQ(res->path, e.path) << e.id;
        EXPECT_EQ(res->group, e.group) << e.id;
    }
    EXPECT_EQ(rm->CountGroupResources("Menu"), 6);
    EXPECT_EQ(rm->CountGroupResources(""), 6);
    EXPECT_FALSE(rm->HasError());
}

TEST_F(ManifestTest, ImageAttributesAndTheirDefaults) {
    ASSERT_TRUE(Load("m.xml", Manifest("<Resources id='G'>"
                                       "<Image id='PLAIN' path='p'/>"
                                       "<Image id='FULL' path='f' rows='4' cols=' 2x' iPhoneSpecific='TRUE' "
                                       "pcOnly='1' iPhoneScale='0.5' format='HQ' W='256' H='1e999' "
                                       "HotSpotX='-3' HotSpotY='junk' anim='once' framedelay='0' "
                                       "perframedelay='' framemap='3,5,'/>"
                                       "</Resources>")));
    const ResourceManager::ImageRes* plain = rm->FindImageRes("PLAIN");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->rows, 1);
    EXPECT_EQ(plain->cols, 1);
    EXPECT_FALSE(plain->iPhoneSpecific);
    EXPECT_FLOAT_EQ(plain->iPhoneScale, 0.46875f);
    EXPECT_FALSE(plain->hq);
    EXPECT_EQ(plain->W, -1.0f);
    EXPECT_EQ(plain->anim.type, 0);

    const ResourceManager::ImageRes* full = rm->FindImageRes("FULL");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->rows, 4);
    EXPECT_EQ(full->cols, 2);
    EXPECT_TRUE(full->iPhoneSpecific);
    EXPECT_TRUE(full->pcOnly);
    EXPECT_FLOAT_EQ(full->iPhoneScale, 0.5f);
    EXPECT_TRUE(full->hq);
    EXPECT_EQ(full->W, 256.0f);
    EXPECT_EQ(full->H, -1.0f);  // out of range: the default
    EXPECT_EQ(full->HotSpotX, -3);
    EXPECT_EQ(full->HotSpotY, 0);
    EXPECT_EQ(full->anim.type, 1);
    EXPECT_EQ(full->anim.frameDelay, 1);
    // "3,5," reads as 3, 5, 0: three frames; the empty delay list gave one
    // delay of 0, which the frame delay replaces.
    EXPECT_EQ(full->anim.frameMap, (std::vector<int>{3, 5, 0}));
    EXPECT_EQ(full->anim.frameCount, 3);
    EXPECT_EQ(full->anim.perFrameDelay, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(full->anim.totalTime, 3);
}

TEST_F(ManifestTest, DefaultsAndGroupCarryIntoTheNextManifest) {
    ASSERT_TRUE(Load("one.xml", Manifest("<Resources id='First'><SetDefaults path='pics' idprefix='X_'/>"
                                         "</Resources>")));
    ASSERT_TRUE(Load("two.xml", Manifest("<Resources><Image path='q'/></Resources>")));
    const ResourceManager::ImageRes* q = rm->FindImageRes("X_q");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->path, "pics/q");
    EXPECT_EQ(q->group, "First");
    // An absent attribute leaves its setting; an empty path clears it.
    ASSERT_TRUE(Load("three.xml", Manifest("<Resources id='G'><SetDefaults idprefix='Y_'/><Image path='r'/>"
                                           "<SetDefaults path=''/><Image path='s'/></Resources>")));
    EXPECT_EQ(rm->FindImageRes("Y_r")->path, "pics/r");
    EXPECT_EQ(rm->FindImageRes("Y_s")->path, "s");
}

TEST_F(OrderTest, FontsLoadFirstInTheirGroupTheLastDefinedFirst) {
    ASSERT_TRUE(Load("m.xml", Manifest("<Resources id='G'><Image id='I1' path='a'/><Sound id='S' path='s'/>"
                                       "<Font id='F1' path='f1'/><Image id='I2' path='b'/>"
                                       "<Music id='M' path='m'/><Font id='F2' path='f2'/></Resources>"
                                       "<Resources id='Other'><Image id='I3' path='c'/></Resources>")));
    EXPECT_TRUE(rm->LoadGroup("G"));
    EXPECT_EQ(rm->order, (std::vector<std::string>{"F2", "F1", "I1", "S", "I2"}));
    // Loaded resources load no more.
    rm->order.clear();
    EXPECT_TRUE(rm->LoadGroup("G"));
    EXPECT_TRUE(rm->order.empty());
    // Without "FONT_DEFAULT" the default font is the first by id.
    EXPECT_EQ(rm->GetDefaultFont(), rm->FindFont("F1"));
    // Release by group, then everything; a name no section used loads nothing.
    rm->DeleteResources("G");
    EXPECT_EQ(rm->FindFont("F1"), nullptr);
    EXPECT_FALSE(rm->LoadGroup("Nowhere"));
    rm->order.clear();
    EXPECT_TRUE(rm->LoadGroup("G"));
    EXPECT_EQ(rm->order.size(), 5u);
}

TEST_F(ManifestTest, BrokenManifestsStopWithThePositionAndKeepWhatCameBefore) {
    struct Case {
        const char* xml;
        const char* text;
    };
    const Case cases[] = {
        {"<Other/>", "ResourceManager::Expecting ResourceManifest tag on Line 1 in File 'bad.xml'"},
        {"", "ResourceManager::Expecting ResourceManifest tag on Line 1 in File 'bad.xml'"},
        {"<ResourceManifest>\n<Resources>\n<Image path='a'/></Resources></ResourceManifest>",
         "ResourceManager::No id specified in section Resources. on Line 2 in File 'bad.xml'"},
        {"<ResourceManifest>\n<Sounds/></ResourceManifest>",
         "ResourceManager::Invalid Section 'Sounds' on Line 2 in File 'bad.xml'"},
        {"<ResourceManifest><Resources id='G'>\n\n<Picture path='a'/></Resources></ResourceManifest>",
         "ResourceManager::Invalid Section 'Picture' on Line 3 in File 'bad.xml'"},
        {"<ResourceManifest><Resources id='G'>words</Resources></ResourceManifest>",
         "ResourceManager::Element Not Expected '' on Line 1 in File 'bad.xml'"},
        {"<ResourceManifest>\nwords<Resources id='G'/></ResourceManifest>",
         "ResourceManager::Element Not Expected '' on Line 2 in File 'bad.xml'"},
        {"<ResourceManifest><Resources id='G'>\n<Image path='a'><Image path='b'/></Image>"
         "</Resources></ResourceManifest>",
         "ResourceManager::Unexpected element found. on Line 2 in File 'bad.xml'"},
        {"<ResourceManifest><Resources id='G'>\n<Image id='a'/></Resources></ResourceManifest>",
         "ResourceManager::No path specified. on Line 2 in File 'bad.xml'"},
        {"<ResourceManifest><Resources id='G'><Image id='a' path='a'/>\n<Image id='a' path='b'/>"
         "</Resources></ResourceManifest>",
         "ResourceManager::Resource already defined. on Line 2 in File 'bad.xml'"},
        {"<ResourceManifest><Resources id='G'>\n\n\n<Image path='a' anim='Loop'/></Resources></ResourceManifest>",
         "ResourceManager::Invalid animation type. on Line 4 in File 'bad.xml'"},
        {"<ResourceManifest><Resources id='G'><Image path='a' rows='1000' cols='1000' anim='loop'/>"
         "</Resources></ResourceManifest>",
         "ResourceManager::Too many animation cells. on Line 1 in File 'bad.xml'"},
        {"<ResourceManifest><Resources id='G'><Image path='a'", "ResourceManager:: on Line 1 in File 'bad.xml'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        ResourceManager fresh;
        Write("bad.xml", c.xml);
        EXPECT_FALSE(fresh.LoadResourceManifest("bad.xml"));
        EXPECT_TRUE(fresh.HasError());
        EXPECT_EQ(fresh.GetLastError(), c.text);
    }
    ResourceManager fresh;
    EXPECT_FALSE(fresh.LoadResourceManifest("missing.xml"));
    EXPECT_EQ(fresh.GetLastError().rfind("ResourceManager::Resource file not found: missing.xml", 0), 0u)
        << fresh.GetLastError();

    // A duplicate image id stops the manifest; what came before stays, and a
    // sound may take the same id. The next manifest reads again.
    EXPECT_FALSE(Load("dup.xml", Manifest("<Resources id='G'><Image id='X' path='a'/><Sound id='X' path='s'/>"
                                          "<Image id='X' path='b'/><Image id='AFTER' path='c'/></Resources>")));
    EXPECT_EQ(rm->FindImageRes("X")->path, "a");
    EXPECT_NE(rm->FindRecord(ResourceManager::kSound, "X"), nullptr);
    EXPECT_FALSE(rm->IsImageDefined("AFTER"));
    // An invalid animation keeps its record.
    EXPECT_FALSE(Load("anim.xml", Manifest("<Resources id='G'><Image id='BAD' path='b' anim='Loop'/></Resources>")));
    EXPECT_TRUE(rm->IsImageDefined("BAD"));
    EXPECT_TRUE(Load("good.xml", Manifest("<Resources id='G'><Image id='Y' path='y'/></Resources>")));
    EXPECT_TRUE(rm->IsImageDefined("Y"));
}

TEST_F(ManifestTest, ThrowingLookupsNameTheMissingId) {
    ASSERT_TRUE(Load("m.xml", Manifest("<Resources id='G'><Sound id='S' path='s'/><Music id='M' path='music/m'/>"
                                       "<Font id='F' path='f'/><Particle id='P' path='none'/></Resources>")));
    using Call = void (*)(ResourceManager&);
    struct Case {
        Call call;
        const char* text;
    };
    const Case cases[] = {
        {[](ResourceManager& m) { m.GetSoundThrow("nope"); }, "Sound resource not found: nope"},
        {[](ResourceManager& m) { m.GetMusicThrow("nope"); }, "Music resource not found: nope"},
        {[](ResourceManager& m) { m.GetFontThrow("nope"); }, "Font resource not found: nope"},
        {[](ResourceManager& m) { m.GetParticleThrow("nope"); }, "Particle resource not found: nope"},
        // A particle record whose definition did not load makes no systems.
        {[](ResourceManager& m) { m.GetParticleThrow("P"); }, "Particle resource not found: P"},
    };
    for (const Case& c : cases) {
        try {
            c.call(*rm);
            ADD_FAILURE() << c.text;
        } catch (const Lark::ResourceManagerException& e) {
            EXPECT_EQ(e.text, c.text);
            EXPECT_EQ(rm->GetLastError(), c.text);
        }
    }
    // Known ids answer without loading anything.
    EXPECT_EQ(rm->GetSoundThrow("S"), -1);
    EXPECT_EQ(rm->GetMusicThrow("M"), "music/m");
    EXPECT_EQ(rm->GetFontThrow("F"), nullptr);
    EXPECT_EQ(rm->CreateParticleSystem("P"), nullptr);
    EXPECT_EQ(rm->GetSoundId("S"), -1);
    EXPECT_EQ(rm->GetSoundId(""), -1);
}

TEST_F(ManifestTest, SoundsByPathLoadOnceAndAMissingFileFailsItsGroup) {
    Platform::SetBackend(Platform::Backend::Headless);
    Platform::Audio::ForceDeviceKind(Platform::Audio::DeviceKind::Headless);
    auto sounds = std::make_shared<Lark::DSoundManager>();
    ASSERT_TRUE(sounds->Init());
    Lark::GetSystem()->soundManager = sounds;
    Write("sounds/beep.wav", soundfiles::PcmWave(1, 8000, {0, 100, -100, 0}));
    const int id = rm->GetSoundId("sounds/beep");
    EXPECT_GE(id, 0);
    EXPECT_EQ(rm->GetSoundId("sounds/beep"), id);
    const ResourceManager::BaseRes* record = rm->FindRecord(ResourceManager::kSound, "sounds/beep");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->group, "");
    EXPECT_EQ(rm->CountGroupResources(""), 1);

    ASSERT_TRUE(Load("m.xml", Manifest("<Resources id='G'><Sound id='GONE' path='sounds/gone'/>"
                                       "<Sound id='BEEP' path='sounds/beep'/></Resources>")));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(rm->LoadGroup("G"));
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(rm->HasError());
    EXPECT_EQ(rm->GetLastError(), "Failed to load sound: sounds/gone");
    EXPECT_NE(stderrText.find("Failed to load sound: sounds/gone"), std::string::npos);
    // The group went on with its next sound.
    EXPECT_GE(rm->GetSoundId("BEEP"), 0);
    EXPECT_EQ(rm->GetSoundId("GONE"), -1);
    rm->DeleteResources("");
    EXPECT_EQ(rm->GetSoundId("BEEP"), -1);
    Lark::GetSystem()->soundManager.reset();
    sounds.reset();
    Platform::Audio::CloseDevice();
    Platform::Audio::ClearForcedDeviceKind();
}

}  // namespace
