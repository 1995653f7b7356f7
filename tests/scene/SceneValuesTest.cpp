// The value syntax of scene files (attribute spellings, scale and flip,
// bit sets, platform lists), scene variables, dotted paths and the
// interpolation of key frames.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/data/XMLParser.h"
#include "framework/scene/ClipPath.h"
#include "framework/scene/Keyframes.h"
#include "framework/scene/SceneAttributes.h"
#include "framework/scene/SceneVar.h"

namespace {

// The first start element of a small XML text (the parser keeps the strings).
struct Tag {
    // Reads on past whatever comes before the first start tag and stops there, or at the end of
    // the text. The loop body is empty because NextElement itself fills the member.
    explicit Tag(const std::string& xml)
    {
        parser.OpenMemory("tag.xml", xml.data(), xml.size(), Lark::UTFReader::kSingleByte, true);
        while (parser.NextElement(element) && element.GetType() != Lark::XMLElement::kStart) {
        }
    }
    Lark::XMLParser parser;
    Lark::XMLElement element;
};

}  // namespace

TEST(SceneValuesTest, ClipAttributes) {
    struct Case {
        const char* tag;
        float scaleX, scaleY, x, y;
    };
    // The columns are scaleX, scaleY, x and y. The rows show that scale sets both axes but an axis
    // of its own wins (scale 2 with scaleX 3 gives 3, 2), that an empty value or one too large for
    // a float keeps 1 while a word gives 0, that the first of two spellings counts (3, not 5), and
    // that alignment leaves x and y as written.
    const Case cases[] = {
        {"<clip/>", 1, 1, 0, 0},
        {"<clip scale='2' scaleX='3'/>", 3, 2, 0, 0},
        {"<clip SCALEY='4'/>", 1, 4, 0, 0},
        {"<clip scale='1e99' ScaleX=''/>", 1, 1, 0, 0},
        {"<clip scale='junk'/>", 0, 0, 0, 0},
        {"<clip ScaleX='3' scalex='5'/>", 3, 1, 0, 0},
        {"<clip transx='10' transy='-4' ScreenAlign='center' ScreenVAlign='bottom'/>", 1, 1, 10, -4},
    };
    for (const Case& c : cases) {
        Tag tag(c.tag);
        Lark::TClipAttributes a;
        Lark::ReadClipAttributes(tag.element, a);
        EXPECT_FLOAT_EQ(a.scaleX, c.scaleX) << c.tag;
        EXPECT_FLOAT_EQ(a.scaleY, c.scaleY) << c.tag;
        EXPECT_FLOAT_EQ(a.x, c.x) << c.tag;
        EXPECT_FLOAT_EQ(a.y, c.y) << c.tag;
    }

    // The alignment comes out of ScreenAlignOffset as a distance of its own, apart from x and y:
    // center gives 512 across and bottom gives 768 down.
    Tag tag("<clip ScreenAlign='center' ScreenVAlign='bottom' color='0x80FF0000' visible='FALSE' bFlipH='1'/>");
    Lark::TClipAttributes a;
    Lark::ReadClipAttributes(tag.element, a);
    const Lark::LarkVector2 offset = Lark::ScreenAlignOffset(a);
    EXPECT_FLOAT_EQ(offset.x, 512.0f);
    EXPECT_FLOAT_EQ(offset.y, 768.0f);
    // The top byte is the alpha, so the value does not fit a signed int; the cast keeps the
    // comparison unsigned.
    EXPECT_EQ(static_cast<unsigned>(a.color), 0x80FF0000u);
    EXPECT_FALSE(a.visible);
    EXPECT_TRUE(a.flipH);
    // The tag has neither group nor platform. Left out, they mean no restriction: -1 has all bits
    // set, and the platform mask is the full one.
    EXPECT_EQ(a.group, -1);
    EXPECT_EQ(a.platform, Lark::kPlatformAll);

    Tag image("<Image align='left' valign='bottom' ScaleX='2' bAdditive='true' Additive='false' color='0xFF00FF00'/>");
    Lark::TImageAttributes i;
    Lark::ReadImageAttributes(image.element, i);
    // The shift is half the scaled size, positive for left and negative for bottom: 100 * 2 / 2 =
    // 100 across, and 40 * 1 / 2 = 20 upwards, as ScaleY stays 1.
    const Lark::LarkVector2 move = Lark::SizeAlignOffset(i, 100.0f, 40.0f);
    EXPECT_FLOAT_EQ(move.x, 100.0f);
    EXPECT_FLOAT_EQ(move.y, -20.0f);
    // The tag gives both spellings with opposite values, and the result follows Additive, not
    // bAdditive.
    EXPECT_FALSE(i.additive);
    // Records that the tag had a colour at all, whatever its value.
    EXPECT_TRUE(i.colorGiven);
    EXPECT_TRUE(i.filtering);
}

TEST(SceneValuesTest, ModifierAndFrameAttributes) {
    // Their own attributes come with the clip's, any spelling of the letters,
    // each left out one at its default.
    Tag waving("<waver name='W' transx='5' FWAVESPEEDX='2' fWaveScaleY='3' fRotateScale='4' "
               "fXDampingScaleFact='0.5' bEnabled='false'/>");
    Lark::TWaverAttributes w;
    Lark::ReadWaverAttributes(waving.element, w);
    EXPECT_EQ(w.name, "W");
    EXPECT_FLOAT_EQ(w.x, 5.0f);
    EXPECT_FLOAT_EQ(w.waveSpeedX, 2.0f);
    // Only the speed along x is given, so this one must not pick up its value.
    EXPECT_FLOAT_EQ(w.waveSpeedY, 0.0f);
    EXPECT_FLOAT_EQ(w.waveScaleY, 3.0f);
    EXPECT_FLOAT_EQ(w.rotateScale, 4.0f);
    EXPECT_FLOAT_EQ(w.xDamping, 0.5f);
    EXPECT_FALSE(w.enabled);

    Tag scaling("<scaler fScaleSpeedY='6' fScaleX='2' fYDampingScaleFact='0.25'/>");
    Lark::TScalerAttributes sc;
    Lark::ReadScalerAttributes(scaling.element, sc);
    EXPECT_FLOAT_EQ(sc.scaleSpeedY, 6.0f);
    // fScaleX fills scaleX1, while fScaleY, which is left out, leaves scaleY1 at 1 and not at 0,
    // which would make the clip vanish.
    EXPECT_FLOAT_EQ(sc.scaleX1, 2.0f);
    EXPECT_FLOAT_EQ(sc.scaleY1, 1.0f);
    EXPECT_FLOAT_EQ(sc.yDamping, 0.25f);
    EXPECT_TRUE(sc.enabled);

    Tag turning("<rotator fRotationSpeed='90' fRotationMinSpeed='10' fRotationDampingFact='0.9'/>");
    Lark::TRotatorAttributes r;
    Lark::ReadRotatorAttributes(turning.element, r);
    EXPECT_FLOAT_EQ(r.rotationSpeed, 90.0f);
    EXPECT_FLOAT_EQ(r.minRotationSpeed, 10.0f);
    EXPECT_FLOAT_EQ(r.damping, 0.9f);

    Tag framed("<FilledFrame Width='30' borderIm='edge' CORNERIM='corner' align='left'/>");
    Lark::TFrameAttributes f;
    Lark::ReadFrameAttributes(framed.element, f);
    EXPECT_FLOAT_EQ(f.width, 30.0f);
    EXPECT_FLOAT_EQ(f.height, 1.0f);
    EXPECT_EQ(f.borderImage, "edge");
    EXPECT_EQ(f.cornerImage, "corner");
    // The words left and right are not kept as such: left turns into the near alignment.
    EXPECT_EQ(f.align, Lark::kAlignNear);
}

TEST(SceneValuesTest, BitSetsAndPlatformLists) {
    // The digits are read with the highest bit first. Other characters are passed over without
    // taking a place, so "1x0" is binary 10 and "1 1" is binary 11; a text without digits gives 0.
    const struct {
        const char* text;
        int bits;
    } bitSets[] = {
        {"101", 0b101}, {"1 1", 0b11}, {"abc", 0}, {"0", 0}, {"1x0", 0b10},
        // Only the 32 rightmost digits count.
        {"0111111111111111111111111111111111", -1},
        {"1000000000000000000000000000000001", 1},
    };
    for (const auto& c : bitSets) EXPECT_EQ(Lark::ParseBitSet(c.text), c.bits) << c.text;
    Tag empty("<clip group=''/>");
    // An empty attribute counts like a missing one and gives -1, all bits, although a text without
    // digits parses to 0.
    EXPECT_EQ(Lark::ReadBitSetAttribute(empty.element, "group"), -1);

    // The second column suits a build for which pc is set. A list starts empty, so "!mac" alone
    // selects nothing; letter case does not matter, but blanks do: " pc" fails, while "pc, mac"
    // passes through its first entry.
    const struct {
        const char* list;
        bool built;
    } platforms[] = {
        {"PC,MAC", true},   {"all,!pc", false}, {"!mac", false}, {"pc, mac", true}, {" pc", false},
        {"desktop", true},  {"ipad", false},    {"nonsense", false}, {"all", true},
    };
    for (const auto& c : platforms) {
        // The inner brackets are needed because != binds tighter than &.
        EXPECT_EQ((Lark::ParsePlatformList(c.list) & Lark::CurrentPlatformMask) != 0, c.built) << c.list;
    }
    // Compares the whole mask, so a change to the platform bits shows up here even when the
    // current build is not affected.
    EXPECT_EQ(Lark::ParsePlatformList("all,!desktop"), 0x438);
}

TEST(SceneValuesTest, VariableGetters) {
    Lark::sVar plain;
    plain.value = "12";
    // Starts at a value other than the default, so the check below proves that a failed lookup
    // writes the default 7 over it. A plain value has no fields, and the name "value" does not
    // reach it.
    int n = 5;
    EXPECT_FALSE(plain.GetInt("value", n, 7));
    EXPECT_EQ(n, 7);

    Lark::sVar record;
    record.fields = std::make_shared<ParameterList>(ParameterList{
        {"Time", "90"}, {"count", "0x10"}, {"speed", "2.5"}, {"on", "TRUE"}, {"big", "99999999999"}});
    EXPECT_TRUE(record.GetInt("Time", n, 0));
    EXPECT_EQ(n, 90);
    // Field names are compared with their letter case: "time" does not find "Time", and the
    // default -3 is written.
    EXPECT_FALSE(record.GetInt("time", n, -3));
    EXPECT_EQ(n, -3);
    // Numbers may be hexadecimal: 0x10 gives 16.
    EXPECT_TRUE(record.GetInt("count", n, 0));
    EXPECT_EQ(n, 16);
    // A value that does not convert gives the default, yet the field exists.
    EXPECT_TRUE(record.GetInt("big", n, 4));
    EXPECT_EQ(n, 4);
    float f = 0;
    EXPECT_TRUE(record.GetFloat("speed", f, 0));
    EXPECT_FLOAT_EQ(f, 2.5f);
    bool b = false;
    EXPECT_TRUE(record.GetBool("on", b, false));
    EXPECT_TRUE(b);
    EXPECT_TRUE(record.GetBool("speed", b, true));
    EXPECT_TRUE(b);
    std::string s;
    EXPECT_FALSE(record.GetString("missing", s, "x"));
    EXPECT_EQ(s, "x");

    // The fields hang on a shared pointer. If Clone copied just the pointer, the change to the
    // copy would show in the record as well, which must still read 90.
    auto copy = record.Clone();
    copy->fields->at(0).second = "1";
    EXPECT_TRUE(record.GetInt("Time", n, 0));
    EXPECT_EQ(n, 90);

    // The prefix goes only from the start of the text and only when something follows it; "L#"
    // alone and "KL#" stay as they are.
    EXPECT_EQ(Lark::StripTextKeyPrefix("L#KEY"), "KEY");
    EXPECT_EQ(Lark::StripTextKeyPrefix("L#"), "L#");
    EXPECT_EQ(Lark::StripTextKeyPrefix("KL#"), "KL#");
}

TEST(SceneValuesTest, DottedPaths) {
    // One dot at the end is dropped, while empty names at the start or in the middle are kept:
    // "_root..A" has three parts and "." has a single empty one.
    const struct {
        const char* path;
        std::vector<std::string_view> parts;
    } cases[] = {
        {"", {}},
        {"_root", {"_root"}},
        {"_root.", {"_root"}},
        {"_root..A", {"_root", "", "A"}},
        {".A", {"", "A"}},
        {".", {""}},
        {"_root.HUD.Bar", {"_root", "HUD", "Bar"}},
    };
    // The same vector serves all rows, so a call has to replace the parts of the one before rather
    // than add to them.
    std::vector<std::string_view> parts;
    for (const auto& c : cases) {
        EXPECT_TRUE(Lark::SplitDottedPath(c.path, parts)) << c.path;
        EXPECT_EQ(parts, c.parts) << c.path;
    }
    // Builds a path of 100 names, the most that is accepted. A closing dot adds no name and still
    // passes; the 101st name fails.
    std::string hundred = "a";
    for (int i = 1; i < 100; ++i) hundred += ".a";
    EXPECT_TRUE(Lark::SplitDottedPath(hundred, parts));
    EXPECT_EQ(parts.size(), 100u);
    // The joined text is a temporary and the parts are views, so their characters must not be read
    // after this statement.
    EXPECT_TRUE(Lark::SplitDottedPath(hundred + ".", parts));
    EXPECT_FALSE(Lark::SplitDottedPath(hundred + ".a", parts));
    // A refused path also clears the parts left by the call before.
    EXPECT_TRUE(parts.empty());
}

TEST(SceneValuesTest, KeyframeInterpolation) {
    // t reaches 1 one frame before the next key frame.
    EXPECT_FLOAT_EQ(Lark::KeySegmentT(0, 0, 10), 0.0f);
    EXPECT_FLOAT_EQ(Lark::KeySegmentT(9, 0, 10), 1.0f);
    EXPECT_FLOAT_EQ(Lark::KeySegmentT(5, 0, 11), 0.5f);
    // With key frames one frame apart the divisor would be 0, and on the same frame -1; both must
    // give 0.
    EXPECT_FLOAT_EQ(Lark::KeySegmentT(3, 3, 4), 0.0f);
    EXPECT_FLOAT_EQ(Lark::KeySegmentT(3, 3, 3), 0.0f);

    using Lark::kKeyHold;
    using Lark::kKeyLinear;
    using Lark::kKeySpline;
    // a and b are the kinds of the key frames at the start and the end of the segment, which runs
    // from 10 to 20. A hold at either end keeps 10; linear at 0.25 gives 10 + 10 * 0.25 = 12.5.
    // The spline at 0.5 gives (9 * 10 + 9 * 20 - 0 - 40) / 16 = 14.375.
    const struct {
        int a, b;
        float t, value;
    } cases[] = {
        {kKeyLinear, kKeyLinear, 0.25f, 12.5f},
        {kKeyHold, kKeySpline, 0.75f, 10.0f},
        {kKeySpline, kKeyHold, 0.75f, 10.0f},
        // Ends of the spline are the end values.
        {kKeySpline, kKeySpline, 0.0f, 10.0f},
        {kKeySpline, kKeySpline, 1.0f, 20.0f},
        // Points 0, 10, 20, 40 at t = 0.5.
        {kKeySpline, kKeySpline, 0.5f, 14.375f},
        // P3 becomes 2 * 20 - 10 = 30: a straight line.
        {kKeySpline, kKeyLinear, 0.5f, 15.0f},
        // P0 becomes 2 * 10 - 20 = 0, as given.
        {kKeyLinear, kKeySpline, 0.5f, 14.375f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(Lark::InterpolateKey1D(0.0f, 10.0f, 20.0f, 40.0f, c.a, c.b, c.t), c.value)
            << c.a << " " << c.b << " " << c.t;
    }
    // The axes are worked out separately: half way from (10, 0) to (20, 10) is (15, 5).
    const Lark::LarkVector2 v = Lark::InterpolateKey2D({0, 0}, {10, 0}, {20, 10}, {40, 10}, kKeyLinear, kKeyLinear, 0.5f);
    EXPECT_FLOAT_EQ(v.x, 15.0f);
    EXPECT_FLOAT_EQ(v.y, 5.0f);

    EXPECT_EQ(Lark::ParseCommandWord("gotoandplay"), Lark::NamedFrameCommand::GotoAndPlay);
    EXPECT_EQ(Lark::ParseCommandWord("Stop"), Lark::NamedFrameCommand::None);
    EXPECT_EQ(Lark::ParseCommandWord(""), Lark::NamedFrameCommand::None);
}
