#pragma once
// Shared helpers of the window tests.

#include <cstdlib>
#include <cstring>

namespace WindowTests {

// The tests that open a real window run only with a display.
inline bool HasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && std::strlen(display) > 0;
}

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

}  // namespace WindowTests
