// The level's scoring core: serving a room when the nurse reaches it, the
// points and combos of the items she hands over, the department bonus, and
// what the level counts when a patient leaves cured or unhealed.

#include <algorithm>

#include "framework/scene/Clip.h"
#include "game/characters/Intruder.h"
#include "game/characters/Nurse.h"
#include "game/characters/Patient.h"
#include "game/characters/Pet.h"
#include "game/level/GameBase.h"
#include "game/level/MedvaleImpl.h"
#include "game/level/PointEffect.h"
#include "game/world/Department.h"
#include "game/world/Item.h"
#include "game/world/ItemKinds.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Patience.h"
#include "game/world/Request.h"

namespace {

// Pills add a heart just below this count, so a first dose can take a patient from 4 to 5 but not
// to 6. OnPatientHealed compares with a plain 5, so a change here has to be made there too.
constexpr int kMostPatientHearts = 5;
// A splash mopped without a request.
constexpr int kMopPoints = 10;
// A cured patient with a partner.
constexpr int kPairPoints = 300;

// Marks the department bonus lines, so that they stand apart from the orange lines of the item's
// own points.
const Lark::Color kServingWhite(255, 255, 255, 255);
// "Patient left": a loss, in a red dark enough to read on the ward's light
// walls, where it shows over the room.
const Lark::Color kPatientLeftRed(128, 20, 24, 255);

// Without a clip the point is a default vector, so callers can place an effect without checking
// first.
Lark::LarkVector2 ClipPoint(const Lark::ClipPtr& clip) { return clip ? clip->GetWorldPosition() : Lark::LarkVector2{}; }

Lark::LarkVector2 PatientPoint(const std::shared_ptr<TMedvalePatient>& patient) {
    return ClipPoint(patient ? patient->GetClip() : nullptr);
}

// The -1 keeps "no patience object" apart from a patient with 0 hearts; FindPillsDose relies on
// the difference.
int HeartsOrNone(const std::shared_ptr<TMedvalePatient>& patient) {
    const std::shared_ptr<TPatience> hearts = patient ? patient->GetPatience() : nullptr;
    return hearts ? hearts->GetHearts() : -1;
}

// The point kind of a delivered item's own line; -1 for none.
int DeliveryKind(int itemId) {
    // An item outside this list gets no line of its own: ServeRoom still adds its points, but
    // shows at most the department bonus.
    switch (itemId) {
    case ItemId::Medicine: return kPointMedkit;
    case ItemId::Syringe: return kPointSyringe;
    case ItemId::Clothes: return kPointSheets;
    case ItemId::Chart: return kPointChart;
    case ItemId::Bucket: return kPointMop;
    case ItemId::Flowers: return kPointFlowers;
    default: return -1;
    }
}

} // namespace

// ------------------------------------------------------------ look-ups

int TMedvaleImpl::GetRequestPoints(const std::string& itemName) const {
    // The leading :: is needed, since inside the class the plain name finds this method and hides
    // the free function of the same name.
    return ::GetRequestPoints(LevelScene(), itemName);
}

// Empty entries of the room map are skipped, and the result keeps the map's order.
std::vector<std::shared_ptr<TMedvaleRoom>> TMedvaleImpl::GetRoomsOnFloor(int floor) {
    std::vector<std::shared_ptr<TMedvaleRoom>> found;
    for (const auto& [number, room] : rooms) {
        if (room && room->GetFloorNumber() == floor) found.push_back(room);
    }
    return found;
}

// A patient who is missing or has no room is looked up as room -1. The first department that
// claims the number wins, so a room is expected to belong to one department.
std::shared_ptr<TMedvaleDepartment> TMedvaleImpl::FindPatientDepartment(std::shared_ptr<TMedvalePatient> patient) {
    std::shared_ptr<TMedvaleRoom> room = patient ? patient->GetRoom() : nullptr;
    const int number = room ? room->GetNumber() : -1;
    for (const std::shared_ptr<TMedvaleDepartment>& department : departments) {
        if (department && department->HasRoom(number)) return department;
    }
    return nullptr;
}

// This figure is shown beside the bonus and does not enter the score. With no active department it
// is 1.
int TMedvaleImpl::GetDepartmentMultiplier(std::shared_ptr<TMedvalePatient> patient) {
    std::shared_ptr<TMedvaleDepartment> department = FindPatientDepartment(patient);
    return department && department->IsActive() ? department->GetSlotCount() : 1;
}

// A flat sum added once per service, not multiplied by the combo or by the slot count.
int TMedvaleImpl::GetMatchingBonus(const std::shared_ptr<TMedvalePatient>& patient) {
    std::shared_ptr<TMedvaleDepartment> department = FindPatientDepartment(patient);
    return department && department->IsActive() ? department->GetPoints() : 0;
}

// The overlay layer is preferred, with the room's own clip as the fallback.
Lark::LarkVector2 TMedvaleImpl::RoomEffectPoint(const std::shared_ptr<TMedvaleRoom>& room) const {
    if (!room) return {};
    Lark::ClipPtr overlay = room->GetOverlayLayer();
    return ClipPoint(overlay ? overlay : room->GetClip());
}

// ------------------------------------------------------------ helpers

void TMedvaleImpl::TakeComboStep(int itemId) {
    // A run lasts while the same item id is served. Medicine twice and then a syringe gives counts
    // 1, 2, 1. Callers take the step before they read comboCount, so the first item of a run
    // scores its points times 1, not times 0.
    if (lastServedItemId != itemId) {
        lastServedItemId = itemId;
        comboCount = 0;
    }
    ++comboCount;
}

// Needs a nurse: ServeRoom has already returned without one before any call here.
void TMedvaleImpl::PlayNurseAction(int animationState) {
    nurse->SetAnimationState(animationState, 0);
    nurse->PlayAction(kAnimIdle, {});
}

// Decides without changing anything. A patient marked by an earlier dose gives Second whatever the
// hearts are now; an unmarked one gives First with 0 to 4 hearts and None with 5 or with no
// patience object.
TMedvaleImpl::PillsDose TMedvaleImpl::FindPillsDose(const std::shared_ptr<TMedvalePatient>& patient) {
    if (!nurse || !patient || !nurse->HasItem(ItemId::Pills) || patient->GetState() != kPatientInRoom) {
        return PillsDose::None;
    }
    if (patient->HasExtraHeart()) return PillsDose::Second;
    const int hearts = HeartsOrNone(patient);
    return hearts >= 0 && hearts < kMostPatientHearts ? PillsDose::First : PillsDose::None;
}

// Call this after FindPillsDose has returned First: that answer guarantees the nurse, the pills
// and the patience object used here unchecked. The mark set here makes the next dose a Second.
void TMedvaleImpl::GivePills(const std::shared_ptr<TMedvalePatient>& patient) {
    nurse->UseItem(ItemId::Pills);
    patient->MarkExtraHeart();
    patient->GetPatience()->SetHearts(HeartsOrNone(patient) + 1);
}

// The pills stay with the nurse, and the patient's hearts are left alone.
void TMedvaleImpl::RefusePills(const std::shared_ptr<TMedvalePatient>& patient) {
    const Lark::LarkVector2 at = PatientPoint(patient);
    if (std::shared_ptr<TPointEffect> effect = AddPointEffect(at.x, at.y)) {
        effect->AddKind(kPointNoMorePills, PointEffectColor());
    }
    CancelAllActions();
}

// ------------------------------------------------------------ serving a room

void TMedvaleImpl::ServeRoom(std::shared_ptr<TMedvaleRoom> room) {
    // Comes before the checks, so the tutorial step advances even when the visit serves nothing.
    AdvanceShownTutorialStep();
    if (!room || !nurse) return;
    const Lark::Color orange = PointEffectColor();

    // Flowers for an empty room.
    std::shared_ptr<TCharacter> occupant = room->GetOccupant();
    // An occupant of any kind rules this out; flowers for a patient go through the request below.
    // No points are given here.
    if (nurse->HasItem(ItemId::Flowers) && !room->HasFlowers() && !occupant) {
        nurse->UseItem(ItemId::Flowers);
        room->SetFlowers(true);
        return;
    }

    std::shared_ptr<TMedvalePatient> patient = occupant ? occupant->GetSelfAsPatient() : nullptr;
    Lark::ClipPtr patientClip = patient ? patient->GetClip() : nullptr;
    // Requests are registered under the name of the patient's clip, so an occupant who is not a
    // patient, or has no clip, counts as having no request.
    std::shared_ptr<TRequest> request = patientClip ? FindRunningRequest(patientClip->GetName()) : nullptr;

    // One visit does one thing: pills are tried before the mop, so a nurse holding both deals with
    // the pills first and the splash waits for another visit.
    if (!request) {
        switch (FindPillsDose(patient)) {
        case PillsDose::First: GivePills(patient); return;
        case PillsDose::Second: RefusePills(patient); return;
        case PillsDose::None: break;
        }
        if (nurse->HasItem(ItemId::Bucket) && room->HasWaterSplash()) {
            PlayNurseAction(kAnimClean);
            nurse->UseItem(ItemId::Bucket);
            TakeComboStep(ItemId::Bucket);
            bestCombo = std::max(bestCombo, comboCount);
            room->RemoveWaterSplash();
            // The department bonus counts but is not shown.
            nurse->AddPoints(kMopPoints + (patient ? GetMatchingBonus(patient) : 0));
            const Lark::LarkVector2 at = RoomEffectPoint(room);
            // The combo count is shown, but the points stay at the flat 10: a third mop in a row
            // shows 10 with count 3.
            if (std::shared_ptr<TPointEffect> effect = AddPointEffect(at.x, at.y)) {
                effect->AddPointsAndCount(kMopPoints, comboCount, kPointMop, orange);
            }
            return;
        }
        CancelAllActions();
        return;
    }

    std::shared_ptr<TItem> item = request->GetItem();
    if (!item || !patient) return;
    const int itemId = item->GetItemId();

    // A Heal request in any other patient state is not completed here and goes on to the checks
    // below.
    if ((itemId == ItemId::Heal && patient->GetState() == kPatientAfterHealing) || itemId == ItemId::Scream) {
        request->Complete();
        return;
    }
    // Ice cream gives no points here and leaves the combo run as it was.
    if (itemId == ItemId::IceCream) {
        if (!nurse->HasItem(ItemId::IceCream)) {
            CancelAllActions();
            return;
        }
        nurse->UseItem(ItemId::IceCream);
        request->Complete();
        return;
    }
    if (itemId == ItemId::Pet && room->GetPet()) {
        PlayNurseAction(kAnimGoOut);
        SendVisitingPetHome(room);
        if (auto visual = std::dynamic_pointer_cast<TVisualRequest>(request)) visual->SetVisible(false);
        request->Complete();
        return;
    }
    if (VisitWaitsForNurse(patient)) {
        // The visitor's way out completes the request.
        PlayNurseAction(kAnimGoOut);
        patient->FinishRequestEffects();
        return;
    }
    // Without a bucket in hand the request falls through to the end of the method and stays open.
    if (itemId == ItemId::Bucket && nurse->HasItem(ItemId::Bucket)) {
        if (!room->HasWaterSplash()) {
            CancelAllActions();
            return;
        }
        PlayNurseAction(kAnimClean);
        nurse->UseItem(ItemId::Bucket);
        TakeComboStep(ItemId::Bucket);
        bestCombo = std::max(bestCombo, comboCount);
        room->RemoveWaterSplash();
        const int multiplier = GetDepartmentMultiplier(patient);
        const int bonus = GetMatchingBonus(patient);
        // With an item worth 20 points, a third mop in a row and a bonus of 50, the nurse gets 20
        // x 3 + 50 = 110. The multiplier is just shown.
        const int base = item->GetPoints() * comboCount;
        const Lark::LarkVector2 at = RoomEffectPoint(room);
        std::shared_ptr<TPointEffect> effect = AddPointEffect(at.x, at.y);
        nurse->AddPoints(base + bonus);
        if (effect) {
            if (bonus != 0) effect->AddPointsAndCount(bonus, multiplier, kPointTreatmentMatching, kServingWhite);
            effect->AddPointsAndCount(base, comboCount, kPointMop, orange);
        }
        request->Complete();
        return;
    }
    // The full cart is tested first because it has its own refusal; the pick-up below can still
    // fail for another reason.
    if (item->IsLaundry() && !nurse->HasFreeSlot()) {
        RefuseForFullCart();
        return;
    }
    if (item->IsLaundry()) {
        // A cart that still refuses the item leaves the request waiting.
        if (!nurse->PickUpItem(itemId)) {
            CancelAllActions();
            return;
        }
        request->Complete();
        return;
    }
    // The item must already be in the nurse's hands. If it is not, control reaches the pills and
    // then the cancel, and the request keeps waiting.
    if (item->IsFetchedItem() && nurse->HasItem(itemId)) {
        // Deliveries go on with the run without raising the best combo.
        TakeComboStep(itemId);
        const int multiplier = GetDepartmentMultiplier(patient);
        const int bonus = GetMatchingBonus(patient);
        const int base = item->GetPoints() * comboCount;
        nurse->UseItem(itemId);
        const Lark::LarkVector2 at = RoomEffectPoint(room);
        std::shared_ptr<TPointEffect> effect = AddPointEffect(at.x, at.y);
        // Points are added outside the effect check, so they count even when no effect could be
        // made.
        nurse->AddPoints(base + bonus);
        if (effect) {
            const int kind = DeliveryKind(itemId);
            // Flowers show their points without the count, though the combo has multiplied them
            // like any other delivery.
            if (itemId == ItemId::Flowers) {
                effect->AddPointsAndKind(base, kind, orange);
            } else if (kind >= 0) {
                effect->AddPointsAndCount(base, comboCount, kind, orange);
            }
            if (bonus != 0) effect->AddPointsAndCount(bonus, multiplier, kPointTreatmentMatching, kServingWhite);
        }
        request->Complete();
        return;
    }
    // Pills work beside an open request that could not be served now; the request itself is not
    // touched.
    switch (FindPillsDose(patient)) {
    case PillsDose::First: GivePills(patient); return;
    case PillsDose::Second: RefusePills(patient); return;
    case PillsDose::None: break;
    }
    CancelAllActions();
}

void TMedvaleImpl::SendIntruderAway(std::shared_ptr<TMedvaleIntruder> intruder) {
    AdvanceShownTutorialStep();
    if (intruder) intruder->SendAway();
}

// ------------------------------------------------------------ departures

void TMedvaleImpl::OnPatientMoved(std::shared_ptr<TMedvalePatient> patient) {
    // Counted before the patient is checked, so a call without one still costs a heart and shows
    // in the shift's summary.
    ++lostCount;
    // The hearts never go below 0.
    if (health) health->SetHearts(std::max(health->GetHearts() - 1, 0));
    if (!patient) return;
    if (std::shared_ptr<TMedvaleRoom> room = patient->GetRoom()) {
        // Each department is told to empty its slot for this room number, without first finding
        // out which one holds it.
        for (const std::shared_ptr<TMedvaleDepartment>& department : departments) {
            if (department) department->SetSlotPatient(room->GetNumber(), nullptr);
        }
    }
    if (std::shared_ptr<TGameBase> owner = GetScreen()) owner->PlaySound("SOUND_M_PATIENT_MOVED");
}

void TMedvaleImpl::ShowPatientLeft(std::shared_ptr<TMedvalePatient> patient) {
    if (!patient) return;
    // Over its room, where the room's other scores show; else where it is.
    const std::shared_ptr<TMedvaleRoom> room = patient->GetRoom();
    const Lark::LarkVector2 at = room ? RoomEffectPoint(room) : PatientPoint(patient);
    if (std::shared_ptr<TPointEffect> effect = AddPointEffect(at.x, at.y))
        effect->AddKind(kPointPatientMoved, kPatientLeftRed);
}

void TMedvaleImpl::OnPatientHealed(std::shared_ptr<TMedvalePatient> patient) {
    ++healedCount;
    if (!patient) return;
    const bool partnered = patient->GetPartner() != nullptr;
    const int hearts = HeartsOrNone(patient);
    // Five hearts earn 2 and four earn 1, doubled with a partner; fewer hearts, or none known,
    // earn nothing. The sum reaches the profile at the shift's end, if the shift was won or is
    // endless.
    if (hearts == 5) heartsEarned += partnered ? 4 : 2;
    if (hearts == 4) heartsEarned += partnered ? 2 : 1;
    if (std::shared_ptr<TMedvaleRoom> room = patient->GetRoom()) {
        for (const std::shared_ptr<TMedvaleDepartment>& department : departments) {
            if (department) department->SetSlotPatient(room->GetNumber(), nullptr);
        }
    }
    const Lark::Color orange = PointEffectColor();
    const Lark::LarkVector2 at = PatientPoint(patient);
    // One effect carries both lines, the pair's points first and the healed notice after them.
    std::shared_ptr<TPointEffect> effect = AddPointEffect(at.x, at.y);
    if (partnered) {
        if (effect) effect->AddPointsAndKind(kPairPoints, kPointPairMatching, orange);
        if (nurse) nurse->AddPoints(kPairPoints);
    }
    UpdateHud();
    if (effect) effect->AddKind(kPointPatientHealed, orange);
}

void TMedvaleImpl::AwardFlowersPoints(float x, float y) {
    // The value comes from the item's name alone: no combo step is taken and no department bonus
    // is added. The points go through the level's AddPoints, so no nurse is needed here.
    const int points = GetRequestPoints("Flowers");
    AddPoints(points);
    if (std::shared_ptr<TPointEffect> effect = AddPointEffect(x, y)) {
        effect->AddPointsAndKind(points, kPointFlowers, PointEffectColor());
    }
}
