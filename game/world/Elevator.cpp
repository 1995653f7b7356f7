/*
 * Builds an elevator from scene clips and runs it as a state machine over a queue of calls. Load
 * gathers floors, doors and cabin places; Update then cycles from idle through leaving, moving and
 * arriving back to idle, opening and closing the doors of the current floor on the way. Calls wait
 * in the queue until the cabin stands at their floor, where their callbacks run and can use Board
 * and Leave, which need the idle state unless leaving is forced. Floors are kept sorted by number,
 * and the current floor is an index into that list, not a floor number.
 */
#include "game/world/Elevator.h"

#include <algorithm>

#include "framework/data/DataProblems.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "framework/scene/SceneVar.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"
#include "game/world/BuildingHelpers.h"
#include "game/world/Door.h"

namespace {

// The floor number of a floor clip name: the digits after "Floor", leading
// zeros skipped ("Floor00" gives 0). False when they are not all digits or
// too many.
bool ReadFloorNumber(const std::string& name, int& out) {
    // Skips the word "Floor"; the caller has already checked that the name is longer than that.
    // The loop stops before the last character, so a name of zeros keeps one digit.
    size_t at = 5;
    while (at + 1 < name.size() && name[at] == '0') ++at;
    const std::string digits = name.substr(at);
    // Six digits give at most 999999, so the sum below cannot overflow an int.
    if (digits.empty() || digits.size() > 6) return false;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

}  // namespace

void TElevator::Init(const std::shared_ptr<TElevator>& selfLink, const std::string& elevatorName,
                     const std::shared_ptr<IGame>& game) {
    self = selfLink;
    owner = game;
    name = elevatorName;
    Load();
}

// The number selects the configuration row. It is read from index 13 of a name of exactly 15
// characters; other names give 0.
int TElevator::GetNumber() const {
    int number = 0;
    if (name.size() != 15 || !ParseTwoDigits(name, 13, number)) return 0;
    return number;
}

// Clears everything, then collects floors and places in locals and stores them only once both
// exist. A failed load therefore leaves the floor list empty, which makes Update return early and
// AddCall drop its calls.
void TElevator::Load() {
    elevatorClip.reset();
    cabinClip.reset();
    state = kIdle;
    width = height = 0;
    cabinHeight = 0.0f;
    currentFloor = -1;
    floors.clear();
    slots.clear();
    queue.clear();

    std::shared_ptr<IGame> game = owner.lock();
    if (!game || name.empty()) return;
    const std::string level = GetLevelName(game);
    std::shared_ptr<Lark::Scene> scene = GetGameScene(game);
    if (!scene) return;
    const auto& variables = scene->GetVariableMap();
    auto variable = variables.find(name);
    if (variable == variables.end() || !variable->second) {
        Lark::ReportDataProblem("%s: elevator \"%s\" has no scene variable; it stands still", level.c_str(),
                                name.c_str());
        return;
    }
    int newWidth = 0;
    int newHeight = 0;
    variable->second->GetInt("Width", newWidth, 0);
    variable->second->GetInt("Height", newHeight, 0);
    ClipPtr clip = scene->FindClip("_root." + name);
    if (!clip) {
        Lark::ReportDataProblem("%s: elevator \"%s\" has no clip; it stands still", level.c_str(), name.c_str());
        return;
    }
    std::vector<TFloor> found;
    for (const ClipPtr& child : clip->GetChildren()) {
        const std::string& childName = child->GetName();
        if (childName.size() <= 5 || childName.compare(0, 5, "Floor") != 0) continue;
        TFloor floor;
        if (!ReadFloorNumber(childName, floor.number)) {
            Lark::ReportDataProblem("%s: elevator \"%s\": floor clip \"%s\" has no floor number; skipped",
                                    level.c_str(), name.c_str(), childName.c_str());
            continue;
        }
        floor.clip = child;
        // The floor passed here is a local that is moved into the list just below, so an override
        // must not keep a reference to it.
        floor.leftDoor = CreateLeftDoor(child, floor.number, floor);
        floor.rightDoor = CreateRightDoor(child, floor.number, floor);
        found.push_back(std::move(floor));
    }
    if (found.empty()) {
        Lark::ReportDataProblem("%s: elevator \"%s\" has no floors; it stands still", level.c_str(), name.c_str());
        return;
    }
    // Index order must follow floor number: UpdateDirection compares numbers, while Update steps
    // through neighbouring indices. Clips may appear in the scene in any order, so 2, 0, 1 becomes
    // 0, 1, 2.
    std::sort(found.begin(), found.end(), [](const TFloor& a, const TFloor& b) { return a.number < b.number; });
    std::vector<TSlot> places;
    ClipPtr cabin = clip->FindChild("Elevator");
    if (cabin) {
        for (const ClipPtr& child : cabin->GetChildren()) {
            const std::string& childName = child->GetName();
            if (childName.size() <= 3 || childName.compare(0, 4, "Slot") != 0) continue;
            TSlot slot;
            // The index equals the position in the list, which lets Leave use the value returned
            // by Board directly.
            slot.index = static_cast<int>(places.size());
            slot.place = child;
            places.push_back(std::move(slot));
        }
    }
    if (places.empty()) {
        Lark::ReportDataProblem("%s: elevator \"%s\" has no cabin places; it stands still", level.c_str(),
                                name.c_str());
        return;
    }
    // Only reported, without a return: the clips and places still load, but Update does nothing
    // while the row is missing.
    if (!game->GetConfig() || !game->GetConfig()->FindElevatorConfig(GetNumber())) {
        Lark::ReportDataProblem("%s: elevator \"%s\" has no configuration row; it stands still", level.c_str(),
                                name.c_str());
    }
    elevatorClip = clip;
    width = newWidth;
    height = newHeight;
    cabinClip = cabin;
    floors = std::move(found);
    slots = std::move(places);
    currentFloor = 0;
    // SetFloor needs the cabin and the floors, so it comes after they are stored. It moves only
    // the cabin clip; the current index is set separately above.
    SetFloor(0);
    // The doors were created closed. Opening those of the lowest floor matches the idle state, in
    // which the cabin stands with open doors ready for boarding.
    for (const auto& door : CurrentDoors()) door->SetState(0);
}

// Gives an empty pointer when the floor has no such door. CurrentDoors and Update skip missing
// doors, so a floor may have one door or none.
std::shared_ptr<TDoorBase> TElevator::CreateLeftDoor(const ClipPtr& floorClip, int /*floorNumber*/,
                                                     TFloor& /*floor*/) {
    ClipPtr door = floorClip ? floorClip->FindChild("LeftDoor") : nullptr;
    if (!door) return {};
    return CreateSlidingDoor(door, owner.lock(), 1);
}

std::shared_ptr<TDoorBase> TElevator::CreateRightDoor(const ClipPtr& floorClip, int /*floorNumber*/,
                                                      TFloor& /*floor*/) {
    ClipPtr door = floorClip ? floorClip->FindChild("RightDoor") : nullptr;
    if (!door) return {};
    return CreateSlidingDoor(door, owner.lock(), 1);
}

// Repeated calls for one floor are kept as separate requests, and each has its own callback run
// when the floor is served.
void TElevator::AddCall(unsigned char type, int floorNumber, Callback callback) {
    if (FindFloorIndex(floorNumber) < 0) return;
    auto call = std::make_shared<TRequest>();
    call->type = type;
    call->floorNumber = floorNumber;
    call->callback = std::move(callback);
    queue.push_back(std::move(call));
}

void TElevator::AddPickupCall(int floorNumber, Callback callback) { AddCall(kPickup, floorNumber, std::move(callback)); }

void TElevator::AddDestination(int floorNumber, Callback callback) {
    AddCall(kDestination, floorNumber, std::move(callback));
}

bool TElevator::HasFreeSlots(int count) const {
    if (count < 1) return false;
    const auto free = std::count_if(slots.begin(), slots.end(), [](const TSlot& slot) { return !slot.occupant; });
    return free >= count;
}

int TElevator::Board(const ClipPtr& clip, int count) {
    // Boarding needs an idle elevator, enough free places for the whole count, and a clip that is
    // not already aboard.
    if (!clip || !HasFreeSlots(count) || state != kIdle || FindSlotOf(clip)) return -1;
    TSlot* first = FindFreeSlot();
    if (!first) return -1;
    ClipPtr placeholder;
    if (ClipPtr parent = clip->GetParent()) {
        // The placeholder marks where the clip stood among its siblings, so that leaving can put
        // it back there.
        placeholder = parent->CreateChildAfter(clip, nullptr, clip->GetName() + (elevatorClip ? elevatorClip->GetName() : ""));
    }
    if (!first->place->AddChild(clip)) {
        if (placeholder) {
            // The clip did not get into the cabin, so its marker is taken out again and no place
            // is occupied.
            if (ClipPtr parent = placeholder->GetParent()) parent->RemoveChild(placeholder);
        }
        return -1;
    }
    first->occupant = clip;
    clip->SetPosition(0.0f, 0.0f);
    SetCabinY(cabinHeight);
    // Only the first place gets a release function, so Leave has to be given the index returned
    // here; the passenger's other places refuse it.
    first->release = [this, clip, placeholder] { RestorePassengerClip(clip, placeholder); };
    // The first place is already marked, so the search moves on to others. With places 1, 2 and 4
    // free and a count of 3, the clip occupies all three and the result is 1.
    for (int i = 1; i < count; ++i) {
        TSlot* next = FindFreeSlot();
        if (!next) break;
        next->occupant = clip;
    }
    return first->index;
}

void TElevator::RestorePassengerClip(const ClipPtr& clip, const ClipPtr& placeholder) {
    // Without a placeholder still in a parent there is nowhere to return to, so the clip is just
    // taken out of its current parent.
    ClipPtr parent = placeholder ? placeholder->GetParent() : nullptr;
    if (!parent) {
        if (ClipPtr current = clip->GetParent()) current->RemoveChild(clip);
        return;
    }
    // The placeholder is the reference point for the insertion, so it can be removed only
    // afterwards.
    parent->InsertChildBefore(placeholder, clip);
    parent->RemoveChild(placeholder);
}

bool TElevator::Leave(int slotIndex, bool forced) {
    // Forcing skips only the idle check; a bad index or an empty place is still refused.
    if (!forced && state != kIdle) return false;
    if (slotIndex < 0 || slotIndex >= static_cast<int>(slots.size())) return false;
    TSlot& slot = slots[static_cast<size_t>(slotIndex)];
    if (!slot.occupant || !slot.release) return false;
    std::function<void()> release = std::move(slot.release);
    // A copy, because the loop below resets this slot's occupant and still has to recognise the
    // passenger's remaining places.
    ClipPtr passenger = slot.occupant;
    release();
    for (TSlot& other : slots) {
        if (other.occupant != passenger) continue;
        other.occupant.reset();
        other.release = nullptr;
    }
    return true;
}

int TElevator::FindFloorIndex(int floorNumber) const {
    for (size_t i = 0; i < floors.size(); ++i) {
        if (floors[i].number == floorNumber) return static_cast<int>(i);
    }
    return -1;
}

int TElevator::GetFloorNumber(int index) const {
    if (index < 0 || index >= static_cast<int>(floors.size())) return -1;
    return floors[static_cast<size_t>(index)].number;
}

float TElevator::GetFloorY(int index) const {
    if (floors.empty()) return 0.0f;
    // Out-of-range indices give the nearest end floor, unlike GetFloorNumber, which answers -1.
    index = std::clamp(index, 0, static_cast<int>(floors.size()) - 1);
    return floors[static_cast<size_t>(index)].clip->GetPosition().y;
}

void TElevator::SetFloor(int index) {
    if (floors.empty() || !cabinClip) return;
    index = std::clamp(index, 0, static_cast<int>(floors.size()) - 1);
    const Lark::LarkVector2 at = floors[static_cast<size_t>(index)].clip->GetPosition();
    // Takes the floor's x as well as its y, while SetCabinY keeps the cabin's x.
    cabinClip->SetPosition(at.x, at.y);
    cabinHeight = at.y;
}

void TElevator::SetCabinY(float y) {
    if (cabinClip) cabinClip->SetPosition(cabinClip->GetPosition().x, y);
    cabinHeight = y;
}

bool TElevator::HasPickupCall(int floorNumber) const {
    return std::any_of(queue.begin(), queue.end(),
                       [&](const auto& call) { return call->type == kPickup && call->floorNumber == floorNumber; });
}

bool TElevator::HasDestinationCall(int floorNumber) const {
    return std::any_of(queue.begin(), queue.end(), [&](const auto& call) {
        return call->type == kDestination && call->floorNumber == floorNumber;
    });
}

TElevator::TSlot* TElevator::FindSlotOf(const ClipPtr& clip) {
    for (TSlot& slot : slots) {
        if (slot.occupant && slot.occupant == clip) return &slot;
    }
    return nullptr;
}

TElevator::TSlot* TElevator::FindFreeSlot() {
    for (TSlot& slot : slots) {
        if (!slot.occupant) return &slot;
    }
    return nullptr;
}

std::vector<std::shared_ptr<TDoorBase>> TElevator::CurrentDoors() const {
    std::vector<std::shared_ptr<TDoorBase>> doors;
    // The index is -1 until a load succeeds, which gives an empty list.
    if (currentFloor < 0 || currentFloor >= static_cast<int>(floors.size())) return doors;
    const TFloor& floor = floors[static_cast<size_t>(currentFloor)];
    if (floor.leftDoor) doors.push_back(floor.leftDoor);
    if (floor.rightDoor) doors.push_back(floor.rightDoor);
    return doors;
}

void TElevator::RunCallsForCurrentFloor(bool destinationsFirst) {
    const int number = GetCurrentFloorNumber();
    std::vector<std::shared_ptr<TRequest>> taken;
    // Matching requests leave the queue before any callback runs, since a callback may add calls
    // and that would invalidate the iterators. Calls added meanwhile wait for a later update.
    for (auto it = queue.begin(); it != queue.end();) {
        if ((*it)->floorNumber == number) {
            taken.push_back(*it);
            it = queue.erase(it);
        } else {
            ++it;
        }
    }
    if (destinationsFirst) {
        // Passengers who want out are handled before those who want in, which frees places for
        // boarding. Each group keeps its queue order.
        std::stable_partition(taken.begin(), taken.end(),
                              [](const auto& call) { return call->type == kDestination; });
    }
    // Holds the elevator alive through the callbacks and is also the pointer handed to them.
    std::shared_ptr<TElevator> keep = self.lock();
    for (const auto& call : taken) {
        Callback callback = std::move(call->callback);
        if (callback) callback(keep, number);
    }
}

void TElevator::ServeFloor() {
    // Must precede the callbacks, because Board and an unforced Leave refuse to work in any other
    // state.
    state = kIdle;
    RunCallsForCurrentFloor(true);
}

void TElevator::PrioritiseDestinations() {
    // A full cabin cannot take anyone in, so destinations move ahead of pickups. A queue of pickup
    // 3, destination 1 then heads for floor 1 first; with a free place the order stays as queued.
    if (HasFreeSlots(1)) return;
    std::stable_partition(queue.begin(), queue.end(), [](const auto& call) { return call->type == kDestination; });
}

void TElevator::UpdateDirection() {
    if (queue.empty()) return;
    // The oldest call sets the direction. It is for another floor, because idle leaves only in
    // that case and new calls join at the back.
    const int target = queue.front()->floorNumber;
    const int current = GetCurrentFloorNumber();
    if (target < current) {
        state = kMovingDown;
    } else if (target > current) {
        state = kMovingUp;
    }
}

void TElevator::Update(float seconds) {
    std::shared_ptr<IGame> game = owner.lock();
    if (!game || floors.empty()) return;
    std::shared_ptr<TMedvaleConfig> config = game->GetConfig();
    std::shared_ptr<TElevatorConfig> row = config ? config->FindElevatorConfig(GetNumber()) : nullptr;
    if (!row) return;
    const float doorSpeed = row->GetDoorSpeed();
    for (const TFloor& floor : floors) {
        for (const auto& door : {floor.leftDoor, floor.rightDoor}) {
            // Doors on all floors advance, and before the state machine runs, so the checks below
            // already see doors that arrived during this update.
            if (!door) continue;
            door->SetSpeed(doorSpeed);
            door->Update(seconds);
        }
    }
    const float liftSpeed = row->GetLiftSpeed();
    switch (state) {
        case kIdle:
            if (queue.empty()) return;
            PrioritiseDestinations();
            // The doors are already open here, so calls for this floor are served in queue order
            // without a door cycle.
            if (queue.front()->floorNumber == GetCurrentFloorNumber()) {
                RunCallsForCurrentFloor(false);
            } else {
                state = kLeaving;
            }
            return;
        case kMovingUp:
        case kMovingDown: {
            const bool up = state == kMovingUp;
            // Y grows downwards, so going up subtracts: at lift speed 100, 0.1 s takes a height of
            // 200 to 190.
            SetCabinY(cabinHeight + (up ? -liftSpeed * seconds : liftSpeed * seconds));
            const int last = static_cast<int>(floors.size()) - 1;
            const int next = std::clamp(currentFloor + (up ? 1 : -1), 0, last);
            const float nextY = GetFloorY(next);
            // At either end of the shaft the clamped neighbour is the current floor itself, which
            // counts as reached.
            const bool reached = next == currentFloor || (up ? cabinHeight <= nextY : cabinHeight >= nextY);
            if (!reached) return;
            // Any overshoot is dropped, so an update passes at most one floor. Going up to a floor
            // at 200, a step from 205 to 195 is put back to 200.
            SetCabinY(nextY);
            currentFloor = next;
            const int number = GetCurrentFloorNumber();
            // A pickup stops the cabin only if there is room, otherwise it travels on with the
            // call still queued.
            if (HasDestinationCall(number) || (HasPickupCall(number) && HasFreeSlots(1))) {
                SetFloor(currentFloor);
                state = kArriving;
            }
            return;
        }
        case kArriving: {
            const auto doors = CurrentDoors();
            bool allOpen = true;
            for (const auto& door : doors) {
                // Open only queues a command; the door turns to opening in its next update. The
                // check keeps later updates from queueing another while it moves.
                if (!door->IsOpen() && !door->IsOpening()) door->Open({});
                if (!door->IsOpen()) allOpen = false;
            }
            // A floor without doors is served at once, as nothing cleared the flag.
            if (allOpen) ServeFloor();
            return;
        }
        case kLeaving: {
            const auto doors = CurrentDoors();
            bool allClosed = true;
            for (const auto& door : doors) {
                if (!door->IsClosed() && !door->IsClosing()) door->Close({});
                if (!door->IsClosed()) allClosed = false;
            }
            // The cabin starts to move only after the doors are shut; the movement itself begins
            // with the next update.
            if (allClosed) UpdateDirection();
            return;
        }
        default:
            return;
    }
}

std::shared_ptr<TElevator> CreateElevator(const std::string& name, const std::shared_ptr<IGame>& owner) {
    // Init runs on the finished object, since it needs the shared pointer that it stores weakly
    // and later passes to callbacks.
    auto elevator = std::make_shared<TElevator>();
    elevator->Init(elevator, name, owner);
    return elevator;
}
