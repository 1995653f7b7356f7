#pragma once
// The clinic: the game mode between shifts (ID_CLINIC_GAME) where the player
// spends hearts on better furniture and equipment. It is a game screen and,
// once loaded, the application's running game. Its scene
// ("properties\level\Clinic.xml") holds the clinic picture with one item
// clip per piece of furniture, each with a variant child per level
// ("Ward.Bed" has "Ward.Bed.Bed_1" .. "Ward.Bed.Bed_3"), the configuration
// rows of its library that name those item clips in their upgrades, the
// heart count, the hint panel and the Back and Reset buttons.
//
// One button per item that can still be improved; a click opens the buy
// dialog (ID_BUY_DIALOG), which calls back into BuyVariant or
// CancelPurchase. An item's badge and the hint panel beside it under the
// pointer say what its next level costs and whether the hearts held pay for
// it (the badge's "check" picture and the "UpgradeDisabled" panel when they
// do not); no hint shows while a dialog stands over the clinic. The level
// bought for an item is kept in the profile under "Clinic." + item clip
// path, the hearts as the profile's special points. Main thread only.

#include <climits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/scene/Clip.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"

namespace Lark {
class TCommandManager;
}  // namespace Lark

class TButton;
class TGameProfile;
class TMedvaleConfig;
class TTutorial;
class TUpgradeConfig;

class TClinicGame : public TGameBase, public IGame {
public:
    // The hint panel's texts for a row without its own.
    static constexpr const char* kNoTitle = "!!!NO TITLE!!!";
    static constexpr const char* kNoHint = "!!!NO HINT!!!";
    // What the item list stores as the cheapest next cost when nothing is
    // left to buy.
    static constexpr int kNoMinimum = INT_MAX;
    // The hint panel's lines under the row's title and hint: the next
    // level's price ("%1" the level, "%2" the hearts), and whether it can be
    // bought ("%1" the hearts held), or that the item is at its top level.
    static constexpr const char* kPriceText = "CLINIC_HINT_PRICE";
    static constexpr const char* kCanBuyText = "CLINIC_HINT_CAN_BUY";
    static constexpr const char* kCannotBuyText = "CLINIC_HINT_CANNOT_BUY";
    static constexpr const char* kTopLevelText = "CLINIC_HINT_TOP_LEVEL";

    // What buying an item's next level takes: the level the buy dialog
    // offers next after the levels owned (the stored level, 1 for a bought
    // item without one), its price, and whether the hearts held cover it.
    // top: a bought item at its highest level, with nothing left to buy.
    struct TNextStep {
        int level = 1;
        int price = 0;
        bool affordable = false;
        bool top = false;
    };

    TClinicGame();
    // Logs the exit, makes the level screen the current game id again and
    // saves the profile (the configuration writes its bought rows back
    // first).
    ~TClinicGame() override;

    // ---- screen
    void SetManager(Lark::WidgetManager* m) override;
    void RemovedFromManager(Lark::WidgetManager* m) override;
    // The screen's update, the command manager, then the item previews and
    // the hint panel.
    void UpdateElapsed(float seconds) override;
    // The clinic's group and its localised group (and atlases of the same
    // names).
    void ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) override;
    void Init(const std::shared_ptr<TMenuBase>& self, const std::shared_ptr<TApplication>& application,
              const std::string& path) override;
    // Loads the clinic scene, becomes the running game and restores what was
    // bought; false when the scene cannot be read.
    bool Load() override;
    void OnButtonClick(const ButtonPtr& button) override;
    // Back and Reset as OnButtonClick; any other check button is an item.
    void OnCheckButtonClick(const ButtonPtr& button) override;
    // Escape (when the menus let it close screens) skips a shown tutorial,
    // else leaves like Back. Never the pause menu.
    void OnKeyDown(int key) override;

    // ---- clinic
    // The application's running game: the clinic itself once loaded.
    virtual std::shared_ptr<IGame> GetCurrentGame();
    // Buys the variant (path "A.B.B_n") when the hearts cover its price:
    // shows it, hides the listed variants, pays, stores level n under
    // "Clinic.A.B" and rebuilds the item list. A path whose row does not
    // exist, or too few hearts, buy nothing.
    virtual void BuyVariant(const std::string& variantPath, const std::vector<std::string>& hide);
    virtual std::string GetSelectedItemClip() { return selectedItemClip; }
    virtual int GetSelectedItemLevel() { return selectedItemLevel; }
    // The row's current (else first) upgrade cost, plus 20 for level 2 and
    // 50 for level 3. 0 for a path naming no row (see OffersVariant).
    virtual int GetVariantPrice(const std::string& variantPath);
    // The buy dialog was cancelled: nothing bought changes; the item list is
    // rebuilt so that the item's button comes back.
    virtual void CancelPurchase(const std::string& itemClip);
    virtual void BuildItemList();

    // True when the variant path names an upgrade row of the clinic.
    bool OffersVariant(const std::string& variantPath);
    TNextStep GetNextStep(const std::shared_ptr<TUpgradeConfig>& row);
    // Refuses negative counts. Stores the count in the profile and shows it.
    void SetHeartCount(int count);
    int GetHeartCount() const { return heartCount; }
    void ClearItemList();
    void RebuildItemList();
    std::shared_ptr<IGame> LockSelfAsGame() const;
    const std::vector<std::shared_ptr<TButton>>& GetItemButtons() const { return itemButtons; }
    const std::string& GetSelectedButton() const { return selectedButton; }

    // Variant n of an item clip: "A.B" gives "A.B.B_n".
    static std::string VariantPath(const std::string& itemClip, int level);
    // The row a variant path belongs to: "A.B.B_2" gives "B".
    static std::string VariantRowName(const std::string& variantPath);
    // The level of a variant path ("A.B.B_2" gives 2); 1 when it is not a
    // number.
    static int VariantLevel(const std::string& variantPath);

    // ---- IGame
    std::shared_ptr<TGameBase> GetScreen() override;
    std::shared_ptr<TMedvaleConfig> GetConfig() override;
    std::shared_ptr<TTutorial> GetTutorial() override;
    std::shared_ptr<Lark::TCommandManager> GetCommandManager() override;
    std::shared_ptr<TElevator> GetElevator(int index) override;
    bool CanRetry() override { return false; }
    void AddHearts(int hearts) override;

private:
    // Back and Reset of both button handlers; false for any other name.
    bool HandleCommonButton(const ButtonPtr& button);
    void Leave();
    void Reset();
    void OnItemClick(const ButtonPtr& button);
    void UpdatePreviews();
    // The panel for the row's next step ("UpgradeEnabled", or
    // "UpgradeDisabled" when the hearts do not cover it) beside the button.
    void ShowHintPanel(const std::shared_ptr<TUpgradeConfig>& row, const ButtonPtr& button);
    // A screen (the buy dialog) stands over the clinic.
    bool IsCovered() const;
    void HideHintPanels();
    // The text of the key with its first "%1" and "%2" filled in.
    std::wstring FilledText(const char* key, const std::wstring& first, const std::wstring& second = {}) const;
    std::shared_ptr<TUpgradeConfig> FindRow(const std::string& name);
    std::shared_ptr<TGameProfile> Profile() const;
    Lark::ClipPtr Root();
    // The clip at that path below the root; a missing one is reported once
    // per screen.
    Lark::ClipPtr FindClip(const std::string& path);
    // Shows the item clip and its variant of that level (the first for a
    // level below it).
    void ShowItemVariant(const std::string& itemClip, int level);

    std::shared_ptr<TMedvaleConfig> config;
    std::vector<std::shared_ptr<TButton>> itemButtons;
    std::string selectedItemClip;
    int selectedItemLevel = -1;
    int heartCount = 0;
    std::string selectedButton;
    std::shared_ptr<TTutorial> tutorial;
    std::shared_ptr<Lark::TCommandManager> commands;
    std::set<std::string> reportedClips;
};

std::shared_ptr<TMenuBase> CreateClinicGame(const std::shared_ptr<TApplication>& application,
                                            const std::string& path);
