/*
 * Runs a tutorial as a row of step clips on a screen, one shown at a time, with the Next and Skip
 * buttons moved to markers inside it. Init collects the usable steps and shows none; Advance leads
 * from the waiting state (current is -1) through the steps to the end (current equals their
 * count), after a question to the player where the profile calls for one. Next and a step's own
 * delay both go through HideAndAdvance, which hides the step, runs the pending callback and then
 * moves on.
 */
#include "game/app/Tutorial.h"

#include "framework/data/DataProblems.h"
#include "framework/scene/Command.h"
#include "framework/scene/Scene.h"
#include "framework/widgets/ButtonEx.h"
#include "framework/widgets/WidgetContainer.h"
#include "game/app/BaseConfig.h"
#include "game/app/GameplayLog.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"
#include "game/menus/Button.h"
#include "game/menus/MenuBase.h"
#include "game/menus/MenuManager.h"

namespace {

// The first child's name of the named child of a step clip; empty when
// either is missing.
std::string FirstChildName(const Lark::ClipPtr& step, const char* name)
{
    // Step values are written in the scene as clip names: a child named "2.5" under AutoNext gives
    // the text "2.5", which Init then parses as seconds.
    const Lark::ClipPtr holder = step->FindChild(name);
    if (!holder || holder->GetChildCount() == 0) return {};
    const Lark::ClipPtr first = holder->GetChild(0);
    return first ? first->GetName() : std::string();
}

void BringWidgetToFront(const std::shared_ptr<TButton>& button)
{
    if (!button || !button->GetWidget()) return;
    if (Lark::WidgetContainer* parent = button->GetWidget()->GetParent())
        parent->BringToFront(button->GetWidget().get());
}

}  // namespace

TTutorial::~TTutorial() = default;

std::shared_ptr<TTutorial> CreateTutorial(const std::shared_ptr<IGame>& game, const std::string& id,
                                          const std::shared_ptr<TMenuBase>& screen, const Lark::ClipPtr& tutorialClip)
{
    auto tutorial = std::make_shared<TTutorial>();
    if (!tutorial->Init(tutorial, game, id, screen, tutorialClip)) return nullptr;
    return tutorial;
}

bool TTutorial::Init(const std::weak_ptr<TTutorial>& selfPointer, const std::shared_ptr<IGame>& gamePointer,
                     const std::string& tutorialId, const std::shared_ptr<TMenuBase>& owner,
                     const Lark::ClipPtr& tutorialClip)
{
    self = selfPointer;
    game = gamePointer;
    id = tutorialId;
    std::shared_ptr<TMenuBase> host = owner;
    if (!host && gamePointer) host = gamePointer->GetScreen();
    screen = host;
    if (!host) return false;

    // The buttons show only while a step of a running tutorial does: they
    // are hidden first, so that a screen whose tutorial cannot run here (a
    // later stage, no steps) never shows them.
    nextButton = host->GetButton("TutorialNextButton");
    skipButton = host->GetButton("TutorialSkipButton");
    if (nextButton) nextButton->SetVisible(false);
    if (skipButton) skipButton->SetVisible(false);
    if (!nextButton || !skipButton) return false;

    const std::shared_ptr<Lark::Scene> scene = host->GetScene();
    clip = tutorialClip;
    if (!clip && scene && scene->GetRoot()) clip = scene->GetRoot()->FindChild("Tutorial");
    if (!clip) return false;

    // A tutorial belongs to the stage groups its scene shows.
    const int mask = scene ? scene->GetGroupMask() : -1;
    // One shared bit is enough: group 2 runs under mask 6 but not under mask 5, and a group of 0
    // runs under none. A screen without a scene gives the mask -1, which lets through each nonzero
    // group.
    if ((clip->GetGroup() & mask) == 0) return false;

    InstallButton(nextButton, &TTutorial::OnNextClicked);
    InstallButton(skipButton, &TTutorial::Skip);

    for (int i = 0; i < clip->GetChildCount(); ++i) {
        const Lark::ClipPtr stepClip = clip->GetChild(i);
        if (!stepClip || (stepClip->GetGroup() & mask) == 0) continue;
        auto step = std::make_shared<TStep>();
        step->clip = stepClip;
        step->nextMarker = stepClip->FindChild("Next");
        step->skipMarker = stepClip->FindChild("Skip");
        const std::string delay = FirstChildName(stepClip, "AutoNext");
        if (!delay.empty() && !ParseDecimalFloat(delay, step->autoNextDelay)) {
            Lark::ReportDataProblem("Tutorial step %s: AutoNext '%s' is not a number of seconds and is ignored",
                                    stepClip->GetName().c_str(), delay.c_str());
            step->autoNextDelay = -1.0f;
        }
        step->action = FirstChildName(stepClip, "Action");
        if (step->action.empty() && step->autoNextDelay < 0.0f && !step->nextMarker) {
            Lark::ReportDataProblem("Tutorial step %s has no Action, AutoNext or Next and is left out",
                                    stepClip->GetName().c_str());
            continue;
        }
        stepClip->SetShown(false);
        steps.push_back(step);
    }
    if (steps.empty()) return false;
    current = -1;

    const std::shared_ptr<TGameProfile> profile = GetProfile();
    // Skip puts current past the last step (2 when there are two), so Init still succeeds but a
    // later Advance shows nothing.
    if (profile && profile->IsTutorialSkipped(id)) Skip();
    return true;
}

void TTutorial::InstallButton(const std::shared_ptr<TButton>& button, void (TTutorial::*press)())
{
    if (Lark::ButtonEx* widget = button->GetWidget().get()) {
        // The button holds only a weak pointer, so it neither keeps the tutorial alive nor calls
        // into one that is gone.
        std::weak_ptr<TTutorial> weak = self;
        // The step under the button goes as it is pressed (the next one may
        // show its Next in the same place, the last one what lay under it):
        // the button acts once for a run of quick presses, as a plain button
        // does.
        widget->SetOnPress([weak, press] {
            if (const std::shared_ptr<TTutorial> tutorial = weak.lock()) ((*tutorial).*press)();
        });
    }
    button->SetVisible(false);
}

// Each link of the chain may be missing, and the answer is then empty: Init passes over its check
// for a skipped tutorial, and Advance runs the steps without asking.
std::shared_ptr<TGameProfile> TTutorial::GetProfile() const
{
    const std::shared_ptr<TMenuBase> host = screen.lock();
    const std::shared_ptr<TApplication> application = host ? host->GetApplication() : nullptr;
    const std::shared_ptr<TProfileManager> profiles = application ? application->GetProfileManager() : nullptr;
    return profiles ? std::dynamic_pointer_cast<TGameProfile>(profiles->GetCurrentProfile()) : nullptr;
}

bool TTutorial::Ask(const Callback& onDone)
{
    const std::shared_ptr<TMenuBase> host = screen.lock();
    const std::shared_ptr<TApplication> application = host ? host->GetApplication() : nullptr;
    const std::shared_ptr<TMenuManager> menus = application ? application->GetMenuManager() : nullptr;
    if (!menus) return false;
    menus->ShowDialog(ID_SKIP_TUTORIAL_DIALOG);
    // The dialog just shown is expected on top. When the top menu is of another type the answer is
    // false, and Advance starts the steps without the question.
    const auto question = std::dynamic_pointer_cast<ISkipTutorialQuestion>(menus->GetTopMenu());
    if (!question) return false;
    if (id.empty()) question->SetAllTutorials(self);
    else question->SetTutorial(id, self);
    std::weak_ptr<TTutorial> weak = self;
    question->SetOnYes([weak, onDone] {
        if (const std::shared_ptr<TTutorial> tutorial = weak.lock()) tutorial->Advance(onDone);
    });
    return true;
}

void TTutorial::Advance(Callback onDone)
{
    const std::shared_ptr<TTutorial> keep = self.lock();
    const int count = static_cast<int>(steps.size());
    // While the question is open current stays -1. The Yes answer calls Advance again with the
    // same callback, and this second pass looks at the profile anew, so the tutorial must count as
    // asked by then or the question comes up again.
    if (current < 0) {
        if (const std::shared_ptr<TGameProfile> profile = GetProfile()) {
            const bool asked = id.empty() ? profile->IsAllTutorialsAsked() : profile->IsTutorialAsked(id);
            const bool allSkipped = profile->IsAllTutorialsSkipped();
            if (!asked && !allSkipped) {
                // Without the question the tutorial simply runs.
                if (Ask(onDone)) return;
            } else if (allSkipped || (!id.empty() && profile->IsTutorialSkipped(id))) {
                Skip();
                return;
            }
        }
        current = 0;
    } else if (current < count) {
        // The index stops at the count: with three steps it goes 0, 1, 2, 3, and further calls
        // leave it at 3 with both buttons hidden.
        ++current;
    }

    pending = nullptr;
    if (HasCurrentStep()) {
        ShowStep(*steps[current]);
    } else {
        nextButton->SetVisible(false);
        skipButton->SetVisible(false);
    }
    // Stored only once the step is shown, the callback waits for the next HideAll, which runs it
    // as this step goes.
    pending = std::move(onDone);
}

void TTutorial::PlaceButton(const std::shared_ptr<TButton>& button, const Lark::ClipPtr& marker)
{
    const Lark::ClipPtr buttonClip = button->GetClip();
    if (!marker || !buttonClip) {
        button->SetVisible(false);
        return;
    }
    const Lark::LarkVector2 at = marker->GetWorldPosition();
    buttonClip->SetWorldPosition(at.x, at.y);
    button->SetVisible(true);
    BringWidgetToFront(button);
}

void TTutorial::ShowStep(TStep& step)
{
    step.clip->SetShown(true);
    PlaceButton(nextButton, step.nextMarker);
    PlaceButton(skipButton, step.skipMarker);
    if (step.autoNextDelay > 0.0f) {
        const std::shared_ptr<IGame> running = game.lock();
        const std::shared_ptr<Lark::TCommandManager> commands = running ? running->GetCommandManager() : nullptr;
        if (commands) {
            // The command belongs to this step: once the tutorial has moved
            // on it does nothing.
            std::weak_ptr<TTutorial> weak = self;
            // The index is copied now and compared when the command fires: if the player pressed
            // Next on step 1 during its delay, current is 2 by then and the late command leaves
            // step 2 alone.
            const int index = current;
            commands->AddCommand(
                [weak, index] {
                    const std::shared_ptr<TTutorial> tutorial = weak.lock();
                    if (tutorial && tutorial->current == index) tutorial->HideAndAdvance();
                },
                0.0f, step.autoNextDelay);
        }
    }
}

void TTutorial::HideAndAdvance(Callback onDone)
{
    // The callback run by HideAll may drop the last other owner of the tutorial; this reference
    // keeps the object alive for the Advance that follows.
    const std::shared_ptr<TTutorial> keep = self.lock();
    HideAll();
    Advance(std::move(onDone));
}

void TTutorial::HideAll()
{
    for (const std::shared_ptr<TStep>& step : steps) step->clip->SetShown(false);
    nextButton->SetVisible(false);
    skipButton->SetVisible(false);
    // Pending is emptied before the callback runs, so a callback that reaches HideAll again does
    // not run itself twice. Current still names the step just hidden at that point, as the callers
    // move the index only afterwards.
    Callback done = std::move(pending);
    pending = nullptr;
    if (done) done();
}

void TTutorial::Skip()
{
    const std::shared_ptr<TTutorial> keep = self.lock();
    // The step must be hidden before the index moves, since HasCurrentStep is false once current
    // equals the count.
    if (HasCurrentStep() && !IsCurrentStepHidden()) HideAll();
    current = static_cast<int>(steps.size());
    LogGameplay("\tTUTORIAL SKIPPED!");
}

bool TTutorial::HasCurrentStep() const { return current >= 0 && current < static_cast<int>(steps.size()); }

// Also false when no step is current, so callers that need a step on screen test HasCurrentStep as
// well.
bool TTutorial::IsCurrentStepHidden() const { return HasCurrentStep() && !steps[current]->clip->IsVisible(); }

std::string TTutorial::GetCurrentStepName() const
{
    if (!HasCurrentStep() || IsCurrentStepHidden()) return {};
    return steps[current]->action;
}

void TTutorial::OnNextClicked()
{
    if (HasCurrentStep() && !IsCurrentStepHidden()) HideAndAdvance();
}
