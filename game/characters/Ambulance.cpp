/*
 * Moves an ambulance between marker clips by treating it as a door: opening drives it in from
 * Close to Open, and closing drives it off from Open to End. Update takes the front of the door's
 * queue and moves the car a step at a time until it arrives. RunVehicleArrival chains a whole
 * visit for any such door: sound, opening, the arrival callback, then closing. The later stages
 * run from the level's command manager, so they depend on the level still being there.
 */
#include "game/characters/Ambulance.h"

#include <string>
#include <utility>

#include "framework/scene/Clip.h"
#include "framework/scene/Command.h"
#include "game/level/IGame.h"
#include "game/world/BuildingHelpers.h"

TMedvaleAmbulanceCar::~TMedvaleAmbulanceCar() = default;

void TMedvaleAmbulanceCar::Init(const std::shared_ptr<TDoorBase>& selfLink, int initialState,
                                const std::shared_ptr<Lark::ClipBase>& carClip, const std::shared_ptr<IGame>& owner) {
    // The base is set up first, since the image tested below belongs to it.
    TDoorBase::Init(selfLink, initialState, carClip, owner);
    openMark = carClip ? carClip->FindChild("Open") : nullptr;
    closeMark = carClip ? carClip->FindChild("Close") : nullptr;
    endMark = carClip ? carClip->FindChild("End") : nullptr;
    if (image.lock()) {
        // An opening car already counts as being at the Open mark, and a closing one as at Close,
        // so the car starts at the end of the move.
        position = GetWaypoint(initialState == kDoorOpen || initialState == kDoorOpening ? kWaypointOpen
                                                                                          : kWaypointClose);
        PlaceImageAt(position);
    }
}

Lark::LarkVector2 TMedvaleAmbulanceCar::GetWaypoint(int code) const {
    const std::shared_ptr<Lark::ClipBase>* mark = nullptr;
    if (code == kWaypointOpen) mark = &openMark;
    if (code == kWaypointClose) mark = &closeMark;
    if (code == kWaypointEnd) mark = &endMark;
    // An unknown code or a missing marker gives a default vector, so callers that need a real
    // place test CanMove first.
    if (!mark || !*mark) return {};
    return (*mark)->GetPosition();
}

bool TMedvaleAmbulanceCar::CanMove() const { return image.lock() && openMark && closeMark; }

void TMedvaleAmbulanceCar::SnapToState(int value) {
    // The state is stored even when the car cannot move; only the placing depends on the markers.
    state = value;
    if (CanMove()) SnapToMarks(value, position, GetWaypoint(kWaypointOpen), GetWaypoint(kWaypointClose));
}

void TMedvaleAmbulanceCar::Update(float seconds) {
    TDoorBase::Update(seconds);
    // The base update has already run by now; a frozen car just keeps its place and its queue.
    if (frozen || !CanMove() || queue.empty()) return;
    // Type 1 is the drive off; any other type is handled as the drive in.
    const int type = queue.front().type;
    state = type == 1 ? kDoorClosing : kDoorOpening;
    const Lark::LarkVector2 from = GetWaypoint(type == 1 ? kWaypointOpen : kWaypointClose);
    const Lark::LarkVector2 to = GetWaypoint(type == 1 ? kWaypointEnd : kWaypointOpen);
    const bool arrived = StepAlong(position, from, to, seconds);
    // A car that has driven off waits at its starting point again.
    if (arrived && type == 1) position = GetWaypoint(kWaypointClose);
    // The image is placed before the completion call, so whatever that sets off finds the car in
    // its new position. After a drive off, that is already the Close mark.
    PlaceImageAt(position);
    if (arrived) CompleteArrived(type);
}

std::shared_ptr<TMedvaleAmbulanceCar> CreateMedvaleAmbulanceCar(const std::shared_ptr<Lark::ClipBase>& clip,
                                                                const std::shared_ptr<IGame>& level, int state) {
    auto car = std::make_shared<TMedvaleAmbulanceCar>();
    car->Init(car, state, clip, level);
    return car;
}

bool TMedvaleAmbulance::Load(const std::shared_ptr<TMedvaleAmbulance>& selfLink,
                             const std::shared_ptr<Lark::ClipBase>& ambulanceClip,
                             const std::shared_ptr<IGame>& owner) {
    self = selfLink;
    level = owner;
    clip = ambulanceClip;
    // The car begins closed, so it stands at its Close mark until Arrive opens it.
    car = CreateMedvaleAmbulanceCar(ambulanceClip, owner, kDoorClosed);
    return true;
}

void TMedvaleAmbulance::Update(float seconds) {
    if (car) car->Update(seconds);
}

void TMedvaleAmbulance::Arrive(std::function<void()> arrived) {
    RunVehicleArrival(car, level.lock(), "SOUND_M_NEW_PATIENT", std::move(arrived), {});
}

std::shared_ptr<TMedvaleAmbulance> CreateMedvaleAmbulance(const std::shared_ptr<Lark::ClipBase>& clip,
                                                          const std::shared_ptr<IGame>& level) {
    auto ambulance = std::make_shared<TMedvaleAmbulance>();
    ambulance->Load(ambulance, clip, level);
    return ambulance;
}

// The sound is requested even without a door, but then neither callback runs. The callbacks hold
// weak links, so a pending arrival keeps neither the door nor the level alive.
void RunVehicleArrival(const std::shared_ptr<TDoorBase>& door, const std::shared_ptr<IGame>& level,
                       const std::string& soundId, std::function<void()> arrived, std::function<void()> whenOpen) {
    PlayGameSound(level, soundId);
    if (!door) return;
    std::weak_ptr<TDoorBase> doorLink = door;
    std::weak_ptr<IGame> levelLink = level;
    door->Open([doorLink, levelLink, arrived = std::move(arrived), whenOpen = std::move(whenOpen)] {
        std::shared_ptr<IGame> game = levelLink.lock();
        std::shared_ptr<Lark::TCommandManager> commands = game ? game->GetCommandManager() : nullptr;
        // Without a command manager the arrival callback is not called and no closing is queued;
        // whenOpen still runs.
        if (commands) {
            commands->AddCommand(
                [doorLink, levelLink, arrived] {
                    if (arrived) arrived();
                    // The level is locked again after the callback, as it may have gone since the
                    // door opened. The closing is queued only now, so it cannot come before the
                    // arrival callback.
                    std::shared_ptr<IGame> owner = levelLink.lock();
                    std::shared_ptr<Lark::TCommandManager> later = owner ? owner->GetCommandManager() : nullptr;
                    if (!later) return;
                    later->AddCommand(
                        [doorLink] {
                            // The vehicle may be gone by the time this runs; then there is nothing
                            // to close.
                            if (std::shared_ptr<TDoorBase> vehicle = doorLink.lock()) vehicle->Close({});
                        },
                        0.0f, 0.75f);
                },
                0.0f, 0.25f);
        }
        if (whenOpen) whenOpen();
    });
}
