#pragma once
// The ambulance that brings new patients: on each arrival it announces the
// patient, drives its car in from the "Close" mark to the "Open" mark,
// lets the patient out a moment after parking and drives off towards the
// "End" mark, after which the car waits at "Close" again.

#include <functional>
#include <memory>
#include <string>

#include "framework/data/Maths.h"
#include "game/world/Door.h"

namespace Lark {
class ClipBase;
}

class IGame;

// The ambulance's car: a door whose "Image" drives between three marks.
// An open command drives from "Close" to "Open" (the car parks), a close
// command from "Open" to "End" (the car leaves); on reaching "End" the car
// stands on "Close" again.
class TMedvaleAmbulanceCar : public TDoorBase {
public:
    enum : int { kWaypointOpen = 0, kWaypointClose = 1, kWaypointEnd = 4 };

    ~TMedvaleAmbulanceCar() override;
    void Update(float seconds) override;
    // The door's links, then the marks; the image stands on the state's mark
    // (the "Close" mark for the closed state).
    void Init(const std::shared_ptr<TDoorBase>& self, int initialState, const std::shared_ptr<Lark::ClipBase>& carClip,
              const std::shared_ptr<IGame>& game) override;
    // Stores the state; with the image and both marks, puts the car on the
    // state's mark, queues the matching command and runs 0.1 s.
    virtual void SnapToState(int value);

    // The mark's position in the clip (kWaypoint...); (0, 0) for another
    // code or a missing mark.
    Lark::LarkVector2 GetWaypoint(int code) const;
    Lark::LarkVector2 GetPosition() const { return position; }
    // The image and the "Open" and "Close" marks exist, so the car moves.
    bool CanMove() const;

private:
    Lark::LarkVector2 position;
    std::shared_ptr<Lark::ClipBase> openMark;
    std::shared_ptr<Lark::ClipBase> closeMark;
    std::shared_ptr<Lark::ClipBase> endMark;
};

class TMedvaleAmbulance {
public:
    virtual ~TMedvaleAmbulance() = default;
    // Stores the links and makes the car, waiting at its "Close" mark.
    virtual bool Load(const std::shared_ptr<TMedvaleAmbulance>& self, const std::shared_ptr<Lark::ClipBase>& clip,
                      const std::shared_ptr<IGame>& level);

    void Update(float seconds);
    // One arrival: "SOUND_M_NEW_PATIENT", the car drives in; 0.25 s after it
    // has parked the arrived operation runs, 0.75 s later the car leaves.
    void Arrive(std::function<void()> arrived);

    const std::shared_ptr<TMedvaleAmbulanceCar>& GetCar() const { return car; }
    std::shared_ptr<Lark::ClipBase> GetClip() const { return clip.lock(); }

private:
    std::weak_ptr<TMedvaleAmbulance> self;
    std::weak_ptr<IGame> level;
    std::weak_ptr<Lark::ClipBase> clip;
    std::shared_ptr<TMedvaleAmbulanceCar> car;
};

std::shared_ptr<TMedvaleAmbulance> CreateMedvaleAmbulance(const std::shared_ptr<Lark::ClipBase>& clip,
                                                          const std::shared_ptr<IGame>& level);
std::shared_ptr<TMedvaleAmbulanceCar> CreateMedvaleAmbulanceCar(const std::shared_ptr<Lark::ClipBase>& clip,
                                                                const std::shared_ptr<IGame>& level, int state);

// The vehicles' arrival: plays the sound, queues an open command on the
// vehicle's door; once it is open, the arrived operation is scheduled 0.25 s
// later on the level's command manager and whenOpen runs; the arrived
// operation then schedules the close command 0.75 s later.
void RunVehicleArrival(const std::shared_ptr<TDoorBase>& door, const std::shared_ptr<IGame>& level,
                       const std::string& soundId, std::function<void()> arrived, std::function<void()> whenOpen);
