// logogen: draws the pictures of the first screen, so that the sample data
// needs no painted files:
//
//   logogen --out DIR
//
// writes DIR/emblem.png (256 x 256: a red cross on a rounded white tile
// with a soft shadow, transparent around it) and DIR/button_normal.png,
// DIR/button_over.png, DIR/button_down.png (220 x 52: the three looks of a
// rounded button). Shapes are drawn from signed distances, so edges are
// smooth; the output depends only on this program.

#include "common/PngWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Rgba {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

// Premultiplied floating-point canvas.
class Canvas {
public:
    Canvas(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h)) {}

    // Paints colour (straight alpha) over the pixel with the given coverage.
    void Blend(int x, int y, float r, float g, float b, float alpha) {
        alpha = std::clamp(alpha, 0.0f, 1.0f);
        if (alpha <= 0.0f) return;
        Rgba& p = pixels[size_t(y) * size_t(width) + size_t(x)];
        p.r = r * alpha + p.r * (1.0f - alpha);
        p.g = g * alpha + p.g * (1.0f - alpha);
        p.b = b * alpha + p.b * (1.0f - alpha);
        p.a = alpha + p.a * (1.0f - alpha);
    }

    // Straight-alpha 8-bit RGBA rows.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out(pixels.size() * 4);
        for (size_t i = 0; i < pixels.size(); ++i) {
            const Rgba& p = pixels[i];
            auto channel = [&](float premultiplied) {
                float v = p.a > 0.0f ? premultiplied / p.a : 0.0f;
                return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
            };
            out[i * 4 + 0] = channel(p.r);
            out[i * 4 + 1] = channel(p.g);
            out[i * 4 + 2] = channel(p.b);
            out[i * 4 + 3] = uint8_t(std::lround(std::clamp(p.a, 0.0f, 1.0f) * 255.0f));
        }
        return out;
    }

    int width;
    int height;
    std::vector<Rgba> pixels;
};

// Signed distance from (px, py) to a rounded box centred at (cx, cy) with
// half sizes (hw, hh) and corner radius r; negative inside.
float RoundedBox(float px, float py, float cx, float cy, float hw, float hh, float r) {
    float qx = std::fabs(px - cx) - (hw - r);
    float qy = std::fabs(py - cy) - (hh - r);
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    float inside = std::min(std::max(qx, qy), 0.0f);
    return outside + inside - r;
}

// Coverage of a pixel by a shape at signed distance d from the pixel centre.
float Coverage(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

float SmoothStep(float edge0, float edge1, float x) {
    float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float Mix(float a, float b, float t) { return a + (b - a) * t; }

Canvas DrawEmblem() {
    const int size = 256;
    Canvas canvas(size, size);
    const float cx = 128.0f;
    const float cy = 120.0f;
    const float half = 100.0f;
    const float radius = 36.0f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float px = float(x) + 0.5f;
            const float py = float(y) + 0.5f;
            // Soft shadow below the tile.
            float ds = RoundedBox(px, py, cx, cy + 9.0f, half - 2.0f, half - 2.0f, radius);
            canvas.Blend(x, y, 0.0f, 0.0f, 0.0f, 0.45f * (1.0f - SmoothStep(-14.0f, 16.0f, ds)));
            // The tile: a light grey rim around a white face that greys a
            // little towards the bottom.
            float dt = RoundedBox(px, py, cx, cy, half, half, radius);
            canvas.Blend(x, y, 0.74f, 0.77f, 0.81f, Coverage(dt));
            float df = RoundedBox(px, py, cx, cy, half - 3.0f, half - 3.0f, radius - 3.0f);
            float t = std::clamp((py - (cy - half)) / (2.0f * half), 0.0f, 1.0f);
            float grey = Mix(1.0f, 0.91f, t);
            canvas.Blend(x, y, grey, grey, Mix(1.0f, 0.93f, t), Coverage(df));
            // The red cross, darker towards the bottom, with a faint edge.
            float dc = std::min(RoundedBox(px, py, cx, cy, 24.0f, 70.0f, 7.0f),
                                RoundedBox(px, py, cx, cy, 70.0f, 24.0f, 7.0f));
            canvas.Blend(x, y, 0.55f, 0.06f, 0.09f, Coverage(dc));
            float tc = std::clamp((py - (cy - 70.0f)) / 140.0f, 0.0f, 1.0f);
            canvas.Blend(x, y, Mix(0.91f, 0.76f, tc), Mix(0.20f, 0.09f, tc), Mix(0.22f, 0.12f, tc),
                         Coverage(dc + 2.0f));
        }
    }
    return canvas;
}

// One look of the button: face colours at the top and the bottom.
Canvas DrawButton(const Rgba& top, const Rgba& bottom, float lift) {
    const int w = 220;
    const int h = 52;
    Canvas canvas(w, h);
    const float cx = w / 2.0f;
    const float cy = h / 2.0f;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float px = float(x) + 0.5f;
            const float py = float(y) + 0.5f;
            float ds = RoundedBox(px, py, cx, cy + 2.0f, cx - 2.0f, cy - 3.0f, 14.0f);
            canvas.Blend(x, y, 0.0f, 0.0f, 0.0f, 0.5f * (1.0f - SmoothStep(-2.0f, 2.5f, ds)));
            float dr = RoundedBox(px, py, cx, cy - 1.0f, cx - 3.0f, cy - 4.0f, 13.0f);
            canvas.Blend(x, y, top.r * 0.6f, top.g * 0.6f, top.b * 0.6f, Coverage(dr));
            float df = dr + 2.0f;
            float t = std::clamp((py - 3.0f) / float(h - 8), 0.0f, 1.0f);
            canvas.Blend(x, y, Mix(top.r, bottom.r, t), Mix(top.g, bottom.g, t), Mix(top.b, bottom.b, t),
                         Coverage(df));
            // A light band along the upper edge of the face.
            float band = Coverage(df) * (1.0f - SmoothStep(3.0f, 9.0f, py)) * lift;
            canvas.Blend(x, y, 1.0f, 1.0f, 1.0f, band);
        }
    }
    return canvas;
}

bool WritePng(const std::filesystem::path& path, const Canvas& canvas) {
    return WriteRgbaPng("logogen", path.string(), canvas.width, canvas.height, canvas.Bytes());
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path out;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else {
            std::fprintf(stderr, "usage: logogen --out DIR\n");
            return 2;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: logogen --out DIR\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "logogen: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    auto colour = [](int r, int g, int b) { return Rgba{r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; };
    bool ok = WritePng(out / "emblem.png", DrawEmblem());
    ok = WritePng(out / "button_normal.png", DrawButton(colour(206, 44, 52), colour(160, 24, 34), 0.18f)) && ok;
    ok = WritePng(out / "button_over.png", DrawButton(colour(232, 70, 76), colour(188, 36, 46), 0.26f)) && ok;
    ok = WritePng(out / "button_down.png", DrawButton(colour(150, 22, 30), colour(176, 32, 40), 0.0f)) && ok;
    return ok ? 0 : 1;
}
