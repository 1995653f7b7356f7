/*
 * Runs a room with two side doors, a curtain, a sign and a progress bar for the surgery. The
 * curtain takes part in the base class's door waits only while someone occupies the room:
 * FollowOccupancy freezes or unfreezes it, and the door hooks call it so that TRoomBase::Update
 * sees the right state. StartSurgery sets the clock, which Update then runs down and shows on the
 * bar.
 */
#include "game/world/SurgeryRoom.h"

#include <algorithm>

#include "framework/scene/Clip.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/characters/Doctor.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"
#include "game/world/BuildingHelpers.h"
#include "game/world/Door.h"
#include "game/world/ProgressBar.h"

void TMedvaleSurgeryRoom::Load(const std::shared_ptr<TRoomBase>& selfLink, const std::shared_ptr<IGame>& owner,
                               const ClipPtr& roomClip, const std::shared_ptr<TRoomConfig>& configuration) {
    TRoomBase::Load(selfLink, owner, roomClip, configuration);
    AddSlidingDoor("LeftDoor", kDoorClosed, 0);
    AddSlidingDoor("RightDoor", kDoorClosed, 0);
    // Starts open and frozen, matching an empty room, so it holds up no wait. Priority 1 puts it
    // ahead of the two side doors.
    if (std::shared_ptr<TDoorBase> curtain = AddSlidingDoor("Curtain", kDoorOpen, 1)) curtain->Freeze();
    sign = FindClip("Sign");
    if (clip) {
        if (ClipPtr parent = clip->GetParent()) healthPlace = parent->FindChild("SurgeryRoomHealth.Health");
    }
    // A negative time means no surgery has started; Update leaves the clock alone until
    // StartSurgery sets it.
    surgeryTime = timeLeft = -1.0f;
    hideSoundPlayed = showSoundPlayed = false;
    if (ClipPtr bar = FindClip("ProgressBar")) {
        progressBar = CreateMedvaleProgressBar(owner, bar);
        if (progressBar) progressBar->SetVisible(false);
    }
}

std::shared_ptr<TDoorBase> TMedvaleSurgeryRoom::FollowOccupancy() {
    std::shared_ptr<TDoorBase> curtain = FindDoor("Curtain");
    if (!curtain) return {};
    if (occupant) {
        curtain->Unfreeze();
    } else {
        curtain->Freeze();
    }
    return curtain;
}

void TMedvaleSurgeryRoom::PlaySound(const char* id) const { PlayGameSound(GetGame(), id); }

void TMedvaleSurgeryRoom::OnOpeningDoors() {
    std::shared_ptr<TDoorBase> curtain = FollowOccupancy();
    // The hook runs on each Update while the wait is pending, so the flag limits the sound to one.
    // Playing either sound clears the other's flag, which lets them alternate.
    if (!curtain || curtain->IsFrozen() || hideSoundPlayed) return;
    PlaySound("SOUND_M_CURTAIN_HIDE");
    hideSoundPlayed = true;
    showSoundPlayed = false;
}

void TMedvaleSurgeryRoom::OnClosingDoors() {
    std::shared_ptr<TDoorBase> curtain = FollowOccupancy();
    if (!curtain || curtain->IsFrozen() || showSoundPlayed) return;
    PlaySound("SOUND_M_CURTAIN_SHOW");
    showSoundPlayed = true;
    hideSoundPlayed = false;
}

void TMedvaleSurgeryRoom::OnDoorsOpened() { FollowOccupancy(); }

void TMedvaleSurgeryRoom::OnDoorsClosed() { FollowOccupancy(); }

void TMedvaleSurgeryRoom::StartSurgery() {
    // The level's first doctor decides how long it takes.
    auto level = std::dynamic_pointer_cast<TMedvale>(GetGame());
    std::shared_ptr<TMedvaleDoctor> doctor = level ? level->GetDoctor(0) : nullptr;
    // The duration is fixed here; a later change to the doctor does not affect a surgery already
    // under way.
    surgeryTime = timeLeft = doctor ? doctor->GetSurgeryDuration() : kDefaultSurgeryTime;
    if (progressBar) {
        progressBar->SetVisible(true);
        progressBar->SetValue(0.0f);
    }
}

void TMedvaleSurgeryRoom::HideSurgeryBar() {
    // Hides the bar only; the clock goes on while the room is occupied.
    if (progressBar) progressBar->SetVisible(false);
}

void TMedvaleSurgeryRoom::Update(float seconds) {
    TRoomBase::Update(seconds);
    // Comes after the base Update, so the sign follows the doors' new state. In an empty room the
    // curtain is normally frozen and does not count.
    if (sign) sign->SetVisible(AreDoorsClosed() && !occupant);
    if (!occupant || surgeryTime <= 0.0f) return;
    // The clamp ends at exactly 0, which the comparison below relies on. With a surgery time of 10
    // and 4 left, a step of 1 leaves 3 and sets the bar to 0.7.
    timeLeft = std::clamp(timeLeft - seconds, 0.0f, surgeryTime);
    if (!progressBar) return;
    progressBar->SetValue(1.0f - timeLeft / surgeryTime);
    if (timeLeft == 0.0f) progressBar->PauseIconAnimation();
}

std::shared_ptr<TMedvaleSurgeryRoom> CreateMedvaleSurgeryRoom(const std::shared_ptr<IGame>& game,
                                                              const std::shared_ptr<Lark::ClipBase>& clip) {
    std::shared_ptr<TRoomConfig> row;
    if (game && game->GetConfig()) row = game->GetConfig()->FindRoomConfig("SurgeryRoom");
    auto room = std::make_shared<TMedvaleSurgeryRoom>();
    // Load needs the shared pointer to the room itself, so it cannot be done in a constructor. The
    // row stays empty without a game or a configuration.
    room->Load(room, game, clip, row);
    return room;
}
