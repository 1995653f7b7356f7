/*
 * Runs the corruption report and the sign-in dialog. Loading the sign-in dialog starts a request
 * at once; its result comes back to OnSignInResult, which closes the dialog, asks again, or goes
 * to Fail when no request can start.
 */
#include "game/menus/MenuProfileDialogs.h"

#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "game/app/TApplication.h"
#include "game/app/TProfileManager.h"
#include "game/menus/Button.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuQuestionDialogs.h"
#include "platform/window/Window.h"

// ------------------------------------------------------------ corruption report

void TMenuReportProfileCorruptionDialog::OnButtonClick(const ButtonPtr& button)
{
    // Names are case-sensitive: "OKButton" here, "OkButton" in the sign-in dialog.
    if (button && button->name == "OKButton") CloseTopDialog(*this);
}

void TMenuReportProfileCorruptionDialog::OnKeyDown(int vk)
{
    if (vk == Platform::VK_ESCAPE && EscapeClosesDialogs(*this)) CloseTopDialog(*this);
}

// ------------------------------------------------------------ sign-in

bool TMenuSignInDialog::Load()
{
    const bool loadedLayout = TMenuBase::Load();
    // Must follow the base Load, because Fail looks for its clips in the loaded scene.
    OnSignInResult(false, nullptr);
    return loadedLayout;
}

void TMenuSignInDialog::OnSignInResult(bool signedIn, const std::shared_ptr<TProfile>& /*profile*/)
{
    // Keeps the dialog alive, since the callbacks are members read after closing, here and in
    // Fail.
    const std::shared_ptr<TMenuBase> keep = LockSelf<TMenuBase>();
    if (signedIn) {
        CloseTopDialog(*this);
        if (onSignedIn) onSignedIn();
        return;
    }
    const std::shared_ptr<TApplication> app = GetApplication();
    const std::shared_ptr<TProfileManager> profiles = app ? app->GetProfileManager() : nullptr;
    // Held weakly, so a result arriving after the dialog is gone is ignored.
    std::weak_ptr<TMenuSignInDialog> weak = LockSelf<TMenuSignInDialog>();
    const bool started = profiles && profiles->SignIn([weak](bool result) {
        if (const std::shared_ptr<TMenuSignInDialog> dialog = weak.lock()) dialog->OnSignInResult(result, nullptr);
    });
    if (!started) Fail();
}

// The caller must hold a reference to the dialog. When the failure part exists, onFailed waits for
// the OkButton click.
void TMenuSignInDialog::Fail()
{
    const Lark::ClipPtr root = scene ? scene->GetRoot() : nullptr;
    const Lark::ClipPtr failed = root ? root->FindChild("FailedDialog") : nullptr;
    if (!failed) {
        CloseTopDialog(*this);
        if (onFailed) onFailed();
        return;
    }
    failed->SetVisible(true);
    if (const Lark::ClipPtr waiting = root->FindChild("Dialog")) waiting->SetVisible(false);
}

void TMenuSignInDialog::OnButtonClick(const ButtonPtr& button)
{
    if (!button || button->name != "OkButton") return;
    const std::shared_ptr<TMenuBase> keep = LockSelf<TMenuBase>();
    CloseTopDialog(*this);
    if (onFailed) onFailed();
}

void TMenuSignInDialog::OnKeyDown(int vk)
{
    if (vk != Platform::VK_ESCAPE || !EscapeClosesDialogs(*this)) return;
    const ButtonPtr ok = FindButton("OkButton");
    // Escape acts as a click on OkButton, and only while that button is visible.
    if (ok && ok->IsVisible()) OnButtonClick(ok);
}

// ------------------------------------------------------------ creators

std::shared_ptr<TMenuBase> CreateMenuReportProfileCorruptionDialog(const std::shared_ptr<TApplication>& application,
                                                                   const std::string& path)
{
    return CreateMenuScreen<TMenuReportProfileCorruptionDialog>(application, path);
}

// The callbacks start empty; set them before Load, which can already run onFailed.
std::shared_ptr<TMenuBase> CreateMenuSignInDialog(const std::shared_ptr<TApplication>& application,
                                                  const std::string& path)
{
    return CreateMenuScreen<TMenuSignInDialog>(application, path);
}
