// The clip and text helpers: bit masks, level names, GUID texts, colour,
// alpha, tint and visibility over clip trees, texts with their shadow layers,
// image animations played once and chained, text blocks measured, and hit
// masks made from a clip's image.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/data/Random.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/Scene.h"
#include "framework/widgets/ButtonWidgetHitMask.h"
#include "game/app/ClipHelpers.h"
#include "tests/scene/SceneTestSupport.h"

using namespace Lark;

namespace {

const Color kWhite(255, 255, 255, 255);

std::shared_ptr<TImageExRenderable> ImageOf(const ClipPtr& clip) { return ClipContentAs<TImageExRenderable>(clip); }
std::shared_ptr<TRenderableString2> TextOf(const ClipPtr& clip) { return ClipContentAs<TRenderableString2>(clip); }

ClipPtr AddImage(const ClipPtr& parent, const std::string& name, const std::string& imageId = "PICTURE")
{
    return parent->CreateChild(std::make_shared<TImageExRenderable>(imageId), name);
}

ClipPtr AddText(const ClipPtr& parent, const std::string& name, Font* font)
{
    return parent->CreateChild(std::make_shared<TRenderableString2>("", font), name);
}

// Image resources shared by the animation tests: a still picture, a strip of
// four cells played once in 0.4 s, and the same strip looping.
class AnimatedImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        resources.Define("PICTURE", scenetest::MakeImage(16, 8));
        auto strip = scenetest::MakeImage(32, 16);
        resources.Define("ONCE", strip, 2, 2, 1, 10);
        resources.Define("LOOP", scenetest::MakeImage(32, 16), 2, 2, 3, 10);
    }

    // An animating image clip.
    ClipPtr AddStrip(const ClipPtr& parent, const std::string& name, const std::string& id = "ONCE")
    {
        ClipPtr clip = AddImage(parent, name, id);
        ImageOf(clip)->SetStartCell(0);
        return clip;
    }

    // Runs the tree for a whole animation and draws it, which fires the end
    // callbacks of the shown clips.
    void RunPastEnd(const ClipPtr& root)
    {
        root->UpdateTree(0.45f);
        root->Draw(&drawing.g);
    }

    scenetest::Resources resources;
    scenetest::Drawing drawing;
};

// The index of the one shown child; -1 when not exactly one is shown.
int ShownChild(const ClipPtr& chain)
{
    int shown = -1;
    for (int i = 0; i < chain->GetChildCount(); ++i) {
        if (!chain->GetChild(i)->IsVisible()) continue;
        if (shown >= 0) return -1;
        shown = i;
    }
    return shown;
}

}  // namespace

TEST(ClipHelpers, ParseBitMask)
{
    struct Case {
        std::string text;
        int defaultMask;
        bool ok;
        int mask;
    };
    const Case cases[] = {
        {"", -1, false, -1},
        {"  -", 7, false, 7},
        {"10", -1, true, 2},
        {"0110", 0, true, 6},
        {"1-0 1", 0, true, 5},
        {"12", 3, false, 3},
        {"1x1", 3, false, 3},   // a bad character anywhere in the walked part
        {"000", 9, true, 0},     // bits read, none set
        {std::string(40, '1'), 0, true, -1},
        {"x" + std::string(32, '0'), 5, true, 0},  // the walk stops after 32 bits
        {"1" + std::string(31, '0'), 0, true, static_cast<int>(0x80000000u)},
    };
    for (const Case& c : cases) {
        int mask = 12345;
        EXPECT_EQ(ParseBitMask(c.text, mask, c.defaultMask), c.ok) << c.text;
        EXPECT_EQ(mask, c.mask) << c.text;
    }
}

TEST(ClipHelpers, FormatLevelNameAndGuids)
{
    EXPECT_EQ(FormatLevelName(3), "Level_03");
    EXPECT_EQ(FormatLevelName(12), "Level_12");
    EXPECT_EQ(FormatLevelName(0), "Level_00");
    EXPECT_EQ(FormatLevelName(123), "Level_123");
    EXPECT_FALSE(IsQuickStartBuild());

    std::set<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        const std::string guid = NewGuidString();
        ASSERT_EQ(guid.size(), 38u) << guid;
        EXPECT_EQ(guid.front(), '{');
        EXPECT_EQ(guid.back(), '}');
        for (size_t k = 1; k < 37; ++k) {
            const bool hyphen = k == 9 || k == 14 || k == 19 || k == 24;
            const char ch = guid[k];
            if (hyphen) {
                EXPECT_EQ(ch, '-') << guid;
            } else {
                EXPECT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')) << guid;
            }
        }
        EXPECT_EQ(guid[15], '4') << guid;  // a random (version 4) UUID
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 4u);
}

TEST(ClipHelpers, ClipAbovePivotAndRemovingChildren)
{
    ClipPtr root = CreateClip("Character");
    ClipPtr pivot = root->CreateChild(nullptr, "PIVOT_Body");
    ClipPtr body = pivot->CreateChild(nullptr, "Body");
    ClipPtr plain = root->CreateChild(nullptr, "Hat");
    ClipPtr inPlain = plain->CreateChild(nullptr, "Feather");
    ClipPtr lonePivot = CreateClip("PIVOT_Alone");
    ClipPtr underLone = lonePivot->CreateChild(nullptr, "Alone");

    EXPECT_EQ(GetClipAbovePivot(body), root);
    EXPECT_EQ(GetClipAbovePivot(inPlain), nullptr);
    EXPECT_EQ(GetClipAbovePivot(underLone), nullptr);  // the wrapper has no parent
    EXPECT_EQ(GetClipAbovePivot(root), nullptr);
    EXPECT_EQ(GetClipAbovePivot(nullptr), nullptr);

    RemoveAllChildClips(root);
    EXPECT_EQ(root->GetChildCount(), 0);
    EXPECT_EQ(body->GetParent(), pivot);  // the removed subtree stays whole
    RemoveAllChildClips(nullptr);
}

TEST_F(AnimatedImages, ColourAlphaAndVisibilityOverATree)
{
    scenetest::FixedFont font;
    ClipPtr root = CreateClip("Panel");
    ClipPtr image = AddImage(root, "Icon");
    ClipPtr text = AddText(root, "Title", &font);
    ClipPtr group = root->CreateChild(nullptr, "Group");
    ClipPtr deepImage = AddImage(group, "Deep");
    ClipPtr deepText = AddText(group, "Label", &font);
    const Color inherited(10, 20, 30, 40);
    for (const ClipPtr& c : {image, deepImage}) ImageOf(c)->SetParentColor(inherited);
    for (const ClipPtr& c : {text, deepText}) TextOf(c)->SetParentColor(inherited);

    const Color red(255, 0, 0, 200);
    SetClipTreeColor(root, red);
    for (const ClipPtr& c : {image, deepImage}) {
        EXPECT_EQ(ImageOf(c)->GetColor(), red) << c->GetName();
        EXPECT_EQ(ImageOf(c)->GetParentColor(), kWhite) << c->GetName();
    }
    for (const ClipPtr& c : {text, deepText}) {
        EXPECT_EQ(TextOf(c)->GetColor(), red) << c->GetName();
        EXPECT_EQ(TextOf(c)->GetParentColor(), kWhite) << c->GetName();
    }
    EXPECT_EQ(root->GetColor(), kWhite);  // the clips' own colours stay
    EXPECT_EQ(group->GetColor(), kWhite);

    struct AlphaCase {
        float alpha;
        int expected;
    };
    for (const AlphaCase& c : {AlphaCase{1.7f, 255}, AlphaCase{-0.2f, 0}, AlphaCase{0.5f, 127}, AlphaCase{1.0f, 255}}) {
        ImageOf(deepImage)->SetParentColor(inherited);
        SetClipTreeAlpha(root, c.alpha);
        for (const ClipPtr& clip : {image, deepImage}) {
            EXPECT_EQ(ImageOf(clip)->GetColor(), Color(255, 255, 255, c.expected)) << c.alpha;
        }
        for (const ClipPtr& clip : {text, deepText}) {
            EXPECT_EQ(TextOf(clip)->GetColor(), Color(255, 255, 255, c.expected)) << c.alpha;
        }
        EXPECT_EQ(ImageOf(deepImage)->GetParentColor(), inherited);  // inherited colour kept
    }

    SetClipVisible(image, false);
    EXPECT_FALSE(ImageOf(image)->IsVisible());
    EXPECT_FALSE(image->IsVisible());
    SetClipVisible(image, true);
    EXPECT_TRUE(ImageOf(image)->IsVisible());
    EXPECT_TRUE(image->IsVisible());
    SetClipVisible(text, false);  // a text clip is left alone
    EXPECT_TRUE(text->IsVisible());
    SetClipVisible(group, false);
    EXPECT_TRUE(group->IsVisible());
}

TEST_F(AnimatedImages, TintReachesTheImagesOfAllImageFamilies)
{
    const Color tint(200, 100, 50, 255);
    // Which image clips get the tint as their inherited colour, for trees
    // written as parent/child lists.
    struct Case {
        const char* name;
        std::vector<std::string> images;  // paths of image clips below the root
        std::vector<std::string> plain;   // paths of clips without content
        std::vector<std::string> tinted;
    };
    const Case cases[] = {
        {"all children images", {"a", "b"}, {}, {"a", "b"}},
        {"images below a plain clip", {"p.a", "p.b"}, {"p"}, {}},
        {"mixed family", {"a", "p.b"}, {"p"}, {}},
        {"images under images", {"a", "a.x", "b"}, {}, {"a", "b"}},
        {"images two steps down", {"a", "a.x", "a.y"}, {}, {"a"}},
        {"a plain clip above an image with images", {"q.a", "q.a.x", "r"}, {"q"}, {"q.a.x"}},
        {"all-image family under an image family", {"a", "a.x", "a.x.m"}, {}, {"a"}},
    };
    for (const Case& c : cases) {
        ClipPtr root = CreateClip("Root");
        std::vector<std::pair<std::string, bool>> order;
        for (const std::string& p : c.plain) order.push_back({p, false});
        for (const std::string& p : c.images) order.push_back({p, true});
        std::sort(order.begin(), order.end());
        for (const auto& [path, isImage] : order) {
            const size_t dot = path.rfind('.');
            ClipPtr parent = dot == std::string::npos ? root : root->FindChild(path.substr(0, dot));
            ASSERT_TRUE(parent) << c.name << " " << path;
            const std::string name = dot == std::string::npos ? path : path.substr(dot + 1);
            if (isImage) {
                AddImage(parent, name);
            } else {
                parent->CreateChild(nullptr, name);
            }
        }
        SetClipTreeTint(root, tint);
        for (const std::string& path : c.images) {
            const bool expected = std::find(c.tinted.begin(), c.tinted.end(), path) != c.tinted.end();
            const ClipPtr clip = root->FindChild(path);
            EXPECT_EQ(ImageOf(clip)->GetParentColor(), expected ? tint : kWhite) << c.name << " " << path;
            EXPECT_EQ(ImageOf(clip)->GetColor(), kWhite) << c.name << " " << path;
            EXPECT_EQ(clip->GetColor(), kWhite) << c.name << " " << path;
        }
    }
    SetClipTreeTint(nullptr, tint);
}

TEST(ClipHelpers, TextsWithShadowLayers)
{
    scenetest::FixedFont font;
    // A scene whose file is missing keeps an empty root to build on.
    std::shared_ptr<Scene> scene = Scene::Create();
    EXPECT_FALSE(scene->LoadFromFile("no/such/scene.xml"));
    ASSERT_TRUE(scene->GetRoot());
    ClipPtr panel = scene->GetRoot()->CreateChild(nullptr, "Panel");
    ClipPtr title = AddText(panel, "Title", &font);
    const std::vector<std::string> parts = {"Shadow",        "ShadowLeft",       "ShadowRight",
                                            "ShadowBottom",  "ShadowTop",        "ShadowLeftTop",
                                            "ShadowLeftBottom", "ShadowRightTop", "ShadowRightBottom"};
    for (const std::string& part : parts) AddText(panel, "Title" + part, &font);
    ClipPtr other = AddText(panel, "Other", &font);
    ClipPtr titleX = AddText(panel, "TitleX", &font);
    auto shownEverywhere = [&](const std::wstring& expected) {
        EXPECT_EQ(TextOf(title)->GetWideText(), expected);
        for (const std::string& part : parts) {
            EXPECT_EQ(TextOf(panel->FindChild("Title" + part))->GetWideText(), expected) << part;
        }
    };

    SetClipTextWithShadows(title, L"Ward 7");
    shownEverywhere(L"Ward 7");
    EXPECT_EQ(TextOf(other)->GetWideText(), L"");
    EXPECT_EQ(TextOf(titleX)->GetWideText(), L"");

    SetClipTextWithShadowsNarrow(title, "caf\xe9");  // widened byte by byte
    shownEverywhere(L"caf\u00e9");

    SetClipTextKeyWithShadows(title, "NO_SUCH_KEY");  // a key the table lacks shows itself
    shownEverywhere(L"NO_SUCH_KEY");
    EXPECT_EQ(TextOf(panel->FindChild("TitleShadowTop"))->GetTextKey(), "NO_SUCH_KEY");
    SetClipTextKeyWithShadows(title, "");
    shownEverywhere(L"");

    // Through the scene: the layers follow even when the clip shows no text.
    SetChildTextWithShadows(scene, "Panel.Title", L"Lobby");
    shownEverywhere(L"Lobby");
    SetChildTextKeyWithShadows(scene, "Panel.Title", "KEY_B");
    shownEverywhere(L"KEY_B");
    SetChildTextWithShadowsNarrow(scene, "Panel.Title", "Ward");
    shownEverywhere(L"Ward");
    ClipPtr badge = panel->CreateChild(nullptr, "Badge");
    ClipPtr badgeShadow = AddText(panel, "BadgeShadow", &font);
    SetClipTextWithShadows(badge, L"x");  // the clip form needs a text clip
    EXPECT_EQ(TextOf(badgeShadow)->GetWideText(), L"");
    SetChildTextWithShadows(scene, "Panel.Badge", L"7");
    EXPECT_EQ(TextOf(badgeShadow)->GetWideText(), L"7");
    SetChildTextWithShadows(scene, "Panel.Missing", L"7");
    SetChildTextWithShadows(nullptr, "Panel.Title", L"7");
    shownEverywhere(L"Ward");

    // A text without a parent has no layers to set.
    ClipPtr lone = CreateClip("Lone");
    lone->SetContent(std::make_shared<TRenderableString2>("", &font));
    SetClipTextWithShadows(lone, L"alone");
    EXPECT_EQ(TextOf(lone)->GetWideText(), L"alone");
}

TEST(ClipHelpers, UnescapeAndMeasureTextBlocks)
{
    struct Case {
        std::wstring text;
        std::wstring unescaped;
    };
    const Case cases[] = {
        {L"a\\nb", L"a\nb"},       {L"  ", L" "},          {L"   ", L"  "},  {L"    ", L"  "},
        {L"\\\\", L"\\"},          {L"\\\\\\", L"\\\\"},  {L"\\\\n", L"\\n"}, {L"a \\n  b", L"a \n b"},
        {L"plain", L"plain"},      {L"", L""},             {L"\\", L"\\"},   {L"n\\", L"n\\"},
        // Runs of five and six, a pair's second half never starting the next
        // pair, only the small n breaking the line.
        {L"     x", L"   x"},      {L"x      ", L"x   "},  {L"\\\\\\\\\\", L"\\\\\\"},
        {L"\\\\\\n", L"\\\n"},  {L"\\\\\\\\n", L"\\\\n"}, {L"\\n\\n", L"\n\n"},
        {L"\\N", L"\\N"},        {L"\\ \\", L"\\ \\"},      {L" \\n ", L" \n "},
        {L"a\\", L"a\\"},        {L"\n\\n", L"\n\n"},
    };
    for (const Case& c : cases) {
        std::wstring text = c.text;
        UnescapeTextBlock(text);
        EXPECT_EQ(text, c.unescaped) << std::string(c.text.begin(), c.text.end());
    }

    scenetest::FixedFont font;  // characters 10 wide, line spacing 20
    struct Size {
        std::wstring text;
        float width;
        float height;
    };
    const Size sizes[] = {
        {L"a\\nbb", 20.0f, 40.0f},
        {L"", 0.0f, 0.0f},
        {L"  abc  \\n d \\n", 30.0f, 40.0f},  // lines trimmed, the trailing line feed trimmed away
    };
    for (const Size& s : sizes) {
        const TextBlockSize size = MeasureTextBlock(&font, s.text);
        EXPECT_EQ(size.width, s.width) << std::string(s.text.begin(), s.text.end());
        EXPECT_EQ(size.height, s.height) << std::string(s.text.begin(), s.text.end());
    }
    const TextBlockSize none = MeasureTextBlock(nullptr, L"abc");
    EXPECT_EQ(none.width, 0.0f);
    EXPECT_EQ(none.height, 0.0f);
}

// The unescape as it was first written: an erase per pair, the character
// after an erase read as the previous one. It took time in the square of the
// text's length; the one-pass walk must give the same text for every input.
std::wstring UnescapeByErasing(std::wstring text)
{
    bool havePrev = false;
    wchar_t prev = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (havePrev && prev == L'\\' && text[i] == L'\\') {
            text.erase(i - 1, 1);
        } else if (havePrev && prev == L'\\' && text[i] == L'n') {
            text.erase(i - 1, 1);
            text[i - 1] = L'\n';
        } else if (havePrev && prev == L' ' && text[i] == L' ') {
            text.erase(i - 1, 1);
        }
        prev = i < text.size() ? text[i] : L'\0';
        havePrev = true;
        ++i;
    }
    return text;
}

TEST(ClipHelpers, UnescapeTextBlockAgreesWithTheEraseWalkOnEveryShortText)
{
    // Every text of up to seven characters over backslash, n, N, blank, line
    // feed and a letter.
    const std::wstring alphabet = L"\\nN \na";
    std::wstring text;
    size_t compared = 0;
    const std::function<void()> walk = [&] {
        std::wstring unescaped = text;
        UnescapeTextBlock(unescaped);
        ASSERT_EQ(unescaped, UnescapeByErasing(text)) << std::string(text.begin(), text.end());
        ++compared;
        if (text.size() == 7) return;
        for (wchar_t c : alphabet) {
            text.push_back(c);
            walk();
            text.pop_back();
            if (HasFatalFailure()) return;
        }
    };
    walk();
    EXPECT_EQ(compared, 335923u);  // 1 + 6 + 6^2 + ... + 6^7

    // Long runs, mixed, with what follows them.
    const std::wstring runs[] = {std::wstring(1001, L'\\') + L"n", std::wstring(1000, L' ') + L"\\n",
                                 L"x" + std::wstring(999, L'\\') + L"nn  \\\\n"};
    for (const std::wstring& run : runs) {
        std::wstring unescaped = run;
        UnescapeTextBlock(unescaped);
        EXPECT_EQ(unescaped, UnescapeByErasing(run)) << run.size();
    }
}

TEST_F(AnimatedImages, PlayOnceCallsBackAtTheFirstEndOnly)
{
    ClipPtr root = CreateClip("Root");
    ClipPtr strip = AddStrip(root, "Strip");
    ImageOf(strip)->Update(0.3f);
    ImageOf(strip)->Pause();
    int ends = 0;
    PlayClipAnimationOnce(strip, [&ends] { ++ends; });
    EXPECT_EQ(ImageOf(strip)->GetTime(), 0.0f);  // restarted
    EXPECT_FALSE(ImageOf(strip)->IsPaused());     // and resumed
    root->UpdateTree(0.2f);
    root->Draw(&drawing.g);
    EXPECT_EQ(ends, 0);
    RunPastEnd(root);
    EXPECT_EQ(ends, 1);
    RunPastEnd(root);
    EXPECT_EQ(ends, 1);

    // Without an animation the end comes at once.
    ClipPtr still = AddImage(root, "Still");
    PlayClipAnimationOnce(still, [&ends] { ++ends; });
    EXPECT_EQ(ends, 2);
    ClipPtr plain = root->CreateChild(nullptr, "Plain");
    PlayClipAnimationOnce(plain, [&ends] { ++ends; });
    EXPECT_EQ(ends, 3);
    PlayClipAnimationOnce(nullptr, nullptr);

    // A content replaced before its end never calls back.
    ClipPtr gone = AddStrip(root, "Gone");
    PlayClipAnimationOnce(gone, [&ends] { ++ends; });
    gone->SetContent(nullptr);
    RunPastEnd(root);
    EXPECT_EQ(ends, 3);
}

TEST_F(AnimatedImages, RandomChainReturnsToItsFirstAnimation)
{
    LarkSrand(20261214);
    ClipPtr root = CreateClip("Nurse");
    ClipPtr idle = root->CreateChild(nullptr, "Idle");
    for (const char* name : {"Breathe", "Yawn", "Stretch"}) AddStrip(idle, name);
    ClipPtr face = AddStrip(root, "Face");  // not a chain: the root holds an image clip and a chain

    ChainChildAnimationsRandom(root);
    EXPECT_EQ(ShownChild(idle), 0);
    EXPECT_TRUE(face->IsVisible());

    // Every end of the first animation switches with a chance of about
    // 0.12 to one other animation, which returns to the first at its end.
    int firstRuns = 0;
    int switches = 0;
    std::set<int> others;
    int previous = 0;
    for (int end = 0; end < 600; ++end) {
        RunPastEnd(root);
        const int shown = ShownChild(idle);
        ASSERT_GE(shown, 0) << end;
        if (previous != 0) {
            EXPECT_EQ(shown, 0) << end;
        } else {
            ++firstRuns;
            if (shown != 0) {
                ++switches;
                others.insert(shown);
            }
        }
        previous = shown;
    }
    EXPECT_EQ(others, (std::set<int>{1, 2}));
    const double rate = static_cast<double>(switches) / firstRuns;
    EXPECT_GT(rate, 0.06) << switches << " of " << firstRuns;
    EXPECT_LT(rate, 0.20) << switches << " of " << firstRuns;

    // Stopped: the first child shown, and the ends no longer switch.
    StopChildAnimationChain(root);
    for (int end = 0; end < 40; ++end) {
        RunPastEnd(root);
        ASSERT_EQ(ShownChild(idle), 0);
    }
}

TEST_F(AnimatedImages, SameSeedSameRandomChain)
{
    auto run = [this] {
        LarkSrand(77);
        ClipPtr chain = CreateClip("Idle");
        for (const char* name : {"A", "B", "C", "D"}) AddStrip(chain, name);
        ChainChildAnimationsRandom(chain);
        std::vector<int> shown;
        for (int end = 0; end < 120; ++end) {
            RunPastEnd(chain);
            shown.push_back(ShownChild(chain));
        }
        return shown;
    };
    EXPECT_EQ(run(), run());
}

TEST_F(AnimatedImages, SequentialChainPlaysItsChildrenInTurn)
{
    ClipPtr chain = CreateClip("Walk");
    for (const char* name : {"Step1", "Step2", "Step3"}) AddStrip(chain, name);
    ImageOf(chain->GetChild(2))->Update(0.3f);
    ChainChildAnimations(chain);
    std::vector<int> shown = {ShownChild(chain)};
    for (int end = 0; end < 7; ++end) {
        RunPastEnd(chain);
        shown.push_back(ShownChild(chain));
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1}));

    StopChildAnimationChain(chain);
    RunPastEnd(chain);
    EXPECT_EQ(ShownChild(chain), 0);
    RunPastEnd(chain);
    EXPECT_EQ(ShownChild(chain), 0);
}

TEST_F(AnimatedImages, OneChildChainsShowTheChildWithoutRestarting)
{
    for (bool random : {true, false}) {
        ClipPtr chain = CreateClip("Solo");
        ClipPtr only = AddStrip(chain, "Only", "LOOP");
        only->SetShown(false);
        ImageOf(only)->Update(0.25f);
        if (random) {
            ChainChildAnimationsRandom(chain);
        } else {
            ChainChildAnimations(chain);
        }
        EXPECT_TRUE(only->IsVisible()) << random;
        EXPECT_FLOAT_EQ(ImageOf(only)->GetTime(), 0.25f) << random;  // not restarted
        RunPastEnd(chain);
        EXPECT_TRUE(only->IsVisible()) << random;
    }
    // A clip with an image of its own is no chain, nor is anything below it.
    ClipPtr imageParent = AddStrip(CreateClip("Holder"), "Parent");
    ClipPtr child = AddStrip(imageParent, "Child");
    child->SetShown(false);
    ChainChildAnimationsRandom(imageParent);
    ChainChildAnimations(imageParent);
    EXPECT_FALSE(child->IsVisible());
}

TEST_F(AnimatedImages, AnimationsPausedRestartedAndFound)
{
    ClipPtr root = CreateClip("Root");
    ClipPtr plain = root->CreateChild(nullptr, "Plain");
    ClipPtr still = AddImage(plain, "Still");
    ClipPtr strip = AddStrip(root, "Strip");
    ClipPtr deep = AddStrip(plain, "Deep");

    EXPECT_EQ(FindAnimatedClip(root, false), still);
    EXPECT_EQ(FindAnimatedClip(root, true), still);  // "animated" asked of the start only
    EXPECT_EQ(FindAnimatedClip(strip, true), strip);
    EXPECT_EQ(FindAnimatedClip(still, true), nullptr);
    EXPECT_EQ(FindAnimatedClip(nullptr, false), nullptr);

    std::vector<std::string> visited;
    ForEachAnimatedClip(root, [&](const ClipPtr& c) { visited.push_back(c->GetName()); });
    EXPECT_EQ(visited, (std::vector<std::string>{"Still", "Deep", "Strip"}));
    ForEachAnimatedClip(root, nullptr);

    PauseClipTree(root);
    for (const ClipPtr& c : {still, strip, deep}) EXPECT_TRUE(ImageOf(c)->IsPaused()) << c->GetName();
    ImageOf(strip)->Resume();
    ImageOf(strip)->Update(0.2f);
    RestartClipTreeAnimations(root);
    EXPECT_EQ(ImageOf(strip)->GetTime(), 0.0f);
    EXPECT_TRUE(ImageOf(deep)->IsPaused());  // restarted, not resumed
    RestartClipAnimation(deep);
    EXPECT_FALSE(ImageOf(deep)->IsPaused());
    PauseClipAnimation(deep);
    EXPECT_TRUE(ImageOf(deep)->IsPaused());
    ImageOf(still)->Resume();
    PauseClipAnimation(still);  // not animating: left alone
    EXPECT_FALSE(ImageOf(still)->IsPaused());
}

TEST_F(AnimatedImages, HitMasksFromTheFirstImageOfTheTree)
{
    // A strip of 2 x 2 cells of 16 x 8 pixels; only the top-left cell's
    // left half is opaque.
    auto strip = std::make_shared<HeadlessImage>();
    std::vector<uint32_t> pixels(32 * 16, 0x00FFFFFFu);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) pixels[static_cast<size_t>(y) * 32 + x] = 0xFF00FF00u;
    }
    ASSERT_TRUE(strip->CreateFromPixels(32, 16, pixels.data()));
    resources.Define("MASKED", strip, 2, 2, 3, 10);
    auto picture = std::make_shared<HeadlessImage>();
    ASSERT_TRUE(picture->CreateFromPixels(32, 16, pixels.data()));
    resources.Define("MASKED_STILL", picture);

    ClipPtr root = CreateClip("Root");
    ClipPtr holder = root->CreateChild(nullptr, "Holder");
    ClipPtr animated = AddStrip(holder, "Animated", "MASKED");

    std::shared_ptr<HitMask> mask = CreateClipHitMask(root);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->GetThreshold(), 128);
    EXPECT_EQ(mask->GetColumns(), 16);  // the first cell
    EXPECT_EQ(mask->GetRows(), 8);
    EXPECT_TRUE(mask->HitTest(3.0f, 3.0f));
    EXPECT_FALSE(mask->HitTest(12.0f, 3.0f));

    ClipPtr still = AddImage(CreateClip("Other"), "Still", "MASKED_STILL");
    std::shared_ptr<HitMask> whole = CreateClipHitMask(still);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->GetColumns(), 32);
    EXPECT_EQ(whole->GetRows(), 16);
    EXPECT_TRUE(whole->HitTest(3.0f, 3.0f));
    EXPECT_FALSE(whole->HitTest(20.0f, 3.0f));

    ClipPtr empty = CreateClip("Empty");
    empty->CreateChild(nullptr, "Nothing");
    EXPECT_FALSE(CreateClipHitMask(empty));
    EXPECT_FALSE(CreateClipHitMask(nullptr));
    ClipPtr missing = AddImage(CreateClip("Missing"), "NoImage", "NO_SUCH_IMAGE");
    EXPECT_FALSE(CreateClipHitMask(missing));
}
