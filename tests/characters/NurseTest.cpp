/*
 * Checks the nurse's setup, her cart, her speed and how outside events reach her while she is
 * busy. NurseWorld builds a level whose variable rows each test can replace, and makes the nurse
 * through her creator, which gives null when her row is missing. Two kinds of change have to wait:
 * a broken air conditioner waits for the end of a running action, and an interrupt waits for the
 * next node. Time passes through Update for walks, but through the clip tree for one-shot
 * animations.
 */
#include "game/characters/Nurse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "characters/CharacterTestSupport.h"
#include "framework/scene/ImageExRenderable.h"
#include "game/app/ConfigRows.h"
#include "game/world/AirConditioner.h"
#include "scene/SceneTestSupport.h"
#include "world/BuildingTestSupport.h"

namespace {

using chartest::Node;
using Lark::ClipPtr;

// An animation clip with the Normal and Hot variants.
std::string Animation(const std::string& name) {
    return "<clip name='" + name + "'><clip name='Normal'/><clip name='Hot'/></clip>";
}

// The creator looks for this row by name; its Speed of 200 is the base for the speeds and
// distances below.
const char kNurseRow[] = "<struct name='CharacterNurseCfg' Speed='200'/>";

// A nurse with idle, walk and pick animations and one cart of two places on
// a straight path A-B-C-D of 100 px steps.
std::string NurseLevel(const std::string& rows = kNurseRow) {
    std::string items;
    // The cart's items take their pictures from this library.
    for (const char* kind : {"Medicine", "Pills", "Laundry", "Bucket"})
        items += std::string("<clip name='") + kind + "'><clip name='Item'/><clip name='Request'/></clip>";
    const std::string nurse = "<clip name='Nurse'>" + Animation("AnimIdle") + Animation("AnimWalkLeft") +
                              Animation("AnimWalkRight") + Animation("AnimPick") + "<clip name='Cart'>" +
                              buildingtest::CartClip("Cart01", {"Slot01", "Slot02"}) + "</clip></clip>";
    const std::string nodes = Node("A", 100, 500, "B") + Node("B", 200, 500, "A,C") + Node("C", 300, 500, "B,D") +
                              Node("D", 400, 500, "C");
    return "<scene><library><clip name='Items'>" + items + "</clip></library><root><clip name='Characters'>" + nurse +
           "</clip><graph name='Walk'>" + nodes + "</graph></root><variables>" + rows + "</variables></scene>";
}

struct NurseWorld : chartest::Level {
    explicit NurseWorld(const std::string& rows = kNurseRow) : chartest::Level(NurseLevel(rows)) {
        nurse = CreateMedvaleNurse(level, Clip("Characters.Nurse"));
    }
    bool Shows(const std::string& path) const { return Clip("Characters.Nurse." + path)->IsVisible(); }

    // May be null, so the tests assert it first. As a member of the derived struct it is destroyed
    // before the Level base it lives in.
    std::shared_ptr<TMedvaleNurse> nurse;
};

// A level without the nurse's row makes no nurse, like the other staff.
TEST(NurseTest, TheCreatorFailsWithoutTheNurseRow) {
    // Another character's row is present, which shows that it is the nurse's own that counts.
    NurseWorld world("<struct name='CharacterParamedicCfg' Speed='200'/>");
    EXPECT_EQ(world.nurse, nullptr);
    EXPECT_NE(world.level->TraceText().find("CharacterNurseCfg"), std::string::npos) << world.level->TraceText();

    NurseWorld made;
    ASSERT_NE(made.nurse, nullptr);
    EXPECT_EQ(made.nurse->GetKindCode(), 5);
    EXPECT_EQ(made.nurse->GetPoints(), 0);
    EXPECT_EQ(made.nurse->GetAnimationState(), kAnimIdle);
    EXPECT_TRUE(made.Shows("AnimIdle.Normal"));
    EXPECT_FALSE(made.Shows("AnimIdle.Hot"));
    EXPECT_EQ(made.nurse->GetCart()->GetDirection(), kCartRight);
    made.nurse->AddPoints(250);
    // Points are taken away by adding a negative amount: 250 - 250 leaves 0.
    made.nurse->AddPoints(-250);
    EXPECT_EQ(made.nurse->GetPoints(), 0);
}

TEST(NurseTest, TheCartFacesHerWayAndKeepsItForUpAndDown) {
    NurseWorld world;
    ASSERT_NE(world.nurse, nullptr);
    struct Case {
        int state;
        int direction;
        int cart;
    };
    // The order of the rows matters, since one nurse goes through them all. Plain up or down has
    // no cart position of its own and keeps the last one: up after left stays left, down after
    // right stays right. The last row keeps "hidden" in the same way, because kAnimNone had hidden
    // the cart just before. Cleaning hides it too, and idle with a diagonal direction brings it
    // back.
    const Case cases[] = {
        {kAnimWalk, kDirLeft, kCartLeft},           {kAnimWalk, kDirUp, kCartLeft},
        {kAnimWalk, kDirRight, kCartRight},         {kAnimWalk, kDirDown, kCartRight},
        {kAnimWalk, kDirUpRight, kCartUpRight},     {kAnimWalk, kDirUpLeft, kCartUpLeft},
        {kAnimWalk, kDirDownRight, kCartDownRight}, {kAnimWalk, kDirDownLeft, kCartDownLeft},
        {kAnimClean, kDirDownLeft, kCartHidden},    {kAnimIdle, kDirDownLeft, kCartDownLeft},
        {kAnimNone, kDirDownLeft, kCartHidden},     {kAnimIdle, kDirUp, kCartHidden},
    };
    for (const Case& c : cases) {
        world.nurse->SetAnimation(c.state, c.direction, kAnimIdle);
        EXPECT_EQ(world.nurse->GetCart()->GetDirection(), c.cart) << c.state << " " << c.direction;
    }
}

// Each sound plays before the cart changes; a pick-up the cart refuses
// (full, or an id outside the item table) plays nothing.
TEST(NurseTest, ItemSoundsPlayBeforeTheCartChanges) {
    NurseWorld world;
    ASSERT_NE(world.nurse, nullptr);
    TMedvaleNurse& nurse = *world.nurse;
    std::vector<std::string> heard;
    world.level->GetFakeScreen()->onSound = [&](const std::string& id) {
        // Runs at the moment a sound is played and notes the counts of items 0 and 12 next to its
        // id, so the log shows the state of the cart at that moment.
        heard.push_back(id + " " + std::to_string(nurse.CountItems(0)) + std::to_string(nurse.CountItems(12)));
    };
    EXPECT_FALSE(nurse.PickUpItem(99));
    EXPECT_TRUE(nurse.HasFreeSlot());
    EXPECT_TRUE(nurse.PickUpItem(0));
    EXPECT_TRUE(nurse.PickUpItem(0));
    EXPECT_FALSE(nurse.PickUpItem(12));  // full
    EXPECT_FALSE(nurse.HasFreeSlot());
    nurse.UseItem(0);
    EXPECT_TRUE(nurse.PickUpItem(12));
    // Item 12 has a sound of its own when used, whereas using item 0 is heard as a drop.
    nurse.UseItem(12);
    nurse.DropItems(0);
    // Nothing is left to drop, yet the sound plays again; that is the entry with "00".
    nurse.DropItems(0);
    EXPECT_TRUE(nurse.PickUpItem(3));
    EXPECT_TRUE(nurse.PickUpItem(0));
    EXPECT_TRUE(nurse.HasCarriedItem());
    nurse.TrashItems();
    EXPECT_FALSE(nurse.HasCarriedItem());
    // Item 3 survives the trash and does not count for HasCarriedItem(), although it still
    // occupies its place in the cart.
    EXPECT_TRUE(nurse.HasItem(3));
    EXPECT_EQ(nurse.FindItem(3), nurse.GetCart()->GetPlaces()[0]->item);
    // A pick-up is heard with the new item already counted, so the first one reads 10. Use, drop
    // and trash are heard with the item still there: the first use reads 20 and leaves one behind.
    // Item 3 is in neither count, so its pick-up reads 00.
    const std::vector<std::string> expected = {
        "SOUND_M_ITEM_PICK_UP 10", "SOUND_M_ITEM_PICK_UP 20", "SOUND_M_ITEM_DROP 20", "SOUND_M_ITEM_PICK_UP 11",
        "SOUND_M_USE_MOP 11",      "SOUND_M_ITEM_DROP 10",    "SOUND_M_ITEM_DROP 00", "SOUND_M_ITEM_PICK_UP 00",
        "SOUND_M_ITEM_PICK_UP 10", "SOUND_M_USE_TRASH 10",
    };
    EXPECT_EQ(heard, expected);
}

TEST(NurseTest, SpeedTakesHerUpgradeTheFloorAndTheAirConditioner) {
    NurseWorld world("<struct name='CharacterNurseCfg' Speed='200' GlobalUpgrades='100,(value=1.2)'/>"
                     "<struct name='ItemAntiSlipperyFloorCfg' Upgrades='200,(value=1.5)'/>");
    ASSERT_NE(world.nurse, nullptr);
    auto nurseRow = world.level->GetConfig()->FindCharacterConfig("Nurse");
    auto floorRow = world.level->GetConfig()->FindItemConfig("AntiSlipperyFloor");
    ASSERT_TRUE(nurseRow && floorRow);
    struct Case {
        int nurseStep;
        int floorStep;
        bool working;
        float speed;
    };
    // A step of -1 means not bought. The factors multiply and a broken air conditioner halves the
    // result: 200 * 1.2 * 1.5 = 360, and 180 when broken.
    const Case cases[] = {
        {-1, -1, true, 200.0f}, {-1, -1, false, 100.0f}, {0, -1, true, 240.0f},
        {-1, 0, true, 300.0f},  {0, 0, true, 360.0f},    {0, 0, false, 180.0f},
    };
    for (const Case& c : cases) {
        // The rows are shared with the level's configuration, so writing the step here is enough
        // for the nurse to see the upgrade.
        nurseRow->boughtIndex = c.nurseStep;
        floorRow->boughtIndex = c.floorStep;
        world.nurse->SetAirConditionerWorking(c.working);
        EXPECT_FLOAT_EQ(world.nurse->GetSpeed(), c.speed) << c.nurseStep << " " << c.floorStep << " " << c.working;
    }
}

// Breaking the air conditioner during a one-shot action changes neither
// look nor speed until the action's animation ends; the action's own
// completion runs first. A repair while the change waits cancels it.
TEST(NurseTest, AVariantChangeWaitsForARunningAction) {
    scenetest::Resources resources;
    resources.Define("ONCE", scenetest::MakeImage(32, 16), 2, 2, 1, 10);
    scenetest::Drawing drawing;
    NurseWorld world;
    ASSERT_NE(world.nurse, nullptr);
    TMedvaleNurse& nurse = *world.nurse;
    // The mode only selects which variant a breakdown will show; while the air conditioner works
    // she stays with Normal.
    nurse.SetAirConditionerMode(kAirConditionerHot);
    EXPECT_TRUE(world.Shows("AnimIdle.Normal"));
    nurse.SetAirConditionerWorking(false);
    EXPECT_TRUE(world.Shows("AnimIdle.Hot"));
    EXPECT_FALSE(world.Shows("AnimIdle.Normal"));
    EXPECT_FLOAT_EQ(nurse.GetSpeed(), 100.0f);
    nurse.SetAirConditionerWorking(true);
    EXPECT_TRUE(world.Shows("AnimIdle.Normal"));

    auto runAction = [&] {
        // Both variants get the one-shot strip, so the action has an animation that can end
        // whichever of them is showing.
        for (const char* variant : {"Normal", "Hot"}) {
            auto strip = std::make_shared<Lark::TImageExRenderable>("ONCE");
            world.Clip(std::string("Characters.Nurse.AnimPick.") + variant)->SetContent(strip);
            strip->SetStartCell(0);
        }
        nurse.SetAnimationState(kAnimPick, kAnimIdle);
    };
    auto finishAnimations = [&] {
        // The end of the strip is what completes the action, so the clip tree is moved on and
        // drawn here instead of updating the nurse.
        world.Clip("Characters")->UpdateTree(0.45f);
        world.Clip("Characters")->Draw(&drawing.g);
    };
    std::vector<std::string> log;
    runAction();
    // The callback logs the state it finds. "done, working" proves that the action's completion
    // came before the waiting change was applied.
    nurse.PlayAction(kAnimIdle, [&] { log.push_back(nurse.IsAirConditionerWorking() ? "done, working" : "done"); });
    nurse.SetAirConditionerWorking(false);
    EXPECT_TRUE(world.Shows("AnimPick.Normal"));
    // The getter reports the state in force, not the one asked for, so it still says working while
    // the change waits.
    EXPECT_TRUE(nurse.IsAirConditionerWorking());
    EXPECT_FLOAT_EQ(nurse.GetSpeed(), 200.0f);
    finishAnimations();
    EXPECT_EQ(log, std::vector<std::string>{"done, working"});
    EXPECT_FALSE(nurse.IsAirConditionerWorking());
    EXPECT_EQ(nurse.GetAnimationState(), kAnimIdle);
    EXPECT_TRUE(world.Shows("AnimIdle.Hot"));
    EXPECT_FALSE(world.Shows("AnimIdle.Normal"));
    EXPECT_FLOAT_EQ(nurse.GetSpeed(), 100.0f);

    // Repaired and broken again while an action runs: the last word holds.
    runAction();
    nurse.PlayAction(kAnimIdle, [&] { log.push_back("second"); });
    nurse.SetAirConditionerWorking(true);
    // This asks for the state she is already in, so the repair requested just before must not come
    // through when the action ends.
    nurse.SetAirConditionerWorking(false);
    finishAnimations();
    EXPECT_FALSE(nurse.IsAirConditionerWorking());
    EXPECT_TRUE(world.Shows("AnimIdle.Hot"));
}

// The player cleared the queue: the walking nurse stops on the next node
// she reaches and clears the flag once she stands.
TEST(NurseTest, TheActionInterruptStopsHerAtTheNextNode) {
    NurseWorld world;
    ASSERT_NE(world.nurse, nullptr);
    TMedvaleNurse& nurse = *world.nurse;
    nurse.PlaceAtNode(world.NodeNamed("A"));
    bool arrived = false;
    ASSERT_TRUE(nurse.WalkTo(world.NodeNamed("D"), [&] { arrived = true; }));
    // Six steps of 20 px take her from x 100 to x 220, between B at 200 and C at 300.
    for (int i = 0; i < 6; ++i) nurse.Update(0.1f);  // 120 px: past B
    world.level->actionInProgress = true;
    // At x 240 she is still between nodes, so she walks on and the flag stays set.
    nurse.Update(0.1f);
    EXPECT_TRUE(nurse.IsWalking());
    EXPECT_TRUE(world.level->actionInProgress);
    // The remaining 60 px need three steps; the limit of five keeps the loop finite if she fails
    // to stop.
    for (int i = 0; i < 5 && nurse.IsWalking(); ++i) nurse.Update(0.1f);
    EXPECT_FALSE(nurse.IsWalking());
    EXPECT_EQ(nurse.GetCurrentNode(), world.NodeNamed("C"));
    // She stands exactly on the node, with nothing of the step carried past it.
    EXPECT_FLOAT_EQ(nurse.GetClip()->GetWorldPosition().x, 300.0f);
    EXPECT_FALSE(world.level->actionInProgress);
    // An interrupted walk does not count as an arrival, so its callback is dropped.
    EXPECT_FALSE(arrived);
    EXPECT_EQ(nurse.GetAnimationState(), kAnimIdle);

    // Without the flag a walk goes all the way.
    ASSERT_TRUE(nurse.WalkTo(world.NodeNamed("A"), [&] { arrived = true; }));
    // From C back to A is 200 px, ten steps, well inside the limit of twenty.
    for (int i = 0; i < 20 && !arrived; ++i) nurse.Update(0.1f);
    EXPECT_TRUE(arrived);
    EXPECT_EQ(nurse.GetCurrentNode(), world.NodeNamed("A"));
}

}  // namespace
