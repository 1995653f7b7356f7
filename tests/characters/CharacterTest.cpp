/*
 * Exercises a character over small headless scenes written as XML: the choice of animation clip,
 * one-shot actions, tinting, walking on a node graph and hit tests. The animation tests compare
 * the one string Shown builds from the visible clips with the stored state, since the two may
 * differ. The walking tests start from Walk, which stands the character on node A in state Idle,
 * and then drive it by hand with Update, so the seconds passed fix how far it gets. The hit tests
 * share pictures defined in the fixture, one of them half transparent, to tell pixel tests from
 * rectangle tests.
 */
#include "game/characters/Character.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "characters/CharacterTestSupport.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/scene/ImageExRenderable.h"
#include "scene/SceneTestSupport.h"

namespace {

using chartest::CharacterClip;
using chartest::LevelScene;
using chartest::Node;
using Lark::ClipPtr;

TEST(CharacterTest, DirectionFromVector) {
    TCharacter character;
    struct Case {
        float x, y;
        int direction;
    };
    const Case cases[] = {
        {0.0f, 0.0f, kDirRight},        // the zero vector
        {5.0f, 0.0f, kDirRight},        {-5.0f, 0.0f, kDirLeft},
        {-3.0f, -1.0f, kDirUpLeft},     // slope 0.33
        {-10.0f, 1.0f, kDirLeft},       // slope 0.1 is not above the threshold
        {1000.0f, 191.0f, kDirRight},   // just below 0.1919
        {1000.0f, 193.0f, kDirDownRight}, {1000.0f, -193.0f, kDirUpRight},
        {-1000.0f, 193.0f, kDirDownLeft},
        {0.0f, 5.0f, kDirDownRight},    // straight down is never Down alone
        {0.0f, -5.0f, kDirUpRight},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(character.DirectionFromVector({c.x, c.y}), c.direction) << c.x << ", " << c.y;
    }
}

// Numbers without a name, below the range as well as past it, must give an empty string. For
// directions that includes 0 and 3, which the lookup test below uses to reach the bare clip name.
TEST(CharacterTest, NamesOfStatesAndDirections) {
    EXPECT_EQ(AnimationStateName(kAnimNone), "None");
    EXPECT_EQ(AnimationStateName(kAnimWheelchair), "Wheelchair");
    EXPECT_EQ(AnimationStateName(kAnimBad), "Bad");
    EXPECT_EQ(AnimationStateName(19), "");
    EXPECT_EQ(AnimationStateName(-1), "");
    EXPECT_EQ(DirectionName(kDirDownLeft), "DownLeft");
    EXPECT_EQ(DirectionName(3), "");
    EXPECT_EQ(DirectionName(0), "");
}

// The clip that shows, "" when none.
std::string Shown(const TCharacter& character) {
    // The names of all visible clips are joined with "+", so two clips left showing at once give a
    // string such as "AnimIdle+AnimWalk" that no expected single name can match.
    std::string shown;
    for (const auto& [name, clip] : character.GetAnimations()) {
        if (clip->IsVisible()) shown += (shown.empty() ? "" : "+") + name;
    }
    return shown;
}

// The name is built from state and direction and tried from the most exact form to the barest: the
// whole diagonal, its horizontal half, its vertical half, then the state alone. With AnimWalkUp
// and AnimWalk, UpRight looks for AnimWalkUpRight and AnimWalkRight in vain and settles on
// AnimWalkUp, while plain Right never tries Up and gets AnimWalk.
TEST(CharacterTest, AnimationLookupOrder) {
    struct Case {
        std::vector<std::string> clips;
        int state, direction;
        std::string shown;
    };
    const Case cases[] = {
        {{"AnimWalkDownRight", "AnimWalkRight", "AnimWalkDown", "AnimWalk"}, kAnimWalk, kDirDownRight,
         "AnimWalkDownRight"},
        {{"AnimWalkRight", "AnimWalkDown", "AnimWalk"}, kAnimWalk, kDirDownRight, "AnimWalkRight"},
        {{"AnimWalkDown", "AnimWalk"}, kAnimWalk, kDirDownRight, "AnimWalkDown"},
        {{"AnimWalkUp", "AnimWalk"}, kAnimWalk, kDirUpRight, "AnimWalkUp"},
        {{"AnimWalkUp", "AnimWalk"}, kAnimWalk, kDirRight, "AnimWalk"},  // vertical only for a diagonal
        {{"AnimWalkUp", "AnimWalk"}, kAnimWalk, kDirUp, "AnimWalkUp"},
        {{"AnimWalkRight", "AnimWalk"}, kAnimWalk, 0, "AnimWalk"},       // unnamed direction: bare name
        {{"AnimWalkRight", "AnimWalk"}, kAnimWalk, 3, "AnimWalk"},
        {{"AnimIdle"}, kAnimWalk, kDirRight, ""},
    };
    for (const Case& c : cases) {
        // Health and Ani are decoys: neither name starts with the full "Anim", so they must not be
        // collected as animations. The size check below counts just the clips of the case.
        std::string children = "<clip name='Health'/><clip name='Ani'/>";
        for (const std::string& name : c.clips) children += "<clip name='" + name + "'/>";
        chartest::Level world(LevelScene(CharacterClip("Walker", children), "", ""));
        auto walker = world.MakeCharacter("Walker");
        ASSERT_NE(walker, nullptr);
        EXPECT_EQ(walker->GetAnimations().size(), c.clips.size());
        // The last argument is the fallback state. None means there is no second try, so the
        // result shows the name lookup alone.
        walker->SetAnimation(c.state, c.direction, kAnimNone);
        EXPECT_EQ(Shown(*walker), c.shown) << c.clips.front() << " state " << c.state << " dir " << c.direction;
        // The state is stored even when no clip was found, as in the last case, where only
        // AnimIdle exists and Walk is asked for.
        EXPECT_EQ(walker->GetAnimationState(), c.state);
        // Children that are not animations are left alone.
        EXPECT_TRUE(world.Clip("Characters.Walker.Health")->IsVisible());
    }
}

// Counts the calls of the change hook, so the test can tell a replayed animation from a real
// change of state or direction.
struct Counting : TCharacter {
    void OnAnimationChanged() override { ++changes; }
    int changes = 0;
};

TEST(CharacterTest, StateAndDirectionChangesAndFallback) {
    chartest::Level world(LevelScene(
        CharacterClip("Walker", "<clip name='AnimIdle'/><clip name='AnimWalkLeft'/><clip name='AnimWalkRight'/>"), "",
        ""));
    auto walker = std::make_shared<Counting>();
    // The character gets a shared pointer to itself, which it hands out again through GetSelf. The
    // first count of 1 below also shows that Init did not call the change hook.
    ASSERT_TRUE(walker->Init(walker, world.level, world.Clip("Characters.Walker"), nullptr));
    // Init shows no animation of its own and stores None, right.
    EXPECT_EQ(walker->GetAnimationState(), kAnimNone);
    EXPECT_EQ(walker->GetDirection(), kDirRight);

    walker->SetAnimation(kAnimWalk, kDirLeft, kAnimNone);
    EXPECT_EQ(Shown(*walker), "AnimWalkLeft");
    // The previous pair is what was stored before the call, here the values left by Init.
    EXPECT_EQ(walker->GetPreviousAnimationState(), kAnimNone);
    EXPECT_EQ(walker->GetPreviousDirection(), kDirRight);
    EXPECT_EQ(walker->changes, 1);
    walker->SetDirection(kDirLeft);  // replayed, no change
    EXPECT_EQ(walker->changes, 1);
    walker->SetDirection(kDirRight);
    EXPECT_EQ(Shown(*walker), "AnimWalkRight");
    EXPECT_EQ(walker->changes, 2);

    // No Deny clip: the fallback shows while the stored state is Deny.
    walker->SetAnimationState(kAnimDeny, kAnimIdle);
    EXPECT_EQ(walker->GetAnimationState(), kAnimDeny);
    EXPECT_EQ(Shown(*walker), "AnimIdle");
    // Without a fallback nothing shows, and the state is still kept.
    walker->SetAnimationState(kAnimJoy, kAnimNone);
    EXPECT_EQ(walker->GetAnimationState(), kAnimJoy);
    // The previous state is Deny, the one that was stored, and not Idle, whose clip was showing as
    // its fallback.
    EXPECT_EQ(walker->GetPreviousAnimationState(), kAnimDeny);
    EXPECT_EQ(Shown(*walker), "");
    EXPECT_EQ(walker->GetAnimationClip(), nullptr);
    // Playing None hides everything and reports success; the state stays.
    walker->SetAnimationState(kAnimIdle, kAnimNone);
    EXPECT_TRUE(walker->PlayAnimation(kAnimNone, kDirRight));
    EXPECT_EQ(Shown(*walker), "");
    EXPECT_EQ(walker->GetAnimationState(), kAnimIdle);
}

// Init refuses a missing clip or a missing self pointer but accepts a missing configuration row. A
// refused call does no lasting harm: the same object is initialised successfully afterwards.
TEST(CharacterTest, InitNeedsSelfAndClip) {
    chartest::Level world(LevelScene(CharacterClip("Walker", ""), "", ""));
    auto walker = std::make_shared<TCharacter>();
    EXPECT_FALSE(walker->Init(walker, world.level, nullptr, nullptr));
    EXPECT_FALSE(walker->Init(nullptr, world.level, world.Clip("Characters.Walker"), nullptr));
    EXPECT_TRUE(walker->Init(walker, world.level, world.Clip("Characters.Walker"), nullptr));
    EXPECT_EQ(walker->GetSelf(), walker);
    EXPECT_EQ(walker->GetGame(), world.level);
}

// PlayAction takes the state to enter when the current animation ends and a callback to run then.
// The steps below cover the ways it can end: at once, through a newer action, through the
// animation itself and through FinishAction.
TEST(CharacterTest, ActionsFinishInOrder) {
    scenetest::Resources resources;
    resources.Define("ONCE", scenetest::MakeImage(32, 16), 2, 2, 1, 10);
    scenetest::Drawing drawing;
    chartest::Level world(LevelScene(CharacterClip("Walker", "<clip name='AnimIdle'/><clip name='AnimDeny'/>"), "", ""));
    auto walker = world.MakeCharacter("Walker");
    ASSERT_NE(walker, nullptr);
    std::vector<std::string> log;
    // A clip without an image animation ends at once.
    walker->SetAnimationState(kAnimDeny, kAnimIdle);
    // The callback runs inside this call, so the log is already filled on the next line.
    walker->PlayAction(kAnimIdle, [&] { log.push_back("first"); });
    EXPECT_EQ(log, std::vector<std::string>{"first"});
    EXPECT_EQ(walker->GetAnimationState(), kAnimIdle);

    // An animated clip ends with its animation; a new action finishes the
    // pending one first.
    ClipPtr deny = world.Clip("Characters.Walker.AnimDeny");
    auto strip = std::make_shared<Lark::TImageExRenderable>("ONCE");
    deny->SetContent(strip);
    strip->SetStartCell(0);
    walker->SetAnimationState(kAnimDeny, kAnimIdle);
    walker->PlayAction(kAnimIdle, [&] { log.push_back("second"); });
    EXPECT_EQ(log.size(), 1u);
    // Starting the third action runs the callback of the second but does not enter the second's
    // Idle. The state is still Deny, so the running animation now belongs to the third action.
    walker->PlayAction(kAnimJoy, [&] { log.push_back("third"); });
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(walker->GetAnimationState(), kAnimDeny);
    // The log is checked after both the update and the drawing have run. Joy is then stored
    // although the character has no clip for it.
    world.Clip("Characters")->UpdateTree(0.45f);
    world.Clip("Characters")->Draw(&drawing.g);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(walker->GetAnimationState(), kAnimJoy);

    // FinishAction(0) runs a pending callback and keeps the state.
    walker->SetAnimationState(kAnimDeny, kAnimIdle);
    walker->PlayAction(kAnimNone, [&] { log.push_back("fourth"); });
    // Both the action and this call name None as the state to follow, so Deny remains after the
    // callback has run.
    walker->FinishAction(kAnimNone);
    EXPECT_EQ(log.back(), "fourth");
    EXPECT_EQ(walker->GetAnimationState(), kAnimDeny);
}

// The picture is attached after the character was made, and SetColor must still reach it. Colour 2
// becomes a fixed green, and 9 gives opaque white, so the green of the earlier call does not
// linger.
TEST(CharacterTest, ColourTintsThePictures) {
    scenetest::Resources resources;
    resources.Define("PICTURE", scenetest::MakeImage(8, 8));
    chartest::Level world(LevelScene(CharacterClip("Walker", "<clip name='AnimIdle'/>"), "", ""));
    auto walker = world.MakeCharacter("Walker");
    ClipPtr idle = world.Clip("Characters.Walker.AnimIdle");
    auto picture = std::make_shared<Lark::TImageExRenderable>("PICTURE");
    idle->SetContent(picture);
    walker->SetColor(2);
    EXPECT_EQ(walker->GetColor(), 2);
    EXPECT_EQ(picture->GetParentColor(), Lark::Color(25, 180, 0, 255));
    walker->SetColor(9);
    EXPECT_EQ(picture->GetParentColor(), Lark::Color(255, 255, 255, 255));
}

// ------------------------------------------------------------------ walking

// A (0,0) - B (100,0) - C (100,100), and D off the graph.
std::string WalkScene(const std::string& speed = "Speed='600'") {
    // Linked nodes name each other as neighbours, because one test walks from C back to A. D names
    // none and is named by none, which makes it the unreachable target.
    const std::string nodes = Node("A", 0, 0, "B") + Node("B", 100, 0, "A,C") + Node("C", 100, 100, "B") +
                              Node("D", 500, 500, "");
    return LevelScene(CharacterClip("Walker", "<clip name='AnimIdle'/><clip name='AnimWalk'/>"), nodes,
                      "<struct name='CharacterWalkerCfg' " + speed + "/>");
}

// A level and a character ready to walk. The speed is the attribute text pasted into the
// configuration row, so an empty string gives a row without a speed. The level is declared before
// the character, so it is built first and destroyed last.
struct Walk {
    explicit Walk(const std::string& speed = "Speed='600'") : world(WalkScene(speed)) {
        walker = world.MakeCharacter("Walker", "Walker");
        walker->PlaceAtNode(world.NodeNamed("A"));
        // A standing character in state None is not held on its node, so the walks begin from
        // Idle.
        walker->SetAnimationState(kAnimIdle, kAnimNone);
    }
    Lark::LarkVector2 Position() const { return walker->GetClip()->GetWorldPosition(); }
    chartest::Level world;
    std::shared_ptr<TCharacter> walker;
};

TEST(CharacterWalkTest, OneSegmentPerFrameExactArrivalAndCallbackNextFrame) {
    Walk w;
    int arrived = 0;
    ASSERT_TRUE(w.walker->WalkTo(w.world.NodeNamed("B"), [&] { ++arrived; }));
    EXPECT_TRUE(w.walker->IsWalking());
    // The current node is the one being approached: it is already B while the character still
    // stands on A.
    EXPECT_EQ(w.walker->GetCurrentNode(), w.world.NodeNamed("B"));
    EXPECT_FLOAT_EQ(w.Position().x, 0.0f);  // nothing moves before the update

    w.walker->Update(0.05f);  // 600 px/s: 30 px
    EXPECT_NEAR(w.Position().x, 30.0f, 1e-3);
    EXPECT_EQ(w.walker->GetAnimationState(), kAnimWalk);
    EXPECT_EQ(w.walker->GetDirection(), kDirRight);
    w.walker->Update(1.0f);  // far past B: stops exactly on it
    EXPECT_FLOAT_EQ(w.Position().x, 100.0f);
    EXPECT_FLOAT_EQ(w.Position().y, 0.0f);
    EXPECT_TRUE(w.walker->IsWalking());
    EXPECT_EQ(arrived, 0);
    // Reaching B and ending the walk are separate updates. This one is far too short to move
    // anything visibly, yet it ends the walk, runs the callback and returns to Idle.
    w.walker->Update(0.0001f);
    EXPECT_FALSE(w.walker->IsWalking());
    EXPECT_EQ(arrived, 1);
    EXPECT_EQ(w.walker->GetAnimationState(), kAnimIdle);
    EXPECT_EQ(w.walker->GetCurrentNode(), w.world.NodeNamed("B"));
}

// At 600 px/s ten seconds would cover 6000 px, far more than the 200 px of the whole path, but the
// surplus is dropped at each node. Three updates are therefore needed: to B, to C, and one to end
// the walk.
TEST(CharacterWalkTest, LongFrameAdvancesOneSegment) {
    Walk w;
    int arrived = 0;
    ASSERT_TRUE(w.walker->WalkTo(w.world.NodeNamed("C"), [&] { ++arrived; }));
    w.walker->Update(10.0f);
    EXPECT_FLOAT_EQ(w.Position().x, 100.0f);
    EXPECT_FLOAT_EQ(w.Position().y, 0.0f);
    w.walker->Update(10.0f);
    EXPECT_FLOAT_EQ(w.Position().y, 100.0f);
    // The way from B to C is straight down, and such a vector counts as DownRight.
    EXPECT_EQ(w.walker->GetDirection(), kDirDownRight);
    w.walker->Update(10.0f);
    EXPECT_EQ(arrived, 1);
}

TEST(CharacterWalkTest, SpeedFromTheRowAtLeastOnePixelPerSecond) {
    // The distance is the speed times the seconds, with the speed raised to at least 1: the
    // default gives 280 * 0.1 = 28 px, and -50 gives 1 * 2 = 2 px.
    struct Case {
        std::string speed;
        float seconds;
        float expected;
    };
    const Case cases[] = {
        {"", 0.1f, 28.0f},             // no "Speed": 280 px/s
        {"Speed='0'", 2.0f, 2.0f},     // never slower than 1 px/s
        {"Speed='-50'", 2.0f, 2.0f},
        {"Speed='120'", 0.5f, 60.0f},
    };
    for (const Case& c : cases) {
        Walk w(c.speed);
        ASSERT_TRUE(w.walker->WalkTo(w.world.NodeNamed("B"), {}));
        w.walker->Update(c.seconds);
        EXPECT_NEAR(w.Position().x, c.expected, 1e-3) << c.speed;
    }
    // A character without a row walks at 1 px/s.
    Walk w;
    // This second character moves the same clip as the one in the fixture, which is not updated
    // here and so does not interfere. Its stored speed stays 0; the floor of 1 px/s applies to the
    // walking, hence 3 px in 3 seconds.
    auto bare = w.world.MakeCharacter("Walker");
    bare->PlaceAtNode(w.world.NodeNamed("A"));
    bare->SetAnimationState(kAnimIdle, kAnimNone);
    EXPECT_FLOAT_EQ(bare->GetSpeed(), 0.0f);
    ASSERT_TRUE(bare->WalkTo(w.world.NodeNamed("B"), {}));
    bare->Update(3.0f);
    EXPECT_NEAR(bare->GetClip()->GetWorldPosition().x, 3.0f, 1e-3);
}

TEST(CharacterWalkTest, NodeCallbackStopsTheWalk) {
    Walk w;
    std::vector<std::string> seen;
    // The callback is called on reaching a node, with the node left, the node reached and the one
    // that would follow. Returning false ends the walk there.
    w.walker->SetNodeCallback([&](std::shared_ptr<TCharacter> who, TCharacter::NodePtr from, TCharacter::NodePtr to,
                                  TCharacter::NodePtr next) {
        EXPECT_EQ(who, w.walker);
        seen.push_back(from->name + ">" + to->name + ">" + (next ? next->name : "-"));
        return false;
    });
    int arrived = 0;
    ASSERT_TRUE(w.walker->WalkTo(w.world.NodeNamed("C"), [&] { ++arrived; }));
    w.walker->Update(1.0f);
    EXPECT_EQ(seen, std::vector<std::string>{"A>B>C"});
    // The stop runs the arrival callback although C was never reached, and does so in the same
    // update, whereas a normal arrival waits for the next one.
    EXPECT_EQ(arrived, 1);
    EXPECT_FALSE(w.walker->IsWalking());
    EXPECT_EQ(w.walker->GetCurrentNode(), w.world.NodeNamed("B"));
    EXPECT_EQ(w.walker->GetAnimationState(), kAnimIdle);
    EXPECT_FLOAT_EQ(w.Position().x, 100.0f);
}

TEST(CharacterWalkTest, WalkToTheCurrentNodeAndUnreachableTargets) {
    Walk w;
    int here = 0;
    // The character already stands on the target, so the request succeeds and the callback runs
    // inside the call without a walk.
    EXPECT_TRUE(w.walker->WalkTo(w.world.NodeNamed("A"), [&] { ++here; }));
    EXPECT_EQ(here, 1);
    EXPECT_FALSE(w.walker->IsWalking());

    // Unreachable, and an empty target: ignored, the callback dropped.
    int never = 0;
    EXPECT_FALSE(w.walker->WalkTo(w.world.NodeNamed("D"), [&] { ++never; }));
    EXPECT_FALSE(w.walker->WalkTo(nullptr, [&] { ++never; }));
    EXPECT_FALSE(w.walker->IsWalking());

    // While walking: the old walk goes on without its callback.
    int first = 0;
    ASSERT_TRUE(w.walker->WalkTo(w.world.NodeNamed("C"), [&] { ++first; }));
    w.walker->Update(0.05f);
    EXPECT_FALSE(w.walker->WalkTo(w.world.NodeNamed("D"), [&] { ++never; }));
    EXPECT_TRUE(w.walker->IsWalking());
    // Three updates would do: one to B, one to C and one to end the walk. The refused request to D
    // has removed the first callback, so the walk ends silently.
    for (int i = 0; i < 5; ++i) w.walker->Update(1.0f);
    EXPECT_FALSE(w.walker->IsWalking());
    EXPECT_EQ(w.walker->GetCurrentNode(), w.world.NodeNamed("C"));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(never, 0);

    // Walking to the node being approached runs the new callback at once.
    ASSERT_TRUE(w.walker->WalkTo(w.world.NodeNamed("A"), {}));
    // The way back from C to A leads through B. After 6 of the first 100 px, B is already the
    // current node.
    w.walker->Update(0.01f);
    int atOnce = 0;
    EXPECT_TRUE(w.walker->WalkTo(w.world.NodeNamed("B"), [&] { ++atOnce; }));
    EXPECT_EQ(atOnce, 1);
    EXPECT_TRUE(w.walker->IsWalking());
}

TEST(CharacterWalkTest, HoldStopAndPlace) {
    Walk w;
    int arrived = 0;
    ASSERT_TRUE(w.walker->WalkTo(w.world.NodeNamed("B"), [&] { ++arrived; }));
    w.walker->Update(0.05f);
    w.walker->Hold();
    EXPECT_EQ(w.walker->GetAnimationState(), kAnimIdle);
    w.walker->Update(1.0f);
    EXPECT_NEAR(w.Position().x, 30.0f, 1e-3);
    w.walker->ReleaseHold();
    // The held second is not made up afterwards: the character goes on from 30 px and covers
    // another 600 * 0.05 = 30.
    w.walker->Update(0.05f);
    EXPECT_NEAR(w.Position().x, 60.0f, 1e-3);
    EXPECT_EQ(w.walker->GetAnimationState(), kAnimWalk);

    // Stopping drops the callback and the current node: the update does
    // nothing until the character is put on a node again.
    w.walker->StopWalking();
    EXPECT_FALSE(w.walker->IsWalking());
    EXPECT_EQ(w.walker->GetCurrentNode(), nullptr);
    w.walker->Update(1.0f);
    EXPECT_NEAR(w.Position().x, 60.0f, 1e-3);
    EXPECT_EQ(arrived, 0);

    // Placing ends a walk with its callback.
    w.walker->PlaceAtNode(w.world.NodeNamed("A"));
    ASSERT_TRUE(w.walker->WalkTo(w.world.NodeNamed("C"), [&] { ++arrived; }));
    // Unlike StopWalking, PlaceAt runs the pending callback although the target was not reached.
    // Like it, it leaves the character without a current node.
    w.walker->PlaceAt(7.0f, 9.0f);
    EXPECT_EQ(arrived, 1);
    EXPECT_EQ(w.walker->GetCurrentNode(), nullptr);
    EXPECT_FLOAT_EQ(w.Position().x, 7.0f);
    w.walker->PlaceAtNode(w.world.NodeNamed("C"));
    EXPECT_FLOAT_EQ(w.Position().y, 100.0f);
    // A standing character is kept on its node; in state None it is not.
    w.walker->GetClip()->SetWorldPosition(1.0f, 1.0f);
    w.walker->Update(0.01f);
    EXPECT_FLOAT_EQ(w.Position().x, 100.0f);
    w.walker->SetAnimationState(kAnimNone, kAnimNone);
    w.walker->GetClip()->SetWorldPosition(1.0f, 1.0f);
    w.walker->Update(0.01f);
    EXPECT_FLOAT_EQ(w.Position().x, 1.0f);
}

// ------------------------------------------------------------------ hit map

class HitMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 20 x 40, only the left half opaque.
        auto image = std::make_shared<Lark::HeadlessImage>();
        // The top byte of a pixel is its alpha: the picture starts fully transparent and columns 0
        // to 9 of each row are then made opaque.
        std::vector<uint32_t> pixels(20 * 40, 0x00FFFFFFu);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 10; ++x) pixels[static_cast<size_t>(y) * 20 + x] = 0xFF000000u;
        }
        ASSERT_TRUE(image->CreateFromPixels(20, 40, pixels.data()));
        resources.Define("BODY", image);
        resources.Define("HAT", scenetest::MakeImage(6, 4));
    }
    // A fixture member outlives the locals of the test body, so the pictures remain defined for as
    // long as the levels that show them.
    scenetest::Resources resources;
};

TEST_F(HitMapTest, PictureCentredOnTheOffsetAndStandingOnIt) {
    chartest::Level world(LevelScene(
        CharacterClip("Walker", "<clip name='AnimIdle' transx='5' transy='2'/><clip name='Empty'/>",
                      "transx='100' transy='200'"),
        "", ""));
    auto walker = world.MakeCharacter("Walker");
    ClipPtr body = world.Clip("Characters.Walker.AnimIdle");
    body->SetContent(std::make_shared<Lark::TImageExRenderable>("BODY"));
    // A clip without a picture yields no part, so the call fails and no hit map is left behind.
    EXPECT_FALSE(walker->CreateHitMap(world.Clip("Characters.Walker.Empty")));
    EXPECT_FALSE(walker->HasHitMap());
    ASSERT_TRUE(walker->CreateHitMap(body));
    EXPECT_FLOAT_EQ(walker->GetHitWidth(), 20.0f);
    EXPECT_FLOAT_EQ(walker->GetHitHeight(), 40.0f);
    const auto& part = *walker->GetHitMap().front();
    EXPECT_FLOAT_EQ(part.offsetX, 5.0f);
    EXPECT_FLOAT_EQ(part.offsetY, 2.0f);

    // The picture spans x 95..115 and y 162..202 on screen; its left half
    // is opaque.
    EXPECT_TRUE(walker->HitTest(100, 190));
    EXPECT_TRUE(walker->HitTest(95, 162));
    EXPECT_FALSE(walker->HitTest(110, 190));   // transparent half
    EXPECT_FALSE(walker->HitTest(100, 202));   // below the feet
    EXPECT_FALSE(walker->HitTest(94, 190));
    // Local coordinates are relative to the character's own position, so (0, 0) is (100, 200) on
    // screen. That is column 5, row 38 of the picture and hence opaque.
    EXPECT_TRUE(walker->HitTestLocal(0, 0));

    // Rectangles: left and top edges hit, right and bottom edges miss.
    walker->SetRectHitTest(true);
    EXPECT_EQ(walker->GetHitMap().front()->mask, nullptr);
    EXPECT_TRUE(walker->HitTest(110, 190));
    EXPECT_TRUE(walker->HitTest(95, 162));
    EXPECT_FALSE(walker->HitTest(115, 190));
    EXPECT_FALSE(walker->HitTest(100, 202));
    // Back to pixels: masks made again; a part without a picture goes.
    walker->SetRectHitTest(false);
    EXPECT_NE(walker->GetHitMap().front()->mask, nullptr);
    EXPECT_FALSE(walker->HitTest(110, 190));
    body->SetContent(nullptr);
    // Going to rectangles and back makes the masks again from what the clip shows now. It shows
    // nothing, so the single part is removed and the width falls back to 0.
    walker->SetRectHitTest(true);
    walker->SetRectHitTest(false);
    EXPECT_FALSE(walker->HasHitMap());
    EXPECT_FLOAT_EQ(walker->GetHitWidth(), 0.0f);
}

TEST_F(HitMapTest, SeveralPartsAndTheirBounds) {
    chartest::Level world(LevelScene(
        CharacterClip("Walker", "<clip name='Body'/><clip name='Hat' transx='30' transy='-50'/>"), "", ""));
    auto walker = world.MakeCharacter("Walker");
    world.Clip("Characters.Walker.Body")->SetContent(std::make_shared<Lark::TImageExRenderable>("BODY"));
    world.Clip("Characters.Walker.Hat")->SetContent(std::make_shared<Lark::TImageExRenderable>("HAT"));
    ASSERT_TRUE(walker->BuildHitMap({world.Clip("Characters.Walker.Body"), world.Clip("Characters.Walker.Hat")}));
    EXPECT_EQ(walker->GetHitMap().size(), 2u);
    // From the offsets (0,0) and (30,-50) to 30+6 and 0+40.
    EXPECT_FLOAT_EQ(walker->GetHitWidth(), 36.0f);
    // The lowest offset is -50 and the lowest edge reached is 0 + 40, so the height is 40 - (-50)
    // = 90.
    EXPECT_FLOAT_EQ(walker->GetHitHeight(), 90.0f);
    // The hat is 6 x 4, centred on x 30 and standing on y -50, so it covers x 27 to 33 and y -54
    // to -50. The point lies inside it and well above the body, which reaches up to -40.
    auto hat = walker->FindHitPart(30, -52);
    ASSERT_NE(hat, nullptr);
    EXPECT_EQ(hat->clip, world.Clip("Characters.Walker.Hat"));
    walker->ClearHitMap();
    EXPECT_FALSE(walker->HasHitMap());
    EXPECT_FLOAT_EQ(walker->GetHitHeight(), 0.0f);
    EXPECT_FALSE(walker->HitTest(0, 0));
}

}  // namespace
