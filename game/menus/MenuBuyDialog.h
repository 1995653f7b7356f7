#pragma once
// The clinic's buy dialog (ID_BUY_DIALOG): shows the item chosen on the
// clinic screen, its levels with their prices in hearts, the levels already
// owned and the player's hearts; the player buys one level or cancels. The
// clinic does the work (TClinicGame::BuyVariant, CancelPurchase); the
// dialog's buttons close it through their layout targets.
//
// Layout names: the buttons "Upgrade1Button" .. "Upgrade3Button" and
// "CancelButton", the clips "HeartCount", "Sold1", "Sold2",
// "Panel.UpgradeButtons.Cost1" .. "Cost3", and one hidden picture per item
// at the item's clip path, whose number of children is the number of levels
// offered (2: level 1 only, 4: levels 1 and 2, otherwise all three).

#include <memory>
#include <string>

#include "game/menus/MenuBase.h"

class IGame;
class TClinicGame;

class TMenuBuyDialog : public TMenuBase {
public:
    void SetManager(Lark::WidgetManager* m) override;
    void RemovedFromManager(Lark::WidgetManager* m) override;
    void UpdateElapsed(float seconds) override;
    void Init(const std::shared_ptr<TMenuBase>& self, const std::shared_ptr<TApplication>& application,
              const std::string& path) override;
    // The layout, then the chosen item's picture, prices, owned levels and
    // hearts. Over any other game mode than the clinic the layout stays as
    // loaded.
    bool Load() override;
    // "CancelButton" cancels through the clinic; the three level buttons buy
    // their level (the clinic refuses what the hearts do not cover).
    void OnButtonClick(const ButtonPtr& button) override;
    // Escape (when the menus let it close screens): Cancel, then closes.
    void OnKeyDown(int key) override;

    std::shared_ptr<IGame> GetCurrentGame() const;
    const std::string& GetItemClip() const { return itemClip; }

private:
    std::shared_ptr<TClinicGame> Clinic() const;
    // The clip at that path below the root; a missing one is reported.
    std::shared_ptr<Lark::ClipBase> FindClip(const std::string& path);
    void ShowClip(const std::string& path, bool shown);
    void ShowPrice(const std::shared_ptr<TClinicGame>& clinic, int level, int hearts, int owned);

    std::string itemClip;
};

std::shared_ptr<TMenuBase> CreateMenuBuyDialog(const std::shared_ptr<TApplication>& application,
                                               const std::string& path);
