#pragma once
// The dialogs that put one question to the player: a yes/no confirmation
// whose "yes" the opener supplies, whether to play a tutorial, whether to
// raise the difficulty to expert, and normal or expert difficulty for a new
// player. Each answer closes the dialog first (the screen host takes it away
// at a later update, so the opener's callback still runs with the dialog on
// screen), then writes the current game profile when there is one, then
// runs the opener's callback, then reports the answer as an event. Answers
// are the buttons' names; their layouts give the answer buttons no target of
// their own.

#include <functional>
#include <memory>
#include <string>

#include "game/app/Tutorial.h"
#include "game/menus/MenuBase.h"

class TMenuConfirmDialog : public TMenuBase {
public:
    // Run by "YesButton"; may be empty.
    void SetOnYes(std::function<void()> callback) { onYes = std::move(callback); }

    void OnButtonClick(const ButtonPtr& button) override;
    // Escape closes the dialog (only while the menus let Escape close
    // dialogs) without running the "yes".
    void OnKeyDown(int vk) override;

private:
    std::function<void()> onYes;
};

class TMenuSkipTutorialDialog : public TMenuBase, public ISkipTutorialQuestion {
public:
    void SetAllTutorials(const std::weak_ptr<TTutorial>& tutorial) override;
    void SetTutorial(const std::string& id, const std::weak_ptr<TTutorial>& tutorial) override;
    void SetOnYes(std::function<void()> callback) override { onYes = std::move(callback); }

    void OnButtonClick(const ButtonPtr& button) override;
    void OnKeyDown(int vk) override;

private:
    std::function<void()> onYes;
    // Empty: the question covers every tutorial.
    std::string tutorialId;
    std::weak_ptr<TTutorial> tutorial;
};

class TMenuTryExpertModeDialog : public TMenuBase {
public:
    // Run after either answer; may be empty.
    void SetOnClose(std::function<void()> callback) { onClose = std::move(callback); }

    void OnButtonClick(const ButtonPtr& button) override;

private:
    std::function<void()> onClose;
};

class TMenuChooseDifficultyDialog : public TMenuBase {
public:
    void OnButtonClick(const ButtonPtr& button) override;
};

std::shared_ptr<TMenuBase> CreateMenuConfirmDialog(const std::shared_ptr<TApplication>& application,
                                                   const std::string& path);
std::shared_ptr<TMenuBase> CreateMenuSkipTutorialDialog(const std::shared_ptr<TApplication>& application,
                                                        const std::string& path);
std::shared_ptr<TMenuBase> CreateMenuTryExpertModeDialog(const std::shared_ptr<TApplication>& application,
                                                         const std::string& path);
std::shared_ptr<TMenuBase> CreateMenuChooseDifficultyDialog(const std::shared_ptr<TApplication>& application,
                                                            const std::string& path);

// Shared by the game's dialogs: whether Escape may close a dialog (the
// menus' flag, off in this game); closing the dialog on top of the menus
// (the screen host lets it go later); making the screen class T over a
// layout.
bool EscapeClosesDialogs(const TMenuBase& dialog);
void CloseTopDialog(const TMenuBase& dialog);

template <class T>
std::shared_ptr<TMenuBase> CreateMenuScreen(const std::shared_ptr<TApplication>& application, const std::string& path)
{
    auto screen = std::make_shared<T>();
    screen->Init(screen, application, path);
    return screen;
}
