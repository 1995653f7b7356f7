// The level's staff: paramedics and doctors take jobs from their queues,
// visitors are claimed by the patients who call them.

#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "game/characters/Doctor.h"
#include "game/characters/Paramedic.h"
#include "game/characters/StaffCharacter.h"
#include "game/characters/StaffJobs.h"
#include "game/characters/Visitor.h"
#include "game/level/MedvaleImpl.h"
#include "game/world/AirConditioner.h"

// Makes the paramedics, doctors and visitors from the scene's "Characters" clip and passes the
// level's calls on to them. Jobs wait in one queue for the paramedics and one for the doctors
// until the frame's update hands them out, so queueing a job starts nothing by itself. Visitors
// have no queue: a claim is tried at once and its result goes back to the caller. Null entries in
// the lists are passed over.
void TMedvaleImpl::MakeStaff() {
    std::shared_ptr<Lark::Scene> levelScene = LevelScene();
    Lark::ClipPtr root = levelScene ? levelScene->GetRoot() : nullptr;
    MakeStaffCharacters(GetSelf(), root ? root->FindChild("Characters") : nullptr, paramedics, doctors, visitors);
}

void TMedvaleImpl::TellStaffAirConditionerMode() {
    // Load makes the staff before the air conditioner, so the mode is passed on by this call once
    // the device exists.
    if (!airConditioner) return;
    for (const auto& paramedic : paramedics)
        if (paramedic) paramedic->SetAirConditionerMode(airConditioner->GetMode());
}

void TMedvaleImpl::TellParamedicsAirConditionerWorking(bool working) {
    for (const auto& paramedic : paramedics)
        if (paramedic) paramedic->SetAirConditionerWorking(working);
}

void TMedvaleImpl::UpdateParamedicsAndDoctors(float dt) {
    UpdateStaffAndHandOutJobs(paramedics, paramedicJobs, dt);
    UpdateStaffAndHandOutJobs(doctors, doctorJobs, dt);
}

void TMedvaleImpl::UpdateVisitors(float dt) {
    for (const auto& visitor : visitors)
        if (visitor) visitor->Update(dt);
}

void TMedvaleImpl::QueueParamedicJob(ParamedicJob job) { paramedicJobs.push_back(std::move(job)); }

void TMedvaleImpl::QueueDoctorJob(DoctorJob job) { doctorJobs.push_back(std::move(job)); }

bool TMedvaleImpl::ClaimFreeVisitor(VisitorCall call) { return ClaimFreeStaff(visitors, call); }
