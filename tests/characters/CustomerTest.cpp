/*
 * Checks how a customer is set up, how it keeps a callback for later and how its helpers pass
 * control to the next step; the points of a player character and the joining of two callbacks
 * follow. The Customers fixture builds a level from scene text, then a customer and a porter
 * inside it, and the tests move time on by calling Update by hand with chosen steps. Callbacks
 * append a word to a log, so the log shows both whether they ran and in what order. Complaints
 * about bad arguments are read back from the level's trace text.
 */
#include "game/characters/Customer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "characters/CharacterTestSupport.h"
#include "game/characters/JoinCall.h"
#include "game/world/Patience.h"
#include "game/world/Reception.h"

namespace {

using chartest::CharacterClip;
using chartest::LevelScene;
using chartest::Node;

// Two heart clips under "Health" are what makes GetMaxHearts() return 2 for Patient01; Patient02
// is built without this part and gets 0.
const char* const kHearts =
    "<clip name='Health'><clip name='H1'><clip name='Icon'/></clip><clip name='H2'><clip name='Icon'/></clip></clip>";

// A and B name each other as neighbours, 100 px apart, so the porter can walk between them. D has
// no neighbours and serves as the unreachable target. The last argument of the two Slot nodes is
// the id that ties them to the first place of reception 00 and to its waiting spot.
std::string CustomerScene() {
    const std::string nodes = Node("A", 0, 0, "B") + Node("B", 100, 0, "A") + Node("D", 500, 500, "") +
                              Node("Slot", 300, 0, "", "Reception00Slot01") +
                              Node("SlotWait", 320, 0, "", "Reception00Slot01Wait");
    return LevelScene(CharacterClip("Patient01", std::string("<clip name='AnimIdle'/>") + kHearts) +
                          CharacterClip("Patient02", "<clip name='AnimIdle'/>") +
                          CharacterClip("Porter", "<clip name='AnimIdle'/><clip name='AnimWalk'/>"),
                      nodes, "<struct name='CharacterPorterCfg' Speed='600'/>");
}

struct Customers {
    Customers() : world(CustomerScene()) {
        customer = Make("Patient01");
        porter = world.MakeCharacter("Porter", "Porter");
        porter->PlaceAtNode(world.NodeNamed("A"));
        porter->SetAnimationState(kAnimIdle, kAnimNone);
    }
    // The customer receives its own shared pointer through InitCustomer, since a constructor
    // cannot hand one out. A failed init gives null, so the tests check the pointer before using
    // it.
    std::shared_ptr<TCustomer> Make(const std::string& name) {
        auto made = std::make_shared<TCustomer>();
        if (!made->InitCustomer(made, world.level, world.Clip("Characters." + name), nullptr)) return nullptr;
        return made;
    }
    // Declared first so that it is destroyed last: the porter and the customer go before the level
    // they were made in.
    chartest::Level world;
    std::shared_ptr<TCustomer> customer;
    std::shared_ptr<TCharacter> porter;
};

TEST(CustomerTest, InitGivesHeartsAndShowsNothing) {
    Customers c;
    ASSERT_NE(c.customer, nullptr);
    EXPECT_EQ(c.customer->GetPatience()->GetMaxHearts(), 2);
    EXPECT_FALSE(c.world.Clip("Characters.Patient01.AnimIdle")->IsVisible());
    EXPECT_EQ(c.customer->GetAnimationState(), kAnimNone);
    // Without "Health": hearts with no places.
    auto other = c.Make("Patient02");
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->GetPatience(), nullptr);
    EXPECT_EQ(other->GetPatience()->GetMaxHearts(), 0);
    // Trace lines name the clip and the owners: the creator's pointer and
    // the one Init was given.
    EXPECT_NE(c.world.level->TraceText().find("Patient01( 2): Created"), std::string::npos)
        << c.world.level->TraceText();
    // The trace reports 0 owners here, so the customer does not keep the pointer given to Init as
    // an owner of itself; if it did, this reset would not destroy it.
    other.reset();
    EXPECT_NE(c.world.level->TraceText().find("Patient02( 0): Destroyed"), std::string::npos)
        << c.world.level->TraceText();
}

TEST(CustomerTest, CallLaterHasOneSlot) {
    Customers c;
    std::vector<std::string> log;
    // This call is replaced before it is due: 0.4 s pass, then the next CallLater puts "g" in the
    // same slot with a fresh delay of 0.5 s.
    c.customer->CallLater(1.0f, [&] { log.push_back("f"); });
    for (int i = 0; i < 4; ++i) c.customer->Update(0.1f);
    c.customer->CallLater(0.5f, [&] { log.push_back("g"); });
    for (int i = 0; i < 4; ++i) c.customer->Update(0.1f);
    EXPECT_TRUE(log.empty());
    // Four steps of 0.1 s leave "g" just short of its 0.5 s; 0.11 instead of 0.1 takes the sum to
    // 0.51, clear of float rounding.
    c.customer->Update(0.11f);
    EXPECT_EQ(log, std::vector<std::string>{"g"});
    // Two more seconds go well past the time "f" was first due, which shows that it was dropped,
    // and that "g" does not repeat.
    for (int i = 0; i < 20; ++i) c.customer->Update(0.1f);
    EXPECT_EQ(log, std::vector<std::string>{"g"});

    // A delay at or below 0 runs at the next update.
    c.customer->CallLater(0.0f, [&] { log.push_back("now"); });
    // Even with no delay the function does not run inside CallLater itself; it needs an Update,
    // and one with a step of 0 is enough.
    EXPECT_EQ(log.size(), 1u);
    c.customer->Update(0.0f);
    c.customer->CallLater(-3.0f, [&] { log.push_back("past"); });
    c.customer->Update(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"g", "now", "past"}));
    // The function may set the next one.
    c.customer->CallLater(0.1f, [&] {
        log.push_back("a");
        // Set while "a" is still running, so finishing "a" must not wipe the slot again, or "b"
        // would be lost.
        c.customer->CallLater(0.1f, [&] { log.push_back("b"); });
    });
    c.customer->Update(0.1f);
    c.customer->Update(0.1f);
    EXPECT_EQ(log.back(), "b");
}

TEST(CustomerTest, WhenReleasedWaitsForTheLetGo) {
    Customers c;
    std::vector<std::string> log;
    // Nobody has selected the customer yet, so there is nothing to wait for and the function runs
    // inside the call.
    c.customer->WhenReleased([&] { log.push_back("free"); });
    EXPECT_EQ(log, std::vector<std::string>{"free"});

    c.customer->SetSelected(true);
    c.customer->WhenReleased([&] { log.push_back("f"); });
    // There is one slot here too: "g" takes the place of "f", which then never runs.
    c.customer->WhenReleased([&] { log.push_back("g"); });
    EXPECT_EQ(log.size(), 1u);
    // Selecting again is no release, so the waiting function stays where it is.
    c.customer->SetSelected(true);
    EXPECT_EQ(log.size(), 1u);
    c.customer->SetSelected(false);
    EXPECT_EQ(log, (std::vector<std::string>{"free", "g"}));
    EXPECT_FALSE(c.customer->IsSelected());
    // The slot was emptied by the first release; a second one finds nothing to run.
    c.customer->SetSelected(false);
    EXPECT_EQ(log.size(), 2u);
}

TEST(CustomerTest, StepHelpersGoOnWhateverHappens) {
    Customers c;
    std::vector<std::string> log;
    // Walks, then runs next on arrival.
    c.customer->MoveCharacterTo(c.porter, c.world.NodeNamed("B"), [&] { log.push_back("walked"); });
    EXPECT_TRUE(c.porter->IsWalking());
    for (int i = 0; i < 60 && log.empty(); ++i) c.porter->Update(testlevel::FakeLevel::kStep);
    EXPECT_EQ(c.porter->GetCurrentNode(), c.world.NodeNamed("B"));
    // Further updates after the arrival show that the callback is not run a second time.
    for (int i = 0; i < 3; ++i) c.porter->Update(0.1f);
    EXPECT_EQ(log, std::vector<std::string>{"walked"});

    // No character: next at once.
    c.customer->MoveCharacterTo(nullptr, c.world.NodeNamed("A"), [&] { log.push_back("nobody"); });
    // No node, and an unreachable node: reported, next at once.
    c.customer->MoveCharacterTo(c.porter, nullptr, [&] { log.push_back("no node"); });
    // D exists but no path leads there. The porter keeps standing on B, and the step after it
    // still runs, so a chain of steps does not get stuck on bad level data.
    c.customer->MoveCharacterTo(c.porter, c.world.NodeNamed("D"), [&] { log.push_back("unreachable"); });
    c.customer->PlaceCharacterAt(c.porter, nullptr, [&] { log.push_back("not placed"); });
    EXPECT_EQ(c.porter->GetCurrentNode(), c.world.NodeNamed("B"));
    c.customer->PlaceCharacterAt(c.porter, c.world.NodeNamed("A"), [&] { log.push_back("placed"); });
    EXPECT_EQ(c.porter->GetCurrentNode(), c.world.NodeNamed("A"));
    c.customer->PlaceCharacterAt(nullptr, c.world.NodeNamed("A"), [&] { log.push_back("nobody placed"); });
    EXPECT_EQ(log, (std::vector<std::string>{"walked", "nobody", "no node", "unreachable", "not placed", "placed",
                                             "nobody placed"}));
    const std::string trace = c.world.level->TraceText();
    // The number in brackets is the count of owners, here 1 for the fixture's pointer.
    EXPECT_NE(trace.find("Patient01( 1): Moving to B"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Moving to <no node>"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Placing at A"), std::string::npos) << trace;
    EXPECT_NE(trace.find("data: level: Patient01: Porter cannot walk to D"), std::string::npos) << trace;
    EXPECT_NE(trace.find("data: level: Patient01: no node to walk Porter"), std::string::npos) << trace;
    EXPECT_NE(trace.find("data: level: Patient01: no node to place Porter"), std::string::npos) << trace;

    std::vector<int> order;
    // The parts run in argument order before the call returns, and empty ones are skipped, which
    // gives 1, 2, 3, 4 across the three calls.
    TCustomer::RunBoth([&] { order.push_back(1); }, [&] { order.push_back(2); });
    TCustomer::RunAll([&] { order.push_back(3); }, {}, [&] { order.push_back(4); });
    TCustomer::RunBoth({}, {});
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(CustomerTest, ReceptionPlaceLeftAndReleased) {
    Customers c;
    auto desk = CreateReception(0, c.world.level);
    ASSERT_NE(desk, nullptr);
    auto slot = desk->TakeFreeSlot(c.customer);
    ASSERT_NE(slot, nullptr);
    c.customer->SetReceptionSlot(slot);
    EXPECT_EQ(c.customer->GetReceptionSlot(), slot);
    // With a reception place set, the customer is put on the waiting node of that place at x 320,
    // not on the place's own node at x 300.
    c.customer->MoveToRoom();
    EXPECT_EQ(c.customer->GetCurrentNode(), c.world.NodeNamed("SlotWait"));
    EXPECT_FLOAT_EQ(c.customer->GetClip()->GetWorldPosition().x, 320.0f);
    EXPECT_FALSE(c.customer->HasHitMap());
    EXPECT_FALSE(desk->HasFreeSlot());
    c.customer->GetPatience()->AttachTo(c.world.Clip("Characters"));
    // Leaving does three things at once: the desk gets its place back, the customer forgets it,
    // and the hearts are hidden.
    c.customer->LeaveRoom();
    EXPECT_TRUE(desk->HasFreeSlot());
    EXPECT_EQ(c.customer->GetReceptionSlot(), nullptr);
    EXPECT_FALSE(c.customer->GetPatience()->GetClip()->IsVisible());
    // A place that has gone counts as none.
    auto second = desk->TakeFreeSlot(c.customer);
    c.customer->SetReceptionSlot(second);
    // The desk and the local pointer are both let go, so the place is destroyed although the
    // customer was given it: the customer does not own its place and has to cope with finding it
    // gone.
    desk.reset();
    second.reset();
    c.customer->PickFromReception(c.porter, {});
    EXPECT_EQ(c.customer->GetReceptionSlot(), nullptr);
}

TEST(PlayerCharacterTest, PointsStartAtZero) {
    Customers c;
    auto player = std::make_shared<TPlayerCharacter>();
    player->SetPoints(40);
    // Without a clip Init fails and leaves the 40 points alone; the reset to 0 belongs to a
    // successful Init.
    EXPECT_FALSE(player->Init(player, c.world.level, nullptr, nullptr));
    EXPECT_EQ(player->GetPoints(), 40);
    EXPECT_TRUE(player->Init(player, c.world.level, c.world.Clip("Characters.Porter"), nullptr));
    EXPECT_EQ(player->GetPoints(), 0);
}

// ----------------------------------------------------------------- JoinCall

TEST(JoinCallTest, FinalRunsOnceAfterTheLaterPartInEitherOrder) {
    for (bool firstEndsFirst : {true, false}) {
        std::vector<std::string> log;
        auto join = JoinCall::Create([&] { log.push_back("final"); });
        auto first = join->WrapFirst([&] { log.push_back("first"); });
        auto second = join->WrapSecond([&] { log.push_back("second"); });
        // The mask holds one bit for each wrapped part still to run: 1 for the first and 2 for the
        // second, together 3.
        EXPECT_EQ(join->GetPendingMask(), 3);
        join.reset();  // the wrapped callbacks keep it
        if (firstEndsFirst) {
            first();
            second();
            EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "final"}));
        } else {
            second();
            first();
            EXPECT_EQ(log, (std::vector<std::string>{"second", "first", "final"}));
        }
    }
}

TEST(JoinCallTest, OnePartOrNone) {
    int finals = 0;
    auto join = JoinCall::Create([&] { ++finals; });
    auto only = join->WrapFirst({});
    // Just the first part was wrapped, so the mask goes from 1 to 0 and the final callback does
    // not wait for a second one.
    only();
    EXPECT_EQ(finals, 1);
    // Run again after completion: the final callback runs again.
    only();
    EXPECT_EQ(finals, 2);

    int never = 0;
    auto idle = JoinCall::Create([&] { ++never; });
    auto unused = idle->WrapSecond({});
    // Wrapping alone marks the part as pending; as it is not run here, bit 2 stays set and the
    // final callback stays away.
    EXPECT_EQ(idle->GetPendingMask(), 2);
    EXPECT_EQ(never, 0);
    // An empty final callback is fine.
    auto quiet = JoinCall::Create({});
    quiet->WrapFirst({})();
    EXPECT_EQ(quiet->GetPendingMask(), 0);
}

}  // namespace
