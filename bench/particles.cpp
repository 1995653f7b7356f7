// Particle systems through our OpenGL renderer: 100 systems of 500 small
// particles, stepped and drawn every frame, against drawing the same number
// of precomputed quads with one image batch per system. Both sides run in
// the same window, frames alternating side by side in one run, and the
// program prints the frames per second of each and their ratio.
//
//   bench_particles [seconds] [runs]     defaults: 3 seconds per run, 3 runs
//
// Needs a display (DISPLAY). Both sides draw through the same drawing
// context with the same 8 x 8 texture, additive blending and the same
// particle count in every frame. Build it optimised (Release) for figures
// that mean anything.

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Renderer/Renderer/OpenGl/GlRenderer.h"
#include "framework/data/Random.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/Image.h"
#include "framework/particles/ParticleSystem.h"
#include "platform/Platform.h"
#include "platform/window/Window.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kSystems = 100;
constexpr int kParticles = 500;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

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
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    Platform::SetBackend(Platform::Backend::Sdl);
    if (!Platform::InitDisplay()) {
        std::fprintf(stderr, "bench_particles: no display\n");
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Platform::Window* window = Platform::CreateMainWindow("particles", Platform::WindowStyle::Windowed, 0, 0, kWidth,
                                                          kHeight, Platform::DefWindowProc);
    if (window == nullptr) return 1;
    Platform::ShowWindow(window, true);
    auto renderer = std::make_shared<Lark::GlWinRenderer>();
    Lark::OsWinData data;
    data.window = window;
    if (!renderer->Init(&data, kWidth, kHeight)) return 1;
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
        // The same quads, precomputed: one batch per system.
        std::vector<std::vector<Lark::ImageBatchItem>> quads(kSystems);
        for (int i = 0; i < kSystems; ++i) {
            const PFX::pfxParticleSystem& s = *systems[static_cast<size_t>(i)];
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
        int drawn = 0;
        for (auto& s : systems) drawn += s->GetLiveCount();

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
                scratch = list;  // the drawing context moves the items in place
                g.DrawImageBatch(texture.get(), scratch.data(), static_cast<int>(scratch.size()));
            }
            renderer->EndFrame();
        };
        auto time = [&](auto&& frame) {
            for (int i = 0; i < 20; ++i) frame();
            const auto start = Clock::now();
            int frames = 0;
            double elapsed = 0;
            do {
                frame();
                ++frames;
                elapsed = Seconds(start, Clock::now());
            } while (elapsed < seconds);
            return frames / elapsed;
        };
        std::vector<double> particleRates;
        std::vector<double> quadRates;
        for (int r = 0; r < runs; ++r) {
            if (r % 2 == 0) {
                particleRates.push_back(time(particleFrame));
                quadRates.push_back(time(quadFrame));
            } else {
                quadRates.push_back(time(quadFrame));
                particleRates.push_back(time(particleFrame));
            }
        }
        std::sort(particleRates.begin(), particleRates.end());
        std::sort(quadRates.begin(), quadRates.end());
        const double particles = particleRates[particleRates.size() / 2];
        const double plain = quadRates[quadRates.size() / 2];
        std::printf("%d systems, %d particles drawn per frame\n", kSystems, drawn);
        std::printf("particle systems: %.1f frames/s\n", particles);
        std::printf("precomputed quads: %.1f frames/s\n", plain);
        std::printf("ratio: %.2f\n", particles / plain);
        texture.reset();
    }
    renderer->Shutdown();
    Platform::DestroyWindow(window);
    return 0;
}
