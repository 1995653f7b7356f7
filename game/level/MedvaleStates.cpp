// The level's states: the change of state with its leaving and entering
// actions, the per-frame update, the briefing panel, the HUD counters, and
// the level's load.

#include "game/level/MedvaleStates.h"

#include <array>
#include <cstdio>
#include <string>

#include "framework/app/OSServices.h"
#include "framework/audio/MusicInterface.h"
#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "framework/data/DataProblems.h"
#include "framework/data/StringUtils.h"
#include "framework/scene/Graph.h"
#include "framework/scene/SceneVar.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Command.h"
#include "framework/scene/Scene.h"
#include "game/app/ClipHelpers.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/app/GameplayLog.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/Tutorial.h"
#include "game/app/UpgradeConfig.h"
#include "game/characters/Ambulance.h"
#include "game/characters/Helicopter.h"
#include "game/characters/Nurse.h"
#include "game/level/GameBase.h"
#include "game/level/MedvaleHud.h"
#include "game/level/MedvaleImpl.h"
#include "game/world/Department.h"
#include "game/menus/Button.h"
#include "game/menus/MenuManager.h"
#include "game/world/AirConditioner.h"
#include "game/world/BuildingHelpers.h"
#include "game/world/Elevator.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Patience.h"
#include "game/world/Reception.h"
#include "game/world/SurgeryRoom.h"

namespace {

// Runs a level from its load through briefing, play, pause, shop and shift end. Load builds the
// level's parts from the stage's rows and the scene, then enters Briefing; from there Update
// drives the current state and SetState carries out each change. Briefing, shift end and shop
// share one countdown, which their entering actions restart and WaitIsOver runs down. Panels are
// opened through the command queue or the menu manager, and a waiting state moves on when the
// level's screen is enabled again. The HUD and shop button are worked out afresh from points,
// hearts and time at each refresh.
constexpr int kCountdownStart = 5;
// One counter is enough because one state is current at a time. Each of the three waiting states
// sets it back to 5 on entry, so what the last state left does not shorten the next wait.
int g_stateCountdown = kCountdownStart;

// The text is cut at 63 characters. The longest pattern used here, the briefing picture's path,
// comes to 41 with two-digit numbers. A pattern with a single number leaves b unread, which
// snprintf allows.
std::string Numbered(const char* pattern, int a, int b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

}  // namespace

int& LevelStateCountdown() { return g_stateCountdown; }

void ResetLevelStateCountdown() { g_stateCountdown = kCountdownStart; }

// ------------------------------------------------------------ helpers

std::shared_ptr<TApplication> TMedvaleImpl::Application() const {
    // The level holds its screen weakly. Once the screen is gone the helpers here give null or
    // false, so callers must test what they get.
    std::shared_ptr<TGameBase> owner = screen.lock();
    return owner ? owner->GetApplication() : nullptr;
}

std::shared_ptr<Lark::Scene> TMedvaleImpl::LevelScene() const {
    std::shared_ptr<TGameBase> owner = screen.lock();
    return owner ? owner->GetScene() : nullptr;
}

bool TMedvaleImpl::IsScreenEnabled() const {
    std::shared_ptr<TGameBase> owner = screen.lock();
    // A screen that is gone counts as not enabled, so a waiting state stays where it is instead of
    // moving on without one.
    return owner && !owner->IsDisabled();
}

bool TMedvaleImpl::IsEndless() const {
    std::shared_ptr<TApplication> app = Application();
    return app && app->IsEndlessMode();
}

std::shared_ptr<TLevelConfig> TMedvaleImpl::StageConfig() const {
    return config ? config->GetCurrentLevelConfig() : nullptr;
}

// A waiting state's update: true once the countdown is over and the level
// screen is enabled; else the countdown runs and the HUD is refreshed.
bool TMedvaleImpl::WaitIsOver() {
    // From 5 the counter goes down to -1 in six calls, all answering false; the seventh is the
    // first that can answer true. The countdown leaves a newly entered state some frames to get
    // its panel up before an enabled screen is taken to mean that the wait is over. The counter
    // then rests at -1, so from there the screen alone decides.
    int& countdown = LevelStateCountdown();
    if (countdown >= 0) {
        --countdown;
    } else if (IsScreenEnabled()) {
        return true;
    }
    UpdateHud();
    return false;
}

// ------------------------------------------------------------ states

void TMedvaleImpl::SetState(EMedvaleState::TYPE newState) {
    // Once the shift's end has come no shop opens: the results follow.
    if (newState == EMedvaleState::UpgradeDialog && EndHasCome()) return;
    // Runs while the state is still UpgradeDialog, before the new state's entering action, so
    // upgrades are applied and the HUD is back when play goes on. The refusal above comes first: a
    // refused change leaves the old state untouched, with no leaving action.
    if (state == EMedvaleState::UpgradeDialog) LeaveUpgradeDialog();
    // Set before the entering action, so whatever that action calls already sees the new state.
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
    // Commands run ahead of the states. A panel queued by an entering action opens from here, not
    // from inside SetState.
    if (commands) commands->Update(dt);
    // The state is read again before each test: a state entered during this
    // update whose number is higher is updated in the same frame.
    if (state == EMedvaleState::Briefing) UpdateBriefing(dt);
    if (state == EMedvaleState::Playing) UpdatePlaying(dt);
    if (state == EMedvaleState::Paused) UpdatePaused(dt);
    if (state == EMedvaleState::ShiftEnd) UpdateShiftEnd(dt);
    // Tested last: a briefing that leads to the shop takes the shop's first countdown step in this
    // same frame, while a shop that closes enters Playing too late for this frame, and its first
    // update comes with the next.
    if (state == EMedvaleState::UpgradeDialog) UpdateUpgradeDialog(dt);
}

void TMedvaleImpl::EnterBriefing() {
    LevelStateCountdown() = kCountdownStart;
    std::shared_ptr<TApplication> app = Application();
    LogGameplay(" START Level: %d, Stage: %d", app ? app->GetCurrentLevel() : 0, app ? app->GetCurrentStage() : 0);
    if (!commands) return;
    // The level owns the command queue, so a command holding the level strongly would keep both
    // alive. The weak pointer lets the level go, and the command then does nothing.
    std::weak_ptr<TMedvale> weak = GetSelf();
    commands->AddCommand(
        [weak] {
            if (std::shared_ptr<TMedvale> level = weak.lock()) level->ShowBriefingPanel();
        },
        0.0f, 0.0f);
}

void TMedvaleImpl::UpdateBriefing(float /*dt*/) {
    // With an upgrade within reach the shop opens before play starts; otherwise the shift begins
    // directly.
    if (WaitIsOver()) SetState(CanBuyUpgrade() ? EMedvaleState::UpgradeDialog : EMedvaleState::Playing);
}

void TMedvaleImpl::UpdatePaused(float /*dt*/) {
    // Pause has no countdown: the first update that finds the screen enabled resumes play.
    if (!IsScreenEnabled()) return;
    SetState(EMedvaleState::Playing);
    Lark::TrackEvent("PAUSE", "enable=0");
}

void TMedvaleImpl::EnterShiftEnd() {
    const int points = GetLevelPoints();
    // The cast drops the fraction, so a goal of 1500.7 is met by 1500 points. Points equal to the
    // goal count as success, as the test below is for fewer.
    const int goal = static_cast<int>(GetGoalPoints());
    if (std::shared_ptr<TGameBase> owner = screen.lock())
        owner->PlaySound(points < goal ? "SOUND_M_SHIFT_END_FAIL" : "SOUND_M_SHIFT_END");
    LevelStateCountdown() = kCountdownStart;
    std::shared_ptr<TApplication> app = Application();
    LogGameplay(" \tPatients lost: %d, Points earned: %d, Hearts earned: %d", lostCount, points, heartsEarned);
    LogGameplay(" END STAGE Level: %d, Stage: %d", app ? app->GetCurrentLevel() : 0,
                app ? app->GetCurrentStage() : 0);
    if (commands) {
        std::weak_ptr<TMedvale> weak = GetSelf();
        commands->AddCommand(
            [weak] {
                if (std::shared_ptr<TMedvale> level = weak.lock()) level->ShowShiftEndPanel();
            },
            0.0f, 0.0f);
    }
    // Stops the level's clips while the results are up. The queued panel still opens, because
    // Update runs the commands apart from the clip tree.
    if (std::shared_ptr<Lark::Scene> levelScene = LevelScene()) PauseClipTree(levelScene->GetRoot());
}

void TMedvaleImpl::UpdateShiftEnd(float /*dt*/) {
    if (!WaitIsOver()) return;
    std::shared_ptr<TApplication> app = Application();
    if (std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr) menus->ShowMenu(ID_MAIN);
}

void TMedvaleImpl::EnterUpgradeDialog() {
    LevelStateCountdown() = kCountdownStart;
    // Holds just the buttons hidden by this entry. A button already invisible, such as the shop
    // button in a career level, is not put in and so is not shown by mistake when the shop closes.
    hiddenButtons.clear();
    std::shared_ptr<TGameBase> owner = screen.lock();
    // The endless HUD's Shop button goes too: the shop's panel does not
    // cover all of it.
    for (const char* name : {"RetryButton", "PauseButton", "ShopButton"}) {
        std::shared_ptr<TButton> button = owner ? owner->GetButton(name) : nullptr;
        if (!button || !button->IsVisible()) continue;
        button->SetVisible(false);
        hiddenButtons.push_back(button);
    }
    std::shared_ptr<Lark::Scene> levelScene = LevelScene();
    Lark::ClipPtr hud = levelScene && levelScene->GetRoot() ? levelScene->GetRoot()->FindChild("HUD") : nullptr;
    if (hud) hud->SetVisible(false);
    // The shop opens over the shift as it stands: the nurse keeps her place,
    // her walk and her queue, and goes on with them when it closes.
    BankNursePoints();
    std::shared_ptr<TApplication> app = Application();
    if (std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr)
        menus->ShowDialog(ID_UPGRADE_DIALOG);
}

// Moves the nurse's points to the profile, where the shop's money is kept. With 120 held and 300
// on the profile, the profile goes to 420 and bankedPoints grows by 120. The held amount is read
// once, so the same number is added in both places and taken from the nurse.
void TMedvaleImpl::BankNursePoints() {
    const int held = GetNursePoints();
    bankedPoints = SumOfCounts(std::array{bankedPoints, held});
    if (std::shared_ptr<TGameProfile> player = profile.lock())
        player->SetPointCount(SumOfCounts(std::array{player->GetPointCount(), held}));
    TakeNursePoints(held);
}

void TMedvaleImpl::UpdateUpgradeDialog(float /*dt*/) {
    if (WaitIsOver()) SetState(EMedvaleState::Playing);
}

void TMedvaleImpl::LeaveUpgradeDialog() {
    // Each upgrade row is applied again, not just those bought in this visit, so ApplyUpgrades
    // must stand being repeated on the same level. Load applies them a first time.
    if (config) {
        std::shared_ptr<IGame> self = GetSelf();
        for (const auto& [key, row] : config->GetUpgradeConfigs())
            if (row) row->ApplyUpgrades(self);
    }
    for (const std::shared_ptr<TButton>& button : hiddenButtons)
        if (button) button->SetVisible(true);
    hiddenButtons.clear();
    std::shared_ptr<Lark::Scene> levelScene = LevelScene();
    Lark::ClipPtr hud = levelScene && levelScene->GetRoot() ? levelScene->GetRoot()->FindChild("HUD") : nullptr;
    if (hud) hud->SetVisible(true);
}

// The playing state lives with the playing frame (MedvalePlaying.cpp).

// ------------------------------------------------------------ lookups

std::shared_ptr<Lark::TGraphNode> TMedvaleImpl::FindGraphNodeById(const std::string& id) {
    std::shared_ptr<Lark::Scene> levelScene = LevelScene();
    // The scene's first graph is the one searched; a node in a further graph is not found. Where
    // two nodes share an id, the earlier one is returned.
    if (!levelScene || levelScene->GetGraphs().empty()) return {};
    for (const auto& node : levelScene->GetGraphs().front().GetNodes())
        if (node && node->id == id) return node;
    return {};
}

std::shared_ptr<Lark::TGraphNode> TMedvaleImpl::FindGraphNodeByName(const std::string& name) {
    std::shared_ptr<Lark::Scene> levelScene = LevelScene();
    if (!levelScene || levelScene->GetGraphs().empty()) return {};
    for (const auto& node : levelScene->GetGraphs().front().GetNodes())
        if (node && node->name == name) return node;
    return {};
}

// ------------------------------------------------------------ stage values

float TMedvaleImpl::GetShiftTime() const {
    std::shared_ptr<TLevelConfig> row = StageConfig();
    // Without a stage row the shift has no length and the goals below are 0. Load stops before
    // using these values if the row is missing.
    return row ? row->time : 0.0f;
}

float TMedvaleImpl::GetGoalPoints() const {
    std::shared_ptr<TLevelConfig> row = StageConfig();
    std::shared_ptr<TApplication> app = Application();
    return row ? row->GetGoalPoints(app && app->IsExpertMode()) : 0.0f;
}

float TMedvaleImpl::GetExpertPoints() const {
    std::shared_ptr<TLevelConfig> row = StageConfig();
    std::shared_ptr<TApplication> app = Application();
    return row ? row->GetExpertPoints(app && app->IsExpertMode()) : 0.0f;
}

// ------------------------------------------------------------ HUD

void TMedvaleImpl::UpdateHud() {
    std::shared_ptr<TGameProfile> player = profile.lock();
    // The heart counter shows the profile's hearts plus those earned in this shift: 5 on the
    // profile and 2 earned show as 7.
    const int profileHearts = player ? player->GetSpecialPointCount() : 0;
    std::shared_ptr<Lark::Scene> levelScene = LevelScene();
    Lark::ClipPtr root = levelScene ? levelScene->GetRoot() : nullptr;
    if (root) {
        if (Lark::ClipPtr text = root->FindChild("HUD.PointCount"))
            SetClipTextWithShadowsNarrow(text, std::to_string(GetLevelPoints()));
        if (Lark::ClipPtr text = root->FindChild("HUD.TimeLeft"))
            SetClipTextWithShadowsNarrow(text, FormatShiftTime(timeLeft));
        if (Lark::ClipPtr text = root->FindChild("HUD.HeartCount"))
            SetClipTextWithShadowsNarrow(text, std::to_string(heartsEarned + profileHearts));
    }
    UpdateShopButton();
}

void TMedvaleImpl::UpdateShopButton() {
    std::shared_ptr<TGameBase> owner = screen.lock();
    std::shared_ptr<TButton> shop = owner ? owner->GetButton("ShopButton") : nullptr;
    if (!shop) return;
    // The shop button belongs to endless runs. In a career level it is hidden at each refresh, and
    // the shop is reached from the briefing instead.
    if (!IsEndless()) {
        shop->SetVisible(false);
        return;
    }
    // The shop open over the level keeps it hidden until it closes.
    if (state == EMedvaleState::UpgradeDialog) return;
    if (!shop->IsVisible()) shop->SetVisible(true);
    // A run whose end has come opens no shop: its results follow.
    const bool affordable = !EndHasCome() && CanBuyUpgrade();
    // The button is touched just when its state differs, as this runs with every HUD refresh.
    if (shop->IsEnabled() != affordable) shop->SetEnabled(affordable);
}

bool TMedvaleImpl::CanBuyUpgrade() {
    if (!config) return false;
    std::shared_ptr<TGameProfile> player = profile.lock();
    // The nurse's points count as money because entering the shop banks them. With 300 on the
    // profile and 120 held, an upgrade costing 400 is within reach.
    const int money = SumOfCounts(std::array{player ? player->GetPointCount() : 0, GetNursePoints()});
    std::shared_ptr<IGame> self = GetSelf();
    for (const auto& [key, row] : config->GetUpgradeConfigs()) {
        // Rows not available to this level are passed over, as are rows with no next upgrade. The
        // first one that can be paid for settles the answer.
        if (!row || !row->IsAvailable(self)) continue;
        std::shared_ptr<TUpgrade> next = row->GetNextUpgrade();
        if (next && money >= next->cost) return true;
    }
    return false;
}

// ------------------------------------------------------------ briefing

std::wstring TMedvaleImpl::StageTitle() const {
    std::shared_ptr<TApplication> app = Application();
    if (!app) return {};
    const int level = app->GetCurrentLevel();
    std::wstring title;
    // The career's shifts are numbered 1 to 50; an endless run plays a
    // level, numbered as on the level selection.
    if (app->IsEndlessMode()) {
        app->FindString("COMMON_ENDLESS_LEVEL", title);
        // The number follows the text directly, so any space between them has to be in the string
        // itself. Level 2, counted from 0, shows as 3.
        return title + std::to_wstring(level + 1);
    }
    app->FindString("COMMON_LEVEL", title);
    // Ten shifts to a level, both counted from 0: level 2, stage 3 gives 2 * 10 + 3 + 1 = 24.
    return title + std::to_wstring(level * 10 + app->GetCurrentStage() + 1);
}

void TMedvaleImpl::ShowBriefingPanel() {
    std::shared_ptr<TApplication> app = Application();
    std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr;
    if (!menus) return;
    menus->ShowDialog(ID_BREIFING);
    // The top menu is taken to be the briefing just asked for, so no other menu may be opened
    // between the two calls.
    std::shared_ptr<TMenuBase> dialog = menus->GetTopMenu();
    if (!dialog) return;
    // A dialog still loading has no texts to fill yet. The whole method is run again from its
    // start when loading ends, and that pass goes on to fill the panel. The weak pointer covers a
    // level that is gone by then.
    if (!dialog->IsLoaded()) {
        std::weak_ptr<TMedvale> weak = GetSelf();
        dialog->SetOnLoaded([weak] {
            if (std::shared_ptr<TMedvale> level = weak.lock()) level->ShowBriefingPanel();
        });
        return;
    }
    std::shared_ptr<Lark::Scene> panel = dialog->GetScene();
    if (!panel) return;
    const int level = app->GetCurrentLevel();
    const int stage = app->GetCurrentStage();
    const bool endless = app->IsEndlessMode();
    std::shared_ptr<TLevelConfig> row = StageConfig();
    const float goal = GetGoalPoints();
    const float expert = GetExpertPoints();
    SetChildTextWithShadows(panel, "Panel.LevelStageText", StageTitle());
    if (row) SetChildTextKeyWithShadows(panel, "Panel.BriefingText", row->briefingText);
    // The stage's own picture of its level's ward (an endless run's stage
    // is its level's endless stage, 10).
    const std::string picture = Numbered("_root.Panel.BriefingImages.Level%02dStage%02d", level, stage);
    // Turns on the one picture that fits, for example "Level01Stage03" for level 1, stage 3. The
    // others are not turned off here, so the panel has to come with them hidden.
    if (Lark::ClipPtr clip = panel->FindClip(picture)) clip->SetVisible(true);
    // Cut to whole points in the same way as EnterShiftEnd does, so the goal shown is the goal the
    // result is measured by.
    SetChildTextWithShadowsNarrow(panel, "Panel.GoalPanel.Goal.Value", std::to_string(static_cast<int>(goal)));
    SetChildTextWithShadowsNarrow(panel, "Panel.GoalPanel.ExpertGoal.Value",
                                  std::to_string(static_cast<int>(expert)));
    // An endless run has no goals to show, so the goal panel is hidden, though its values have
    // been written.
    if (Lark::ClipPtr root = panel->GetRoot())
        if (Lark::ClipPtr goals = root->FindChild("Panel.GoalPanel")) goals->SetVisible(!endless);
}

// ------------------------------------------------------------ load

std::string TMedvaleImpl::FindMissingPart() {
    // Gives the name of the first part found missing, or an empty text when all are there. An
    // abandoned search gives an empty text as well, so the caller must also look at the abandoned
    // flag.
    std::shared_ptr<Lark::Scene> levelScene = LevelScene();
    Lark::ClipPtr root = levelScene ? levelScene->GetRoot() : nullptr;
    if (!root || !root->FindChild("Characters.Nurse")) return "the clip \"Characters.Nurse\"";
    if (!FindGraphNodeById("ChartDef")) return "the graph node \"ChartDef\"";
    std::shared_ptr<TLevelConfig> row = StageConfig();
    std::shared_ptr<TApplication> app = Application();
    if (!row)
        return "the stage row \"" + Numbered("Level%02dCfg", app ? app->GetCurrentStage() : 0) + "\"";
    // The scene and config are used untested from here on: the root found above proves the scene,
    // and the stage row can only have come from a config.
    Lark::ClipPtr library = levelScene->FindClip("_library");
    for (size_t i = 0; i < row->customerNames.size(); ++i) {
        // A schedule of millions takes long to look through.
        if (AbandonLoadAt(i)) return {};
        const std::string& name = row->customerNames[i];
        std::shared_ptr<TCustomerConfig> customer = config->FindCustomerConfig(name);
        if (!customer) return "the customer row \"" + name + "Cfg\"";
        if (!library || !library->FindChild(customer->templateName))
            return "the template clip \"_library." + customer->templateName + "\"";
    }
    return {};
}

bool TMedvaleImpl::AbandonLoad() {
    // The flag takes the newest answer, so a later call can turn an earlier true back to false.
    // Code that must not lose an earlier true tests the flag before calling this.
    abandoned = Lark::IsQuitPending();
    return abandoned;
}

// Asks at entries 4095, 8191, 12287 and so on, once in 4096, to keep the question cheap. In a
// shorter list it is not asked at all, and the flag stays as it was.
bool TMedvaleImpl::AbandonLoadAt(size_t entry) { return (entry & 4095u) == 4095u && AbandonLoad(); }

bool TMedvaleImpl::Load() {
    Reset();
    // Before the profile is touched, and between the longer steps: a close
    // request waiting ends the load (the program is about to end).
    if (AbandonLoad()) return false;
    std::shared_ptr<TApplication> app = Application();
    std::shared_ptr<Lark::Scene> levelScene = LevelScene();
    std::shared_ptr<TMedvale> self = GetSelf();
    if (app) app->SetCurrentGame(self);
    const bool endless = IsEndless();
    std::shared_ptr<TGameProfile> player = app ? app->GetCurrentGameProfile() : nullptr;
    profile = player;
    // An endless run starts from nothing, so the profile's points and hearts are wiped here; a
    // career level keeps them. This is the change that the first close request test has to come
    // before.
    if (endless && player) {
        player->SetPointCount(0);
        player->SetSpecialPointCount(0);
    }
    commands = std::make_shared<Lark::TCommandManager>();
    config = CreateMedvaleConfig(self);
    // The rows' reading gives up on its own in a long list.
    abandoned = config->WasAbandoned();
    // The flag is tested first because AbandonLoad would overwrite what the config reported.
    if (abandoned || AbandonLoad()) return false;

    // The parts a level cannot run without, before anything is built.
    missingPart = FindMissingPart();
    // A load given up and a part missing both end here, but just the second leaves a text in
    // missingPart. Past this line the stage row, the scene and its root are known to exist, and
    // the steps below use them without a test.
    if (abandoned || !missingPart.empty() || AbandonLoad()) return false;

    timeLeft = GetShiftTime();
    timeElapsed = 0.0f;
    heartsEarned = 0;
    bankedPoints = 0;
    arrivalClock = 0.0f;
    actionInProgress = false;
    spotParticlesStarted = false;
    offerExpertMode = false;
    const int level = app ? app->GetCurrentLevel() : 0;
    const int stage = app ? app->GetCurrentStage() : 0;
    // Level 2, stage 3 is reported as 23, counted from 0, where the briefing's title says 24. An
    // endless run reports the level alone.
    Lark::TrackEvent("LEVEL", std::string("action=play;mode=") + (endless ? "endless" : "career") +
                                  ";id=" + std::to_string(endless ? level : stage + 10 * level));

    std::shared_ptr<TLevelConfig> row = StageConfig();
    patientSchedule.clear();
    // The names decide how many patients come. The other lists may be shorter: with five names and
    // three intervals, patients 3 and 4 get an interval of 0, and a missing reception index
    // becomes desk 0.
    for (size_t i = 0; i < row->customerNames.size(); ++i) {
        if (AbandonLoadAt(i)) return false;
        auto info = std::make_shared<TMedvalePatientInfo>();
        info->number = static_cast<int>(i);
        info->interval = i < row->customerIntervals.size() ? row->customerIntervals[i] : 0.0f;
        info->customerName = row->customerNames[i];
        if (std::shared_ptr<TCustomerConfig> customer = config->FindCustomerConfig(info->customerName))
            info->templateName = customer->templateName;
        info->receptionIndex = i < row->customerReceptionIndices.size() ? row->customerReceptionIndices[i] : 0;
        patientSchedule.push_back(info);
    }

    Lark::ClipPtr root = levelScene->GetRoot();
    for (const auto& [name, variable] : levelScene->GetVariableMap())
        if (name.compare(0, 13, "ElevatorShaft") == 0)
            if (std::shared_ptr<TElevator> elevator = CreateElevator(name, self)) elevators.push_back(elevator);
    MakeStaff();
    if (AbandonLoad()) return false;

    // Rooms of this stage and their pairs.
    const int stageMask = levelScene->GetGroupMask();
    // Pairs are noted first and joined in a second pass, because a room's partner may come later
    // in the list and not be made yet.
    std::map<int, int> pairs;
    for (const auto& [key, base] : config->GetRoomConfigs()) {
        auto roomRow = std::dynamic_pointer_cast<TMedvaleRoomConfig>(base);
        if (!roomRow) continue;
        pairs[roomRow->roomNumber] = roomRow->pair;
        // A room belongs to the stage if the masks share a bit: room mask 4 on stage mask 2 gives
        // 0, so the room stays closed. Its pair is cleared in the row as well as in the map, so
        // nothing reading the row later finds a partner.
        if ((roomRow->groupMask & stageMask) == 0) {
            roomRow->pair = -1;
            pairs[roomRow->roomNumber] = -1;
            // Drawn with the building, it must not look like a free room.
            if (root && !roomRow->clip.empty()) ShowRoomClosed(root->FindChild(roomRow->clip));
            continue;
        }
        if (std::shared_ptr<TMedvaleRoom> room = CreateMedvaleRoom(self, roomRow)) {
            rooms[roomRow->roomNumber] = room;
            MakeRoomTarget(room, roomRow);
        }
    }
    for (const auto& [number, pair] : pairs) {
        // A room without a partner, or naming itself, is left single. The link goes one way: room
        // 3 naming 4 sets it for room 3, and room 4 needs its own row to name 3. A partner closed
        // on this stage is not among the rooms, so no link is made.
        if (pair < 0 || pair == number) continue;
        auto room = rooms.find(number);
        auto other = rooms.find(pair);
        if (room != rooms.end() && other != rooms.end()) room->second->SetPairedRoom(other->second);
    }

    // Departments: a root child named after each department row; a row
    // without its panel is left out.
    std::weak_ptr<TMedvale> weakLevel = GetSelf();
    for (const auto& [name, row] : config->GetDepartmentConfigs()) {
        Lark::ClipPtr clip = root->FindChild(name);
        if (!clip) continue;
        std::shared_ptr<TMedvaleDepartment> department = CreateMedvaleDepartment(self, clip);
        if (!department) continue;
        // The level keeps its departments, so the callback holds the level weakly; a strong
        // pointer would tie the two together for good.
        department->SetOnCombo([weakLevel](std::shared_ptr<TMedvaleDepartment> activated) {
            auto level = std::dynamic_pointer_cast<TMedvaleImpl>(weakLevel.lock());
            if (level) level->OnDepartmentActivated(activated);
        });
        departments.push_back(department);
    }

    // Desks are numbered without gaps from 0. The first index that gives no desk ends the search,
    // so a desk numbered after a gap would not be found.
    for (int index = 0;; ++index) {
        std::shared_ptr<TReception> desk = CreateReception(index, self);
        if (!desk) break;
        receptions.push_back(desk);
    }
    if (Lark::ClipPtr clip = root->FindChild("Helicopter")) helicopter = CreateMedvaleHelicopter(clip, self);
    if (Lark::ClipPtr clip = root->FindChild("Ambulance")) ambulance = CreateMedvaleAmbulance(clip, self);

    // Must follow the rooms: a target set in the scene replaces the one made with its room, which
    // has to exist by then.
    MakeClickTargets();
    surgeryRoom = CreateMedvaleSurgeryRoom(self, levelScene->FindClip("_root.SurgeryRoom"));
    overtimeIndicator = levelScene->FindClip("_root.EndOfShift");
    if (overtimeIndicator) overtimeIndicator->SetVisible(false);
    cartFullSign = levelScene->FindClip("_root.CartFullSign");
    if (cartFullSign) cartFullSign->SetVisible(false);
    for (auto [sign, path] : {std::pair{&laundryFirstSign, "_root.LaundryFirstSign"}, {&heartSign, "_root.HeartSign"}}) {
        sign->clip = levelScene->FindClip(path);
        if (sign->clip) sign->clip->SetVisible(false);
    }
    shiftEndSign = levelScene->FindClip("_root.ShiftEndSign");
    if (shiftEndSign) shiftEndSign->SetVisible(false);
    // Also needs the finished rooms, since each sign stands at its room's request place.
    MakeVisitOverSigns();
    airConditioner = CreateMedvaleAirConditioner(self);
    TellStaffAirConditionerMode();
    MakeNurse();
    MakeWanderers();
    if (AbandonLoad()) return false;
    tutorial = CreateTutorial(self, "");
    if (tutorial && endless) tutorial->Skip();
    // The health display is for endless runs; in a career level its clip is hidden and no health
    // object is made.
    if (Lark::ClipPtr hearts = root->FindChild("HUD.Health")) {
        if (endless)
            health = CreatePatience(self, hearts);
        else
            hearts->SetVisible(false);
    }
    draggedPatientLayer = root->FindChild("DraggedPatient");

    // Set directly first, so that the SetState below cannot find UpgradeDialog left from before
    // and run its leaving action on a level just being built.
    state = EMedvaleState::None;
    SetState(EMedvaleState::None);
    UpdateHud();
    healedCount = 0;
    lostCount = 0;
    lastServedItemId = -1;
    comboCount = 0;
    goalReached = false;
    expertReached = false;
    shiftEnding = false;
    // Comes after the rooms, staff and other parts are made, so that the upgrades find them in
    // place.
    for (const auto& [key, upgrades] : config->GetUpgradeConfigs())
        if (upgrades) upgrades->ApplyUpgrades(self);

    std::shared_ptr<TGameBase> owner = screen.lock();
    if (std::shared_ptr<TButton> shop = owner ? owner->GetButton("ShopButton") : nullptr) {
        std::weak_ptr<TMedvale> weak = self;
        std::weak_ptr<TButton> button = shop;
        // The handler checks the button itself, so a press on a shop that cannot be afforded opens
        // nothing. SetState has the further say once the shift's end has come.
        if (shop->GetWidget())
            shop->GetWidget()->SetOnPress([weak, button] {
                std::shared_ptr<TButton> pressed = button.lock();
                if (pressed && !pressed->IsEnabled()) return;
                if (std::shared_ptr<TMedvale> level = weak.lock()) level->SetState(EMedvaleState::UpgradeDialog);
            });
    }
    if (app && app->IsCutsceneShown()) app->SetCutsceneShown(false);
    // Entered near the very end, as it queues the briefing panel and starts the countdown; the
    // command queue made above must exist or no panel would be shown.
    SetState(EMedvaleState::Briefing);
    // The playlist is named by the level counted from 0, so level 2 plays "Level_02". The fixed
    // zero suits one-digit levels.
    if (std::shared_ptr<Lark::MusicInterface> music = Lark::GetMusicInterface())
        music->PlayPlaylist("Level_0" + std::to_string(level));
    return true;
}

void TMedvaleImpl::MakeVisitOverSigns() {
    visitOverSigns.clear();
    const std::shared_ptr<Lark::Scene> scene = LevelScene();
    const Lark::ClipPtr pattern = scene ? scene->FindClip("_root.VisitOverSign") : nullptr;
    const Lark::ClipPtr layer = pattern ? pattern->GetParent() : nullptr;
    if (!layer) return;
    pattern->SetVisible(false);
    // Each copy follows the one before, where the pattern stands among the
    // scene's layers.
    Lark::ClipPtr after = pattern;
    for (const auto& [number, room] : rooms) {
        const Lark::ClipPtr place = room ? room->GetRequestPlace() : nullptr;
        if (!place) continue;
        const std::string name = FormatToString("VisitOverSign%02d", number);
        // A sign left from an earlier call is found by its name, such as "VisitOverSign03" for
        // room 3, and used again, so a repeated call adds no second copy.
        Lark::ClipPtr sign = layer->FindChild(name);
        if (!sign) {
            sign = pattern->CloneTree();
            sign->SetName(name);
            // A copy that cannot be put in is dropped, and the next one still goes after the last
            // sign that was placed.
            if (!layer->InsertChildAfter(after, sign)) continue;
        }
        const Lark::LarkVector2 at = place->GetWorldPosition();
        sign->SetWorldPosition(at.x, at.y);
        sign->SetVisible(false);
        visitOverSigns.emplace_back(room, sign);
        after = sign;
    }
}

// The room's click target: a button over the row's area at the room clip,
// named after the room's stand node, queueing a walk there.
void TMedvaleImpl::MakeRoomTarget(const std::shared_ptr<TMedvaleRoom>& room,
                                  const std::shared_ptr<TMedvaleRoomConfig>& row) {
    std::shared_ptr<TGameBase> owner = screen.lock();
    std::shared_ptr<Lark::TGraphNode> stand = room ? room->GetDefNode() : nullptr;
    Lark::ClipPtr clip = room ? room->GetClip() : nullptr;
    // With any of these missing the room stays in the level but gets no click target from here.
    if (!owner || !stand || !clip || !row) return;
    const Lark::LarkVector2 at = clip->GetWorldPosition();
    auto node = std::make_shared<Lark::sVar>();
    // Builds in memory the kind of node a scene would supply, with all values as text. The name is
    // the stand node's id, which is how MakeClickTargets finds this button to remove it.
    node->fields = std::make_shared<ParameterList>(ParameterList{
        {"name", stand->id},
        {"x", FormatToString("%g", at.x)},
        {"y", FormatToString("%g", at.y)},
        {"width", std::to_string(row->width)},
        {"height", std::to_string(row->height)},
        {"align", "left"},
        {"valign", "top"},
    });
    // Left out when the row says nothing about it, so that "not given" stays different from
    // "false".
    if (row->hasBackground) node->fields->emplace_back("background", row->background ? "true" : "false");
    QueueActionOnEachPress(owner->CreateButtonFromNode(node), stand->id);
}

void TMedvaleImpl::QueueActionOnEachPress(const std::shared_ptr<TButton>& button, const std::string& target) {
    if (!button || !button->GetWidget()) return;
    std::weak_ptr<TMedvale> weak = GetSelf();
    // The button's own widget keeps this handler, so a strong pointer would make the button hold
    // itself. The target's name is copied into the handler instead of referred to.
    std::weak_ptr<TButton> anchor = button;
    button->GetWidget()->actsPerClick = true;
    button->GetWidget()->SetOnPress([weak, target, anchor] {
        if (std::shared_ptr<TMedvale> level = weak.lock()) level->QueueAction(target, anchor, nullptr);
    });
}

// The click targets of the scene's "Def" variables of this stage: a
// "RoomNN..." variable targets "RoomNNDef".
void TMedvaleImpl::MakeClickTargets() {
    targetButtons.clear();
    std::shared_ptr<Lark::Scene> levelScene = LevelScene();
    std::shared_ptr<TGameBase> owner = screen.lock();
    if (!levelScene || !owner) return;
    // Names are gathered first and the buttons made afterwards, so no button is created or removed
    // while the scene's variables are being walked.
    std::vector<std::pair<std::string, std::string>> targets;
    // The length test stands before the look at position 6, since std::string::compare throws when
    // the position lies past the end. "Room03DefLeft" passes: "Room", two characters for the
    // number, then "Def".
    for (const auto& [name, variable] : levelScene->GetVariableMap()) {
        // A room's target may carry a side after "Def" ("Room03DefLeft").
        const bool roomTarget = name.compare(0, 4, "Room") == 0 && name.size() >= 9 && name.compare(6, 3, "Def") == 0;
        if (!variable || !variable->fields || !(name.ends_with("Def") || roomTarget)) continue;
        std::string groupText;
        variable->GetString("group", groupText, "");
        int mask = -1;
        // A target is dropped when its group can be read and shares no bit with the stage. Group
        // text that cannot be read leaves the target in.
        if (ParseBitMask(groupText, mask, -1) && (mask & levelScene->GetGroupMask()) == 0) continue;
        // The button keeps its full name but the walk goes to the room's stand: "Room03DefLeft"
        // leads to "Room03Def". Other names are their own target.
        targets.emplace_back(name, name.compare(0, 4, "Room") == 0 ? name.substr(0, 6) + "Def" : name);
    }
    for (const auto& [name, target] : targets) {
        // A variable of a room's stand-node name is the level's own target
        // for that room: it takes the place of the one made with the room.
        for (const auto& [number, room] : rooms) {
            std::shared_ptr<Lark::TGraphNode> stand = room ? room->GetDefNode() : nullptr;
            if (stand && stand->id == name) owner->RemoveButtonByName(name);
        }
        std::shared_ptr<TButton> button = owner->CreateButtonNamed(name);
        if (!button) continue;
        QueueActionOnEachPress(button, target);
        // Each char is widened as it is, which fits plain ASCII names. Lookups must use the
        // target's name, not the button's, and of two buttons with one target the later is kept.
        targetButtons[std::wstring(target.begin(), target.end())] = button;
    }
}
