#pragma once
// The small dialogs over a running game mode and the quit question: the
// briefing and summary panels (one class, filled by the level once loaded),
// the pause menu, which keeps the game silent for as long as it exists, and
// the quit confirmation. Their buttons and texts come from their layouts.

#include <memory>
#include <string>
#include <vector>

#include "game/menus/MenuBase.h"

// The briefing and summary panels. The game screen behind keeps running
// under them.
class TMenuSummaryDialog : public TMenuBase {
public:
    void UpdateElapsed(float seconds) override;
    void Draw(Lark::Graphics* g) override;
    void ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) override;
    void Init(const std::shared_ptr<TMenuBase>& self, const std::shared_ptr<TApplication>& application,
              const std::string& path) override;
    bool Load() override;
};

// The pause menu: mutes the application automatically on creation and
// undoes that mute when it goes.
class TMenuInGame : public TMenuBase {
public:
    ~TMenuInGame() override;

    void ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) override;
    void Init(const std::shared_ptr<TMenuBase>& self, const std::shared_ptr<TApplication>& application,
              const std::string& path) override;
    // "RetryButton" is enabled only over a game mode that can be retried.
    bool Load() override;
    void OnButtonClick(const ButtonPtr& button) override;
    void OnKeyDown(int vk) override;

private:
    bool muted = false;
};

// The quit question: "YesButton" asks the application to quit on the next
// update of its command manager.
class TMenuExitDialog : public TMenuBase {
public:
    void ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) override;
    void Init(const std::shared_ptr<TMenuBase>& self, const std::shared_ptr<TApplication>& application,
              const std::string& path) override;
    bool Load() override;
    void OnButtonClick(const ButtonPtr& button) override;
    void OnKeyDown(int vk) override;
};

// The creators of the registry rows (the summary dialog's serves both the
// briefing and the summary).
std::shared_ptr<TMenuBase> CreateMenuSummaryDialog(const std::shared_ptr<TApplication>& application,
                                                   const std::string& path);
std::shared_ptr<TMenuBase> CreateMenuInGame(const std::shared_ptr<TApplication>& application, const std::string& path);
std::shared_ptr<TMenuBase> CreateMenuExitDialog(const std::shared_ptr<TApplication>& application,
                                                const std::string& path);
