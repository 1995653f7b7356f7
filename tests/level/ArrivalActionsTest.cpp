// The nurse's arrivals at the ward's item sources and at characters, on a
// level object with a small ward: fetching onto the cart (a full cart
// refuses), the trash can and its log line, the air conditioner's repair,
// the laundry's combo and points, and the first-aid kit's hearts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/data/StringUtils.h"
#include "game/app/GameplayLog.h"
#include "game/app/Tutorial.h"
#include "game/world/AirConditioner.h"
#include "level/WardTestSupport.h"

namespace {

using wardtest::WardFixture;

class ArrivalActionsTest : public WardFixture {
protected:
    void SetUp() override {
        WardFixture::SetUp();
        previousDataFolder = GetAppDataFolder();
        SetAppDataFolder(ToWideString(dir.string() + "/"));
        ResetGameplayLogClock();
    }
    void TearDown() override {
        SetAppDataFolder(previousDataFolder);
        WardFixture::TearDown();
    }
    std::string GameplayLog() {
        std::ifstream in(dir / "GameplayLog.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::wstring previousDataFolder;
};

TEST_F(ArrivalActionsTest, EachSourcePutsItsItemOnTheCartAndAFullCartRefuses) {
    struct Case {
        void (TMedvaleImpl::*fetch)();
        int itemId;
    };
    const Case cases[] = {
        {&TMedvaleImpl::FetchMedicine, ItemId::Medicine},       {&TMedvaleImpl::FetchSyringe, ItemId::Syringe},
        {&TMedvaleImpl::FetchClothes, ItemId::Clothes},         {&TMedvaleImpl::FetchChart, ItemId::Chart},
        {&TMedvaleImpl::FetchFlowers, ItemId::Flowers},         {&TMedvaleImpl::FetchPills, ItemId::Pills},
        {&TMedvaleImpl::FetchFirstAidKit, ItemId::FirstAidKit}, {&TMedvaleImpl::FetchMop, ItemId::Bucket},
        {&TMedvaleImpl::FetchIceCream, ItemId::IceCream},
    };
    ASSERT_TRUE(StartWard());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.itemId);
        ward->nurse->TrashItems();
        ((*ward).*c.fetch)();
        EXPECT_EQ(ward->nurse->CountItems(c.itemId), 1);
        EXPECT_EQ(ward->refusals, 0);
    }
    // Three places: the fourth fetch is refused, the cart stays as it was
    // and every queued action is cancelled, those queued after it too.
    ward->nurse->TrashItems();
    for (int i = 0; i < 3; ++i) ward->FetchSyringe();
    ward->QueueAction("Room01Def", {}, nullptr);
    ward->QueueAction("ChartDef", {}, nullptr);
    ward->QueueAction("Room02Def", {}, nullptr);
    ASSERT_EQ(ward->playerActions.size(), 3u);
    ward->FetchChart();
    EXPECT_EQ(ward->refusals, 1);
    EXPECT_EQ(ward->nurse->CountItems(ItemId::Syringe), 3);
    EXPECT_FALSE(ward->nurse->HasItem(ItemId::Chart));
    for (const PlayerAction& action : ward->playerActions) EXPECT_TRUE(action.cancelled) << action.targetName;
    EXPECT_EQ(ward->nurse->GetPreviousAnimationState(), kAnimDeny);
    EXPECT_EQ(Records("sound SOUND_M_CLEAR_ACTIONS").size(), 1u);
}

// A refusal for want of a free place lights the trash can, or the washing
// machine when the cart holds only laundry, until the cart has a free place
// again: at an item source and at a room whose laundry the cart cannot
// take. In overtime, a room's laundry waiting for a full cart lights it
// without a refusal: the shift cannot end before it is taken.
TEST_F(ArrivalActionsTest, AFullCartsRefusalShowsWhereToMakeRoomUntilAPlaceIsFree) {
    ASSERT_TRUE(StartWard());
    const Lark::ClipPtr sign = screen->GetScene()->FindClip("_root.CartFullSign");
    ASSERT_NE(sign, nullptr);
    const auto shown = [&] {
        std::string parts;
        for (const char* part : {"Trash", "Laundry"})
            if (sign->IsVisible() && sign->FindChild(part)->IsVisible()) parts += part;
        return parts.empty() ? std::string("nothing") : parts;
    };
    auto patient = InRoom(1);
    ASSERT_NE(patient, nullptr);
    struct Case {
        const char* what;
        std::vector<int> cart;
        // The refusal: a fetch, or the room's laundry (nullptr).
        void (TMedvaleImpl::*refused)();
        const char* sign;
        void (TMedvaleImpl::*remedy)();
    };
    const Case cases[] = {
        {"fetched items at a source", {ItemId::Syringe, ItemId::Laundry, ItemId::Chart}, &TMedvaleImpl::FetchPills,
         "Trash", &TMedvaleImpl::EmptyCart},
        {"laundry only at a source", {ItemId::Laundry, ItemId::LaundryOut, ItemId::Laundry},
         &TMedvaleImpl::FetchPills, "Laundry", &TMedvaleImpl::WashLaundry},
        {"fetched items at a room's laundry", {ItemId::Syringe, ItemId::Syringe, ItemId::Chart}, nullptr, "Trash",
         &TMedvaleImpl::EmptyCart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ward->nurse->TrashItems();
        ward->nurse->DropItems(ItemId::Laundry);
        ward->nurse->DropItems(ItemId::LaundryOut);
        for (int id : c.cart) ASSERT_TRUE(ward->nurse->PickUpItem(id));
        std::shared_ptr<TRequest> laundry = c.refused ? nullptr : Ask(patient, ItemId::Laundry);
        ward->UpdateCartFullSign();
        // A full cart alone says nothing.
        EXPECT_EQ(shown(), "nothing");
        const int refusals = ward->refusals;
        if (c.refused)
            ((*ward).*c.refused)();
        else
            ward->ServeRoom(Room(1));
        EXPECT_EQ(ward->refusals, refusals + 1);
        ward->UpdateCartFullSign();
        EXPECT_EQ(shown(), c.sign);
        ((*ward).*c.remedy)();
        ward->UpdateCartFullSign();
        EXPECT_EQ(shown(), "nothing");
        if (laundry) {
            // With a place free the laundry is taken.
            ward->ServeRoom(Room(1));
            EXPECT_EQ(laundry->GetState(), kRequestCompleted);
        }
    }

    // Overtime: the room's laundry waits for a full cart.
    ward->nurse->TrashItems();
    ward->nurse->DropItems(ItemId::Laundry);
    Carry({ItemId::Syringe, ItemId::Syringe, ItemId::Chart});
    ASSERT_NE(Ask(patient, ItemId::Laundry), nullptr);
    ward->timeLeft = 5.0f;
    ward->UpdateCartFullSign();
    EXPECT_EQ(shown(), "nothing");
    ward->timeLeft = -1.0f;
    ward->UpdateCartFullSign();
    EXPECT_EQ(shown(), "Trash");
    ward->EmptyCart();
    ward->UpdateCartFullSign();
    EXPECT_EQ(shown(), "nothing");
}

TEST_F(ArrivalActionsTest, ReachingASourceEndsTheTutorialStepThatShows) {
    wardtest::WardParts parts;
    parts.tutorial = true;
    ASSERT_TRUE(StartWard(parts));
    Play();
    ASSERT_TRUE(ward->tutorial && ward->tutorial->HasCurrentStep());
    ASSERT_EQ(ward->tutorial->GetCurrentStepName(), "ChartDef");
    ward->FetchChart();
    EXPECT_TRUE(ward->nurse->HasItem(ItemId::Chart));
    EXPECT_EQ(ward->tutorial->GetCurrentStepName(), "Room01Def");
    // Serving a room ends its step as well; a first-aid kit does not.
    ward->GiveFirstAidKit(InRoom(2));
    EXPECT_EQ(ward->tutorial->GetCurrentStepName(), "Room01Def");
    ward->ServeRoom(Room(1));
    EXPECT_NE(ward->tutorial->GetCurrentStepName(), "Room01Def");
}

TEST_F(ArrivalActionsTest, TheTrashEmptiesTheCartOrRefusesAndAlwaysLogs) {
    ASSERT_TRUE(StartWard());
    Carry({ItemId::Syringe, ItemId::Laundry});
    ward->EmptyCart();
    // Fetched items go, the laundry stays.
    EXPECT_FALSE(ward->nurse->HasItem(ItemId::Syringe));
    EXPECT_TRUE(ward->nurse->HasItem(ItemId::Laundry));
    EXPECT_EQ(ward->refusals, 0);
    EXPECT_EQ(Records("sound SOUND_M_USE_TRASH").size(), 1u);
    // Nothing to throw away: refused, and the line is written all the same.
    ward->EmptyCart();
    EXPECT_EQ(ward->refusals, 1);
    const std::string log = GameplayLog();
    size_t first = log.find(" \tPlayer uses trash\n");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(" \tPlayer uses trash\n", first + 1), std::string::npos) << log;
}

TEST_F(ArrivalActionsTest, ABrokenAirConditionerIsRepairedOnceAndASecondRepairRefuses) {
    ASSERT_TRUE(StartWard());
    ASSERT_NE(ward->airConditioner, nullptr) << (problems.empty() ? "" : problems.front());
    ward->airConditioner->Update(51.0f);
    ASSERT_FALSE(ward->airConditioner->IsWorking());
    ward->SetAirConditionerWorking(false);
    ASSERT_FALSE(ward->nurse->IsAirConditionerWorking());

    ward->RepairAirConditioner();
    EXPECT_TRUE(ward->airConditioner->IsWorking());
    EXPECT_TRUE(ward->nurse->IsAirConditionerWorking());
    EXPECT_EQ(ward->refusals, 0);
    ward->RepairAirConditioner();
    EXPECT_EQ(ward->refusals, 1);

    // A ward without a unit: nothing happens.
    ward->airConditioner.reset();
    ward->RepairAirConditioner();
    EXPECT_EQ(ward->refusals, 1);
}

TEST_F(ArrivalActionsTest, LaundryTurnedInGoesOnWithItsComboAndPaysEachPlace) {
    ASSERT_TRUE(StartWard());
    // 2 Laundry + 1 LaundryOut with a laundry combo of 4: 40 x 5, 6 and 7.
    Carry({ItemId::Laundry, ItemId::LaundryOut, ItemId::Laundry});
    ward->lastServedItemId = ItemId::Laundry;
    ward->comboCount = 4;
    ward->WashLaundry();
    EXPECT_EQ(NursePoints(), 40 * (5 + 6 + 7));
    EXPECT_EQ(ward->comboCount, 7);
    EXPECT_EQ(ward->bestCombo, 7);
    EXPECT_FALSE(ward->nurse->HasItem(ItemId::Laundry));
    EXPECT_FALSE(ward->nurse->HasItem(ItemId::LaundryOut));
    EXPECT_EQ(Records("sound SOUND_M_LAUNDRY").size(), 1u);
    // The label over the bubbles, then one line a place, 30 px apart.
    ASSERT_EQ(ward->pointEffects.size(), 4u);
    auto effect = ward->pointEffects.begin();
    EXPECT_EQ(wardtest::TextOf((*effect)->GetClip(), "Line00.Text"), L"POINT_LAUNDRY");
    for (int k = 0; k < 3; ++k) {
        ++effect;
        EXPECT_EQ((*effect)->GetLineCount(), 1);
        EXPECT_EQ(wardtest::TextOf((*effect)->GetClip(), "Line00.Text").substr(0, 3), L" x" + std::to_wstring(5 + k));
    }

    // Right after another item the run starts again at 1; LaundryOut goes
    // on with it.
    ward->pointEffects.clear();
    ward->lastServedItemId = ItemId::Syringe;
    ward->comboCount = 3;
    Carry({ItemId::LaundryOut});
    ward->WashLaundry();
    EXPECT_EQ(ward->comboCount, 1);
    EXPECT_EQ(ward->lastServedItemId, ItemId::Laundry);
    Carry({ItemId::LaundryOut});
    ward->WashLaundry();
    EXPECT_EQ(ward->comboCount, 2);
    EXPECT_EQ(NursePoints(), 40 * 18 + 40 * 1 + 40 * 2);
    EXPECT_EQ(ward->bestCombo, 7);

    // Nothing to wash: refused, nothing paid.
    ward->WashLaundry();
    EXPECT_EQ(ward->refusals, 1);
    EXPECT_EQ(ward->comboCount, 2);
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_F(ArrivalActionsTest, WithoutBubblesTheLaundryPointsShowAtTheNurseAndItIsToldOnce) {
    wardtest::WardParts parts;
    parts.bubbles = false;
    ASSERT_TRUE(StartWard(parts));
    for (int i = 0; i < 2; ++i) {
        Carry({ItemId::Laundry});
        ward->WashLaundry();
    }
    EXPECT_EQ(NursePoints(), 40 * 1 + 40 * 2);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("ParticleBubbles"), std::string::npos) << problems[0];
    ASSERT_EQ(ward->pointEffects.size(), 4u);
    const Lark::LarkVector2 nurseAt = ward->nurse->GetClip()->GetWorldPosition();
    EXPECT_FLOAT_EQ(ward->pointEffects.front()->GetClip()->GetWorldPosition().x, nurseAt.x);
}

TEST_F(ArrivalActionsTest, AFirstAidKitGivesOneHeartUpToFiveAndIsRefusedAtFiveAndAtNone) {
    ASSERT_TRUE(StartWard());
    struct Case {
        int hearts;
        int after;
        bool refused;
    };
    for (const Case& c : {Case{4, 5, false}, Case{1, 2, false}, Case{5, 5, true}, Case{0, 0, true}}) {
        SCOPED_TRACE(c.hearts);
        ward->refusals = 0;
        ward->nurse->TrashItems();
        auto patient = InRoom(1, c.hearts);
        ASSERT_NE(patient, nullptr);
        Carry({ItemId::FirstAidKit});
        ward->GiveFirstAidKit(patient);
        EXPECT_EQ(patient->GetPatience()->GetHearts(), c.after);
        EXPECT_EQ(ward->refusals, c.refused ? 1 : 0);
        // A refused kit stays on the cart.
        EXPECT_EQ(ward->nurse->HasItem(ItemId::FirstAidKit), c.refused);
    }
    // Without a kit, and for a patient wheeled in by a paramedic: refused.
    ward->refusals = 0;
    ward->nurse->TrashItems();
    auto patient = InRoom(1, 2);
    ward->GiveFirstAidKit(patient);
    Carry({ItemId::FirstAidKit});
    patient->SetState(kPatientAtReception);
    patient->SetTransported(true);
    ward->GiveFirstAidKit(patient);
    EXPECT_EQ(ward->refusals, 2);
    EXPECT_EQ(patient->GetPatience()->GetHearts(), 2);
}

} // namespace
