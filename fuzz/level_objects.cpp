// Level scenes as the building reads them: the input is written as a level
// scene and loaded into a headless game screen with its configuration; every
// patient room of the room rows, the reception desks, the surgery room, the
// elevators, the air conditioner, the vehicles, the departments of the
// department rows, the nurse (or, without her row, her carts), the
// intruders and the pets are made, then 300 frames run with door commands,
// all-doors waits, elevator calls, vehicle arrivals, department placements,
// cart loads, the nurse's walks, facings and air-conditioner changes, the
// intruders grabbed and sent away and the pets sent home, while the staff
// (paramedics with their wheelchairs carrying another character, doctors,
// visitors) and a character made from each other child of the "Characters"
// clip walk to random nodes of the first graph, through the elevators; the
// air conditioner's state reaches the paramedics, visitors are claimed and
// surgeries started. A patient is made from each patient row (up to eight):
// the first waits at a reception desk, the others are put into the rooms;
// their requests run, are served, expire, are interrupted by a pet, and
// wandering patients are called back. The level-data checker reads the
// scene first.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/data/DataProblems.h"
#include "framework/data/Random.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Command.h"
#include "framework/scene/Graph.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/Scene.h"
#include "fuzz/common/TempFolder.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/characters/Ambulance.h"
#include "game/characters/Helicopter.h"
#include "game/characters/Character.h"
#include "game/characters/Doctor.h"
#include "game/characters/Paramedic.h"
#include "game/characters/Patient.h"
#include "game/characters/StaffCharacter.h"
#include "game/characters/StaffJobs.h"
#include "game/characters/Visitor.h"
#include "game/characters/Intruder.h"
#include "game/characters/Nurse.h"
#include "game/characters/Pet.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"
#include "game/level/LevelDataChecker.h"
#include "game/world/AirConditioner.h"
#include "game/world/Cart.h"
#include "game/world/Department.h"
#include "game/world/Elevator.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Request.h"
#include "game/world/Reception.h"
#include "game/world/SurgeryRoom.h"

namespace {

// Builds one small level from the input and drives it through a fixed script of frames. FuzzLevel
// is the level that the made objects are given: through it they reach the screen, the
// configuration, the commands and each other, so its lists are filled as the objects are made. The
// order of construction matters: the scene comes first, then the configuration read from it, then
// rooms, desks and elevators, and then the characters that move among them. The frame loop
// afterwards updates the commands first and the other objects in a fixed order.
std::shared_ptr<Lark::Image> MakeHeadlessImage() { return std::make_shared<Lark::HeadlessImage>(); }

// The least level: a screen with the fuzzed scene, its configuration and
// the graph lookup.
class FuzzLevel : public TMedvale {
public:
  std::shared_ptr<TGameBase> GetScreen() override { return screen; }
  // An index outside the list gives an empty pointer. The list grows during set-up, so an index
  // that finds nothing early on may find an elevator later.
  std::shared_ptr<TElevator> GetElevator(int index) override {
    if (index < 0 || index >= static_cast<int>(elevators.size())) return {};
    return elevators[static_cast<size_t>(index)];
  }
  std::shared_ptr<TMedvaleConfig> GetConfig() override { return config; }
  std::shared_ptr<Lark::TCommandManager> GetCommandManager() override { return commands; }
  // The first room with the number wins when several rows share it; an unknown number gives an
  // empty pointer.
  std::shared_ptr<TMedvaleRoom> FindRoom(int number) override {
    for (const auto& room : rooms) {
      if (room->GetNumber() == number) return room;
    }
    return {};
  }
  // Only the first graph is searched, under the scene's current group mask. With several matches
  // the first is returned; without a screen, scene, graph or match the result is empty.
  std::shared_ptr<Lark::TGraphNode> FindGraphNodeById(const std::string& id) override {
    std::shared_ptr<Lark::Scene> scene = screen ? screen->GetScene() : nullptr;
    if (!scene || scene->GetGraphs().empty()) return {};
    Lark::TGraphNodeList nodes;
    scene->GetGraphs().front().FindNodes(nodes, id, scene->GetGroupMask());
    return nodes.empty() ? nullptr : nodes.front();
  }
  std::vector<std::shared_ptr<TMedvaleRoom>> GetRoomsOnFloor(int floor) override {
    std::vector<std::shared_ptr<TMedvaleRoom>> onFloor;
    for (const auto& room : rooms) {
      if (room->GetFloorNumber() == floor) onFloor.push_back(room);
    }
    return onFloor;
  }
  // One live request per key; UpdateRequests runs them and drops the
  // finished ones.
  void RegisterRequest(const std::string& key, std::shared_ptr<TRequest> request) override {
    // Registering under a key already in use replaces the earlier request, which UpdateRequests
    // then no longer reaches.
    requests[key] = std::move(request);
  }
  void UpdateRequests(float dt) {
    // The loop runs over a copy because an update may register or replace requests and so change
    // the map. The copied pointers also keep each request alive until both passes are done.
    const std::vector<std::pair<std::string, std::shared_ptr<TRequest>>> live(requests.begin(), requests.end());
    for (const auto& [key, request] : live) {
      if (request) request->Update(dt);
    }
    for (const auto& [key, request] : live) {
      auto held = requests.find(key);
      // An entry goes only if its key still holds the request that was updated. If request A under
      // a key registers B under the same key while updating, the map now holds B, and B stays for
      // the next frame even though A has finished. Empty entries are dropped too.
      if (held != requests.end() && held->second == request && (!request || request->IsFinished())) {
        requests.erase(held);
      }
    }
  }
  std::shared_ptr<TMedvaleSurgeryRoom> GetSurgeryRoom() override { return surgery; }
  std::shared_ptr<TMedvaleDoctor> GetDoctor(int index) override {
    if (index < 0 || index >= static_cast<int>(doctors.size())) return {};
    return doctors[static_cast<size_t>(index)];
  }
  std::shared_ptr<TGameBase> screen;
  std::shared_ptr<TMedvaleConfig> config;
  std::shared_ptr<TMedvaleSurgeryRoom> surgery;
  std::vector<std::shared_ptr<TMedvaleDoctor>> doctors;
  std::shared_ptr<Lark::TCommandManager> commands = std::make_shared<Lark::TCommandManager>();
  std::vector<std::shared_ptr<TElevator>> elevators;
  std::vector<std::shared_ptr<TMedvaleRoom>> rooms;
  std::map<std::string, std::shared_ptr<TRequest>> requests;
};

// The row of a character clip's kind: its name up to the first digit.
std::shared_ptr<TCharacterConfig> KindRow(const std::shared_ptr<TMedvaleConfig>& config, const std::string& name) {
  std::string kind;
  for (char c : name) {
    // Cuts at the first digit, not the last: "Boy2Red10" gives "Boy". A name without digits is
    // used whole.
    if (c >= '0' && c <= '9') break;
    kind += c;
  }
  return config->FindCharacterConfig(kind);
}

// An empty list is handled first because the modulo below would divide by zero. Callers pass the
// result straight on, so in a scene without nodes PlaceAtNode, WalkTo and SetHome receive an empty
// pointer.
std::shared_ptr<Lark::TGraphNode> RandomNode(const Lark::TGraphNodeList& nodes) {
  if (nodes.empty()) return {};
  return nodes[static_cast<size_t>(LarkRand()) % nodes.size()];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzz_support::MountTempFolder("level_objects");
  Lark::ResourceManager::SetImageFactory(&MakeHeadlessImage);
  // Malformed scenes can cause a great many reports; the empty hook discards them.
  Lark::SetDataProblemHook([](const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(fuzz_support::Folder() + "/level.xml", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // The same seed for each input makes the random nodes and choices repeat, so a failing input can
  // be replayed.
  LarkSrand(1);
  auto level = std::make_shared<FuzzLevel>();
  // The level can be handed its own shared pointer only after make_shared has returned, and this
  // is done before other objects are created with it.
  level->SetSelf(level);
  level->screen = CreateGameBase(nullptr, std::string());
  level->screen->Load();
  std::shared_ptr<Lark::Scene> scene = level->screen->GetScene();
  if (!scene || !scene->LoadFromFile("level.xml")) return 0;
  level->config = CreateMedvaleConfig(level);
  // The rows are read here only if creating the configuration left it empty, so that they are not
  // read a second time.
  if (level->config->GetAllConfigs().empty()) level->config->ReadRows(scene->GetVariableMap());
  level->screen->CreateButtonNamed("AirConditionerDef");
  CheckLevelData("level", scene, level->config);

  // This is a reference to the level's own list, so FindRoom and GetRoomsOnFloor see each room as
  // soon as it is added.
  std::vector<std::shared_ptr<TMedvaleRoom>>& rooms = level->rooms;
  for (const auto& [key, row] : level->config->GetRoomConfigs()) {
    // The cast gives null for a row of another type. Rooms that could not be made are left out,
    // which matters because the level's lookups dereference the entries unchecked.
    if (auto room = CreateMedvaleRoom(level, std::dynamic_pointer_cast<TMedvaleRoomConfig>(row))) {
      rooms.push_back(room);
    }
  }
  // Neighbours are paired as 0 with 1, 2 with 3 and so on, with the call made on the first of each
  // pair. Of five rooms, the last stays without a partner.
  for (size_t i = 1; i < rooms.size(); i += 2) rooms[i - 1]->SetPairedRoom(rooms[i]);
  std::vector<std::shared_ptr<TReception>> desks;
  // Desks are numbered from 0 and the first missing one ends the search: with desks 0, 1 and 3 in
  // the scene, two are made.
  for (int index = 0; index < 100; ++index) {
    auto desk = CreateReception(index, level);
    if (!desk) break;
    desks.push_back(desk);
  }
  auto surgery = CreateMedvaleSurgeryRoom(level, scene->FindClip("_root.SurgeryRoom"));
  level->surgery = surgery;
  std::vector<std::shared_ptr<TElevator>>& elevators = level->elevators;
  for (const auto& [name, variable] : scene->GetVariableMap()) {
    // rfind with position 0 can match only at the start, so this is a prefix test. The order of
    // adding also sets the index that GetElevator uses.
    if (name.rfind("ElevatorShaft", 0) == 0) elevators.push_back(CreateElevator(name, level));
  }
  // Gives the reference below something to bind to when the scene has no graph; RandomNode then
  // returns an empty pointer.
  const Lark::TGraphNodeList noNodes;
  const Lark::TGraphNodeList& nodes = scene->GetGraphs().empty() ? noNodes : scene->GetGraphs().front().GetNodes();
  std::vector<std::shared_ptr<TCharacter>> characters;
  std::vector<std::shared_ptr<TMedvaleParamedic>> paramedics;
  std::vector<std::shared_ptr<TMedvaleVisitor>> visitors;
  // Pictures of unknown ids are left out of the scene here: the wheels of a
  // chair side that holds a plain clip first get a picture, so that the
  // chair can be used.
  if (Lark::ClipPtr holder = scene->FindClip("_root.Characters")) {
    for (const Lark::ClipPtr& clip : holder->GetChildren()) {
      for (const char* side : {"Wheelchair.Left", "Wheelchair.Right"}) {
        Lark::ClipPtr found = clip ? clip->FindChild(side) : nullptr;
        if (found && found->GetChildCount() > 0 && !found->GetChild(0)->GetContent())
          found->GetChild(0)->SetContent(std::make_shared<Lark::TImageExRenderable>("WHEELS"));
      }
    }
  }
  // The doctors go directly into the level's list, where GetDoctor finds them.
  MakeStaffCharacters(level, scene->FindClip("_root.Characters"), paramedics, level->doctors, visitors);
  std::vector<Lark::ClipPtr> staffClips;
  // The parameter is generic because the three lists hold different types. The clips are
  // remembered so that the loop below does not make a second character from a clip that a staff
  // member already uses.
  auto addStaff = [&](const auto& list) {
    for (const auto& member : list) {
      member->PlaceAtNode(RandomNode(nodes));
      characters.push_back(member);
      staffClips.push_back(member->GetClip());
    }
  };
  addStaff(paramedics);
  addStaff(level->doctors);
  addStaff(visitors);
  // The limit on extra characters counts from here: with five staff members, the loop below stops
  // adding at thirteen.
  const size_t staffCount = characters.size();
  if (Lark::ClipPtr holder = scene->FindClip("_root.Characters")) {
    for (const Lark::ClipPtr& clip : holder->GetChildren()) {
      if (!clip || characters.size() >= staffCount + 8) continue;
      if (std::find(staffClips.begin(), staffClips.end(), clip) != staffClips.end()) continue;
      auto character = std::make_shared<TCharacter>();
      // A character that fails to initialize is dropped before it is placed or added to the list.
      if (!character->Init(character, level, clip, KindRow(level->config, clip->GetName()))) continue;
      character->PlaceAtNode(RandomNode(nodes));
      character->SetAnimationState(kAnimIdle, kAnimNone);
      characters.push_back(character);
    }
  }
  auto conditioner = CreateMedvaleAirConditioner(level);
  for (const auto& paramedic : paramedics) {
    if (conditioner) paramedic->SetAirConditionerMode(conditioner->GetMode());
    // The next character in the list rides in the wheelchair.
    const auto at = std::find(characters.begin(), characters.end(), paramedic);
    // addStaff put each paramedic into the list, so the search succeeds and at + 1 is valid. With
    // two paramedics and one doctor, the first paramedic carries the second and the second carries
    // the doctor; a paramedic at the end of the list carries nobody.
    if (at + 1 != characters.end()) paramedic->SetPatient(*(at + 1));
  }
  std::shared_ptr<TMedvaleHelicopter> helicopter;
  if (auto clip = scene->GetRoot()->FindChild("Helicopter")) helicopter = CreateMedvaleHelicopter(clip, level);
  std::shared_ptr<TMedvaleAmbulance> ambulance;
  if (auto clip = scene->GetRoot()->FindChild("Ambulance")) ambulance = CreateMedvaleAmbulance(clip, level);
  // The arrival callbacks hold a reference to this local, so none of them may run after the
  // function has returned.
  int arrivals = 0;
  std::vector<std::shared_ptr<TMedvaleDepartment>> departments;
  for (const auto& [key, row] : level->config->GetDepartmentConfigs()) {
    if (auto department = CreateMedvaleDepartment(level, scene->FindClip("_root." + key))) {
      // The callback receives its department as an argument and captures nothing, so it cannot
      // keep the department alive.
      department->SetOnCombo([](std::shared_ptr<TMedvaleDepartment> d) { d->PlayComboParticles(); });
      departments.push_back(department);
    }
  }
  // Any clip of the scene's characters may stand in as a patient.
  std::vector<Lark::ClipPtr> patients;
  // Within this statement "characters" is the clip holder and hides the character list above. The
  // children are copied now, so the patient clips added further down are not among them.
  if (Lark::ClipPtr characters = scene->FindClip("_root.Characters")) patients = characters->GetChildren();
  auto nurse = CreateMedvaleNurse(level, scene->FindClip("_root.Characters.Nurse"));
  TMedvaleCartList cartsAlone;
  if (!nurse) cartsAlone.Build(level, scene->FindClip("_root.Characters.Nurse"));
  // With a nurse this refers to her own list, so the cart steps in the frame loop change the carts
  // she works with. Without her, the separately built list takes the same steps.
  TMedvaleCartList& carts = nurse ? nurse->GetCartList() : cartsAlone;
  std::vector<std::shared_ptr<TMedvaleIntruder>> intruders;
  std::vector<std::shared_ptr<TMedvalePet>> pets;
  CreateWanderers(level, scene->FindClip("_root.Characters"), intruders, pets);
  for (const auto& pet : pets) pet->SetHome(RandomNode(nodes));
  // ===== Patients =====
  std::vector<std::shared_ptr<TMedvalePatient>> patientList;
  Lark::ClipPtr patientHolder = scene->FindClip("_root.Characters");
  for (const auto& [key, base] : level->config->GetAllConfigs()) {
    // Rows of other kinds give null here, leave the template clip empty and are skipped below.
    auto row = std::dynamic_pointer_cast<TMedvalePatientConfig>(base);
    Lark::ClipPtr templateClip = row ? scene->FindClip("_library." + row->templateName) : nullptr;
    if (!templateClip || !patientHolder || patientList.size() >= 8) continue;
    // Each patient gets its own copy of the template, since the library clip may serve several
    // rows.
    Lark::ClipPtr clip = patientHolder->AddChildCopy(templateClip);
    if (!clip) continue;
    char name[32];
    // The number counts the patients made so far, from Patient01 to Patient08. If creating one
    // fails, the next row uses the same number again.
    std::snprintf(name, sizeof(name), "Patient%02d", static_cast<int>(patientList.size()) + 1);
    clip->SetName(name);
    auto patient = CreateMedvalePatient(level, clip, row);
    if (!patient) continue;
    // For the first patient this wraps round to a huge value, but it is used only once the list is
    // no longer empty. The second patient gets rooms[0], the third rooms[1]. Without a desk the
    // first patient is given neither slot nor room.
    const size_t roomIndex = patientList.size() - 1;
    if (patientList.empty() && !desks.empty()) {
      patient->SetReceptionSlot(desks.front()->TakeFreeSlot(patient));
      patient->SetState(kPatientAtReception);
    } else if (!patientList.empty() && roomIndex < rooms.size() && !rooms[roomIndex]->GetOccupant()) {
      // Patient and room are told of each other before the state changes and the first request is
      // raised.
      patient->AssignRoom(rooms[roomIndex]);
      rooms[roomIndex]->SetOccupant(patient);
      patient->SetState(kPatientInRoom);
      patient->RaiseNextRequest();
    }
    patientList.push_back(patient);
  }

  const float step = 1.0f / 60.0f;
  for (int frame = 0; frame < 300; ++frame) {
    // The run covers five simulated seconds, and phase restarts every 60 frames, so a step tied to
    // one phase value comes up five times.
    const int phase = frame % 60;
    level->commands->Update(step);
    if (phase == 0) {
      if (helicopter) helicopter->Arrive([&arrivals] { ++arrivals; });
      if (ambulance) ambulance->Arrive([&arrivals] { ++arrivals; });
    }
    if (helicopter) helicopter->Update(step);
    if (ambulance) ambulance->Update(step);
    level->UpdateRequests(step);
    for (size_t i = 0; i < patientList.size(); ++i) {
      const auto& patient = patientList[i];
      std::shared_ptr<TRequest> request = patient->GetCurrentRequest();
      // The patients take turns: the first acts at phase 10, the second at 15, the eighth at 45.
      // As 60 is a multiple of 3, frame % 3 follows from the phase alone, so a patient's requests
      // meet the same end each time: the first patient's expire, the second's complete, the
      // third's are interrupted.
      if (request && phase == static_cast<int>(10 + i * 5) % 60) {
        if (frame % 3 == 0) {
          request->Complete();
          patient->FinishRequestEffects();
        } else if (frame % 3 == 1) {
          request->Expire();
        } else {
          patient->InterruptWithPetRequest(nullptr);
        }
      }
      if (phase == 57) patient->ReturnToRoom();
      patient->Update(step);
    }
    for (const auto& paramedic : paramedics) {
      // The patient is carried from phase 5 to 55 of each cycle, so the delay at phase 25 is asked
      // for while carrying.
      if (phase == 5) paramedic->SetCarryingPatient(true);
      if (phase == 55) paramedic->SetCarryingPatient(false);
      if (phase == 25) paramedic->GetDelay();
    }
    if (phase == 30) {
      ClaimFreeStaff<TMedvaleVisitor>(visitors, [](std::shared_ptr<TMedvaleVisitor> visitor) {
        visitor->SetAnimationState(kAnimJoy, kAnimIdle);
        return true;
      });
    }
    if (phase == 50) {
      // Clears the reservations so that the claim at the next phase 30 can find visitors free
      // again.
      for (const auto& visitor : visitors) visitor->SetReserved(false);
      if (surgery) surgery->StartSurgery();
    }
    for (const auto& character : characters) {
      // At phase 45 a new walk is ordered even if one is under way, so walks are also replaced
      // halfway.
      if (!character->IsWalking() || phase == 45) {
        // A shared pointer in the callback could make the character keep itself alive for as long
        // as it stores the callback; the weak one is checked when the walk ends.
        std::weak_ptr<TCharacter> weak = character;
        character->WalkTo(RandomNode(nodes), [weak] {
          if (auto walker = weak.lock()) walker->HitTest(0, 0);
        });
      }
      if (phase == 15 && LarkRand() % 8 == 0) character->StopWalking();
      if (!character->GetCurrentNode()) character->PlaceAtNode(RandomNode(nodes));
      character->Update(step);
    }
    for (const auto& room : rooms) {
      if (phase == 0) room->OpenDoor("Left", {});
      if (phase == 20) room->WhenDoorsClosed({});
      if (phase == 40) room->WhenDoorsOpen({});
      // Tests a diagonal of points, from (0, 0) in the first frame to (299, 299) in the last.
      room->ContainsScreenPointWithPair(frame, frame);
      room->Update(step);
    }
    if (surgery) {
      if (phase == 10) surgery->WhenDoorsClosed({});
      if (phase == 50) surgery->WhenDoorsOpen({});
      surgery->Update(step);
    }
    for (const auto& elevator : elevators) {
      if (phase == 0) {
        for (const auto& floor : elevator->GetFloors()) {
          // Each floor is called at the start of a cycle. When a call is answered at floor 0 the
          // elevator is sent to 1, and from any other floor to 0.
          elevator->AddPickupCall(floor.number, [](std::shared_ptr<TElevator> e, int at) {
            e->AddDestination(at == 0 ? 1 : 0, {});
          });
        }
      }
      elevator->Update(step);
    }
    for (const auto& department : departments) {
      if (phase % 15 == 0 && !patients.empty()) {
        const Lark::ClipPtr& patient = patients[static_cast<size_t>(frame) % patients.size()];
        // At phase 45 the slot is given no patient, though a name is still passed. Names shorter
        // than eight characters are fine, since substr stops at the end.
        department->SetSlotPatient(frame % 5, phase == 45 ? nullptr : patient, patient->GetName().substr(0, 8));
      }
      if (phase == 59) department->Reset();
    }
    if (phase % 10 == 0) {
      // The id runs from -1 to 19 and starts over: frame 0 gives -1, frame 10 gives 0, frame 200
      // gives 19 and frame 210 gives -1 again.
      const int id = (frame / 10) % 21 - 1;
      carts.SetDirection(frame % 8);
      // When the carts refuse the item, the ones with that id are removed instead, so later rounds
      // can find room.
      if (!carts.AddItem(id)) carts.RemoveItems(id);
      if (phase == 50) carts.RemoveCarriedItems();
      // Takes one away if there are several of this id; otherwise asks for the next id, which may
      // not be on the carts at all.
      carts.RemoveItem(carts.CountItems(id) > 1 ? id : id + 1);
    }
    if (nurse) {
      // This id changes every seven frames, so the steps of a cycle name different items: in the
      // first cycle -1 is picked up, 2 is used and 4 is dropped.
      const int id = (frame / 7) % 21 - 1;
      if (phase == 5) nurse->PickUpItem(id);
      if (phase == 25) nurse->UseItem(id);
      if (phase == 35) nurse->DropItems(id);
      if (phase == 55) nurse->TrashItems();
      if (phase % 12 == 0) nurse->SetAnimation(LarkRand() % 19, 1 + LarkRand() % 10, kAnimIdle);
      // Alternates between cycles: true at frame 30, false at 90, true again at 150.
      if (phase == 30) nurse->SetAirConditionerWorking(frame % 120 < 60);
      if (phase == 40) nurse->SetAirConditionerMode(frame % 4);
      if (!nurse->IsWalking()) nurse->WalkTo(RandomNode(nodes), nullptr);
      nurse->Update(step);
    }
    for (const auto& intruder : intruders) {
      // The frames are consecutive, so each intruder gets exactly one update between being grabbed
      // and being sent away.
      if (phase == 20) intruder->Grab();
      if (phase == 21) intruder->SendAway();
      intruder->Update(step);
    }
    for (const auto& pet : pets) {
      if (phase == 50) pet->LeaveRoom();
      pet->Update(step);
    }
    if (conditioner) {
      // The state from before the update is compared with the one after both update and repair, so
      // the paramedics hear only of a net change. A breakdown repaired within the same frame is
      // not passed on.
      const bool working = conditioner->IsWorking();
      conditioner->Update(step);
      if (phase == 30) conditioner->Repair();
      if (conditioner->IsWorking() != working) {
        for (const auto& paramedic : paramedics) paramedic->SetAirConditionerWorking(conditioner->IsWorking());
      }
    }
    if (phase == 40) {
      // Sets the state whatever the conditioner reports, and even without one: false at frames 40,
      // 160 and 280, true at 100 and 220.
      for (const auto& paramedic : paramedics) paramedic->SetAirConditionerWorking(frame % 120 != 40);
    }
  }
  for (const auto& desk : desks) desk->HasFreeSlot();
  // Arrivals still pending hold the counter: they go with the level.
  level->commands.reset();
  return 0;
}
