#pragma once
// The helicopter that brings new patients: its picture slides in as a door
// from the clip's "Close" mark to its "Open" mark, the patient comes out a
// moment later and it slides back. A level with a "Teleport" particle clip
// uses it as a teleporter instead: another sound, and the particles start
// when the picture is in place.

#include <functional>
#include <memory>

namespace Lark {
class ClipBase;
}

class IGame;
class TDoorBase;

class TMedvaleHelicopter {
public:
    virtual ~TMedvaleHelicopter() = default;
    // Stores the links and makes the sliding door, closed.
    virtual bool Load(const std::shared_ptr<TMedvaleHelicopter>& self, const std::shared_ptr<Lark::ClipBase>& clip,
                      const std::shared_ptr<IGame>& level);

    void Update(float seconds);
    // One arrival: "SOUND_M_TELEPORT" with the scene's "_root.Teleport",
    // else "SOUND_M_CHOPPER"; the door opens; once open, the teleport's
    // particles start and 0.25 s later the arrived operation runs; 0.75 s
    // after that the door closes.
    void Arrive(std::function<void()> arrived);

    const std::shared_ptr<TDoorBase>& GetDoor() const { return door; }
    const std::shared_ptr<Lark::ClipBase>& GetClip() const { return clip; }

private:
    bool HasTeleport() const;

    std::weak_ptr<TMedvaleHelicopter> self;
    std::weak_ptr<IGame> level;
    std::shared_ptr<Lark::ClipBase> clip;
    std::shared_ptr<TDoorBase> door;
};

std::shared_ptr<TMedvaleHelicopter> CreateMedvaleHelicopter(const std::shared_ptr<Lark::ClipBase>& clip,
                                                            const std::shared_ptr<IGame>& level);
