// What the clinic sells: the item list built from the configuration's
// upgrade rows, the per-frame previews and hint panel, the prices, the
// purchase, the cancelled purchase and the reset.
//
// An item clip path names a group clip and the row it belongs to ("Ward.Bed"
// for the row "Bed"); its children are the item's levels ("Ward.Bed.Bed_1",
// ...). A row's first upgrade stands for the item until something is bought.

#include <algorithm>
#include <cstdint>

#include "framework/data/DataProblems.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/Scene.h"
#include "framework/scene/SceneVar.h"
#include "game/app/BaseConfig.h"
#include "game/app/ClipHelpers.h"
#include "game/app/Config.h"
#include "game/app/GameplayLog.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/Tutorial.h"
#include "game/app/UpgradeConfig.h"
#include "game/level/Clinic.h"
#include "game/menus/Button.h"
#include "game/menus/MenuManager.h"

namespace {

const Lark::Color kWhite(255, 255, 255, 255);
// Alpha 80 of 255 is about 31 percent opacity; the colour channels stay full, so the ghost is
// see-through and not tinted.
const Lark::Color kGhost(255, 255, 255, 80);

// The row's bought upgrade, else its first: what the item stands for.
std::shared_ptr<TUpgrade> StandInUpgrade(const TUpgradeConfig& row) {
    // A row without a current upgrade counts as not bought throughout this code. The result is
    // empty for a row with no upgrades at all, and callers have to allow for that.
    if (std::shared_ptr<TUpgrade> current = row.GetCurrentUpgrade()) return current;
    return row.upgrades.empty() ? nullptr : row.upgrades.front();
}

// Returns a reference, so a missing upgrade or clip set needs the static empty list to refer to.
// The reference is good only while something other than the local pointer, such as the row's
// upgrade, owns the clip set.
const std::vector<std::string>& ItemClips(const std::shared_ptr<TUpgrade>& upgrade) {
    static const std::vector<std::string> none;
    std::shared_ptr<TClipSet> clips = upgrade ? upgrade->GetClipSet() : nullptr;
    return clips ? clips->paths : none;
}

// Takes the button's holder clip out of the scene and the button off the
// screen.
void DropButton(TMenuBase& screen, const std::shared_ptr<TButton>& button) {
    // The holder is the parent of the button's own clip, and removing it takes the whole subtree
    // along. If a link in that chain is missing, the scene is left alone and the button still
    // comes off the screen.
    Lark::ClipPtr clip = button ? button->GetClip() : nullptr;
    Lark::ClipPtr holder = clip ? clip->GetParent() : nullptr;
    if (Lark::ClipPtr parent = holder ? holder->GetParent() : nullptr) parent->RemoveChild(holder);
    screen.RemoveButton(button);
}

}  // namespace

// ------------------------------------------------------------ paths

std::string TClinicGame::VariantPath(const std::string& itemClip, int level) {
    // The last segment is repeated with its dot: "Ward.Bed" at level 2 gives ".Bed" and so
    // "Ward.Bed.Bed_2". A path without a dot works too: "Bed" gives "Bed.Bed_2".
    const size_t dot = itemClip.rfind('.');
    const std::string segment = dot == std::string::npos ? "." + itemClip : itemClip.substr(dot);
    return itemClip + segment + "_" + std::to_string(level);
}

// Cuts at the last underscore of the last segment, so a row name may hold underscores itself:
// "Ward.Big_Bed.Big_Bed_2" gives "Big_Bed". A segment without an underscore is returned whole.
std::string TClinicGame::VariantRowName(const std::string& variantPath) {
    const size_t dot = variantPath.rfind('.');
    std::string name = dot == std::string::npos ? variantPath : variantPath.substr(dot + 1);
    const size_t underscore = name.rfind('_');
    return underscore == std::string::npos ? name : name.substr(0, underscore);
}

// Only the digits after the last underscore count. Without an underscore, or when parsing fails,
// the answer is 1, whatever the parser left in the local.
int TClinicGame::VariantLevel(const std::string& variantPath) {
    const size_t underscore = variantPath.rfind('_');
    int level = 1;
    if (underscore == std::string::npos || !ParseDecimalInt(variantPath.substr(underscore + 1), level)) return 1;
    return level;
}

// Gives an empty pointer before the configuration is there, for an unknown name, and for a name
// stored with an empty row, so callers need one test only.
std::shared_ptr<TUpgradeConfig> TClinicGame::FindRow(const std::string& name) {
    if (!config) return nullptr;
    const auto& rows = config->GetUpgradeConfigs();
    const auto found = rows.find(name);
    return found == rows.end() ? nullptr : found->second;
}

// ------------------------------------------------------------ item list

void TClinicGame::BuildItemList() {
    // Appends to itemButtons without emptying it, so a list that is already built has to go
    // through RebuildItemList or its buttons would be there twice.
    if (!config) return;
    std::shared_ptr<IGame> game = LockSelfAsGame();
    std::shared_ptr<TGameProfile> profile = Profile();
    int minimum = kNoMinimum;
    for (const auto& [name, row] : config->GetUpgradeConfigs()) {
        if (!row) continue;
        // Comes before the availability test, so a row that gets no button below still has its
        // upgrades applied.
        row->ApplyUpgrades(game);
        if (!row->IsAvailable(game)) continue;
        // The index counts from zero: index 0 in a row of three upgrades reads " (1/3)".
        const std::string suffix = " (" + std::to_string(row->GetCurrentIndex() + 1) + "/" +
                                   std::to_string(row->upgrades.size()) + ")";
        // The button carries the row's name, which is how OnItemClick and UpdatePreviews find the
        // row again.
        ButtonPtr button = CreateButton(name, -1, -1, row->sourceVariable);
        if (!button) continue;
        const std::string text = button->GetText();
        if (!text.empty()) button->SetText(text + suffix);

        const TNextStep step = GetNextStep(row);
        const std::shared_ptr<TButtonEx>& widget = button->GetWidget();
        // An item at its top level adds nothing to the minimum. Its plain button is removed, while
        // a check button stays in the list, disabled, so the preview loop still visits it.
        if (step.top) {
            if (!button->IsCheckBox()) {
                DropButton(*this, button);
                continue;
            }
            button->SetEnabled(false);
        } else {
            // The cheapest next level of all tells whether the hearts of a
            // later shift open the clinic again.
            minimum = std::min(minimum, step.price);
            if (!step.affordable) {
                // The badge shows that the hearts held do not pay for the
                // next level ("check"; a plain button its disabled picture).
                if (!button->IsCheckBox()) button->checkImage = button->disabledImage;
                if (widget) widget->overImage.clear();
                button->SetChecked();
            } else if (button->IsCheckBox()) {
                button->SetUnchecked();
            }
        }
        itemButtons.push_back(button);
    }
    if (profile) {
        // A negative lowest price is stored as kNoMinimum, the same value as when nothing is left
        // to buy.
        if (minimum < 0) minimum = kNoMinimum;
        profile->SetSpecialStageMinimumPoints(minimum);
        profile->SetSpecialStageVisited(true);
    }
}

// The one place that decides level, price and affordability, shared by the badges and the hint
// panel so the two cannot disagree. A missing row or one without an item clip gets the default
// step: level 1, price 0, neither affordable nor top.
TClinicGame::TNextStep TClinicGame::GetNextStep(const std::shared_ptr<TUpgradeConfig>& row) {
    TNextStep step;
    if (!row) return step;
    std::string item;
    for (const std::string& path : ItemClips(StandInUpgrade(*row))) item = path;  // the last one decides
    if (item.empty()) return step;
    const bool bought = row->GetCurrentUpgrade() != nullptr;
    // The levels owned, as the buy dialog counts them: a bought item owns
    // at least its first.
    int owned = bought ? 1 : 0;
    // The stored level can raise the count but not lower it, and a missing key leaves it as it
    // was. The key is read for an item not bought as well, which matters after Reset.
    if (std::shared_ptr<TGameProfile> profile = Profile())
        owned = std::max(owned, profile->GetInt("Clinic." + item, owned));
    const Lark::ClipPtr itemClip = FindClip(item);
    // The item clip's children are its levels, so their number is the cap. A missing clip gives
    // -1, and then, as with no children, no cap applies and the item does not count as top.
    const int highest = itemClip ? itemClip->GetChildCount() : -1;
    // With three children and level 1 stored, a bought item gets level 2. With level 3 stored it
    // would get 4, which is over the cap, so it falls back to 3 and is marked top.
    step.level = owned + 1;
    if (highest > 0 && step.level > highest) {
        // Bought to the top; an item taken back by Reset is offered at its
        // top level again.
        step.top = bought;
        step.level = highest;
    }
    step.price = GetVariantPrice(VariantPath(item, step.level));
    // Hearts equal to the price are enough, matching the test in BuyVariant. A top item is not
    // affordable by definition, so readers test top first.
    step.affordable = !step.top && heartCount >= step.price;
    return step;
}

void TClinicGame::ClearItemList() {
    // The list is moved to a local and the member emptied before any button is dropped, so code
    // reached from DropButton does not see half-removed buttons.
    const std::vector<ButtonPtr> listed = std::move(itemButtons);
    itemButtons.clear();
    for (const ButtonPtr& button : listed) DropButton(*this, button);
}

void TClinicGame::RebuildItemList() {
    ClearItemList();
    BuildItemList();
}

// ------------------------------------------------------------ previews

void TClinicGame::UpdatePreviews() {
    Lark::ClipPtr root = Root();
    if (!root) return;
    // Both panels go dark at the start of each pass and only a hovered button turns one on again,
    // so the hint disappears once the pointer leaves.
    HideHintPanels();

    std::shared_ptr<IGame> game = LockSelfAsGame();
    std::shared_ptr<TGameProfile> profile = Profile();
    // Nothing is under the pointer while a step of the tutorial or a dialog
    // stands over the items.
    const bool pointerOnItems = !(tutorial && tutorial->HasCurrentStep()) && !IsCovered();
    // A copy, so the loop keeps valid iterators and live buttons even if a call below changes
    // itemButtons.
    const std::vector<ButtonPtr> listed = itemButtons;
    for (const ButtonPtr& button : listed) {
        std::shared_ptr<TUpgradeConfig> row = FindRow(button->GetName());
        if (!row) continue;
        const bool hovered = pointerOnItems && button->GetWidget() && button->GetWidget()->IsOver();
        std::shared_ptr<TUpgrade> current = row->GetCurrentUpgrade();
        std::shared_ptr<TUpgrade> next = row->GetNextUpgrade();
        if (!current && next) {
            // Not bought yet: a faint ghost, at full strength under the cursor.
            next->Apply(game);
            for (const std::string& item : ItemClips(next)) {
                // The ghost shows the level kept in the profile, or the first when nothing is
                // stored.
                ShowItemVariant(item, profile ? profile->GetInt("Clinic." + item, 1) : 1);
                // The colour is set again on each pass, so the ghost fades back when the pointer
                // leaves. A bought row no longer comes here, which is why BuyVariant paints its
                // variant white itself.
                SetClipTreeColor(root->FindChild(item), hovered ? kWhite : kGhost);
            }
        } else if (current && next) {
            // Under the pointer the next upgrade stands in for the bought one. The other branch
            // runs on each pass without hover, and that is what ends the preview; nothing records
            // that one was shown.
            if (hovered) {
                current->Revert(game);
                next->Apply(game);
            } else {
                current->Apply(game);
                next->Revert(game);
            }
        }
        // Also reached by a row with no next upgrade, which has no preview but still gets its
        // hint.
        if (hovered) ShowHintPanel(row, button);
    }
}

void TClinicGame::HideHintPanels() {
    Lark::ClipPtr root = Root();
    for (const char* name : {"UpgradeEnabled", "UpgradeDisabled"})
        if (Lark::ClipPtr panel = root ? root->FindChild(name) : nullptr) panel->SetVisible(false);
}

// Without an application, a menu manager or a top menu the clinic counts as uncovered, unless it
// is itself disabled.
bool TClinicGame::IsCovered() const {
    if (IsDisabled()) return true;
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr;
    std::shared_ptr<TMenuBase> top = menus ? menus->GetTopMenu() : nullptr;
    return top && top.get() != this;
}

// "Level %1: %2 hearts" with 2 and 120 becomes "Level 2: 120 hearts". An unknown key gives an
// empty text, and a "%2" with no second value is erased. "%2" is searched after the first value is
// in, so that value must not contain it; callers pass plain numbers.
std::wstring TClinicGame::FilledText(const char* key, const std::wstring& first, const std::wstring& second) const {
    std::wstring text;
    std::shared_ptr<TApplication> app = GetApplication();
    if (!app || !app->GetString(key, text)) return {};
    const size_t at1 = text.find(L"%1");
    if (at1 != std::wstring::npos) text.replace(at1, 2, first);
    const size_t at2 = text.find(L"%2");
    if (at2 != std::wstring::npos) text.replace(at2, 2, second);
    return text;
}

void TClinicGame::ShowHintPanel(const std::shared_ptr<TUpgradeConfig>& row, const ButtonPtr& button) {
    const TNextStep step = GetNextStep(row);
    // A top item has affordable false, so it is tested separately; otherwise a finished item would
    // get the panel for too few hearts.
    const char* panelName = step.top || step.affordable ? "UpgradeEnabled" : "UpgradeDisabled";
    Lark::ClipPtr panel = FindClip(panelName);
    if (!panel) return;
    std::string title = kNoTitle;
    std::string hint = kNoHint;
    if (row->sourceVariable) {
        row->sourceVariable->GetString("title", title, kNoTitle);
        row->sourceVariable->GetString("hint", hint, kNoHint);
    }
    // Title and hint are passed as text keys, while price and status below are finished texts with
    // their numbers filled in.
    SetClipTextKeyWithShadows(panel->FindChild("Title"), title);
    SetClipTextKeyWithShadows(panel->FindChild("Hint"), hint);
    std::wstring price;
    std::wstring status;
    if (step.top) {
        price = FilledText(kTopLevelText, std::to_wstring(step.level));
    } else {
        price = FilledText(kPriceText, std::to_wstring(step.level), std::to_wstring(step.price));
        status = step.affordable ? FilledText(kCanBuyText, std::to_wstring(heartCount))
                                 : FilledText(kCannotBuyText, std::to_wstring(heartCount));
    }
    if (Lark::ClipPtr line = panel->FindChild("Price")) SetClipTextWithShadows(line, price);
    // At the top level the status is empty, and writing it anyway wipes what the previous item
    // left on the line.
    if (Lark::ClipPtr line = panel->FindChild("Status")) SetClipTextWithShadows(line, status);

    Lark::ClipPtr picture = panel->GetChild(0);
    auto image = Lark::ClipContentAs<Lark::TImageExRenderable>(picture);
    if (!image) {
        // This runs on each pass while the pointer rests on the item, so the set limits the report
        // to one. The "#image" suffix keeps the entry apart from a plain clip path.
        if (reportedClips.insert(std::string(panelName) + "#image").second)
            Lark::ReportDataProblem("clinic: the hint panel \"%s\" has no image as its first child; it stays hidden",
                                    panelName);
        return;
    }
    const Lark::LarkVector2 scale = picture->GetScale();
    const int panelWidth = static_cast<int>(static_cast<float>(image->GetImageWidth()) * scale.x);
    const int panelHeight = static_cast<int>(static_cast<float>(image->GetImageHeight()) * scale.y);

    std::shared_ptr<TApplication> app = GetApplication();
    const int screenWidth = app ? app->GetLogicalWidth() : 1024;
    const int screenHeight = app ? app->GetLogicalHeight() : 768;
    // Used without a test: UpdatePreviews calls this only for a hovered button, and hovering
    // requires a widget.
    const std::shared_ptr<TButtonEx>& widget = button->GetWidget();
    const Lark::TPoint<int> at = widget->GetAbsPos();
    int x = at.mX;
    int y = at.mY;
    const int w = widget->width;
    const int h = widget->height;
    // The panel goes right of the button if it fits with 5 pixels to spare, else left. On a 1024
    // wide screen with a button 80 wide and a panel 200 wide, x = 700 gives 985, below 1019, so
    // the panel starts at 785; x = 760 gives 1045, so it starts at 560.
    if (x + (w + 5) + panelWidth < screenWidth - 5)
        x = x + w + 5;
    else
        x = x - panelWidth;
    if (y + (h + 5) + panelHeight < screenHeight - 5)
        y = y + h + 5;
    else
        y = y - panelHeight;

    if (Lark::ClipPtr parent = panel->GetParent()) {
        // Taken out and added again so that the panel comes after its siblings and is drawn over
        // them. The extra pointer keeps it alive while it has no parent.
        Lark::ClipPtr keep = panel;
        parent->RemoveChild(keep);
        parent->AddChild(keep);
    }
    // Set only after the panel is back under its parent, since a world position has to be
    // converted through the parent's transform.
    panel->SetWorldPosition(static_cast<float>(x), static_cast<float>(y));
    panel->SetVisible(true);
}

// ------------------------------------------------------------ choosing and buying

void TClinicGame::OnItemClick(const ButtonPtr& button) {
    // While a tutorial step is showing, a click chooses nothing; flipping the check back keeps the
    // badge as BuildItemList set it.
    if (tutorial && tutorial->HasCurrentStep()) {
        button->ToggleCheck();
        return;
    }
    std::shared_ptr<TUpgradeConfig> row = FindRow(button->GetName());
    if (!row) return;
    std::shared_ptr<TUpgrade> standIn = StandInUpgrade(*row);
    if (std::shared_ptr<TGameProfile> profile = Profile())
        for (const std::string& item : ItemClips(standIn)) selectedItemLevel = profile->GetInt("Clinic." + item, -1);
    // If an upgrade names several clips the last one is selected, the same choice GetNextStep
    // makes. Clip and level are set before the dialog opens, so the getters already answer for
    // this item.
    for (const std::string& item : ItemClips(standIn)) selectedItemClip = item;
    // The button is not shown again by hand: the rebuild after a purchase or a cancel makes a new
    // one.
    button->SetVisible(false);
    // The clinic is not updated under the dialog: its hint goes now.
    HideHintPanels();
    std::shared_ptr<TApplication> app = GetApplication();
    if (std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr)
        menus->ShowDialog(TApplication::kBuyDialogId);
}

// Only the row name is checked, not the level or the clip: "Ward.Bed.Bed_9" is offered as long as
// a row "Bed" exists.
bool TClinicGame::OffersVariant(const std::string& variantPath) {
    return FindRow(VariantRowName(variantPath)) != nullptr;
}

int TClinicGame::GetVariantPrice(const std::string& variantPath) {
    std::shared_ptr<TUpgradeConfig> row = FindRow(VariantRowName(variantPath));
    std::shared_ptr<TUpgrade> standIn = row ? StandInUpgrade(*row) : nullptr;
    if (!standIn) return 0;
    // Summed in 64 bits so that a cost near the int limit cannot overflow before it is clamped.
    // The extras are on top of the base cost and do not add up: a cost of 100 gives 100, 120 and
    // 150 for levels 1 to 3, and 100 again for other levels.
    std::int64_t price = standIn->cost;
    switch (VariantLevel(variantPath)) {
        case 2: price += 20; break;
        case 3: price += 50; break;
        default: break;
    }
    return ClampToStoredInt(price);
}

void TClinicGame::BuyVariant(const std::string& variantPath, const std::vector<std::string>& hide) {
    std::shared_ptr<TUpgradeConfig> row = FindRow(VariantRowName(variantPath));
    if (!row) {
        Lark::ReportDataProblem("clinic: the variant \"%s\" names no upgrade row; nothing is bought",
                                variantPath.c_str());
        return;
    }
    const int price = GetVariantPrice(variantPath);
    if (heartCount < price) return;

    // A missing clip does not stop the purchase; only the picture is skipped.
    if (Lark::ClipPtr variant = FindClip(variantPath)) {
        SetClipVisible(variant, true);
        SetClipTreeColor(variant, kWhite);
    }
    Lark::ClipPtr root = Root();
    // Hiding comes after showing, so the list must not name the variant being bought or it would
    // vanish again.
    for (const std::string& path : hide)
        if (Lark::ClipPtr other = root && !path.empty() ? root->FindChild(path) : nullptr)
            SetClipVisible(other, false);
    // The test above guarantees a result of zero or more, which SetHeartCount needs because it
    // refuses negative counts.
    SetHeartCount(ClampToStoredInt(static_cast<std::int64_t>(heartCount) - price));

    const size_t dot = variantPath.rfind('.');
    const std::string itemClip = dot == std::string::npos ? variantPath : variantPath.substr(0, dot);
    // Only the first purchase moves the row's index. Later levels of the same item are recorded by
    // the profile key alone, which GetNextStep reads back.
    if (!row->GetCurrentUpgrade()) row->SetCurrentIndex(row->GetCurrentIndex() + 1);
    if (std::shared_ptr<TGameProfile> profile = Profile())
        profile->SetInt("Clinic." + itemClip, VariantLevel(variantPath));
    LogGameplay(" \tCLINIC: Buy: %s", variantPath.c_str());
    // A purchase is on disk as it is made.
    if (config) config->SaveUpgradeLevels();
    // Done last, with hearts, index and stored level all updated, because fewer hearts can change
    // the badge of other items too.
    RebuildItemList();
}

void TClinicGame::CancelPurchase(const std::string& /*itemClip*/) {
    // Nothing bought moves: the list is only made again, so the item's
    // button comes back.
    RebuildItemList();
}

// The heart count and the "Clinic." levels are not written here, so nothing is paid back and
// GetNextStep goes on reading the old level.
void TClinicGame::Reset() {
    std::shared_ptr<IGame> game = LockSelfAsGame();
    if (config) {
        for (const auto& [name, row] : config->GetUpgradeConfigs()) {
            if (!row) continue;
            row->ResetCurrentIndex();
            // Reverts each upgrade and not just the current one, since a preview may have applied
            // the next.
            for (const std::shared_ptr<TUpgrade>& upgrade : row->upgrades)
                if (upgrade) upgrade->Revert(game);
        }
        config->SaveUpgradeLevels();
    }
    RebuildItemList();
}
