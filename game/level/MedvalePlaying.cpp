// The level while the shift runs: entering play, and the frame that
// advances every character, vehicle, room and timer of the medical centre,
// runs the shift clock, watches the goal and expert scores, hands jobs to
// the staff and decides when the shift is over.

#include <algorithm>
#include <vector>

#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "framework/particles/ParticleSystem.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Command.h"
#include "framework/scene/ParticleControler.h"
#include "framework/scene/Scene.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/GameplayLog.h"
#include "game/app/TApplication.h"
#include "game/app/Tutorial.h"
#include "game/characters/Ambulance.h"
#include "game/characters/Helicopter.h"
#include "game/characters/Intruder.h"
#include "game/characters/Nurse.h"
#include "game/characters/Paramedic.h"
#include "game/characters/Patient.h"
#include "game/characters/Pet.h"
#include "game/level/GameBase.h"
#include "game/level/MedvaleImpl.h"
#include "game/level/PointEffect.h"
#include "game/world/AirConditioner.h"
#include "game/world/Elevator.h"
#include "game/world/Item.h"
#include "game/world/ItemKinds.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Patience.h"
#include "game/world/Reception.h"
#include "game/world/Request.h"
#include "game/world/SurgeryRoom.h"

namespace {

bool EndsWithSpotParticle(const std::string& name) {
    static const std::string kTail = "SpotParticle";
    return name.size() >= kTail.size() && name.find(kTail) == name.size() - kTail.size();
}

// Where the goal and expert messages and their fireworks appear.
constexpr float kMessageX = 500.0f;
constexpr float kMessageY = 350.0f;

// How long a room says it holds laundry, in seconds of play.
constexpr float kRoomSignSeconds = 3.0f;

// The shift ends this long after its rule holds.
constexpr float kShiftEndDelay = 2.5f;
// Patients still on the schedule keep the shift going until the clock
// reads this far into overtime.
constexpr float kLastArrivalsWait = -3.0f;

}  // namespace

// ------------------------------------------------------------ entering

void TMedvaleImpl::EnterPlaying(EMedvaleState::TYPE /*entered*/) {
    // The tutorial starts (or asks first) when play begins; a step already
    // on screen stays there when play comes back from a pause, a question
    // or the shop.
    if (tutorial && tutorial->GetCurrentIndex() < 0) tutorial->Advance({});
    if (!IsEndless() && !spotParticlesStarted) {
        std::shared_ptr<Lark::Scene> scene = LevelScene();
        Lark::ClipPtr root = scene ? scene->GetRoot() : nullptr;
        if (root && commands) {
            for (const Lark::ClipPtr& child : root->GetChildren()) {
                if (!child || !EndsWithSpotParticle(child->GetName())) continue;
                auto controller = std::dynamic_pointer_cast<Lark::TParticleControler>(child->GetContent());
                std::shared_ptr<PFX::pfxParticleSystem> system =
                    controller ? controller->GetParticleSystem() : nullptr;
                if (!system) continue;
                commands->AddCommand([system] { system->SetPaused(false); }, 0.0f, 0.5f);
            }
        }
        spotParticlesStarted = true;
    }
    UpdateHud();
}

// ------------------------------------------------------------ the frame

void TMedvaleImpl::UpdatePlaying(float dt) {
    // 1. A covered level screen pauses the level.
    if (!IsScreenEnabled()) {
        rightButtonPressed = false;
        SetState(EMedvaleState::Paused);
        Lark::TrackEvent("PAUSE", "enable=1");
        return;
    }
    // 2. The right button (held, or pressed since the last frame) clears
    // the player's queue, and ends a tutorial step that teaches it.
    std::shared_ptr<TApplication> app = Application();
    std::shared_ptr<Lark::WidgetManager> widgets = app ? app->GetWidgetManager() : nullptr;
    const bool rightButton = rightButtonPressed || (widgets && widgets->IsRightButtonDown());
    rightButtonPressed = false;
    if (rightButton) {
        if (!playerActions.empty()) ClearActions();
        EndTutorialCancelStep();
    }
    // 3. The nurse.
    UpdateNurse(dt);
    // 4. Arrivals.
    SpawnPatients();
    // 5. - 7.
    if (surgeryRoom) surgeryRoom->Update(dt);
    UpdateHud();
    UpdatePatientPairs();
    // 8. - 10.
    UpdateShiftClock(dt);
    UpdateRoomHighlights();
    if (!IsEndless()) UpdateScores();
    // 11. Request timers.
    UpdateRequests(dt);
    // 12. Vehicles and climate.
    if (helicopter) helicopter->Update(dt);
    if (ambulance) ambulance->Update(dt);
    if (airConditioner) {
        const bool working = airConditioner->IsWorking();
        airConditioner->Update(dt);
        if (airConditioner->IsWorking() != working) SetAirConditionerWorking(airConditioner->IsWorking());
    }
    // 13. Staff, building and patients.
    UpdateStaffAndPatients(dt);
    // 14. - 17.
    StartNextPlayerAction();
    KeepActionMarkersWithCharacters();
    UpdateCartFullSign();
    UpdateShiftEndSign();
    UpdateRoomSigns(dt);
    UpdateVisitOverSigns();
    CheckShiftEnd();
    SortCharactersByDepth();
    UpdatePointEffects(dt);
}

void TMedvaleImpl::UpdateShiftClock(float dt) {
    const float before = timeLeft;
    const bool endless = IsEndless();
    // A tutorial step (shown or hidden) stops the clock.
    if (!tutorial || !tutorial->HasCurrentStep()) {
        if (!endless) timeLeft -= dt;
        timeElapsed += dt;
    }
    if (!overtimeIndicator) return;
    if (endless || timeLeft > 0.0f)
        overtimeIndicator->SetVisible(false);
    else if (before >= 0.0f && timeLeft < 0.0f)
        overtimeIndicator->SetVisible(true);
}

void TMedvaleImpl::UpdateRoomHighlights() {
    float x = 0.0f;
    float y = 0.0f;
    if (std::shared_ptr<Lark::IZoomManager> zoom = Lark::GetZoomManager()) zoom->GetLastLogicalPoint(x, y);
    const int px = static_cast<int>(x);
    const int py = static_cast<int>(y);
    // While a patient is dragged, the room under the pointer and its pair
    // light up; the room under the pointer itself is outlined (a light tint
    // that leaves it in view) whether or not anything is dragged, since a
    // click on it serves it too.
    const bool dragging = draggedPatient != nullptr;
    for (const auto& [number, room] : rooms) {
        if (!room) continue;
        room->SetHighlighted(dragging && room->ContainsScreenPointWithPair(px, py));
        room->SetHovered(room->ContainsScreenPoint(px, py));
    }
}

void TMedvaleImpl::UpdateScores() {
    const float points = static_cast<float>(GetLevelPoints());
    std::shared_ptr<TGameBase> owner = screen.lock();
    // One of the two per frame: a jump past both reaches the expert score
    // in the next frame.
    const char* particles = nullptr;
    int messages = 0;
    int kind = 0;
    if (points >= GetGoalPoints() && !goalReached) {
        goalReached = true;
        particles = "PARTICLE_M_FIREWORKS";
        messages = 1;
        kind = kPointGoalReached;
        LogGameplay(" \tGoal Reached!");
    } else if (points >= GetExpertPoints() && !expertReached) {
        expertReached = true;
        particles = "PARTICLE_M_FIREWORKS2";
        messages = 2;
        kind = kPointExpertReached;
        LogGameplay(" \tExpert Reached!");
    } else {
        return;
    }
    if (owner) owner->PlaySound("SOUND_M_FIREWORKS");
    if (commands) {
        std::weak_ptr<TGameBase> weakScreen = owner;
        const std::string name = particles;
        commands->AddCommand(
            [weakScreen, name] {
                if (std::shared_ptr<TGameBase> levelScreen = weakScreen.lock())
                    levelScreen->SpawnParticles(name, kMessageX, kMessageY);
            },
            0.0f, 0.0f);
    }
    for (int i = 0; i < messages; ++i)
        if (std::shared_ptr<TPointEffect> effect = AddPointEffectFromClip(kMessageX, kMessageY, "LargePointEffect"))
            effect->AddKind(kind, PointEffectColor());
}

TMedvaleImpl::ShiftEndWait TMedvaleImpl::ShiftEndWaitsFor() const {
    // The schedule's patients still to come count until 3 s into overtime.
    if (!patients.empty() || (!patientSchedule.empty() && timeLeft >= kLastArrivalsWait)) return ShiftEndWait::Ward;
    if (NurseCarriesLaundry()) return ShiftEndWait::Laundry;
    return ShiftEndWait::Nothing;
}

bool TMedvaleImpl::EndHasCome() const { return shiftEnding || state == EMedvaleState::ShiftEnd; }

void TMedvaleImpl::CheckShiftEnd() {
    const bool over = IsEndless() ? health && health->GetHearts() <= 0 : ShiftEndWaitsFor() == ShiftEndWait::Nothing;
    if (!over || shiftEnding || !commands) return;
    shiftEnding = true;
    // The HUD was refreshed earlier in this frame: its Shop button goes now.
    UpdateShopButton();
    QueueShiftEnd(kShiftEndDelay);
}

void TMedvaleImpl::QueueShiftEnd(float delay) {
    std::weak_ptr<TMedvale> weak = GetSelf();
    commands->AddCommand(
        [weak] {
            if (auto level = std::dynamic_pointer_cast<TMedvaleImpl>(weak.lock())) level->EndShiftWhenUncovered();
        },
        0.0f, delay);
}

void TMedvaleImpl::EndShiftWhenUncovered() {
    // A dialog over the level (the pause menu) is answered first: the
    // results follow in the first frame after it has closed.
    if (!IsScreenEnabled() && commands) {
        QueueShiftEnd(0.0f);
        return;
    }
    SetState(EMedvaleState::ShiftEnd);
}

int TMedvaleImpl::DepthRank(const Lark::ClipBase* clip) const {
    // At the same height the people at work stand in front: the nurse, whose
    // cart shows what she carries, then the paramedics with their
    // wheelchairs; the intruder and the pets, who only stroll about, stand
    // behind everyone.
    auto holds = [clip](const auto& characters) {
        return std::any_of(characters.begin(), characters.end(),
                           [clip](const auto& character) { return character && character->GetClip().get() == clip; });
    };
    if (nurse && nurse->GetClip().get() == clip) return 3;
    if (holds(paramedics)) return 2;
    if (holds(intruders) || holds(pets)) return 0;
    return 1;
}

void TMedvaleImpl::SortCharactersByDepth() {
    std::shared_ptr<Lark::Scene> scene = LevelScene();
    Lark::ClipPtr root = scene ? scene->GetRoot() : nullptr;
    Lark::ClipPtr characters = root ? root->FindChild("Characters") : nullptr;
    if (!characters) return;
    std::vector<Lark::ClipPtr> clips = characters->GetChildren();
    std::stable_sort(clips.begin(), clips.end(), [this](const Lark::ClipPtr& a, const Lark::ClipPtr& b) {
        return a && b && CompareClipHeight(a, b);
    });
    // Taken off and added back in that order: later children are drawn on
    // top.
    for (const Lark::ClipPtr& clip : clips) {
        if (!clip || !characters->RemoveChild(clip)) continue;
        characters->AddChild(clip);
    }
}

bool TMedvaleImpl::CompareClipHeight(const Lark::ClipPtr& first, const Lark::ClipPtr& second) const {
    const float firstFeet = first->GetWorldPosition().y;
    const float secondFeet = second->GetWorldPosition().y;
    if (firstFeet != secondFeet) return firstFeet < secondFeet;
    return DepthRank(first.get()) < DepthRank(second.get());
}

void TMedvaleImpl::UpdatePointEffects(float dt) {
    std::vector<std::shared_ptr<TPointEffect>> ended;
    for (const std::shared_ptr<TPointEffect>& effect : pointEffects) {
        if (!effect) continue;
        effect->Update(dt);
        if (!effect->IsAlive()) ended.push_back(effect);
    }
    for (const std::shared_ptr<TPointEffect>& effect : ended) pointEffects.remove(effect);
}

// ------------------------------------------------------------ characters

void TMedvaleImpl::UpdateNurse(float dt) {
    if (nurse) nurse->Update(dt);
}

bool TMedvaleImpl::NurseCarriesLaundry() const {
    return nurse && (nurse->HasItem(ItemId::Laundry) || nurse->HasItem(ItemId::LaundryOut));
}

void TMedvaleImpl::RefuseForFullCart() {
    CancelAllActions();
    cartFullRefused = true;
    UpdateCartFullSign();
}

bool TMedvaleImpl::HoldsLaundry(const std::shared_ptr<TMedvaleRoom>& room) {
    const std::shared_ptr<TRequest> request = room ? room->GetCurrentRequest() : nullptr;
    const std::shared_ptr<TItem> item = request && !request->IsFinished() ? request->GetItem() : nullptr;
    return item && item->IsLaundry();
}

bool TMedvaleImpl::LaundryWaitsInRoom() const {
    return std::any_of(rooms.begin(), rooms.end(), [](const auto& entry) { return HoldsLaundry(entry.second); });
}

void TMedvaleImpl::UpdateCartFullSign() {
    const bool full = nurse && !nurse->HasFreeSlot();
    if (!full) cartFullRefused = false;
    // In overtime the shift waits for every room's laundry: a cart that
    // cannot take it says so without being asked.
    const bool stuck = !IsEndless() && timeLeft <= 0.0f && LaundryWaitsInRoom();
    const bool shown = full && (cartFullRefused || stuck);
    if (!cartFullSign) return;
    cartFullSign->SetVisible(shown);
    // The trash frees a place when the cart holds a fetched item; a cart of
    // laundry only is emptied at the washing machine.
    const bool trash = shown && nurse->HasCarriedItem();
    if (Lark::ClipPtr clip = cartFullSign->FindChild("Trash")) clip->SetVisible(trash);
    if (Lark::ClipPtr clip = cartFullSign->FindChild("Laundry")) clip->SetVisible(shown && !trash);
}

void TMedvaleImpl::UpdateShiftEndSign() {
    const bool shown = !IsEndless() && ShiftEndWaitsFor() == ShiftEndWait::Laundry;
    if (!shiftEndSign) return;
    shiftEndSign->SetVisible(shown);
    // One sign at the washing machine: the shift's end says more than the
    // full cart.
    if (!shown || !cartFullSign) return;
    if (Lark::ClipPtr clip = cartFullSign->FindChild("Laundry")) clip->SetVisible(false);
}

void TMedvaleImpl::ShowLaundryFirstSign(const std::shared_ptr<TMedvaleRoom>& room) {
    const Lark::ClipPtr place = room ? room->GetRequestPlace() : nullptr;
    const Lark::ClipPtr parent = place ? place->GetParent() : nullptr;
    if (!place) return;
    if (std::shared_ptr<TGameBase> owner = screen.lock()) {
        if (parent) owner->StartParticles(parent->GetFullName() + ".RequestParticle.NewLaundryParticle");
        owner->PlaySound("SOUND_M_CLEAR_ACTIONS");
    }
    ShowRoomSign(laundryFirstSign, room);
}

void TMedvaleImpl::ShowHeartSign(const std::shared_ptr<TMedvaleRoom>& room) {
    ShowRoomSign(heartSign, room);
}

void TMedvaleImpl::ShowRoomSign(RoomSign& sign, const std::shared_ptr<TMedvaleRoom>& room) {
    const Lark::ClipPtr place = room ? room->GetRequestPlace() : nullptr;
    if (!place || !sign.clip) return;
    const Lark::LarkVector2 at = place->GetWorldPosition();
    sign.clip->SetWorldPosition(at.x, at.y);
    sign.clip->SetVisible(true);
    sign.timeLeft = kRoomSignSeconds;
}

bool TMedvaleImpl::VisitWaitsForNurse(const std::shared_ptr<TMedvalePatient>& patient) {
    if (!patient || !patient->IsInExtraTime()) return false;
    const std::shared_ptr<TRequest>& request = patient->GetCurrentRequest();
    const std::shared_ptr<TItem> item = request ? request->GetItem() : nullptr;
    return item && item->GetItemId() == ItemId::Visitor;
}

void TMedvaleImpl::UpdateVisitOverSigns() {
    for (const auto& [room, sign] : visitOverSigns) {
        const std::shared_ptr<TCharacter> occupant = room->GetOccupant();
        const bool shown = VisitWaitsForNurse(occupant ? occupant->GetSelfAsPatient() : nullptr);
        if (sign->IsVisible() != shown) sign->SetVisible(shown);
    }
}

void TMedvaleImpl::UpdateRoomSigns(float dt) {
    for (RoomSign* sign : {&laundryFirstSign, &heartSign}) {
        if (sign->timeLeft <= 0.0f) continue;
        sign->timeLeft -= dt;
        if (sign->timeLeft <= 0.0f && sign->clip) sign->clip->SetVisible(false);
    }
}

// The front action starts once the nurse stands idle and no action is
// under way; a cancelled one is dropped instead. One step per frame.
void TMedvaleImpl::StartNextPlayerAction() {
    if (!nurse || nurse->IsWalking() || playerActions.empty() || actionInProgress) return;
    if (nurse->GetAnimationState() != kAnimIdle) return;
    PlayerAction& front = playerActions.front();
    // A tutorial step that asks to cancel the task keeps her waiting.
    if (!front.cancelled && tutorial && tutorial->GetCurrentStepName().starts_with(kCancelStepPrefix)) return;
    if (!front.cancelled) {
        // A copy: an arrival on the spot finishes the action, and with it
        // its own start, before the start returns.
        const std::function<void()> start = front.start;
        if (start) start();
        return;
    }
    FinishFrontAction({});
}

void TMedvaleImpl::UpdateStaffAndPatients(float dt) {
    UpdateParamedicsAndDoctors(dt);
    for (const auto& reception : receptions)
        if (reception) reception->Update(dt);
    UpdateVisitors(dt);
    UpdateWanderers(dt);
    for (const auto& elevator : elevators)
        if (elevator) elevator->Update(dt);
    for (const auto& [number, room] : rooms)
        if (room) room->Update(dt);
    // Patients that have gone (cured or unhealed) leave the scene after
    // every patient has had its update.
    std::vector<std::shared_ptr<TMedvalePatient>> departed;
    for (const auto& patient : patients) {
        if (!patient) continue;
        patient->Update(dt);
        const int state = patient->GetState();
        if (patient->HasLeft() && (state == kPatientCured || state == kPatientLeaving)) departed.push_back(patient);
    }
    for (const auto& patient : departed) {
        if (Lark::ClipPtr clip = patient->GetClip())
            if (Lark::ClipPtr parent = clip->GetParent()) parent->RemoveChild(clip);
        patients.erase(std::remove(patients.begin(), patients.end(), patient), patients.end());
    }
}
