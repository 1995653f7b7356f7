// The end of a shift: the summary dialog with the shift's results, the
// banking of points and hearts into the player's profile, the career's
// progress (stages completed and opened, the expert streak), and the way on
// from the panel's Continue.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "framework/app/System.h"
#include "framework/audio/MusicInterface.h"
#include "framework/particles/ParticleManager.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "framework/widgets/ButtonEx.h"
#include "game/app/ClipHelpers.h"
#include "game/app/ConfigRows.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/level/GameBase.h"
#include "game/level/MedvaleImpl.h"
#include "game/menus/Button.h"
#include "game/menus/MenuBase.h"
#include "game/menus/MenuCutscene.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuQuestionDialogs.h"

namespace {

// The career's stages: index = level x 10 + stage, 0 to 49.
constexpr int kStagesPerLevel = 10;
constexpr int kLastStageIndex = 49;
// Hearts that open the clinic before its first visit.
constexpr int kFirstClinicHearts = 10;
// A shift counts for the expert streak when the level's banked points reach
// this share of the expert goal; the offer comes after more than 3 such
// shifts in a row.
constexpr double kExpertStreakShare = 1.2;
constexpr int kExpertStreakOffer = 3;

void ShowClip(const Lark::ClipPtr& root, const char* path, bool visible) {
    if (!root) return;
    if (Lark::ClipPtr clip = root->FindChild(path)) clip->SetVisible(visible);
}

// Gives the button's widget that action on the left press.
void OnPress(const std::shared_ptr<TMenuBase>& dialog, const char* name, const std::weak_ptr<TMedvale>& level,
             void (TMedvale::*action)()) {
    std::shared_ptr<TButton> button = dialog->GetButton(name);
    if (!button || !button->GetWidget()) return;
    button->GetWidget()->SetOnPress([level, action] {
        if (std::shared_ptr<TMedvale> alive = level.lock()) ((*alive).*action)();
    });
}

}  // namespace

void TMedvaleImpl::ShowShiftEndPanel() {
    std::shared_ptr<TApplication> app = Application();
    std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr;
    if (!menus) return;
    // Asked again once the dialog is loaded, the open dialog stays.
    menus->ShowDialog(ID_SUMMARY);
    std::shared_ptr<TMenuBase> dialog = menus->GetTopMenu();
    if (!dialog) return;
    if (!dialog->IsLoaded()) {
        std::weak_ptr<TMedvale> weak = GetSelf();
        dialog->SetOnLoaded([weak] {
            if (std::shared_ptr<TMedvale> level = weak.lock()) level->ShowShiftEndPanel();
        });
        return;
    }
    if (std::shared_ptr<Lark::MusicInterface> music = Lark::GetMusicInterface()) music->StopPlaylistTrack(false);

    const int level = app->GetCurrentLevel();
    const int stage = app->GetCurrentStage();
    const bool endless = app->IsEndlessMode();
    const int stageKey = endless ? level : level * kStagesPerLevel + stage;

    const int points = GetLevelPoints();
    const int goal = static_cast<int>(GetGoalPoints());
    const int expertGoal = static_cast<int>(GetExpertPoints());
    const bool won = !endless && points >= goal;
    const bool expert = !endless && points >= expertGoal;
    const bool hasNextStage = !endless && stageKey < kLastStageIndex;
    shiftWon = won;

    std::shared_ptr<Lark::Scene> panel = dialog->GetScene();
    Lark::ClipPtr root = panel ? panel->GetRoot() : nullptr;
    // Particles of the panel run and draw with the level's.
    std::shared_ptr<Lark::Scene> levelScene = LevelScene();
    if (panel && levelScene) panel->SetParticleManager(levelScene->GetParticleManager());
    if (expert && panel) PlayVictoryFireworks(panel);

    std::shared_ptr<TGameProfile> player = profile.lock();
    if (!player) player = app->GetCurrentGameProfile();
    // A lost career shift keeps neither its points nor its hearts.
    if (won || endless) {
        BankNursePoints();
        if (player) {
            const std::int64_t hearts = std::int64_t{player->GetSpecialPointCount()} + heartsEarned;
            player->SetSpecialPointCount(ClampToStoredInt(hearts));
        }
    }
    if (won && player) {
        player->SetStageComplete(level, stage, true);
        if (hasNextStage) {
            if (stage < kStagesPerLevel - 1) {
                // Only the newest open stage of the level opens the next.
                const int open = player->GetLevelStage(level);
                if (open == stage) player->SetLevelStage(level, std::max(open, stage + 1));
            } else {
                player->SetLevel(std::max(player->GetLevel(), level + 1));
            }
        }
        if (expert) player->SetStageExpert(level, stage, true);
        if (expert && static_cast<double>(bankedPoints) >= kExpertStreakShare * static_cast<double>(expertGoal)) {
            const int streak = player->GetExpertInRow() + 1;
            player->SetExpertInRow(streak);
            offerExpertMode = streak > kExpertStreakOffer && !player->IsExpertInRowAsked();
        } else {
            player->SetExpertInRow(0);
        }
    }
    // What the shift earned is on disk before its results show: a kill or a
    // power loss while the panel stands keeps it.
    if (won || endless) {
        if (std::shared_ptr<TProfileManager> profiles = app->GetProfileManager()) profiles->SaveCurrentProfile();
    }

    SetChildTextWithShadows(panel, "Panel.LevelStageText", StageTitle());

    ShowClip(root, "Panel.WinImage", won);
    ShowClip(root, "Panel.FailImage", !won);
    ShowClip(root, "Panel.WinButtons", won);
    ShowClip(root, "Panel.FailButtons", !won);
    if (std::shared_ptr<TLevelConfig> row = StageConfig())
        SetChildTextKeyWithShadows(panel, "Panel.GoalReachedText", won ? row->winText : row->loseText);
    ShowClip(root, "Panel.GoalReachedText", !expert);
    ShowClip(root, "Panel.ExpertReachedText", expert);

    const std::pair<const char*, int> stats[] = {
        {"Panel.Stats.PatientsHealed.Value", healedCount},
        {"Panel.Stats.PatientsMoved.Value", lostCount},
        {"Panel.Stats.SpecialPointsCollected.Value", heartsEarned},
        {"Panel.Stats.BestCombo.Value", bestCombo},
        {"Panel.Stats.Score.Value", GetLevelPoints()},
        {"Panel.Stats.Goal.Value", goal},
        {"Panel.Stats.ExpertGoal.Value", expertGoal},
    };
    for (const auto& [path, value] : stats) SetChildTextWithShadowsNarrow(panel, path, std::to_string(value));
    ShowClip(root, "Panel.Stats.Goal", !endless);
    ShowClip(root, "Panel.Stats.ExpertGoal", !endless);
    heartsEarned = 0;

    std::weak_ptr<TMedvale> weak = GetSelf();
    OnPress(dialog, "ContinueButton", weak, &TMedvale::OnShiftEndContinue);
    OnPress(dialog, "Continue2Button", weak, &TMedvale::OnShiftEndContinue);
    OnPress(dialog, "RetryButton", weak, &TMedvale::MarkForRetry);
    OnPress(dialog, "Retry2Button", weak, &TMedvale::MarkForRetry);
}

void TMedvaleImpl::OnShiftEndContinue() {
    // The screens that follow may let the level go.
    std::shared_ptr<TMedvale> keep = GetSelf();
    std::shared_ptr<Lark::Scene> levelScene = LevelScene();
    if (levelScene && levelScene->GetParticleManager()) levelScene->GetParticleManager()->KillAll();
    std::shared_ptr<TApplication> app = Application();
    std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr;
    if (!menus) return;

    // A lost career shift and an endless shift lead back to level
    // selection; the stage stays as it is.
    if (!shiftWon || app->IsEndlessMode()) {
        menus->ShowMenu(ID_SELECT_LEVEL);
        return;
    }

    if (!app->IsExpertMode() && offerExpertMode) {
        menus->ShowDialog(ID_BACK);
        menus->ShowDialog(ID_TRY_EXPERT_MODE_DIALOG);
        if (auto offer = menus->GetTopMenuAs<TMenuTryExpertModeDialog>()) {
            std::weak_ptr<TMedvale> weak = GetSelf();
            offer->SetOnClose([weak] {
                if (std::shared_ptr<TMedvale> level = weak.lock()) level->OnShiftEndContinue();
            });
        }
        offerExpertMode = false;
        return;
    }

    const int finished = app->GetCurrentLevel() * kStagesPerLevel + app->GetCurrentStage();
    int next = finished + 1;
    if (std::shared_ptr<TGameProfile> player = app->GetCurrentGameProfile()) {
        const int threshold =
            player->IsSpecialStageVisited() ? player->GetSpecialStageMinimumPoints() : kFirstClinicHearts;
        if (player->GetSpecialPointCount() >= threshold) app->SetCurrentGameId(TApplication::kClinicGameId);
    }
    if (next > kLastStageIndex) {
        next = kLastStageIndex;
        if (app->GetCurrentGameId() != TApplication::kClinicGameId) app->SetCurrentGameId(ID_MAIN);
        app->SetGameStarted(false);
    }
    // The closing cutscene belongs to the stage just finished.
    const std::string cutscene = app->GetPostCutsceneFile();
    app->SetCurrentLevel(next / kStagesPerLevel);
    app->SetCurrentStage(next % kStagesPerLevel);
    if (!cutscene.empty()) {
        menus->ShowMenu(ID_CUTSCENE);
        if (auto screen = menus->GetTopMenuAs<TMenuCutscene>()) screen->SetCutscene(cutscene, 2, finished);
        return;
    }
    menus->ShowMenu(ID_NEXT);
}
