#pragma once
// The main menu, the title screen the player always comes back to. It greets
// the current player by name (no one while no player has a name), starts a career or an endless game (through
// the profile choice when no player is current), and carries the outward
// links. Its first show reports unreadable profile files (kept on disk) and
// then asks a new player for a name and a difficulty. Whenever it comes back
// into view without a pending start it clears the endless and game-started
// flags and plays the menu music.
//
// The other buttons of its layout (profiles, settings, credits, quitting)
// act through the targets the layout gives them.

#include <memory>
#include <string>
#include <vector>

#include "game/menus/MenuBase.h"

class TMenuMain : public TMenuBase {
public:
    static constexpr const char* kMenuPlaylist = "Menu";

    void SetManager(Lark::WidgetManager* m) override;
    // The screen's own update runs per frame (UpdateElapsed); nothing per tick.
    void CountUpdate() override {}
    void UpdateElapsed(float seconds) override;
    void SetDisabled(bool disabled) override;
    void ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) override;
    void Init(const std::shared_ptr<TMenuBase>& self, const std::shared_ptr<TApplication>& application,
              const std::string& path) override;
    bool Load() override;
    void OnButtonClick(const ButtonPtr& button) override;
    // Brings the group item holding the hovered button to the front.
    void OnButtonEnter(const ButtonPtr& button) override;
    void OnKeyDown(int vk) override;

    // The one-time set-up of a visit: the first profile, the difficulty, the
    // sequel clip; nothing after its first run.
    virtual void PrepareFirstShow();

    void UpdateProfileButtons();
    void UpdateWelcomeText();
    void UpdateProfileNameButton();

    bool IsStartPending() const { return startPending; }
    bool IsFirstShowDone() const { return firstShowDone; }

private:
    // Career or endless: level selection, or the profile choice first when
    // no player is current.
    void StartGame();
    // Opens the difficulty question when the current player never chose one.
    void CheckDifficulty();
    void PlayMenuMusic();
    // The current player's name; a single space when empty or none.
    std::wstring PlayerName() const;

    bool startPending = false;
    bool firstShowDone = false;
};

std::shared_ptr<TMenuBase> CreateMenuMain(const std::shared_ptr<TApplication>& application, const std::string& path);
