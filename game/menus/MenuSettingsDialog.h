#pragma once
// The settings dialog: music and sound volume sliders with their percentage,
// check boxes for the game's cursors, full screen, expert difficulty and the
// tutorial, OK ("YesButton") and Cancel ("NoButton"). Every change takes
// effect at once; OK saves the current profile and reports each changed
// setting as a "SETTING_DIALOG" event, Cancel puts everything back as it
// was when the dialog opened. Difficulty cannot change while a career or
// endless game is under way.

#include <memory>
#include <string>

#include "game/menus/MenuBase.h"

class TGameProfile;

class TMenuSettingsDialog : public TMenuBase {
public:
    static constexpr const char* kMenuClickSound = "SND_COMMON_MENUCLICK";

    void Init(const std::shared_ptr<TMenuBase>& self, const std::shared_ptr<TApplication>& application,
              const std::string& path) override;
    bool Load() override;
    void OnButtonClick(const ButtonPtr& button) override;
    void OnCheckButtonClick(const ButtonPtr& button) override;
    void OnSlide(const ButtonPtr& button) override;
    void OnSlideEnd(const ButtonPtr& button) override;
    // Enter and Escape act as OK and Cancel while the menus let Escape close
    // dialogs.
    void OnKeyDown(int vk) override;

    // The value as a whole percentage (rounded) in the "Text" and
    // "TextShadow" clips beside the slider.
    virtual void ShowSlideValue(const ButtonPtr& slider, float value);
    virtual void Apply();
    virtual void Cancel();
    // Starts the current profile's progress over.
    virtual void ResetProfile();
    std::shared_ptr<TMenuSettingsDialog> GetSelf() const { return LockSelf<TMenuSettingsDialog>(); }

    // "50%" for 0.504, "51%" for 0.506.
    static std::string PercentText(float value);

private:
    std::shared_ptr<TGameProfile> CurrentGameProfile() const;
    void SetCustomCursors(bool on);
    void SetFullscreen(bool on);
    void SetTutorialsShown(bool shown, bool asked);

    float sfxVolumeAtOpen = 0.0f;
    float musicVolumeAtOpen = 0.0f;
    bool fullscreenAtOpen = false;
    bool cursorsAtOpen = false;
    bool expertAtOpen = false;
    bool tutorialsSkippedAtOpen = false;
    ButtonPtr musicVolumeButton;
    ButtonPtr soundVolumeButton;
    ButtonPtr fullscreenButton;
    ButtonPtr useGameCursorsButton;
    ButtonPtr difficultyButton;
    ButtonPtr tutorialButton;
    ButtonPtr fullscreenLabelButton;
    ButtonPtr useGameCursorsLabelButton;
    ButtonPtr difficultyLabelButton;
    ButtonPtr tutorialLabelButton;
};

std::shared_ptr<TMenuBase> CreateMenuSettingsDialog(const std::shared_ptr<TApplication>& application,
                                                    const std::string& path);
