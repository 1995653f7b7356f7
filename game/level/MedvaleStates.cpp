// The level's states: the change of state with its leaving and entering
// actions, the per-frame update, and the level's load.

#include "framework/scene/Command.h"
#include "game/app/TApplication.h"
#include "game/level/GameBase.h"
#include "game/level/MedvaleImpl.h"

bool TMedvaleImpl::Load() {
    Reset();
    commands = std::make_shared<Lark::TCommandManager>();
    std::shared_ptr<TGameBase> owner = screen.lock();
    if (std::shared_ptr<TApplication> application = owner ? owner->GetApplication() : nullptr)
        application->SetCurrentGame(GetSelf());
    return true;
}

void TMedvaleImpl::SetState(EMedvaleState::TYPE newState) {
    if (state == EMedvaleState::UpgradeDialog) LeaveUpgradeDialog();
    state = newState;
    switch (newState) {
        case EMedvaleState::Briefing: EnterBriefing(); break;
        case EMedvaleState::Playing: EnterPlaying(newState); break;
        case EMedvaleState::ShiftEnd: EnterShiftEnd(); break;
        case EMedvaleState::UpgradeDialog: EnterUpgradeDialog(); break;
        case EMedvaleState::None:
        case EMedvaleState::Paused: break;
    }
}

void TMedvaleImpl::Update(float dt) {
    if (commands) commands->Update(dt);
    // The state is read again before each test: a state entered during this
    // update whose number is higher is updated in the same frame.
    if (state == EMedvaleState::Briefing) UpdateBriefing(dt);
    if (state == EMedvaleState::Playing) UpdatePlaying(dt);
    if (state == EMedvaleState::Paused) UpdatePaused(dt);
    if (state == EMedvaleState::ShiftEnd) UpdateShiftEnd(dt);
    if (state == EMedvaleState::UpgradeDialog) UpdateUpgradeDialog(dt);
}

void TMedvaleImpl::EnterBriefing() {}
void TMedvaleImpl::EnterPlaying(EMedvaleState::TYPE /*entered*/) {}
void TMedvaleImpl::EnterShiftEnd() {}
void TMedvaleImpl::EnterUpgradeDialog() {}
void TMedvaleImpl::LeaveUpgradeDialog() {}
void TMedvaleImpl::UpdateBriefing(float /*dt*/) {}
void TMedvaleImpl::UpdatePlaying(float /*dt*/) {}
void TMedvaleImpl::UpdatePaused(float /*dt*/) {}
void TMedvaleImpl::UpdateShiftEnd(float /*dt*/) {}
void TMedvaleImpl::UpdateUpgradeDialog(float /*dt*/) {}
