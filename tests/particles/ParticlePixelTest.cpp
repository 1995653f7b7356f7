// One particle system drawn by the OpenGL renderer on a real window of the
// test display after a fixed number of steps, compared with a reference
// picture within 2 steps per channel.
//
// LARK_UPDATE_REFERENCES=1 writes the reference anew from what is drawn.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ParticleTestSupport.h"
#include "framework/data/Random.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "tests/window/WindowTestSupport.h"

namespace {

constexpr int kW = 96;
constexpr int kH = 96;
constexpr int kTolerance = 2;

TEST(ParticlePixel, BurstMatchesItsReferencePicture) {
    if (!WindowTests::HasDisplay()) GTEST_SKIP() << "no display";
    WindowTests::GlWindow gl;
    ASSERT_TRUE(gl.Open("particles", kW, kH));
    {
        // A soft round spot.
        std::vector<uint32_t> spot(64);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const int d = (2 * x - 7) * (2 * x - 7) + (2 * y - 7) * (2 * y - 7);
                const uint32_t a = d >= 64 ? 0u : static_cast<uint32_t>(255 - d * 4);
                spot[static_cast<size_t>(y * 8 + x)] = a << 24 | 0xFFFFFFu;
            }
        }
        std::shared_ptr<Lark::Image> texture = gl.renderer->CreateImage();
        ASSERT_TRUE(texture->CreateFromPixels(8, 8, spot.data()));

        PFX::TPfxParticleSystemInfo info = particletest::QuietInfo();
        info.nEmission = 300.0f;
        info.fLifetime = 0.2f;
        info.fParticleLifeMin = 0.6f;
        info.fParticleLifeMax = 0.9f;
        info.fSpread = 6.2831855f;
        info.fSpeedMin = 0.5f;
        info.fSpeedMax = 1.5f;
        info.fGravityMin = info.fGravityMax = 2.0f;
        info.fSizeStart = 1.0f;
        info.fSizeEnd = 0.3f;
        info.fSpinEnd = 3.0f;
        info.m_colors[0] = {1.0f, 0.9f, 0.5f, 1.0f};
        info.m_colors[1] = {1.0f, 0.2f, 0.1f, 0.2f};
        info.mbAdditiveBlend = true;
        PFX::pfxParticleSystem templ;
        // After the first system of the process has seeded the generator.
        SeedFastRandom(4242);
        templ.GetInfo() = info;
        templ.SetTexture(texture.get());
        PFX::pfxParticleSystem system(templ);
        system.StartAt(48.0f, 40.0f, 0.0f);
        for (int i = 0; i < 12; ++i) system.Update(PFX::pfxParticleSystem::kStep);
        ASSERT_GT(system.GetLiveCount(), 40);

        gl.renderer->SetClearColor(0xFF101828u);
        ASSERT_TRUE(gl.renderer->BeginFrame());
        Lark::Graphics g;
        system.Render(&g);
        std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH);
        ASSERT_TRUE(gl.renderer->ReadScreenPixels(0, 0, kW, kH, pixels.data()));
        gl.renderer->EndFrame();

        const std::string reference = std::string(LARK_TEST_FIXTURES) + "/particles/burst.png";
        const int differing = WindowTests::CountDifferingPixels(reference, kW, kH, pixels, kTolerance);
        ASSERT_GE(differing, 0) << reference;
        // Quad edges may fall on the other side of a pixel centre on another
        // rasteriser.
        EXPECT_LE(differing, 24);
        // Far corners stay the clear colour; around the start point many
        // pixels are lit.
        EXPECT_EQ(pixels[0] & 0xFFFFFFu, 0x101828u);
        int lit = 0;
        for (int y = 20; y < 70; ++y)
            for (int x = 28; x < 68; ++x) lit += ((pixels[static_cast<size_t>(y * kW + x)] >> 16) & 0xFFu) > 0x60u;
        EXPECT_GT(lit, 100);
    }
    gl.Close();
}

}  // namespace
