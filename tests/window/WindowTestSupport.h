#pragma once
// Shared helpers of the window tests.

#include <cstdlib>
#include <cstring>
#include <memory>

#include "Renderer/Renderer/OpenGl/GlRenderer.h"
#include "framework/app/IMainLoop.h"
#include "framework/graphics/GraphicsHost.h"
#include "platform/Platform.h"
#include "platform/window/Window.h"

namespace WindowTests {

// The tests that open a real window run only with a display.
inline bool HasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && std::strlen(display) > 0;
}

// A real window of the test display (SDL2 backend) with the OpenGL renderer
// on it and a graphics host over it; Close gives the headless backend back.
struct GlWindow {
    Platform::Window* window = nullptr;
    std::shared_ptr<Lark::GlWinRenderer> renderer;
    std::unique_ptr<Lark::ScopedGraphicsHost> host;
    bool opened = false;

    GlWindow() = default;
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;
    // A test that leaves early (a failed assertion) still gives the backend
    // back, so that the tests after it do not run on this display.
    ~GlWindow() { Close(); }

    // False when the window or the renderer cannot be made.
    bool Open(const char* title, int w, int h)
    {
        opened = true;
        Platform::SetBackend(Platform::Backend::SDL2);
        Platform::WindowTest::Reset();
        window = Platform::CreateMainWindow(title, Platform::WindowStyle::Windowed, 0, 0, w, h,
                                            Platform::DefWindowProc);
        if (window == nullptr) return false;
        Platform::ShowWindow(window, true);
        renderer = std::make_shared<Lark::GlWinRenderer>();
        Lark::OsWinData data;
        data.window = window;
        if (!renderer->Init(&data, w, h)) return false;
        renderer->SetViewport(0, 0, w, h);
        host = std::make_unique<Lark::ScopedGraphicsHost>(renderer.get(), w, h);
        return true;
    }

    void Close()
    {
        if (!opened) return;
        opened = false;
        host.reset();
        if (renderer) renderer->Shutdown();
        renderer.reset();
        Platform::WindowTest::Reset();
        Platform::SetBackend(Platform::Backend::Headless);
    }
};

}  // namespace WindowTests

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace WindowTests {

// Writes 0xAARRGGBB pixels, top row first, as an 8-bit RGBA PNG.
inline bool WritePng(const std::string& path, int w, int h, const std::vector<uint32_t>& argb)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t p = argb[static_cast<size_t>(y) * w + x];
            row[x * 4 + 0] = static_cast<uint8_t>(p >> 16);
            row[x * 4 + 1] = static_cast<uint8_t>(p >> 8);
            row[x * 4 + 2] = static_cast<uint8_t>(p);
            row[x * 4 + 3] = static_cast<uint8_t>(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

// Reads an 8-bit RGBA PNG into 0xAARRGGBB pixels, top row first.
inline bool ReadPng(const std::string& path, int& w, int& h, std::vector<uint32_t>& argb)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_BGRA;  // bytes B, G, R, A: one little-endian 0xAARRGGBB word
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    argb.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    const bool ok = png_image_finish_read(&image, nullptr, argb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// The number of pixels of a w x h picture (0xAARRGGBB, top row first) whose
// red, green or blue differs by more than tolerance from the reference PNG;
// -1 when the reference cannot be read or has another size. With
// LARK_UPDATE_REFERENCES set, the picture first becomes the reference.
inline int CountDifferingPixels(const std::string& reference, int w, int h, const std::vector<uint32_t>& argb,
                                int tolerance)
{
    if (std::getenv("LARK_UPDATE_REFERENCES") != nullptr && !WritePng(reference, w, h, argb)) return -1;
    int rw = 0, rh = 0;
    std::vector<uint32_t> expected;
    if (!ReadPng(reference, rw, rh, expected) || rw != w || rh != h) return -1;
    int differing = 0;
    for (size_t i = 0; i < argb.size(); ++i) {
        for (int shift : {16, 8, 0}) {
            const int a = static_cast<int>((argb[i] >> shift) & 0xFFu);
            const int b = static_cast<int>((expected[i] >> shift) & 0xFFu);
            if (std::abs(a - b) > tolerance) {
                ++differing;
                break;
            }
        }
    }
    return differing;
}

}  // namespace WindowTests
