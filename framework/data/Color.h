#pragma once

#include <cstdint>

namespace Lark {

// A colour of four channels, each 0 to 255. Packed form is 0xAARRGGBB.
struct Color {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 255;

    // Opaque black.
    Color() = default;

    // From a packed 0xAARRGGBB value.
    explicit Color(uint32_t argb)
        : red(static_cast<int>((argb >> 16) & 0xFFu)),
          green(static_cast<int>((argb >> 8) & 0xFFu)),
          blue(static_cast<int>(argb & 0xFFu)),
          alpha(static_cast<int>((argb >> 24) & 0xFFu)) {}

    Color(int r, int g, int b) : red(r), green(g), blue(b), alpha(255) {}
    Color(int r, int g, int b, int a) : red(r), green(g), blue(b), alpha(a) {}

    int GetRed() const { return red; }
    int GetGreen() const { return green; }
    int GetBlue() const { return blue; }
    int GetAlpha() const { return alpha; }

    // 0xAARRGGBB; each channel contributes its low eight bits.
    uint32_t ToARGB() const {
        return (static_cast<uint32_t>(alpha & 0xFF) << 24) | (static_cast<uint32_t>(red & 0xFF) << 16) |
               (static_cast<uint32_t>(green & 0xFF) << 8) | static_cast<uint32_t>(blue & 0xFF);
    }

    bool operator==(const Color& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(const Color& o) const { return !(*this == o); }
};

// True when any of the four channels differ.
inline bool ColorNotEquals(const Color& a, const Color& b) { return a != b; }

// Channel by channel a x b: trunc((a x k) x (b x k) x 255) in extended
// precision, k being 1/255 rounded to a float. (255, 255) gives 255,
// (128, 255) gives 128, (0, x) gives 0. out may be a or b.
Color& MultiplyColors(Color& out, const Color& a, const Color& b);
Color MultiplyColors(const Color& a, const Color& b);

}  // namespace Lark
