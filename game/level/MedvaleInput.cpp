// The player's hands on the ward: the left button on intruders, running
// patients and patients waiting at the reception. A press and release on an
// intruder or a running patient queues the nurse's action on it; a waiting
// patient is picked up, dragged over the ward and dropped into a free room,
// or (without moving) gets a first-aid kit. A press whose release was lost
// acts nothing: what it held is let go. Clicks on rooms and item sources
// reach the queue through their own buttons.

#include <algorithm>
#include <string>

#include "framework/scene/Clip.h"
#include "framework/scene/Graph.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/TApplication.h"
#include "game/app/Tutorial.h"
#include "game/characters/Intruder.h"
#include "game/characters/Patient.h"
#include "game/level/MedvaleImpl.h"
#include "game/world/Department.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Reception.h"

namespace {

constexpr int kLeftButton = 0;
// Farther than this from where it was picked up, a patient is being dragged;
// no farther than the click distance, the press was a click.
constexpr float kDragDistance = 2.0f;
constexpr float kClickDistance = 1.0f;

bool IsFreeRoom(const std::shared_ptr<TMedvaleRoom>& room) {
    return room && !room->GetOccupant() && !room->HasWaterSplash();
}

}  // namespace

// ------------------------------------------------------------ helpers

void TMedvaleImpl::SetFreeRoomDoors(bool open) {
    for (const auto& [number, room] : rooms) {
        if (!IsFreeRoom(room)) continue;
        if (open)
            room->WhenDoorsOpen({});
        else
            room->WhenDoorsClosed({});
    }
}

void TMedvaleImpl::ReturnDraggedClip() {
    Lark::ClipPtr clip = draggedPatient ? draggedPatient->GetClip() : nullptr;
    if (clip && dragParent && draggedPatientLayer) {
        draggedPatientLayer->RemoveChild(clip);
        dragParent->AddChild(clip);
    }
    dragParent.reset();
}

void TMedvaleImpl::PutDraggedPatientBack() {
    if (!draggedPatient) return;
    ReturnDraggedClip();
    draggedPatient->SetSelected(false);
    // Back on the node it waited on, so that its later walks start there.
    if (dragNode)
        draggedPatient->PlaceAtNode(dragNode);
    else
        draggedPatient->PlaceAt(dragStart.x, dragStart.y);
    if (Lark::ClipPtr clip = draggedPatient->GetClip()) clip->SetWorldPosition(dragStart.x, dragStart.y);
    draggedPatient.reset();
    dragNode.reset();
}

void TMedvaleImpl::QueueCharacterAction(const std::string& prefix, const std::string& suffix,
                                        std::shared_ptr<TCharacter> character,
                                        std::shared_ptr<Lark::TGraphNode> node) {
    if (!character || !node) return;
    const Lark::LarkVector2 marker{node->x + character->GetHitWidth() / 2.0f, node->y - character->GetHitHeight()};
    QueueAction(prefix + "At" + node->name + suffix, {}, &marker, character);
}

void TMedvaleImpl::RefreshPickablePatient(int x, int y) {
    std::shared_ptr<TMedvalePatient> chosen;
    float chosenY = 0.0f;
    for (const auto& patient : patients) {
        if (!patient || patient->IsWalking() || patient->GetState() != kPatientAtReception || patient->GetRoom())
            continue;
        Lark::ClipPtr clip = patient->GetClip();
        if (!clip || !patient->HitTest(x, y)) continue;
        const float top = clip->GetWorldPosition().y;
        if (!chosen || top < chosenY) {
            chosen = patient;
            chosenY = top;
        }
    }
    for (const auto& patient : patients)
        if (patient) patient->SetPickable(patient == chosen);
}

// ------------------------------------------------------------ press

void TMedvaleImpl::OnMouseDown(int x, int y, int button) {
    if (button != kLeftButton) return;
    if (ToggleActionMarkerAt()) return;

    if (!heldIntruder) {
        for (const auto& intruder : intruders) {
            if (!intruder || intruder->IsWalking() || !intruder->HitTest(x, y) || !intruder->GetTarget()) continue;
            heldIntruder = intruder;
            intruder->Grab();
            return;
        }
    }
    if (!heldAdhdPatient) {
        for (const auto& patient : patients) {
            if (!patient || patient->IsWalking() || !patient->HitTest(x, y) || !patient->GetGrabLink()) continue;
            heldAdhdPatient = patient;
            patient->Grab();
            return;
        }
    }
    if (draggedPatient) return;
    for (const auto& patient : patients) {
        if (!patient || !patient->HitTest(x, y) || patient->GetState() != kPatientAtReception || patient->GetRoom() ||
            !patient->IsPickable())
            continue;
        Lark::ClipPtr clip = patient->GetClip();
        if (!clip) continue;
        patient->SetSelected(true);
        if (draggedPatientLayer) {
            dragParent = clip->GetParent();
            if (dragParent) {
                dragParent->RemoveChild(clip);
                draggedPatientLayer->AddChild(clip);
            }
        }
        draggedPatient = patient;
        dragNode = patient->IsWalking() ? nullptr : patient->GetCurrentNode();
        dragStart = clip->GetWorldPosition();
        dragOffset = dragStart - Lark::LarkVector2{static_cast<float>(x), static_cast<float>(y)};
        std::shared_ptr<TApplication> app = Application();
        if (std::shared_ptr<Lark::WidgetManager> widgets = app ? app->GetWidgetManager() : nullptr)
            widgets->SetTracking(true);
        return;
    }
}

// ------------------------------------------------------------ move

void TMedvaleImpl::OnMouseMove(int x, int y) {
    if (draggedPatient) {
        const Lark::LarkVector2 to =
            Lark::LarkVector2{static_cast<float>(x), static_cast<float>(y)} + dragOffset;
        draggedPatient->PlaceAt(to.x, to.y);
        Lark::ClipPtr clip = draggedPatient->GetClip();
        const float moved = clip ? (clip->GetWorldPosition() - dragStart).Length() : 0.0f;
        const int state = draggedPatient->GetState();
        if (state == kPatientAtReception && moved > kDragDistance) SetFreeRoomDoors(true);
        // It ran out of patience while held.
        if (state == kPatientLeaving) PutDraggedPatientBack();
    }
    if (!draggedPatient) RefreshPickablePatient(x, y);
}

// ------------------------------------------------------------ right button

void TMedvaleImpl::OnRightButtonDown() {
    // A press over a dialog that covers the ward is the dialog's.
    rightButtonPressed = state == EMedvaleState::Playing && IsScreenEnabled();
}

// ------------------------------------------------------------ release

void TMedvaleImpl::StopTracking() {
    std::shared_ptr<TApplication> app = Application();
    if (std::shared_ptr<Lark::WidgetManager> widgets = app ? app->GetWidgetManager() : nullptr)
        widgets->SetTracking(false);
}

void TMedvaleImpl::OnMouseCancel(int x, int y, int button) {
    if (button != kLeftButton) return;
    StopTracking();
    // As a release off the grabbed character, and as a drop on no room.
    heldIntruder.reset();
    heldAdhdPatient.reset();
    PutDraggedPatientBack();
    SetFreeRoomDoors(false);
    RefreshPickablePatient(x, y);
}

void TMedvaleImpl::OnMouseUp(int x, int y, int button) {
    if (button != kLeftButton) return;
    StopTracking();

    if (heldIntruder) {
        std::shared_ptr<TMedvaleIntruder> intruder = heldIntruder;
        if (intruder->HitTest(x, y) && intruder->GetTarget()) {
            QueueCharacterAction("Intruder", "", intruder, intruder->GetTarget());
            heldIntruder.reset();
            return;
        }
        heldIntruder.reset();
    }
    if (heldAdhdPatient) {
        std::shared_ptr<TMedvalePatient> patient = heldAdhdPatient;
        if (patient->HitTest(x, y) && patient->GetGrabLink()) {
            QueueCharacterAction("Adhd", "", patient, patient->GetGrabLink());
            heldAdhdPatient.reset();
            return;
        }
        heldAdhdPatient.reset();
    }

    bool putBack = true;
    if (draggedPatient) {
        Lark::ClipPtr clip = draggedPatient->GetClip();
        const float moved = clip ? (clip->GetWorldPosition() - dragStart).Length() : 0.0f;
        const int state = draggedPatient->GetState();
        if (state == kPatientAtReception && moved > kDragDistance) {
            // A drop: first on the room under the pointer, then on a room
            // whose pair is under it.
            const bool stepShowing = IsTutorialStepShowing();
            const std::string step = stepShowing ? tutorial->GetCurrentStepName() : std::string();
            std::shared_ptr<TMedvaleRoom> target;
            for (int pass = 0; pass < 2 && !target; ++pass) {
                for (const auto& [number, room] : rooms) {
                    if (!room) continue;
                    const bool over = pass == 0 ? room->ContainsScreenPoint(x, y)
                                                : room->ContainsScreenPointWithPair(x, y);
                    if (!over || !IsFreeRoom(room)) continue;
                    if (stepShowing) {
                        std::shared_ptr<Lark::TGraphNode> stand = room->GetDefNode();
                        if (!stand || step != "PatientTo" + stand->id) continue;
                    }
                    target = room;
                    break;
                }
            }
            if (target) {
                std::shared_ptr<TMedvalePatient> patient = draggedPatient;
                ReturnDraggedClip();
                target->SetOccupant(patient);
                patient->AssignRoom(target);
                for (const auto& department : departments)
                    if (department) department->SetSlotPatient(target->GetNumber(), patient);
                patient->MoveToRoom();
                patient->SetSelected(false);
                draggedPatient.reset();
                dragNode.reset();
                if (stepShowing) {
                    tutorial->HideAll();
                    tutorial->Advance({});
                }
            } else {
                // A room still holding its laundry says why it refuses.
                for (const auto& [number, room] : rooms)
                    if (room && room->ContainsScreenPoint(x, y) && HoldsLaundry(room)) {
                        ShowLaundryFirstSign(room);
                        break;
                    }
            }
        } else if (state == kPatientAtReception && moved <= kClickDistance) {
            std::shared_ptr<TReceptionSlot> slot = draggedPatient->GetReceptionSlot();
            // "PatientAt" + place + "Nurse": the nurse's side of the place.
            if (slot) QueueCharacterAction("Patient", "Nurse", draggedPatient, slot->placeNode);
        } else if (state != kPatientLeaving) {
            // Between the click and the drag distance the patient stays
            // held and follows the pointer until the next release.
            putBack = false;
        }
    }
    if (putBack) {
        PutDraggedPatientBack();
        SetFreeRoomDoors(false);
    }
    RefreshPickablePatient(x, y);
}
