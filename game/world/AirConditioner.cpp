/*
 * Runs a breakdown clock for the level's air conditioner. Update counts a randomly drawn working
 * time down; below zero the unit is broken, its fan is damped, and the lightning and heat overlay
 * come up with one sound. Repair clears that state, sets the fan going again and draws a new time.
 * Load must have succeeded before either is called, because both use the clips and the fan
 * unchecked.
 */
#include "game/world/AirConditioner.h"

#include <cmath>

#include "framework/data/Random.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/Scene.h"
#include "framework/scene/SceneVar.h"
#include "framework/scene/Transform.h"
#include "game/app/ClipHelpers.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"
#include "game/world/BuildingHelpers.h"

int AirConditionerModeFromName(const std::string& name) {
    if (name == "Cold") return kAirConditionerCold;
    if (name == "Hot") return kAirConditionerHot;
    return kAirConditionerNormal;
}

std::string AirConditionerModeName(int mode) {
    switch (mode) {
        case kAirConditionerNormal: return "Normal";
        case kAirConditionerCold: return "Cold";
        case kAirConditionerHot: return "Hot";
        default: return "Default";
    }
}

bool TMedvaleAirConditioner::Load(const std::shared_ptr<TMedvaleAirConditioner>& selfLink,
                                  const std::shared_ptr<IGame>& owner) {
    self = selfLink;
    game = owner;
    std::shared_ptr<TGameBase> screen = owner ? owner->GetScreen() : nullptr;
    std::shared_ptr<Lark::Scene> scene = screen ? screen->GetScene() : nullptr;
    Lark::ClipPtr root = scene ? scene->GetRoot() : nullptr;
    if (!root) return false;
    unit = root->FindChild("AirConditioner");
    heatOverlay = root->FindChild("HeatOverlay");
    if (!unit || !heatOverlay) return false;
    heatOverlay->SetVisible(false);
    Lark::ClipPtr animation = unit->FindChild("Animation");
    lightning = unit->FindChild("Lightning");
    if (!animation || !lightning) return false;
    lightning->SetVisible(false);
    fan = std::dynamic_pointer_cast<Lark::TRotator>(animation->GetTransModifier());
    if (!fan) return false;
    nominalSpeed = fan->GetSpeed();
    fanImage = animation->GetChildCount() > 0 ? animation->GetChild(0) : nullptr;
    if (!Lark::ClipContentAs<Lark::TImageExRenderable>(fanImage)) return false;
    // The scene must hold both a button and a variable of this name, such as AirConditionerDef for
    // a unit named AirConditioner.
    const std::string name = unit->GetName() + "Def";
    if (!screen->GetButton(name)) return false;
    const auto& variables = scene->GetVariableMap();
    auto found = variables.find(name);
    if (found == variables.end() || !found->second) return false;
    const Lark::sVar& variable = *found->second;
    variable.GetFloat("min_working_time", shortestTime, -1.0f);
    variable.GetFloat("max_working_time", longestTime, -1.0f);
    variable.GetFloat("penalty", penalty, -1.0f);
    std::string type;
    variable.GetString("type", type, "Normal");
    mode = AirConditionerModeFromName(type);
    std::string groupText;
    variable.GetString("group", groupText, "");
    int groupMask = -1;
    ParseBitMask(groupText, groupMask, -1);
    // A mask of -1 has all bits set, so it fits a scene with any nonzero group mask.
    if ((scene->GetGroupMask() & groupMask) == 0) return false;
    // The default of -1 makes a missing time fail here, while 0 passes.
    if (shortestTime < 0.0f || longestTime < 0.0f) return false;
    DrawWorkingTime();
    broken = false;
    soundPlayed = false;
    return true;
}

void TMedvaleAirConditioner::DrawWorkingTime() {
    // A roll of 0 gives the shortest time; with limits of 20 and 60, a roll of 16383 gives 0.5 *
    // 40 + 20 = 40.
    workingTimeLeft = static_cast<float>(LarkRand()) / 32766.0f * (longestTime - shortestTime) + shortestTime;
}

void TMedvaleAirConditioner::Update(float seconds) {
    if (!broken) {
        workingTimeLeft -= seconds;
        if (workingTimeLeft < 0.0f) {
            fan->SetDampingFactor(0.51f);
            broken = true;
        }
    }
    // Ends the run-up that Repair starts. Magnitudes are compared so that a fan with a negative
    // speed works too.
    if (!broken && std::fabs(fan->GetSpeed()) > std::fabs(nominalSpeed)) {
        fan->SetSpeed(nominalSpeed);
        fan->SetDampingFactor(0.0f);
    }
    if (broken) {
        lightning->SetVisible(true);
        heatOverlay->SetVisible(true);
        if (!soundPlayed) {
            soundPlayed = true;
            PlayGameSound(game.lock(), "SOUND_M_AIR_COND_BROKEN");
        }
    }
}

void TMedvaleAirConditioner::Repair() {
    if (!broken) return;
    float speed = 0.65f * nominalSpeed;
    // A fan still turning faster than 65% of nominal keeps its speed: with a nominal 100, 80 stays
    // 80 but 30 becomes 65.
    if (std::fabs(fan->GetSpeed()) > std::fabs(speed)) speed = fan->GetSpeed();
    fan->SetSpeed(speed);
    fan->SetDampingFactor(-0.431f);
    broken = false;
    soundPlayed = false;
    PlayGameSound(game.lock(), "SOUND_M_REQUEST_DONE");
    // The old time is already below zero, so without a new one the next Update would break the
    // unit again.
    DrawWorkingTime();
    lightning->SetVisible(false);
    heatOverlay->SetVisible(false);
}

std::shared_ptr<TMedvaleAirConditioner> CreateMedvaleAirConditioner(const std::shared_ptr<IGame>& game) {
    auto unit = std::make_shared<TMedvaleAirConditioner>();
    if (!unit->Load(unit, game)) return {};
    return unit;
}
