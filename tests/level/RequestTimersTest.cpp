// The request registry of the playing frame: one live request per key,
// advanced once per frame over a snapshot; finished requests dropped after
// the pass, timed-out ones kept.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/scene/Scene.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/app/UpgradeConfig.h"
#include "game/characters/Patient.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Reception.h"
#include "game/world/Request.h"
#include "level/PlayingTestSupport.h"
#include "world/BuildingTestSupport.h"

namespace {

using playingtest::kFrame;

// Checks how the level's request registry advances time, first with bare requests that have no
// patient, then with a patient whose surroundings slow the clock. A test starts the level, brings
// it into play, makes requests, registers them under text keys and runs frames of 1/60 s, so 60
// frames stand for one second. Requests are made with the level, so it must be started before the
// first one is created. The decoration tests reuse this fixture but build their own scene, and
// measure how much time a request loses in a second.
class RequestTimersTest : public playingtest::PlayingFixture {
protected:
    // A request with that time limit, started (without a delay) or waiting
    // out its delay.
    std::shared_ptr<TRequest> Request(float duration, float delay = 0.0f) {
        auto request = CreateMedvaleRequest(level, nullptr, 1, delay);
        request->SetDuration(duration);
        // An update of zero seconds starts the request without using up its time. Without it the
        // request would not be running yet when it is registered, and the time left would not
        // compare exactly with the duration.
        if (delay <= 0.0f) request->Update(0.0f);
        return request;
    }
};

TEST_F(RequestTimersTest, ANewRequestUnderAKeyReplacesTheOneHeldWhichStandsStill) {
    ASSERT_TRUE(Start());
    Play();
    auto first = Request(10.0f);
    auto second = Request(10.0f);
    level->RegisterRequest("Patient00", first);
    Frames(60);
    // 60 frames of 1/60 s take one second off the 10; the tolerance covers the rounding of sixty
    // small steps.
    EXPECT_NEAR(first->GetTimeLeft(), 9.0f, 1e-3f);
    level->RegisterRequest("Patient00", second);
    Frames(60);
    EXPECT_NEAR(first->GetTimeLeft(), 9.0f, 1e-3f);
    EXPECT_NEAR(second->GetTimeLeft(), 9.0f, 1e-3f);
    // Registered again, the first runs on from where it stood.
    level->RegisterRequest("Patient00", first);
    Frames(60);
    // Only the frames spent registered count: 10 s less one second before the replacement and one
    // after, although three seconds have been played.
    EXPECT_NEAR(first->GetTimeLeft(), 8.0f, 1e-3f);
    EXPECT_EQ(level->FindRunningRequest("Patient00"), first);
}

TEST_F(RequestTimersTest, ARequestRegisteredDuringThePassAdvancesFromTheNextFrame) {
    ASSERT_TRUE(Start());
    Play();
    auto first = Request(0.04f);
    auto next = Request(10.0f);
    // The first runs out in the third frame and raises the next under a
    // later key and under its own.
    auto* raw = level.get();
    // The callback takes a plain pointer so that it does not share ownership of the level; the
    // fixture keeps the level alive while the frames run. The next request is held by the callback
    // itself.
    first->SetOnExpired([raw, next](std::shared_ptr<TRequest>) {
        raw->RegisterRequest("Patient01", next);
    });
    level->RegisterRequest("Patient00", first);
    // After two frames 0.033 s have passed, less than the 0.04 s limit; the third brings 0.05 s
    // and the callback.
    Frames(3);
    ASSERT_EQ(first->GetState(), kRequestExpired);
    // The key Patient01 sorts after Patient00, so a pass over the live registry could still reach
    // the new request in this frame. Its untouched 10 s show that the pass works on a snapshot.
    EXPECT_FLOAT_EQ(next->GetTimeLeft(), 10.0f);
    Frames(1);
    EXPECT_NEAR(next->GetTimeLeft(), 10.0f - kFrame, 1e-4f);
}

TEST_F(RequestTimersTest, FinishedRequestsAreDroppedAfterThePassAndTimedOutOnesKept) {
    ASSERT_TRUE(Start());
    Play();
    auto completed = Request(10.0f);
    auto cancelled = Request(10.0f);
    // Shorter than one frame of about 0.0167 s, so it times out in the first pass, and the second
    // frame shows that a later pass keeps it too.
    auto timedOut = Request(0.01f);
    auto delayed = Request(10.0f, 1.0f);
    level->RegisterRequest("Patient00", completed);
    level->RegisterRequest("Patient01", cancelled);
    level->RegisterRequest("Patient02", timedOut);
    level->RegisterRequest("Patient03", delayed);
    completed->Complete();
    cancelled->Cancel();
    Frames(2);
    EXPECT_EQ(level->FindRequest("Patient00"), nullptr);
    EXPECT_EQ(level->FindRequest("Patient01"), nullptr);
    EXPECT_EQ(timedOut->GetState(), kRequestExpired);
    EXPECT_EQ(level->FindRequest("Patient02"), timedOut);
    // FindRequest gives whatever is held under the key, while FindRunningRequest gives null for a
    // request that is held but has timed out.
    EXPECT_EQ(level->FindRunningRequest("Patient02"), nullptr);
    // The start delay counts down, then the request runs.
    EXPECT_EQ(level->FindRequest("Patient03"), delayed);
    EXPECT_EQ(delayed->GetState(), kRequestDelayed);
    // With the two frames above this makes 63, or 1.05 s, just past the delay of 1 s.
    Frames(61);
    EXPECT_EQ(level->FindRunningRequest("Patient03"), delayed);
    // A timed-out request restarted runs again under its key.
    timedOut->SetDuration(10.0f);
    // The longer duration has to be set as well: with the old 0.01 s the single frame below would
    // be enough to time it out again.
    timedOut->Restart();
    Frames(1);
    EXPECT_EQ(level->FindRunningRequest("Patient02"), timedOut);
}

// A patient at the first place of reception 0 (or of reception 1, the
// helicopter's) with a room to go to, and the decoration rows (each bought
// at its first step, whose value is the factor) named by the case.
class DecorationTest : public RequestTimersTest {
protected:
    // Builds its own scene instead of calling Start, and returns false when the ward lacks what
    // the tests rely on: two receptions, room 1 and the patient. The reception argument is an
    // index, 0 or 1, matching the two Reception nodes of the graph.
    bool StartWard(int reception = 0) {
        const std::string hearts = "<clip name='Health'><clip name='Heart1'><clip name='Icon'/></clip>"
                                   "<clip name='Heart2'><clip name='Icon'/></clip></clip>";
        const std::string scene =
            "<scene><library><clip name='PatientTemplate'>" + hearts +
            "<clip name='AnimIdle'/></clip></library><root>" + buildingtest::RoomClip("Room01", "") +
            "<clip name='Characters'><clip name='Nurse'/><clip name='Waiting'>" + hearts +
            "<clip name='AnimIdle'/></clip></clip><graph name='Walk'>"
            "<node name='ChartDef' id='ChartDef' transx='100' transy='600'/>"
            "<node name='R1' id='Room01Def' transx='60' transy='60'/>"
            "<node name='P1' id='Reception00Slot01' transx='10' transy='700'/>"
            "<node name='P2' id='Reception01Slot01' transx='10' transy='100'/></graph></root><variables>"
            "<struct name='Level00Cfg' Time='100' Customers='500,PatientA'/>"
            "<struct name='Room01Cfg' Clip='Room01' Width='100' Height='50'/>"
            "<struct name='PatientACfg' Template='PatientTemplate' ID='A' Requests='0,Medicine'/>";
        std::string rows;
        // Each row becomes an item with a single upgrade step; Posters, for example, gives
        // ItemPostersCfg with the value 0.6.
        for (const char* row : {"Room01", "Posters", "GroundFloor", "FloorSofa", "ReceptionCaffe", "ReceptionChairs",
                                "HeliportChairs"})
            rows += std::string("<struct name='Item") + row + "Cfg' Upgrades='100,(value=" + Value(row) + ")'/>";
        LoadScene(screen, scene + rows + "</variables></scene>");
        level = std::dynamic_pointer_cast<playingtest::OpenLevel>(
            TMedvaleImpl::Start(std::make_shared<playingtest::OpenLevel>(), screen));
        if (!level || level->receptions.size() != 2 || level->rooms.count(1) == 0) return false;
        auto row = std::dynamic_pointer_cast<TMedvalePatientConfig>(level->GetConfig()->FindCustomerConfig("PatientA"));
        patient = CreateMedvalePatient(level, screen->GetScene()->FindClip("_root.Characters.Waiting"), row);
        if (!patient) return false;
        std::shared_ptr<TReception> waiting;
        // Matched by its own index, so the order of the list does not matter.
        for (const auto& r : level->receptions)
            if (r->GetIndex() == reception) waiting = r;
        if (!waiting) return false;
        patient->SetReceptionSlot(waiting->GetSlots().at(0));
        return true;
    }
    // Returned as text because it is spliced into the scene. The numbers must agree with the
    // factors written out in the cases below; a name not listed, here HeliportChairs, gets 0.3.
    static std::string Value(const std::string& row) {
        if (row == "Room01") return "0.7";
        if (row == "Posters") return "0.6";
        if (row == "GroundFloor") return "0.8";
        if (row == "FloorSofa") return "0.5";
        if (row == "ReceptionCaffe") return "0.4";
        if (row == "ReceptionChairs") return "0.9";
        return "0.3";
    }
    // A failed assertion leaves only this helper, not the test that called it.
    void Buy(const std::vector<std::string>& rows) {
        for (const std::string& row : rows) {
            std::shared_ptr<TItemConfig> item = level->GetConfig()->FindItemConfig(row);
            ASSERT_TRUE(item) << row;
            // Index 0 selects the first step; a row left alone counts as not bought and does not
            // change the factor.
            item->SetCurrentIndex(0);
        }
    }
    // Into its room: no longer waiting, its reception place let go.
    void ToRoom() {
        patient->ReleaseReceptionSlot();
        patient->AssignRoom(level->rooms.at(1));
        patient->SetState(kPatientInRoom);
    }
    // The time a running request of the patient loses in one second (to
    // the precision of its clock).
    float StepOfASecond() {
        // Made for the patient, unlike the requests of the base fixture, so the patient's place
        // decides the factor.
        auto request = CreateMedvaleRequest(level, patient, 1, 0.0f);
        request->SetDuration(100.0f);
        request->Update(0.0f);
        level->RegisterRequest("Patient01", request);
        Frames(60);
        // With a factor of 0.36 the request reads about 99.64 after the second, and the result is
        // 0.36.
        return 100.0f - request->GetTimeLeft();
    }

    // StartWard keeps the patient here and does not add it to the level's own list of patients.
    std::shared_ptr<TMedvalePatient> patient;
};

TEST_F(DecorationTest, BoughtDecorationsOfTheWaitingPlaceOrTheRoomSlowTheRunningRequest) {
    using Rows = std::vector<std::string>;
    struct Case {
        const char* what;
        Rows bought;
        bool inRoom;
        float factor;
        int reception = 0;
    };
    // Bought rows that do not belong to the place must leave the factor alone. With all five
    // reception rows, reception 0 gives 0.8 * 0.5 * 0.4 * 0.9 = 0.144 without the heliport's
    // chairs, and reception 1 gives 0.8 * 0.5 * 0.4 * 0.3 = 0.048 without the reception's chairs.
    const Case cases[] = {
        {"nothing bought", {}, false, 1.0f},
        {"ground floor, sofa and chairs at reception 0", {"GroundFloor", "FloorSofa", "ReceptionChairs"}, false,
         0.8f * 0.5f * 0.9f},
        {"all of the reception's rows", {"GroundFloor", "FloorSofa", "ReceptionCaffe", "ReceptionChairs",
                                         "HeliportChairs"}, false, 0.8f * 0.5f * 0.4f * 0.9f},
        {"in a room: its row and the posters only",
         {"Room01", "Posters", "GroundFloor", "FloorSofa", "ReceptionChairs"}, true, 0.7f * 0.6f},
        {"in a room without its decorations", {"GroundFloor", "ReceptionChairs"}, true, 1.0f},
        {"all of the reception's rows at reception 1", {"GroundFloor", "FloorSofa", "ReceptionCaffe",
                                                        "ReceptionChairs", "HeliportChairs"}, false,
         0.8f * 0.5f * 0.4f * 0.3f, 1},
        {"the heliport's chairs alone at reception 1", {"HeliportChairs"}, false, 0.3f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StartWard(c.reception));
        Play();
        // Bought after play has begun, so the factor must take in purchases made once the level is
        // running.
        Buy(c.bought);
        if (c.inRoom) ToRoom();
        EXPECT_NEAR(StepOfASecond(), c.factor, 1e-3f);
        patient.reset();
        level.reset();
    }
}

TEST_F(DecorationTest, AStartDelayIsNeverScaled) {
    ASSERT_TRUE(StartWard());
    Play();
    Buy({"GroundFloor", "FloorSofa", "ReceptionChairs"});
    auto request = CreateMedvaleRequest(level, patient, 1, 1.0f);
    request->SetDuration(100.0f);
    level->RegisterRequest("Patient01", request);
    // 59 frames are 0.983 s and the 61 reached below are 1.017 s, on either side of the 1 s delay.
    // Scaled by 0.8 * 0.5 * 0.9 = 0.36, the delay would have lost only about 0.37 s by then and
    // the request would still be waiting.
    Frames(59);
    EXPECT_EQ(request->GetState(), kRequestDelayed);
    Frames(2);
    EXPECT_EQ(request->GetState(), kRequestRunning);
}

}  // namespace
