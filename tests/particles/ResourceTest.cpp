// Particle resources: the manifest's "Particle" element loads its template
// at once; copies come from CreateParticleSystem with their texture; the tap
// effect starts a copy where the screen is tapped.
#include "ParticleTestSupport.h"
#include "framework/app/System.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/resources/ResourceManager.h"
#include "framework/particles/ParticleManager.h"
#include "framework/scene/ParticleControler.h"
#include "framework/scene/Scene.h"
#include "framework/scene/TapEffect.h"
#include "tools/common/PngWriter.h"

namespace {

using PFX::pfxParticleSystem;

// Checks a resource manager end to end against small files written for each test: a good
// definition, a cut-off one, one picture and a manifest naming them. The fixture shares its
// manager with the global system object, which is how the tap effect, given no manager here, comes
// to its particles. Each test loads the manifest itself, so it can also look at the state before
// loading. From there the tests follow a definition from manifest to template, to independent
// stopped copies, and on to a running system in a tap or a scene.
class ParticleResources : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::make_unique<particletest::FileFolder>("pfxres");
        std::filesystem::create_directories(folder->path / "fx");
        // Four by two pixels at four bytes each make the 32 bytes. Width 4 is what the copy's
        // texture is later recognised by.
        ASSERT_TRUE(WriteRgbaPng("test", (folder->path / "fx/spark.png").string(), 4, 2,
                                 std::vector<uint8_t>(32, 255)));
        folder->Write("fx/good.xml", particletest::XmlArchive(particletest::QuietInfo()));
        folder->Write("fx/bad.xml", "<?xml version=\"1.0\"?><broken");
        folder->Write("manifest.xml",
                      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ResourceManifest><Resources id=\"Init\">"
                      "<Particle id=\"PARTICLE_GOOD\" path=\"fx/good.xml\"/>"
                      "<Particle id=\"PARTICLE_BAD\" path=\"fx/bad.xml\"/>"
                      "<Particle id=\"PARTICLE_COMMON_GUI_TAP\" path=\"fx/good.xml\"/>"
                      "</Resources></ResourceManifest>\n");
        // The factory is common to all managers and set before one exists, so textures load
        // without a graphics device; TearDown clears it again for the next test.
        Lark::ResourceManager::SetImageFactory([] { return std::shared_ptr<Lark::Image>(new Lark::HeadlessImage); });
        resources = std::make_shared<Lark::ResourceManager>();
        Lark::GetSystem()->resourceManager = resources;
    }
    void TearDown() override {
        // The system object outlives the test, so its reference goes first; the fixture's own
        // reference then lets go of the manager before the factory and the files disappear.
        Lark::GetSystem()->resourceManager.reset();
        resources.reset();
        Lark::ResourceManager::SetImageFactory(nullptr);
        folder.reset();
    }
    std::unique_ptr<particletest::FileFolder> folder;
    std::shared_ptr<Lark::ResourceManager> resources;
};

TEST_F(ParticleResources, ManifestLoadsTemplatesAndCopiesTakeTheirTexture) {
    // One bad entry does not fail the manifest: the load returns true and the trouble is left in
    // the last error text.
    ASSERT_TRUE(resources->LoadResourceManifest("manifest.xml")) << resources->GetLastError();
    EXPECT_NE(resources->GetLastError().find("Particle file not found"), std::string::npos);

    std::shared_ptr<pfxParticleSystem> a = resources->CreateParticleSystem("PARTICLE_GOOD");
    std::shared_ptr<pfxParticleSystem> b = resources->CreateParticleSystem("PARTICLE_GOOD");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->GetName(), "PARTICLE_GOOD");
    ASSERT_TRUE(a->IsTextureSet());
    EXPECT_EQ(a->GetTexture()->GetWidthInt(), 4);
    // Copies are separate systems but point at the same texture object, so a copy does not bring
    // its own picture.
    EXPECT_EQ(a->GetTexture(), b->GetTexture());
    EXPECT_TRUE(a->IsStopped());

    // A damaged definition leaves its record without a template.
    EXPECT_TRUE(resources->FindRecord(Lark::ResourceManager::kParticle, "PARTICLE_BAD"));
    // A record without a template and an id with no record both give null here, whereas
    // GetParticleThrow turns the missing template into an exception carrying the id.
    EXPECT_FALSE(resources->CreateParticleSystem("PARTICLE_BAD"));
    EXPECT_FALSE(resources->CreateParticleSystem("PARTICLE_NONE"));
    try {
        resources->GetParticleThrow("PARTICLE_BAD");
        ADD_FAILURE() << "no exception";
    } catch (const Lark::ResourceManagerException& e) {
        EXPECT_EQ(std::string(e.what()), "Particle resource not found: PARTICLE_BAD");
    }
    EXPECT_TRUE(resources->GetParticleThrow("PARTICLE_GOOD"));
}

TEST_F(ParticleResources, TapStartsAFreshBurstInPlaceOfTheLast) {
    Lark::TapEffect tap;
    EXPECT_EQ(tap.GetParticleId(), "PARTICLE_COMMON_GUI_TAP");
    // Before any tap, or without the resource, nothing runs.
    tap.Update(1.0f);
    tap.Draw(nullptr);
    tap.GestureTap(5.0f, 6.0f);
    EXPECT_FALSE(tap.GetParticleSystem());

    ASSERT_TRUE(resources->LoadResourceManifest("manifest.xml"));
    tap.GestureTap(10.0f, 20.0f);
    // Holding the first system keeps its address in use, so the later inequality really shows a
    // new object and not a reused address.
    std::shared_ptr<pfxParticleSystem> first = tap.GetParticleSystem();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->IsStopped());
    EXPECT_EQ(first->GetTransform().GetTranslation(), Lark::LarkVector2(10.0f, 20.0f));
    tap.Update(pfxParticleSystem::kStep);
    EXPECT_EQ(first->GetLiveCount(), 1);

    tap.GestureTap(30.0f, 40.0f);
    EXPECT_NE(tap.GetParticleSystem(), first);
    EXPECT_EQ(tap.GetTapX(), 30.0f);
    EXPECT_EQ(tap.GetTapY(), 40.0f);
    first.reset();
    tap.Update(pfxParticleSystem::kStep);
    EXPECT_EQ(tap.GetParticleSystem()->GetLiveCount(), 1);
}

TEST_F(ParticleResources, SceneParticleElementsNeedAParticleManager) {
    ASSERT_TRUE(resources->LoadResourceManifest("manifest.xml"));
    folder->Write("scene.xml",
                  "<scene><root><particle name='Sparkles' Path='PARTICLE_GOOD' transx='40' transy='30' "
                  "bInfinite='1' bMoveParticles='0' color='1090519039' ScaleX='2'/></root></scene>");
    folder->Write("unknown.xml", "<scene><root><particle name='X' Path='PARTICLE_NONE'/></root></scene>");

    // Without a particle manager the element is skipped: the load succeeds, no clip appears, and
    // even an unknown id goes unnoticed.
    auto plain = Lark::Scene::Create();
    ASSERT_TRUE(plain->LoadFromFile("scene.xml")) << plain->GetLastError();
    EXPECT_FALSE(plain->FindClip("_root.Sparkles"));
    EXPECT_TRUE(plain->LoadFromFile("unknown.xml"));

    auto scene = Lark::Scene::Create();
    scene->SetParticleManager(std::make_shared<PFX::pfxParticleManager>());
    ASSERT_TRUE(scene->LoadFromFile("scene.xml")) << scene->GetLastError();
    auto controler = scene->GetClipContentCast<Lark::TParticleControler>("_root.Sparkles");
    ASSERT_TRUE(controler);
    std::shared_ptr<pfxParticleSystem> system = controler->GetParticleSystem();
    ASSERT_TRUE(system);
    EXPECT_FALSE(controler->GetMoveParticles());
    EXPECT_TRUE(system->IsInfinite());
    EXPECT_FALSE(system->IsStopped());
    EXPECT_EQ(system->GetScale(), 2.0f);
    // 1090519039 is 0x40FFFFFF, so the top byte gives alpha 64 of 255, about 0.251.
    EXPECT_NEAR(system->GetColorA().a, 64 / 255.0f, 1e-6f);
    EXPECT_EQ(system->GetTransform().GetTranslation().x, 40.0f);
    scene->Update(pfxParticleSystem::kStep);
    EXPECT_EQ(system->GetLiveCount(), 1);

    // An unknown particle id fails the load.
    EXPECT_FALSE(scene->LoadFromFile("unknown.xml"));
}

}  // namespace
