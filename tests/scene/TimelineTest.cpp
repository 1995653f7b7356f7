// Key-frame timelines: frames stepped per update, interpolation and the
// attributes written to the "PIVOT_" wrapper or the inner clip; named frames
// with their commands, repeats and callbacks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/data/DataProblems.h"
#include "framework/data/Random.h"
#include "framework/scene/Clip.h"
#include "framework/scene/TimeAnimation.h"

using Lark::ClipPtr;
using Lark::LarkVector2;
using Lark::NamedFrameCommand;
using Lark::TKeyframeAttributes;
using Lark::TKeyframeTrack;
using Lark::TNamedFrame;
using Lark::TTimeAnimation;

namespace {

TKeyframeAttributes Key(int time, int interpolation = Lark::kKeyLinear)
{
    TKeyframeAttributes k;
    k.time = time;
    k.interpolation = interpolation;
    return k;
}

TNamedFrame Mark(const std::string& name, int time, NamedFrameCommand command = NamedFrameCommand::None,
                 const std::string& parameter = "", int delay = 0, bool random = false)
{
    TNamedFrame record;
    record.name = name;
    record.time = time;
    record.command = command;
    record.parameter = parameter;
    record.delay = delay;
    record.delayed = delay > 0;
    record.randomDelay = random;
    return record;
}

// An "Animation" clip animating "A" inside "PIVOT_A".
struct Animated {
    Animated()
    {
        target = Lark::CreateClip("Anim");
        wrapper = Lark::CreateClip("PIVOT_A");
        inner = Lark::CreateClip("A");
        wrapper->AddChild(inner);
        target->AddChild(wrapper);
        timeline = std::make_shared<TTimeAnimation>();
        timeline->SetTarget(target);
        target->SetContent(timeline);
    }
    void Track(std::vector<TKeyframeAttributes> keys)
    {
        TKeyframeTrack track;
        track.id = "A";
        track.keyframes = std::move(keys);
        timeline->AddTrack(std::move(track));
    }
    float X() const { return wrapper->GetPosition().x + inner->GetPosition().x; }

    ClipPtr target, wrapper, inner;
    std::shared_ptr<TTimeAnimation> timeline;
};

}  // namespace

TEST(TimelineTest, UpdatesStepWholeFramesAndInterpolateOnlyTheLast) {
    const struct {
        float dt;
        int frames;
    } cases[] = {{0.51f, 30}, {0.5f, 29}, {2.0f, 61}, {0.01f, 0}, {0.0f, 0}};
    for (const auto& c : cases) {
        Animated a;
        TKeyframeAttributes first = Key(0), last = Key(100);
        first.position = LarkVector2(0, 0);
        last.position = LarkVector2(990, 0);
        a.Track({first, last});
        a.timeline->Update(c.dt);
        EXPECT_EQ(a.timeline->GetCurrentFrame(), c.frames) << c.dt;
        EXPECT_GE(a.timeline->GetAccumulatedTime(), 0.0f) << c.dt;
        EXPECT_LT(a.timeline->GetAccumulatedTime(), TTimeAnimation::kFrameLength) << c.dt;
        // The last stepped frame is written unless more than 61 were due.
        const float expected = c.frames > 0 && c.dt < 1.0f ? 10.0f * static_cast<float>(c.frames - 1) : 0.0f;
        EXPECT_NEAR(a.X(), expected, 1e-3f) << c.dt;
    }
    // Nearly a whole frame stays after 0.5 s.
    Animated a;
    a.timeline->Update(0.5f);
    a.timeline->Update(0.001f);
    EXPECT_EQ(a.timeline->GetCurrentFrame(), 30);
}

TEST(TimelineTest, CatchUpFramesApplyKeyFramesLyingExactlyOnThem) {
    // 0.51 s steps 30 frames and interpolates only the last, frame 29, which
    // lies past the last key frame and so writes nothing: only frame 5,
    // passed on the way, can hide the wrapper.
    Animated a;
    TKeyframeAttributes k0 = Key(0), k5 = Key(5);
    k0.show = true;
    k5.show = false;
    a.Track({k0, k5});
    a.timeline->Update(0.51f);
    EXPECT_EQ(a.timeline->GetCurrentFrame(), 30);
    EXPECT_FALSE(a.wrapper->IsVisible());
}

TEST(TimelineTest, PositionAndPivotInterpolation) {
    Animated a;
    TKeyframeAttributes k0 = Key(0), k10 = Key(10);
    k0.position = LarkVector2(0, 0);
    k10.position = LarkVector2(90, 30);
    a.Track({k0, k10});
    const struct {
        int frame;
        float x;
    } cases[] = {{0, 0}, {5, 50}, {9, 90}, {10, 90}};
    for (const auto& c : cases) {
        a.timeline->GotoFrame(c.frame);
        EXPECT_FLOAT_EQ(a.X(), c.x) << c.frame;
    }
    // After the last key frame nothing more is written.
    a.wrapper->SetPosition(7, 7);
    a.timeline->GotoFrame(11);
    EXPECT_FLOAT_EQ(a.wrapper->GetPosition().x, 7.0f);

    // A pivot splits the position between wrapper and clip.
    Animated p;
    TKeyframeAttributes k = Key(0);
    k.position = LarkVector2(100, 50);
    k.pivot = LarkVector2(10, 20);
    p.Track({k});
    p.timeline->GotoFrame(0);
    EXPECT_FLOAT_EQ(p.wrapper->GetPosition().x, 110.0f);
    EXPECT_FLOAT_EQ(p.wrapper->GetPosition().y, 70.0f);
    EXPECT_FLOAT_EQ(p.inner->GetPosition().x, -10.0f);
    EXPECT_FLOAT_EQ(p.inner->GetPosition().y, -20.0f);
}

TEST(TimelineTest, SettersLandOnTheWrapperOrTheInnerClip) {
    Animated a;
    TKeyframeAttributes k0 = Key(0, Lark::kKeySpline), k10 = Key(10, Lark::kKeySpline);
    k0.scale = LarkVector2(0, 0);
    k10.scale = LarkVector2(2, 4);
    k0.rotation = 0.0f;
    k10.rotation = 1.0f;
    k0.opacity = 0.0f;
    k10.opacity = 1.0f;
    k0.textColor = Lark::Color(0, 0, 0, 255);
    k10.textColor = Lark::Color(200, 100, 0, 255);
    k10.show = false;
    a.Track({k0, k10});
    a.timeline->GotoFrame(10);
    EXPECT_FLOAT_EQ(a.wrapper->GetScale().x, 2.0f);
    EXPECT_FLOAT_EQ(a.wrapper->GetScale().y, 4.0f);
    EXPECT_FLOAT_EQ(a.wrapper->GetRotation(), 1.0f);
    EXPECT_EQ(a.wrapper->GetColor(), Lark::Color(255, 255, 255, 255));
    EXPECT_FALSE(a.wrapper->IsVisible());
    EXPECT_EQ(a.inner->GetColor(), Lark::Color(200, 100, 0, 255));
    EXPECT_FLOAT_EQ(a.inner->GetScale().x, 1.0f);
    EXPECT_TRUE(a.inner->IsVisible());
    // The spline starts at the first value.
    a.timeline->GotoFrame(0);
    EXPECT_FLOAT_EQ(a.wrapper->GetScale().x, 0.0f);
    EXPECT_EQ(a.wrapper->GetColor().alpha, 0);
    // Half way the spline of two key frames is half way too.
    a.timeline->GotoFrame(5);
    EXPECT_NEAR(a.wrapper->GetRotation(), 0.5f + 0.0f, 0.1f);
}

TEST(TimelineTest, SegmentsWriteWhatTheirEndKeyFrameDefines) {
    Animated a;
    TKeyframeAttributes k0 = Key(0), k10 = Key(10), k20 = Key(20, Lark::kKeyHold);
    k0.scale = LarkVector2(3, 3);
    k10.position = LarkVector2(10, 0);
    k20.position = LarkVector2(50, 0);
    a.Track({k0, k10, k20});
    a.timeline->GotoFrame(5);
    // The end key frame has no scale: the scale stays.
    EXPECT_FLOAT_EQ(a.wrapper->GetScale().x, 1.0f);
    // Hold at the end of the segment keeps the start value.
    a.timeline->GotoFrame(15);
    EXPECT_FLOAT_EQ(a.X(), 10.0f);
    // Before the first key frame of a track nothing is written.
    Animated late;
    TKeyframeAttributes only = Key(10);
    only.position = LarkVector2(5, 5);
    late.Track({only});
    late.timeline->GotoFrame(9);
    EXPECT_FLOAT_EQ(late.X(), 0.0f);
    late.timeline->GotoFrame(10);
    EXPECT_FLOAT_EQ(late.X(), 5.0f);
}

TEST(TimelineTest, PlayStopAndRestartReachNestedTimelines) {
    Animated outer;
    auto nestedClip = Lark::CreateClip("Nested");
    auto nested = std::make_shared<TTimeAnimation>();
    nested->SetTarget(nestedClip);
    nestedClip->SetContent(nested);
    outer.wrapper->AddChild(nestedClip);
    // "PIVOTB" is no wrapper.
    auto notWrapper = Lark::CreateClip("PIVOTB");
    auto hiddenClip = Lark::CreateClip("Hidden");
    auto hidden = std::make_shared<TTimeAnimation>();
    hidden->SetTarget(hiddenClip);
    hiddenClip->SetContent(hidden);
    notWrapper->AddChild(hiddenClip);
    outer.target->AddChild(notWrapper);

    outer.timeline->Stop();
    EXPECT_FALSE(outer.timeline->IsPlaying());
    EXPECT_FALSE(nested->IsPlaying());
    EXPECT_TRUE(hidden->IsPlaying());
    nested->StepFrames(3);
    outer.timeline->Restart();
    EXPECT_TRUE(nested->IsPlaying());
    EXPECT_EQ(nested->GetCurrentFrame(), 0);

    // Without its target a timeline ignores them.
    auto orphan = std::make_shared<TTimeAnimation>();
    orphan->StepFrames(4);
    orphan->Restart();
    EXPECT_EQ(orphan->GetCurrentFrame(), 4);

    // A copy keeps the target and its own state.
    auto copy = std::dynamic_pointer_cast<TTimeAnimation>(outer.timeline->Clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetTarget(), outer.target);
    copy->StepFrames(2);
    EXPECT_EQ(outer.timeline->GetCurrentFrame(), 0);
}

TEST(TimelineTest, NamedFrameCommands) {
    // A stop at frame 50 leaves the frame number at 51.
    Animated a;
    a.timeline->AddNamedFrame(Mark("End", 50, NamedFrameCommand::Stop));
    for (int i = 0; i < 10; ++i) a.timeline->Update(0.1f);
    EXPECT_FALSE(a.timeline->IsPlaying());
    EXPECT_EQ(a.timeline->GetCurrentFrame(), 51);

    // A plays on after a pause of 120 passes, from frame 1.
    Animated loop;
    loop.timeline->AddNamedFrame(Mark("A", 0, NamedFrameCommand::Play, "", 120));
    loop.timeline->AddNamedFrame(Mark("B", 100, NamedFrameCommand::Stop));
    loop.timeline->StepFrames(101);
    EXPECT_EQ(loop.timeline->GetCurrentFrame(), 101);
    EXPECT_FALSE(loop.timeline->IsPlaying());
    loop.timeline->StepFrames(19);
    EXPECT_EQ(loop.timeline->GetCurrentFrame(), 101);
    loop.timeline->StepFrames(1);
    EXPECT_TRUE(loop.timeline->IsPlaying());
    EXPECT_EQ(loop.timeline->GetCurrentFrame(), 1);
    // The same again, 120 passes after A ran.
    loop.timeline->StepFrames(100);
    EXPECT_FALSE(loop.timeline->IsPlaying());
    EXPECT_EQ(loop.timeline->GetCurrentFrame(), 101);
    loop.timeline->StepFrames(19);
    EXPECT_EQ(loop.timeline->GetCurrentFrame(), 101);
    loop.timeline->StepFrames(1);
    EXPECT_EQ(loop.timeline->GetCurrentFrame(), 1);

    // goto, gotoandplay and gotoandstop run the target's own command first.
    const struct {
        NamedFrameCommand command;
        bool playing;
    } gotos[] = {{NamedFrameCommand::Goto, false},
                 {NamedFrameCommand::GotoAndPlay, true},
                 {NamedFrameCommand::GotoAndStop, false}};
    for (const auto& c : gotos) {
        Animated g;
        std::vector<std::string> calls;
        g.timeline->AddNamedFrame(Mark("Jump", 3, c.command, "Target"));
        g.timeline->AddNamedFrame(Mark("Target", 30, NamedFrameCommand::Stop));
        g.timeline->SetNamedFrameCallback("Jump", [&calls] { calls.push_back("Jump"); });
        g.timeline->SetNamedFrameCallback("Target", [&calls] { calls.push_back("Target"); });
        g.timeline->StepFrames(4);
        EXPECT_EQ(g.timeline->IsPlaying(), c.playing) << static_cast<int>(c.command);
        EXPECT_EQ(g.timeline->GetCurrentFrame(), 31) << static_cast<int>(c.command);
        EXPECT_EQ(calls, (std::vector<std::string>{"Target", "Jump"}));
    }
}

TEST(TimelineTest, NamedFramePassOrderAndLookups) {
    Animated a;
    std::vector<std::string> calls;
    a.timeline->AddNamedFrame(Mark("b", 2));
    a.timeline->AddNamedFrame(Mark("a", 2));
    a.timeline->AddNamedFrame(Mark("Z", 4));
    for (const char* name : {"a", "b", "Z"})
        a.timeline->SetNamedFrameCallback(name, [&calls, name] { calls.push_back(name); });
    a.timeline->StepFrames(6);
    // One record per pass, names in byte order ("Z" before "a").
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "Z"}));
    EXPECT_TRUE(a.timeline->SetNamedFrameCallback("Z", nullptr));

    Animated n;
    n.timeline->AddNamedFrame(Mark("Idle", 10));
    n.timeline->AddNamedFrame(Mark("Idle", 40));
    n.timeline->AddNamedFrame(Mark("One", 7));
    const struct {
        int from, index, to;
    } nexts[] = {{5, 0, 10}, {10, 1, 40}, {40, 0, 10}};
    for (const auto& c : nexts) {
        n.timeline->GotoFrame(c.from);
        EXPECT_EQ(n.timeline->GetNextNamedFrameIndex("Idle"), c.index) << c.from;
        EXPECT_EQ(n.timeline->GetCurrentFrame(), c.to) << c.from;
    }
    n.timeline->GotoFrame(20);
    EXPECT_EQ(n.timeline->GetNextNamedFrameIndex("One"), 0);
    EXPECT_EQ(n.timeline->GetCurrentFrame(), 7);
    EXPECT_EQ(n.timeline->GetNamedFrameCount("Idle"), 2);
    EXPECT_EQ(n.timeline->GetNamedFrameTime("Idle", 1), 40);
    EXPECT_EQ(n.timeline->GetNamedFrameTime("Idle", 2), -1);
    EXPECT_EQ(n.timeline->GetNamedFrameCount("None"), -1);
    EXPECT_EQ(n.timeline->GetNamedFrameTime("None", 0), -1);
    EXPECT_EQ(n.timeline->GetNextNamedFrameIndex("None"), -1);
    EXPECT_EQ(n.timeline->GetCurrentFrame(), 7);
    EXPECT_FALSE(n.timeline->SetNamedFrameCallback("None", [] {}));
}

TEST(TimelineTest, RepeatsJumpToAndGotoCycles) {
    // Random pauses lie between delay / 2 and delay / 2 + delay - 1 passes.
    LarkSrand(7);
    Animated r;
    r.timeline->AddNamedFrame(Mark("Idle", 0, NamedFrameCommand::Stop, "", 120, true));
    auto counter = [&r] { return r.timeline->GetNamedFrames().at("Idle")[0].counter; };
    r.timeline->StepFrames(1);
    // Each time the record fires its counter is armed with the next pause.
    int low = counter(), high = counter(), fires = 0;
    for (int i = 0; i < 10000 && fires < 40; ++i) {
        const int before = counter();
        r.timeline->StepFrames(1);
        if (counter() != before - 1) {
            ++fires;
            low = std::min(low, counter());
            high = std::max(high, counter());
        }
    }
    EXPECT_EQ(fires, 40);
    EXPECT_EQ(r.timeline->GetCurrentFrame(), 0);
    EXPECT_GE(low, 60);
    EXPECT_LE(high, 179);
    EXPECT_LT(low, high);

    // The jump-to name moves the timeline while it is loaded.
    auto jumping = std::make_shared<TTimeAnimation>();
    auto clip = Lark::CreateClip("Anim");
    jumping->SetTarget(clip);
    jumping->SetJumpToName("Rest");
    jumping->AddNamedFrame(Mark("Rest", 25, NamedFrameCommand::Stop));
    EXPECT_EQ(jumping->GetCurrentFrame(), 25);
    EXPECT_FALSE(jumping->IsPlaying());

    // A goto that leads back to itself is cut off with a report.
    std::vector<std::string> problems;
    auto old = Lark::SetDataProblemHook([&problems](const std::string& m) { problems.push_back(m); });
    Animated cycle;
    cycle.timeline->AddNamedFrame(Mark("Loop", 0, NamedFrameCommand::Goto, "Loop"));
    cycle.timeline->StepFrames(1);
    Lark::SetDataProblemHook(old);
    EXPECT_FALSE(problems.empty());
}
