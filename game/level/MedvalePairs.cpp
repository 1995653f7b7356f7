// Couples: a man and a woman treated in the two rooms of a room pair at the
// same time become a couple. One of them enters the pair state, the other
// takes on the requests of the "PatientPair" row.

#include <deque>
#include <set>
#include <utility>

#include "framework/data/Random.h"
#include "framework/scene/Graph.h"
#include "game/app/Tutorial.h"
#include "game/characters/Patient.h"
#include "game/level/MedvaleImpl.h"
#include "game/world/Item.h"
#include "game/world/ItemKinds.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Patience.h"
#include "game/world/Request.h"

namespace {

std::shared_ptr<TMedvalePatient> OccupantOf(const std::shared_ptr<TMedvaleRoom>& room) {
    std::shared_ptr<TCharacter> occupant = room ? room->GetOccupant() : nullptr;
    return occupant ? occupant->GetSelfAsPatient() : nullptr;
}

bool IsFree(const std::shared_ptr<TMedvalePatient>& patient) {
    return !patient->GetPartner() && patient->GetState() == kPatientInRoom;
}

int GenderOf(const std::shared_ptr<TMedvalePatient>& patient) {
    std::shared_ptr<TMedvalePatientConfig> row = patient->GetPatientConfig();
    return row ? row->gender : TMedvalePatientConfig::kGenderNone;
}

// Surgery, a visitor, an ADHD run or a Heal keeps a patient from a couple;
// so does having no request at all.
bool IsBusy(const std::shared_ptr<TMedvalePatient>& patient) {
    std::shared_ptr<TRequest> request = patient->GetActiveRequest();
    if (!request) return true;
    std::shared_ptr<TItem> item = request->GetItem();
    const int id = item ? item->GetItemId() : -1;
    return id == ItemId::Surgery || id == ItemId::Visitor || id == ItemId::Adhd || id == ItemId::Heal;
}

int HeartsOf(const std::shared_ptr<TMedvalePatient>& patient) {
    const std::shared_ptr<TPatience>& patience = patient->GetPatience();
    return patience ? patience->GetHearts() : 0;
}

// Whether an action still to be done sends the nurse to serve the room.
bool IsNurseBoundFor(const std::deque<PlayerAction>& actions, const std::shared_ptr<TMedvaleRoom>& room) {
    const std::shared_ptr<Lark::TGraphNode> stand = room->GetDefNode();
    if (!stand) return false;
    for (const PlayerAction& action : actions)
        if (!action.cancelled && action.targetName == stand->id) return true;
    return false;
}

}  // namespace

void TMedvaleImpl::UpdatePatientPairs() {
    std::set<const TMedvaleRoom*> seen;
    for (const auto& [number, room] : rooms) {
        std::shared_ptr<TMedvaleRoom> pair = room ? room->GetPairedRoom() : nullptr;
        if (!pair || !pair->GetPairedRoom()) continue;
        if (seen.count(room.get()) || seen.count(pair.get())) continue;
        seen.insert(room.get());
        seen.insert(pair.get());

        std::shared_ptr<TMedvalePatient> first = OccupantOf(room);
        std::shared_ptr<TMedvalePatient> second = OccupantOf(pair);
        if (!first || !second || !IsFree(first) || !IsFree(second)) continue;
        const int genders = GenderOf(first) * 4 + GenderOf(second);
        const int manAndWoman = TMedvalePatientConfig::kGenderMale * 4 + TMedvalePatientConfig::kGenderFemale;
        const int womanAndMan = TMedvalePatientConfig::kGenderFemale * 4 + TMedvalePatientConfig::kGenderMale;
        if (genders != manAndWoman && genders != womanAndMan) continue;
        if (IsBusy(first) || IsBusy(second)) continue;
        if (HeartsOf(first) < 1 || HeartsOf(second) < 1) continue;
        // A couple takes new requests: while the nurse is on her way to serve
        // either room, what she brings would be refused, and with it every
        // task queued after it. The couple forms once she has served.
        if (IsNurseBoundFor(playerActions, room) || IsNurseBoundFor(playerActions, pair)) continue;

        // The coin only decides the roles; a tutorial step keeps the order.
        const bool tutorialStep = tutorial && tutorial->HasCurrentStep();
        if (!tutorialStep && LarkRand() / 32766.0 < 0.5) std::swap(first, second);
        first->SetPartner(second);
        second->SetPartner(first);
        second->SetState(kPatientPartner);
        first->LoadRequests("PatientPair");
    }
}
