/*
 * Shows which levels and stages the player may enter and turns a choice into the application's
 * current level and stage. Refresh rebuilds the whole screen from the profile: it hides and
 * disables first, opens what the progress allows, then hands over to UpdateStageButtons,
 * SelectDefaultStage and AnimatePaths. Clicks go through OnCheckButtonClick, which repeats the
 * last part of that sequence for the chosen level. The checked level button and the application's
 * current level must agree, because UpdateStageButtons reads the first and SelectDefaultStage the
 * second. All ways into play end in StartPlay.
 */
#include "game/menus/MenuSelectLevel.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>

#include "framework/app/System.h"
#include "framework/audio/MusicInterface.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "framework/scene/TimeAnimation.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/menus/Button.h"
#include "game/menus/MenuManager.h"
#include "platform/window/Window.h"

namespace {

// The pattern pads to two digits: "Level%02dButton" with 3 gives "Level03Button". Text beyond the
// buffer would be cut, not overrun it.
std::string NumberedName(const char* pattern, int n) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, n);
    return text;
}


// The two characters after the five-letter prefix ("Level", "Stage").
int NumberInName(const std::string& name) {
    // "Level07Button" gives "07" and so 7, and "Stage03ExpertButton" gives 3. The length test also
    // keeps substr from throwing on a name shorter than five characters.
    if (name.size() < 7) return 0;
    return std::atoi(name.substr(5, 2).c_str());
}

// A missing parent or child is passed over, so a layout may lack any of these clips.
void ShowChild(const Lark::ClipPtr& parent, const std::string& name, bool show) {
    if (!parent) return;
    if (Lark::ClipPtr child = parent->FindChild(name)) child->SetVisible(show);
}

}  // namespace

std::shared_ptr<TGameProfile> TMenuSelectLevel::Profile() const {
    std::shared_ptr<TApplication> app = GetApplication();
    return app ? app->GetCurrentGameProfile() : nullptr;
}

bool TMenuSelectLevel::IsEndless() const {
    std::shared_ptr<TApplication> app = GetApplication();
    return app && app->IsEndlessMode();
}

TMenuBase::ButtonPtr TMenuSelectLevel::LevelButton(int level) { return GetButton(NumberedName("Level%02dButton", level)); }

TMenuBase::ButtonPtr TMenuSelectLevel::StageButton(int stage) { return GetButton(NumberedName("Stage%02dButton", stage)); }

TMenuBase::ButtonPtr TMenuSelectLevel::ExpertStageButton(int stage) {
    return GetButton(NumberedName("Stage%02dExpertButton", stage));
}

void TMenuSelectLevel::PlayMenuMusic() {
    if (std::shared_ptr<Lark::MusicInterface> music = Lark::GetMusicInterface())
        music->PlayPlaylist(TApplication::kMenuPlaylist);
}

void TMenuSelectLevel::UseDefaultGameId() {
    if (std::shared_ptr<TApplication> app = GetApplication()) app->SetCurrentGameId(app->GetDefaultGameId());
}

// ------------------------------------------------------------ life

void TMenuSelectLevel::Init(const std::shared_ptr<TMenuBase>& selfPtr, const std::shared_ptr<TApplication>& app,
                            const std::string& path) {
    TMenuBase::Init(selfPtr, app, path);
}

void TMenuSelectLevel::SetManager(Lark::WidgetManager* m) {
    TMenuBase::SetManager(m);
    UseDefaultGameId();
}

void TMenuSelectLevel::ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) {
    TMenuBase::ListResourceGroups(groups, atlases);
    ListMenuScreenGroups(groups, atlases);
}

bool TMenuSelectLevel::Load() {
    // The base loads first, as Refresh below looks up the buttons and the scene. The result is the
    // base's alone.
    const bool result = TMenuBase::Load();
    PlayMenuMusic();
    UseDefaultGameId();
    Refresh();
    return result;
}

void TMenuSelectLevel::SetDisabled(bool disabled) {
    Widget::SetDisabled(disabled);
    // Before loading there is nothing to rebuild; Load makes the first Refresh itself.
    if (!IsLoaded() || disabled) return;
    PlayMenuMusic();
    // Forgetting the last click means that, after a return to this screen, the first click on a
    // level selects it and doesn't start play at once.
    lastClickedLevel = -1;
    Refresh();
}

// ------------------------------------------------------------ what is open

bool TMenuSelectLevel::IsLevelExpert(int level) {
    std::shared_ptr<TGameProfile> profile = Profile();
    if (!profile) return false;
    // One stage not finished at expert level is enough to refuse the mark.
    for (int stage = 0; stage < kStageCount; ++stage)
        if (!profile->IsStageExpert(level, stage)) return false;
    return true;
}

void TMenuSelectLevel::Refresh() {
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TGameProfile> profile = Profile();
    const bool endless = IsEndless();
    // Without a profile only level 0 is open.
    const int openLevel = profile ? profile->GetLevel() : 0;
    for (int i = 0; i < kStageCount; ++i) {
        // Expert buttons start hidden, and UpdateStageButtons brings back those the profile earns.
        // Without this, expert buttons of a previously shown level would stay on screen.
        if (ButtonPtr expert = ExpertStageButton(i)) expert->SetVisible(false);
        if (ButtonPtr stage = StageButton(i)) {
            if (endless) stage->SetVisible(false);
            stage->SetEnabled(false);
        }
    }
    Lark::ClipPtr root = scene ? scene->GetRoot() : nullptr;
    // The stage row's label goes with the stage buttons: endless play has
    // none, and its title asks for a level.
    ShowChild(root, "StageTitle", !endless);
    ShowChild(root, "Title", !endless);
    ShowChild(root, "EndlessTitle", endless);
    Lark::ClipPtr arrows = root ? root->FindChild("Arrows") : nullptr;
    Lark::ClipPtr disabledArrows = arrows ? arrows->FindChild("Disabled") : nullptr;
    Lark::ClipPtr enabledArrows = arrows ? arrows->FindChild("Enabled") : nullptr;
    // Arrows join neighbouring levels, so there is one fewer than there are levels. Both variants
    // are hidden first, and the loop below shows one of each pair.
    for (int n = 0; n < kLevelCount - 1; ++n) {
        ShowChild(disabledArrows, NumberedName("arrow_%d_disabled", n), false);
        ShowChild(enabledArrows, NumberedName("arrow_%d_enabled", n), false);
    }
    Lark::ClipPtr expertMarks = root ? root->FindChild("ExpertLevel") : nullptr;
    int highest = 0;
    for (int k = 0; k < kLevelCount; ++k) {
        ButtonPtr button = LevelButton(k);
        if (!button) continue;
        ShowChild(expertMarks, NumberedName("%02d", k), IsLevelExpert(k) && !endless);
        if (k <= openLevel) {
            button->SetEnabled(true);
            // Ends as the last open level that has a button in the layout, which may be lower than
            // the profile's level.
            highest = k;
        } else {
            button->SetEnabled(false);
        }
        button->SetUnchecked();
        if (k >= 1 && arrows) {
            // Arrow k - 1 leads to level k. With openLevel 3, levels 0 to 3 are enabled, arrows 0
            // to 2 show as enabled, and arrow 3 onwards as disabled.
            if (k - 1 < openLevel)
                ShowChild(enabledArrows, NumberedName("arrow_%d_enabled", k - 1), true);
            else
                ShowChild(disabledArrows, NumberedName("arrow_%d_disabled", k - 1), true);
        }
    }
    // The check mark and the current level must both be set before the calls below, which take the
    // level from them.
    if (ButtonPtr button = LevelButton(highest)) button->SetChecked();
    if (app) app->SetCurrentLevel(highest);
    UpdateStageButtons();
    SelectDefaultStage();
    // Starting from level 0 treats the whole way to the highest open level as newly travelled. If
    // that level is 0, the paths are left alone.
    AnimatePaths(0);
}

void TMenuSelectLevel::UpdateStageButtons() {
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TGameProfile> profile = Profile();
    const bool endless = IsEndless();
    int level = -1;
    // The checked level button decides, the highest one if several are checked. Only when none is
    // does the application's current level count.
    for (int k = 0; k < kLevelCount; ++k)
        if (ButtonPtr button = LevelButton(k); button && button->IsChecked()) level = k;
    if (level < 0) level = app ? app->GetCurrentLevel() : 0;
    const int openStage = profile ? profile->GetLevelStage(level) : 0;
    for (int j = 0; j < kStageCount; ++j) {
        ButtonPtr button = StageButton(j);
        if (!endless && button) button->SetVisible(true);
        // A stage finished at expert level shows its expert button in place of the plain one. From
        // here on the variable means that expert button, so the number and the state below go to
        // the visible one.
        if (!endless && profile && profile->IsStageExpert(level, j)) {
            if (button) button->SetVisible(false);
            button = ExpertStageButton(j);
            if (!button) continue;
            button->SetVisible(true);
        }
        if (!button) continue;
        // Stages are numbered through all levels, from 1: level 2, stage index 4 shows 2 * 10 + 4
        // + 1 = 25.
        button->SetWideText(std::to_wstring(level * kStageCount + j + 1));
        const bool open = j <= openStage;
        button->SetEnabled(open);
        // This clears the check marks of the open stages, so whoever calls this must check the
        // wanted stage afterwards.
        if (open) button->SetUnchecked();
    }
}

void TMenuSelectLevel::SelectDefaultStage() {
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TGameProfile> profile = Profile();
    const int level = app ? app->GetCurrentLevel() : 0;
    const int openStage = profile ? profile->GetLevelStage(level) : 0;
    int chosen = 0;
    for (int i = 0; i < kStageCount; ++i) {
        ButtonPtr button = StageButton(i);
        if (!button) continue;
        // The plain button is enabled even when its expert twin is the one shown, because its
        // state picks the default stage. With openStage 4 the loop ends with 4 chosen; a value
        // past the last stage gives 9.
        button->SetEnabled(i <= openStage);
        if (button->IsEnabled()) chosen = i;
    }
    // The check mark goes to the visible variant of the stage, matching the choice made in
    // UpdateStageButtons.
    ButtonPtr selected = profile && profile->IsStageExpert(level, chosen) ? ExpertStageButton(chosen)
                                                                          : StageButton(chosen);
    if (selected) selected->SetChecked();
    if (app) app->SetCurrentStage(chosen);
}

// Returns the row to plain, disabled buttons, so that UpdateStageButtons starts from a known state
// for the next level. In endless mode the plain buttons are not shown again.
void TMenuSelectLevel::ResetStageButtons() {
    const bool endless = IsEndless();
    for (int i = 0; i < kStageCount; ++i) {
        if (ButtonPtr expert = ExpertStageButton(i)) expert->SetVisible(false);
        if (ButtonPtr stage = StageButton(i)) {
            if (!endless) stage->SetVisible(true);
            stage->SetEnabled(false);
        }
    }
}

// ------------------------------------------------------------ input

void TMenuSelectLevel::OnButtonClick(const ButtonPtr& button) {
    if (!button) return;
    if (button->GetName() == "PlayButton") {
        StartPlay(false);
    } else if (button->GetName() == "BackButton") {
        std::shared_ptr<TApplication> app = GetApplication();
        if (std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr) menus->ShowMenu(ID_MAIN);
    }
}

void TMenuSelectLevel::OnCheckButtonClick(const ButtonPtr& button) {
    if (!button) return;
    ResetStageButtons();
    std::shared_ptr<TApplication> app = GetApplication();
    if (!app) return;
    const std::string& name = button->GetName();
    if (name.starts_with("Stage")) {
        app->SetCurrentStage(NumberInName(name));
        UpdateStageButtons();
        // UpdateStageButtons has just unchecked the open stages, the clicked one included, so it
        // is checked again here.
        button->SetChecked();
        StartPlay(true);
        return;
    }
    if (!name.starts_with("Level")) return;
    // Read before the new level is stored, as AnimatePaths needs both ends of the move.
    const int previous = app->GetCurrentLevel();
    const int level = NumberInName(name);
    app->SetCurrentLevel(level);
    // The level buttons act as one group: the others are unchecked first, so that
    // UpdateStageButtons finds just the clicked level.
    for (int k = 0; k < kLevelCount; ++k) {
        ButtonPtr other = LevelButton(k);
        if (other && k != level && other->IsEnabled()) other->SetUnchecked();
    }
    // Keeps the chosen level checked when the click itself has switched its mark off.
    if (!button->IsChecked()) button->SetChecked();
    if (!IsEndless()) {
        UpdateStageButtons();
        SelectDefaultStage();
    }
    AnimatePaths(previous);
    // The second click on the same level starts play. A click on another level only moves the
    // selection, so 2, 3, 3 starts level 3 at the third click.
    if (lastClickedLevel == level)
        StartPlay(false);
    else
        lastClickedLevel = level;
}

void TMenuSelectLevel::OnKeyDown(int vk) {
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr;
    if (menus && menus->IsEscapeCloseEnabled() && vk == Platform::VK_ESCAPE) menus->ShowMenu(ID_MAIN);
}

void TMenuSelectLevel::StartPlay(bool fromStage) {
    std::shared_ptr<TApplication> app = GetApplication();
    if (!app) return;
    // Endless play has no stage choice, so its stage is set here: index 10, one past the career
    // stages 0 to 9.
    if (!fromStage && app->IsEndlessMode()) app->SetCurrentStage(kEndlessStage);
    app->SetCurrentGameId(app->GetDefaultGameId());
    app->SetCutsceneShown(false);
    // The menu change comes last, so the next screen finds the level, stage, game id and cutscene
    // flag already set.
    if (std::shared_ptr<TMenuManager> menus = app->GetMenuManager()) menus->ShowMenu(ID_NEXT, nullptr);
}

// ------------------------------------------------------------ paths

void TMenuSelectLevel::AnimatePaths(int previousLevel) {
    std::shared_ptr<TApplication> app = GetApplication();
    Lark::ClipPtr root = scene ? scene->GetRoot() : nullptr;
    Lark::ClipPtr pivot = root ? root->FindChild("PIVOT_Animation") : nullptr;
    Lark::ClipPtr animation = pivot ? pivot->FindChild("Animation") : nullptr;
    if (!animation || !app) return;
    const int current = app->GetCurrentLevel();
    // Choosing the same level again leaves the paths as they are.
    if (previousLevel == current) return;
    auto pathAnimation = [&](int i) -> std::shared_ptr<Lark::TTimeAnimation> {
        Lark::ClipPtr pathPivot = animation->FindChild("PIVOT_path_" + std::to_string(i));
        Lark::ClipPtr path = pathPivot ? pathPivot->FindChild("path_" + std::to_string(i)) : nullptr;
        return path ? scene->GetClipContentCast<Lark::TTimeAnimation>(path->GetFullName()) : nullptr;
    };
    if (previousLevel < current) {
        int startFrame = 0;
        bool running = false;
        // The order of the loop matters: the path after the previous level settles startFrame, and
        // the later ones up to the current level take it over. Going from 1 to 4, path 2 settles
        // the frame, and paths 3 and 4 play from it in step.
        for (int i = 0; i < kLevelCount; ++i) {
            std::shared_ptr<Lark::TTimeAnimation> path = pathAnimation(i);
            if (!path) continue;
            // A path already moving gives its frame to the ones that join, so that they run in
            // step with it. Coming from level 0, frame 1 is used instead.
            if (path->IsPlaying() && path->GetCurrentFrame() != 0) {
                running = true;
                startFrame = previousLevel == 0 ? 1 : path->GetCurrentFrame();
            }
            if (i == previousLevel + 1) {
                if (running) {
                    path->GotoFrame(startFrame);
                    path->Play();
                } else {
                    // A missing "play" frame starts the later paths at their
                    // beginning.
                    startFrame = std::max(0, path->GetNamedFrameTime("play", 0));
                }
            } else if (i > previousLevel && i <= current) {
                path->GotoFrame(startFrame);
                path->Play();
            }
        }
        return;
    }
    // Going back rewinds and stops the paths beyond the new level: from 4 to 2, path 3 and all
    // later ones. Those up to the current level are untouched.
    for (int i = current + 1; i < kLevelCount; ++i) {
        if (std::shared_ptr<Lark::TTimeAnimation> path = pathAnimation(i)) {
            path->GotoFrame(0);
            path->Stop();
        }
    }
}

std::shared_ptr<TMenuBase> CreateMenuSelectLevel(const std::shared_ptr<TApplication>& application,
                                                 const std::string& path) {
    auto screen = std::make_shared<TMenuSelectLevel>();
    // Init is handed the screen's own shared pointer, so the object has to be made by make_shared
    // before it can be set up.
    screen->Init(screen, application, path);
    return screen;
}
