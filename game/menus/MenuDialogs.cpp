/*
 * Gives the summary panel, the pause menu and the quit question their behaviour, much of it handed
 * straight to the menu base. The summary panel drives the current game's screen from its own
 * update, the pause menu holds one mute from Init to its destruction, and the quit question queues
 * its request on the command manager. They reach the game and the managers through the
 * application, and where a link in that chain is empty the step is skipped.
 */
#include "game/menus/MenuDialogs.h"

#include "framework/scene/Command.h"
#include "game/app/TApplication.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"
#include "game/menus/Button.h"
#include "game/menus/MenuManager.h"
#include "platform/window/Window.h"

namespace {

// Closes the top dialog on Escape while the menu manager lets Escape close
// dialogs.
void CloseOnEscape(const std::shared_ptr<TApplication>& app, int vk) {
    if (vk != Platform::VK_ESCAPE || !app) return;
    std::shared_ptr<TMenuManager> menus = app->GetMenuManager();
    if (menus && menus->IsEscapeCloseEnabled()) menus->ShowDialog(ID_BACK);
}

// T needs a default constructor and must derive from TMenuBase, as the result is returned as a
// pointer to that base.
template <class T>
std::shared_ptr<TMenuBase> Make(const std::shared_ptr<TApplication>& application, const std::string& path) {
    auto screen = std::make_shared<T>();
    screen->Init(screen, application, path);
    return screen;
}

}  // namespace

// ------------------------------------------------------------ summary

void TMenuSummaryDialog::UpdateElapsed(float seconds) {
    TMenuBase::UpdateElapsed(seconds);
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<IGame> game = app ? app->GetCurrentGame() : nullptr;
    // Hands on the same seconds the panel got, which keeps the game's screen moving underneath.
    // With no current game, only the panel advances.
    if (std::shared_ptr<TGameBase> screen = game ? game->GetScreen() : nullptr) screen->UpdateElapsed(seconds);
}

void TMenuSummaryDialog::Draw(Lark::Graphics* g) { TMenuBase::Draw(g); }

void TMenuSummaryDialog::ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) {
    TMenuBase::ListResourceGroups(groups, atlases);
}

void TMenuSummaryDialog::Init(const std::shared_ptr<TMenuBase>& selfPtr, const std::shared_ptr<TApplication>& app,
                              const std::string& path) {
    TMenuBase::Init(selfPtr, app, path);
}

bool TMenuSummaryDialog::Load() { return TMenuBase::Load(); }

// ------------------------------------------------------------ pause menu

TMenuInGame::~TMenuInGame() {
    // The flag is set only where Init really called Mute, so a menu that was made without an
    // application does not undo a mute it never asked for.
    if (!muted) return;
    if (std::shared_ptr<TApplication> app = GetApplication()) app->Unmute(true);
}

void TMenuInGame::ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) {
    TMenuBase::ListResourceGroups(groups, atlases);
}

void TMenuInGame::Init(const std::shared_ptr<TMenuBase>& selfPtr, const std::shared_ptr<TApplication>& app,
                       const std::string& path) {
    TMenuBase::Init(selfPtr, app, path);
    // Init runs once per pause menu; the destructor undoes exactly this.
    if (app && !muted) {
        app->Mute(true);
        muted = true;
    }
}

bool TMenuInGame::Load() {
    const bool result = TMenuBase::Load();
    if (ButtonPtr retry = GetButton("RetryButton")) {
        std::shared_ptr<TApplication> app = GetApplication();
        std::shared_ptr<IGame> game = app ? app->GetCurrentGame() : nullptr;
        // Without a current game the button is disabled too. The state is taken once, at loading,
        // and a layout that has no such button does not make Load fail.
        retry->SetEnabled(game && game->CanRetry());
    }
    return result;
}

void TMenuInGame::OnButtonClick(const ButtonPtr& button) {
    // Other buttons need nothing from this class, so they are let through without touching the
    // game.
    if (!button || button->GetName() != "RetryButton") return;
    std::shared_ptr<TApplication> app = GetApplication();
    if (std::shared_ptr<IGame> game = app ? app->GetCurrentGame() : nullptr) game->PrepareRetry();
}

void TMenuInGame::OnKeyDown(int vk) { CloseOnEscape(GetApplication(), vk); }

// ------------------------------------------------------------ quit question

void TMenuExitDialog::ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) {
    TMenuBase::ListResourceGroups(groups, atlases);
}

void TMenuExitDialog::Init(const std::shared_ptr<TMenuBase>& selfPtr, const std::shared_ptr<TApplication>& app,
                           const std::string& path) {
    TMenuBase::Init(selfPtr, app, path);
}

bool TMenuExitDialog::Load() { return TMenuBase::Load(); }

void TMenuExitDialog::OnButtonClick(const ButtonPtr& button) {
    if (!button || button->GetName() != "YesButton") return;
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<Lark::TCommandManager> commands = app ? app->GetCommandManager() : nullptr;
    if (!commands) return;
    // The queued command must not keep the application alive, so it holds a weak pointer and does
    // nothing if the application has gone by the time it runs.
    std::weak_ptr<TApplication> weakApp = app;
    // Queued instead of called here, so the click is fully handled before the application is asked
    // to quit.
    commands->AddCommand(
        [weakApp] {
            if (std::shared_ptr<TApplication> quitting = weakApp.lock()) quitting->RequestQuit();
        },
        0.0f, 0.0f);
}

// Escape follows the same rule as in the pause menu: it goes back without requesting the quit, and
// does nothing while the menu manager has closing by Escape switched off.
void TMenuExitDialog::OnKeyDown(int vk) { CloseOnEscape(GetApplication(), vk); }

// ------------------------------------------------------------ creators

std::shared_ptr<TMenuBase> CreateMenuSummaryDialog(const std::shared_ptr<TApplication>& application,
                                                   const std::string& path) {
    return Make<TMenuSummaryDialog>(application, path);
}

std::shared_ptr<TMenuBase> CreateMenuInGame(const std::shared_ptr<TApplication>& application, const std::string& path) {
    return Make<TMenuInGame>(application, path);
}

std::shared_ptr<TMenuBase> CreateMenuExitDialog(const std::shared_ptr<TApplication>& application,
                                                const std::string& path) {
    return Make<TMenuExitDialog>(application, path);
}
