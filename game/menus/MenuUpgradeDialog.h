#pragma once
// The in-game upgrade shop: a dialog over the running level in which the
// player spends the points banked for the current level on the next step of
// each upgradable row of the level (characters, elevators, items, rooms).
// One button per offered row, built from the row's own variables; hovering a
// button previews its next step in the level behind the dialog and shows a
// tooltip with the step's title, cost and hint; a click buys the step when
// the points cover its cost. Reset takes every bought step back without a
// refund. With touch input active the shop works by taps instead: a tap
// opens the tooltip, whose Buy and Cancel buttons complete or drop it.

#include <memory>
#include <string>
#include <vector>

#include "game/menus/MenuBase.h"

class IGame;
class TGameProfile;
class TTutorial;
class TUpgrade;
class TUpgradeConfig;

class TMenuUpgradeDialog : public TMenuBase {
public:
    // ---- widget
    void SetManager(Lark::WidgetManager* m) override;
    void RemovedFromManager(Lark::WidgetManager* m) override;
    void UpdateElapsed(float seconds) override;
    // Enabled again: the buttons are rebuilt from the profile and the rows.
    void SetDisabled(bool disabled) override;
    void ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) override;

    // ---- screen
    void Init(const std::shared_ptr<TMenuBase>& self, const std::shared_ptr<TApplication>& application,
              const std::string& path) override;
    bool Load() override;
    void OnButtonClick(const ButtonPtr& button) override;
    // A click never changes an upgrade button's check state.
    void OnCheckButtonClick(const ButtonPtr& button) override;
    // Escape opens the pause menu while the menu manager lets Escape close
    // dialogs.
    void OnKeyDown(int vk) override;

    virtual void HandleButton(const ButtonPtr& button);

    std::shared_ptr<TMenuUpgradeDialog> GetSelf() const { return LockSelf<TMenuUpgradeDialog>(); }
    const std::shared_ptr<TTutorial>& GetTutorial() const { return tutorial; }
    // The running game mode; empty when none runs.
    std::shared_ptr<IGame> GetCurrentGame() const;
    void ClearUpgradeButtons();
    void BuildUpgradeButtons(const std::shared_ptr<IGame>& game);
    void Rebuild();
    // Hides every tooltip; with show, a button and a step, shows the one
    // that fits the step's price next to the button.
    void ShowTooltip(bool show, const ButtonPtr& button, const std::shared_ptr<TUpgrade>& step);
    void PreviewUpgrade(const ButtonPtr& button, const std::shared_ptr<TUpgradeConfig>& row, bool show);

    const std::vector<ButtonPtr>& GetUpgradeButtons() const { return upgradeButtons; }
    bool IsTapMode() const { return tapMode; }
    bool IsTooltipOpen() const { return tooltipOpen; }
    // The points on sale: the current profile's points of the current level
    // (0 without a profile).
    int GetPointsOnSale() const;

private:
    // The upgrade row of that name in the running level; empty when none.
    std::shared_ptr<TUpgradeConfig> FindRow(const std::string& name) const;
    // The tutorial shows a step that names another button.
    bool TutorialBlocks(const ButtonPtr& button) const;
    void UpdateBackButton();
    // Takes the button and its holder clip out of the dialog.
    void DropUpgradeButton(const ButtonPtr& button);
    // The next step of the button's row, bought when the points cover it.
    void Buy(const ButtonPtr& button);

    std::vector<ButtonPtr> upgradeButtons;
    std::shared_ptr<TGameProfile> profile;
    std::shared_ptr<TTutorial> tutorial;
    bool tapMode = false;
    bool tooltipOpen = false;
    ButtonPtr tooltipButton;
    std::shared_ptr<TUpgradeConfig> tooltipRow;
};

std::shared_ptr<TMenuBase> CreateMenuUpgradeDialog(const std::shared_ptr<TApplication>& application,
                                                   const std::string& path);
