// The patient's pet: made from the row's "PetTemplate" clip, at home at its
// patient's room, dismissed when the patient is cured or leaves.

#include "framework/scene/Clip.h"
#include "game/characters/Patient.h"
#include "game/characters/Pet.h"
#include "game/world/Item.h"
#include "game/world/ItemKinds.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Request.h"

// The result goes straight into pet, so a failed creation leaves it null, and the other pet
// methods check for that. A new pet has both animations at kAnimNone until PlacePetInRoom sets it
// to idle.
bool TMedvalePatient::MakePet(const ClipPtr& petClip) {
    pet = CreateMedvalePet(GetGame(), petClip);
    if (!pet) return false;
    pet->SetAnimationState(kAnimNone, kAnimNone);
    return true;
}

void TMedvalePatient::SetPetHome(const RoomPtr& home) {
    if (pet && home) pet->SetHome(home->GetVisitorNode());
}

// Needs both a pet and a room that still exists; room is a weak reference, so it is locked once
// and held for the whole call.
void TMedvalePatient::PlacePetInRoom() {
    RoomPtr own = room.lock();
    if (!pet || !own) return;
    pet->SetAnimationState(kAnimIdle, kAnimNone);
    pet->PlaceAtNode(own->GetVisitorNode());
}

void TMedvalePatient::UpdatePet(float seconds) {
    if (pet) pet->Update(seconds);
}

void TMedvalePatient::DismissPet() {
    if (!pet) return;
    // This local reference keeps the pet alive to the end of the method, even if a call made on
    // the way clears the member.
    std::shared_ptr<TMedvalePet> leaving = pet;
    leaving->PlaceAt(-1000.0f, -1000.0f);
    // The patient it visits stops asking for it.
    if (RoomPtr visited = leaving->GetLink()) {
        std::shared_ptr<TMedvalePatient> other =
            visited->GetOccupant() ? visited->GetOccupant()->GetSelfAsPatient() : nullptr;
        // The patient's own request is left alone, even when the pet is linked to its room.
        RequestPtr request = other && other.get() != this ? other->GetActiveRequest() : nullptr;
        std::shared_ptr<TItem> item = request ? request->GetItem() : nullptr;
        if (item && item->GetItemId() == ItemId::Pet) request->Cancel();
    }
    if (ClipPtr petClip = leaving->GetClip()) {
        if (ClipPtr parent = petClip->GetParent()) parent->RemoveChild(petClip);
    }
    // With the member empty, a second dismissal returns at once.
    pet.reset();
}
