// The patient's pet: made from the row's "PetTemplate" clip, at home at its
// patient's room, dismissed when the patient is cured or leaves.
//
// For now a patient gets no pet: the bodies are filled in with the pets.

#include "game/characters/Patient.h"

bool TMedvalePatient::MakePet(const ClipPtr&) { return true; }

void TMedvalePatient::SetPetHome(const RoomPtr&) {}

void TMedvalePatient::PlacePetInRoom() {}

void TMedvalePatient::UpdatePet(float) {}

void TMedvalePatient::DismissPet() { pet.reset(); }
