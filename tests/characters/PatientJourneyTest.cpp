// Patients' journeys on the first sample level, in the headless level with
// its real staff: a cure after a transport by elevator, a patient never
// served, the surgery with the bed changed meanwhile, the visitor call, and
// each journey on a level that lacks a node it needs. Seeded, 1/60 s frames,
// each scenario under its watchdog (the trace is printed on failure).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/FakeLevel.h"
#include "framework/app/System.h"
#include "framework/data/FileSystem.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Graph.h"
#include "framework/scene/Scene.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/characters/Doctor.h"
#include "game/characters/Paramedic.h"
#include "game/characters/Patient.h"
#include "game/characters/Pet.h"
#include "game/characters/Visitor.h"
#include "game/world/Item.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Patience.h"
#include "game/world/ProgressBar.h"
#include "game/world/Reception.h"
#include "game/world/Request.h"
#include "game/world/SurgeryRoom.h"

namespace {

using testlevel::FakeLevel;

std::shared_ptr<Lark::Image> MakeHeadlessImage() { return std::make_shared<Lark::HeadlessImage>(); }

int ItemOf(const std::shared_ptr<TRequest>& request) {
    return request && request->GetItem() ? request->GetItem()->GetItemId() : -1;
}

// The sample data mounted with the first level's pictures, and the level
// made from it as the loader makes it.
class PatientJourneyTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path bin(LARK_TEST_BIN_DIR);
        ASSERT_TRUE(Lark::InitFileSystem((bin / "medvale").c_str()));
        ASSERT_EQ(Lark::MountArchive((bin / "Game.pak").c_str(), nullptr, false), 1);
        Lark::GetSystem()->resourceManager = manager;
        Lark::ResourceManager::SetImageFactory(&MakeHeadlessImage);
        ASSERT_TRUE(manager->LoadResourceManifest("properties/ResourceManifest.xml") && manager->LoadGroup("Level_00"))
            << manager->GetLastError();
        level = FakeLevel::CreateLevel("properties/level/Level_00.xml", 7);
        ASSERT_NE(level, nullptr);
        ASSERT_FALSE(level->paramedics.empty());
        ASSERT_FALSE(level->doctors.empty());
        ASSERT_FALSE(level->visitors.empty());
    }
    void TearDown() override {
        patients.clear();
        level.reset();
        Lark::ResourceManager::SetImageFactory(nullptr);
        Lark::GetSystem()->resourceManager.reset();
        Lark::DeinitFileSystem();
    }

    // A patient of that row as the level makes one: a copy of its template
    // under "Characters", a reception waiting place, state 0.
    std::shared_ptr<TMedvalePatient> AddPatient(const std::string& row) {
        auto config = std::dynamic_pointer_cast<TMedvalePatientConfig>(level->GetConfig()->FindCustomerConfig(row));
        EXPECT_NE(config, nullptr) << row;
        if (!config) return {};
        std::shared_ptr<Lark::Scene> scene = level->GetScene();
        Lark::ClipPtr clip =
            scene->FindClip("_root.Characters")->AddChildCopy(scene->FindClip("_library." + config->templateName));
        char name[32];
        std::snprintf(name, sizeof(name), "Patient%02d", static_cast<int>(patients.size()) + 1);
        clip->SetName(name);
        auto patient = CreateMedvalePatient(level, clip, config);
        EXPECT_NE(patient, nullptr);
        if (!patient) return {};
        patient->SetReceptionSlot(level->receptions.at(0)->TakeFreeSlot(patient));
        patient->SetState(kPatientAtReception);
        patients.push_back(patient);
        return patient;
    }
    // The player drops the patient on the room.
    void DropOnRoom(const std::shared_ptr<TMedvalePatient>& patient, int number) {
        std::shared_ptr<TMedvaleRoom> room = level->FindRoom(number);
        ASSERT_NE(room, nullptr);
        room->SetOccupant(patient);
        patient->AssignRoom(room);
        patient->MoveToRoom();
    }
    // The patients the test made, once a frame (the level's frame updates
    // and draws the scene: the cure waits for the joy animation's end).
    void UpdatePatients() {
        for (const auto& patient : patients) patient->Update(FakeLevel::kStep);
    }
    // Frames until done.
    bool RunUntil(const std::function<bool()>& done, float seconds, const std::string& scenario) {
        return level->RunUntil(
            [&] {
                UpdatePatients();
                return done();
            },
            static_cast<int>(seconds * 60.0f), scenario);
    }
    void RunFor(float seconds) {
        for (int frame = 0; frame < static_cast<int>(seconds * 60.0f + 0.5f); ++frame) {
            UpdatePatients();
            level->Frame();
        }
    }
    // The paramedic a journey holds, or empty.
    std::shared_ptr<TMedvaleParamedic> ReservedParamedic() const {
        for (const auto& m : level->paramedics)
            if (m->IsReserved()) return m;
        return {};
    }
    // Brought into the room by the paramedic: out of state 0, its first
    // request of the list raised (a call may already have changed the
    // state).
    void TransportTo(const std::shared_ptr<TMedvalePatient>& patient, int room) {
        DropOnRoom(patient, room);
        ASSERT_TRUE(RunUntil([&] { return patient->IsTransported() && patient->GetState() != kPatientAtReception; },
                             90.0f, "transport"));
    }
    bool AnyStaffReserved() const {
        for (const auto& m : level->paramedics)
            if (m->IsReserved()) return true;
        for (const auto& d : level->doctors)
            if (d->IsReserved()) return true;
        for (const auto& v : level->visitors)
            if (v->IsReserved()) return true;
        return false;
    }
    size_t TraceCount(const std::string& text) const {
        return static_cast<size_t>(std::count_if(level->trace.begin(), level->trace.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos;
        }));
    }
    // The level's serving code: the request completed, then its effects.
    static void Serve(const std::shared_ptr<TMedvalePatient>& patient) {
        patient->GetCurrentRequest()->Complete();
        patient->FinishRequestEffects();
    }
    // The first level has no row asking for the special requests: the test
    // gives a row of it that request list (item, start delay).
    void SetRequests(const std::string& row, const std::vector<std::pair<int, float>>& list) {
        std::shared_ptr<TCustomerConfig> config = level->GetConfig()->FindCustomerConfig(row);
        ASSERT_NE(config, nullptr) << row;
        config->requests.clear();
        for (const auto& [item, delay] : list) {
            TRequestConfig record;
            record.itemId = item;
            record.startDelay = delay;
            config->requests.push_back(record);
        }
    }
    // A man in Room01 and a woman in Room02 (the first floor's room pair),
    // brought in and paired as the level pairs them, the coin left out: the
    // woman waits in state 10, the man takes on the "PatientPair" requests.
    std::pair<std::shared_ptr<TMedvalePatient>, std::shared_ptr<TMedvalePatient>> Couple() {
        auto man = AddPatient("PatientSimple");
        auto woman = AddPatient("PatientPair");
        if (!man || !woman) return {};
        DropOnRoom(man, 1);
        DropOnRoom(woman, 2);
        if (!RunUntil([&] { return man->GetState() == kPatientInRoom && woman->GetState() == kPatientInRoom; }, 120.0f,
                      "both in their rooms"))
            return {};
        man->SetPartner(woman);
        woman->SetPartner(man);
        woman->SetState(kPatientPartner);
        man->LoadRequests("PatientPair");
        return {man, woman};
    }
    // Renames every graph node id of that value, so the level lacks it.
    void RemoveNodes(const std::string& id) {
        for (const auto& node : level->GetScene()->GetGraphs().front().GetNodes())
            if (node->id == id) node->id = "Removed" + id;
    }

    std::shared_ptr<Lark::ResourceManager> manager = std::make_shared<Lark::ResourceManager>();
    std::shared_ptr<FakeLevel> level;
    std::vector<std::shared_ptr<TMedvalePatient>> patients;
};

// Transport by elevator to Room01, Medicine shown and served: hearts 3 to 4,
// cured 2.5 s later and the level told once.
TEST_F(PatientJourneyTest, CureAfterATransportByElevator) {
    auto patient = AddPatient("PatientSimple");
    ASSERT_NE(patient, nullptr);
    DropOnRoom(patient, 1);
    bool rode = false;
    bool transported = false;
    ASSERT_TRUE(RunUntil(
        [&] {
            transported = transported || patient->IsBeingTransported();
            for (const auto& m : level->paramedics) rode = rode || m->IsInElevator();
            return patient->GetState() == kPatientInRoom;
        },
        90.0f, "transport to Room01"));
    EXPECT_TRUE(transported);
    EXPECT_TRUE(rode);
    std::shared_ptr<TMedvaleRoom> room = level->FindRoom(1);
    EXPECT_EQ(patient->GetClip()->GetParent(), room->GetPatientPlace());
    ASSERT_EQ(ItemOf(patient->GetCurrentRequest()), ItemId::Medicine);
    RunFor(0.1f);
    EXPECT_EQ(room->GetCurrentRequest(), patient->GetCurrentRequest());
    ASSERT_TRUE(RunUntil([&] { return !AnyStaffReserved() && !patient->GetParamedic(); }, 30.0f, "paramedic released"));
    EXPECT_EQ(patient->GetPatience()->GetHearts(), 3);

    patient->GetCurrentRequest()->Complete();
    patient->FinishRequestEffects();
    EXPECT_EQ(patient->GetPatience()->GetHearts(), 4);
    RunFor(2.4f);
    EXPECT_EQ(patient->GetState(), kPatientInRoom);
    ASSERT_TRUE(RunUntil([&] { return patient->GetState() == kPatientCured; }, 0.5f, "cured after 2.5 s"));
    EXPECT_EQ(level->healedCount, 1);

    // The joy animation plays to its end; then the patient disappears and
    // leaves the LaundryOut request in its room, which holds the room until
    // it is collected.
    ASSERT_TRUE(RunUntil([&] { return ItemOf(patient->GetCurrentRequest()) == ItemId::LaundryOut; }, 3.0f,
                         "the joy played, LaundryOut raised"));
    const std::shared_ptr<TRequest> laundryOut = patient->GetCurrentRequest();
    EXPECT_EQ(level->FindRequest("Patient01"), laundryOut);
    RunFor(0.1f);
    EXPECT_EQ(room->GetCurrentRequest(), laundryOut);
    EXPECT_EQ(room->GetOccupant(), patient);
    EXPECT_FALSE(patient->HasLeft());
    EXPECT_FALSE(patient->GetPatience()->GetClip()->IsVisible());
    laundryOut->Complete();
    EXPECT_EQ(laundryOut->GetState(), kRequestCompleted);
    EXPECT_TRUE(patient->HasLeft());
    EXPECT_EQ(room->GetOccupant(), nullptr);
    EXPECT_EQ(room->GetCurrentRequest(), nullptr);
    RunFor(1.0f);
    EXPECT_EQ(level->healedCount, 1);
    EXPECT_EQ(level->lostCount, 0);
}

// Never served: the Medicine request expires after 30 s, then 15 s, then
// 10 s; hearts 3, 2, 1, 0; the patient leaves unhealed (the level told
// once), wheeled out of its room by a paramedic while the room gets its
// LaundryOut request, and the paramedic is released at the entrance.
TEST_F(PatientJourneyTest, NeverServedLeavesFromTheRoom) {
    auto patient = AddPatient("PatientSimple");
    ASSERT_NE(patient, nullptr);
    TransportTo(patient, 3);
    ASSERT_EQ(ItemOf(patient->GetCurrentRequest()), ItemId::Medicine);
    const std::shared_ptr<TRequest> request = patient->GetCurrentRequest();
    std::vector<int> hearts{patient->GetPatience()->GetHearts()};
    std::vector<int> frames;
    int frame = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
            ++frame;
            if (patient->GetPatience()->GetHearts() != hearts.back()) {
                hearts.push_back(patient->GetPatience()->GetHearts());
                frames.push_back(frame);
            }
            return patient->GetState() == kPatientLeaving;
        },
        70.0f, "three expiries"));
    EXPECT_EQ(hearts, (std::vector<int>{3, 2, 1, 0}));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_NEAR((frames[0]) / 60.0f, 30.0f, 0.5f);
    EXPECT_NEAR((frames[1] - frames[0]) / 60.0f, 15.0f, 0.1f);
    EXPECT_NEAR((frames[2] - frames[1]) / 60.0f, 10.0f, 0.1f);
    EXPECT_EQ(level->lostCount, 1);
    std::shared_ptr<TMedvaleParamedic> medic;
    ASSERT_TRUE(RunUntil(
        [&] {
            if (!medic) medic = ReservedParamedic();
            return ItemOf(patient->GetCurrentRequest()) == ItemId::LaundryOut;
        },
        30.0f, "wheeled out with the room's LaundryOut"));
    ASSERT_TRUE(RunUntil([&] { return medic && !medic->IsReserved(); }, 60.0f, "paramedic released"));
    ASSERT_NE(medic->GetCurrentNode(), nullptr);
    EXPECT_EQ(medic->GetCurrentNode()->id, "Entrance");
    EXPECT_EQ(medic->GetPatient(), nullptr);
    EXPECT_FALSE(patient->HasLeft());
    patient->GetCurrentRequest()->Complete();
    EXPECT_TRUE(patient->HasLeft());
    EXPECT_EQ(level->FindRoom(3)->GetOccupant(), nullptr);
    EXPECT_EQ(level->lostCount, 1);
}

// The acceptance scenario: the surgery with the bed changed meanwhile. The
// Laundry request stands in the level for the held Surgery request, which
// does not count down; the paramedic brings the patient back as far as the
// "Wait" node on its way (by the surgery room's door on the ground floor),
// or else the room floor's paramedic post (by the elevator upstairs), out
// of the way of the item sources, and waits there, the patient's hearts in
// view, until the laundry is collected; the
// Surgery request then runs on, and the patient ends in its room (state 3)
// with the Surgery request completed and everyone released.
TEST_F(PatientJourneyTest, SurgeryWithLaundryCompletes) {
    struct Case {
        int room;
        const char* wait;
    };
    // The surgery alone: the first patient is cured and leaves while the
    // second is carried.
    SetRequests("PatientSurgery", {{ItemId::Surgery, 0.0f}});
    for (const Case c : {Case{3, "Floor00SurgeryWait"}, Case{1, "Floor01Paramedic"}}) {
        SCOPED_TRACE(c.room);
        auto patient = AddPatient("PatientSurgery");
        ASSERT_NE(patient, nullptr);
        const std::string key = patient->GetClip()->GetName();
        TransportTo(patient, c.room);
        ASSERT_EQ(patient->GetState(), kPatientCalledToSurgery);
        const std::shared_ptr<TRequest> surgery = patient->GetCurrentRequest();
        ASSERT_EQ(ItemOf(surgery), ItemId::Surgery);
        ASSERT_TRUE(RunUntil([&] { return ItemOf(patient->GetCurrentRequest()) == ItemId::Laundry; }, 60.0f,
                             "the bed is to be changed"));
        EXPECT_EQ(patient->GetHeldRequest(), surgery);
        EXPECT_EQ(level->FindRequest(key), patient->GetCurrentRequest());
        const float held = surgery->GetTimeLeft();
        std::shared_ptr<TMedvaleParamedic> medic = patient->GetParamedic();
        ASSERT_NE(medic, nullptr);
        ASSERT_TRUE(RunUntil([&] { return patient->IsWaitingForLaundry() && !medic->IsWalking(); }, 60.0f,
                             "the operation, then waiting for the laundry"));
        EXPECT_TRUE(level->GetSurgeryRoom()->GetSurgeryTime() > 0.0f);
        ASSERT_NE(medic->GetCurrentNode(), nullptr);
        EXPECT_EQ(medic->GetCurrentNode()->name, c.wait);
        RunFor(3.0f);
        EXPECT_EQ(medic->GetCurrentNode()->name, c.wait);
        EXPECT_FALSE(medic->IsWalking());
        EXPECT_EQ(surgery->GetTimeLeft(), held);
        EXPECT_EQ(patient->GetState(), kPatientCalledToSurgery);
        // The hearts show over the patient in the wheelchair.
        const Lark::ClipPtr hearts = patient->GetPatience()->GetClip();
        ASSERT_NE(hearts, nullptr);
        for (Lark::ClipPtr clip = hearts; clip; clip = clip->GetParent())
            EXPECT_TRUE(clip->IsVisible()) << clip->GetName();
        const Lark::LarkVector2 at = hearts->GetWorldPosition();
        EXPECT_TRUE(at.x >= 0.0f && at.x < 1024.0f && at.y >= 0.0f && at.y < 768.0f) << at.x << ", " << at.y;

        patient->GetCurrentRequest()->Complete();
        EXPECT_EQ(patient->GetCurrentRequest(), surgery);
        EXPECT_EQ(level->FindRequest(key), surgery);
        RunFor(0.5f);
        EXPECT_LT(surgery->GetTimeLeft(), held);
        ASSERT_TRUE(RunUntil([&] { return patient->GetState() == kPatientInRoom; }, 60.0f, "back in the room"));
        EXPECT_EQ(surgery->GetState(), kRequestCompleted);
        EXPECT_EQ(patient->GetClip()->GetParent(), level->FindRoom(c.room)->GetPatientPlace());
        ASSERT_TRUE(RunUntil([&] { return !AnyStaffReserved(); }, 30.0f, "staff released"));
        EXPECT_EQ(patient->GetParamedic(), nullptr);
        EXPECT_EQ(level->GetSurgeryRoom()->GetOccupant(), nullptr);
        EXPECT_EQ(level->lostCount, 0);
    }
}

// The visitor call: while every visitor is busy the call is written and
// tried again every 2.5 s; a free visitor walks into the room, the visit
// lasts 4 to 12 s on the room's progress bar; served, the visitor walks out
// and the patient is back in state 3 with the Visitor request completed
// and its next request raised.
TEST_F(PatientJourneyTest, VisitorCallRetriesThenVisits) {
    for (const auto& v : level->visitors) v->SetReserved(true);
    auto patient = AddPatient("PatientVisit");
    ASSERT_NE(patient, nullptr);
    DropOnRoom(patient, 3);
    ASSERT_TRUE(RunUntil([&] { return TraceCount("Calling for visitor") == 1; }, 90.0f, "first call"));
    RunFor(2.45f);
    EXPECT_EQ(TraceCount("Calling for visitor"), 1u);
    RunFor(0.1f);
    EXPECT_EQ(TraceCount("Calling for visitor"), 2u);
    RunFor(2.55f);
    EXPECT_EQ(TraceCount("Calling for visitor"), 3u);
    EXPECT_EQ(patient->GetState(), kPatientInRoom);
    EXPECT_NE(ItemOf(patient->GetCurrentRequest()), ItemId::Visitor);

    for (const auto& v : level->visitors) v->SetReserved(false);
    ASSERT_TRUE(RunUntil([&] { return patient->GetState() == kPatientVisitorCalled; }, 3.0f, "a visitor found"));
    const std::shared_ptr<TRequest> visit = patient->GetCurrentRequest();
    ASSERT_EQ(ItemOf(visit), ItemId::Visitor);
    std::shared_ptr<TMedvaleRoom> room = level->FindRoom(3);
    ASSERT_TRUE(RunUntil([&] { return room->IsProgressBarVisible(); }, 60.0f, "the visit starts"));
    EXPECT_GE(visit->GetDuration(), 4.0f);
    EXPECT_LE(visit->GetDuration(), 12.0f);
    auto visitor = std::find_if(level->visitors.begin(), level->visitors.end(),
                                [](const auto& v) { return v->IsReserved(); });
    ASSERT_NE(visitor, level->visitors.end());
    EXPECT_EQ((*visitor)->GetClip()->GetParent(), room->GetVisitorPlace());

    // The request is shown quietly: the bar fills with the visit's time and
    // the request shows (sound, bar hidden) once the bar reaches 0.99.
    EXPECT_TRUE(room->IsQuiet());
    EXPECT_EQ(room->GetCurrentRequest(), visit);
    const auto soundsBefore = std::count(level->record.begin(), level->record.end(), "sound SOUND_M_NEW_REQUEST");
    float lastValue = 0.0f;
    ASSERT_TRUE(RunUntil(
        [&] {
            if (room->IsQuiet()) lastValue = room->GetProgressBar()->GetValue();
            return !room->IsQuiet();
        },
        13.0f, "the request shows"));
    EXPECT_LT(lastValue, 0.99f);
    EXPECT_GE(lastValue, 0.99f - FakeLevel::kStep / visit->GetDuration() * 1.01f);
    EXPECT_FALSE(room->IsProgressBarVisible());
    EXPECT_EQ(std::count(level->record.begin(), level->record.end(), "sound SOUND_M_NEW_REQUEST"), soundsBefore + 1);
    EXPECT_EQ(visit->GetState(), kRequestRunning);

    patient->FinishRequestEffects();
    ASSERT_TRUE(RunUntil([&] { return patient->GetState() == kPatientInRoom; }, 60.0f, "the visitor leaves"));
    EXPECT_EQ(visit->GetState(), kRequestCompleted);
    EXPECT_FALSE((*visitor)->IsReserved());
    EXPECT_NE((*visitor)->GetClip()->GetParent(), room->GetVisitorPlace());
    EXPECT_EQ(ItemOf(patient->GetCurrentRequest()), ItemId::Medicine);
}

// A patient whose visit runs into its extra time and who leaves unhealed:
// the visitor walks out, and the end of its way out leaves the patient in
// state 4 (the level told once).
TEST_F(PatientJourneyTest, VisitorWayOutLeavesALeavingPatientAlone) {
    auto patient = AddPatient("PatientVisit");
    ASSERT_NE(patient, nullptr);
    DropOnRoom(patient, 3);
    ASSERT_TRUE(RunUntil([&] { return patient->GetState() == kPatientVisitorCalled; }, 90.0f, "a visitor found"));
    ASSERT_TRUE(RunUntil([&] { return patient->IsInExtraTime(); }, 60.0f, "extra time"));
    patient->GetPatience()->SetHearts(1);
    ASSERT_TRUE(RunUntil([&] { return patient->GetState() == kPatientLeaving; }, 120.0f, "leaves unhealed"));
    ASSERT_TRUE(RunUntil([&] { return !AnyStaffReserved(); }, 90.0f, "visitor and paramedic released"));
    EXPECT_EQ(patient->GetState(), kPatientLeaving);
    EXPECT_EQ(level->lostCount, 1);
}

// A couple: the partner in state 10 shows no hearts and asks for its Heart
// without handlers; when the man's list ends he is cured and she follows
// (the love particle at her room), both leave their LaundryOut and go.
TEST_F(PatientJourneyTest, ThePartnerFollowsTheCure) {
    auto [man, woman] = Couple();
    ASSERT_TRUE(man && woman);
    EXPECT_EQ(ItemOf(woman->GetCurrentRequest()), ItemId::Heart);
    EXPECT_FALSE(woman->GetPatience()->GetClip()->IsVisible());
    ASSERT_TRUE(RunUntil(
        [&] {
            const std::shared_ptr<TRequest> request = man->GetCurrentRequest();
            if (man->GetState() == kPatientInRoom && request && request->GetState() == kRequestRunning) Serve(man);
            return man->GetState() == kPatientCured;
        },
        30.0f, "the man's list served"));
    EXPECT_EQ(woman->GetState(), kPatientCured);
    EXPECT_EQ(level->healedCount, 2);
    EXPECT_EQ(std::count_if(level->record.begin(), level->record.end(),
                            [](const std::string& line) { return line.rfind("spawn PARTICLE_M_LOVE", 0) == 0; }),
              1);
    ASSERT_TRUE(RunUntil(
        [&] {
            return ItemOf(man->GetCurrentRequest()) == ItemId::LaundryOut &&
                   ItemOf(woman->GetCurrentRequest()) == ItemId::LaundryOut;
        },
        3.0f, "both joys played"));
    man->GetCurrentRequest()->Complete();
    woman->GetCurrentRequest()->Complete();
    EXPECT_TRUE(man->HasLeft());
    EXPECT_TRUE(woman->HasLeft());
    EXPECT_EQ(level->FindRoom(1)->GetOccupant(), nullptr);
    EXPECT_EQ(level->FindRoom(2)->GetOccupant(), nullptr);
    EXPECT_EQ(level->lostCount, 0);
}

// The man runs out of hearts: both leave unhealed, the level told once for
// each, each wheeled out of its room.
TEST_F(PatientJourneyTest, ThePartnerFollowsTheLeaving) {
    auto [man, woman] = Couple();
    ASSERT_TRUE(man && woman);
    man->GetPatience()->SetHearts(1);
    ASSERT_TRUE(RunUntil([&] { return man->GetState() == kPatientLeaving; }, 40.0f, "the man's request runs out"));
    EXPECT_EQ(woman->GetState(), kPatientLeaving);
    EXPECT_EQ(level->lostCount, 2);
    EXPECT_EQ(level->healedCount, 0);
    ASSERT_TRUE(RunUntil(
        [&] {
            return ItemOf(man->GetCurrentRequest()) == ItemId::LaundryOut &&
                   ItemOf(woman->GetCurrentRequest()) == ItemId::LaundryOut && !AnyStaffReserved();
        },
        120.0f, "both wheeled out, the paramedics released"));
    man->GetCurrentRequest()->Complete();
    woman->GetCurrentRequest()->Complete();
    EXPECT_TRUE(man->HasLeft());
    EXPECT_TRUE(woman->HasLeft());
    EXPECT_EQ(level->lostCount, 2);
}

// An ADHD request: the patient leaves its place and wanders between the
// level's "ADHD" nodes, each draw another node than the one before; sent
// back, it walks to its room, is in state 3 again with the ADHD request
// completed and raises the next one.
TEST_F(PatientJourneyTest, AdhdWanderingNeverDrawsTheSameNodeTwiceAndReturnsToItsRoom) {
    SetRequests("PatientSimple", {{ItemId::Adhd, 0.0f}, {ItemId::Medicine, 0.0f}});
    auto patient = AddPatient("PatientSimple");
    ASSERT_NE(patient, nullptr);
    TransportTo(patient, 3);
    ASSERT_TRUE(RunUntil([&] { return patient->GetState() == kPatientWandering; }, 10.0f, "wandering"));
    const std::shared_ptr<TRequest> adhd = patient->GetCurrentRequest();
    ASSERT_EQ(ItemOf(adhd), ItemId::Adhd);
    // A draw resets the wait timer upwards.
    std::vector<TMedvalePatient::NodePtr> draws;
    float lastTimer = patient->GetAdhdWaitTimer();
    bool reached = false;
    ASSERT_TRUE(RunUntil(
        [&] {
            if (patient->GetAdhdWaitTimer() > lastTimer) draws.push_back(patient->GetGrabLink());
            lastTimer = patient->GetAdhdWaitTimer();
            reached = reached || (!patient->IsWalking() && patient->GetCurrentNode() &&
                                  patient->GetCurrentNode()->id == "ADHD");
            return draws.size() >= 6;
        },
        60.0f, "six draws"));
    EXPECT_TRUE(reached);
    for (size_t i = 0; i < draws.size(); ++i) {
        ASSERT_NE(draws[i], nullptr);
        EXPECT_EQ(draws[i]->id, "ADHD");
        if (i > 0) {
            EXPECT_NE(draws[i], draws[i - 1]) << "draw " << i;
        }
    }
    EXPECT_EQ(patient->GetState(), kPatientWandering);
    EXPECT_EQ(adhd->GetState(), kRequestRunning);

    ASSERT_TRUE(RunUntil([&] { return !patient->IsWalking(); }, 30.0f, "standing"));
    patient->ReturnToRoom();
    EXPECT_EQ(patient->GetGrabLink(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return patient->GetState() == kPatientInRoom; }, 30.0f, "back in the room"));
    EXPECT_EQ(adhd->GetState(), kRequestCompleted);
    EXPECT_EQ(ItemOf(patient->GetCurrentRequest()), ItemId::Medicine);
    EXPECT_EQ(patient->GetClip()->GetParent(), level->FindRoom(3)->GetPatientPlace());
}

// Scream and Heal in Room01 with a neighbour in Room02 on the same floor:
// the scream starts the alarm and, running out, costs the neighbour two
// hearts; the Heal served while it runs gives the neighbour five (up to its
// maximum). The patient goes back into its room after each.
TEST_F(PatientJourneyTest, ScreamAndHealChangeTheHeartsOfTheFloor) {
    SetRequests("PatientSimple", {{ItemId::Scream, 0.0f}, {ItemId::Heal, 0.0f}, {ItemId::Medicine, 0.0f}});
    SetRequests("PatientPair", {{ItemId::Medicine, 300.0f}});
    auto neighbour = AddPatient("PatientPair");
    auto patient = AddPatient("PatientSimple");
    ASSERT_TRUE(patient && neighbour);
    DropOnRoom(neighbour, 2);
    DropOnRoom(patient, 1);
    std::shared_ptr<TMedvaleRoom> room = level->FindRoom(1);
    ASSERT_TRUE(RunUntil(
        [&] { return neighbour->GetState() == kPatientInRoom && patient->GetState() == kPatientScreaming; }, 120.0f,
        "screaming"));
    EXPECT_TRUE(room->IsAlarmRunning());
    EXPECT_EQ(neighbour->GetPatience()->GetHearts(), 3);
    ASSERT_TRUE(RunUntil([&] { return patient->GetState() == kPatientInRoom; }, 31.0f, "the scream ran out"));
    EXPECT_EQ(neighbour->GetPatience()->GetHearts(), 1);
    EXPECT_EQ(patient->GetPatience()->GetHearts(), 3);
    EXPECT_EQ(std::count(level->record.begin(), level->record.end(), "sound SOUND_M_BRUNHILDA_SINGS"), 1);

    ASSERT_TRUE(RunUntil([&] { return patient->GetState() == kPatientHealing; }, 5.0f, "healing"));
    ASSERT_EQ(ItemOf(patient->GetCurrentRequest()), ItemId::Heal);
    RunFor(1.0f);
    EXPECT_EQ(patient->GetState(), kPatientHealing);
    Serve(patient);
    EXPECT_EQ(neighbour->GetPatience()->GetHearts(), 5);
    EXPECT_EQ(std::count(level->record.begin(), level->record.end(), "sound SOUND_M_UFO_HEALS"), 1);
    ASSERT_TRUE(RunUntil([&] { return patient->GetState() == kPatientInRoom; }, 10.0f, "back in the room"));
    EXPECT_EQ(ItemOf(patient->GetCurrentRequest()), ItemId::Medicine);
    EXPECT_EQ(patient->GetClip()->GetParent(), room->GetPatientPlace());
    EXPECT_EQ(level->lostCount, 0);
}

// The visit patient's dog, made from its row's "PetTemplate" with the
// patient, lives in its owner's room; it wanders off to a patient in another
// room, whose room asks that patient for it (a Pet request interrupting the
// patient's request, which comes back next); served, the dog walks home and
// waits 35 to 55 s before its next visit.
// Its owner leaving dismisses it.
TEST_F(PatientJourneyTest, TheVisitPatientsDogVisitsAnotherPatientAndGoesWithItsOwner) {
    // Both stay in their rooms meanwhile: their requests wait long.
    SetRequests("PatientVisit", {{ItemId::Medicine, 300.0f}});
    SetRequests("PatientSimple", {{ItemId::Medicine, 300.0f}});
    auto owner = AddPatient("PatientVisit");
    ASSERT_NE(owner, nullptr);
    const std::shared_ptr<TMedvalePet> pet = owner->GetPet();
    ASSERT_NE(pet, nullptr);
    EXPECT_EQ(pet->GetClip()->GetName(), "Patient01Pet");
    auto other = AddPatient("PatientSimple");
    ASSERT_NE(other, nullptr);
    DropOnRoom(owner, 3);
    DropOnRoom(other, 4);
    std::shared_ptr<TMedvaleRoom> home = level->FindRoom(3);
    std::shared_ptr<TMedvaleRoom> visited = level->FindRoom(4);
    ASSERT_NE(pet->GetHome(), nullptr);
    EXPECT_EQ(pet->GetHome(), home->GetVisitorNode());
    EXPECT_EQ(pet->GetClip()->GetParent(), home->GetVisitorPlace());
    ASSERT_TRUE(RunUntil([&] { return other->GetState() == kPatientInRoom; }, 90.0f, "the other patient in its room"));
    const std::shared_ptr<TRequest> medicine = other->GetCurrentRequest();
    ASSERT_EQ(ItemOf(medicine), ItemId::Medicine);

    ASSERT_TRUE(RunUntil([&] { return ItemOf(other->GetCurrentRequest()) == ItemId::Pet; }, 90.0f, "the dog visits"));
    EXPECT_EQ(owner->GetState(), kPatientInRoom);
    EXPECT_EQ(visited->GetPet(), pet);
    EXPECT_TRUE(pet->IsVisiting());
    EXPECT_EQ(pet->GetClip()->GetParent(), visited->GetVisitorPlace());
    EXPECT_EQ(medicine->GetState(), kRequestCancelled);
    ASSERT_FALSE(other->GetPendingRequests().empty());
    EXPECT_EQ(other->GetPendingRequests().front().itemId, ItemId::Medicine);

    // Served as the level serves a Pet request (the nurse comes later): the
    // pet leaves, then the request is completed.
    RunFor(1.0f);
    EXPECT_FALSE(pet->IsWalking());
    pet->LeaveRoom();
    Serve(other);
    EXPECT_EQ(visited->GetPet(), nullptr);
    EXPECT_FALSE(pet->IsVisiting());
    EXPECT_EQ(ItemOf(other->GetCurrentRequest()), ItemId::Medicine);
    ASSERT_TRUE(RunUntil([&] { return !pet->IsWalking(); }, 30.0f, "the dog walks home"));
    EXPECT_EQ(pet->GetCurrentNode(), pet->GetHome());
    EXPECT_GE(pet->GetWait(), 34.0f);

    owner->SetState(kPatientLeaving);
    EXPECT_EQ(owner->GetPet(), nullptr);
    EXPECT_EQ(pet->GetClip()->GetParent(), nullptr);
    EXPECT_EQ(level->GetScene()->FindClip("_root.Characters.Patient01Pet"), nullptr);
}

// Each journey on a level without a node it draws from: a report naming
// what is missing, nobody left reserved, and the patient goes on.
TEST_F(PatientJourneyTest, TransportWithoutTheRoomsNodesKeepsThePatientWaiting) {
    RemoveNodes("Room03Def");
    auto patient = AddPatient("PatientSimple");
    ASSERT_NE(patient, nullptr);
    DropOnRoom(patient, 3);
    RunFor(2.0f);
    EXPECT_EQ(TraceCount("transport to the room needs \"Room03Def\" nodes"), 1u) << level->TraceText();
    EXPECT_EQ(patient->GetState(), kPatientAtReception);
    EXPECT_EQ(patient->GetRoom(), nullptr);
    EXPECT_NE(patient->GetReceptionSlot(), nullptr);
    EXPECT_EQ(level->FindRoom(3)->GetOccupant(), nullptr);
    EXPECT_TRUE(level->paramedicJobs.empty());
    EXPECT_FALSE(AnyStaffReserved());
}

// Dropped on a room while every paramedic is busy, the patient waits at the
// reception for its transport and loses its last heart there: it gives the
// room back at once (the room takes the next patient), leaves from the
// reception, and the transport job, once a paramedic is free, fetches
// nobody; the patient never comes into the room it was counted lost from.
TEST_F(PatientJourneyTest, APatientWhoseLastHeartGoesBeforeItsTransportLeavesFromTheReception) {
    for (const auto& medic : level->paramedics) medic->SetReserved(true);
    auto patient = AddPatient("PatientSimple");
    ASSERT_NE(patient, nullptr);
    patient->GetPatience()->SetHearts(1);
    DropOnRoom(patient, 3);
    ASSERT_TRUE(RunUntil([&] { return patient->GetState() == kPatientLeaving; }, 60.0f, "out of patience"));
    EXPECT_FALSE(patient->IsTransported());
    EXPECT_EQ(level->lostCount, 1);
    EXPECT_EQ(patient->GetRoom(), nullptr);
    EXPECT_EQ(level->FindRoom(3)->GetOccupant(), nullptr);

    for (const auto& medic : level->paramedics) medic->SetReserved(false);
    bool inRoom = false;
    ASSERT_TRUE(RunUntil(
        [&] {
            inRoom = inRoom || patient->GetState() != kPatientLeaving || patient->GetRoom() != nullptr;
            return patient->HasLeft() && !AnyStaffReserved();
        },
        90.0f, "gone from the reception, the paramedics free"));
    EXPECT_FALSE(inRoom);
    EXPECT_EQ(level->FindRoom(3)->GetOccupant(), nullptr);
    EXPECT_EQ(level->FindRoom(3)->GetCurrentRequest(), nullptr);
    EXPECT_TRUE(level->paramedicJobs.empty());
    EXPECT_EQ(level->lostCount, 1);
    EXPECT_EQ(level->healedCount, 0);
}

// A patient leaving from the reception while the player holds it: its
// paramedic is put on its node only once the player lets the patient go,
// and then fetches it.
TEST_F(PatientJourneyTest, LeavingFromTheReceptionWaitsForThePlayersLetGo) {
    auto patient = AddPatient("PatientSimple");
    ASSERT_NE(patient, nullptr);
    patient->SetSelected(true);
    patient->SetState(kPatientLeaving);
    ASSERT_TRUE(RunUntil([&] { return ReservedParamedic() != nullptr; }, 10.0f, "a paramedic for the way out"));
    const size_t placed = TraceCount("Placing at");
    RunFor(5.0f);
    EXPECT_EQ(TraceCount("Placing at"), placed);
    EXPECT_EQ(patient->GetState(), kPatientLeaving);
    EXPECT_FALSE(patient->HasLeft());
    EXPECT_NE(patient->GetReceptionSlot(), nullptr);

    patient->SetSelected(false);
    EXPECT_EQ(TraceCount("Placing at"), placed + 1);
    ASSERT_TRUE(RunUntil([&] { return patient->HasLeft() && !AnyStaffReserved(); }, 90.0f, "gone, paramedic free"));
}

TEST_F(PatientJourneyTest, SurgeryCallWithoutSurgeryNodesLetsTheListGoOn) {
    auto patient = AddPatient("PatientSurgery");
    ASSERT_NE(patient, nullptr);
    RemoveNodes("SurgeryVisitor");
    DropOnRoom(patient, 3);
    ASSERT_TRUE(RunUntil([&] { return TraceCount("surgery call needs") > 0; }, 90.0f, "the call is refused"));
    EXPECT_EQ(TraceCount("surgery call needs a \"SurgeryVisitor\" node"), 1u) << level->TraceText();
    RunFor(1.0f);
    EXPECT_EQ(patient->GetState(), kPatientInRoom);
    const std::shared_ptr<TRequest> current = patient->GetCurrentRequest();
    EXPECT_TRUE(ItemOf(current) != ItemId::Surgery || current->GetState() == kRequestCancelled);
    EXPECT_EQ(TraceCount("Calling patient to surgery"), 0u);
    ASSERT_TRUE(RunUntil([&] { return !AnyStaffReserved(); }, 30.0f, "transport's paramedic released"));
    EXPECT_TRUE(level->doctorJobs.empty());
}

TEST_F(PatientJourneyTest, VisitorCallWithoutVisitorNodesLetsTheListGoOn) {
    RemoveNodes("Room03Visitor");
    auto patient = AddPatient("PatientVisit");
    ASSERT_NE(patient, nullptr);
    DropOnRoom(patient, 3);
    ASSERT_TRUE(RunUntil([&] { return ItemOf(patient->GetCurrentRequest()) == ItemId::Medicine; }, 90.0f,
                         "the next request"));
    EXPECT_EQ(TraceCount("visitor call needs \"Room03Visitor\" nodes"), 1u);
    EXPECT_EQ(TraceCount("Calling for visitor"), 1u);
    EXPECT_EQ(patient->GetState(), kPatientInRoom);
    ASSERT_TRUE(RunUntil([&] { return !AnyStaffReserved(); }, 30.0f, "nobody reserved"));
}

TEST_F(PatientJourneyTest, LeavingWithoutAnEntranceLeavesAlone) {
    auto patient = AddPatient("PatientSimple");
    ASSERT_NE(patient, nullptr);
    TransportTo(patient, 3);
    ASSERT_TRUE(RunUntil([&] { return !AnyStaffReserved(); }, 30.0f, "transport's paramedic released"));
    RemoveNodes("Entrance");
    patient->GetPatience()->SetHearts(1);
    ASSERT_TRUE(RunUntil([&] { return patient->GetState() == kPatientLeaving; }, 60.0f, "leaves unhealed"));
    EXPECT_EQ(TraceCount("way out needs an \"Entrance\" node"), 1u);
    EXPECT_FALSE(AnyStaffReserved());
    EXPECT_TRUE(level->paramedicJobs.empty());
    ASSERT_EQ(ItemOf(patient->GetCurrentRequest()), ItemId::LaundryOut);
    patient->GetCurrentRequest()->Complete();
    EXPECT_TRUE(patient->HasLeft());
    EXPECT_EQ(level->lostCount, 1);
}

TEST_F(PatientJourneyTest, RecallWithoutANodeReportsAndGoesOn) {
    auto patient = AddPatient("PatientSimple");
    ASSERT_NE(patient, nullptr);
    bool next = false;
    patient->RecallCharacter(level->paramedics.front(), nullptr, [&] { next = true; });
    EXPECT_TRUE(next);
    EXPECT_EQ(TraceCount("no node to walk"), 1u) << level->TraceText();
}

}  // namespace
