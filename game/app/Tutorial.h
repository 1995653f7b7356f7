#pragma once
// Step-by-step hints over a screen. Each step is a child clip of the
// screen's "Tutorial" clip, shown in turn with a Next button placed at the
// step's "Next" marker and a Skip button at its "Skip" marker (a step
// without a marker shows no such button). A step ends when Next is pressed,
// when its "AutoNext" delay runs out, or when the game reports that the step's
// "Action" was done; Skip ends the whole tutorial. The current game profile's
// tutorial flags, and the first time the player's answer to the skip-tutorial
// question, decide whether it runs at all.
//
// Nothing holds the tutorial but its owner: the buttons, the AutoNext
// commands and the question keep weak pointers to it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/scene/Clip.h"

class IGame;
class TButton;
class TGameProfile;
class TMenuBase;
class TTutorial;

// What the tutorial asks of the skip-tutorial question (a dialog of the
// menus, opened over the screen). Yes stores "ask no more, do not skip" and
// runs its Yes function; No stores "ask no more, skip" and skips the
// remembered tutorial when it shows a step.
class ISkipTutorialQuestion {
public:
    virtual ~ISkipTutorialQuestion() = default;
    // The question covers every tutorial.
    virtual void SetAllTutorials(const std::weak_ptr<TTutorial>& tutorial) = 0;
    // The question covers the tutorial of that id.
    virtual void SetTutorial(const std::string& id, const std::weak_ptr<TTutorial>& tutorial) = 0;
    virtual void SetOnYes(std::function<void()> onYes) = 0;
};

class TTutorial {
public:
    using Callback = std::function<void()>;

    struct TStep {
        // Empty when the step has none.
        std::string action;
        Lark::ClipPtr clip;
        // Where the Next and Skip buttons stand while the step shows; a
        // step without a marker shows no such button.
        Lark::ClipPtr nextMarker;
        Lark::ClipPtr skipMarker;
        // Seconds; -1 when the step has none.
        float autoNextDelay = -1.0f;
    };

    virtual ~TTutorial();
    // Reads the steps and takes the buttons; false when the tutorial clip is
    // missing or outside the scene's groups, a button is missing, or no step
    // could ever end.
    virtual bool Init(const std::weak_ptr<TTutorial>& self, const std::shared_ptr<IGame>& game,
                      const std::string& id, const std::shared_ptr<TMenuBase>& screen,
                      const Lark::ClipPtr& tutorialClip);

    // The first call starts the tutorial (or asks, or skips it), later ones
    // show the next step. The callback runs once, when that step is hidden.
    void Advance(Callback onDone = {});
    void HideAndAdvance(Callback onDone = {});
    // Hides every step and both buttons and runs the pending callback.
    void HideAll();
    // Ends the tutorial: no step is current any more.
    void Skip();
    bool HasCurrentStep() const;
    bool IsCurrentStepHidden() const;
    // The current step's action; empty when none is current or it is hidden.
    std::string GetCurrentStepName() const;
    // The Next button's press.
    void OnNextClicked();

    int GetCurrentIndex() const { return current; }
    const std::vector<std::shared_ptr<TStep>>& GetSteps() const { return steps; }

private:
    // The current game profile; empty without one.
    std::shared_ptr<TGameProfile> GetProfile() const;
    // Opens the skip-tutorial question; false when it cannot be asked.
    bool Ask(const Callback& onDone);
    void InstallButton(const std::shared_ptr<TButton>& button, void (TTutorial::*press)());
    void ShowStep(TStep& step);
    // Shows the button on the marker, or hides it without one.
    static void PlaceButton(const std::shared_ptr<TButton>& button, const Lark::ClipPtr& marker);

    std::weak_ptr<TTutorial> self;
    std::weak_ptr<IGame> game;
    std::weak_ptr<TMenuBase> screen;
    Lark::ClipPtr clip;
    std::string id;
    std::vector<std::shared_ptr<TStep>> steps;
    int current = -1;
    std::shared_ptr<TButton> skipButton;
    std::shared_ptr<TButton> nextButton;
    Callback pending;
};

// Empty when the tutorial cannot run here. The screen defaults to the game's
// screen, the tutorial clip to that screen's "Tutorial" clip.
std::shared_ptr<TTutorial> CreateTutorial(const std::shared_ptr<IGame>& game, const std::string& id,
                                          const std::shared_ptr<TMenuBase>& screen = nullptr,
                                          const Lark::ClipPtr& tutorialClip = nullptr);
