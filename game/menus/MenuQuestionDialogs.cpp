/*
 * Answers the questions put by the four dialogs and turns a click into stored state. A handler
 * accepts a click only by button name, pins the dialog, closes it through CloseTopDialog, then
 * applies the answer. The dialogs other than the confirmation also hold a batch of saves open
 * meanwhile, write the profile found by AnswerProfile, and report an event last. The application
 * is looked up afresh for an answer, and a missing application, manager or profile just drops the
 * step that needs it.
 */
#include "game/menus/MenuQuestionDialogs.h"

#include "framework/app/OSServices.h"
#include "framework/data/ProfileManager.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/menus/Button.h"
#include "game/menus/MenuManager.h"
#include "platform/window/Window.h"

namespace {

// The current game profile as the answer is given; empty without one.
std::shared_ptr<TGameProfile> AnswerProfile(const TMenuBase& dialog)
{
    const std::shared_ptr<TApplication> app = dialog.GetApplication();
    return app ? app->GetCurrentGameProfile() : nullptr;
}

// An answer is the player's choice: on the disk as it is given, so that a
// kill right after keeps it. Called inside the answer's batch of saves, so
// that what the answer changes is written once, as the batch ends.
void KeepAnswer(const TMenuBase& dialog)
{
    const std::shared_ptr<TApplication> app = dialog.GetApplication();
    if (const std::shared_ptr<TProfileManager> profiles = app ? app->GetProfileManager() : nullptr)
        profiles->SaveCurrentProfile();
}

// Calling an empty std::function throws std::bad_function_call, so a callback the opener never set
// is skipped here.
void Run(const std::function<void()>& callback)
{
    if (callback) callback();
}

}  // namespace

// Without an application or a menu manager the answer is no, and Escape then does nothing.
bool EscapeClosesDialogs(const TMenuBase& dialog)
{
    const std::shared_ptr<TApplication> app = dialog.GetApplication();
    const std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr;
    return menus && menus->IsEscapeCloseEnabled();
}

// The argument only leads to the application. What closes is whatever dialog is on top, so call
// this before anything that may open another one.
void CloseTopDialog(const TMenuBase& dialog)
{
    const std::shared_ptr<TApplication> app = dialog.GetApplication();
    if (const std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr)
        menus->ShowDialog(ID_BACK);
}

// ------------------------------------------------------------ confirmation

void TMenuConfirmDialog::OnButtonClick(const ButtonPtr& button)
{
    if (!button) return;
    // The dialog leaves the stack below; it stays alive for the answer.
    const std::shared_ptr<TMenuBase> keep = LockSelf<TMenuBase>();
    if (button->name == "YesButton") {
        // Closing comes before the callback: if onYes opened a dialog of its own first, ID_BACK
        // would close that one instead.
        CloseTopDialog(*this);
        Run(onYes);
    } else if (button->name == "NoButton") {
        CloseTopDialog(*this);
    }
}

void TMenuConfirmDialog::OnKeyDown(int vk)
{
    if (vk == Platform::VK_ESCAPE && EscapeClosesDialogs(*this)) CloseTopDialog(*this);
}

// ------------------------------------------------------------ tutorial question

void TMenuSkipTutorialDialog::SetAllTutorials(const std::weak_ptr<TTutorial>& asking)
{
    // An id left from an earlier SetTutorial would narrow the answer to that single tutorial.
    tutorialId.clear();
    tutorial = asking;
}

// An empty id here has the same effect as SetAllTutorials. The asking tutorial is held weakly, so
// the dialog doesn't prolong its life.
void TMenuSkipTutorialDialog::SetTutorial(const std::string& id, const std::weak_ptr<TTutorial>& asking)
{
    tutorialId = id;
    tutorial = asking;
}

void TMenuSkipTutorialDialog::OnButtonClick(const ButtonPtr& button)
{
    if (!button) return;
    const bool yes = button->name == "YesButton";
    // Without this test any other button would count as a "no" and be written to the profile.
    if (!yes && button->name != "NoButton") return;
    const std::shared_ptr<TMenuBase> keep = LockSelf<TMenuBase>();
    // The batch is a local and lasts until the handler returns, so it also spans whatever the
    // callback or Skip below does.
    Lark::ProfileSaveBatch saves;
    CloseTopDialog(*this);
    if (const std::shared_ptr<TGameProfile> profile = AnswerProfile(*this)) {
        // "Yes" keeps the tutorial: skip false; either answer stops the asking.
        if (tutorialId.empty())
            profile->SetAllTutorialsFlags(!yes, true);
        else
            profile->SetTutorialFlags(tutorialId, !yes, true);
        KeepAnswer(*this);
    }
    // "Yes" runs the callback and leaves the tutorial alone. "No" never runs it, but skips the
    // asking tutorial if that still exists and is on a step.
    if (yes) {
        Run(onYes);
    } else if (const std::shared_ptr<TTutorial> asking = tutorial.lock(); asking && asking->HasCurrentStep()) {
        asking->Skip();
    }
    Lark::TrackEvent("SKIP_TUTORIAL_DIALOG", yes ? "skip=1" : "skip=0");
}

void TMenuSkipTutorialDialog::OnKeyDown(int vk)
{
    // Escape is no answer: no flag is written, no callback runs and the tutorial isn't skipped.
    if (vk == Platform::VK_ESCAPE && EscapeClosesDialogs(*this)) CloseTopDialog(*this);
}

// ------------------------------------------------------------ expert offer

void TMenuTryExpertModeDialog::OnButtonClick(const ButtonPtr& button)
{
    if (!button) return;
    const bool yes = button->name == "YesButton";
    if (!yes && button->name != "NoButton") return;
    const std::shared_ptr<TMenuBase> keep = LockSelf<TMenuBase>();
    Lark::ProfileSaveBatch saves;
    CloseTopDialog(*this);
    const std::shared_ptr<TApplication> app = GetApplication();
    // "No" leaves the mode as it is, and doesn't switch expert mode off.
    if (yes && app) app->SetExpertMode(true);
    if (const std::shared_ptr<TGameProfile> profile = AnswerProfile(*this)) {
        // Both flags are set for a "no" as well, since they record that the question was answered,
        // not how.
        profile->SetDifficultySelected(true);
        profile->SetExpertInRowAsked(true);
        KeepAnswer(*this);
    }
    // The opener is called after the mode and the flags are set, so it can already read the
    // outcome.
    Run(onClose);
    Lark::TrackEvent("RAISE_DIFFICULTY", yes ? "raise=1" : "raise=0");
}

// ------------------------------------------------------------ difficulty choice

void TMenuChooseDifficultyDialog::OnButtonClick(const ButtonPtr& button)
{
    if (!button) return;
    const bool expert = button->name == "ExpertButton";
    if (!expert && button->name != "NormalButton") return;
    const std::shared_ptr<TMenuBase> keep = LockSelf<TMenuBase>();
    Lark::ProfileSaveBatch saves;
    CloseTopDialog(*this);
    const std::shared_ptr<TApplication> app = GetApplication();
    // The mode is set for either button, so choosing normal also turns off an expert mode that was
    // on.
    if (app) app->SetExpertMode(expert);
    if (const std::shared_ptr<TGameProfile> profile = AnswerProfile(*this)) {
        profile->SetDifficultySelected(true);
        KeepAnswer(*this);
    }
    // The event's value is the game's own: 1 for the normal difficulty.
    Lark::TrackEvent("CHOOSE_DIFFICULTY", expert ? "expert=0" : "expert=1");
}

// ------------------------------------------------------------ creators

std::shared_ptr<TMenuBase> CreateMenuConfirmDialog(const std::shared_ptr<TApplication>& application,
                                                   const std::string& path)
{
    // Until the opener calls SetOnYes, "YesButton" merely closes the dialog.
    return CreateMenuScreen<TMenuConfirmDialog>(application, path);
}

std::shared_ptr<TMenuBase> CreateMenuSkipTutorialDialog(const std::shared_ptr<TApplication>& application,
                                                        const std::string& path)
{
    // The opener still has to call SetAllTutorials or SetTutorial. As created, the id is empty, so
    // an answer would cover all tutorials, and there is no asking tutorial to skip.
    return CreateMenuScreen<TMenuSkipTutorialDialog>(application, path);
}

std::shared_ptr<TMenuBase> CreateMenuTryExpertModeDialog(const std::shared_ptr<TApplication>& application,
                                                         const std::string& path)
{
    return CreateMenuScreen<TMenuTryExpertModeDialog>(application, path);
}

std::shared_ptr<TMenuBase> CreateMenuChooseDifficultyDialog(const std::shared_ptr<TApplication>& application,
                                                            const std::string& path)
{
    return CreateMenuScreen<TMenuChooseDifficultyDialog>(application, path);
}
