// The nurse serves a patient on the first sample level, on the level object
// itself: the patient the first stage brings is dropped into Room01 and
// carried up; the nurse's queued actions take medicine at the pharmacy and
// bring it to Room01, and then a syringe; the level serves both requests
// and the patient is cured. Seeded, 1/60 s frames, under a watchdog.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "framework/data/FileSystem.h"
#include "game/characters/Nurse.h"
#include "game/characters/Patient.h"
#include "game/world/Item.h"
#include "game/world/ItemKinds.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Request.h"
#include "level/PlayingTestSupport.h"

namespace {

int ItemOf(const std::shared_ptr<TRequest>& request) {
    return request && request->GetItem() ? request->GetItem()->GetItemId() : -1;
}

class SampleWardNurseTest : public playingtest::PlayingFixture {
protected:
    bool StartSample() {
        // The build's sample data beside the test's own folder, with the
        // first level's resources.
        const std::string pak = std::string(LARK_TEST_BIN_DIR) + "/Game.pak";
        if (Lark::MountArchive(pak.c_str(), nullptr, true) != 1) return false;
        if (!rm->LoadResourceManifest("properties/ResourceManifest.xml") || !rm->LoadGroup("Level_00")) {
            ADD_FAILURE() << rm->GetLastError();
            return false;
        }
        screen->GetScene()->SetGroupMask(1);
        if (!screen->GetScene()->LoadFromFile("properties/level/Level_00.xml")) {
            ADD_FAILURE() << screen->GetScene()->GetLastError();
            return false;
        }
        screen->CreateButtonsFromScene();
        level = std::dynamic_pointer_cast<playingtest::OpenLevel>(
            TMedvaleImpl::Start(std::make_shared<playingtest::OpenLevel>(), screen));
        // A player who has seen the tutorial.
        if (level) level->tutorial.reset();
        return level != nullptr;
    }
    // Frames until done; false (with a failure) after the cap.
    bool RunUntil(const std::function<bool()>& done, float seconds, const std::string& what) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0f); ++i) {
            if (done()) return true;
            level->Update(playingtest::kFrame);
        }
        if (done()) return true;
        ADD_FAILURE() << "\"" << what << "\" did not happen within " << seconds << " s";
        return false;
    }
};

TEST_F(SampleWardNurseTest, TheNurseFetchesMedicineAndASyringeAndThePatientIsCured) {
    ASSERT_TRUE(StartSample());
    // Past the briefing; the upgrade shop that follows is closed unbought.
    ASSERT_TRUE(RunUntil([&] { return level->GetState() != EMedvaleState::Briefing; }, 1.0f, "the briefing ends"));
    if (level->GetState() == EMedvaleState::UpgradeDialog) level->SetState(EMedvaleState::Playing);
    ASSERT_EQ(level->GetState(), EMedvaleState::Playing);
    auto nurse = std::dynamic_pointer_cast<TMedvaleNurse>(level->GetPlayer());
    ASSERT_NE(nurse, nullptr);
    ASSERT_TRUE(RunUntil([&] { return !level->patients.empty(); }, 10.0f, "the first patient arrives"));
    std::shared_ptr<TMedvalePatient> patient = level->patients.front();
    ASSERT_TRUE(RunUntil([&] { return patient->GetReceptionSlot() != nullptr; }, 20.0f, "at the reception"));
    std::shared_ptr<TMedvaleRoom> room = level->FindRoom(1);
    ASSERT_NE(room, nullptr);
    room->SetOccupant(patient);
    patient->AssignRoom(room);
    patient->MoveToRoom();
    ASSERT_TRUE(RunUntil([&] { return patient->GetState() == kPatientInRoom; }, 90.0f, "brought to Room01"));

    for (int item : {ItemId::Medicine, ItemId::Syringe}) {
        SCOPED_TRACE(item);
        ASSERT_TRUE(RunUntil(
            [&] {
                auto request = patient->GetCurrentRequest();
                return ItemOf(request) == item && request->GetState() == kRequestRunning;
            },
            10.0f, "the request shows"));
        const std::shared_ptr<TRequest> request = patient->GetCurrentRequest();
        level->QueueAction(item == ItemId::Medicine ? "PharmacyDef" : "SyringeDef", {}, nullptr);
        level->QueueAction("Room01Def", {}, nullptr);
        ASSERT_TRUE(RunUntil([&] { return nurse->HasItem(item); }, 30.0f, "the nurse takes the item"));
        const int points = nurse->GetPoints();
        ASSERT_TRUE(RunUntil([&] { return request->GetState() == kRequestCompleted; }, 30.0f, "served"));
        EXPECT_FALSE(nurse->HasItem(item));
        EXPECT_GT(nurse->GetPoints(), points);
    }
    ASSERT_TRUE(RunUntil([&] { return patient->GetState() == kPatientCured; }, 5.0f, "cured"));
}

}  // namespace
