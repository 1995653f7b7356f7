/*
 * Brings a level into being, tears it down, and holds its lookups and clip moves. Create makes the
 * object and passes it to Start, which ties it to its screen and to itself before Load; a missing
 * part or a standard exception ends in an empty pointer. The shop and the shift's end are asked
 * for through the command queue, so the state changes at a later command update and not inside the
 * caller. Clip moves with a duration run from the same queue. The destructor leaves the current
 * state first and clears the members last.
 */
#include "game/level/MedvaleImpl.h"

#include <exception>

#include "framework/app/OSServices.h"
#include "framework/data/DataProblems.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Command.h"
#include "framework/scene/Graph.h"
#include "game/app/TApplication.h"
#include "game/level/GameBase.h"
#include "game/menus/Button.h"
#include "game/menus/MenuManager.h"
#include "game/world/Department.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Request.h"

// ------------------------------------------------------------ clip mover

void TMedvaleImpl::TClipMove::Setup(const std::shared_ptr<Lark::ClipBase>& movedClip,
                                    const Lark::LarkVector2& targetPosition, float moveDuration) {
    clip = movedClip;
    target = targetPosition;
    duration = moveDuration;
    delta = Lark::LarkVector2();
    if (clip) {
        const Lark::LarkVector2 from = clip->GetWorldPosition();
        delta = Lark::LarkVector2(target.x - from.x, target.y - from.y);
    }
}

void TMedvaleImpl::TClipMove::Update(float dt) {
    if (!clip) return;
    if (duration <= 0.0f) {
        // No time to move in: the clip is on its target at once.
        clip->SetWorldPosition(target.x, target.y);
        return;
    }
    // With 0.02 s of a 0.5 s move the share is 0.04, so a way of 300 advances by 12. No time is
    // counted here: the clip arrives when the steps' times add up to the duration, and it stops
    // when the command stops calling.
    const float share = dt / duration;
    clip->Move(Lark::LarkVector2(delta.x * share, delta.y * share));
}

// ------------------------------------------------------------ life

TMedvaleImpl::TMedvaleImpl() { Reset(); }

namespace {

// Builds the same path as TMedvaleGame::LevelFilePath, for the reports; the two have to change
// together.
std::string LevelFileOf(const std::shared_ptr<TGameBase>& screen) {
    return screen ? "properties\\level\\" + screen->GetModeName() + ".xml" : std::string();
}

}  // namespace

std::shared_ptr<IGame> TMedvaleImpl::Create(const std::shared_ptr<TGameBase>& owner) {
    std::shared_ptr<TMedvaleImpl> level;
    try {
        // The constructor is protected, so std::make_shared could not call it.
        level = std::shared_ptr<TMedvaleImpl>(new TMedvaleImpl());
    } catch (const std::exception& error) {
        Lark::ReportDataProblem("level \"%s\" cannot be created: %s", LevelFileOf(owner).c_str(), error.what());
        return {};
    }
    return Start(level, owner);
}

std::shared_ptr<IGame> TMedvaleImpl::Start(const std::shared_ptr<TMedvaleImpl>& level,
                                           const std::shared_ptr<TGameBase>& owner) {
    if (!level) return {};
    try {
        // Load builds from the screen's scene, and queued commands take their weak pointer from
        // GetSelf, so both have to be set first.
        level->SetScreen(owner);
        level->SetSelf(level);
        if (!level->Load()) {
            if (level->abandoned) return {};
            Lark::ReportDataProblem("level \"%s\" cannot be created: %s is missing", LevelFileOf(owner).c_str(),
                                    level->missingPart.empty() ? "a part it needs" : level->missingPart.c_str());
            return {};
        }
    } catch (const std::exception& error) {
        Lark::ReportDataProblem("level \"%s\" cannot be created: %s", LevelFileOf(owner).c_str(), error.what());
        return {};
    }
    return level;
}

TMedvaleImpl::~TMedvaleImpl() {
    Lark::TrackEvent("LEVEL", "");
    // The state is left while the level's parts still exist, and the buttons go before Reset
    // empties the maps that list them. Inside a destructor this call reaches TMedvaleImpl's own
    // SetState, not a derived level's.
    SetState(EMedvaleState::None);
    if (std::shared_ptr<TGameBase> owner = screen.lock()) {
        for (const auto& [name, button] : targetButtons) owner->RemoveButton(button);
        // The rooms' targets carry their stand nodes' names.
        for (const auto& [number, room] : rooms)
            if (std::shared_ptr<Lark::TGraphNode> stand = room ? room->GetDefNode() : nullptr)
                owner->RemoveButtonByName(stand->id);
    }
    targetButtons.clear();
    playerActions.clear();
    config.reset();
    Reset();
}

void TMedvaleImpl::Reset() {
    // The state is set directly, so no leaving action runs. Dropping the command manager drops
    // this level's hold on whatever is queued; QueueState and MoveClip make a new one when they
    // need it, while the effects do nothing without one.
    state = EMedvaleState::None;
    config.reset();
    commands.reset();
    helicopter.reset();
    ambulance.reset();
    tutorial.reset();
    airConditioner.reset();
    nurse.reset();
    timeLeft = 0.0f;
    timeElapsed = 0.0f;
    heartsEarned = 0;
    bestCombo = 0;
    targetButtons.clear();
    playerActions.clear();
    rooms.clear();
    elevators.clear();
    paramedics.clear();
    patients.clear();
    visitors.clear();
    doctors.clear();
    intruders.clear();
    pets.clear();
    departments.clear();
    receptions.clear();
    paramedicJobs.clear();
    doctorJobs.clear();
}

// ------------------------------------------------------------ game mode

std::shared_ptr<TElevator> TMedvaleImpl::GetElevator(int index) {
    if (index < 0 || static_cast<size_t>(index) >= elevators.size()) return {};
    return elevators[static_cast<size_t>(index)];
}

void TMedvaleImpl::RegisterRequest(const std::string& key, std::shared_ptr<TRequest> request) {
    requests[key] = std::move(request);
}

std::shared_ptr<TRequest> TMedvaleImpl::FindRequest(const std::string& key) const {
    // find is used rather than [], so asking for an unknown key adds no empty entry.
    auto found = requests.find(key);
    return found == requests.end() ? nullptr : found->second;
}

void TMedvaleImpl::OnFocusLost() {
    std::shared_ptr<TGameBase> owner = screen.lock();
    std::shared_ptr<TApplication> application = owner ? owner->GetApplication() : nullptr;
    std::shared_ptr<TMenuManager> menus = application ? application->GetMenuManager() : nullptr;
    if (!menus) return;
    const int base = menus->GetBaseMenuId();
    // During play the pause dialog opens only when the level itself is the base menu. In the
    // upgrade state the base may be the shop or the level. In the other states losing the focus
    // opens nothing.
    const bool pause = (state == EMedvaleState::Playing && base == TApplication::kMedvaleGameId) ||
                       (state == EMedvaleState::UpgradeDialog &&
                        (base == ID_UPGRADE_DIALOG || base == TApplication::kMedvaleGameId));
    if (pause) menus->ShowDialog(ID_IN_GAME);
}

void TMedvaleImpl::QueueState(EMedvaleState::TYPE newState) {
    if (!commands) commands = std::make_shared<Lark::TCommandManager>();
    // The command is held by the level's own manager, so a shared pointer here would keep the
    // level alive through its own queue.
    std::weak_ptr<TMedvale> weak = GetSelf();
    commands->AddCommand(
        [weak, newState]() {
            if (std::shared_ptr<TMedvale> level = weak.lock()) level->SetState(newState);
        },
        0.0f, 0.0f);
}

void TMedvaleImpl::OpenUpgradeShop() { QueueState(EMedvaleState::UpgradeDialog); }

void TMedvaleImpl::EndShift() { QueueState(EMedvaleState::ShiftEnd); }

// ------------------------------------------------------------ level

void TMedvaleImpl::MarkForRetry() {
    std::shared_ptr<TGameBase> owner = screen.lock();
    std::shared_ptr<TApplication> application = owner ? owner->GetApplication() : nullptr;
    if (!application) return;
    // These two calls only set values on the application; the level goes on running, and nothing
    // is restarted here.
    application->SetCutsceneShown(true);
    application->SetCurrentGameId(TApplication::kMedvaleGameId);
}

void TMedvaleImpl::OnRetryButton(const std::shared_ptr<TButton>& button) {
    // The screen passes on its button clicks unfiltered, so the name decides here.
    if (button && button->GetName() == "RetryButton") MarkForRetry();
}

std::shared_ptr<TMedvaleRoom> TMedvaleImpl::FindRoom(int roomNumber) {
    auto found = rooms.find(roomNumber);
    return found == rooms.end() ? nullptr : found->second;
}

std::shared_ptr<TMedvaleDoctor> TMedvaleImpl::GetDoctor(int index) {
    if (index < 0 || static_cast<size_t>(index) >= doctors.size()) return {};
    return doctors[static_cast<size_t>(index)];
}

void TMedvaleImpl::MoveClip(std::shared_ptr<Lark::ClipBase> clip, float fromX, float fromY, float toX, float toY,
                            float duration) {
    if (!clip) return;
    // The clip has to stand on its start before Setup, which measures the way from the clip's
    // current world position.
    clip->SetWorldPosition(fromX, fromY);
    auto move = std::make_shared<TClipMove>();
    move->Setup(clip, Lark::LarkVector2(toX, toY), duration);
    if (duration <= 0.0f) {
        move->Update(0.0f);
        return;
    }
    if (!commands) commands = std::make_shared<Lark::TCommandManager>();
    // The command's copy of move keeps the mover and its clip alive while it is held. An earlier
    // move of the same clip is not ended here; as the steps are relative, two running at once
    // would add up.
    commands->AddUpdateCommand([move](float dt) { move->Update(dt); }, duration, 0.0f);
}

void TMedvaleImpl::OnDepartmentActivated(const std::shared_ptr<TMedvaleDepartment>& department) {
    if (department) department->PlayComboParticles();
}
