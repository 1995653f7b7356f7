/*
 * Repaints captured frames through a real OpenGL renderer and saves each one as a numbered PNG,
 * then writes an HTML page showing them. One worker thread makes the window and renderer, does the
 * painting and tears both down, because an OpenGL context belongs to the thread it is current on.
 * The visiting thread hands over one frame at a time through job, guarded by mutex and signalled
 * by changed, and blocks until the worker clears it. Without a window, visits do nothing and the
 * page lists no pictures.
 */
#include "screens/ScreenGallery.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Renderer/Renderer/OpenGl/GlRenderer.h"
#include "framework/app/IMainLoop.h"
#include "framework/graphics/HeadlessImage.h"
#include "platform/Platform.h"
#include "platform/window/Window.h"
#include "window/WindowTestSupport.h"

namespace screencheck {

namespace {

// The same size as the logical screen the captured positions use, so Paint passes x and y on
// unscaled.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// A cheap fingerprint of a texture's pixels: 1024 of them spread over it.
uint64_t Sample(const Lark::HeadlessTexture& texture)
{
    const int w = texture.GetWidth();
    // Negative sizes are clamped first, since casting them to size_t would give a huge count. With
    // a count of 0 the loop never runs, so the modulo by w never divides by zero.
    const size_t count = static_cast<size_t>(std::max(0, w)) * static_cast<size_t>(std::max(0, texture.GetHeight()));
    uint64_t h = 1469598103934665603ull;
    // A 1024 x 768 texture has 786432 pixels, giving a step of 768 and 1024 reads. A 16 x 16 one
    // gives 256 / 1024 = 0, raised to 1, so each pixel is read and the loop still advances.
    const size_t step = std::max<size_t>(1, count / 1024);
    for (size_t i = 0; i < count; i += step) {
        const uint32_t pixel = texture.PixelAt(static_cast<int>(i % static_cast<size_t>(w)), static_cast<int>(i / static_cast<size_t>(w)));
        h = (h ^ pixel) * 1099511628211ull;
    }
    return h;
}

}  // namespace

ScreenGallery::ScreenGallery(const std::string& f) : folder(f)
{
    std::filesystem::create_directories(folder);
    // Pictures and the page from an earlier run go, while files of other kinds stay.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".png" || entry.path().filename() == "index.html")
            std::filesystem::remove(entry.path());
    worker = std::thread([this] { Work(); });
    std::unique_lock<std::mutex> lock(mutex);
    // The worker sets started whether or not the window opened, so this wait ends either way, and
    // open has its final value before the first Visit.
    changed.wait(lock, [this] { return started; });
}

ScreenGallery::~ScreenGallery()
{
    {
        // The lock's scope ends before the join: the worker must retake the mutex to wake and see
        // quit, so joining while holding it would deadlock.
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
        changed.notify_all();
    }
    if (worker.joinable()) worker.join();
    // Runs after the join, when the worker can no longer add to written.
    WriteIndex();
}

void ScreenGallery::Visit(const std::string& name, const DrawnFrame& frame, const CheckOptions& /*options*/)
{
    if (!open) return;
    // The frame's pictures live while the program waits for the walk: the
    // walk waits here until the frame is painted.
    std::unique_lock<std::mutex> lock(mutex);
    job = &frame;
    jobName = name;
    changed.notify_all();
    // The worker clears job even when Paint saved no picture, so a failed read or write doesn't
    // leave the walk waiting.
    changed.wait(lock, [this] { return job == nullptr; });
}

void ScreenGallery::Work()
{
    const bool made = OpenWindow();
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = made;
        started = true;
        changed.notify_all();
    }
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return quit || job != nullptr; });
        // A job is looked at before quit, so a frame already handed over is still painted. The
        // break below is reached only with quit set and no job.
        if (job) {
            Paint(jobName, *job);
            job = nullptr;
            changed.notify_all();
            continue;
        }
        break;
    }
    // Teardown runs in reverse order of creation: images come from the renderer, and the renderer
    // draws into the window.
    images.clear();
    if (renderer) renderer->Shutdown();
    renderer.reset();
    if (window) Platform::DestroyWindow(window);
    window = nullptr;
}

bool ScreenGallery::OpenWindow()
{
    if (!WindowTests::HasDisplay()) return false;
    // The program runs headless; its window is made after this one.
    const Platform::Backend before = Platform::GetBackend();
    // The backend is switched just while the window and renderer are set up, and is put back on
    // failure too.
    Platform::SetBackend(Platform::Backend::SDL2);
    window = Platform::CreateMainWindow("Screen gallery", Platform::WindowStyle::Windowed, 0, 0, kWidth, kHeight,
                                        Platform::DefWindowProc);
    bool ok = window != nullptr;
    if (ok) {
        Platform::ShowWindow(window, true);
        renderer = std::make_shared<Lark::GlWinRenderer>();
        Lark::OsWinData data;
        data.window = window;
        ok = renderer->Init(&data, kWidth, kHeight);
        if (ok) renderer->SetViewport(0, 0, kWidth, kHeight);
    }
    Platform::SetBackend(before);
    return ok;
}

// Finds or makes the device copy of a captured texture. The key joins address, size and pixel
// fingerprint, so a texture whose sampled pixels changed gets a new image rather than the old one.
// Returns null for a filled shape or a failed copy.
Lark::Image* ScreenGallery::ImageOf(const Lark::HeadlessTexture* texture, float& uScale, float& vScale)
{
    uScale = vScale = 1.0f;
    if (!texture) return nullptr;
    const TextureKey key{texture, texture->GetWidth(), texture->GetHeight(), Sample(*texture)};
    std::shared_ptr<Lark::Image>& image = images[key];
    if (!image) {
        image = renderer->CreateImage();
        std::vector<uint32_t> pixels(static_cast<size_t>(texture->GetWidth()) * static_cast<size_t>(texture->GetHeight()));
        if (!texture->ReadRect(0, 0, texture->GetWidth(), texture->GetHeight(), pixels.data()) ||
            !image->CreateFromPixels(texture->GetWidth(), texture->GetHeight(), pixels.data())) {
            // The map keeps an empty entry, so the next piece with this texture tries the copy
            // again.
            image.reset();
            return nullptr;
        }
    }
    // The device texture may be larger than the picture (a power of two).
    float u = 0.0f, v = 0.0f;
    for (const Lark::LarkVector2& c : image->GetTexCoords()->corners) {
        u = std::max(u, c.x);
        v = std::max(v, c.y);
    }
    // A picture 100 wide in a texture 128 wide has a largest corner u of 0.78125, so a captured u
    // of 0.5 becomes 0.390625. A zero extent leaves the scale at 1.
    if (u > 0.0f) uScale = u;
    if (v > 0.0f) vScale = v;
    return image.get();
}

void ScreenGallery::Paint(const std::string& name, const DrawnFrame& frame)
{
    Lark::GlWinRenderer& r = *renderer;
    r.BeginFrame();
    r.SetViewport(0, 0, kWidth, kHeight);
    r.ResetClipRect();
    r.SetClearColor(0xFF000000u);
    r.ClearColorBuffer();
    r.SetMinFilter(Lark::kFilterLinear);
    r.SetMagFilter(Lark::kFilterLinear);
    std::vector<Lark::RenderVertex> vertices;
    // Pieces are blended in captured order, since later ones cover earlier ones.
    for (const Piece& p : frame.pieces) {
        float uScale = 1.0f, vScale = 1.0f;
        Lark::Image* image = ImageOf(p.texture, uScale, vScale);
        r.UseOrthoProjection();
        r.DisableStagesFrom(1);
        r.SetTextureStage(0);
        r.SetTexture(image);
        r.SetColorOp(Lark::kStageModulate);
        r.SetAlphaOp(Lark::kStageModulate);
        r.SetBlendEnabled(true);
        r.SetBlendFunc(Lark::kBlendSrcAlpha, p.additive ? Lark::kBlendOne : Lark::kBlendInvSrcAlpha);
        vertices.clear();
        for (const DrawnVertex& v : p.vertices) {
            Lark::RenderVertex out;
            out.x = v.x;
            out.y = v.y;
            out.u = v.u * uScale;
            out.v = v.v * vScale;
            out.colour = v.colour;
            // The same colour with red and blue swapped: 0xFF102030 becomes 0xFF302010.
            out.colour2 = (v.colour & 0xFF00FF00u) | ((v.colour >> 16) & 0xFFu) | ((v.colour & 0xFFu) << 16);
            vertices.push_back(out);
        }
        if (!vertices.empty()) r.SubmitTriangles(vertices.data(), static_cast<int>(vertices.size()));
    }
    // The last piece may have been additive, so normal blending is set again.
    r.SetBlendFunc(Lark::kBlendSrcAlpha, Lark::kBlendInvSrcAlpha);
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    const bool read = r.ReadScreenPixels(0, 0, kWidth, kHeight, pixels.data());
    r.EndFrame();
    if (!read) return;
    // Blending can leave alpha below full in the colour buffer, which would make the PNG partly
    // see-through.
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    char number[16];
    // Numbers count saved pictures, starting at "001-", so a frame that failed to save leaves no
    // gap.
    std::snprintf(number, sizeof number, "%03zu-", written.size() + 1);
    const std::string file = number + name + ".png";
    if (WindowTests::WritePng((std::filesystem::path(folder) / file).string(), kWidth, kHeight, pixels))
        written.push_back(file);
}

void ScreenGallery::WriteIndex()
{
    std::ofstream out(std::filesystem::path(folder) / "index.html");
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Screen gallery</title>\n"
           "<style>body{font-family:sans-serif;background:#222;color:#ddd}"
           "figure{display:inline-block;margin:6px;text-align:center}"
           "img{width:256px;height:192px;border:1px solid #555}"
           "figcaption{font-size:12px;width:256px;overflow-wrap:anywhere}</style></head><body>\n"
           "<h1>Screen gallery</h1>\n";
    // Links are bare file names, relative to the page. The caption drops the four characters of
    // ".png", so "001-Menu.png" reads "001-Menu".
    for (const std::string& file : written)
        out << "<figure><a href=\"" << file << "\"><img src=\"" << file << "\" loading=\"lazy\"></a><figcaption>"
            << file.substr(0, file.size() - 4) << "</figcaption></figure>\n";
    out << "</body></html>\n";
}

}  // namespace screencheck
