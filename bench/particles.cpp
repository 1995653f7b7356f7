// Particle systems through our OpenGL renderer: 100 systems of 500 small
// particles, stepped and drawn every frame, against drawing the same number
// of precomputed quads with one image batch per system. Both sides run in
// the same window, alternating run by run, and the program prints the
// frames per second of each (median of the runs) and their ratio.
//
//   bench_particles [seconds] [runs]     defaults: 3 seconds per run, 5 runs
//
// Needs a display (DISPLAY). Both sides draw through the same drawing
// context with the same 8 x 8 texture, additive blending and the same
// number of quads in every frame. Build it optimised (Release) for figures
// that mean anything.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "FrameTiming.h"
#include "Renderer/Renderer/OpenGl/GlRenderer.h"
#include "framework/app/IMainLoop.h"
#include "framework/data/Random.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/Image.h"
#include "framework/particles/ParticleSystem.h"
#include "platform/Platform.h"
#include "platform/window/Window.h"

namespace {

using benchtiming::Median;
using benchtiming::Rate;
using benchtiming::TimeFrames;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kSystems = 100;

// Endless emitters that keep 500 particles alive: 1000 a second living one
// to two seconds, drifting slowly.
PFX::TPfxParticleSystemInfo BenchInfo() {
    PFX::TPfxParticleSystemInfo info;
    info.nEmission = 1000.0f;
    info.fLifetime = -1.0f;
    info.fParticleLifeMin = 1.0f;
    info.fParticleLifeMax = 2.0f;
    info.fSpread = 6.2831855f;
    info.fSpeedMin = 0.2f;
    info.fSpeedMax = 1.0f;
    info.fGravityMin = 0.5f;
    info.fGravityMax = 1.0f;
    info.fSizeStart = 1.0f;
    info.fSizeEnd = 0.5f;
    info.fSpinEnd = 2.0f;
    info.m_colors[0] = {1.0f, 0.8f, 0.4f, 1.0f};
    info.m_colors[1] = {1.0f, 0.2f, 0.1f, 0.0f};
    info.mbAdditiveBlend = true;
    info.m_emiterShape = PFX::EMITER_ELLIPSE;
    info.m_shapeSizeA = 30.0f;
    info.m_shapeSizeB = 30.0f;
    return info;
}

}  // namespace

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::fprintf(stderr, "bench_particles needs a display (set DISPLAY)\n");
        return 1;
    }
    const double seconds = argc > 1 ? std::max(0.1, std::atof(argv[1])) : 3.0;
    const int runs = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 99) : 5;

    Platform::SetBackend(Platform::Backend::SDL2);
    Platform::Window* window = Platform::CreateMainWindow("particles", Platform::WindowStyle::Windowed, 0, 0, kWidth,
                                                          kHeight, Platform::DefWindowProc);
    if (window == nullptr) return 1;
    Platform::ShowWindow(window, true);
    auto renderer = std::make_shared<Lark::GlWinRenderer>();
    Lark::OsWinData data;
    data.window = window;
    if (!renderer->Init(&data, kWidth, kHeight)) {
        std::fprintf(stderr, "the OpenGL renderer could not start\n");
        return 1;
    }
    {
        Lark::ScopedGraphicsHost host(renderer.get(), kWidth, kHeight);
        renderer->SetViewport(0, 0, kWidth, kHeight);
        renderer->SetVSync(false);
        std::shared_ptr<Lark::Image> texture = renderer->CreateImage();
        std::vector<uint32_t> pixels(64, 0x80FFFFFFu);
        texture->CreateFromPixels(8, 8, pixels.data());
        Lark::Graphics g;

        SeedFastRandom(1);
        PFX::pfxParticleSystem templ;
        templ.GetInfo() = BenchInfo();
        templ.SetTexture(texture.get());
        std::vector<std::unique_ptr<PFX::pfxParticleSystem>> systems;
        for (int i = 0; i < kSystems; ++i) {
            systems.push_back(std::make_unique<PFX::pfxParticleSystem>(templ));
            systems.back()->StartAt(static_cast<float>(60 + (i % 10) * 90), static_cast<float>(60 + (i / 10) * 65),
                                    0.0f);
        }
        // Fill every system to its 500 particles.
        for (int i = 0; i < 45; ++i)
            for (auto& s : systems) s->Update(PFX::pfxParticleSystem::kStep);
        // The same number of quads, precomputed: one batch per system.
        std::vector<std::vector<Lark::ImageBatchItem>> quads(kSystems);
        int drawn = 0;
        for (int i = 0; i < kSystems; ++i) {
            const PFX::pfxParticleSystem& s = *systems[static_cast<size_t>(i)];
            drawn += s.GetLiveCount();
            for (int p = 0; p < s.GetLiveCount(); ++p) {
                const PFX::pfxParticle& particle = s.GetParticle(p);
                Lark::ImageBatchItem item;
                item.matrix = MakeTranslationMatrix3(particle.transform.GetTranslation().x + particle.x,
                                                     particle.transform.GetTranslation().y + particle.y);
                item.width = 8.0f;
                item.height = 8.0f;
                item.colour = s.ParticleColour(particle);
                quads[static_cast<size_t>(i)].push_back(item);
            }
        }
        std::vector<Lark::ImageBatchItem> scratch;

        auto pump = [] {
            Platform::Message m;
            while (Platform::PeekMessage(m)) Platform::DispatchMessage(m);
        };
        auto particleFrame = [&] {
            pump();
            renderer->BeginFrame();
            for (auto& s : systems) {
                s->Update(PFX::pfxParticleSystem::kStep);
                s->Render(&g);
            }
            renderer->EndFrame();
        };
        auto quadFrame = [&] {
            pump();
            renderer->BeginFrame();
            g.SetDrawMode(1);
            for (auto& list : quads) {
                scratch = list;  // the drawing context may move the items in place
                g.DrawImageBatch(texture.get(), scratch.data(), static_cast<int>(scratch.size()));
            }
            renderer->EndFrame();
        };
        std::vector<double> particleRates, quadRates, particleCpu, quadCpu;
        for (int r = 0; r < runs; ++r) {
            for (int side = 0; side < 2; ++side) {
                const bool particlesNow = (side == 0) == (r % 2 == 0);
                const Rate rate = particlesNow ? TimeFrames(seconds, particleFrame) : TimeFrames(seconds, quadFrame);
                (particlesNow ? particleRates : quadRates).push_back(rate.fps);
                (particlesNow ? particleCpu : quadCpu).push_back(rate.cpuMs);
            }
        }
        std::printf("%d systems, %d particles per frame, %d runs of %.1f s each\n", kSystems, drawn, runs, seconds);
        std::printf("particle systems (step + draw): median %7.1f frames/s, %7.2f ms processor time per frame\n",
                    Median(particleRates), Median(particleCpu));
        std::printf("precomputed quads:              median %7.1f frames/s, %7.2f ms processor time per frame\n",
                    Median(quadRates), Median(quadCpu));
        std::printf("ratio (particles / quads): %.2f frames/s, %.2f processor time per frame\n",
                    Median(particleRates) / Median(quadRates), Median(quadCpu) / Median(particleCpu));
        texture.reset();
    }
    renderer->Shutdown();
    Platform::DestroyWindow(window);
    return 0;
}
