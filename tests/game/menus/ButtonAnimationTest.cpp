// Button clip animations on a fixture timeline: labels with and without
// their End frames, chains, transitions and the one waiting callback of a
// frame.

#include "framework/scene/TimeAnimation.h"
#include "game/menus/ButtonAnimation.h"
#include "game/menus/MenuTestSupport.h"

namespace {

using menutest::MenuFixture;
using menutest::RecordingScreen;

// The labels differ on purpose. Normal and Focus stop on their End frames, KillNormal and
// InitFocus have End frames without a command, and Press has no End frame at all. The tests rely
// on these frame numbers.
constexpr const char* kTimeline =
    "<Animation name='Anim'>"
    "<clip name='PIVOT_Go'><clip name='Go'/></clip>"
    "<Timelines><Timeline Id='Go'>"
    "<KeyFrame><Time value='0'/><Scale x='1' y='1'/></KeyFrame>"
    "<KeyFrame><Time value='100'/><Scale x='1' y='1'/></KeyFrame>"
    "</Timeline><NamedFrames>"
    "<NamedFrame Name='Normal' Time='0' Command='play'/><NamedFrame Name='NormalEnd' Time='2' Command='stop'/>"
    "<NamedFrame Name='KillNormal' Time='10' Command='play'/><NamedFrame Name='KillNormalEnd' Time='12'/>"
    "<NamedFrame Name='InitFocus' Time='20' Command='play'/><NamedFrame Name='InitFocusEnd' Time='22'/>"
    "<NamedFrame Name='Focus' Time='30' Command='play'/><NamedFrame Name='FocusEnd' Time='32' Command='stop'/>"
    "<NamedFrame Name='Press' Time='40' Command='play'/>"
    "</NamedFrames></Timelines></Animation>"
    "<clip name='Bare'/>";

class ButtonAnimationTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        screen = Open<RecordingScreen>(Scene(kTimeline, "<struct name='GoButton' clip='Anim.PIVOT_Go.Go'/>"
                                                        "<struct name='BareButton' clip='Bare'/>"));
        go = screen->GetButton("GoButton");
        timeline = GetButtonTimeline(go);
    }
    // Each update passes exactly one frame length, so n is the number of timeline frames to
    // advance.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) screen->GetScene()->Update(Lark::TTimeAnimation::kFrameLength);
    }
    std::shared_ptr<RecordingScreen> screen;
    TMenuBase::ButtonPtr go;
    std::shared_ptr<Lark::TTimeAnimation> timeline;
};

TEST_F(ButtonAnimationTest, TimelineLiesAboveThePivot) {
    ASSERT_NE(timeline, nullptr);
    // The button's own clip is the inner Go; its timeline is found further up, on Anim, above the
    // PIVOT_Go wrapper.
    EXPECT_EQ(timeline, screen->GetScene()->GetClipContentCast<Lark::TTimeAnimation>("_root.Anim"));
    EXPECT_EQ(GetButtonAnimationState(go), "Normal");
    // No wrapper: no timeline, no state, no completion.
    TMenuBase::ButtonPtr bare = screen->GetButton("BareButton");
    EXPECT_EQ(GetButtonTimeline(bare), nullptr);
    screen->ButtonEnter(bare->id);
    bool done = false;
    // With no timeline the callback is dropped, not run. That differs from a label without an End
    // frame, whose callback runs at once.
    PlayButtonAnimation(bare, "Focus", [&] { done = true; });
    EXPECT_FALSE(done);
    EXPECT_EQ(GetButtonAnimationState(bare), "");
}

TEST_F(ButtonAnimationTest, EnteringChainsKillInitAndState) {
    // Five frames are more than enough to reach the stop at frame 2.
    Frames(5);
    EXPECT_FALSE(timeline->IsPlaying());
    screen->ButtonEnter(go->id);
    // Entering plays KillNormal first, so the frame jumps to 10 immediately while the state still
    // reads Normal.
    EXPECT_EQ(GetButtonAnimationState(go), "Normal");
    EXPECT_EQ(timeline->GetCurrentFrame(), 10);
    // Three frames take the timeline past KillNormalEnd at 12, and the chain jumps to InitFocus at
    // 20. The state already reads Focus during this middle part, before the Focus label itself is
    // played.
    Frames(3);
    EXPECT_EQ(GetButtonAnimationState(go), "Focus");
    EXPECT_GE(timeline->GetCurrentFrame(), 20);
    EXPECT_LE(timeline->GetCurrentFrame(), 22);
    Frames(10);
    EXPECT_EQ(GetButtonAnimationState(go), "Focus");
    // Stopped on its End frame (or the step after it).
    const int held = timeline->GetCurrentFrame();
    EXPECT_GE(held, 32);
    EXPECT_LE(held, 33);
    EXPECT_FALSE(timeline->IsPlaying());
    // Pressing: no KillFocus, no InitPress, no PressEnd: straight on.
    screen->ButtonDown(go->id, 0, 1);
    EXPECT_EQ(GetButtonAnimationState(go), "Press");
    // Only the state changes. KillNormal jumped to its frame at once, but Press, lacking an End
    // frame, leaves the timeline where it stood.
    EXPECT_EQ(timeline->GetCurrentFrame(), held);
}

TEST_F(ButtonAnimationTest, LabelsWithoutEndPassAndLaterRequestsReplace) {
    std::vector<std::string> done;
    PlayButtonAnimation(go, "Press", [&] { done.push_back("press"); });
    // No frame has passed: with no PressEnd to wait for, the callback ran inside the call.
    EXPECT_EQ(done, std::vector<std::string>{"press"});
    PlayButtonAnimation(go, "Init", nullptr);
    EXPECT_EQ(GetButtonAnimationState(go), "");

    PlayButtonAnimation(go, "Focus", [&] { done.push_back("first"); });
    // A frame holds one waiting callback. The second request replaces the first on FocusEnd, so
    // "first" is never logged.
    PlayButtonAnimation(go, "Focus", [&] { done.push_back("second"); });
    Frames(5);
    EXPECT_EQ(done, (std::vector<std::string>{"press", "second"}));
    // The callback went with its frame.
    PlayButtonAnimation(go, "Focus", nullptr);
    Frames(5);
    EXPECT_EQ(done.size(), 2u);

    // The chain passes over Missing, which is no label on the timeline, and goes on to Focus; the
    // callback belongs to the end of the last part. Thirty frames leave ample room for the two
    // short ranges.
    PlayButtonAnimationTriple(go, "KillNormal", "Missing", "Focus", [&] { done.push_back("chain"); });
    Frames(30);
    EXPECT_EQ(done.back(), "chain");
    EXPECT_EQ(GetButtonAnimationState(go), "Focus");
}

}  // namespace
