// Draws the same frames of textured, alpha-blended sprites through our
// OpenGL renderer, our Direct3D 9 renderer (on our Direct3D-shaped layer over
// the same GL driver) and SDL2's own accelerated renderer, and prints the
// frames per second of each and their ratios.
//
//   bench_gl_sprites [sprites] [seconds] [size] [runs] [ours|d3d9|sdl|both]
//     defaults: 4000 sprites, 3 seconds per run, 32 x 32 pixels, 5 runs, both
//     (both: all three)
//
// Needs a display (DISPLAY). What both sides share:
// - the same 1024 x 768 window with the same visual (8-bit RGBA, 16-bit
//   depth, double buffered) and vertical sync off;
// - the same four 32-bit pictures, nearest filtering, source-alpha blending
//   and a constant alpha of 0xC0 on every sprite;
// - the same sprite positions in the same order (all sprites of the first
//   picture, then the next), moved the same way every frame;
// - a clear and a present every frame;
// - a warm-up of at least one second and 30 frames before timing, then
//   at least `seconds` of timed frames.
// The runs alternate which side goes first, and the reported rate of each
// side is the median of its runs; the ratio is the median of the ratios of
// the pairs of runs (one of each side, run back to back). Before timing, the first frame of both is
// read back and compared, so that a faster side cannot be drawing less.
// Besides frames per second it prints the processor time per frame of the
// whole process (driver threads included): with a software rasteriser on a
// busy machine the frame rates vary from run to run far more than that.
// Build it optimised (CMAKE_BUILD_TYPE=Release): in a Debug build only our
// side runs unoptimised code, the driver and SDL do not.

#include <GL/gl.h>
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "Renderer/Renderer/DirectX/D3D9Renderer.h"
#include "Renderer/Renderer/OpenGl/GlRenderer.h"
#include "bench/FrameTiming.h"
#include "framework/app/IMainLoop.h"
#include "framework/app/System.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/Image.h"
#include "platform/Platform.h"
#include "platform/window/Window.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kImages = 4;
constexpr uint8_t kAlpha = 0xC0;
int g_spriteSize = 32;

using namespace benchtiming;

struct Sprite {
    int image;
    float x, y;
    float vx, vy;
};

// A round, soft-edged picture in one of four colours (0xAARRGGBB).
std::vector<uint32_t> MakePicture(int which)
{
    const uint32_t tints[kImages] = {0xFF3080FFu, 0xFFFF8030u, 0xFF40E060u, 0xFFE040E0u};
    const int n = g_spriteSize;
    std::vector<uint32_t> p(static_cast<size_t>(n * n));
    const float c = n / 2.0f;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Distance of the pixel centre from the middle, 1 at the edge.
            const float dx = x + 0.5f - c;
            const float dy = y + 0.5f - c;
            const float d = std::sqrt(dx * dx + dy * dy) / c;
            const float a = d >= 1.0f ? 0.0f : 1.0f - d * d;
            p[static_cast<size_t>(y * n + x)] =
                (static_cast<uint32_t>(a * 255.0f) << 24) | (tints[which] & 0xFFFFFFu);
        }
    }
    return p;
}

// Whole-pixel start positions, so that both sides sample the same texels
// on the first frame; later frames move by fractions of a pixel.
std::vector<Sprite> MakeSprites(int count)
{
    std::vector<Sprite> sprites(static_cast<size_t>(count));
    uint32_t seed = 12345;
    auto next = [&]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f;
    };
    for (int i = 0; i < count; ++i) {
        Sprite& s = sprites[static_cast<size_t>(i)];
        s.image = i % kImages;
        s.x = std::floor(next() * static_cast<float>(kWidth - g_spriteSize));
        s.y = std::floor(next() * static_cast<float>(kHeight - g_spriteSize));
        s.vx = (next() - 0.5f) * 4.0f;
        s.vy = (next() - 0.5f) * 4.0f;
    }
    return sprites;
}

void Move(std::vector<Sprite>& sprites)
{
    const float maxX = static_cast<float>(kWidth - g_spriteSize);
    const float maxY = static_cast<float>(kHeight - g_spriteSize);
    for (Sprite& s : sprites) {
        s.x += s.vx;
        s.y += s.vy;
        if (s.x < 0 || s.x > maxX) s.vx = -s.vx;
        if (s.y < 0 || s.y > maxY) s.vy = -s.vy;
    }
}

void SetWindowAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

// ------------------------------------------------------------------ ours

struct Ours {
    explicit Ours(bool direct3d) : direct3d(direct3d) {}

    bool direct3d = false;  // our Direct3D 9 renderer instead of our OpenGL one
    Platform::Window* window = nullptr;
    std::shared_ptr<Lark::Renderer> renderer;
    std::unique_ptr<Lark::ScopedGraphicsHost> host;
    std::vector<std::shared_ptr<Lark::Image>> images;
    std::vector<std::vector<Lark::ImageQuadItem>> lists;

    bool Start()
    {
        SetWindowAttributes();
        window = Platform::CreateMainWindow("ours", Platform::WindowStyle::Windowed, 0, 0, kWidth, kHeight,
                                            Platform::DefWindowProc);
        if (window == nullptr) return false;
        Platform::ShowWindow(window, true);
        if (direct3d) {
            if (!Lark::LoadD3DLibrary("d3d9.dll")) return false;
            renderer = std::make_shared<Lark::D3D9Renderer>();
        } else {
            renderer = std::make_shared<Lark::GlWinRenderer>();
        }
        Lark::OsWinData data;
        data.window = window;
        if (!renderer->Init(&data, kWidth, kHeight)) return false;
        host = std::make_unique<Lark::ScopedGraphicsHost>(renderer.get(), kWidth, kHeight);
        renderer->SetViewport(0, 0, kWidth, kHeight);
        renderer->SetVSync(false);
        if (renderer->IsVSync()) std::fprintf(stderr, "warning: vertical sync stayed on for ours\n");
        for (int i = 0; i < kImages; ++i) {
            images.push_back(renderer->CreateImage());
            const auto pixels = MakePicture(i);
            images.back()->CreateFromPixels(g_spriteSize, g_spriteSize, pixels.data());
        }
        lists.resize(kImages);
        return true;
    }

    void Draw(const std::vector<Sprite>& sprites)
    {
        for (auto& l : lists) l.clear();
        for (const Sprite& s : sprites) {
            Lark::ImageQuadItem item;
            item.x = s.x;
            item.y = s.y;
            item.width = static_cast<float>(g_spriteSize);
            item.height = static_cast<float>(g_spriteSize);
            item.colour = (static_cast<uint32_t>(kAlpha) << 24) | 0xFFFFFFu;
            lists[static_cast<size_t>(s.image)].push_back(item);
        }
        // As the application's frame does: the target first, then the frame.
        renderer->SetRenderTarget(nullptr);
        renderer->BeginFrame();
        for (int i = 0; i < kImages; ++i) {
            const auto& l = lists[static_cast<size_t>(i)];
            renderer->DrawImageQuads(images[static_cast<size_t>(i)].get(), l.data(), static_cast<int>(l.size()));
        }
    }

    void Frame(std::vector<Sprite>& sprites)
    {
        Platform::Message m;
        while (Platform::PeekMessage(m)) Platform::DispatchMessage(m);
        Move(sprites);
        Draw(sprites);
        renderer->EndFrame();
    }

    // Draws one frame and reads it back before presenting it.
    bool Capture(const std::vector<Sprite>& sprites, std::vector<uint32_t>& out)
    {
        out.assign(static_cast<size_t>(kWidth * kHeight), 0);
        Draw(sprites);
        bool ok = false;
        if (auto* gl = dynamic_cast<Lark::GlWinRenderer*>(renderer.get()))
            ok = gl->ReadScreenPixels(0, 0, kWidth, kHeight, out.data());
        if (auto* d3d = dynamic_cast<Lark::D3DRendererBase*>(renderer.get()))
            ok = d3d->ReadScreenPixels(0, 0, kWidth, kHeight, out.data());
        renderer->EndFrame();
        return ok;
    }

    ~Ours()
    {
        images.clear();
        host.reset();
        if (renderer) renderer->Shutdown();
        if (window != nullptr) Platform::DestroyWindow(window);
        if (direct3d) Lark::FreeD3DLibrary();
    }
};

// ----------------------------------------------------------- SDL_Renderer

struct Sdl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* textures[kImages] = {};

    bool Start()
    {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        SetWindowAttributes();
        window = SDL_CreateWindow("sdl", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
        if (window == nullptr) return false;
        // No SDL_RENDERER_PRESENTVSYNC: SDL sets the swap interval to 0.
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        if (renderer == nullptr) return false;
        for (int i = 0; i < kImages; ++i) {
            const auto pixels = MakePicture(i);
            textures[i] = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                            g_spriteSize, g_spriteSize);
            if (textures[i] == nullptr) return false;
            SDL_UpdateTexture(textures[i], nullptr, pixels.data(), g_spriteSize * 4);
            SDL_SetTextureBlendMode(textures[i], SDL_BLENDMODE_BLEND);
            SDL_SetTextureAlphaMod(textures[i], kAlpha);
        }
        return true;
    }

    const char* Name()
    {
        SDL_RendererInfo info;
        return SDL_GetRendererInfo(renderer, &info) == 0 ? info.name : "?";
    }

    void Draw(const std::vector<Sprite>& sprites)
    {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        for (int i = 0; i < kImages; ++i) {
            for (const Sprite& s : sprites) {
                if (s.image != i) continue;
                const SDL_FRect dst{s.x, s.y, static_cast<float>(g_spriteSize), static_cast<float>(g_spriteSize)};
                SDL_RenderCopyF(renderer, textures[i], nullptr, &dst);
            }
        }
    }

    void Frame(std::vector<Sprite>& sprites)
    {
        SDL_Event e;
        while (SDL_PollEvent(&e) != 0) {
        }
        Move(sprites);
        Draw(sprites);
        SDL_RenderPresent(renderer);
    }

    bool Capture(const std::vector<Sprite>& sprites, std::vector<uint32_t>& out)
    {
        out.assign(static_cast<size_t>(kWidth * kHeight), 0);
        Draw(sprites);
        const bool ok =
            SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), kWidth * 4) == 0;
        SDL_RenderPresent(renderer);
        return ok;
    }

    ~Sdl()
    {
        for (SDL_Texture* t : textures) {
            if (t != nullptr) SDL_DestroyTexture(t);
        }
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (window != nullptr) SDL_DestroyWindow(window);
    }
};

Rate RunOurs(int count, double seconds, std::vector<uint32_t>* capture, bool direct3d = false)
{
    Ours ours(direct3d);
    if (!ours.Start()) return Rate{};
    auto sprites = MakeSprites(count);
    if (capture != nullptr && !ours.Capture(sprites, *capture)) capture->clear();
    return TimeFrames(seconds, [&] { ours.Frame(sprites); });
}

Rate RunSdl(int count, double seconds, std::vector<uint32_t>* capture)
{
    Sdl sdl;
    if (!sdl.Start()) return Rate{};
    auto sprites = MakeSprites(count);
    if (capture != nullptr) {
        std::printf("SDL_Renderer driver: %s\n", sdl.Name());
        if (!sdl.Capture(sprites, *capture)) capture->clear();
    }
    return TimeFrames(seconds, [&] { sdl.Frame(sprites); });
}

// Compares the two first frames channel by channel.
void ReportPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.empty() || b.empty() || a.size() != b.size()) {
        std::printf("first frames: could not read both back\n");
        return;
    }
    size_t differing = 0;
    size_t covered = 0;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if ((a[i] & 0xFFFFFFu) != 0 || (b[i] & 0xFFFFFFu) != 0) ++covered;
        int most = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = std::abs(static_cast<int>((a[i] >> shift) & 0xFFu) - static_cast<int>((b[i] >> shift) & 0xFFu));
            most = std::max(most, d);
        }
        worst = std::max(worst, most);
        if (most > 2) ++differing;
    }
    std::printf("first frames: %zu pixels drawn, %zu differ by more than 2 in a channel (largest difference %d)\n",
                covered, differing, worst);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::fprintf(stderr, "bench_gl_sprites needs a display (set DISPLAY)\n");
        return 1;
    }
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4000;
    const double seconds = argc > 2 ? std::max(0.1, std::atof(argv[2])) : 3.0;
    if (argc > 3) g_spriteSize = std::clamp(std::atoi(argv[3]), 2, 128);
    const int runs = argc > 4 ? std::clamp(std::atoi(argv[4]), 1, 99) : 5;
    const std::string which = argc > 5 ? argv[5] : "both";
    const bool doOurs = which == "ours" || which == "both";
    const bool doD3D = which == "d3d9" || which == "both";
    const bool doSdl = which == "sdl" || which == "both";
    Platform::SetBackend(Platform::Backend::SDL2);
    std::printf("%d sprites of %d x %d from %d pictures, alpha blended, %d x %d window, %d runs of %.1f s each\n",
                count, g_spriteSize, g_spriteSize, kImages, kWidth, kHeight, runs, seconds);

    std::vector<double> ours, oursCpu;
    std::vector<double> d3d, d3dCpu;
    std::vector<double> sdl, sdlCpu;
    std::vector<uint32_t> ourFrame;
    std::vector<uint32_t> d3dFrame;
    std::vector<uint32_t> sdlFrame;
    for (int r = 0; r < runs; ++r) {
        // Rotate the order, so that a drift in machine load favours no side.
        for (int step = 0; step < 3; ++step) {
            const int side = (step + r) % 3;
            if (side == 0 && doOurs) {
                const Rate rate = RunOurs(count, seconds, r == 0 ? &ourFrame : nullptr);
                if (rate.fps <= 0) {
                    std::fprintf(stderr, "the OpenGL renderer could not start\n");
                    return 1;
                }
                ours.push_back(rate.fps);
                oursCpu.push_back(rate.cpuMs);
            } else if (side == 1 && doD3D) {
                const Rate rate = RunOurs(count, seconds, r == 0 ? &d3dFrame : nullptr, true);
                if (rate.fps <= 0) {
                    std::fprintf(stderr, "the Direct3D 9 renderer could not start\n");
                    return 1;
                }
                d3d.push_back(rate.fps);
                d3dCpu.push_back(rate.cpuMs);
            } else if (side == 2 && doSdl) {
                const Rate rate = RunSdl(count, seconds, r == 0 ? &sdlFrame : nullptr);
                if (rate.fps <= 0) {
                    std::fprintf(stderr, "SDL_Renderer could not start: %s\n", SDL_GetError());
                    return 1;
                }
                sdl.push_back(rate.fps);
                sdlCpu.push_back(rate.cpuMs);
            }
        }
    }
    if (doOurs && doSdl) ReportPixels(ourFrame, sdlFrame);
    if (doOurs && doD3D) {
        std::printf("Direct3D 9 against OpenGL, ");
        ReportPixels(d3dFrame, ourFrame);
    }
    auto list = [](const char* name, const std::vector<double>& v, const std::vector<double>& cpu) {
        std::printf("%-28s median %8.1f frames/s, %6.2f ms processor time per frame; runs:", name, Median(v),
                    Median(cpu));
        for (double f : v) std::printf(" %.1f", f);
        std::printf("\n");
    };
    if (doOurs) list("our OpenGL renderer:", ours, oursCpu);
    if (doD3D) list("our Direct3D 9 renderer:", d3d, d3dCpu);
    if (doSdl) list("SDL_Renderer:", sdl, sdlCpu);
    if (doOurs && doSdl) {
        // Each pair ran close together in time, under the same machine load.
        std::vector<double> rateRatios, cpuRatios;
        for (size_t r = 0; r < ours.size() && r < sdl.size(); ++r) {
            rateRatios.push_back(ours[r] / sdl[r]);
            cpuRatios.push_back(sdlCpu[r] / oursCpu[r]);
        }
        std::printf("ratio (ours / SDL), median of the pairs: %8.2f frames/s, %.2f processor time per frame\n",
                    Median(rateRatios), Median(cpuRatios));
    }
    if (doOurs && doD3D) {
        std::printf("ratio (Direct3D 9 / OpenGL):  %8.2f frames/s, %.2f processor time per frame\n",
                    Median(d3d) / Median(ours), Median(oursCpu) / Median(d3dCpu));
    }
    return 0;
}
