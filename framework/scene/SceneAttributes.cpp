#include "framework/scene/SceneAttributes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/data/StringUtils.h"

namespace Lark {

namespace {

// The value of a present, non-empty attribute.
const char* Value(const XMLElement& element, const char* name)
{
    const char* value = nullptr;
    if (!element.GetAttribute(name, value) || value == nullptr || *value == '\0') return nullptr;
    return value;
}

int ReadAlign(const XMLElement& element, const char* name, const char* nearWord, const char* farWord,
              int defaultValue)
{
    const char* value = Value(element, name);
    if (!value) return defaultValue;
    if (std::strcmp(value, "center") == 0) return kAlignCenter;
    if (std::strcmp(value, nearWord) == 0) return kAlignNear;
    if (std::strcmp(value, farWord) == 0) return kAlignFar;
    return defaultValue;
}

}  // namespace

bool ReadBoolAttribute(const XMLElement& element, const char* name, bool defaultValue)
{
    const char* value = Value(element, name);
    bool out = defaultValue;
    if (value) StringToBool(value, out, defaultValue);
    return out;
}

int ReadIntAttribute(const XMLElement& element, const char* name, int defaultValue)
{
    const char* value = Value(element, name);
    int out = defaultValue;
    if (value) StringToInt(value, out, defaultValue);
    return out;
}

float ReadFloatAttribute(const XMLElement& element, const char* name, float defaultValue)
{
    const char* value = Value(element, name);
    float out = defaultValue;
    if (value) StringToFloat(value, out, defaultValue);
    return out;
}

bool ReadStringAttribute(const XMLElement& element, const char* name, std::string& out)
{
    const char* value = Value(element, name);
    if (!value) return false;
    out = value;
    return true;
}

int ParseBitSet(const std::string& text)
{
    unsigned bits = 0;
    int bit = 0;
    for (auto it = text.rbegin(); it != text.rend() && bit < 32; ++it) {
        if (*it != '0' && *it != '1') continue;
        if (*it == '1') bits |= 1u << bit;
        ++bit;
    }
    return static_cast<int>(bits);
}

int ReadBitSetAttribute(const XMLElement& element, const char* name, int defaultValue)
{
    const char* value = Value(element, name);
    return value ? ParseBitSet(value) : defaultValue;
}

int ParsePlatformList(const std::string& text)
{
    static const struct {
        const char* word;
        int bits;
    } kWords[] = {
        {"all", 0x43B},          {"desktop", 0x3},       {"pc", 0x1},          {"mac", 0x2},
        {"idevice", 0x438},      {"ipad", 0x8},          {"iphone", 0x10},     {"iphoneretina", 0x20},
        {"simulator", 0x400},    {"ipadsim", 0x408},     {"iphonesim", 0x410}, {"iphoneretinasim", 0x420},
    };
    std::vector<std::string> words;
    SplitString(StringToLower(text), words, ",", false);
    int included = 0;
    int excluded = 0;
    for (const std::string& word : words) {
        const bool exclude = !word.empty() && word[0] == '!';
        const std::string bare = exclude ? word.substr(1) : word;
        for (const auto& entry : kWords) {
            if (bare == entry.word) (exclude ? excluded : included) |= entry.bits;
        }
    }
    return included & ~excluded;
}

int ReadPlatformCondition(const XMLElement& element)
{
    const char* value = Value(element, "platform");
    return value ? ParsePlatformList(value) : kPlatformAll;
}

void ReadClipAttributes(const XMLElement& element, TClipAttributes& out)
{
    const float scale = ReadFloatAttribute(element, "scale", 1.0f);
    out.scaleX = ReadFloatAttribute(element, "ScaleX", scale);
    out.scaleY = ReadFloatAttribute(element, "ScaleY", scale);
    out.rotation = ReadFloatAttribute(element, "rotate", 0.0f);
    out.x = ReadFloatAttribute(element, "transx", 0.0f);
    out.y = ReadFloatAttribute(element, "transy", 0.0f);
    out.screenAlign = ReadAlign(element, "ScreenAlign", "left", "right", kAlignNear);
    out.screenVAlign = ReadAlign(element, "ScreenVAlign", "top", "bottom", kAlignNear);
    ReadStringAttribute(element, "id", out.id);
    ReadStringAttribute(element, "name", out.name);
    out.centerColor = ReadIntAttribute(element, "CenterColor", static_cast<int>(0xFF000000u));
    out.color = ReadIntAttribute(element, "color", -1);
    out.flipV = ReadBoolAttribute(element, "bFlipV", false);
    out.flipH = ReadBoolAttribute(element, "bFlipH", false);
    out.drawCenter = ReadBoolAttribute(element, "bDrawCenter", false);
    out.visible = ReadBoolAttribute(element, "visible", true);
    out.drawAbsolute = ReadBoolAttribute(element, "drawAbsolute", false);
    out.absoluteSize = ReadBoolAttribute(element, "absoluteSize", false);
    out.group = ReadBitSetAttribute(element, "group", -1);
    out.platform = ReadPlatformCondition(element);
}

void ReadWaverAttributes(const XMLElement& element, TWaverAttributes& out)
{
    ReadClipAttributes(element, out);
    out.waveSpeedX = ReadFloatAttribute(element, "fWaveSpeedX", 0.0f);
    out.waveSpeedY = ReadFloatAttribute(element, "fWaveSpeedY", 0.0f);
    out.waveScaleX = ReadFloatAttribute(element, "fWaveScaleX", 0.0f);
    out.waveScaleY = ReadFloatAttribute(element, "fWaveScaleY", 0.0f);
    out.xDamping = ReadFloatAttribute(element, "fXDampingScaleFact", 0.0f);
    out.yDamping = ReadFloatAttribute(element, "fYDampingScaleFact", 0.0f);
    out.rotDamping = ReadFloatAttribute(element, "fRotDampingScaleFact", 0.0f);
    out.rotateSpeed = ReadFloatAttribute(element, "fRotateSpeed", 0.0f);
    out.rotateScale = ReadFloatAttribute(element, "fRotateScale", 0.0f);
    out.enabled = ReadBoolAttribute(element, "bEnabled", true);
}

void ReadScalerAttributes(const XMLElement& element, TScalerAttributes& out)
{
    ReadClipAttributes(element, out);
    out.scaleSpeedX = ReadFloatAttribute(element, "fScaleSpeedX", 0.0f);
    out.scaleSpeedY = ReadFloatAttribute(element, "fScaleSpeedY", 0.0f);
    out.scaleX1 = ReadFloatAttribute(element, "fScaleX", 1.0f);
    out.scaleY1 = ReadFloatAttribute(element, "fScaleY", 1.0f);
    out.xDamping = ReadFloatAttribute(element, "fXDampingScaleFact", 0.0f);
    out.yDamping = ReadFloatAttribute(element, "fYDampingScaleFact", 0.0f);
    out.enabled = ReadBoolAttribute(element, "bEnabled", true);
}

void ReadRotatorAttributes(const XMLElement& element, TRotatorAttributes& out)
{
    ReadClipAttributes(element, out);
    out.rotationSpeed = ReadFloatAttribute(element, "fRotationSpeed", 0.0f);
    out.minRotationSpeed = ReadFloatAttribute(element, "fRotationMinSpeed", 0.0f);
    out.damping = ReadFloatAttribute(element, "fRotationDampingFact", 0.0f);
    out.enabled = ReadBoolAttribute(element, "bEnabled", true);
}

void ReadImageAttributes(const XMLElement& element, TImageAttributes& out)
{
    ReadClipAttributes(element, out);
    out.align = ReadAlign(element, "align", "left", "right", kAlignCenter);
    out.valign = ReadAlign(element, "valign", "top", "bottom", kAlignCenter);
    out.colorGiven = Value(element, "color") != nullptr;
    out.reversed = ReadBoolAttribute(element, "ReversedAnim", false);
    out.paused = ReadBoolAttribute(element, "Paused", false);
    out.filtering = ReadBoolAttribute(element, "Filtering", true);
    out.useAlpha = ReadBoolAttribute(element, "UseAlpha", true);
    ReadStringAttribute(element, "Path", out.path);
    out.startFrame = ReadIntAttribute(element, "iStartFrame", 0);
    out.uPan = ReadFloatAttribute(element, "fUPan", 0.0f);
    out.vPan = ReadFloatAttribute(element, "fVPan", 0.0f);
    // "Additive" wins over "bAdditive" when both are given.
    out.additive = ReadBoolAttribute(element, "Additive", ReadBoolAttribute(element, "bAdditive", false));
}

void ReadParticleAttributes(const XMLElement& element, TParticleAttributes& out)
{
    ReadImageAttributes(element, out);
    out.infinite = ReadBoolAttribute(element, "bInfinite", false);
    out.moveParticles = ReadBoolAttribute(element, "bMoveParticles", true);
    out.optional = ReadBoolAttribute(element, "optional", false);
    out.delay = ReadFloatAttribute(element, "delay", 0.0f);
}

void ReadRectAttributes(const XMLElement& element, TRectAttributes& out)
{
    ReadImageAttributes(element, out);
    out.width = ReadFloatAttribute(element, "width", 1.0f);
    out.height = ReadFloatAttribute(element, "height", 1.0f);
}

void ReadFrameAttributes(const XMLElement& element, TFrameAttributes& out)
{
    ReadRectAttributes(element, out);
    ReadStringAttribute(element, "borderIm", out.borderImage);
    ReadStringAttribute(element, "cornerIm", out.cornerImage);
}

void ReadTextAttributes(const XMLElement& element, TTextAttributes& out)
{
    ReadImageAttributes(element, out);
    ReadStringAttribute(element, "sText", out.textKey);
    ReadStringAttribute(element, "sFont", out.fontId);
    out.wordWrap = ReadIntAttribute(element, "WordWrap", 0);
    out.width = ReadFloatAttribute(element, "width", 0.0f);
    out.height = ReadFloatAttribute(element, "height", 0.0f);
    out.textVAlign = ReadAlign(element, "valign", "top", "bottom", -1);
}

LarkVector2 ScreenAlignOffset(const TClipAttributes& attributes)
{
    auto offset = [](int align, float size) {
        return align == kAlignCenter ? size * 0.5f : align == kAlignFar ? size : 0.0f;
    };
    return {offset(attributes.screenAlign, kSceneScreenWidth), offset(attributes.screenVAlign, kSceneScreenHeight)};
}

LarkVector2 SizeAlignOffset(const TImageAttributes& attributes, float width, float height)
{
    auto offset = [](int align, float size, float scale) {
        return scale * 0.5f * (align == kAlignNear ? size : align == kAlignFar ? -size : 0.0f);
    };
    return {offset(attributes.align, width, attributes.scaleX), offset(attributes.valign, height, attributes.scaleY)};
}

}  // namespace Lark
