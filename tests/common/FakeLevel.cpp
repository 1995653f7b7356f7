/*
 * Runs a hospital level without a window so that tests can step it and read back what happened.
 * The static makers build the screen, seed the generator and hook the trace, then make the
 * configuration and, for a full level, the objects. Frame advances everything in a fixed order,
 * and game code calls back into the level to register requests, queue jobs or report patients.
 * Those callbacks and the screen's overrides append to one shared record, so its order is the
 * order of events. SceneFolder must be alive while a scene written into it is loaded.
 */
#include "common/FakeLevel.h"

#include <gtest/gtest.h>
#include <physfs.h>

#include <algorithm>
#include <cstdio>

#include "datafiles/TestFiles.h"
#include "framework/app/OSServices.h"
#include "framework/data/FileSystem.h"
#include "framework/data/Random.h"
#include "framework/graphics/Graphics.h"
#include "framework/scene/Command.h"
#include "framework/scene/Scene.h"
#include "framework/scene/SceneVar.h"
#include "game/app/ClipHelpers.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/characters/Ambulance.h"
#include "game/characters/Doctor.h"
#include "game/characters/Helicopter.h"
#include "game/characters/Intruder.h"
#include "game/characters/Nurse.h"
#include "game/characters/Paramedic.h"
#include "game/characters/Patient.h"
#include "game/characters/StaffCharacter.h"
#include "game/characters/StaffJobs.h"
#include "game/characters/Visitor.h"
#include "game/characters/Pet.h"
#include "game/world/AirConditioner.h"
#include "game/world/Department.h"
#include "game/world/Elevator.h"
#include "game/world/Item.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Reception.h"
#include "game/world/Request.h"
#include "game/world/SurgeryRoom.h"

namespace testlevel {

namespace {

// %g drops trailing zeros and keeps six significant digits, so 12.0 and 3.5 give "12 3.5". Tests
// that compare record lines depend on this form.
std::string Point(float x, float y) {
    char text[64];
    std::snprintf(text, sizeof(text), "%g %g", x, y);
    return text;
}

}  // namespace

// The sound is recorded before onSound runs, so the callback finds it already in the record.
// Unlike the particle overrides, this one does not pass the call on to the base class.
void FakeGameScreen::PlaySound(const std::string& soundId) {
    if (record) record->push_back("sound " + soundId);
    if (onSound) onSound(soundId);
}

void FakeGameScreen::StartParticles(std::shared_ptr<Lark::Scene> scene, const std::string& path) {
    if (record) record->push_back("particles " + path);
    TGameBase::StartParticles(std::move(scene), path);
}

void FakeGameScreen::SpawnParticles(std::shared_ptr<Lark::Scene> scene, const std::string& name, float x, float y) {
    if (record) record->push_back("spawn " + name + " " + Point(x, y));
    TGameBase::SpawnParticles(std::move(scene), name, x, y);
}

// SetSelf comes before whatever needs GetSelf, such as MakeConfig. The record is attached after
// the screen's Load, so what loading plays is not in it.
std::shared_ptr<FakeLevel> FakeLevel::Make(unsigned seed) {
    auto level = std::shared_ptr<FakeLevel>(new FakeLevel());
    level->SetSelf(level);
    LarkSrand(seed);
    level->commands = std::make_shared<Lark::TCommandManager>();
    level->screen = std::make_shared<FakeGameScreen>();
    level->screen->Init(level->screen, nullptr, std::string());
    level->screen->Load();
    level->screen->record = &level->record;
    // The hooks capture a plain pointer: a shared one would keep the level alive through its own
    // hooks, and the destructor that removes them would not run.
    FakeLevel* raw = level.get();
    Lark::SetDebugConsoleObserver([raw](int, const std::string& line) { raw->trace.push_back(line); });
    // The hook found here is put back by the destructor, so levels whose lives overlap must be
    // destroyed in reverse order of creation.
    level->previousHook =
        Lark::SetDataProblemHook([raw](const std::string& message) { raw->trace.push_back("data: " + message); });
    return level;
}

std::shared_ptr<FakeLevel> FakeLevel::Create(unsigned seed) {
    std::shared_ptr<FakeLevel> level = Make(seed);
    level->MakeConfig();
    return level;
}

void FakeLevel::MakeConfig() { config = CreateMedvaleConfig(GetSelf()); }

// The configuration is made after the scene has loaded because it is read from the scene's
// variables. ADD_FAILURE does not end the test, so the caller must check for an empty result.
std::shared_ptr<FakeLevel> FakeLevel::CreateFromFile(const std::string& path, unsigned seed) {
    std::shared_ptr<FakeLevel> level = Make(seed);
    std::shared_ptr<Lark::Scene> scene = level->GetScene();
    if (!scene || !scene->LoadFromFile(path)) {
        ADD_FAILURE() << "level scene " << path << " did not load: " << (scene ? scene->GetLastError() : "");
        return {};
    }
    level->MakeConfig();
    return level;
}

std::shared_ptr<FakeLevel> FakeLevel::CreateLevel(const std::string& path, unsigned seed) {
    std::shared_ptr<FakeLevel> level = CreateFromFile(path, seed);
    if (level) level->LoadLevel();
    return level;
}

// Call this once per level: elevators, departments and desks are appended to their lists, which
// are not cleared first.
void FakeLevel::LoadLevel() {
    std::shared_ptr<Lark::Scene> scene = GetScene();
    if (!scene || !config) return;
    std::shared_ptr<FakeLevel> self = std::static_pointer_cast<FakeLevel>(GetSelf());
    for (const auto& [name, variable] : scene->GetVariableMap()) {
        // 13 is the length of the prefix; a shorter name simply compares unequal. GetElevator's
        // index is the place in this list, not the number in the name: in name order
        // "ElevatorShaft10" comes before "ElevatorShaft2".
        if (name.compare(0, 13, "ElevatorShaft") == 0) elevators.push_back(CreateElevator(name, self));
    }
    // The characters: the nurse first, then the staff.
    if (auto clip = scene->GetRoot()->FindChild("Characters.Nurse")) nurse = CreateMedvaleNurse(self, clip);
    MakeStaffCharacters(self, scene->GetRoot()->FindChild("Characters"), paramedics, doctors, visitors);
    CreateWanderers(self, scene->GetRoot()->FindChild("Characters"), intruders, pets);
    MakeRooms();
    // The row's key doubles as the name of the department's clip under the root. A row that yields
    // no department is skipped, so places in the list need not match the rows.
    for (const auto& [key, row] : config->GetDepartmentConfigs()) {
        if (auto department = CreateMedvaleDepartment(self, scene->GetRoot()->FindChild(key))) {
            // The callback is handed the department instead of capturing it; a captured shared
            // pointer would make the department own itself and never be freed.
            department->SetOnCombo([](std::shared_ptr<TMedvaleDepartment> d) { d->PlayComboParticles(); });
            departments.push_back(department);
        }
    }
    // Stopping at the first gap keeps each desk's index equal to its place in receptions: with
    // desks 0, 1 and 3 in the scene, only 0 and 1 are made.
    for (int index = 0;; ++index) {
        std::shared_ptr<TReception> desk = CreateReception(index, self);
        if (!desk) break;
        receptions.push_back(desk);
    }
    if (auto clip = scene->GetRoot()->FindChild("Helicopter")) helicopter = CreateMedvaleHelicopter(clip, self);
    if (auto clip = scene->GetRoot()->FindChild("Ambulance")) ambulance = CreateMedvaleAmbulance(clip, self);
    MakeClickTargets();
    surgeryRoom = CreateMedvaleSurgeryRoom(self, scene->FindClip("_root.SurgeryRoom"));
    airConditioner = CreateMedvaleAirConditioner(self);
    if (airConditioner) {
        // The staff were made before the air conditioner, so its starting mode has to be handed to
        // them here.
        for (const auto& paramedic : paramedics) paramedic->SetAirConditionerMode(airConditioner->GetMode());
    }
    if (airConditioner && nurse) nurse->SetAirConditionerMode(airConditioner->GetMode());
}

// Works in two passes, since a room can be paired only once both rooms exist. The first makes the
// rooms and notes each row's pair, the second links them.
void FakeLevel::MakeRooms() {
    const int stageMask = GetScene()->GetGroupMask();
    std::map<int, int> pairs;
    for (const auto& [key, base] : config->GetRoomConfigs()) {
        auto row = std::dynamic_pointer_cast<TMedvaleRoomConfig>(base);
        if (!row) continue;
        pairs[row->roomNumber] = row->pair;
        if ((row->groupMask & stageMask) == 0) {
            // The -1 makes the second pass skip a room that is not on this stage. If room 3 names
            // 4 and 4 is off the stage, pairs holds 3:4 and 4:-1; 4 is skipped, and 3 stays
            // unpaired because rooms has no 4.
            pairs[row->roomNumber] = -1;
            continue;
        }
        if (auto room = CreateMedvaleRoom(GetSelf(), row)) rooms[row->roomNumber] = room;
    }
    for (const auto& [number, pair] : pairs) {
        // A negative pair or the room's own number means no partner. Each row sets its own room's
        // side only, so both rows must name each other for both calls to be made.
        if (pair < 0 || pair == number) continue;
        auto room = rooms.find(number);
        auto other = rooms.find(pair);
        if (room != rooms.end() && other != rooms.end()) room->second->SetPairedRoom(other->second);
    }
}

// Names are gathered first and buttons made afterwards, so the walk over the variable map is
// finished before CreateButtonNamed runs.
void FakeLevel::MakeClickTargets() {
    std::shared_ptr<Lark::Scene> scene = GetScene();
    std::vector<std::string> names;
    for (const auto& [name, variable] : scene->GetVariableMap()) {
        // The length check must come first: for a shorter name size() - 3 would wrap round to a
        // huge position and compare would throw.
        if (!variable || name.size() < 3 || name.compare(name.size() - 3, 3, "Def") != 0) continue;
        std::string groupText;
        variable->GetString("group", groupText, "");
        int mask = -1;
        // A target is left out only if its group parses and shares no bit with the scene's mask.
        // Against a scene mask of 3, group 4 gives 0 and is skipped, while 6 gives 2 and stays.
        // Text that does not parse keeps the target.
        if (ParseBitMask(groupText, mask, -1) && (mask & scene->GetGroupMask()) == 0) continue;
        names.push_back(name);
    }
    for (const std::string& name : names) screen->CreateButtonNamed(name);
}

void FakeLevel::TellStaffAirConditionerWorking(bool working) {
    record.push_back(working ? "air-conditioner working" : "air-conditioner broken");
    for (const auto& paramedic : paramedics) paramedic->SetAirConditionerWorking(working);
    if (nurse) nurse->SetAirConditionerWorking(working);
}

std::shared_ptr<TElevator> FakeLevel::GetElevator(int index) {
    // The negative check has to precede the cast to size_t, which would turn -1 into a huge index.
    if (index < 0 || index >= static_cast<int>(elevators.size())) return {};
    return elevators[static_cast<size_t>(index)];
}

std::shared_ptr<TMedvaleRoom> FakeLevel::FindRoom(int roomNumber) {
    // Looked up with find because operator[] would add an empty room under an unknown number.
    auto found = rooms.find(roomNumber);
    return found == rooms.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<TMedvaleRoom>> FakeLevel::GetRoomsOnFloor(int floor) {
    std::vector<std::shared_ptr<TMedvaleRoom>> onFloor;
    // The map is ordered by key, so the result is in ascending room number.
    for (const auto& [number, room] : rooms) {
        if (room && room->GetFloorNumber() == floor) onFloor.push_back(room);
    }
    return onFloor;
}

// Both hooks hold a plain pointer to this level and must go before its trace does. The screen may
// outlive the level in a test's shared pointer, so its pointer into the record is cleared too.
FakeLevel::~FakeLevel() {
    Lark::SetDebugConsoleObserver(nullptr);
    Lark::SetDataProblemHook(previousHook);
    if (screen) screen->record = nullptr;
}

std::shared_ptr<Lark::Scene> FakeLevel::GetScene() const { return screen ? screen->GetScene() : nullptr; }

void FakeLevel::Frame(float dt) {
    ++frames;
    commands->Update(dt);
    if (nurse) nurse->Update(dt);
    // The patients' arrival comes here.
    if (surgeryRoom) surgeryRoom->Update(dt);
    // Every registered request once (a snapshot: handlers may register
    // others), then the finished ones leave when their key still holds them.
    std::vector<std::pair<std::string, std::shared_ptr<TRequest>>> live(requests.begin(), requests.end());
    // A request that an earlier handler replaced in the map is still updated here, as the snapshot
    // keeps it alive.
    for (auto& [key, request] : live) {
        if (request) request->Update(dt);
    }
    for (auto& [key, request] : live) {
        auto held = requests.find(key);
        // The pointer comparison protects a successor. If request A's update registers B under the
        // same key, the map now holds B, so A's end does not erase it, and B gets its first update
        // next frame. Empty entries are erased as well.
        if (held != requests.end() && held->second == request && (!request || request->IsFinished())) {
            requests.erase(held);
        }
    }
    if (helicopter) helicopter->Update(dt);
    if (ambulance) ambulance->Update(dt);
    if (airConditioner) {
        // The state is compared across the update so that staff are told only on a change, giving
        // one record per breakdown or repair.
        const bool wasWorking = airConditioner->IsWorking();
        airConditioner->Update(dt);
        if (airConditioner->IsWorking() != wasWorking) TellStaffAirConditionerWorking(airConditioner->IsWorking());
    }
    // Jobs queued by requests earlier in this frame are already in the queue here; those queued by
    // rooms or patients further down wait for the next frame.
    UpdateStaffAndHandOutJobs(paramedics, paramedicJobs, dt);
    UpdateStaffAndHandOutJobs(doctors, doctorJobs, dt);
    for (const auto& desk : receptions) {
        if (desk) desk->Update(dt);
    }
    for (const auto& visitor : visitors) visitor->Update(dt);
    for (const auto& intruder : intruders) intruder->Update(dt);
    for (const auto& pet : pets) pet->Update(dt);
    for (const auto& elevator : elevators) {
        if (elevator) elevator->Update(dt);
    }
    for (const auto& [number, room] : rooms) {
        if (room) room->Update(dt);
    }
    // The patients (a snapshot: a patient's update may add or drop others),
    // then the removal of those that left.
    const std::vector<std::shared_ptr<TMedvalePatient>> present = patients;
    // A patient added during this loop is first updated next frame, and one dropped from the list
    // meanwhile is still updated, kept alive by the copy.
    for (const auto& patient : present) {
        if (patient) patient->Update(dt);
    }
    patients.erase(std::remove_if(patients.begin(), patients.end(),
                                  [](const std::shared_ptr<TMedvalePatient>& patient) {
                                      return !patient || patient->HasLeft();
                                  }),
                   patients.end());
    // The screen's scene is updated, then drawn, as the game loop does each
    // frame: an animation reports its end when it is drawn past it (a cured
    // patient waits for its joy animation). No renderer: nothing is shown.
    screen->UpdateElapsed(dt);
    Lark::Graphics drawing;
    screen->Draw(&drawing);
}

void FakeLevel::RunFrames(int count) {
    for (int i = 0; i < count; ++i) Frame();
}

// The condition is tested before each frame and once more after the last, so it may already hold
// with no frame run, and one met by the very last allowed frame still counts.
bool FakeLevel::RunUntil(const std::function<bool()>& done, int frameCap, const std::string& scenario) {
    for (int i = 0; i < frameCap; ++i) {
        if (done()) return true;
        Frame();
    }
    if (done()) return true;
    ADD_FAILURE() << "scenario \"" << scenario << "\" did not finish within " << frameCap << " frames; trace:\n"
                  << TraceText();
    return false;
}

std::string FakeLevel::TraceText() const {
    std::string text;
    for (const std::string& line : trace) text += "  " + line + "\n";
    return text;
}

void FakeLevel::RegisterRequest(const std::string& key, std::shared_ptr<TRequest> request) {
    // A request already held under the key is replaced, not kept beside the new one.
    requests[key] = std::move(request);
}

std::shared_ptr<TRequest> FakeLevel::FindRequest(const std::string& key) const {
    auto found = requests.find(key);
    return found == requests.end() ? nullptr : found->second;
}

// The level's own count grows even without a nurse, so tests can check points in scenes that have
// none.
void FakeLevel::AddPoints(int amount) {
    points += amount;
    if (nurse) nurse->AddPoints(amount);
}

std::shared_ptr<TPlayerCharacter> FakeLevel::GetPlayer() { return nurse; }

std::shared_ptr<Lark::TGraphNode> FakeLevel::FindGraphNodeById(const std::string& id) {
    std::shared_ptr<Lark::Scene> scene = GetScene();
    if (!scene || scene->GetGraphs().empty()) return {};
    Lark::TGraphNodeList nodes;
    // Only the scene's first graph is searched, limited to the scene's group mask; of several
    // matches the first is taken.
    scene->GetGraphs().front().FindNodes(nodes, id, scene->GetGroupMask());
    return nodes.empty() ? nullptr : nodes.front();
}

// Nothing is shown or timed: the duration and source are ignored, and the record line is the whole
// effect.
void FakeLevel::AddMovableEffect(float, std::shared_ptr<TCharacter>, float x, float y, const std::string& clipName) {
    record.push_back("effect " + clipName + " " + Point(x, y));
}

void FakeLevel::AddMovableEffectToTarget(float, std::shared_ptr<TCharacter>, std::shared_ptr<TMedvalePatient>,
                                         const std::string& clipName) {
    record.push_back("effect-to-target " + clipName);
}

int FakeLevel::GetRequestPoints(const std::string& itemName) const {
    // The leading :: picks the free function; without it the name would find this member, which
    // takes no scene.
    return ::GetRequestPoints(GetScene(), itemName);
}

// Goes through AddPoints so that the nurse is credited too. A price of 100 at 12, 3.5 is recorded
// as "flowers 100 12 3.5".
void FakeLevel::AwardFlowersPoints(float x, float y) {
    const int award = GetRequestPoints("Flowers");
    AddPoints(award);
    record.push_back("flowers " + std::to_string(award) + " " + Point(x, y));
}

void FakeLevel::OnPatientMoved(std::shared_ptr<TMedvalePatient>) {
    ++lostCount;
    record.push_back("patient-moved");
    // Played through the fake screen, so "sound SOUND_M_PATIENT_MOVED" follows "patient-moved" in
    // the record.
    screen->PlaySound("SOUND_M_PATIENT_MOVED");
}

void FakeLevel::OnPatientHealed(std::shared_ptr<TMedvalePatient>) {
    ++healedCount;
    record.push_back("patient-healed");
}

void FakeLevel::QueueParamedicJob(ParamedicJob job) { paramedicJobs.push_back(std::move(job)); }

void FakeLevel::QueueDoctorJob(DoctorJob job) { doctorJobs.push_back(std::move(job)); }

// Visitors have no queue, unlike paramedics and doctors: the call is tried on the list at once and
// the caller gets the answer.
bool FakeLevel::ClaimFreeVisitor(VisitorCall call) { return ClaimFreeStaff(visitors, call); }

std::shared_ptr<TMedvaleDoctor> FakeLevel::GetDoctor(int index) {
    if (index < 0 || index >= static_cast<int>(doctors.size())) return {};
    return doctors[static_cast<size_t>(index)];
}

// A file layer left running is shut down first, so this one starts without earlier mounts. EXPECT
// is used because gtest's ASSERT macros cannot be used in a constructor; a failure marks the test
// and the code goes on.
SceneFolder::SceneFolder() : path(lark_test::MakeTempDir("level")) {
    if (PHYSFS_isInit()) Lark::DeinitFileSystem();
    EXPECT_TRUE(Lark::InitFileSystem("tests_level"));
    EXPECT_EQ(Lark::MountArchive(path.c_str(), nullptr, false), 1);
}

// The file layer lets go of the folder before it is deleted. The error_code form keeps a failed
// deletion from throwing out of the destructor. The layer is left shut down, so later users must
// start it themselves.
SceneFolder::~SceneFolder() {
    Lark::DeinitFileSystem();
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// Writes straight to the folder on disk; the level then reads the file by the same name through
// the mount.
void SceneFolder::Write(const std::string& name, const std::string& text) const {
    lark_test::WriteBytes(path / name, text);
}

}  // namespace testlevel
