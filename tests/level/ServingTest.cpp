// Serving rooms on a level object with a small ward: deliveries and their
// combos, the laundry pick-up, mopping, the department bonus, pills, ice
// cream, pets, visitors and flowers; the request prices; and what the
// level counts when patients leave cured or unhealed.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/characters/Pet.h"
#include "level/WardTestSupport.h"

namespace {

using wardtest::WardFixture;

class ServingTest : public WardFixture {};

TEST_F(ServingTest, DeliveriesOfOneItemRaiseTheComboAndAnotherItemStartsAgain) {
    ASSERT_TRUE(StartWard());
    auto patient = InRoom(1);
    auto other = InRoom(2);
    ASSERT_TRUE(patient && other);
    int before = 0;
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        auto request = Ask(patient, ItemId::Syringe);
        ASSERT_NE(request, nullptr);
        Carry({ItemId::Syringe});
        ward->ServeRoom(Room(1));
        EXPECT_EQ(request->GetState(), kRequestCompleted);
        EXPECT_EQ(NursePoints() - before, 100 * n);
        before = NursePoints();
        EXPECT_EQ(ward->comboCount, n);
        // A laundry pick-up in between leaves the run alone.
        if (n == 1) {
            auto laundry = Ask(other, ItemId::Laundry);
            ASSERT_NE(laundry, nullptr);
            ward->ServeRoom(Room(2));
            EXPECT_EQ(laundry->GetState(), kRequestCompleted);
            EXPECT_TRUE(ward->nurse->HasItem(ItemId::Laundry));
            EXPECT_EQ(NursePoints(), before);
            ward->nurse->DropItems(ItemId::Laundry);
        }
    }
    // The third shows its points over the syringe's label and count, in
    // orange at the room's overlay.
    EXPECT_EQ(LastEffectLines(), (std::vector<std::wstring>{L"+300", L"POINT_SYRINGE x 3"}));
    EXPECT_EQ(LineColor(0), PointEffectColor());
    EXPECT_FLOAT_EQ(ward->pointEffects.back()->GetClip()->GetWorldPosition().y, 110.0f);
    // Deliveries leave the best combo where it was.
    EXPECT_EQ(ward->bestCombo, 0);

    Ask(patient, ItemId::Chart);
    Carry({ItemId::Chart});
    ward->ServeRoom(Room(1));
    EXPECT_EQ(ward->comboCount, 1);
    EXPECT_EQ(NursePoints() - before, 100);
    EXPECT_EQ(LastEffectLines(), (std::vector<std::wstring>{L"+100", L"POINT_CHART x 1"}));
    EXPECT_EQ(ward->refusals, 0);
}

TEST_F(ServingTest, EachDeliveryShowsItsOwnLineAndTheActiveDepartmentAddsItsWhiteBonus) {
    struct Case {
        int itemId;
        int points;
        std::vector<std::wstring> lines;
    };
    const Case cases[] = {
        {ItemId::Medicine, 120, {L"+120", L"POINT_MEDKIT x 1", L"+70", L"POINT_TREATMENT_MATCHING x 2"}},
        {ItemId::Clothes, 80, {L"+80", L"POINT_SHEETS x 1", L"+70", L"POINT_TREATMENT_MATCHING x 2"}},
        {ItemId::Flowers, 25, {L"+25", L"POINT_FLOWERS", L"+70", L"POINT_TREATMENT_MATCHING x 2"}},
        // Pills and first-aid kits show only the bonus.
        {ItemId::Pills, 60, {L"+70", L"POINT_TREATMENT_MATCHING x 2"}},
        {ItemId::FirstAidKit, 70, {L"+70", L"POINT_TREATMENT_MATCHING x 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.itemId);
        ASSERT_TRUE(StartWard());
        auto patient = InRoom(1);
        ActivateDepartment();
        ASSERT_NE(Ask(patient, c.itemId), nullptr);
        Carry({c.itemId});
        ward->ServeRoom(Room(1));
        EXPECT_EQ(NursePoints(), c.points + 70);
        EXPECT_EQ(LastEffectLines(), c.lines);
        EXPECT_EQ(LineColor(static_cast<int>(c.lines.size()) - 1), Lark::Color(255, 255, 255, 255));
        EXPECT_EQ(ward->comboCount, 1);
        EXPECT_FALSE(ward->nurse->HasItem(c.itemId));
    }
}

TEST_F(ServingTest, MoppingScoresFlatWithoutARequestAndTheBucketsPriceWithOne) {
    ASSERT_TRUE(StartWard());
    auto patient = InRoom(1);
    ActivateDepartment();
    // No request: a flat 10 plus the hidden bonus.
    Room(1)->ShowWaterSplash();
    ASSERT_TRUE(Room(1)->HasWaterSplash());
    Carry({ItemId::Bucket});
    ward->ServeRoom(Room(1));
    EXPECT_FALSE(Room(1)->HasWaterSplash());
    EXPECT_EQ(NursePoints(), 10 + 70);
    EXPECT_EQ(LastEffectLines(), (std::vector<std::wstring>{L"+10", L"POINT_MOP x 1"}));
    EXPECT_EQ(Records("sound SOUND_M_USE_MOP").size(), 1u);
    // She played "Clean" once and stands again.
    EXPECT_EQ(ward->nurse->GetPreviousAnimationState(), kAnimClean);
    EXPECT_EQ(ward->nurse->GetAnimationState(), kAnimIdle);

    // A bucket request (it spills the splash) goes on with the run: 30 x 2,
    // the bonus in white first.
    auto request = Ask(patient, ItemId::Bucket);
    ASSERT_NE(request, nullptr);
    ASSERT_TRUE(Room(1)->HasWaterSplash());
    Carry({ItemId::Bucket});
    ward->ServeRoom(Room(1));
    EXPECT_EQ(request->GetState(), kRequestCompleted);
    EXPECT_EQ(NursePoints(), 80 + 60 + 70);
    EXPECT_EQ(LastEffectLines(),
              (std::vector<std::wstring>{L"+70", L"POINT_TREATMENT_MATCHING x 2", L"+60", L"POINT_MOP x 2"}));
    EXPECT_EQ(ward->comboCount, 2);
    EXPECT_EQ(ward->bestCombo, 2);

    // A bucket request without a splash refuses and keeps the mop.
    request = Ask(patient, ItemId::Bucket);
    Room(1)->RemoveWaterSplash();
    Carry({ItemId::Bucket});
    ward->ServeRoom(Room(1));
    EXPECT_EQ(ward->refusals, 1);
    EXPECT_EQ(request->GetState(), kRequestRunning);
    EXPECT_TRUE(ward->nurse->HasItem(ItemId::Bucket));
}

TEST_F(ServingTest, PillsGiveOneExtraHeartOnceAndTheSecondDoseIsRefused) {
    ASSERT_TRUE(StartWard());
    // With and without a running request of another item.
    for (bool withRequest : {false, true}) {
        SCOPED_TRACE(withRequest);
        ASSERT_TRUE(StartWard());
        auto patient = InRoom(1, 3);
        std::shared_ptr<TRequest> request = withRequest ? Ask(patient, ItemId::Syringe) : nullptr;
        Carry({ItemId::Pills, ItemId::Pills});
        ward->ServeRoom(Room(1));
        EXPECT_EQ(patient->GetPatience()->GetHearts(), 4);
        EXPECT_TRUE(patient->HasExtraHeart());
        EXPECT_EQ(ward->nurse->CountItems(ItemId::Pills), 1);
        EXPECT_EQ(NursePoints(), 0);
        if (request) {
            EXPECT_EQ(request->GetState(), kRequestRunning);
        }

        ward->ServeRoom(Room(1));
        EXPECT_EQ(patient->GetPatience()->GetHearts(), 4);
        EXPECT_EQ(ward->refusals, 1);
        EXPECT_EQ(ward->nurse->CountItems(ItemId::Pills), 1);
        EXPECT_EQ(LastEffectLines(), (std::vector<std::wstring>{L"POINT_NO_MORE_PILLS"}));
    }
    // Five hearts: no pill to give, refused.
    auto patient = InRoom(2, 5);
    ward->refusals = 0;
    ward->ServeRoom(Room(2));
    EXPECT_EQ(ward->refusals, 1);
    EXPECT_EQ(patient->GetPatience()->GetHearts(), 5);
    EXPECT_FALSE(patient->HasExtraHeart());
}

TEST_F(ServingTest, ServicesCompleteWithoutPointsAndWhatCannotBeDoneRefuses) {
    ASSERT_TRUE(StartWard());
    auto patient = InRoom(1);
    // Ice cream: taken and completed, no points; without one: refused.
    auto request = Ask(patient, ItemId::IceCream);
    ASSERT_NE(request, nullptr);
    ward->ServeRoom(Room(1));
    EXPECT_EQ(ward->refusals, 1);
    EXPECT_EQ(request->GetState(), kRequestRunning);
    Carry({ItemId::IceCream});
    ward->ServeRoom(Room(1));
    EXPECT_EQ(request->GetState(), kRequestCompleted);
    EXPECT_EQ(NursePoints(), 0);
    EXPECT_EQ(ward->comboCount, 0);

    // A scream is calmed by the visit alone.
    request = Ask(patient, ItemId::Scream);
    ASSERT_NE(request, nullptr);
    ward->ServeRoom(Room(1));
    EXPECT_EQ(request->GetState(), kRequestCompleted);

    // An item the nurse does not carry, and an empty room: refused.
    request = Ask(patient, ItemId::Chart);
    ward->ServeRoom(Room(1));
    EXPECT_EQ(request->GetState(), kRequestRunning);
    ward->ServeRoom(Room(2));
    EXPECT_EQ(ward->refusals, 3);
    EXPECT_EQ(NursePoints(), 0);
}

TEST_F(ServingTest, AVisitorInExtraTimeIsFinishedNotCompletedAndAPetIsSentHome) {
    ASSERT_TRUE(StartWard());
    auto patient = InRoom(1);
    // Outside extra time a visitor request cannot be served.
    auto request = Ask(patient, ItemId::Visitor);
    ASSERT_NE(request, nullptr);
    ward->ServeRoom(Room(1));
    EXPECT_EQ(ward->refusals, 1);
    // The visit runs over into its extra time: the nurse sends the visitor
    // out; the request runs on until the visit itself ends.
    patient->SetState(kPatientVisitorCalled);
    request->Expire();
    ASSERT_TRUE(patient->IsInExtraTime());
    ASSERT_EQ(request->GetState(), kRequestRunning);
    ward->ServeRoom(Room(1));
    EXPECT_FALSE(patient->IsInExtraTime());
    EXPECT_EQ(request->GetState(), kRequestRunning);
    EXPECT_EQ(ward->nurse->GetPreviousAnimationState(), kAnimGoOut);
    EXPECT_EQ(Records("sound SOUND_M_REQUEST_DONE").size(), 1u);
    EXPECT_EQ(ward->refusals, 1);
    patient->SetState(kPatientInRoom);

    // A pet request with the pet in the room: it leaves, the request is
    // hidden and completed.
    auto pet = std::make_shared<TMedvalePet>();
    Room(1)->SetPet(pet);
    request = Ask(patient, ItemId::Pet);
    ASSERT_NE(request, nullptr);
    ward->ServeRoom(Room(1));
    EXPECT_EQ(request->GetState(), kRequestCompleted);
    EXPECT_EQ(ward->nurse->GetPreviousAnimationState(), kAnimGoOut);
    EXPECT_FALSE(std::dynamic_pointer_cast<TVisualRequest>(request)->IsVisible());
    EXPECT_EQ(ward->refusals, 1);
}

// A visit over waits for the nurse, and its room's own sign says so from
// the end of the visit's time (its extra time, through the heart it costs)
// until the nurse sees the visitor out or the patient gives up; the other
// room's sign goes its own way.
TEST_F(ServingTest, ARoomsSignShowsWhileItsVisitOverWaitsForTheNurse) {
    ASSERT_TRUE(StartWard());
    const std::shared_ptr<TMedvalePatient> patients[] = {InRoom(1), InRoom(2)};
    std::shared_ptr<TRequest> visits[2];
    Lark::ClipPtr signs[2];
    for (int n = 0; n < 2; ++n) {
        ASSERT_NE(patients[n], nullptr);
        visits[n] = Ask(patients[n], ItemId::Visitor);
        ASSERT_NE(visits[n], nullptr);
        patients[n]->SetState(kPatientVisitorCalled);
        signs[n] = screen->GetScene()->FindClip(n == 0 ? "_root.VisitOverSign01" : "_root.VisitOverSign02");
        ASSERT_NE(signs[n], nullptr);
        // Set at its room's bubble.
        const Lark::LarkVector2 bubble = Room(n + 1)->GetRequestPlace()->GetWorldPosition();
        EXPECT_EQ(signs[n]->GetWorldPosition().x, bubble.x);
        EXPECT_EQ(signs[n]->GetWorldPosition().y, bubble.y);
    }
    struct Step {
        const char* what;
        std::function<void()> act;
        bool shown[2];
    };
    const Step steps[] = {
        {"the visits run", [] {}, {false, false}},
        {"the first visit's time runs out", [&] { visits[0]->Expire(); }, {true, false}},
        {"its extra time runs out too, a heart lost", [&] { visits[0]->Expire(); }, {true, false}},
        {"the second visit's time runs out", [&] { visits[1]->Expire(); }, {true, true}},
        {"the nurse sees the first visitor out", [&] { ward->ServeRoom(Room(1)); }, {false, true}},
        {"the second patient gives up", [&] { patients[1]->SetState(kPatientLeaving); }, {false, false}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ward->UpdateVisitOverSigns();
        for (int n = 0; n < 2; ++n) EXPECT_EQ(signs[n]->IsVisible(), step.shown[n]) << "room " << n + 1;
    }
    EXPECT_EQ(patients[0]->GetPatience()->GetHearts(), 2);
    // The visitor's way out completes the request; the click was no refusal.
    EXPECT_EQ(visits[0]->GetState(), kRequestRunning);
    EXPECT_EQ(ward->refusals, 0);
}

TEST_F(ServingTest, FlowersGoToAnEmptyRoomOrServeThePatientWhoAsksForThem) {
    ASSERT_TRUE(StartWard());
    Carry({ItemId::Flowers, ItemId::Flowers});
    ward->ServeRoom(Room(2));
    EXPECT_TRUE(Room(2)->HasFlowers());
    EXPECT_EQ(ward->nurse->CountItems(ItemId::Flowers), 1);
    EXPECT_EQ(NursePoints(), 0);
    // A room that has its flowers already: nothing to do there.
    ward->ServeRoom(Room(2));
    EXPECT_EQ(ward->refusals, 1);

    auto patient = InRoom(1);
    auto request = Ask(patient, ItemId::Flowers);
    ward->ServeRoom(Room(1));
    EXPECT_EQ(request->GetState(), kRequestCompleted);
    EXPECT_FALSE(Room(1)->HasFlowers());
    EXPECT_EQ(NursePoints(), 25);

    // The patient entering a room with flowers brings their price.
    ward->AwardFlowersPoints(300.0f, 200.0f);
    EXPECT_EQ(NursePoints(), 50);
    EXPECT_EQ(LastEffectLines(), (std::vector<std::wstring>{L"+25", L"POINT_FLOWERS"}));
}

TEST_F(ServingTest, RequestPricesAreTheEntryAsANumberOrAHundred) {
    struct Case {
        std::string entries;
        int flowers;
        bool told;
    };
    const Case cases[] = {
        {"Flowers='40'", 40, false},
        {"Syringe='80'", 100, false},
        {"", 100, false},
        {"Flowers='abc'", 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        wardtest::WardParts parts;
        parts.requestPoints = c.entries;
        problems.clear();
        ASSERT_TRUE(StartWard(parts));
        EXPECT_EQ(ward->GetRequestPoints("Flowers"), c.flowers);
        ward->AwardFlowersPoints(300.0f, 200.0f);
        ward->AwardFlowersPoints(300.0f, 200.0f);
        EXPECT_EQ(NursePoints(), 2 * c.flowers);
        // A bad entry is told once, however often it is priced.
        int told = 0;
        for (const std::string& line : problems) told += line.find("Flowers") != std::string::npos;
        EXPECT_EQ(told, c.told ? 1 : 0);
    }
}

TEST_F(ServingTest, CuredPatientsEarnHeartsByTheirPatienceAndTheirPartner) {
    struct Case {
        int hearts;
        bool partner;
        int earned;
    };
    const Case cases[] = {
        {5, false, 2}, {5, true, 4}, {4, false, 1}, {4, true, 2}, {3, false, 0}, {3, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hearts) + (c.partner ? " with a partner" : ""));
        ASSERT_TRUE(StartWard());
        auto patient = InRoom(1, c.hearts);
        auto other = InRoom(2, 1);
        if (c.partner) patient->SetPartner(other);
        ward->OnPatientHealed(patient);
        EXPECT_EQ(ward->healedCount, 1);
        EXPECT_EQ(ward->heartsEarned, c.earned);
        EXPECT_EQ(NursePoints(), c.partner ? 300 : 0);
        std::vector<std::wstring> lines = {L"POINT_PATIENT_HEALED"};
        if (c.partner) lines = {L"+300", L"POINT_PAIR_MACHING", L"POINT_PATIENT_HEALED"};
        EXPECT_EQ(LastEffectLines(), lines);
        // Its room's department slot is emptied.
        EXPECT_EQ(department->placements, std::vector<std::string>{"-1"});
    }
}

TEST_F(ServingTest, APatientLeavingUnhealedCountsAndCostsAHealthHeartInEndlessPlay) {
    ASSERT_TRUE(StartWard());
    auto patient = InRoom(1);
    ward->OnPatientMoved(patient);
    EXPECT_EQ(ward->lostCount, 1);
    EXPECT_EQ(NursePoints(), 0);
    EXPECT_EQ(Records("sound SOUND_M_PATIENT_MOVED").size(), 1u);
    // "Patient left" waits until the patient is out of its bed.
    EXPECT_TRUE(ward->pointEffects.empty());
    ward->ShowPatientLeft(patient);
    EXPECT_EQ(LastEffectLines(), (std::vector<std::wstring>{L"POINT_PATIENT_MOVED"}));
    EXPECT_EQ(department->placements, std::vector<std::string>{"-1"});

    // Endless play: one health heart each, never below 0.
    ward->health = CreatePatience(ward, InRoom(2)->GetPatience()->GetClip());
    ASSERT_NE(ward->health, nullptr);
    ward->health->SetHeartsQuietly(1);
    ward->OnPatientMoved(patient);
    EXPECT_EQ(ward->health->GetHearts(), 0);
    ward->OnPatientMoved(patient);
    EXPECT_EQ(ward->health->GetHearts(), 0);
    EXPECT_EQ(ward->lostCount, 3);
}

} // namespace
