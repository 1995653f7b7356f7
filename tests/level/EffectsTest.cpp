// The level's effects on a level object over small scenes: point effects
// (kind names, points lines, surplus lines, keeping on the screen, rising
// and going, a missing clip), movable effects (names, timing, removal, a
// missing clip) and the victory fireworks' order and layer; the running
// request of a key.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/scene/Clip.h"
#include "framework/scene/Command.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/Scene.h"
#include "game/characters/Character.h"
#include "game/level/PointEffect.h"
#include "game/world/Request.h"
#include "level/PlayingTestSupport.h"

namespace {

using playingtest::kFrame;

// A text line and its shadow in the test's font (10 px a character, 20 px a
// line).
std::string Line(int number, int y) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "<clip name='Line%02d' transy='%d'><text name='TextShadow' sText='' sFont='FONT_TEST'/>"
                  "<text name='Text' sText='' sFont='FONT_TEST'/></clip>",
                  number, y);
    return text;
}

// "PointEffect" with two lines, 20 px apart, and its container; "Spark"
// for the movable effects, with theirs.
const std::string kEffectLibrary =
    "<clip name='PointEffect'>" + Line(0, 0) + Line(1, 20) + "</clip><clip name='Spark' visible='0'/>";
const std::string kEffectRoot = "<clip name='PointEffects'/><clip name='MovableEffects'/>";

std::wstring TextOf(const Lark::ClipPtr& clip, const std::string& path) {
    auto text = Lark::ClipContentAs<Lark::TRenderableString2>(clip ? clip->FindChild(path) : nullptr);
    return text ? text->GetWideText() : L"<none>";
}

class EffectsTest : public playingtest::PlayingFixture {
protected:
    std::shared_ptr<TPointEffect> Effect(float x = 500.0f, float y = 400.0f) {
        return level->AddPointEffect(x, y);
    }
    Lark::ClipPtr Container(const std::string& name) {
        return screen->GetScene()->GetRoot()->FindChild(name);
    }
};

TEST_F(EffectsTest, KindNamesFollowTheTableAndOthersAreUnknown) {
    TMedvalePointEffect effect;
    const std::vector<std::pair<int, std::string>> table = {
        {0, "POINT_CHART"},         {1, "POINT_MEDKIT"},          {2, "POINT_LAUNDRY"},
        {3, "POINT_LAUNDRY"},       {4, "POINT_SYRINGE"},         {5, "POINT_FLOWERS"},
        {6, "POINT_SHEETS"},        {7, "POINT_MOP"},             {8, "POINT_FAST_SERVICE"},
        {9, "POINT_PATIENT_MOVED"}, {10, "POINT_PATIENT_HEALED"}, {11, "POINT_NO_MORE_PILLS"},
        {12, "POINT_GOAL_REACHED"}, {13, "POINT_EXPERT_REACHED"}, {14, "POINT_TREATMENT_MATCHING"},
        {15, "POINT_PAIR_MACHING"}, {16, "UNKNOWN"},              {-1, "UNKNOWN"},
    };
    for (const auto& [kind, name] : table) EXPECT_EQ(effect.GetKindName(kind), name) << kind;
}

TEST_F(EffectsTest, LinesShowPointsLabelsAndCountsInOrderAndSurplusLinesStillCount) {
    ASSERT_TRUE(Start(kEffectRoot, "", kEffectLibrary));
    const Lark::Color orange = PointEffectColor();
    struct Case {
        int points;
        std::wstring shown;
    };
    for (const Case& c : {Case{1, L"+1"}, Case{5, L"+5"}, Case{0, L"0"}, Case{-3, L"-3"}}) {
        auto effect = Effect();
        ASSERT_NE(effect, nullptr);
        effect->AddPoints(c.points, orange);
        EXPECT_EQ(TextOf(effect->GetClip(), "Line00.Text"), c.shown);
        // The shadow layer shows the same text.
        EXPECT_EQ(TextOf(effect->GetClip(), "Line00.TextShadow"), c.shown);
    }

    auto effect = std::dynamic_pointer_cast<TMedvalePointEffect>(Effect());
    ASSERT_NE(effect, nullptr);
    effect->AddPointsAndCount(120, 3, kPointMedkit, orange);
    EXPECT_EQ(TextOf(effect->GetClip(), "Line00.Text"), L"+120");
    // The text table's label (the tests' application gives back the key).
    EXPECT_EQ(TextOf(effect->GetClip(), "Line01.Text"), L"POINT_MEDKIT x 3");
    auto line = Lark::ClipContentAs<Lark::TRenderableString2>(effect->GetClip()->FindChild("Line01.Text"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetColor(), orange);
    // The library clip has two lines: a third is used up all the same.
    effect->AddPointsTimes(300, 3, orange);
    EXPECT_EQ(effect->GetLineCount(), 3);
    effect->AddKind(kPointLaundry2, orange);
    EXPECT_EQ(effect->GetLineCount(), 4);
    EXPECT_EQ(effect->GetClip()->FindChild("Line02.Text"), nullptr);

    auto times = std::dynamic_pointer_cast<TMedvalePointEffect>(Effect());
    times->AddPointsTimes(300, 3, orange);
    // The text layer shows a pair of blanks as one: " x3   +300" is shown
    // with two.
    EXPECT_EQ(TextOf(times->GetClip(), "Line00.Text"), L" x3  +300");
    times->AddPointsTimes(0, 2, orange);
    EXPECT_EQ(TextOf(times->GetClip(), "Line01.Text"), L" x2 0");
    // Effects alive together have their own clips under the container.
    EXPECT_EQ(Container("PointEffects")->GetChildCount(), 6);
}

TEST_F(EffectsTest, AnEffectIsKeptOnTheScreenByItsWidestLineAndItsHeight) {
    ASSERT_TRUE(Start(kEffectRoot, "", kEffectLibrary));
    const Lark::Color orange = PointEffectColor();
    // Near the right edge: "+12345" is 60 px wide, so its middle may come
    // no further than 1024 - 30 - 1.
    auto right = Effect(1020.0f, 400.0f);
    right->AddPoints(12345, orange);
    EXPECT_FLOAT_EQ(right->GetClip()->GetWorldPosition().x, 993.0f);
    EXPECT_FLOAT_EQ(right->GetClip()->GetWorldPosition().y, 400.0f);
    // A wider second line moves it further.
    right->AddPoints(123456789, orange);
    EXPECT_FLOAT_EQ(right->GetClip()->GetWorldPosition().x, 1024.0f - 50.0f - 1.0f);
    // Near the top, moved down by half its height (two lines 20 px apart
    // plus the last line's 20 px); near the left edge, right by half its
    // width.
    auto top = Effect(8.0f, 4.0f);
    top->AddPoints(7, orange);
    top->AddPoints(8, orange);
    EXPECT_FLOAT_EQ(top->GetClip()->GetWorldPosition().x, 10.0f);
    EXPECT_FLOAT_EQ(top->GetClip()->GetWorldPosition().y, 20.0f);
    // Near the bottom.
    auto bottom = Effect(500.0f, 767.0f);
    bottom->AddPoints(7, orange);
    EXPECT_FLOAT_EQ(bottom->GetClip()->GetWorldPosition().y, 768.0f - 10.0f - 1.0f);
}

// The edges of the 1024 x 768 screen, to the pixel: "+12345" is 60 px wide
// and one line 20 px high, so its middle stays within [30, 993] x [10, 757].
TEST_F(EffectsTest, AnEffectTouchingAnEdgeOfTheScreenIsMovedOneStepInside) {
    ASSERT_TRUE(Start(kEffectRoot, "", kEffectLibrary));
    const Lark::Color orange = PointEffectColor();
    struct Case {
        float x, y;
        float expectedX, expectedY;
    };
    const Case cases[] = {
        {994.0f, 400.0f, 993.0f, 400.0f}, {993.0f, 400.0f, 993.0f, 400.0f}, {1100.0f, 400.0f, 993.0f, 400.0f},
        {29.0f, 400.0f, 30.0f, 400.0f},   {30.0f, 400.0f, 30.0f, 400.0f},   {500.0f, 758.0f, 500.0f, 757.0f},
        {500.0f, 757.0f, 500.0f, 757.0f}, {500.0f, 9.0f, 500.0f, 10.0f},    {500.0f, 10.0f, 500.0f, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        auto effect = Effect(c.x, c.y);
        ASSERT_NE(effect, nullptr);
        effect->AddPoints(12345, orange);
        EXPECT_FLOAT_EQ(effect->GetClip()->GetWorldPosition().x, c.expectedX);
        EXPECT_FLOAT_EQ(effect->GetClip()->GetWorldPosition().y, c.expectedY);
    }
}

TEST_F(EffectsTest, AnEffectRisesForItsLifeAndThenTakesItsClipAway) {
    ASSERT_TRUE(Start(kEffectRoot, "", kEffectLibrary));
    Play();
    auto effect = Effect(500.0f, 400.0f);
    effect->AddPoints(10, PointEffectColor());
    ASSERT_EQ(level->pointEffects.size(), 1u);
    Frames(30);
    EXPECT_NEAR(effect->GetClip()->GetWorldPosition().y, 400.0f - 35.0f * 0.5f, 0.01f);
    EXPECT_TRUE(effect->IsAlive());
    // 1.48 s, then the frame in which it goes.
    Frames(59);
    EXPECT_TRUE(effect->IsAlive());
    Frames(1);
    EXPECT_FALSE(effect->IsAlive());
    EXPECT_TRUE(level->pointEffects.empty());
    EXPECT_EQ(Container("PointEffects")->GetChildCount(), 0);
    // An effect let go early takes its clip with it.
    Effect();
    EXPECT_EQ(Container("PointEffects")->GetChildCount(), 1);
    level->pointEffects.clear();
    EXPECT_EQ(Container("PointEffects")->GetChildCount(), 0);
}

TEST_F(EffectsTest, AnEffectWithoutItsClipOrContainerIsNotMadeAndReportedOncePerClip) {
    ASSERT_TRUE(Start("<clip name='PointEffects'/>", "", kEffectLibrary));
    problems.clear();
    EXPECT_EQ(level->AddPointEffectFromClip(10, 10, "LargePointEffect"), nullptr);
    EXPECT_EQ(level->AddPointEffectFromClip(10, 10, "LargePointEffect"), nullptr);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("LargePointEffect"), std::string::npos) << problems[0];
    EXPECT_TRUE(level->pointEffects.empty());
    // The clip exists but its container does not.
    ASSERT_TRUE(Start("", "", kEffectLibrary));
    problems.clear();
    EXPECT_EQ(level->AddPointEffect(10, 10), nullptr);
    EXPECT_EQ(problems.size(), 1u);
}

TEST_F(EffectsTest, MovableEffectsAreNamedInTurnShownFlownHiddenAndRemoved) {
    const std::string root = kEffectRoot + "<clip name='Walker' transx='100' transy='200'/>";
    ASSERT_TRUE(Start(root, "", kEffectLibrary));
    Play();
    auto walker = std::make_shared<TCharacter>();
    ASSERT_TRUE(walker->Init(walker, level, screen->GetScene()->FindClip("_root.Walker"), nullptr));
    const float duration = 1.0f;
    level->AddMovableEffect(duration, walker, 300.0f, 200.0f, "Spark");
    level->AddMovableEffect(duration, walker, 100.0f, 600.0f, "Spark");
    Lark::ClipPtr effects = Container("MovableEffects");
    ASSERT_EQ(effects->GetChildCount(), 2);
    Lark::ClipPtr first = effects->FindChild("MovableEffect0");
    Lark::ClipPtr second = effects->FindChild("MovableEffect1");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetMovableEffectCounter(), 2);
    EXPECT_FALSE(first->IsVisible());
    // Shown and started from the character after 0.2 s.
    Frames(13);
    EXPECT_TRUE(first->IsVisible());
    EXPECT_NEAR(first->GetWorldPosition().x, 100.0f, 4.0f);
    // Half-way, each on its own way.
    Frames(30);
    EXPECT_NEAR(first->GetWorldPosition().x, 200.0f, 6.0f);
    EXPECT_NEAR(second->GetWorldPosition().y, 400.0f, 12.0f);
    // Hidden at the end of the flight (1.2 s), gone 0.2 s later.
    Frames(30);
    EXPECT_FALSE(first->IsVisible());
    EXPECT_NEAR(first->GetWorldPosition().x, 300.0f, 0.5f);
    EXPECT_EQ(effects->GetChildCount(), 2);
    Frames(13);
    EXPECT_EQ(effects->GetChildCount(), 0);
    EXPECT_EQ(first->GetChildCount(), 0);
}

TEST_F(EffectsTest, AMovableEffectWithoutItsClipOrCharacterMakesNothing) {
    ASSERT_TRUE(Start(kEffectRoot, "", kEffectLibrary));
    auto nobody = std::make_shared<TCharacter>();
    const size_t commands = level->commands->GetCommands().size();
    level->AddMovableEffect(1.0f, nobody, 0, 0, "NoSuchClip");
    level->AddMovableEffect(1.0f, nullptr, 0, 0, "Spark");
    EXPECT_EQ(GetMovableEffectCounter(), 0);
    EXPECT_EQ(level->commands->GetCommands().size(), commands);
    EXPECT_EQ(Container("MovableEffects")->GetChildCount(), 0);
    // A character without a clip starts from the origin.
    level->AddMovableEffect(1.0f, nobody, 0, 0, "Spark");
    EXPECT_EQ(GetMovableEffectCounter(), 1);
}

// A results panel with a fireworks layer has them burst in it, behind its
// texts; without one they go over everything.
TEST_F(EffectsTest, VictoryFireworksBurstInTheMiddleThenLeftThenRightInThePanelsLayer) {
    ASSERT_TRUE(Start());
    for (const bool withLayer : {false, true}) {
        SCOPED_TRACE(withLayer ? "with the layer" : "without a layer");
        if (withLayer) {
            Lark::ClipPtr panel = screen->GetScene()->GetRoot()->CreateChild(nullptr, "Panel");
            panel->CreateChild(nullptr, "Back");
            panel->CreateChild(nullptr, "Fireworks");
            panel->CreateChild(nullptr, "Text");
        }
        const std::string where = withLayer ? " in Fireworks" : "";
        screen->record.clear();
        level->PlayVictoryFireworks(screen->GetScene());
        EXPECT_TRUE(Records("spawn").empty());
        std::vector<std::pair<int, std::string>> bursts;
        for (int frame = 1; frame <= 90; ++frame) {
            level->Update(kFrame);
            for (const std::string& line : Records("spawn")) bursts.emplace_back(frame, line);
            screen->record.clear();
        }
        ASSERT_EQ(bursts.size(), 3u);
        EXPECT_EQ(bursts[0], std::make_pair(1, "spawn PARTICLE_M_VICTORY 512 550" + where));
        EXPECT_EQ(bursts[1].second, "spawn PARTICLE_M_VICTORY 100 350" + where);
        EXPECT_NEAR(bursts[1].first * kFrame, 0.8f, 2 * kFrame);
        EXPECT_EQ(bursts[2].second, "spawn PARTICLE_M_VICTORY 900 150" + where);
        EXPECT_NEAR(bursts[2].first * kFrame, 1.2f, 2 * kFrame);
    }
}

TEST_F(EffectsTest, TheRunningRequestOfAKeyIsTheLiveOneWhileItRuns) {
    ASSERT_TRUE(Start());
    auto request = CreateMedvaleRequest(level, nullptr, 1, 0.0f);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(level->FindRunningRequest("Patient00"), nullptr);
    level->RegisterRequest("Patient00", request);
    EXPECT_EQ(level->FindRunningRequest("Patient00"), request);
    request->Cancel();
    EXPECT_EQ(level->FindRunningRequest("Patient00"), nullptr);
    auto delayed = CreateMedvaleRequest(level, nullptr, 1, 2.0f);
    level->RegisterRequest("Patient00", delayed);
    EXPECT_EQ(level->FindRunningRequest("Patient00"), nullptr);
}

}  // namespace
