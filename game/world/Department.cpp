/*
 * Remembers the kind of patient last placed in each of a group of rooms and lights the panel when
 * the kinds agree. Load ties the clip to its config row, pairs slots with rooms and ends in Reset.
 * Each SetSlotPatient call then updates the slots of one room and works out the combo afresh from
 * all of them. The active state has no field of its own: IsActive reads it from the visible
 * background.
 */
#include "game/world/Department.h"

#include "framework/data/Color.h"
#include "framework/data/DataProblems.h"
#include "framework/scene/Clip.h"
#include "game/app/ClipHelpers.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/characters/Character.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"
#include "game/world/BuildingHelpers.h"

bool TMedvaleDepartment::Load(const std::shared_ptr<TMedvaleDepartment>& selfLink, const std::shared_ptr<IGame>& owner,
                              const ClipPtr& departmentClip) {
    self = selfLink;
    game = owner;
    clip = departmentClip;
    const std::string level = GetLevelName(owner);
    if (!clip) return false;
    const std::string& name = clip->GetName();
    auto fail = [&](const char* why) {
        Lark::ReportDataProblem("%s: department \"%s\" %s; department skipped", level.c_str(), name.c_str(), why);
        return false;
    };
    std::shared_ptr<TMedvaleConfig> levelConfig = owner ? owner->GetConfig() : nullptr;
    if (levelConfig) {
        const auto& rows = levelConfig->GetDepartmentConfigs();
        const auto found = rows.find(name);
        if (found != rows.end()) config = found->second;
    }
    if (!config) return fail("matches no department row");
    normalBackground = clip->FindChild("Background.Normal");
    activeBackground = clip->FindChild("Background.Active");
    if (!normalBackground || !activeBackground) return fail("lacks \"Background.Normal\" or \"Background.Active\"");
    std::vector<int> rooms;
    auto* medvale = dynamic_cast<TMedvale*>(owner.get());
    // Rooms the level lacks are dropped and the rest keep the row's order. With rooms 1, 2, 3 and
    // no room 2, the clip needs two slots, standing for 1 and 3. A game that is not a TMedvale
    // yields no rooms, so the load fails at the count.
    for (int room : config->rooms) {
        if (medvale && medvale->FindRoom(room)) rooms.push_back(room);
    }
    const ClipPtr slotClips = clip->FindChild("Slots");
    if (!slotClips) return fail("lacks \"Slots\"");
    // Zero slots are tested separately, since they would equal zero rooms and pass.
    if (slotClips->GetChildCount() < 1 || static_cast<size_t>(slotClips->GetChildCount()) != rooms.size())
        return fail("has not one slot for each of its rooms in the level");
    slots.clear();
    for (int i = 0; i < slotClips->GetChildCount(); ++i) {
        auto slot = std::make_shared<TSlot>();
        slot->index = i;
        slot->clip = slotClips->GetChild(i);
        slot->room = rooms[static_cast<size_t>(i)];
        slots.push_back(slot);
    }
    Reset();
    return true;
}

// Only kinds, icons and backgrounds go back to the start; the slots keep their rooms, and the
// combo callback stays set.
void TMedvaleDepartment::Reset() {
    for (const auto& slot : slots) {
        slot->patientKind.clear();
        RemoveAllChildClips(slot->clip);
    }
    if (normalBackground) normalBackground->SetVisible(true);
    if (activeBackground) activeBackground->SetVisible(false);
}

void TMedvaleDepartment::SetSlotPatient(int room, const std::shared_ptr<TCharacter>& patient) {
    std::string kind;
    // A character whose config is not a patient row leaves the kind empty, and an empty kind
    // cannot take part in a combo.
    if (auto row = std::dynamic_pointer_cast<TMedvalePatientConfig>(patient ? patient->GetConfig() : nullptr))
        kind = row->id;
    SetSlotPatient(room, patient ? patient->GetClip() : nullptr, kind);
}

void TMedvaleDepartment::SetSlotPatient(int room, const ClipPtr& patientClip, const std::string& patientKind) {
    bool matched = false;
    for (const auto& slot : slots) {
        if (slot->room != room) continue;
        matched = true;
        if (!patientClip) {
            // Kind and icon are left alone here, so an active department stays active when a
            // patient leaves.
            SetClipTreeColor(slot->clip, Lark::Color(210, 210, 210, 166));
            continue;
        }
        // The former icon goes first, so the slot does not show two.
        RemoveAllChildClips(slot->clip);
        slot->patientKind = patientKind;
        // A patient without a combo icon leaves its slot empty.
        const ClipPtr icon = patientClip->FindChild("ComboIcon");
        const ClipPtr copy = icon && slot->clip ? slot->clip->AddChildCopy(icon) : nullptr;
        if (copy) {
            // The copy is made visible and fully white whatever state the icon has in the
            // patient's clip.
            copy->SetVisible(true);
            SetClipTreeColor(copy, Lark::Color(255, 255, 255, 255));
        }
    }
    // Slots exist only once Load has found both backgrounds, which is why these are used below
    // without a test.
    if (slots.empty()) return;
    const std::string& first = slots.front()->patientKind;
    // The empty kind is ruled out first, or the equal empty kinds after Reset would count as a
    // combo. Kinds A, A, B fail at the third slot.
    bool combo = !first.empty();
    for (const auto& slot : slots) combo = combo && slot->patientKind == first;
    normalBackground->SetVisible(!combo);
    activeBackground->SetVisible(combo);
    // Runs last, so the callback already finds IsActive true. It needs a placement in one of these
    // rooms; placing the same kind again while the combo stands runs it again.
    if (matched && combo && onCombo && patientClip) onCombo(GetSelf());
}

bool TMedvaleDepartment::HasRoom(int room) const {
    for (const auto& slot : slots) {
        if (slot->room == room) return true;
    }
    return false;
}

bool TMedvaleDepartment::IsActive() const { return activeBackground && activeBackground->IsVisible(); }

int TMedvaleDepartment::GetPoints() const { return config ? config->points : 0; }

void TMedvaleDepartment::PlayComboParticles() {
    std::shared_ptr<IGame> owner = GetGame();
    std::shared_ptr<TGameBase> screen = owner ? owner->GetScreen() : nullptr;
    if (!screen || !clip) return;
    // Each effect is optional: a clip that is not there is passed over and the other still starts.
    for (const char* name : {"Particle.Combo", "Particle.Combo2"}) {
        if (const ClipPtr particle = clip->FindChild(name)) screen->StartParticles(particle->GetFullName());
    }
}

std::shared_ptr<TMedvaleDepartment> CreateMedvaleDepartment(const std::shared_ptr<IGame>& game,
                                                            const std::shared_ptr<Lark::ClipBase>& clip) {
    // The object must be in a shared pointer before Load, which keeps a weak link to it for
    // GetSelf. After a failed load it is dropped here.
    auto department = std::make_shared<TMedvaleDepartment>();
    if (!department->Load(department, game, clip)) return nullptr;
    return department;
}
