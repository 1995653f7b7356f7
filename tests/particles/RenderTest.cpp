// Drawing particle systems: colour factors, one image batch per system
// through the recording renderer, and the texture lookup.
#include <cmath>

#include "ParticleTestSupport.h"
#include "framework/app/System.h"
#include "framework/data/Random.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/graphics/RecordingRenderer.h"
#include "framework/resources/ResourceManager.h"
#include "tools/common/PngWriter.h"

namespace {

using PFX::pfxParticleSystem;
// Renders systems into a recording renderer and inspects the recorded batch, the packed colours
// and the texture that was found. Drawing bundles the renderer, its host and a Graphics, while
// MakeTexture supplies a white headless image. The lookup tests use a fixture with a temporary
// folder and a resource manager, because a texture name is resolved from the folder of the loaded
// definition and then through that manager. Expected positions and angles are recomputed from the
// live particles, so no random value is written down.
constexpr float kRenderStep = pfxParticleSystem::kStep;

std::shared_ptr<Lark::Image> MakeTexture(int w, int h) {
    auto image = std::make_shared<Lark::HeadlessImage>();
    std::vector<uint32_t> pixels(static_cast<size_t>(w * h), 0xFFFFFFFFu);
    EXPECT_TRUE(image->CreateFromPixels(w, h, pixels.data()));
    return image;
}

// The order matters: host is built with the renderer's address, so the renderer must be
// constructed before it and destroyed after it.
struct Drawing {
    Lark::RecordingRenderer renderer;
    Lark::ScopedGraphicsHost host{&renderer};
    Lark::Graphics g;
};

TEST(ParticleRender, ColourFactorsMultiply) {
    pfxParticleSystem s;
    EXPECT_EQ(s.GetRenderColor().a, 1.0f);
    s.SetColorA(255, 255, 255, 128);
    s.SetColorB(255, 255, 255, 128);
    // Both factors are 128 / 255, about 0.502, and multiply to about 0.252. Setting B back to 255
    // must restore A's share alone, so each factor is kept separately.
    EXPECT_NEAR(s.GetRenderColor().a, 0.502f * 0.502f, 1e-3f);
    s.SetColorB(255, 255, 255, 255);
    EXPECT_NEAR(s.GetRenderColor().a, 0.502f, 1e-3f);
    EXPECT_EQ(s.GetColorA().a, 128 / 255.0f);

    s.SetColorAFloat(1.5f, -0.5f, 0.5f, 2.0f);
    EXPECT_EQ(s.GetColorA().r, 1.0f);
    EXPECT_EQ(s.GetColorA().g, 0.0f);
    EXPECT_EQ(s.GetColorA().b, 0.5f);
    EXPECT_EQ(s.GetColorA().a, 1.0f);
    EXPECT_EQ(s.GetRenderColor().b, 0.5f);
}

TEST(ParticleRender, ChannelsAreTruncatedAndKeptInRange) {
    pfxParticleSystem s;
    struct Case {
        float value;
        uint32_t byte;
    };
    // Values above 1 stay at 255 instead of wrapping round.
    const Case cases[] = {{1.0f, 255}, {0.999f, 254}, {0.0f, 0}, {1.5f, 255}, {-0.5f, 0}, {NAN, 0}};
    for (const Case& c : cases) {
        PFX::pfxParticle p;
        p.colour = {c.value, 0.0f, 0.0f, c.value};
        // The same value goes into red and alpha, which sit at bits 16 and 24. 0.999 * 255 is
        // about 254.7 and becomes 254, without rounding up.
        EXPECT_EQ(s.ParticleColour(p), c.byte << 24 | c.byte << 16) << c.value;
    }
    s.SetColorA(255, 255, 255, 128);
    PFX::pfxParticle p;
    p.colour = {1.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_EQ(s.ParticleColour(p) >> 24, 128u);
}

TEST(ParticleRender, OneBatchOfAllLiveParticles) {
    Drawing d;
    std::shared_ptr<Lark::Image> texture = MakeTexture(8, 4);
    SeedFastRandom(99);
    PFX::TPfxParticleSystemInfo info = particletest::QuietInfo();
    info.nEmission = 60.0f;
    info.vecLocation = {5.0f, 5.0f};
    info.fSpinStart = info.fSpinEnd = 1.0f;
    info.fSizeStart = info.fSizeEnd = 0.5f;
    info.mbAdditiveBlend = true;
    pfxParticleSystem s;
    s.GetInfo() = info;

    // Nothing without a texture, nothing without particles.
    s.Render(&d.g);
    s.SetTexture(texture.get());
    EXPECT_TRUE(s.IsTextureSet());
    s.Render(&d.g);
    EXPECT_TRUE(d.renderer.calls.empty());
    // The two early renders leave the graphics state alone as well as recording nothing.
    EXPECT_EQ(d.g.GetState().renderFlag, 0);

    Lark::LarkMatrix3 placed = Lark::MakeRotationLarkMatrix3(0.5f);
    placed.Translate(100.0f, 50.0f);
    s.Start();
    s.SetTransform(placed, false);
    s.Update(kRenderStep * 3);
    // At 60 a second each of the three steps adds two particles, and one more comes on top: 3 * 2
    // + 1 = 7.
    ASSERT_EQ(s.GetLiveCount(), 7);
    s.SetScale(2.0f);
    s.Render(&d.g);
    const auto batches = d.renderer.CallsNamed("DrawImageBatch");
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0]->image, texture.get());
    ASSERT_EQ(batches[0]->batchItems.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        const PFX::pfxParticle& p = s.GetParticle(i);
        const Lark::ImageBatchItem& item = batches[0]->batchItems[static_cast<size_t>(i)];
        // Width and height are the image's own size; the particle's size and the system's scale
        // act through the matrix alone.
        EXPECT_EQ(item.width, 8.0f);
        EXPECT_EQ(item.height, 4.0f);
        EXPECT_EQ(item.srcW, 1.0f);
        EXPECT_EQ(item.colour, 0xFFFFFFFFu);
        // Rotation by the placed angle and the spin, then twice the particle's
        // size, then the particle's place relative to the origin, placed.
        const float angle = 0.5f + p.age * p.spin;
        const float size = p.size * 2.0f;
        EXPECT_NEAR(item.matrix.m[0][0], std::cos(angle) * size, 1e-4f);
        EXPECT_NEAR(item.matrix.m[0][1], std::sin(angle) * size, 1e-4f);
        // The definition's location is taken off first, so a particle at (5, 5) lands exactly on
        // the placed transform's translation.
        const Lark::LarkVector2 at = placed.TransformPoint(p.x - 5.0f, p.y - 5.0f);
        EXPECT_NEAR(item.matrix.m[2][0], at.x, 1e-3f);
        EXPECT_NEAR(item.matrix.m[2][1], at.y, 1e-3f);
    }
    const Lark::GraphicsState& state = d.g.GetState();
    EXPECT_EQ(state.renderFlag, 1);
    EXPECT_EQ(state.alphaBlend, 1);
}

class TextureLookup : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::make_unique<particletest::FileFolder>("pfxtexture");
        std::filesystem::create_directories(folder->path / "textures");
        ASSERT_TRUE(WriteRgbaPng("test", (folder->path / "textures/fire.png").string(), 2, 2,
                                 std::vector<uint8_t>(16, 255)));
        Lark::ResourceManager::SetImageFactory([] { return std::shared_ptr<Lark::Image>(new Lark::HeadlessImage); });
        Lark::GetSystem()->resourceManager = std::make_shared<Lark::ResourceManager>();
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp. The manager and the factory are shared by the
        // whole process, so later tests would meet them if they stayed.
        Lark::GetSystem()->resourceManager.reset();
        Lark::ResourceManager::SetImageFactory(nullptr);
        folder.reset();
    }
    std::unique_ptr<particletest::FileFolder> folder;
};

TEST_F(TextureLookup, NameIsRelativeToTheDefinitionsFolder) {
    PFX::TPfxParticleSystemInfo info = particletest::QuietInfo();
    info.mTextureName = "..\\textures\\fire.png";
    folder->Write("particles/fire.xml", particletest::XmlArchive(info));
    pfxParticleSystem s;
    ASSERT_TRUE(s.LoadFromFile("particles/fire.xml", false));
    EXPECT_FALSE(s.IsTextureSet());
    // The definition's folder, particles, is joined with the name, and the leading step up cancels
    // it, which leaves textures\fire.png.
    EXPECT_EQ(s.GetTexturePath(), "textures\\fire.png");
    s.LoadTexture();
    ASSERT_TRUE(s.IsTextureSet());
    EXPECT_EQ(s.GetTexture()->GetWidthInt(), 2);

    pfxParticleSystem loaded;
    ASSERT_TRUE(loaded.LoadFromFile("particles/fire.xml", true));
    // Loading with true runs the lookup at once and yields the very same image, not a second one.
    EXPECT_EQ(loaded.GetTexture(), s.GetTexture());

    // A copy keeps the texture reference.
    pfxParticleSystem copy(loaded);
    EXPECT_EQ(copy.GetTexture(), s.GetTexture());
}

TEST_F(TextureLookup, MissingTextureLeavesNone) {
    PFX::TPfxParticleSystemInfo info = particletest::QuietInfo();
    info.mTextureName = "nothing.png";
    folder->Write("particles/none.xml", particletest::XmlArchive(info));
    pfxParticleSystem s;
    // A texture that cannot be found does not fail the load of the definition.
    ASSERT_TRUE(s.LoadFromFile("particles/none.xml", true));
    EXPECT_FALSE(s.IsTextureSet());
    // The second, absolute lookup took the path as the name.
    EXPECT_EQ(s.GetInfo().mTextureName, "particles\\nothing.png");
}

}  // namespace
