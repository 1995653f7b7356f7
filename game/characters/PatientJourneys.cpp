// The patient's journeys: the steps of its visits to the reception, its room
// and the surgery room, the paramedic transport to the room and out of the
// building, the surgery call and the visitor call.
//
// For now every step runs its next step at once and every journey does
// nothing: the bodies are filled in with the patient journeys.

#include <memory>
#include <utility>

#include "game/characters/Patient.h"

// ----------------------------------------------------------- overrides

void TMedvalePatient::ShowAnimationClip(const ClipPtr& animationClip) {
    TCustomer::ShowAnimationClip(animationClip);
}

void TMedvalePatient::HideAnimationClip(const ClipPtr& animationClip) {
    TCustomer::HideAnimationClip(animationClip);
}

TMedvalePatient::ClipPtr TMedvalePatient::MapAnimationClip(const ClipPtr& animationClip) {
    return TCustomer::MapAnimationClip(animationClip);
}

void TMedvalePatient::SetReceptionSlot(const std::shared_ptr<TReceptionSlot>& slot) {
    TCustomer::SetReceptionSlot(slot);
}

void TMedvalePatient::MoveToRoom() { TCustomer::MoveToRoom(); }

void TMedvalePatient::LeaveRoom() { TCustomer::LeaveRoom(); }

void TMedvalePatient::PickFromReception(std::shared_ptr<TCharacter> character, Step next) {
    TCustomer::PickFromReception(std::move(character), std::move(next));
}

// ------------------------------------------------------------------ steps

namespace {
void RunNext(const TMedvalePatient::Step& next) {
    if (next) next();
}
}  // namespace

void TMedvalePatient::EnterRoom(std::shared_ptr<TCharacter>, Step next) { RunNext(next); }
void TMedvalePatient::ExitRoom(std::shared_ptr<TCharacter>, Step next) { RunNext(next); }
void TMedvalePatient::ReleaseRoom(Step next) { RunNext(next); }
void TMedvalePatient::OpenRoomDoors(Step next) { RunNext(next); }
void TMedvalePatient::CloseRoomDoors(Step next) { RunNext(next); }
void TMedvalePatient::RecallCharacter(std::shared_ptr<TCharacter>, NodePtr, Step next) { RunNext(next); }
void TMedvalePatient::ReleaseCharacter(std::shared_ptr<TCharacter>, Step next) { RunNext(next); }
void TMedvalePatient::ReparentCharacter(std::shared_ptr<TCharacter>, ClipPtr, Step next) { RunNext(next); }
void TMedvalePatient::EnterSurgeryRoom(std::shared_ptr<TCharacter>, Step next) { RunNext(next); }
void TMedvalePatient::LeaveSurgeryRoom(std::shared_ptr<TCharacter>, Step next) { RunNext(next); }
void TMedvalePatient::OpenSurgeryRoom(Step next) { RunNext(next); }
void TMedvalePatient::CloseSurgeryRoom(Step next) { RunNext(next); }
void TMedvalePatient::StartSurgery(Step next) { RunNext(next); }
void TMedvalePatient::HideSurgeryProgress(Step next) { RunNext(next); }

// --------------------------------------------------------------- journeys

void TMedvalePatient::TransportToRoom(std::shared_ptr<TMedvaleParamedic>) {}

void TMedvalePatient::LeaveBuilding(std::shared_ptr<TMedvaleParamedic>) {}

void TMedvalePatient::CallToSurgery(std::shared_ptr<TMedvaleParamedic>, std::shared_ptr<TMedvaleDoctor>) {}

bool TMedvalePatient::CallVisitor(std::shared_ptr<TMedvaleVisitor>) { return false; }
