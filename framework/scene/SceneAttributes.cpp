/*
 * Turns the text attributes of one scene element into the typed fields of the attribute structs,
 * with a default for what is missing. Most struct readers walk the element's attributes once into
 * a SceneAttrValues table, then pass it down a chain that follows the inheritance of the structs:
 * clip fields, image fields, rect fields. The single-value readers search the element by name
 * instead, and the particle and text readers use both ways. Both ways end in the same small
 * converters, where a null pointer means absent or empty. The last two functions turn the
 * alignment codes read here into offsets.
 */
#include "framework/scene/SceneAttributes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/data/StringUtils.h"

namespace Lark {

namespace {

// A present, non-empty value, else null.
const char* AttrGiven(const char* value) { return value && *value ? value : nullptr; }

// The value of a present, non-empty attribute.
const char* Value(const XMLElement& element, const char* name)
{
    const char* value = nullptr;
    if (!element.GetAttribute(name, value)) return nullptr;
    return AttrGiven(value);
}

// The comparison is exact, so "Center" or a word of the other axis gives the default, as null
// does. With "top" and "bottom" as the two words, "bottom" gives kAlignFar and "left" gives the
// default.
int AttrAlign(const char* value, const char* nearWord, const char* farWord, int defaultValue)
{
    if (!value) return defaultValue;
    if (std::strcmp(value, "center") == 0) return kAlignCenter;
    if (std::strcmp(value, nearWord) == 0) return kAlignNear;
    if (std::strcmp(value, farWord) == 0) return kAlignFar;
    return defaultValue;
}

int ReadAlign(const XMLElement& element, const char* name, const char* nearWord, const char* farWord,
              int defaultValue)
{
    return AttrAlign(Value(element, name), nearWord, farWord, defaultValue);
}

// Null skips the conversion and leaves out at the default it starts with; the default also goes
// into StringToBool for text that does not convert. AttrInt and AttrFloat work the same way.
bool AttrBool(const char* value, bool defaultValue)
{
    bool out = defaultValue;
    if (value) StringToBool(value, out, defaultValue);
    return out;
}

int AttrInt(const char* value, int defaultValue)
{
    int out = defaultValue;
    if (value) StringToInt(value, out, defaultValue);
    return out;
}

float AttrFloat(const char* value, float defaultValue)
{
    float out = defaultValue;
    if (value) StringToFloat(value, out, defaultValue);
    return out;
}

// Takes no default: for null, out keeps what it held. That is how fontId in TTextAttributes stays
// "FONT_DEFAULT" when no font is given, and it also means that a struct filled a second time can
// keep old strings.
bool AttrString(const char* value, std::string& out)
{
    if (!value) return false;
    out = value;
    return true;
}

// The attributes every clip and image element may give, read in one pass
// over the element's attributes instead of one search for each name.
enum SceneAttr : int {
    // Each value is both an index into SceneAttrValues::values_ and a bit number in the
    // constructor's seen mask, so the values must run from 0 without gaps. A new entry also needs
    // its LARK_SCENE_ATTR line in SceneAttrOf; without it the slot stays null and the field gets
    // its default with no error.
    kAttrScale,
    kAttrScaleX,
    kAttrScaleY,
    kAttrRotate,
    kAttrTransX,
    kAttrTransY,
    kAttrScreenAlign,
    kAttrScreenVAlign,
    kAttrId,
    kAttrName,
    kAttrCenterColor,
    kAttrColor,
    kAttrFlipV,
    kAttrFlipH,
    kAttrDrawCenter,
    kAttrVisible,
    kAttrDrawAbsolute,
    kAttrAbsoluteSize,
    kAttrGroup,
    kAttrPlatform,
    kAttrAlign,
    kAttrVAlign,
    kAttrReversedAnim,
    kAttrPaused,
    kAttrFiltering,
    kAttrUseAlpha,
    kAttrPath,
    kAttrStartFrame,
    kAttrUPan,
    kAttrVPan,
    kAttrAdditive,
    kAttrBAdditive,
    kAttrWidth,
    kAttrHeight,
    kAttrBorderIm,
    kAttrCornerIm,
    kAttrWaveSpeedX,
    kAttrWaveSpeedY,
    kAttrWaveScaleX,
    kAttrWaveScaleY,
    kAttrXDamping,
    kAttrYDamping,
    kAttrRotDamping,
    kAttrRotateSpeed,
    kAttrRotateScale,
    kAttrEnabled,
    kAttrScaleSpeedX,
    kAttrScaleSpeedY,
    kAttrScalerX,
    kAttrScalerY,
    kAttrRotationSpeed,
    kAttrRotationMinSpeed,
    kAttrRotationDamping,
    // Must stay last: it is the size of the table, and SceneAttrOf returns it for a name that is
    // not known.
    kSceneAttrCount
};

// Maps 'A' (65) to 'a' (97) and leaves bytes outside A to Z alone, so the result does not depend
// on the locale.
constexpr unsigned char AttrLowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// A hash of the name with its ASCII letters in lower case.
constexpr std::uint32_t SceneAttrHash(const char* name)
{
    // Each byte is mixed in with xor, then the unsigned product wraps at 32 bits. Because the
    // function is constexpr, it gives both the case labels in SceneAttrOf and the run-time hash of
    // a name, so the two cannot drift apart.
    std::uint32_t h = 2166136261u;
    for (; *name; ++name) h = (h ^ AttrLowerAscii(static_cast<unsigned char>(*name))) * 16777619u;
    return h;
}

bool SameSceneAttrName(const char* a, const char* b, bool ignoreCase)
{
    if (!ignoreCase) return std::strcmp(a, b) == 0;
    for (; *a && *b; ++a, ++b) {
        if (AttrLowerAscii(static_cast<unsigned char>(*a)) != AttrLowerAscii(static_cast<unsigned char>(*b))) return false;
    }
    // At least one name has ended here, so this holds only when both have: "scale" against
    // "scalex" compares the terminator with 'x' and fails.
    return *a == *b;
}

// Finds one candidate by a switch over the hash, then compares the text. The hash ignores case
// whatever the element does, so "SCALEX" reaches the "ScaleX" entry and ignoreCase decides whether
// it is accepted. The comparison also turns away an unknown name that happens to share a known
// hash.
SceneAttr SceneAttrOf(const char* name, bool ignoreCase)
{
    struct Known {
        const char* name;
        SceneAttr id;
    };
    Known known{nullptr, kSceneAttrCount};
    switch (SceneAttrHash(name)) {
#define LARK_SCENE_ATTR(text, attr)   \
    case SceneAttrHash(text):         \
        known = {text, attr};         \
        break;
        // Two known names with equal hashes would be duplicate case labels, which do not compile,
        // so one candidate for each hash is enough. Names that differ only in letter case would
        // clash in the same way.
        LARK_SCENE_ATTR("scale", kAttrScale)
        LARK_SCENE_ATTR("ScaleX", kAttrScaleX)
        LARK_SCENE_ATTR("ScaleY", kAttrScaleY)
        LARK_SCENE_ATTR("rotate", kAttrRotate)
        LARK_SCENE_ATTR("transx", kAttrTransX)
        LARK_SCENE_ATTR("transy", kAttrTransY)
        LARK_SCENE_ATTR("ScreenAlign", kAttrScreenAlign)
        LARK_SCENE_ATTR("ScreenVAlign", kAttrScreenVAlign)
        LARK_SCENE_ATTR("id", kAttrId)
        LARK_SCENE_ATTR("name", kAttrName)
        LARK_SCENE_ATTR("CenterColor", kAttrCenterColor)
        LARK_SCENE_ATTR("color", kAttrColor)
        LARK_SCENE_ATTR("bFlipV", kAttrFlipV)
        LARK_SCENE_ATTR("bFlipH", kAttrFlipH)
        LARK_SCENE_ATTR("bDrawCenter", kAttrDrawCenter)
        LARK_SCENE_ATTR("visible", kAttrVisible)
        LARK_SCENE_ATTR("drawAbsolute", kAttrDrawAbsolute)
        LARK_SCENE_ATTR("absoluteSize", kAttrAbsoluteSize)
        LARK_SCENE_ATTR("group", kAttrGroup)
        LARK_SCENE_ATTR("platform", kAttrPlatform)
        LARK_SCENE_ATTR("align", kAttrAlign)
        LARK_SCENE_ATTR("valign", kAttrVAlign)
        LARK_SCENE_ATTR("ReversedAnim", kAttrReversedAnim)
        LARK_SCENE_ATTR("Paused", kAttrPaused)
        LARK_SCENE_ATTR("Filtering", kAttrFiltering)
        LARK_SCENE_ATTR("UseAlpha", kAttrUseAlpha)
        LARK_SCENE_ATTR("Path", kAttrPath)
        LARK_SCENE_ATTR("iStartFrame", kAttrStartFrame)
        LARK_SCENE_ATTR("fUPan", kAttrUPan)
        LARK_SCENE_ATTR("fVPan", kAttrVPan)
        LARK_SCENE_ATTR("Additive", kAttrAdditive)
        LARK_SCENE_ATTR("bAdditive", kAttrBAdditive)
        LARK_SCENE_ATTR("width", kAttrWidth)
        LARK_SCENE_ATTR("height", kAttrHeight)
        LARK_SCENE_ATTR("borderIm", kAttrBorderIm)
        LARK_SCENE_ATTR("cornerIm", kAttrCornerIm)
        LARK_SCENE_ATTR("fWaveSpeedX", kAttrWaveSpeedX)
        LARK_SCENE_ATTR("fWaveSpeedY", kAttrWaveSpeedY)
        LARK_SCENE_ATTR("fWaveScaleX", kAttrWaveScaleX)
        LARK_SCENE_ATTR("fWaveScaleY", kAttrWaveScaleY)
        LARK_SCENE_ATTR("fXDampingScaleFact", kAttrXDamping)
        LARK_SCENE_ATTR("fYDampingScaleFact", kAttrYDamping)
        LARK_SCENE_ATTR("fRotDampingScaleFact", kAttrRotDamping)
        LARK_SCENE_ATTR("fRotateSpeed", kAttrRotateSpeed)
        LARK_SCENE_ATTR("fRotateScale", kAttrRotateScale)
        LARK_SCENE_ATTR("bEnabled", kAttrEnabled)
        LARK_SCENE_ATTR("fScaleSpeedX", kAttrScaleSpeedX)
        LARK_SCENE_ATTR("fScaleSpeedY", kAttrScaleSpeedY)
        LARK_SCENE_ATTR("fScaleX", kAttrScalerX)
        LARK_SCENE_ATTR("fScaleY", kAttrScalerY)
        LARK_SCENE_ATTR("fRotationSpeed", kAttrRotationSpeed)
        LARK_SCENE_ATTR("fRotationMinSpeed", kAttrRotationMinSpeed)
        LARK_SCENE_ATTR("fRotationDampingFact", kAttrRotationDamping)
#undef LARK_SCENE_ATTR
    default:
        break;
    }
    return known.name && SameSceneAttrName(name, known.name, ignoreCase) ? known.id : kSceneAttrCount;
}

// The present, non-empty values of the known attributes of one element.
// Of a name given twice (in two spellings) the first counts, as it does for
// the element's own lookups.
class SceneAttrValues {
public:
    // Stores the value pointers without copying the text, so the element's attribute text must
    // outlive this object.
    explicit SceneAttrValues(const XMLElement& element)
    {
        const bool ignoreCase = element.IgnoresCase();
        // A null slot cannot tell a name not met yet from one met with an empty value, hence the
        // separate mask. Where case is ignored, Scale="" followed by scale="2" leaves the slot
        // null and the default applies.
        std::uint64_t seen = 0;
        static_assert(kSceneAttrCount <= 64, "one bit per known attribute");
        for (const auto& [name, value] : element.GetAttributes()) {
            if (!name) continue;
            const SceneAttr id = SceneAttrOf(name, ignoreCase);
            // The ids go past 31, so the shifted one has to be 64 bits wide.
            if (id == kSceneAttrCount || (seen & (std::uint64_t{1} << id))) continue;
            seen |= std::uint64_t{1} << id;
            values_[id] = AttrGiven(value);
        }
    }
    const char* operator[](SceneAttr id) const { return values_[id]; }

private:
    const char* values_[kSceneAttrCount] = {};
};

// Overwrites the fields of the base struct except id and name, which stay as they were when their
// attributes are missing. The readers of derived structs run it before they set their own fields.
void ReadSceneClipFields(const SceneAttrValues& v, TClipAttributes& out)
{
    // The common scale is the fallback for each axis: scale="2" with ScaleX="3" gives scaleX 3 and
    // scaleY 2.
    const float scale = AttrFloat(v[kAttrScale], 1.0f);
    out.scaleX = AttrFloat(v[kAttrScaleX], scale);
    out.scaleY = AttrFloat(v[kAttrScaleY], scale);
    out.rotation = AttrFloat(v[kAttrRotate], 0.0f);
    out.x = AttrFloat(v[kAttrTransX], 0.0f);
    out.y = AttrFloat(v[kAttrTransY], 0.0f);
    out.screenAlign = AttrAlign(v[kAttrScreenAlign], "left", "right", kAlignNear);
    out.screenVAlign = AttrAlign(v[kAttrScreenVAlign], "top", "bottom", kAlignNear);
    AttrString(v[kAttrId], out.id);
    AttrString(v[kAttrName], out.name);
    // 0xFF000000 is above the largest int, so the default is written as unsigned and cast to keep
    // its bits. The default of color below, -1, has all 32 bits set.
    out.centerColor = AttrInt(v[kAttrCenterColor], static_cast<int>(0xFF000000u));
    out.color = AttrInt(v[kAttrColor], -1);
    out.flipV = AttrBool(v[kAttrFlipV], false);
    out.flipH = AttrBool(v[kAttrFlipH], false);
    out.drawCenter = AttrBool(v[kAttrDrawCenter], false);
    out.visible = AttrBool(v[kAttrVisible], true);
    out.drawAbsolute = AttrBool(v[kAttrDrawAbsolute], false);
    out.absoluteSize = AttrBool(v[kAttrAbsoluteSize], false);
    // A missing group gives -1, which is all 32 bits, while a group text without a 0 or 1 in it
    // gives 0.
    out.group = v[kAttrGroup] ? ParseBitSet(v[kAttrGroup]) : -1;
    out.platform = v[kAttrPlatform] ? ParsePlatformList(v[kAttrPlatform]) : kPlatformAll;
}

void ReadSceneImageFields(const SceneAttrValues& v, TImageAttributes& out)
{
    ReadSceneClipFields(v, out);
    // The image's own alignment defaults to the centre, for which SizeAlignOffset moves nothing;
    // the screen alignment of the clip fields defaults to left and top.
    out.align = AttrAlign(v[kAttrAlign], "left", "right", kAlignCenter);
    out.valign = AttrAlign(v[kAttrVAlign], "top", "bottom", kAlignCenter);
    // Tells a colour written as "-1" from the default -1. It is set for any non-empty text, even
    // one that does not convert.
    out.colorGiven = v[kAttrColor] != nullptr;
    out.reversed = AttrBool(v[kAttrReversedAnim], false);
    out.paused = AttrBool(v[kAttrPaused], false);
    out.filtering = AttrBool(v[kAttrFiltering], true);
    out.useAlpha = AttrBool(v[kAttrUseAlpha], true);
    AttrString(v[kAttrPath], out.path);
    out.startFrame = AttrInt(v[kAttrStartFrame], 0);
    out.uPan = AttrFloat(v[kAttrUPan], 0.0f);
    out.vPan = AttrFloat(v[kAttrVPan], 0.0f);
    // "Additive" wins over "bAdditive" when both are given.
    out.additive = AttrBool(v[kAttrAdditive], AttrBool(v[kAttrBAdditive], false));
}

void ReadSceneRectFields(const SceneAttrValues& v, TRectAttributes& out)
{
    ReadSceneImageFields(v, out);
    // The size defaults to 1 here, while ReadTextAttributes reads the same two names with a
    // default of 0.
    out.width = AttrFloat(v[kAttrWidth], 1.0f);
    out.height = AttrFloat(v[kAttrHeight], 1.0f);
}

}  // namespace

// This and the next three readers make one lookup in the element for each call, so they also serve
// names that have no SceneAttr entry, such as "bInfinite".
bool ReadBoolAttribute(const XMLElement& element, const char* name, bool defaultValue)
{
    return AttrBool(Value(element, name), defaultValue);
}

int ReadIntAttribute(const XMLElement& element, const char* name, int defaultValue)
{
    return AttrInt(Value(element, name), defaultValue);
}

float ReadFloatAttribute(const XMLElement& element, const char* name, float defaultValue)
{
    return AttrFloat(Value(element, name), defaultValue);
}

bool ReadStringAttribute(const XMLElement& element, const char* name, std::string& out)
{
    return AttrString(Value(element, name), out);
}

// Example: "110" gives 0 for bit 0, then 1 for bits 1 and 2, so the result is 6; "1 10" gives the
// same. Empty text gives 0, and 32 ones give -1.
int ParseBitSet(const std::string& text)
{
    // Unsigned, so that setting bit 31 stays clear of signed overflow.
    unsigned bits = 0;
    int bit = 0;
    for (auto it = text.rbegin(); it != text.rend() && bit < 32; ++it) {
        if (*it != '0' && *it != '1') continue;
        if (*it == '1') bits |= 1u << bit;
        ++bit;
    }
    return static_cast<int>(bits);
}

// The default stands only for an absent or empty attribute; text without binary digits gives 0.
int ReadBitSetAttribute(const XMLElement& element, const char* name, int defaultValue)
{
    const char* value = Value(element, name);
    return value ? ParseBitSet(value) : defaultValue;
}

// Collects the included and the excluded bits apart and subtracts at the end, so the order of the
// words does not matter: "all,!mac" and "!mac,all" both give 0x43B without 0x2, which is 0x439.
// Words that are not in the table add nothing, and a list that includes nothing gives 0.
int ParsePlatformList(const std::string& text)
{
    // Group words are unions of the single bits: "desktop" is 0x1 and 0x2, and "all" is "desktop"
    // and "idevice". The words must be in lower case, because the text is lowered before the
    // comparison. "all" has to stay equal to kPlatformAll, the mask of an element that names no
    // platform.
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
        // The test for an empty word comes first because substr and the '!' check need a first
        // character.
        const bool exclude = !word.empty() && word[0] == '!';
        const std::string bare = exclude ? word.substr(1) : word;
        for (const auto& entry : kWords) {
            // An excluded group takes away all its bits: "idevice,!ipadsim" is 0x438 without
            // 0x408, which leaves 0x30.
            if (bare == entry.word) (exclude ? excluded : included) |= entry.bits;
        }
    }
    return included & ~excluded;
}

// Gives the mask that ReadSceneClipFields puts into platform, by one lookup instead of a pass over
// all attributes.
int ReadPlatformCondition(const XMLElement& element)
{
    const char* value = Value(element, "platform");
    return value ? ParsePlatformList(value) : kPlatformAll;
}

void ReadClipAttributes(const XMLElement& element, TClipAttributes& out)
{
    // The temporary table lives until the end of this full expression, so it outlasts the call
    // that reads it.
    ReadSceneClipFields(SceneAttrValues(element), out);
}

// The table knows the names of all these element kinds together, so one pass serves both the clip
// fields and the fields below. The scaler reads its damping and enabled fields from the same
// names.
void ReadWaverAttributes(const XMLElement& element, TWaverAttributes& out)
{
    const SceneAttrValues v(element);
    ReadSceneClipFields(v, out);
    out.waveSpeedX = AttrFloat(v[kAttrWaveSpeedX], 0.0f);
    out.waveSpeedY = AttrFloat(v[kAttrWaveSpeedY], 0.0f);
    out.waveScaleX = AttrFloat(v[kAttrWaveScaleX], 0.0f);
    out.waveScaleY = AttrFloat(v[kAttrWaveScaleY], 0.0f);
    out.xDamping = AttrFloat(v[kAttrXDamping], 0.0f);
    out.yDamping = AttrFloat(v[kAttrYDamping], 0.0f);
    out.rotDamping = AttrFloat(v[kAttrRotDamping], 0.0f);
    out.rotateSpeed = AttrFloat(v[kAttrRotateSpeed], 0.0f);
    out.rotateScale = AttrFloat(v[kAttrRotateScale], 0.0f);
    out.enabled = AttrBool(v[kAttrEnabled], true);
}

void ReadScalerAttributes(const XMLElement& element, TScalerAttributes& out)
{
    const SceneAttrValues v(element);
    ReadSceneClipFields(v, out);
    out.scaleSpeedX = AttrFloat(v[kAttrScaleSpeedX], 0.0f);
    out.scaleSpeedY = AttrFloat(v[kAttrScaleSpeedY], 0.0f);
    // These come from "fScaleX" and "fScaleY", and are separate from the clip's scaleX and scaleY,
    // which come from "ScaleX", "ScaleY" and "scale".
    out.scaleX1 = AttrFloat(v[kAttrScalerX], 1.0f);
    out.scaleY1 = AttrFloat(v[kAttrScalerY], 1.0f);
    out.xDamping = AttrFloat(v[kAttrXDamping], 0.0f);
    out.yDamping = AttrFloat(v[kAttrYDamping], 0.0f);
    out.enabled = AttrBool(v[kAttrEnabled], true);
}

void ReadRotatorAttributes(const XMLElement& element, TRotatorAttributes& out)
{
    const SceneAttrValues v(element);
    ReadSceneClipFields(v, out);
    out.rotationSpeed = AttrFloat(v[kAttrRotationSpeed], 0.0f);
    out.minRotationSpeed = AttrFloat(v[kAttrRotationMinSpeed], 0.0f);
    out.damping = AttrFloat(v[kAttrRotationDamping], 0.0f);
    out.enabled = AttrBool(v[kAttrEnabled], true);
}

void ReadImageAttributes(const XMLElement& element, TImageAttributes& out)
{
    ReadSceneImageFields(SceneAttrValues(element), out);
}

// The four extra names are not in SceneAttr, so each takes a lookup of its own after the image
// pass.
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
    ReadSceneRectFields(SceneAttrValues(element), out);
}

// The two image names have no default of their own: without the attribute the strings in out are
// left alone.
void ReadFrameAttributes(const XMLElement& element, TFrameAttributes& out)
{
    const SceneAttrValues v(element);
    ReadSceneRectFields(v, out);
    AttrString(v[kAttrBorderIm], out.borderImage);
    AttrString(v[kAttrCornerIm], out.cornerImage);
}

// The image pass comes first and the text's own names are looked up after it.
void ReadTextAttributes(const XMLElement& element, TTextAttributes& out)
{
    ReadImageAttributes(element, out);
    ReadStringAttribute(element, "sText", out.textKey);
    ReadStringAttribute(element, "sFont", out.fontId);
    out.wordWrap = ReadIntAttribute(element, "WordWrap", 0);
    out.width = ReadFloatAttribute(element, "width", 0.0f);
    out.height = ReadFloatAttribute(element, "height", 0.0f);
    // "valign" is read a second time with another default. Given "top", both valign and textVAlign
    // are 1; when it is missing, valign is 0 for the centre and textVAlign is -1, so a caller can
    // tell that nothing was named.
    out.textVAlign = ReadAlign(element, "valign", "top", "bottom", -1);
}

// On the 1024 by 768 screen, "center" on both axes gives (512, 384), "right" with "bottom" gives
// (1024, 768), and left or top adds 0.
LarkVector2 ScreenAlignOffset(const TClipAttributes& attributes)
{
    auto offset = [](int align, float size) {
        return align == kAlignCenter ? size * 0.5f : align == kAlignFar ? size : 0.0f;
    };
    return {offset(attributes.screenAlign, kSceneScreenWidth), offset(attributes.screenVAlign, kSceneScreenHeight)};
}

// The move is half the scaled size, which fits a box that is centred on the position before it. A
// width of 200 at scaleX 2 covers 400, so "left" moves it by 200 to the right, "right" by 200 to
// the left, and the centre by nothing.
LarkVector2 SizeAlignOffset(const TImageAttributes& attributes, float width, float height)
{
    auto offset = [](int align, float size, float scale) {
        return scale * 0.5f * (align == kAlignNear ? size : align == kAlignFar ? -size : 0.0f);
    };
    return {offset(attributes.align, width, attributes.scaleX), offset(attributes.valign, height, attributes.scaleY)};
}

}  // namespace Lark
