// The level's nurse: made at load with the air conditioner's mode, told when
// the unit breaks down or is repaired; she holds the points collected in the
// level until they are banked, so the level's points are the banked ones
// plus hers. And the characters that wander the building on their own: the
// intruders and the pets of the scene.

#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "game/app/Tutorial.h"
#include "game/characters/Intruder.h"
#include "game/characters/Nurse.h"
#include "game/characters/Pet.h"
#include "game/level/MedvaleImpl.h"
#include "game/world/AirConditioner.h"

std::shared_ptr<TPlayerCharacter> TMedvaleImpl::GetPlayer() { return nurse; }

void TMedvaleImpl::AddPoints(int points) {
    if (nurse) nurse->AddPoints(points);
}

int TMedvaleImpl::GetNursePoints() const { return nurse ? nurse->GetPoints() : 0; }

void TMedvaleImpl::TakeNursePoints(int points) {
    if (nurse) nurse->AddPoints(-points);
}

int TMedvaleImpl::GetLevelPoints() const { return bankedPoints + GetNursePoints(); }

void TMedvaleImpl::MakeNurse() {
    std::shared_ptr<Lark::Scene> levelScene = LevelScene();
    Lark::ClipPtr root = levelScene ? levelScene->GetRoot() : nullptr;
    Lark::ClipPtr clip = root ? root->FindChild("Characters.Nurse") : nullptr;
    nurse = clip ? CreateMedvaleNurse(GetSelf(), clip) : nullptr;
    // She starts by the chart.
    if (nurse) nurse->PlaceAtNode(FindGraphNodeById("ChartDef"));
    if (nurse && airConditioner) nurse->SetAirConditionerMode(airConditioner->GetMode());
}

void TMedvaleImpl::SetAirConditionerWorking(bool working) {
    TellParamedicsAirConditionerWorking(working);
    if (nurse) nurse->SetAirConditionerWorking(working);
}

void TMedvaleImpl::MakeWanderers() {
    std::shared_ptr<Lark::Scene> levelScene = LevelScene();
    Lark::ClipPtr root = levelScene ? levelScene->GetRoot() : nullptr;
    CreateWanderers(GetSelf(), root ? root->FindChild("Characters") : nullptr, intruders, pets);
}

void TMedvaleImpl::UpdateWanderers(float dt) {
    // The tutorial holds the intruders, but for its step that calls them.
    const bool called = tutorial && tutorial->GetCurrentStepName() == kIntruderStandsStep;
    const bool held = tutorial && tutorial->HasCurrentStep() && !called;
    bool standing = false;
    for (const auto& intruder : intruders) {
        intruder->SetHeld(held);
        if (called) intruder->ComeInNow();
        intruder->Update(dt);
        standing = standing || (intruder->GetTarget() && !intruder->IsWalking());
    }
    if (called && standing) tutorial->HideAndAdvance();
    for (const auto& pet : pets) pet->Update(dt);
}
