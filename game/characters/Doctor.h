#pragma once
// Doctors operate on patients in the surgery room. They are plain walking
// characters: a patient's surgery call tells them where to go. The level
// hands them out through its doctor job queue.

#include <memory>

#include "game/characters/Character.h"

class TMedvaleDoctor : public TCharacter {
public:
    using TCharacter::Init;

    // The "Doctor" row, the base initialisation and Idle; false without the
    // row (reported) or when the base fails.
    virtual bool Init(const std::shared_ptr<TMedvaleDoctor>& self, const std::shared_ptr<IGame>& level,
                      const ClipPtr& clip);

    // Seconds a surgery lasts: 8, times the first value of the surgery
    // room's bought upgrade.
    float GetSurgeryDuration() const;

    static constexpr float kBaseSurgeryDuration = 8.0f;
};

// Empty when the initialisation fails.
std::shared_ptr<TMedvaleDoctor> CreateMedvaleDoctor(const std::shared_ptr<IGame>& level,
                                                    const std::shared_ptr<Lark::ClipBase>& clip);
