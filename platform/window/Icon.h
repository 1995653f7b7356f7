#pragma once

// Window icons read from icon (.ico) files. An icon file holds a directory of
// pictures, each stored as a PNG file or as a device-independent bitmap;
// the reader takes the largest picture it can decode (PNG, or a 32-bit
// uncompressed bitmap with its alpha, or with its AND mask when every alpha
// is 0). Pictures are at most 256 x 256, as the format's directory says.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

struct Window;

struct IconPicture {
    int width = 0;
    int height = 0;
    // 0xAARRGGBB, not premultiplied, the top row first.
    std::vector<uint32_t> pixels;
};

// Decodes the icon file held in data. On failure: false, with the reason in
// error and out left empty.
bool ReadIcoPicture(const uint8_t* data, size_t size, IconPicture& out, std::string& error);

// Reads the icon file at the native path (at most 16 MB).
bool LoadIconFile(const std::string& path, IconPicture& out, std::string& error);

// Gives the window the picture as its icon. Headless: the picture is kept
// with the window (see WindowTest::GetWindowIcon).
void SetWindowIcon(Window* window, const IconPicture& picture);

namespace WindowTest {
// The icon last set on the window; null when none was set.
const IconPicture* GetWindowIcon(Window* window);
}  // namespace WindowTest

}  // namespace Platform
