// Draws the same frames of textured, alpha-blended sprites through our
// OpenGL renderer and through SDL2's own accelerated renderer on the same GL
// driver, and prints the frames per second of each and their ratio.
//
//   bench_gl_sprites [sprites] [frames] [size]   (defaults 4000, 300 and 32)
//
// Needs a display (DISPLAY). Vertical sync is off for both.

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Renderer/Renderer/OpenGl/GlRenderer.h"
#include "framework/app/IMainLoop.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/Image.h"
#include "platform/Platform.h"
#include "platform/window/Window.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kImages = 4;
int kSpriteSize = 32;

struct Sprite {
    int image;
    float x, y;
    float vx, vy;
    uint32_t colour;
};

// A round, soft-edged picture in one of four colours (0xAARRGGBB).
std::vector<uint32_t> MakePicture(int which)
{
    const uint32_t tints[kImages] = {0xFF3080FFu, 0xFFFF8030u, 0xFF40E060u, 0xFFE040E0u};
    std::vector<uint32_t> p(kSpriteSize * kSpriteSize);
    const float c = (kSpriteSize - 1) / 2.0f;
    for (int y = 0; y < kSpriteSize; ++y) {
        for (int x = 0; x < kSpriteSize; ++x) {
            const float d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c)) / c;
            const float a = d >= 1.0f ? 0.0f : 1.0f - d * d;
            p[y * kSpriteSize + x] = (static_cast<uint32_t>(a * 255.0f) << 24) | (tints[which] & 0xFFFFFFu);
        }
    }
    return p;
}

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
        s.x = next() * (kWidth - kSpriteSize);
        s.y = next() * (kHeight - kSpriteSize);
        s.vx = (next() - 0.5f) * 4.0f;
        s.vy = (next() - 0.5f) * 4.0f;
        s.colour = 0xC0FFFFFFu;
    }
    return sprites;
}

void Move(std::vector<Sprite>& sprites)
{
    for (Sprite& s : sprites) {
        s.x += s.vx;
        s.y += s.vy;
        if (s.x < 0 || s.x > kWidth - kSpriteSize) s.vx = -s.vx;
        if (s.y < 0 || s.y > kHeight - kSpriteSize) s.vy = -s.vy;
    }
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

double RunOurs(int count, int frames)
{
    Platform::Window* window = Platform::CreateMainWindow("ours", Platform::WindowStyle::Windowed, 0, 0, kWidth,
                                                          kHeight, Platform::DefWindowProc);
    if (window == nullptr) return -1;
    Platform::ShowWindow(window, true);
    auto renderer = std::make_shared<Lark::GlWinRenderer>();
    Lark::OsWinData data;
    data.window = window;
    if (!renderer->Init(&data, kWidth, kHeight)) {
        Platform::DestroyWindow(window);
        return -1;
    }
    Lark::ScopedGraphicsHost host(renderer.get(), kWidth, kHeight);
    renderer->SetViewport(0, 0, kWidth, kHeight);
    renderer->SetVSync(false);
    std::vector<std::shared_ptr<Lark::Image>> images;
    for (int i = 0; i < kImages; ++i) {
        images.push_back(renderer->CreateImage());
        const auto pixels = MakePicture(i);
        images.back()->CreateFromPixels(kSpriteSize, kSpriteSize, pixels.data());
    }
    auto sprites = MakeSprites(count);
    std::vector<std::vector<Lark::ImageQuadItem>> lists(kImages);
    double elapsed = 0;
    for (int f = 0; f < frames + 10; ++f) {
        const auto start = std::chrono::steady_clock::now();
        Platform::Message m;
        while (Platform::PeekMessage(m)) Platform::DispatchMessage(m);
        Move(sprites);
        for (auto& l : lists) l.clear();
        for (const Sprite& s : sprites) {
            Lark::ImageQuadItem item;
            item.x = s.x;
            item.y = s.y;
            item.width = kSpriteSize;
            item.height = kSpriteSize;
            item.colour = s.colour;
            lists[static_cast<size_t>(s.image)].push_back(item);
        }
        renderer->BeginFrame();
        for (int i = 0; i < kImages; ++i) {
            renderer->DrawImageQuads(images[static_cast<size_t>(i)].get(), lists[static_cast<size_t>(i)].data(),
                                     static_cast<int>(lists[static_cast<size_t>(i)].size()));
        }
        renderer->EndFrame();
        // The first frames upload textures and warm the driver up.
        if (f >= 10) elapsed += Seconds(start, std::chrono::steady_clock::now());
    }
    images.clear();
    renderer->Shutdown();
    Platform::DestroyWindow(window);
    return frames / elapsed;
}

double RunSdl(int count, int frames)
{
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    SDL_Window* window = SDL_CreateWindow("sdl", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    if (window == nullptr) return -1;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr) {
        SDL_DestroyWindow(window);
        return -1;
    }
    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer, &info);
    std::printf("SDL_Renderer driver: %s\n", info.name);
    SDL_Texture* textures[kImages];
    for (int i = 0; i < kImages; ++i) {
        const auto pixels = MakePicture(i);
        textures[i] = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kSpriteSize,
                                        kSpriteSize);
        SDL_UpdateTexture(textures[i], nullptr, pixels.data(), kSpriteSize * 4);
        SDL_SetTextureBlendMode(textures[i], SDL_BLENDMODE_BLEND);
        SDL_SetTextureAlphaMod(textures[i], 0xC0);
    }
    auto sprites = MakeSprites(count);
    double elapsed = 0;
    for (int f = 0; f < frames + 10; ++f) {
        const auto start = std::chrono::steady_clock::now();
        SDL_Event e;
        while (SDL_PollEvent(&e) != 0) {
        }
        Move(sprites);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        // The same order as ours: all sprites of one picture, then the next.
        for (int i = 0; i < kImages; ++i) {
            for (const Sprite& s : sprites) {
                if (s.image != i) continue;
                const SDL_FRect dst{s.x, s.y, static_cast<float>(kSpriteSize), static_cast<float>(kSpriteSize)};
                SDL_RenderCopyF(renderer, textures[i], nullptr, &dst);
            }
        }
        SDL_RenderPresent(renderer);
        if (f >= 10) elapsed += Seconds(start, std::chrono::steady_clock::now());
    }
    for (SDL_Texture* t : textures) SDL_DestroyTexture(t);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    return frames / elapsed;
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
    const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 300;
    if (argc > 3) kSpriteSize = std::clamp(std::atoi(argv[3]), 2, 128);
    Platform::SetBackend(Platform::Backend::SDL2);
    std::printf("%d sprites of %d x %d from %d pictures, alpha blended, %d frames, %d x %d window\n", count,
                kSpriteSize, kSpriteSize, kImages, frames, kWidth, kHeight);
    const double ours = RunOurs(count, frames);
    if (ours <= 0) {
        std::fprintf(stderr, "the OpenGL renderer could not start\n");
        return 1;
    }
    const double sdl = RunSdl(count, frames);
    if (sdl <= 0) {
        std::fprintf(stderr, "SDL_Renderer could not start: %s\n", SDL_GetError());
        return 1;
    }
    std::printf("our OpenGL renderer: %8.1f frames/s\n", ours);
    std::printf("SDL_Renderer:        %8.1f frames/s\n", sdl);
    std::printf("ratio (ours / SDL):  %8.2f\n", ours / sdl);
    return 0;
}
