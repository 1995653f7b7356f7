/*
 * Checks a sliding door that moves its Image clip between an Open and a Close marker. Commands
 * enter a queue, updates work on the front one, and a command's callback runs once the image
 * arrives at its marker. The tests build door clips in code, queue commands, step time by hand and
 * compare image position, state and callback order. With markers 600 px apart and the default
 * speed of 300 px/s, a full slide takes two seconds.
 */
#include "game/world/Door.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/scene/Clip.h"

namespace {

using Lark::ClipPtr;

// A door clip with its image and markers; the close marker stands 600 px
// left of the open marker unless told otherwise.
ClipPtr MakeDoorClip(const std::string& name, float closeX = 0.0f, float openX = 600.0f) {
    ClipPtr door = Lark::CreateClip(name);
    door->CreateChild(nullptr, "Image");
    // Both markers stand at y 10 while the image is given no position, so a test can see that the
    // door takes over the marker's y as well as its x.
    door->CreateChild(nullptr, "Open")->SetPosition(openX, 10.0f);
    door->CreateChild(nullptr, "Close")->SetPosition(closeX, 10.0f);
    return door;
}

float ImageX(const ClipPtr& door) { return door->FindChild("Image")->GetPosition().x; }

TEST(DoorTest, NewDoorStandsAtItsStateMarker) {
    ClipPtr closed = MakeDoorClip("LeftDoor");
    auto a = CreateSlidingDoor(closed, nullptr, kDoorClosed);
    EXPECT_EQ(a->GetState(), kDoorClosed);
    EXPECT_FLOAT_EQ(ImageX(closed), 0.0f);
    EXPECT_FLOAT_EQ(closed->FindChild("Image")->GetPosition().y, 10.0f);
    ClipPtr open = MakeDoorClip("RightDoor");
    auto b = CreateSlidingDoor(open, nullptr, kDoorOpen);
    EXPECT_FLOAT_EQ(ImageX(open), 600.0f);
    // The speed a door has before SetSpeed is called; the step sizes in the tests below rest on
    // it.
    EXPECT_FLOAT_EQ(a->GetSpeed(), 300.0f);
    EXPECT_FALSE(a->IsFrozen());
}

// Command sequences on a closed door 600 px wide at 300 px/s, stepped in
// half seconds: image positions, states and callback order per step.
TEST(DoorTest, CommandSequences) {
    // The calls text is the whole history up to and including this step, not just what the step
    // added, so it repeats until another callback runs.
    struct Step {
        float x;
        int state;
        std::string calls;
    };
    // A callback's letter comes from the position of its command: in "oco" the first open is A,
    // the close is B and the second open is C. That door ends with "ACB", because C completes
    // together with A, ahead of the close queued before it.
    struct Case {
        const char* name;
        const char* commands;  // o = open, c = close; callbacks named A, B, C...
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"open open close",
         "ooc",
         {{150, kDoorOpening, ""},
          {300, kDoorOpening, ""},
          {450, kDoorOpening, ""},
          {600, kDoorOpen, "AB"},
          {450, kDoorClosing, "AB"},
          {300, kDoorClosing, "AB"},
          {150, kDoorClosing, "AB"},
          {0, kDoorClosed, "ABC"},
          {0, kDoorClosed, "ABC"}}},
        // The arriving open completes the open queued behind the close.
        {"open close open",
         "oco",
         {{150, kDoorOpening, ""},
          {300, kDoorOpening, ""},
          {450, kDoorOpening, ""},
          {600, kDoorOpen, "AC"},
          {450, kDoorClosing, "AC"},
          {300, kDoorClosing, "AC"},
          {150, kDoorClosing, "AC"},
          {0, kDoorClosed, "ACB"}}},
        // A close on a closed door still slides from the open marker's
        // side: the image is measured from the start marker.
        {"close on closed door", "c", {{0, kDoorClosed, "A"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipPtr clip = MakeDoorClip("LeftDoor");
        auto door = CreateSlidingDoor(clip, nullptr, kDoorClosed);
        std::string calls;
        char label = 'A';
        for (const char* p = c.commands; *p; ++p, ++label) {
            // Copied for each command because label keeps changing; a reference would give the
            // callbacks the wrong letters.
            const char mark = label;
            auto callback = [&calls, mark] { calls += mark; };
            if (*p == 'o') {
                door->Open(callback);
            } else {
                door->Close(callback);
            }
        }
        int index = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(index++);
            // Half a second at 300 px/s moves the image 150 px, so four steps cover the 600 px.
            // The whole queue was filled before the first step.
            door->Update(0.5f);
            EXPECT_FLOAT_EQ(ImageX(clip), step.x);
            EXPECT_EQ(door->GetState(), step.state);
            EXPECT_EQ(calls, step.calls);
        }
    }
}

// The queue questions look at the front command alone: with open and close both waiting,
// IsCloseQueued is false until the open is done. The 2 s update covers exactly 600 px, which
// completes the open although its callback is empty.
TEST(DoorTest, QueueFrontAndEmptyCallbacks) {
    ClipPtr clip = MakeDoorClip("LeftDoor");
    auto door = CreateSlidingDoor(clip, nullptr, kDoorClosed);
    EXPECT_FALSE(door->IsOpenQueued());
    door->Open({});
    door->Close({});
    EXPECT_TRUE(door->IsOpenQueued());
    EXPECT_FALSE(door->IsCloseQueued());
    door->Update(2.0f);
    EXPECT_TRUE(door->IsOpen());
    EXPECT_TRUE(door->IsCloseQueued());
}

// Zero and negative speeds become 0.01 px/s, so a door cannot stand still or run backwards because
// of its speed. In 100 s it covers 1 px of 600 and is still opening.
TEST(DoorTest, SpeedAtOrBelowZeroCreeps) {
    for (float speed : {0.0f, -5.0f}) {
        ClipPtr clip = MakeDoorClip("LeftDoor");
        auto door = CreateSlidingDoor(clip, nullptr, kDoorClosed);
        door->SetSpeed(speed);
        EXPECT_FLOAT_EQ(door->GetSpeed(), 0.01f);
        door->Open({});
        door->Update(100.0f);
        EXPECT_NEAR(ImageX(clip), 1.0f, 1e-4f);
        EXPECT_TRUE(door->IsOpening());
    }
}

// Time spent frozen is not made up later. One second gives 300 px, the five frozen seconds add
// nothing, and one more second reaches 600 px and runs the callback.
TEST(DoorTest, FrozenDoorWaitsThenContinues) {
    ClipPtr clip = MakeDoorClip("LeftDoor");
    auto door = CreateSlidingDoor(clip, nullptr, kDoorClosed);
    int called = 0;
    door->Open([&] { ++called; });
    door->Update(1.0f);
    door->Freeze();
    door->Update(5.0f);
    EXPECT_FLOAT_EQ(ImageX(clip), 300.0f);
    EXPECT_EQ(called, 0);
    door->Unfreeze();
    door->Update(1.0f);
    EXPECT_EQ(called, 1);
    EXPECT_TRUE(door->IsOpen());
}

// SetState places the image at the start marker of the requested move, queues that command and
// runs a short update. With an empty queue the command completes at once and leaves the queue.
TEST(DoorTest, SetStateJumpsAndCompletesInOneTenthSecondUpdate) {
    ClipPtr clip = MakeDoorClip("LeftDoor");
    auto door = CreateSlidingDoor(clip, nullptr, kDoorOpen);
    door->SetState(kDoorClosed);
    EXPECT_EQ(door->GetState(), kDoorClosed);
    EXPECT_FLOAT_EQ(ImageX(clip), 0.0f);
    EXPECT_EQ(door->GetQueueSize(), 0u);

    // With an older open queued, the 0.1 s update works on that open from
    // the close marker: 30 px.
    int opened = 0;
    door->Open([&] { ++opened; });
    door->SetState(kDoorClosed);
    EXPECT_FLOAT_EQ(ImageX(clip), 30.0f);
    EXPECT_EQ(door->GetState(), kDoorOpening);
    EXPECT_EQ(opened, 0);
    // The two entries are the older open, still under way, and the close that SetState added
    // behind it.
    EXPECT_EQ(door->GetQueueSize(), 2u);
}

// There is no Close marker here, so the door has no path to slide along. Updates do not run the
// queued callback, yet SetState still changes the reported state.
TEST(DoorTest, DoorWithoutPartsNeverMoves) {
    ClipPtr clip = Lark::CreateClip("LeftDoor");
    clip->CreateChild(nullptr, "Image");
    clip->CreateChild(nullptr, "Open");
    auto door = CreateSlidingDoor(clip, nullptr, kDoorClosed);
    EXPECT_FALSE(door->CanMove());
    bool called = false;
    door->Open([&] { called = true; });
    door->Update(10.0f);
    door->SetState(kDoorOpen);
    EXPECT_EQ(door->GetState(), kDoorOpen);
    EXPECT_FALSE(called);
    // A null clip is accepted too and gives an empty name.
    auto empty = CreateSlidingDoor(nullptr, nullptr, kDoorClosed);
    EXPECT_EQ(empty->GetName(), "");
}

// A trailing "Door" is cut from the clip name, but not if the word also begins a longer name:
// "LeftDoor" gives "Left", while "DoorLeftDoor" stays whole.
TEST(DoorTest, Names) {
    const std::pair<const char*, const char*> names[] = {
        {"LeftDoor", "Left"}, {"RightDoor", "Right"}, {"Curtain", "Curtain"}, {"Door", ""},
        {"DoorLeft", "DoorLeft"}, {"DoorLeftDoor", "DoorLeftDoor"},
    };
    for (const auto& [clipName, expected] : names) {
        SCOPED_TRACE(clipName);
        ClipPtr clip = MakeDoorClip(clipName);  // the door links its clip weakly
        auto door = CreateSlidingDoor(clip, nullptr, kDoorClosed);
        EXPECT_EQ(door->GetName(), expected);
    }
    // The clip name would give "Left", but a clip without its parts yields an empty name.
    ClipPtr noImage = Lark::CreateClip("LeftDoor");
    EXPECT_EQ(CreateSlidingDoor(noImage, nullptr, kDoorClosed)->GetName(), "");
}

}  // namespace
