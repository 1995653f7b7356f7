// Patient arrivals: the stage's schedule sends its head patient when its
// time has come and its reception has a free waiting place, by ambulance,
// by helicopter or on foot; the admission makes the patient at the
// reception. Every admitted patient's clip gets a name of its own
// ("Patient%02d" from a counter that never repeats within the level), under
// which its requests are registered.

#include <cstdio>

#include "framework/data/DataProblems.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Command.h"
#include "framework/scene/Scene.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/app/Tutorial.h"
#include "game/characters/Ambulance.h"
#include "game/characters/Helicopter.h"
#include "game/characters/Patient.h"
#include "game/level/GameBase.h"
#include "game/level/MedvaleImpl.h"
#include "game/world/Reception.h"

namespace {

// A patient that cannot be made is tried again after this time, this many
// times.
constexpr float kRetryDelay = 0.05f;
constexpr int kRetries = 3;

}  // namespace

std::shared_ptr<TReception> TMedvaleImpl::ReceptionAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= receptions.size()) return {};
    return receptions[static_cast<size_t>(index)];
}

void TMedvaleImpl::SpawnPatients() {
    // A tutorial step on screen stops the arrivals, except its step
    // "SpawnPatient", which sends the head at once.
    bool tutorialStep = false;
    if (tutorial && tutorial->HasCurrentStep() && !tutorial->IsCurrentStepHidden()) {
        if (tutorial->GetCurrentStepName() != kSpawnPatientStep) return;
        tutorialStep = true;
    }
    if (!tutorialStep && !IsEndless() && timeElapsed >= GetShiftTime()) return;

    if (!patientSchedule.empty()) {
        // Held here: a walk-in admission takes the entry off the schedule.
        const std::shared_ptr<TMedvalePatientInfo> head = patientSchedule.front();
        std::shared_ptr<TReception> reception = head ? ReceptionAt(head->receptionIndex) : nullptr;
        const bool due = tutorialStep || (timeElapsed >= arrivalClock + head->interval && !head->dispatched);
        if (head && !reception) {
            // No place would ever take this patient: when its time comes the
            // schedule goes on without it instead of waiting for ever.
            if (due) {
                Lark::ReportDataProblem("patient of row \"%s\" left out: the level has no reception %d",
                                        head->customerName.c_str(), head->receptionIndex);
                arrivalClock += head->interval;
                DropScheduleEntry(head);
            }
            return;
        }
        if (reception && reception->HasFreeSlot() && due) {
            arrivalClock += head->interval;
            head->dispatched = true;
            DeliverPatient(head);
        }
    }
    if (tutorialStep && tutorial->HasCurrentStep() && !tutorial->IsCurrentStepHidden() &&
        tutorial->GetCurrentStepName() == kSpawnPatientStep)
        tutorial->HideAndAdvance({});
}

void TMedvaleImpl::DeliverPatient(const std::shared_ptr<TMedvalePatientInfo>& entry) {
    if (!entry) return;
    std::weak_ptr<TMedvale> weak = GetSelf();
    auto admit = [weak, entry] {
        std::shared_ptr<TMedvaleImpl> level = std::static_pointer_cast<TMedvaleImpl>(weak.lock());
        if (level) level->AdmitPatient(entry);
    };
    if (entry->receptionIndex == 1 && helicopter)
        helicopter->Arrive(admit);
    else if (entry->receptionIndex == 0 && ambulance)
        ambulance->Arrive(admit);
    else
        admit();
}

void TMedvaleImpl::DropScheduleEntry(const std::shared_ptr<TMedvalePatientInfo>& entry) {
    patientSchedule.remove(entry);
}

void TMedvaleImpl::AdmitPatient(const std::shared_ptr<TMedvalePatientInfo>& entry) {
    if (!entry) return;
    std::shared_ptr<Lark::Scene> scene = LevelScene();
    Lark::ClipPtr library = scene ? scene->FindClip("_library") : nullptr;
    Lark::ClipPtr source = library ? library->FindChild(entry->templateName) : nullptr;
    if (!source) {
        // Nothing would ever bring this patient: the schedule goes on
        // without it.
        Lark::ReportDataProblem("patient of row \"%s\" left out: its template clip \"_library.%s\" is missing",
                                entry->customerName.c_str(), entry->templateName.c_str());
        DropScheduleEntry(entry);
        return;
    }
    std::shared_ptr<TReception> reception = ReceptionAt(entry->receptionIndex);
    if (!reception || !reception->HasFreeSlot()) {
        // Sent again once a place is free.
        entry->dispatched = false;
        return;
    }

    char name[32];
    std::snprintf(name, sizeof name, "Patient%02d", patientCounter++);
    Lark::ClipPtr root = scene->GetRoot();
    Lark::ClipPtr characters = root ? root->FindChild("Characters") : nullptr;
    Lark::ClipPtr clip = characters ? characters->AddChildCopy(source) : nullptr;
    if (clip) clip->SetName(name);
    auto row = std::dynamic_pointer_cast<TMedvalePatientConfig>(config ? config->FindCustomerConfig(entry->customerName)
                                                                       : nullptr);
    std::shared_ptr<TMedvalePatient> patient = clip && row ? CreateMedvalePatient(GetSelf(), clip, row) : nullptr;
    std::shared_ptr<TReceptionSlot> slot = patient ? reception->TakeFreeSlot(patient) : nullptr;
    if (slot) {
        patient->SetReceptionSlot(slot);
        patients.push_back(patient);
        // A vehicle brings its own sound; a heliport patient walking in
        // comes quietly.
        if (entry->receptionIndex == 0 && !ambulance)
            if (std::shared_ptr<TGameBase> owner = screen.lock()) owner->PlaySound("SOUND_M_NEW_PATIENT");
        DropScheduleEntry(entry);
        entry->attempts = 0;
        if (IsEndless()) {
            entry->dispatched = false;
            patientSchedule.push_back(entry);
        }
        patient->SetState(kPatientAtReception);
        return;
    }

    if (clip)
        if (Lark::ClipPtr parent = clip->GetParent()) parent->RemoveChild(clip);
    if (entry->attempts >= kRetries) {
        Lark::ReportDataProblem("patient of row \"%s\" left out: it could not be made (tried %d times)",
                                entry->customerName.c_str(), kRetries + 1);
        DropScheduleEntry(entry);
        return;
    }
    ++entry->attempts;
    if (!commands) return;
    std::weak_ptr<TMedvale> weak = GetSelf();
    commands->AddNamedCommand(
        [weak, entry] {
            std::shared_ptr<TMedvaleImpl> level = std::static_pointer_cast<TMedvaleImpl>(weak.lock());
            if (level) level->DeliverPatient(entry);
        },
        entry->customerName, 0.0f, kRetryDelay);
}
