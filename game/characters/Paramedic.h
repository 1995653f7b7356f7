#pragma once
// Paramedics push the wheelchair in which patients ride through the
// building. A patient who has to be carried queues a job with the level; a
// free paramedic takes it, and from then on the patient sits on the chair's
// seat, turned the way the paramedic faces, and is hidden while the two ride
// an elevator's cabin. Like the nurse, a paramedic walks at half speed and
// shows the air conditioner's variant of its animations while the unit is
// broken.
//
// The wheelchair is the paramedic clip's child "Wheelchair": "Left" and
// "Right" are the chair seen facing either way, each with a first child
// whose picture strip turns the wheels, and a "Patient" seat on either side.
//
// The patient is held as a character (weakly): the paramedic only places,
// turns, shows and hides it.

#include <memory>

#include "framework/data/Maths.h"
#include "game/characters/Character.h"

class TMedvaleWheelchair {
public:
    using ClipPtr = std::shared_ptr<Lark::ClipBase>;

    virtual ~TMedvaleWheelchair() = default;
    // Stores the links, pose 0, and finds "Left" and "Right". False when a
    // side is missing or has no picture as its first child (the wheels).
    virtual bool Load(const std::shared_ptr<TMedvaleWheelchair>& self, const std::shared_ptr<IGame>& level,
                      const ClipPtr& clip);

    // 0 none shown, 1 facing left standing, 2 facing right standing, 3 facing
    // left rolling, 4 facing right rolling. The wheels turn only in 3 and 4;
    // any other number is stored and changes nothing.
    void SetPose(int pose);
    int GetPose() const { return pose; }
    // The world position of the seat: the visible side's "Patient" child (or
    // the side itself), else the chair clip's own position.
    Lark::LarkVector2 GetSeatPosition() const;

    const ClipPtr& GetClip() const { return clip; }
    const ClipPtr& GetLeft() const { return left; }
    const ClipPtr& GetRight() const { return right; }

private:
    std::weak_ptr<TMedvaleWheelchair> self;
    std::weak_ptr<IGame> level;
    ClipPtr clip;
    int pose = 0;
    ClipPtr left;
    ClipPtr right;
};

// Empty when the clip is not a usable wheelchair.
std::shared_ptr<TMedvaleWheelchair> CreateMedvaleWheelchair(const std::shared_ptr<IGame>& level,
                                                            const std::shared_ptr<Lark::ClipBase>& clip);

class TMedvaleParamedic : public TCharacter {
public:
    using TCharacter::Init;

    // The character update, then the carried patient: hidden inside the
    // elevator's cabin (the chair too), otherwise shown on the seat and
    // turned the paramedic's way.
    void Update(float seconds) override;
    // The "Paramedic" row's speed, halved while the air conditioner is broken.
    float GetSpeed() const override;
    // Shows the clip and, of its variants named after the air conditioner's
    // modes, the one of the current mode (Normal while the unit works).
    void ShowAnimationClip(const ClipPtr& clip) override;
    // Puts the chair in the pose of the state and direction.
    void OnAnimationChanged() override;

    // The variant shows at once.
    virtual void SetAirConditionerWorking(bool working);
    // Shows with the next animation shown.
    virtual void SetAirConditionerMode(int mode);
    // The "Paramedic" row, the base initialisation, the wheelchair and Idle.
    // False without the row (reported) or when the base fails; a paramedic
    // without a usable wheelchair is reported and made without one.
    virtual bool Init(const std::shared_ptr<TMedvaleParamedic>& self, const std::shared_ptr<IGame>& level,
                      const ClipPtr& clip);
    // The clip's child named after the mode (AirConditionerModeName), or the
    // clip itself.
    virtual ClipPtr GetVariantClip(const ClipPtr& clip, int mode);

    // The patient this paramedic serves (set by the patient's journey).
    void SetPatient(const std::shared_ptr<TCharacter>& patient);
    std::shared_ptr<TCharacter> GetPatient() const { return patient.lock(); }
    // With a patient and a chair: true seats the patient (state Wheelchair,
    // on the seat), false clears the patient's animation.
    void SetCarryingPatient(bool carrying);
    bool IsCarryingPatient() const { return carryingPatient; }
    // Seconds the journeys wait for the paramedic: 0 without an item row
    // "ParamedicDelay", else 2 times the bought step's first value.
    float GetDelay() const;

    const std::shared_ptr<TMedvaleWheelchair>& GetWheelchair() const { return wheelchair; }
    bool IsAirConditionerWorking() const { return airConditionerWorking; }
    int GetAirConditionerMode() const { return airConditionerMode; }

private:
    std::weak_ptr<TCharacter> patient;
    bool carryingPatient = false;
    std::shared_ptr<TMedvaleWheelchair> wheelchair;
    bool airConditionerWorking = true;
    int airConditionerMode = 0;
};

// Empty when the initialisation fails.
std::shared_ptr<TMedvaleParamedic> CreateMedvaleParamedic(const std::shared_ptr<IGame>& level,
                                                          const std::shared_ptr<Lark::ClipBase>& clip);
