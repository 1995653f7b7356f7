#pragma once
// The air conditioner on the wall: it works for a random time, then breaks
// down (the fan slows, the heat overlay and a lightning show, a sound plays
// once) until the nurse repairs it.

#include <memory>
#include <string>

namespace Lark {
class ClipBase;
class TRotator;
}  // namespace Lark

class IGame;

enum : int { kAirConditionerNormal = 0, kAirConditionerCold = 1, kAirConditionerHot = 2 };

// "Cold" and "Hot" give their modes, any other text Normal.
int AirConditionerModeFromName(const std::string& name);
// "Normal", "Cold", "Hot"; "Default" for any other code.
std::string AirConditionerModeName(int mode);

class TMedvaleAirConditioner {
public:
    virtual ~TMedvaleAirConditioner() = default;
    // False when the level has no air conditioner: a part of the unit, its
    // button or its variable is missing, its group leaves out the stage, or
    // a working time is negative.
    virtual bool Load(const std::shared_ptr<TMedvaleAirConditioner>& self, const std::shared_ptr<IGame>& game);

    bool IsWorking() const { return !broken; }
    void Update(float seconds);
    void Repair();
    int GetMode() const { return mode; }
    float GetWorkingTimeLeft() const { return workingTimeLeft; }
    float GetPenalty() const { return penalty; }
    const std::shared_ptr<Lark::TRotator>& GetFan() const { return fan; }

private:
    void DrawWorkingTime();

    std::weak_ptr<TMedvaleAirConditioner> self;
    std::weak_ptr<IGame> game;
    std::shared_ptr<Lark::ClipBase> unit;
    std::shared_ptr<Lark::ClipBase> heatOverlay;
    std::shared_ptr<Lark::ClipBase> fanImage;
    std::shared_ptr<Lark::ClipBase> lightning;
    float nominalSpeed = 0.0f;
    float workingTimeLeft = 0.0f;
    std::shared_ptr<Lark::TRotator> fan;
    bool broken = false;
    bool soundPlayed = false;
    float penalty = -1.0f;
    int mode = kAirConditionerNormal;
    float shortestTime = -1.0f;
    float longestTime = -1.0f;
};

// Empty when the level has no air conditioner.
std::shared_ptr<TMedvaleAirConditioner> CreateMedvaleAirConditioner(const std::shared_ptr<IGame>& game);
