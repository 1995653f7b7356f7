#include "game/characters/Intruder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "characters/CharacterTestSupport.h"
#include "framework/data/Random.h"

namespace {

using chartest::CharacterClip;
using chartest::LevelScene;
using chartest::Node;

constexpr float kStep = 1.0f / 60.0f;

// A corridor: an upstairs entrance, the ground-floor entrance and the given
// number of intruder spots in a row.
std::string IntruderLevel(int spots) {
    std::string nodes = Node("Floor01Entrance", 0, 300, "Floor00Entrance", "Entrance") +
                        Node("Floor00Entrance", 0, 500, "Floor01Entrance,Spot1", "Entrance");
    for (int i = 1; i <= spots; ++i) {
        std::string neighbours = "Spot" + std::to_string(i - 1);
        if (i == 1) neighbours = "Floor00Entrance";
        if (i < spots) neighbours += ",Spot" + std::to_string(i + 1);
        nodes += Node("Spot" + std::to_string(i), 100.0f * static_cast<float>(i), 500, neighbours, "Intruder");
    }
    return LevelScene(CharacterClip("Intruder01", "<clip name='AnimIdle'/><clip name='AnimWalk'/>"), nodes,
                      "<struct name='CharacterIntruderCfg' Speed='50'/>");
}

std::shared_ptr<TMedvaleIntruder> MakeIntruder(const chartest::Level& world) {
    return CreateMedvaleIntruder(world.level, world.Clip("Characters.Intruder01"));
}

// The fractions the next draws of the generator give, without using them up.
std::vector<float> NextFractions(unsigned seed, int count) {
    LarkSrand(seed);
    std::vector<float> fractions;
    for (int i = 0; i < count; ++i) fractions.push_back(static_cast<float>(LarkRand()) / 32766.0f);
    LarkSrand(seed);
    return fractions;
}

// Steps until the intruder's wait is over and it moved (or the cap).
void StepUntilItMoves(TMedvaleIntruder& intruder, int cap = 60 * 60) {
    for (int i = 0; i < cap; ++i) {
        const auto before = intruder.GetTarget();
        const bool outside = !before;
        intruder.Update(kStep);
        if (intruder.IsWalking() || (outside && intruder.GetTarget())) return;
    }
}

void WalkToTheEnd(TMedvaleIntruder& intruder) {
    for (int i = 0; i < 60 * 60 && intruder.IsWalking(); ++i) intruder.Update(kStep);
}

TEST(IntruderTest, ComesInAtTheGroundFloorAndNeverPicksTheSameSpotTwice) {
    chartest::Level world(IntruderLevel(3));
    const std::vector<float> r = NextFractions(7, 2);
    auto intruder = MakeIntruder(world);
    ASSERT_NE(intruder, nullptr);
    EXPECT_FLOAT_EQ(intruder->GetSpeed(), 100.0f);
    EXPECT_EQ(intruder->GetAnimationState(), kAnimIdle);
    EXPECT_FLOAT_EQ(intruder->GetWait(), 5.0f + 20.0f * r[0]);
    EXPECT_EQ(intruder->GetTarget(), nullptr);

    StepUntilItMoves(*intruder);
    ASSERT_NE(intruder->GetTarget(), nullptr);
    EXPECT_EQ(intruder->GetTarget()->id, "Intruder");
    EXPECT_NEAR(intruder->GetWait(), 15.0f + 10.0f * r[1], 1e-4f);
    // It stood on the ground-floor entrance first.
    EXPECT_EQ(intruder->GetPath().front()->name, "Floor00Entrance");

    auto previous = intruder->GetTarget();
    for (int visit = 0; visit < 12; ++visit) {
        WalkToTheEnd(*intruder);
        EXPECT_EQ(intruder->GetCurrentNode(), previous);
        const float wait = intruder->GetWait();
        EXPECT_GE(wait, 14.0f);
        EXPECT_LE(wait, 25.01f);
        StepUntilItMoves(*intruder);
        ASSERT_NE(intruder->GetTarget(), nullptr);
        EXPECT_NE(intruder->GetTarget(), previous) << visit;
        previous = intruder->GetTarget();
    }
}

TEST(IntruderTest, ASingleSpotIsChosenAgainAndAGrabbedIntruderWaits) {
    chartest::Level world(IntruderLevel(1));
    auto intruder = MakeIntruder(world);
    ASSERT_NE(intruder, nullptr);
    StepUntilItMoves(*intruder);
    const auto spot = world.NodeNamed("Spot1");
    EXPECT_EQ(intruder->GetTarget(), spot);
    WalkToTheEnd(*intruder);
    StepUntilItMoves(*intruder);
    EXPECT_EQ(intruder->GetTarget(), spot);

    // Caught, the wait stands still.
    intruder->Grab();
    const float wait = intruder->GetWait();
    for (int i = 0; i < 120; ++i) intruder->Update(kStep);
    EXPECT_FLOAT_EQ(intruder->GetWait(), wait);
    EXPECT_TRUE(intruder->IsCaught());
}

// Sent away only while standing with a target; it walks out to the ground
// floor's entrance and comes in again after its wait.
TEST(IntruderTest, SentAwayItLeavesByTheGroundFloorEntrance) {
    chartest::Level world(IntruderLevel(3));
    auto intruder = MakeIntruder(world);
    ASSERT_NE(intruder, nullptr);
    intruder->SendAway();  // outside: nothing
    EXPECT_EQ(intruder->GetTarget(), nullptr);
    StepUntilItMoves(*intruder);
    ASSERT_TRUE(intruder->IsWalking());
    intruder->Grab();
    const auto target = intruder->GetTarget();
    intruder->SendAway();  // walking: nothing
    EXPECT_EQ(intruder->GetTarget(), target);
    EXPECT_TRUE(intruder->IsCaught());
    WalkToTheEnd(*intruder);

    intruder->SendAway();
    EXPECT_EQ(intruder->GetTarget(), nullptr);
    EXPECT_FALSE(intruder->IsCaught());
    WalkToTheEnd(*intruder);
    EXPECT_EQ(intruder->GetCurrentNode(), world.NodeNamed("Floor00Entrance"));
    StepUntilItMoves(*intruder);
    EXPECT_NE(intruder->GetTarget(), nullptr);
}

// Held, its wait stands still: outside it does not come in, and on its spot
// it stays; a walk goes on. Called, it comes in at its next update.
TEST(IntruderTest, HeldItStaysWhereItIsAndCalledItComesInAtOnce) {
    chartest::Level world(IntruderLevel(2));
    auto intruder = MakeIntruder(world);
    ASSERT_NE(intruder, nullptr);
    intruder->SetHeld(true);
    const float wait = intruder->GetWait();
    for (int i = 0; i < 60 * 60; ++i) intruder->Update(kStep);
    EXPECT_EQ(intruder->GetTarget(), nullptr);
    EXPECT_FLOAT_EQ(intruder->GetWait(), wait);

    intruder->SetHeld(false);
    intruder->ComeInNow();
    intruder->Update(kStep);
    ASSERT_NE(intruder->GetTarget(), nullptr);
    EXPECT_TRUE(intruder->IsWalking());
    // Held on its way: it walks on to its spot and stands there.
    intruder->SetHeld(true);
    WalkToTheEnd(*intruder);
    const auto spot = intruder->GetTarget();
    for (int i = 0; i < 60 * 60; ++i) intruder->Update(kStep);
    EXPECT_FALSE(intruder->IsWalking());
    EXPECT_EQ(intruder->GetTarget(), spot);
    // Sent out, it walks out and stays outside.
    intruder->SendAway();
    WalkToTheEnd(*intruder);
    for (int i = 0; i < 60 * 60; ++i) intruder->Update(kStep);
    EXPECT_EQ(intruder->GetTarget(), nullptr);
    EXPECT_FALSE(intruder->IsWalking());
    // Called on its spot it does not move on before its time.
    intruder->SetHeld(false);
    intruder->ComeInNow();
    intruder->Update(kStep);
    WalkToTheEnd(*intruder);
    const float standing = intruder->GetWait();
    intruder->ComeInNow();
    intruder->Update(kStep);
    EXPECT_FALSE(intruder->IsWalking());
    EXPECT_NEAR(intruder->GetWait(), standing - kStep, 1e-5f);
}

TEST(IntruderTest, WithoutEntranceOrSpotsItNeverComesIn) {
    chartest::Level world(LevelScene(CharacterClip("Intruder01", "<clip name='AnimIdle'/>"),
                                     Node("Floor00Entrance", 0, 500, "", "Entrance"), ""));
    auto intruder = MakeIntruder(world);
    ASSERT_NE(intruder, nullptr);
    for (int i = 0; i < 60 * 30; ++i) intruder->Update(kStep);
    EXPECT_EQ(intruder->GetTarget(), nullptr);
    EXPECT_FALSE(intruder->IsWalking());
    EXPECT_EQ(CreateMedvaleIntruder(world.level, nullptr), nullptr);
}

}  // namespace
