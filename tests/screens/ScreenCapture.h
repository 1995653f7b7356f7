#pragma once
// What one frame drew, as the screen-layout rules read it: every triangle
// list that reached the recording renderer, in drawing order, with the clip
// that drew it (heard through the clip tree's draw watcher), the screen
// (scene) it belongs to, the text whose glyphs it holds or the button whose
// picture it is. Positions are logical screen units (1024 x 768); colours
// and opacity come from the pictures' own pixels times the vertex colours.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "framework/scene/ClipDrawWatcher.h"

namespace Lark {
class HeadlessTexture;
class Image;
class RecordingRenderer;
class Scene;
}  // namespace Lark

namespace screencheck {

constexpr float kScreenWidth = 1024.0f;
constexpr float kScreenHeight = 768.0f;

struct Rect {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;

    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    float Width() const { return Empty() ? 0.0f : x1 - x0; }
    float Height() const { return Empty() ? 0.0f : y1 - y0; }
    float Area() const { return Width() * Height(); }
    float CentreX() const { return (x0 + x1) / 2.0f; }
    float CentreY() const { return (y0 + y1) / 2.0f; }
    bool Contains(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    // inner lies within this rectangle, allowing slack units on each side.
    bool Holds(const Rect& inner, float slack) const;
    Rect Intersect(const Rect& other) const;
    // An empty rectangle adds nothing.
    Rect Union(const Rect& other) const;
    // "(x0,y0)-(x1,y1)" in whole units.
    std::string Text() const;
};

Rect ScreenRect();

struct Rgb {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

// Relative luminance of an sRGB colour (channels 0..1).
float Luminance(const Rgb& c);
// (lighter + 0.05) / (darker + 0.05).
float ContrastRatio(const Rgb& a, const Rgb& b);

// A vertex as drawn: screen position, texture position (0..1 over the
// texture), colour 0xAARRGGBB.
struct DrawnVertex {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    uint32_t colour = 0;
};

// One triangle list as it reached the renderer, and who drew it.
struct Piece {
    std::vector<DrawnVertex> vertices;  // three per triangle
    const Lark::HeadlessTexture* texture = nullptr;  // null for a filled shape
    bool additive = false;
    Rect box;                // bounds of the triangles
    Rect ink;                // bounds of where it is at least half opaque
    float opacity = 0.0f;    // mean opacity over its triangles
    Rgb colour;              // mean colour where it is at least half opaque
    int layer = -1;          // index into DrawnFrame::layers
    std::string path;        // the drawing clip's full name; "" outside the clip tree
    int text = -1;           // the text whose glyphs these are
    int button = -1;         // the button whose picture this is
    // An effect over the pictures rather than a picture: drawn by a
    // particle system or added as light (additive).
    bool effect = false;

    // The share of the ink rectangle that is opaque.
    float Fill() const { return ink.Empty() ? 0.0f : std::min(1.0f, opacity * box.Area() / ink.Area()); }
    // Colour and opacity (vertex colour times texel) at a screen point;
    // false where no triangle lies.
    bool Sample(float x, float y, Rgb& colour, float& alpha) const;
    // How much it hides what lies under it at a screen point, 0..1: its
    // triangles there composed (a particle system draws many in one list),
    // or for an additive piece the light they add (luminance times
    // opacity).
    float CoverAt(float x, float y) const;

private:
    // Colour and opacity of the triangle starting at vertex i at a point;
    // false when it does not hold the point.
    bool Hit(size_t i, float x, float y, Rgb& colour, float& alpha) const;
};

// A screen drawn in the frame: one scene (a menu, a dialog, the level).
struct Layer {
    const Lark::Scene* scene = nullptr;
    std::string name;  // the menu's registry name, else the scene's root
    std::string file;  // the scene file, when known
};

struct DrawnText {
    std::wstring text;
    std::string path;
    std::string clipName;
    int layer = -1;
    Rect ink;
    Rgb colour;          // the glyphs' colour
    float alpha = 0.0f;  // the text colour's opacity
    int firstPiece = 0;
    int endPiece = 0;    // one past the last
    // A shadow copy of a sibling text ("NameShadow", "NameShadowLeft", ...).
    bool shadow = false;
};

struct DrawnButton {
    std::string name;  // the button's name in its screen ("StartButton")
    std::string path;
    int layer = -1;
    Rect ink;
    float alpha = 0.0f;
    bool enabled = true;
    int firstPiece = 0;
    int endPiece = 0;
};

struct DrawnFrame {
    std::vector<Layer> layers;
    std::vector<Piece> pieces;
    std::vector<DrawnText> texts;
    std::vector<DrawnButton> buttons;

    // The composed colour at a point over the pieces before end (texts
    // left out when withoutTexts), from the black of the cleared screen.
    Rgb ComposeAt(float x, float y, int end, bool withoutTexts) const;
    // Pieces whose boxes hold the point, in drawing order.
    const std::vector<int>& PiecesNear(float x, float y) const;
    // "file:path" of a piece's, text's or button's clip.
    std::string Where(int layer, const std::string& path) const;

    // Filled by Finish: pieces by 32-unit cells of the screen.
    std::vector<std::vector<int>> cells;
    void Finish();
};

// Hears the clip tree while one frame is drawn and turns what the recording
// renderer kept into a DrawnFrame.
class FrameRecorder : public Lark::ClipDrawWatcher {
public:
    explicit FrameRecorder(Lark::RecordingRenderer& renderer);
    ~FrameRecorder() override;

    // Before the frame: records on, the watcher in place.
    void Begin();
    // After the frame: the watcher out, records off and turned into the
    // frame. names tells a scene's screen name and file (the scenes not in
    // it are named by their root clip).
    DrawnFrame End(const std::map<const Lark::Scene*, std::pair<std::string, std::string>>& names);

    void ClipBegins(const Lark::ClipBase& clip) override;
    void ClipEnds(const Lark::ClipBase& clip) override;
    void TextBegins(const Lark::TRenderableString2& text) override;
    void TextEnds(const Lark::TRenderableString2& text) override;

private:
    struct Context {
        std::string path;
        const Lark::Scene* scene = nullptr;
        int button = -1;
        bool particles = false;
    };
    // Gives the triangle lists recorded since the last event to the
    // innermost clip, text and button.
    void Take();
    int LayerOf(const Lark::Scene* scene);

    Lark::RecordingRenderer& renderer;
    DrawnFrame frame;
    std::vector<Context> stack;
    const Lark::Scene* lastScene = nullptr;
    int currentText = -1;
    size_t taken = 0;
    const void* backBuffer = nullptr;
    bool active = false;
};

}  // namespace screencheck
