/*
 * Sets up a doctor from the "Doctor" configuration row and works out how long its surgeries last
 * from the state of the level's surgery room.
 */
#include "game/characters/Doctor.h"

#include "game/app/ConfigRows.h"
#include "game/characters/StaffCharacter.h"
#include "game/level/IGame.h"
#include "game/world/SurgeryRoom.h"

bool TMedvaleDoctor::Init(const std::shared_ptr<TMedvaleDoctor>& selfLink, const std::shared_ptr<IGame>& level,
                          const ClipPtr& doctorClip) {
    if (!InitStaffCharacter(*this, selfLink, level, doctorClip, "Doctor")) return false;
    SetAnimationState(kAnimIdle, kAnimNone);
    return true;
}

float TMedvaleDoctor::GetSurgeryDuration() const {
    // The duration is worked out afresh on each call, so a changed upgrade factor counts from the
    // next call. A level of another type, or one without a room or row, gives the plain base time.
    // A factor of 0.75 would give 8 * 0.75 = 6 seconds.
    auto level = std::dynamic_pointer_cast<TMedvale>(GetGame());
    std::shared_ptr<TMedvaleSurgeryRoom> room = level ? level->GetSurgeryRoom() : nullptr;
    const std::shared_ptr<TRoomConfig> row = room ? room->GetConfig() : nullptr;
    // The factor is 1 while no step with a value is bought.
    return row ? kBaseSurgeryDuration * row->GetUpgradeFactor() : kBaseSurgeryDuration;
}

std::shared_ptr<TMedvaleDoctor> CreateMedvaleDoctor(const std::shared_ptr<IGame>& level,
                                                    const std::shared_ptr<Lark::ClipBase>& clip) {
    auto doctor = std::make_shared<TMedvaleDoctor>();
    // The doctor is passed its own shared pointer, so it must already be owned by one before Init
    // is called.
    if (!doctor->Init(doctor, level, clip)) return nullptr;
    return doctor;
}
