/*
 * Lets the player change volumes, window mode, cursors, difficulty and tutorials, with changes
 * taking effect while the dialog is still open. Load records the values at open and sets the
 * controls from them; OnSlide, OnSlideEnd and OnCheckButtonClick then pass changes straight to the
 * application, the cursor manager or the profile. Apply therefore has little left to set: it
 * saves, and reports what differs from the recorded values. Cancel uses the same record to put
 * things back. Both close the dialog through ID_BACK, and the progress reset goes by way of a
 * confirmation dialog.
 */
#include "game/menus/MenuSettingsDialog.h"

#include "framework/app/CursorManager.h"
#include "framework/app/IMainLoop.h"
#include "framework/app/InputManager.h"
#include "framework/app/LarkAppBase.h"
#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/data/StringUtils.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "game/app/ClipHelpers.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/menus/Button.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuQuestionDialogs.h"

namespace {

constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;

void SetButtonEnabled(const TMenuBase::ButtonPtr& button, bool enabled) {
    if (button) button->SetEnabled(enabled);
}

void SetButtonVisible(const TMenuBase::ButtonPtr& button, bool visible) {
    if (button) button->SetVisible(visible);
}

void SetButtonChecked(const TMenuBase::ButtonPtr& button, bool checked) {
    if (!button) return;
    if (checked)
        button->SetChecked();
    else
        button->SetUnchecked();
}

// A missing button reads as unchecked. Comparisons with a value at open must therefore test the
// button itself as well.
bool IsChecked(const TMenuBase::ButtonPtr& button) { return button && button->IsChecked(); }

void TrackSetting(const std::string& parameters) { Lark::TrackEvent("SETTING_DIALOG", parameters); }

}  // namespace

void TMenuSettingsDialog::Init(const std::shared_ptr<TMenuBase>& selfPtr, const std::shared_ptr<TApplication>& app,
                               const std::string& path) {
    TMenuBase::Init(selfPtr, app, path);
}

std::shared_ptr<TGameProfile> TMenuSettingsDialog::CurrentGameProfile() const {
    std::shared_ptr<TApplication> app = GetApplication();
    return app ? app->GetCurrentGameProfile() : nullptr;
}

std::string TMenuSettingsDialog::PercentText(float value) {
    // The percent the settings file keeps for the volume.
    return std::to_string(Lark::VolumePercent(value)) + "%";
}

bool TMenuSettingsDialog::Load() {
    // The buttons are looked up after the base has loaded the layout. One that the layout lacks is
    // null, and the code below and the handlers allow for that.
    const bool ok = TMenuBase::Load();
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TGameProfile> profile = CurrentGameProfile();

    musicVolumeButton = GetButton("MusicVolumeButton");
    soundVolumeButton = GetButton("SoundVolumeButton");
    fullscreenButton = GetButton("FullscreenButton");
    useGameCursorsButton = GetButton("UseGameCursorsButton");
    difficultyButton = GetButton("DifficultyButton");
    tutorialButton = GetButton("TutorialButton");
    fullscreenLabelButton = GetButton("FullscreenLabelButton");
    useGameCursorsLabelButton = GetButton("UseGameCursorsLabelButton");
    difficultyLabelButton = GetButton("DifficultyLabelButton");
    tutorialLabelButton = GetButton("TutorialLabelButton");

    // The values at open: the reference of both OK and Cancel.
    std::shared_ptr<Lark::ICursorManager> cursors = Lark::GetCursorManager();
    std::shared_ptr<Lark::IMainLoop> mainLoop = Lark::GetMainLoop();
    // Recorded before any control is set, so the record holds the application's values and not
    // what a slider makes of them.
    sfxVolumeAtOpen = app ? app->GetSfxVolume() : 0.0f;
    musicVolumeAtOpen = app ? app->GetMusicVolume() : 0.0f;
    // Without a main loop (a run without a window) the wanted mode stands in.
    fullscreenAtOpen = mainLoop ? mainLoop->IsFullscreen() : app && app->WantsFullscreen();
    // Without a cursor manager this reads as off.
    cursorsAtOpen = cursors && cursors->GetCustomCursorsFlag();
    expertAtOpen = app && app->IsExpertMode();
    tutorialsSkippedAtOpen = profile && profile->IsAllTutorialsSkipped();

    if (musicVolumeButton) {
        musicVolumeButton->SetSlideValue(musicVolumeAtOpen);
        // The label shows the value read back from the slider, so the text and the knob agree.
        ShowSlideValue(musicVolumeButton, musicVolumeButton->GetSlideValue());
    }
    if (soundVolumeButton) {
        soundVolumeButton->SetSlideValue(sfxVolumeAtOpen);
        ShowSlideValue(soundVolumeButton, soundVolumeButton->GetSlideValue());
    }
    SetButtonChecked(useGameCursorsButton, cursorsAtOpen);
    SetButtonChecked(fullscreenButton, fullscreenAtOpen);
    SetButtonChecked(difficultyButton, expertAtOpen);
    // Difficulty changes only before a game is started.
    if (app && app->IsGameStarted()) {
        SetButtonEnabled(difficultyButton, false);
        SetButtonEnabled(difficultyLabelButton, false);
    }
    // Checked: tutorials are shown.
    SetButtonChecked(tutorialButton, !tutorialsSkippedAtOpen);
    // When a window isn't allowed, the box and its label are locked and the layout's warning is
    // shown to explain why.
    if (app && !app->IsWindowedAllowed()) {
        SetButtonEnabled(fullscreenButton, false);
        SetButtonEnabled(fullscreenLabelButton, false);
        if (Lark::ClipPtr warning = scene && scene->GetRoot() ? scene->GetRoot()->FindChild("Fullscreen.Warning")
                                                              : nullptr)
            warning->SetVisible(true);
    }
    std::shared_ptr<Lark::InputManager> input = Lark::GetInputManager();
    // Without a mouse pointer the cursor choice has no meaning, so it is hidden, not just
    // disabled. A missing input manager leaves it visible.
    if (input && !input->HasMousePointer()) {
        SetButtonVisible(useGameCursorsLabelButton, false);
        SetButtonVisible(useGameCursorsButton, false);
    }
    if (ButtonPtr reset = FindButton("ResetProfileButton")) {
        std::shared_ptr<TProfileManager> profiles = app ? app->GetProfileManager() : nullptr;
        // The reset is offered for profile kind 1 only, and hidden when there is no profile
        // manager to ask.
        reset->SetVisible(profiles && profiles->GetProfileKind() == 1);
    }
    return ok;
}

// ------------------------------------------------------------ sliders

void TMenuSettingsDialog::ShowSlideValue(const ButtonPtr& slider, float value) {
    // The percent labels are not children of the slider: they sit in the group two levels above
    // its clip. If that chain is broken, no text is shown and the slider still works.
    Lark::ClipPtr clip = slider ? slider->GetClip() : nullptr;
    Lark::ClipPtr group = clip && clip->GetParent() ? clip->GetParent()->GetParent() : nullptr;
    if (!group) return;
    const std::string text = PercentText(value);
    for (const char* name : {"Text", "TextShadow"})
        if (Lark::ClipPtr label = group->FindChild(name)) SetClipTextWithShadowsNarrow(label, text);
}

void TMenuSettingsDialog::OnSlide(const ButtonPtr& button) {
    std::shared_ptr<TApplication> app = GetApplication();
    // Music follows the knob while it is dragged. The sound volume changes only its label here and
    // is set when the knob is let go.
    if (button && button == musicVolumeButton && app) app->SetMusicVolume(button->GetSlideValue());
    if (button && (button == musicVolumeButton || button == soundVolumeButton))
        ShowSlideValue(button, button->GetSlideValue());
}

void TMenuSettingsDialog::OnSlideEnd(const ButtonPtr& button) {
    std::shared_ptr<TApplication> app = GetApplication();
    if (!button || !app) return;
    if (button == musicVolumeButton) {
        app->SetMusicVolume(button->GetSlideValue());
    } else if (button == soundVolumeButton) {
        // The volume is set before the click sound is played, otherwise the player would hear the
        // old level.
        app->SetSfxVolume(button->GetSlideValue());
        // The player hears the new level.
        app->PlaySoundNamedOnce(kMenuClickSound);
    }
}

// ------------------------------------------------------------ boxes

void TMenuSettingsDialog::SetCustomCursors(bool on) {
    if (std::shared_ptr<Lark::ICursorManager> cursors = Lark::GetCursorManager()) cursors->SetCustomCursors(on);
}

void TMenuSettingsDialog::SetFullscreen(bool on) {
    // The main loop switches the window mode on its next frame.
    if (std::shared_ptr<TApplication> app = GetApplication()) app->SetFullscreenRequested(on);
}

void TMenuSettingsDialog::SetTutorialsShown(bool shown, bool asked) {
    // The profile stores the opposite of the box: shown true writes skip false. The asked flag is
    // written in the same call, so callers that don't mean to change it must pass its present
    // value.
    if (std::shared_ptr<TGameProfile> profile = CurrentGameProfile()) profile->SetAllTutorialsFlags(!shown, asked);
}

void TMenuSettingsDialog::OnCheckButtonClick(const ButtonPtr& button) {
    if (!button) return;
    // The button already carries its new state when this runs, so the state is passed on and not
    // inverted.
    const bool checked = button->IsChecked();
    if (button == useGameCursorsButton) {
        SetCustomCursors(checked);
    } else if (button == fullscreenButton) {
        SetFullscreen(checked);
    } else if (button == difficultyButton) {
        if (std::shared_ptr<TApplication> app = GetApplication()) app->SetExpertMode(checked);
    } else if (button == tutorialButton) {
        // Ticking the box keeps the asked flag as it was. Only Apply sets it, once the player
        // confirms.
        if (std::shared_ptr<TGameProfile> profile = CurrentGameProfile())
            SetTutorialsShown(checked, profile->IsAllTutorialsAsked());
    }
}

// ------------------------------------------------------------ buttons and keys

void TMenuSettingsDialog::OnButtonClick(const ButtonPtr& button) {
    if (!button) return;
    const std::string& name = button->GetName();
    if (name == "YesButton") {
        Apply();
    } else if (name == "NoButton" || name == "CreditsButton") {
        // The credits themselves are the button's own target.
        Cancel();
    } else if (name == "ResetProfileButton") {
        std::shared_ptr<TApplication> app = GetApplication();
        std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr;
        if (!menus) return;
        menus->ShowDialog(ID_CONFIRM_RESET_PROFILE_DIALOG);
        // The confirmation has to be fetched right after it is shown, while it is the top menu. If
        // something else is on top, the cast gives null and no reset is attached.
        if (std::shared_ptr<TMenuConfirmDialog> dialog = menus->GetTopMenuAs<TMenuConfirmDialog>()) {
            // The callback holds the settings dialog weakly, so a waiting confirmation doesn't
            // keep it alive. If it has gone by the time of the "yes", nothing is reset.
            std::weak_ptr<TMenuSettingsDialog> weakSelf = GetSelf();
            dialog->SetOnYes([weakSelf] {
                if (std::shared_ptr<TMenuSettingsDialog> settings = weakSelf.lock()) settings->ResetProfile();
            });
        }
    }
    // "FeedbackButton": this platform has no feedback service.
}

void TMenuSettingsDialog::OnKeyDown(int vk) {
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr;
    // One flag governs both keys: while the menus don't let Escape close dialogs, Enter doesn't
    // confirm either.
    if (!menus || !menus->IsEscapeCloseEnabled()) return;
    if (vk == kKeyEnter)
        Apply();
    else if (vk == kKeyEscape)
        Cancel();
}

// ------------------------------------------------------------ OK and Cancel

void TMenuSettingsDialog::Apply() {
    std::shared_ptr<TApplication> app = GetApplication();
    if (!app) return;
    std::shared_ptr<TGameProfile> profile = CurrentGameProfile();
    const bool tutorialsShown = IsChecked(tutorialButton);
    // The box means "shown" and the record means "skipped", so equal values are a change. Opened
    // with skipped false, the box is checked; unchecking it gives shown false, which equals false.
    // The button test keeps a layout without the box from reading as unchecked and turning the
    // tutorials off.
    const bool tutorialChanged = tutorialButton && tutorialsShown == tutorialsSkippedAtOpen;
    // Passing true marks the tutorial question as answered, but only when the choice really
    // changed.
    if (profile && tutorialChanged) SetTutorialsShown(tutorialsShown, true);
    // What OK confirms is on the disk now: the settings file is written
    // first, then the player's profile. A start takes the volumes from the
    // settings file and copies them into the profile, so that a kill between
    // the two writes never lets an older value win.
    app->KeepConfirmedSettings();
    if (std::shared_ptr<TProfileManager> profiles = app->GetProfileManager()) profiles->SaveCurrentProfile();

    // The reports follow the saves and cover only what differs from the values at open, so an OK
    // without changes still saves but sends no event.
    if (app->GetMusicVolume() != musicVolumeAtOpen)
        TrackSetting(FormatToStringLocal("name=Music Volume;value=%.2f", app->GetMusicVolume()));
    if (app->GetSfxVolume() != sfxVolumeAtOpen)
        TrackSetting(FormatToStringLocal("name=Sound Volume;value=%.2f", app->GetSfxVolume()));
    // Without the button test, a missing box would read as unchecked and be reported as a change
    // whenever the cursors were on at open.
    if (useGameCursorsButton && IsChecked(useGameCursorsButton) != cursorsAtOpen)
        TrackSetting(FormatToStringLocal("name=Show Custom Cursor;value=%d", IsChecked(useGameCursorsButton) ? 1 : 0));
    if (fullscreenButton && IsChecked(fullscreenButton) != fullscreenAtOpen)
        TrackSetting(FormatToStringLocal("name=Fullscreen Mode;value=%d", IsChecked(fullscreenButton) ? 1 : 0));
    if (difficultyButton && IsChecked(difficultyButton) != expertAtOpen)
        TrackSetting(FormatToStringLocal("name=Expert Mode;value=%d", IsChecked(difficultyButton) ? 1 : 0));
    // Without a profile the tutorial choice was stored nowhere, so it isn't reported either.
    if (profile && tutorialChanged)
        TrackSetting(FormatToStringLocal("name=Skip Tutorial;value=%d", tutorialsShown ? 1 : 0));

    if (std::shared_ptr<TMenuManager> menus = app->GetMenuManager()) menus->ShowDialog(ID_BACK);
}

void TMenuSettingsDialog::Cancel() {
    std::shared_ptr<TApplication> app = GetApplication();
    if (!app) return;
    // The volumes are put back without a comparison, as the sliders have already changed them:
    // music opened at 0.5 and dragged to 0.8 returns to 0.5 here.
    app->SetMusicVolume(musicVolumeAtOpen);
    app->SetSfxVolume(sfxVolumeAtOpen);
    // The boxes are compared first, so that an untouched setting causes no needless switch. For
    // the window mode that would mean another request to the main loop.
    if (useGameCursorsButton && IsChecked(useGameCursorsButton) != cursorsAtOpen) SetCustomCursors(cursorsAtOpen);
    if (fullscreenButton && IsChecked(fullscreenButton) != fullscreenAtOpen) SetFullscreen(fullscreenAtOpen);
    if (difficultyButton && IsChecked(difficultyButton) != expertAtOpen) app->SetExpertMode(expertAtOpen);
    // Equal values mean a change, as in Apply. The old choice is written back with the asked flag
    // as it stands, so cancelling doesn't count as an answer.
    if (std::shared_ptr<TGameProfile> profile = CurrentGameProfile();
        profile && tutorialButton && IsChecked(tutorialButton) == tutorialsSkippedAtOpen)
        SetTutorialsShown(!tutorialsSkippedAtOpen, profile->IsAllTutorialsAsked());
    if (std::shared_ptr<TMenuManager> menus = app->GetMenuManager()) menus->ShowDialog(ID_BACK);
}

void TMenuSettingsDialog::ResetProfile() {
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TProfileManager> profiles = app ? app->GetProfileManager() : nullptr;
    // Acts on the profile that is current when the player confirms. Without an application, a
    // manager or a profile it does nothing. The settings dialog stays open and its controls are
    // not reloaded here.
    if (std::shared_ptr<TProfile> current = profiles ? profiles->GetCurrentProfile() : nullptr)
        current->ResetProgress();
}

std::shared_ptr<TMenuBase> CreateMenuSettingsDialog(const std::shared_ptr<TApplication>& application,
                                                    const std::string& path) {
    return CreateMenuScreen<TMenuSettingsDialog>(application, path);
}
