#pragma once

// Attribute readers of the scene loader. Attribute names are matched
// without regard to case; an attribute that is absent or empty, or whose
// value does not convert, gives the default.

#include <string>

#include "framework/data/Maths.h"
#include "framework/data/XMLParser.h"

namespace Lark {

// The screen the scene files are laid out for.
constexpr float kSceneScreenWidth = 1024.0f;
constexpr float kSceneScreenHeight = 768.0f;

// The platforms an element may be built for ("platform" attribute), and the
// one this program runs as.
constexpr int kPlatformAll = 0x43B;
constexpr int CurrentPlatformMask = 0x1;

// Alignment words: 0 centre, 1 left or top, 2 right or bottom.
enum SceneAlign : int { kAlignCenter = 0, kAlignNear = 1, kAlignFar = 2 };

struct TClipAttributes {
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    // Degrees.
    float rotation = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    int screenAlign = kAlignNear;
    int screenVAlign = kAlignNear;
    std::string id;
    std::string name;
    int centerColor = static_cast<int>(0xFF000000u);
    int color = -1;
    bool flipV = false;
    bool flipH = false;
    bool drawCenter = false;
    bool visible = true;
    bool drawAbsolute = false;
    bool absoluteSize = false;
    int group = -1;
    int platform = kPlatformAll;

    bool PlatformMatches() const { return (platform & CurrentPlatformMask) != 0; }
};

struct TWaverAttributes : TClipAttributes {
    float waveSpeedX = 0.0f, waveSpeedY = 0.0f, waveScaleX = 0.0f, waveScaleY = 0.0f;
    float xDamping = 0.0f, yDamping = 0.0f, rotDamping = 0.0f;
    float rotateSpeed = 0.0f, rotateScale = 0.0f;
    bool enabled = true;
};

struct TScalerAttributes : TClipAttributes {
    float scaleSpeedX = 0.0f, scaleSpeedY = 0.0f, scaleX1 = 1.0f, scaleY1 = 1.0f;
    float xDamping = 0.0f, yDamping = 0.0f;
    bool enabled = true;
};

struct TRotatorAttributes : TClipAttributes {
    float rotationSpeed = 0.0f, minRotationSpeed = 0.0f, damping = 0.0f;
    bool enabled = true;
};

struct TImageAttributes : TClipAttributes {
    int align = kAlignCenter;
    int valign = kAlignCenter;
    bool colorGiven = false;
    bool reversed = false;
    bool paused = false;
    bool filtering = true;
    bool useAlpha = true;
    std::string path;
    int startFrame = 0;
    float uPan = 0.0f, vPan = 0.0f;
    bool additive = false;
};

struct TRectAttributes : TImageAttributes {
    float width = 1.0f;
    float height = 1.0f;
};

struct TFrameAttributes : TRectAttributes {
    std::string borderImage;
    std::string cornerImage;
};

struct TParticleAttributes : TImageAttributes {
    bool infinite = false;
    bool moveParticles = true;
    bool optional = false;
    float delay = 0.0f;
};

struct TTextAttributes : TImageAttributes {
    std::string textKey;
    std::string fontId = "FONT_DEFAULT";
    int wordWrap = 0;
    float width = 0.0f;
    float height = 0.0f;
    // Vertical alignment of the text content: 1 top, 2 bottom, 0 centre, -1
    // when the file names none of them.
    int textVAlign = -1;
};

bool ReadBoolAttribute(const XMLElement& element, const char* name, bool defaultValue);
int ReadIntAttribute(const XMLElement& element, const char* name, int defaultValue);
float ReadFloatAttribute(const XMLElement& element, const char* name, float defaultValue);
// True, with out set, when the attribute is present and not empty.
bool ReadStringAttribute(const XMLElement& element, const char* name, std::string& out);
// Binary digits read from the right: the rightmost is bit 0; other
// characters are skipped; at most 32 digits count.
int ReadBitSetAttribute(const XMLElement& element, const char* name, int defaultValue = -1);
int ParseBitSet(const std::string& text);
// The mask of a comma-separated platform list ("all", "pc", "!mac", ...).
int ReadPlatformCondition(const XMLElement& element);
int ParsePlatformList(const std::string& text);

void ReadClipAttributes(const XMLElement& element, TClipAttributes& out);
void ReadWaverAttributes(const XMLElement& element, TWaverAttributes& out);
void ReadScalerAttributes(const XMLElement& element, TScalerAttributes& out);
void ReadRotatorAttributes(const XMLElement& element, TRotatorAttributes& out);
void ReadImageAttributes(const XMLElement& element, TImageAttributes& out);
// The image fields, then "bInfinite", "bMoveParticles", "optional", "delay".
void ReadParticleAttributes(const XMLElement& element, TParticleAttributes& out);
void ReadRectAttributes(const XMLElement& element, TRectAttributes& out);
void ReadFrameAttributes(const XMLElement& element, TFrameAttributes& out);
void ReadTextAttributes(const XMLElement& element, TTextAttributes& out);

// The offset that ScreenAlign and ScreenVAlign add to the position.
LarkVector2 ScreenAlignOffset(const TClipAttributes& attributes);
// The move that puts the left, right, top or bottom edge of a box of that
// size (before scaling) on the clip's position.
LarkVector2 SizeAlignOffset(const TImageAttributes& attributes, float width, float height);

}  // namespace Lark
