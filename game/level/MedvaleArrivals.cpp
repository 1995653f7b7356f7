// What the nurse does when she reaches the place of a queued action: the
// item sources, the laundry, the trash can, the air conditioner, and the
// actions on characters. Whatever she cannot do there cancels every queued
// action (she refuses).

#include <algorithm>

#include "framework/data/DataProblems.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "game/app/GameplayLog.h"
#include "game/app/Tutorial.h"
#include "game/characters/Nurse.h"
#include "game/characters/Patient.h"
#include "game/level/GameBase.h"
#include "game/level/MedvaleImpl.h"
#include "game/level/PointEffect.h"
#include "game/world/AirConditioner.h"
#include "game/world/Item.h"
#include "game/world/ItemKinds.h"
#include "game/world/Patience.h"

namespace {

// The most hearts a first-aid kit gives a patient.
constexpr int kMostHearts = 5;

// The washing machine's score lines: one under the other, and the lowest
// this far above the machine's bubbles.
constexpr float kLaundryLineStep = 30.0f;
constexpr float kLaundryLift = 50.0f;

} // namespace

void TMedvaleImpl::AdvanceShownTutorialStep() {
    if (!tutorial || !tutorial->HasCurrentStep() || tutorial->IsCurrentStepHidden()) return;
    tutorial->HideAll();
    tutorial->Advance();
}

void TMedvaleImpl::EndTutorialCancelStep() {
    if (tutorial && tutorial->GetCurrentStepName().starts_with(kCancelStepPrefix)) AdvanceShownTutorialStep();
}

void TMedvaleImpl::FetchItem(int itemId) {
    AdvanceShownTutorialStep();
    if (nurse && nurse->HasFreeSlot()) {
        // The cart may still refuse the item; the fetch is done either way.
        nurse->PickUpItem(itemId);
    } else {
        RefuseForFullCart();
    }
}

void TMedvaleImpl::FetchMedicine() { FetchItem(ItemId::Medicine); }
void TMedvaleImpl::FetchSyringe() { FetchItem(ItemId::Syringe); }
void TMedvaleImpl::FetchClothes() { FetchItem(ItemId::Clothes); }
void TMedvaleImpl::FetchChart() { FetchItem(ItemId::Chart); }
void TMedvaleImpl::FetchFlowers() { FetchItem(ItemId::Flowers); }
void TMedvaleImpl::FetchPills() { FetchItem(ItemId::Pills); }
void TMedvaleImpl::FetchFirstAidKit() { FetchItem(ItemId::FirstAidKit); }
void TMedvaleImpl::FetchMop() { FetchItem(ItemId::Bucket); }
void TMedvaleImpl::FetchIceCream() { FetchItem(ItemId::IceCream); }

void TMedvaleImpl::RepairAirConditioner() {
    AdvanceShownTutorialStep();
    if (!airConditioner) return;
    if (airConditioner->IsWorking()) {
        CancelAllActions();
        return;
    }
    airConditioner->Repair();
    SetAirConditionerWorking(airConditioner->IsWorking());
}

void TMedvaleImpl::EmptyCart() {
    AdvanceShownTutorialStep();
    if (nurse && nurse->HasCarriedItem()) {
        nurse->TrashItems();
    } else {
        CancelAllActions();
    }
    LogGameplay(" \tPlayer uses trash");
}

void TMedvaleImpl::WashLaundry() {
    AdvanceShownTutorialStep();
    if (!nurse || (!nurse->HasItem(ItemId::Laundry) && !nurse->HasItem(ItemId::LaundryOut))) {
        CancelAllActions();
        return;
    }
    // Laundry and LaundryOut go on with one run.
    if (lastServedItemId != ItemId::Laundry && lastServedItemId != ItemId::LaundryOut) {
        lastServedItemId = ItemId::Laundry;
        comboCount = 0;
    }
    const int count = nurse->CountItems(ItemId::LaundryOut) + nurse->CountItems(ItemId::Laundry);
    std::shared_ptr<TItem> item = nurse->FindItem(ItemId::Laundry);
    if (!item) item = nurse->FindItem(ItemId::LaundryOut);
    const int value = item ? item->GetPoints() : 0;
    int total = 0;

    std::shared_ptr<Lark::Scene> scene = LevelScene();
    Lark::ClipPtr bubbles = scene ? scene->FindClip("_root.ParticleBubbles") : nullptr;
    if (item) {
        Lark::LarkVector2 at;
        if (bubbles) {
            at = bubbles->GetWorldPosition();
        } else {
            // The lines stand at the nurse instead.
            if (!laundryBubblesReported) {
                laundryBubblesReported = true;
                Lark::ReportDataProblem("the level has no clip \"_root.ParticleBubbles\": the laundry's points "
                                        "show at the nurse");
            }
            if (Lark::ClipPtr nurseClip = nurse->GetClip()) at = nurseClip->GetWorldPosition();
        }
        // A column over the machine, the label on top and the last line
        // kLaundryLift above the bubbles: the nurse stands beside the
        // machine, and the lines rise clear of her head.
        const float bottom = at.y - kLaundryLift;
        const Lark::Color orange = PointEffectColor();
        if (std::shared_ptr<TPointEffect> label = AddPointEffect(at.x, bottom - kLaundryLineStep * count))
            label->AddKind(kPointLaundry, orange);
        for (int k = 0; k < count; ++k) {
            const int times = comboCount + 1 + k;
            total += value * times;
            const float y = bottom - kLaundryLineStep * static_cast<float>(count - 1 - k);
            auto line = std::dynamic_pointer_cast<TMedvalePointEffect>(AddPointEffect(at.x, y));
            if (line) line->AddPointsTimes(value * times, times, orange);
        }
    }
    comboCount += count;
    nurse->DropItems(ItemId::Laundry);
    nurse->DropItems(ItemId::LaundryOut);
    if (std::shared_ptr<TGameBase> owner = GetScreen()) {
        owner->PlaySound("SOUND_M_LAUNDRY");
        owner->StartParticles("IMAGE_M_00_LAUNDRY");
        owner->StartParticles("_root.ParticleBubbles");
    }
    nurse->AddPoints(total);
    bestCombo = std::max(bestCombo, comboCount);
}

void TMedvaleImpl::GiveFirstAidKit(std::shared_ptr<TMedvalePatient> patient) {
    const std::shared_ptr<TPatience> hearts = patient ? patient->GetPatience() : nullptr;
    const bool possible = nurse && nurse->HasItem(ItemId::FirstAidKit) && patient && !patient->IsBeingTransported() &&
                          hearts && hearts->GetHearts() != kMostHearts && hearts->GetHearts() != 0;
    if (!possible) {
        CancelAllActions();
        return;
    }
    nurse->UseItem(ItemId::FirstAidKit);
    hearts->SetHearts(std::min(hearts->GetHearts() + 1, kMostHearts));
}

void TMedvaleImpl::ReturnAdhdPatient(std::shared_ptr<TMedvalePatient> patient) {
    if (patient) patient->ReturnToRoom();
}
