#pragma once
// The level's surgery room: a room with two sliding doors, a curtain that
// slides shut around the table while a patient is inside, a sign shown
// while the room stands empty and closed, a hearts place and a progress bar
// for the running surgery.

#include <memory>

#include "game/world/RoomBase.h"

class TMedvaleProgressBar;

class TMedvaleSurgeryRoom : public TRoomBase {
public:
    // Doors and waits, the sign, then the surgery timer while occupied.
    void Update(float seconds) override;
    void Load(const std::shared_ptr<TRoomBase>& self, const std::shared_ptr<IGame>& game, const ClipPtr& clip,
              const std::shared_ptr<TRoomConfig>& configuration) override;
    void OnOpeningDoors() override;
    void OnClosingDoors() override;
    void OnDoorsOpened() override;
    void OnDoorsClosed() override;

    // Starts the timer with the surgery time of the level's first doctor
    // (kDefaultSurgeryTime without one) and shows the bar at 0.
    virtual void StartSurgery();
    virtual void HideSurgeryBar();

    const ClipPtr& GetHealthPlace() const { return healthPlace; }
    const ClipPtr& GetSign() const { return sign; }
    float GetSurgeryTime() const { return surgeryTime; }
    float GetTimeLeft() const { return timeLeft; }
    const std::shared_ptr<TMedvaleProgressBar>& GetProgressBar() const { return progressBar; }

    // The surgery's length when the level has no doctor.
    static constexpr float kDefaultSurgeryTime = 8.0f;

private:
    // The curtain moves only while a patient is in the room.
    std::shared_ptr<TDoorBase> FollowOccupancy();
    void PlaySound(const char* id) const;

    ClipPtr healthPlace;
    ClipPtr sign;
    float surgeryTime = -1.0f;
    float timeLeft = -1.0f;
    std::shared_ptr<TMedvaleProgressBar> progressBar;
    bool hideSoundPlayed = false;
    bool showSoundPlayed = false;
};

// The room of the clip, with the "SurgeryRoom" row of the level
// configuration.
std::shared_ptr<TMedvaleSurgeryRoom> CreateMedvaleSurgeryRoom(const std::shared_ptr<IGame>& game,
                                                              const std::shared_ptr<Lark::ClipBase>& clip);
