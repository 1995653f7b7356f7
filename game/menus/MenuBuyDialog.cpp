/*
 * Fills a loaded layout from the clinic's current selection and turns button presses into a
 * purchase or a cancel. Load stores the selected item's path in itemClip, lets ShowPrice set up
 * the three levels, then takes back the levels the item does not have; the order matters because
 * both steps write the same buttons. A press asks the clinic for the selection again instead of
 * using itemClip. The clinic is looked up through the application whenever it is needed, and
 * without one the dialog neither fills itself nor buys.
 */
#include "game/menus/MenuBuyDialog.h"

#include "framework/data/DataProblems.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "game/app/ClipHelpers.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/level/Clinic.h"
#include "game/menus/Button.h"
#include "game/menus/MenuManager.h"
#include "platform/window/Window.h"

namespace {

const char* const kBuySound = "SOUND_M_BUY_UPGRADE";

}  // namespace

void TMenuBuyDialog::SetManager(Lark::WidgetManager* m) { TMenuBase::SetManager(m); }

void TMenuBuyDialog::RemovedFromManager(Lark::WidgetManager* m) { TMenuBase::RemovedFromManager(m); }

void TMenuBuyDialog::UpdateElapsed(float seconds) { TMenuBase::UpdateElapsed(seconds); }

void TMenuBuyDialog::Init(const std::shared_ptr<TMenuBase>& selfPtr, const std::shared_ptr<TApplication>& application,
                          const std::string& path) {
    TMenuBase::Init(selfPtr, application, path);
}

std::shared_ptr<IGame> TMenuBuyDialog::GetCurrentGame() const {
    std::shared_ptr<TApplication> app = GetApplication();
    return app ? app->GetCurrentGame() : nullptr;
}

// The cast gives null both when there is no current game and when that game is of another mode, so
// callers need only test the result.
std::shared_ptr<TClinicGame> TMenuBuyDialog::Clinic() const {
    return std::dynamic_pointer_cast<TClinicGame>(GetCurrentGame());
}

Lark::ClipPtr TMenuBuyDialog::FindClip(const std::string& path) {
    // A missing scene, an empty path and a path with no clip behind it all end in the same report
    // and a null result.
    Lark::ClipPtr root = scene ? scene->GetRoot() : nullptr;
    Lark::ClipPtr clip = root && !path.empty() ? root->FindChild(path) : nullptr;
    if (!clip)
        Lark::ReportDataProblem("buy dialog \"%s\": the clip \"%s\" is missing; its step is skipped",
                                propertiesPath.c_str(), path.c_str());
    return clip;
}

void TMenuBuyDialog::ShowClip(const std::string& path, bool shown) {
    if (Lark::ClipPtr clip = FindClip(path)) clip->SetVisible(shown);
}

bool TMenuBuyDialog::Load() {
    const bool result = TMenuBase::Load();
    std::shared_ptr<TClinicGame> clinic = Clinic();
    if (!clinic) return result;
    const int owned = clinic->GetSelectedItemLevel();
    itemClip = clinic->GetSelectedItemClip();
    if (itemClip.empty()) return result;

    // Without a picture this stays 0, which matches neither count tested below, so all three
    // levels stay as ShowPrice left them.
    int levels = 0;
    if (Lark::ClipPtr picture = FindClip(itemClip)) {
        picture->SetVisible(true);
        levels = picture->GetChildCount();
    }

    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TGameProfile> profile = app ? app->GetCurrentGameProfile() : nullptr;
    const int hearts = profile ? profile->GetSpecialPointCount() : 0;
    if (Lark::ClipPtr count = FindClip("HeartCount")) SetClipTextWithShadowsNarrow(count, std::to_string(hearts));

    for (int level = 1; level <= 3; ++level) ShowPrice(clinic, level, hearts, owned);

    // Must run after ShowPrice, which shows the button of a level not yet owned: with owned 0 and
    // two children it makes Upgrade2Button visible, and this hides it again.
    auto withdraw = [this](int level) {
        const std::string name = "Upgrade" + std::to_string(level) + "Button";
        if (ButtonPtr button = GetButton(name)) {
            button->SetEnabled(false);
            button->SetVisible(false);
        }
        ShowClip("Panel.UpgradeButtons.Cost" + std::to_string(level), false);
    };
    if (levels == 2) {
        withdraw(2);
        withdraw(3);
        // ShowPrice may have shown this mark if the owned level is 2 or more. Level 3 needs no
        // such line because ShowPrice handles no sold mark for it.
        ShowClip("Sold2", false);
    } else if (levels == 4) {
        withdraw(3);
    }
    return result;
}

void TMenuBuyDialog::ShowPrice(const std::shared_ptr<TClinicGame>& clinic, int level, int hearts, int owned) {
    const std::string number = std::to_string(level);
    const std::string variant = itemClip + "_" + number;
    const int price = clinic->GetVariantPrice(variant);
    // A variant whose row does not exist is not offered.
    const bool offered = clinic->OffersVariant(variant);
    if (Lark::ClipPtr cost = FindClip("Panel.UpgradeButtons.Cost" + number))
        SetClipTextWithShadowsNarrow(cost, std::to_string(price));
    ButtonPtr button = GetButton("Upgrade" + number + "Button");
    if (!button)
        Lark::ReportDataProblem("buy dialog \"%s\": the button \"Upgrade%sButton\" is missing", propertiesPath.c_str(),
                                number.c_str());
    // The third level ignores what is owned: its button depends on the offer and the hearts alone,
    // keeps its visibility from the layout and has no sold mark.
    if (level == 3) {
        if (button) button->SetEnabled(offered && hearts >= price);
        return;
    }
    if (button) {
        // With owned 1, 5 hearts and a price of 5 for an offered level 2, Upgrade1Button is hidden
        // and Sold1 shown, while Upgrade2Button is visible and enabled, since 5 >= 5.
        button->SetEnabled(offered && hearts >= price && owned < level);
        button->SetVisible(owned < level);
    }
    ShowClip("Sold" + number, owned >= level);
}

void TMenuBuyDialog::OnButtonClick(const ButtonPtr& button) {
    std::shared_ptr<TClinicGame> clinic = Clinic();
    if (!clinic || !button) return;
    const std::string item = clinic->GetSelectedItemClip();
    const std::string& name = button->GetName();
    // Handled before the sound and the empty-item test, so a cancel is silent here and reaches the
    // clinic even with no item selected.
    if (name == "CancelButton") {
        clinic->CancelPurchase(item);
        return;
    }
    clinic->PlaySound(kBuySound);
    if (item.empty()) return;
    int level = 0;
    if (name == "Upgrade1Button") level = 1;
    else if (name == "Upgrade2Button") level = 2;
    else if (name == "Upgrade3Button") level = 3;
    if (level == 0) return;
    // Collects the paths of the two levels not bought: for level 2 these are the variants 1 and 3.
    std::vector<std::string> hide;
    for (int other = 1; other <= 3; ++other)
        if (other != level) hide.push_back(TClinicGame::VariantPath(item, other));
    clinic->BuyVariant(TClinicGame::VariantPath(item, level), hide);
}

void TMenuBuyDialog::OnKeyDown(int key) {
    if (key != Platform::VK_ESCAPE) return;
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr;
    if (!menus || !menus->IsEscapeCloseEnabled()) return;
    if (ButtonPtr cancel = GetButton("CancelButton")) {
        OnButtonClick(cancel);
    } else {
        Lark::ReportDataProblem("buy dialog \"%s\": the button \"CancelButton\" is missing; Escape cancels directly",
                                propertiesPath.c_str());
        if (std::shared_ptr<TClinicGame> clinic = Clinic()) clinic->CancelPurchase(clinic->GetSelectedItemClip());
    }
    // Calling OnButtonClick directly only cancels the purchase and closes nothing itself, so both
    // branches above rely on this step to leave the dialog.
    menus->ShowDialog(ID_BACK);
}

std::shared_ptr<TMenuBase> CreateMenuBuyDialog(const std::shared_ptr<TApplication>& application,
                                               const std::string& path) {
    // Init takes a shared pointer to the dialog itself, which exists only after make_shared has
    // returned, so this cannot be done in the constructor.
    auto dialog = std::make_shared<TMenuBuyDialog>();
    dialog->Init(dialog, application, path);
    return dialog;
}
