// The clinic screen: creation, entering and leaving, the heart count, the
// Back and Reset buttons, the Escape key, the game-mode operations and the
// loading of the clinic scene. What the clinic sells and how a purchase
// works is in ClinicUpgrades.cpp.

#include "game/level/Clinic.h"

#include <algorithm>

#include "framework/app/System.h"
#include "framework/audio/MusicInterface.h"
#include "framework/data/DataProblems.h"
#include "framework/scene/Command.h"
#include "framework/scene/Scene.h"
#include "game/app/ClipHelpers.h"
#include "game/app/Config.h"
#include "game/app/GameplayLog.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/Tutorial.h"
#include "game/app/UpgradeConfig.h"
#include "game/menus/Button.h"
#include "game/menus/MenuManager.h"
#include "platform/window/Window.h"

namespace {

// Leave stores 1 under this key and Load reads it with a default of -1, so a profile that has
// never left the clinic gets the tutorial.
const char* const kTutorialDoneKey = "Clinic.TutorialDone";

}  // namespace

TClinicGame::TClinicGame() = default;

TClinicGame::~TClinicGame() {
    LogGameplay(" CLINIC: EXIT");
    // Load may have set the id to ID_MAIN, so it is put back to the main game's id when the screen
    // goes away.
    if (std::shared_ptr<TApplication> app = GetApplication()) app->SetCurrentGameId(TApplication::kMedvaleGameId);
    // The configuration writes the bought rows into the profile before the
    // screen base saves it.
    itemButtons.clear();
    tutorial.reset();
    commands.reset();
    config.reset();
}

std::shared_ptr<TMenuBase> CreateClinicGame(const std::shared_ptr<TApplication>& application,
                                            const std::string& path) {
    auto screen = std::make_shared<TClinicGame>();
    // The screen receives its own shared pointer, which a constructor could not supply. The scene
    // is not read here but in Load.
    screen->Init(screen, application, path);
    return screen;
}

// ------------------------------------------------------------ screen

void TClinicGame::SetManager(Lark::WidgetManager* m) { TGameBase::SetManager(m); }

void TClinicGame::RemovedFromManager(Lark::WidgetManager* m) { TGameBase::RemovedFromManager(m); }

void TClinicGame::UpdateElapsed(float seconds) {
    TGameBase::UpdateElapsed(seconds);
    // The command manager is created in Load, so updates that arrive earlier skip it.
    if (commands) commands->Update(seconds);
    UpdatePreviews();
}

void TClinicGame::ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) {
    // Init must have set modeName by now, or the group and the atlas would be listed under an
    // empty name.
    groups.push_back(modeName);
    groups.push_back("ClinicLocalized");
    atlases.push_back(modeName);
    atlases.push_back("ClinicLocalized");
}

void TClinicGame::Init(const std::shared_ptr<TMenuBase>& selfPtr, const std::shared_ptr<TApplication>& application,
                       const std::string& path) {
    TGameBase::Init(selfPtr, application, path);
    modeName = "Clinic";
    selectedButton = "BackButton";
    LogGameplay(" CLINIC: ENTER");
}

// Reads the scene first, because the buttons, the heart text and the item clips are all looked up
// in it. The configuration follows, as the stored upgrades come from its rows. A scene that fails
// to load does not stop the later steps; it only makes the result false.
bool TClinicGame::Load() {
    TGameBase::Load();
    if (std::shared_ptr<Lark::MusicInterface> music = Lark::GetMusicInterface())
        music->PlayPlaylist(TApplication::kMenuPlaylist);

    const std::string path = "properties\\level\\" + modeName + ".xml";
    bool loaded = false;
    if (std::shared_ptr<Lark::Scene> clinicScene = GetScene()) {
        loaded = clinicScene->LoadFromFile(path);
        // An abandoned load is not a data problem, so it returns false without a report.
        if (!loaded && !clinicScene->WasAbandoned())
            Lark::ReportDataProblem("clinic \"%s\" cannot be loaded: %s", path.c_str(),
                                    clinicScene->GetLastError().c_str());
    }
    CreateButtonsFromScene();

    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<IGame> self = LockSelfAsGame();
    if (app) app->SetCurrentGame(self);
    config = CreateMedvaleConfig(self);
    commands = std::make_shared<Lark::TCommandManager>();
    std::shared_ptr<TGameProfile> profile = Profile();
    // Takes the count from the profile and shows it. SetHeartCount writes the same number back,
    // which changes nothing.
    if (profile) SetHeartCount(profile->GetSpecialPointCount());
    BuildItemList();

    // What was bought earlier shows at its stored level.
    if (config) {
        for (const auto& [name, row] : config->GetUpgradeConfigs()) {
            // A row may be empty, have no current upgrade, or have an upgrade without clips; each
            // of these leaves clips empty and the row is skipped.
            std::shared_ptr<TUpgrade> bought = row ? row->GetCurrentUpgrade() : nullptr;
            std::shared_ptr<TClipSet> clips = bought ? bought->GetClipSet() : nullptr;
            if (!clips) continue;
            for (const std::string& item : clips->paths)
                ShowItemVariant(item, profile ? profile->GetInt("Clinic." + item, 1) : 1);
        }
    }

    if (app) app->SetCurrentGameId(app->IsGameStarted() ? TApplication::kMedvaleGameId : ID_MAIN);

    tutorial = CreateTutorial(self, "");
    if (tutorial) {
        // A finished tutorial is still created and then skipped, so GetTutorial can return an
        // object in both cases.
        if (profile && profile->GetInt(kTutorialDoneKey, -1) >= 1)
            tutorial->Skip();
        else
            tutorial->Advance();
    }
    return loaded;
}

void TClinicGame::ShowItemVariant(const std::string& itemClip, int level) {
    // The item's own clip is made visible as well as the variant for its level. FindClip reports
    // either one if it is missing, and the other is still handled.
    if (Lark::ClipPtr item = FindClip(itemClip)) item->SetVisible(true);
    // A stored level below the first (none, or a damaged profile) shows the
    // first.
    if (Lark::ClipPtr variant = FindClip(VariantPath(itemClip, std::max(1, level)))) SetClipVisible(variant, true);
}

// ------------------------------------------------------------ buttons and keys

bool TClinicGame::HandleCommonButton(const ButtonPtr& button) {
    // Each click drops the earlier item selection, even when the button turns out not to be a
    // common one. An empty button leaves an empty name, which matches neither test below.
    selectedItemClip.clear();
    selectedButton = button ? button->GetName() : std::string();
    if (selectedButton == "BackButton") {
        Leave();
        return true;
    }
    if (selectedButton == "ResetButton") {
        Reset();
        return true;
    }
    return false;
}

// The result is not needed: a plain button other than Back and Reset only becomes the selected
// one.
void TClinicGame::OnButtonClick(const ButtonPtr& button) { HandleCommonButton(button); }

void TClinicGame::OnCheckButtonClick(const ButtonPtr& button) {
    // The common handling runs first on purpose, since it clears the selected item before
    // OnItemClick deals with the new one.
    if (!button || HandleCommonButton(button)) return;
    OnItemClick(button);
}

void TClinicGame::OnKeyDown(int key) {
    if (key != Platform::VK_ESCAPE) return;
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr;
    if (!menus || !menus->IsEscapeCloseEnabled()) return;
    // While a tutorial step is showing, Escape ends the tutorial and keeps the screen open; the
    // next press can then leave.
    if (tutorial && tutorial->HasCurrentStep()) {
        tutorial->Skip();
        return;
    }
    Leave();
}

void TClinicGame::Leave() {
    // Leaving marks the tutorial as done even if it was not played to the end, so the next Load
    // skips it.
    if (std::shared_ptr<TGameProfile> profile = Profile()) profile->SetInt(kTutorialDoneKey, 1);
    std::shared_ptr<TApplication> app = GetApplication();
    if (std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr) menus->ShowMenu(ID_NEXT);
}

// ------------------------------------------------------------ hearts

void TClinicGame::SetHeartCount(int count) {
    // A negative count is ignored and the old one stays. Otherwise the member, the profile and the
    // text on screen are changed together, so other code should change the count through here.
    if (count < 0) return;
    heartCount = count;
    if (std::shared_ptr<TGameProfile> profile = Profile()) profile->SetSpecialPointCount(count);
    if (Lark::ClipPtr text = FindClip("HeartCount")) SetClipTextWithShadowsNarrow(text, std::to_string(count));
}

void TClinicGame::AddHearts(int hearts) {
    // The sum is made in a wider type so that it cannot overflow. With 5 hearts, adding -8 gives
    // -3 and nothing changes; adding -5 gives 0, which is accepted. A sum above INT_MAX is
    // dropped, not clamped.
    const long long sum = static_cast<long long>(heartCount) + hearts;
    if (sum < 0 || sum > INT_MAX) return;
    SetHeartCount(static_cast<int>(sum));
}

// ------------------------------------------------------------ game mode

std::shared_ptr<IGame> TClinicGame::LockSelfAsGame() const { return LockSelf<TClinicGame>(); }

std::shared_ptr<IGame> TClinicGame::GetCurrentGame() {
    // Asks the application instead of returning this screen; the two agree once Load has
    // registered the screen there.
    std::shared_ptr<TApplication> app = GetApplication();
    return app ? app->GetCurrentGame() : nullptr;
}

std::shared_ptr<TGameBase> TClinicGame::GetScreen() { return LockSelf<TGameBase>(); }

// Empty until Load has created it, as are the tutorial and the command manager below.
std::shared_ptr<TMedvaleConfig> TClinicGame::GetConfig() { return config; }

std::shared_ptr<TTutorial> TClinicGame::GetTutorial() { return tutorial; }

std::shared_ptr<Lark::TCommandManager> TClinicGame::GetCommandManager() { return commands; }

// The clinic has no elevators, so every index gives an empty pointer and callers must allow for
// that.
std::shared_ptr<TElevator> TClinicGame::GetElevator(int /*index*/) { return {}; }

// ------------------------------------------------------------ lookups

std::shared_ptr<TGameProfile> TClinicGame::Profile() const {
    // Looked up on each call and not kept, so a change of the current profile is picked up.
    // Callers must handle an empty result.
    std::shared_ptr<TApplication> app = GetApplication();
    return app ? app->GetCurrentGameProfile() : nullptr;
}

Lark::ClipPtr TClinicGame::Root() {
    std::shared_ptr<Lark::Scene> clinicScene = GetScene();
    return clinicScene ? clinicScene->GetRoot() : nullptr;
}

Lark::ClipPtr TClinicGame::FindClip(const std::string& path) {
    Lark::ClipPtr root = Root();
    // The condition covers both tests, so a missing root or an empty path gives no clip and counts
    // as missing below.
    Lark::ClipPtr clip = root && !path.empty() ? root->FindChild(path) : nullptr;
    // The insert succeeds only the first time a path is seen, so a clip that is looked up again
    // and again is reported once per screen.
    if (!clip && reportedClips.insert(path).second)
        Lark::ReportDataProblem("clinic \"%s\": the clip \"%s\" is missing; its step is skipped",
                                ("properties\\level\\" + modeName + ".xml").c_str(), path.c_str());
    return clip;
}
