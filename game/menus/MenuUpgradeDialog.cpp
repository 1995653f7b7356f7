/*
 * Runs the shop by applying and reverting upgrade steps on the running level itself, so a preview
 * is the real level changed for the moment. Buttons and level rows are tied together only by name,
 * through FindRow. The row buttons are short-lived: they are dropped and built anew from the rows
 * and the profile's points when the dialog gets a manager, is enabled again, or handles a
 * purchase, a reset or a cancel. With a mouse, UpdateElapsed renews the previews each frame and a
 * click goes straight to Buy; in tap mode HandleButton works in two stages, kept in tooltipOpen
 * and tooltipButton.
 */
#include "game/menus/MenuUpgradeDialog.h"

#include <algorithm>

#include "framework/app/InputManager.h"
#include "framework/app/System.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/Scene.h"
#include "framework/scene/SceneVar.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/ClipHelpers.h"
#include "game/app/Config.h"
#include "game/app/GameplayLog.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/app/Tutorial.h"
#include "game/app/UpgradeConfig.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"
#include "game/menus/Button.h"
#include "game/menus/MenuManager.h"
#include "platform/window/Window.h"

namespace {

// Alpha of an unbought first step standing in the level while the shop is
// open and its button is not hovered.
constexpr int kGhostAlpha = 160;
// Gap between a button and its tooltip, and the margin kept from the
// screen's right and bottom edges.
constexpr int kTooltipGap = 5;

// ShowTooltip hides all of these before it shows one, so a tooltip name added there must be added
// here too.
const char* const kTooltips[] = {"UpgradeEnabled", "UpgradeDisabled", "UpgradeTapEnabled", "UpgradeTapDisabled"};
const char* const kTapButtons[] = {"BuyButton", "Cancel00Button", "Cancel01Button"};

const Lark::Color kOpaqueWhite(255, 255, 255, 255);

Lark::ClipPtr RootOf(const std::shared_ptr<Lark::Scene>& scene) { return scene ? scene->GetRoot() : nullptr; }

Lark::ClipPtr GameRoot(const std::shared_ptr<IGame>& game) { return RootOf(GetGameScene(game)); }

// Sets the colour of every clip of the step's clip set found in the level.
void ColourStepClips(const std::shared_ptr<IGame>& game, const std::shared_ptr<TUpgrade>& step,
                     const Lark::Color& colour) {
    Lark::ClipPtr root = GameRoot(game);
    std::shared_ptr<TClipSet> clips = step ? step->GetClipSet() : nullptr;
    if (!root || !clips) return;
    for (const std::string& path : clips->paths)
        if (Lark::ClipPtr clip = root->FindChild(path)) SetClipTreeColor(clip, colour);
}

std::shared_ptr<TGameBase> GameScreen(const std::shared_ptr<IGame>& game) {
    return game ? game->GetScreen() : nullptr;
}

bool TouchInputActive() {
    std::shared_ptr<Lark::InputManager> input = Lark::GetInputManager();
    return input && input->IsTouchActive();
}

}  // namespace

// ------------------------------------------------------------ widget

void TMenuUpgradeDialog::SetManager(Lark::WidgetManager* m) {
    // The base goes first because the build below uses the manager to order the buttons and
    // refresh the pointer.
    TMenuBase::SetManager(m);
    ClearUpgradeButtons();
    if (std::shared_ptr<IGame> game = GetCurrentGame()) BuildUpgradeButtons(game);
}

void TMenuUpgradeDialog::RemovedFromManager(Lark::WidgetManager* m) {
    ClearUpgradeButtons();
    TMenuBase::RemovedFromManager(m);
}

void TMenuUpgradeDialog::SetDisabled(bool disabled) {
    Lark::Widget::SetDisabled(disabled);
    // Only enabling goes on from here, and only once there is a scene to hold the buttons.
    if (disabled || !RootOf(scene)) return;
    // A dialog over the shop closed (the pause menu, a notice): a row tapped
    // before it stays the chosen one, previewed, its tooltip at its new button.
    const std::string chosen = tooltipOpen && tooltipButton ? tooltipButton->GetName() : std::string();
    // The buttons are replaced here, so the name saved above is the only link from the old choice
    // to its new button.
    ClearUpgradeButtons();
    if (std::shared_ptr<IGame> game = GetCurrentGame()) BuildUpgradeButtons(game);
    if (chosen.empty()) return;
    // Closes the tooltip fully first. PreviewUpgrade below opens it again, and ShowTooltip then
    // sets tooltipOpen; if the chosen row is no longer offered, the tooltip stays closed.
    tooltipOpen = false;
    ShowTooltip(false, nullptr, nullptr);
    for (const ButtonPtr& button : upgradeButtons)
        if (std::shared_ptr<TUpgradeConfig> row = button->GetName() == chosen ? FindRow(chosen) : nullptr)
            PreviewUpgrade(button, row, true);
}

void TMenuUpgradeDialog::ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) {
    TMenuBase::ListResourceGroups(groups, atlases);
}

void TMenuUpgradeDialog::UpdateElapsed(float seconds) {
    TMenuBase::UpdateElapsed(seconds);
    UpdateBackButton();
    std::shared_ptr<IGame> game = GetCurrentGame();
    // The level's screen gets its time from here while the shop is open.
    if (std::shared_ptr<TGameBase> screen = GameScreen(game)) screen->UpdateElapsed(seconds);
    // In tap mode a preview lasts until the next tap, and the refresh below would hide the open
    // tooltip on the next frame.
    if (tapMode) return;
    // Hidden on each frame and shown again only by a hovered row, so the tooltip goes as soon as
    // the pointer leaves.
    ShowTooltip(false, nullptr, nullptr);
    // A copy: previews change no button, but the list must not move under
    // the walk.
    const std::vector<ButtonPtr> list = upgradeButtons;
    for (const ButtonPtr& button : list) {
        std::shared_ptr<TUpgradeConfig> row = FindRow(button->GetName());
        if (!row) continue;
        // Called for rows that are not hovered as well, since the call with show false is what
        // takes back the preview of a row the pointer has left.
        PreviewUpgrade(button, row, button->GetWidget() && button->GetWidget()->IsOver());
    }
}

// ------------------------------------------------------------ screen

void TMenuUpgradeDialog::Init(const std::shared_ptr<TMenuBase>& selfPtr, const std::shared_ptr<TApplication>& app,
                              const std::string& path) {
    TMenuBase::Init(selfPtr, app, path);
}

bool TMenuUpgradeDialog::Load() {
    const bool result = TMenuBase::Load();
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TProfileManager> profiles = app ? app->GetProfileManager() : nullptr;
    std::shared_ptr<TProfile> current = profiles ? profiles->GetCurrentProfile() : nullptr;
    // The profile is picked up once, here; without one the points on sale are 0 and purchases are
    // not charged.
    profile = current ? current->GetSelfAsGameProfile() : nullptr;

    Lark::ClipPtr root = RootOf(scene);
    if (Lark::ClipPtr steps = root ? root->FindChild("Tutorial") : nullptr)
        tutorial = CreateTutorial(GetCurrentGame(), "", LockSelf<TMenuBase>(), steps);
    if (tutorial) {
        const bool endless = app && app->IsEndlessMode();
        static const char* const kTutorialKey = "UpgradeDialog.Tutorial.Enable";
        const bool enabled = profile ? profile->GetBool(kTutorialKey, true) : true;
        // An endless game skips the tutorial but leaves the profile's flag alone, so the tutorial
        // can still run in a later game of another mode.
        if (!enabled || endless) tutorial->Skip();
        // The tutorial runs once per profile.
        if (!endless && profile) profile->SetBool(kTutorialKey, false);
        tutorial->Advance({});
    }
    UpdateBackButton();
    // Read once per load: a change between mouse and touch while the shop is open does not switch
    // the mode.
    tapMode = TouchInputActive();
    tooltipOpen = false;
    ShowTooltip(false, nullptr, nullptr);
    return result;
}

void TMenuUpgradeDialog::OnButtonClick(const ButtonPtr& button) { HandleButton(button); }

void TMenuUpgradeDialog::OnCheckButtonClick(const ButtonPtr& button) {
    // The check mark must be back in place before the click is handled, because Buy reads a
    // checked box as a step the points do not cover.
    if (button) button->ToggleCheck();
    OnButtonClick(button);
}

void TMenuUpgradeDialog::OnKeyDown(int vk) {
    if (vk != Platform::VK_ESCAPE) return;
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr;
    if (menus && menus->IsEscapeCloseEnabled()) menus->ShowDialog(ID_IN_GAME);
}

std::shared_ptr<IGame> TMenuUpgradeDialog::GetCurrentGame() const {
    std::shared_ptr<TApplication> app = GetApplication();
    return app ? app->GetCurrentGame() : nullptr;
}

int TMenuUpgradeDialog::GetPointsOnSale() const { return profile ? profile->GetPointCount() : 0; }

// Button names serve as keys into the level's upgrade rows. A name that is no row, such as that of
// the reset button, gives an empty pointer, and the callers rely on that to tell rows from other
// buttons.
std::shared_ptr<TUpgradeConfig> TMenuUpgradeDialog::FindRow(const std::string& name) const {
    std::shared_ptr<IGame> game = GetCurrentGame();
    std::shared_ptr<TConfig> config = game ? game->GetConfig() : nullptr;
    if (!config) return nullptr;
    const auto& rows = config->GetUpgradeConfigs();
    const auto found = rows.find(name);
    return found == rows.end() ? nullptr : found->second;
}

// While a tutorial step is visible, only the button it names may be clicked or previewed; an empty
// button counts as blocked. A hidden step blocks nothing.
bool TMenuUpgradeDialog::TutorialBlocks(const ButtonPtr& button) const {
    return tutorial && tutorial->HasCurrentStep() && !tutorial->IsCurrentStepHidden() &&
           (!button || tutorial->GetCurrentStepName() != button->GetName());
}

void TMenuUpgradeDialog::UpdateBackButton() {
    ButtonPtr back = GetButton("BackButton");
    if (!back) return;
    // Unlike TutorialBlocks this also counts a hidden step, so the way back appears only when the
    // tutorial has no step left.
    const bool shown = !tutorial || !tutorial->HasCurrentStep();
    if (back->IsVisible() != shown) back->SetVisible(shown);
}

// ------------------------------------------------------------ buttons

void TMenuUpgradeDialog::DropUpgradeButton(const ButtonPtr& button) {
    // The clip's parent is the holder. Taking the holder out of its own parent removes the whole
    // row picture, not just the clip inside it.
    Lark::ClipPtr clip = button ? button->GetClip() : nullptr;
    Lark::ClipPtr holder = clip ? clip->GetParent() : nullptr;
    if (Lark::ClipPtr above = holder ? holder->GetParent() : nullptr) above->RemoveChild(holder);
    RemoveButton(button);
}

void TMenuUpgradeDialog::ClearUpgradeButtons() {
    // The list is emptied before the first button is dropped, so the member never lists a button
    // that is already removed.
    const std::vector<ButtonPtr> list = std::move(upgradeButtons);
    upgradeButtons.clear();
    for (const ButtonPtr& button : list) DropUpgradeButton(button);
}

void TMenuUpgradeDialog::BuildUpgradeButtons(const std::shared_ptr<IGame>& game) {
    std::shared_ptr<TConfig> config = game ? game->GetConfig() : nullptr;
    Lark::ClipPtr root = RootOf(scene);
    if (!config || !root) return;
    const int points = GetPointsOnSale();
    Lark::ClipPtr container = root->FindChild("Buttons");
    RemoveAllChildClips(container);

    for (const auto& [name, row] : config->GetUpgradeConfigs()) {
        if (!row) continue;
        // Runs for each row before the availability check, so a row that gets no button still has
        // its upgrades applied.
        row->ApplyUpgrades(game);
        if (!row->IsAvailable(game)) continue;
        // Counts from one: current index 1 in a row of three steps gives " (2/3)".
        const std::string suffix = " (" + std::to_string(row->GetCurrentIndex() + 1) + "/" +
                                   std::to_string(row->upgrades.size()) + ")";
        std::shared_ptr<Lark::sVar> definition = row->sourceVariable;
        if (container && definition) {
            // The holder's path is added to a copy. Stored in the row's own variable, it would
            // look like a clip from the layout at the next build, and no new holder would be made
            // for the one cleared away above.
            definition = definition->Clone();
            std::string clipPath;
            // A row whose variable names no clip gets an empty holder named after the row, and the
            // button is pointed at it by its full name. A row with its own clip is used as it
            // stands.
            if (!definition->GetString("clip", clipPath, "") || clipPath.empty()) {
                container->RemoveChild(name);
                if (Lark::ClipPtr holder = container->CreateChild(nullptr, name)) {
                    if (!definition->fields) definition->fields = std::make_shared<ParameterList>();
                    definition->fields->emplace_back("clip", holder->GetFullName());
                }
            }
        }
        // The button takes the row's key as its name, which is what FindRow later looks up.
        ButtonPtr button = CreateButton(name, -1, -1, definition);
        if (!button) continue;
        const std::wstring label = button->GetWideText();
        // Widening char by char is enough, as the suffix holds only digits and ASCII signs.
        if (!label.empty()) button->SetWideText(label + std::wstring(suffix.begin(), suffix.end()));

        // No next step means the row is bought out: a check box stays in the list, disabled, while
        // a plain button is removed.
        std::shared_ptr<TUpgrade> next = row->GetNextUpgrade();
        if (!next) {
            const bool checkBox = button->IsCheckBox();
            button->SetEnabled(false);
            if (!checkBox) {
                DropUpgradeButton(button);
                continue;
            }
        } else if (button->IsCheckBox()) {
            // Here the check mark means that the points fall short, not that something was bought;
            // Buy refuses a checked box for that reason.
            if (points < next->cost) {
                if (button->widget) button->widget->overImage.clear();
                button->SetChecked();
            } else {
                button->SetUnchecked();
            }
        } else if (points < next->cost) {
            // Checked, the button shows its disabled picture.
            button->checkImage = TButton::GetDisabledImage(button);
            if (button->widget) button->widget->overImage.clear();
            button->SetChecked();
        }
        upgradeButtons.push_back(button);
    }

    Lark::ClipPtr gameRoot = GameRoot(game);
    // Wipes the dimming that previews leave on the clips of unbought steps. A later PreviewUpgrade
    // dims the first step of an unbought row again.
    for (const auto& [name, row] : config->GetUpgradeConfigs())
        if (row)
            for (const std::shared_ptr<TUpgrade>& step : row->upgrades) ColourStepClips(game, step, kOpaqueWhite);

    if (Lark::ClipPtr count = root->FindChild("PointCount")) SetClipTextWithShadowsNarrow(count, std::to_string(points));
    // The button order and the pointer refresh need a manager; without one the buttons are built
    // but not arranged.
    if (!manager) return;
    // The rows were created just now, so the tooltip's own buttons are lifted above them;
    // otherwise a row lying under the tooltip could come before them.
    for (const char* name : kTapButtons)
        if (ButtonPtr button = GetButton(name))
            if (button->widget && button->widget->GetManager() == manager) manager->BringToFront(button->widget.get());
    // The rows stand where the layout puts them (a row bought out leaves a
    // gap that the rows below close) before the pointer is looked at again:
    // the highlight, the hint and the preview then follow the row now under
    // it, the one a click buys.
    ApplyLayouts();
    manager->RehupMouse();
}

void TMenuUpgradeDialog::Rebuild() {
    ClearUpgradeButtons();
    if (std::shared_ptr<IGame> game = GetCurrentGame()) BuildUpgradeButtons(game);
}

// ------------------------------------------------------------ preview and tooltip

void TMenuUpgradeDialog::PreviewUpgrade(const ButtonPtr& button, const std::shared_ptr<TUpgradeConfig>& row,
                                        bool show) {
    // With a mouse this runs for each listed row on each frame, so Apply and Revert reach the same
    // step many times with no change in between and must tolerate that.
    std::shared_ptr<IGame> game = GetCurrentGame();
    if (!game || !row) return;
    std::shared_ptr<TUpgrade> current = row->GetCurrentUpgrade();
    std::shared_ptr<TUpgrade> next = row->GetNextUpgrade();
    // A blocked row is not skipped but handled as not hovered, which also takes back a preview
    // already showing.
    if (TutorialBlocks(button)) show = false;
    // With nothing bought yet, the first step is applied either way and only its alpha differs:
    // 255 when previewed, 160 otherwise.
    if (!current && next) {
        next->Apply(game);
        ColourStepClips(game, next, Lark::Color(255, 255, 255, show ? 255 : kGhostAlpha));
    } else if (current && next) {
        // The step that must go is reverted before the other is applied, so that the late revert
        // cannot undo what the new step has just set. A bought-out row has no next step and is
        // left alone.
        if (show) {
            current->Revert(game);
            next->Apply(game);
        } else {
            next->Revert(game);
            current->Apply(game);
        }
    }
    if (next && show) {
        // ShowTooltip clears both tooltip members, so they can only be set after this call.
        ShowTooltip(true, button, next);
        tooltipButton = button;
        tooltipRow = row;
    }
}

void TMenuUpgradeDialog::ShowTooltip(bool show, const ButtonPtr& button, const std::shared_ptr<TUpgrade>& step) {
    Lark::ClipPtr root = RootOf(scene);
    if (!root) return;
    for (const char* name : kTooltips)
        if (Lark::ClipPtr clip = root->FindChild(name)) clip->SetVisible(false);
    // Any call forgets the tooltip's button and row, even one that goes on to show a tooltip. A
    // caller that still needs them must copy them first.
    tooltipButton.reset();
    tooltipRow.reset();
    if (!show || !button || !step) return;

    const bool affordable = GetPointsOnSale() >= step->cost;
    const char* name = affordable ? (tapMode ? "UpgradeTapEnabled" : "UpgradeEnabled")
                                  : (tapMode ? "UpgradeTapDisabled" : "UpgradeDisabled");
    Lark::ClipPtr tooltip = root->FindChild(name);
    if (!tooltip) return;
    if (Lark::ClipPtr title = tooltip->FindChild("Title")) SetClipTextKeyWithShadows(title, step->title);
    if (Lark::ClipPtr hint = tooltip->FindChild("Hint")) SetClipTextKeyWithShadows(hint, step->hint);
    if (Lark::ClipPtr cost = tooltip->FindChild("Cost.Value")) SetClipTextWithShadowsNarrow(cost, std::to_string(step->cost));

    auto image = Lark::ClipContentAs<Lark::TImageExRenderable>(tooltip);
    // The image gives the size used for placing, so a tooltip without one, or a button without a
    // widget, leaves nothing shown.
    if (!image || !button->GetWidget()) return;
    const int tw = image->GetImageWidth();
    const int th = image->GetImageHeight();
    const Lark::Widget& widget = *button->GetWidget();
    const Lark::TPoint<int> at = widget.GetAbsPos();
    std::shared_ptr<TApplication> app = GetApplication();
    const int screenWidth = app ? app->GetLogicalWidth() : 1024;
    const int screenHeight = app ? app->GetLogicalHeight() : 768;
    int x = at.mX;
    int y = at.mY;
    // Placed to the right if it fits, else to the left. On a 1024 wide screen, with a button 200
    // wide and a tooltip 150 wide, x = 100 gives 455 < 1019 and the tooltip stands at 305; x = 700
    // gives 1055, so it goes to 550.
    if (x + (widget.width + kTooltipGap) + tw < screenWidth - kTooltipGap)
        x = x + widget.width + kTooltipGap;
    else
        x = x - tw;
    // The same test downwards: below the button if it fits, else directly above it.
    if (y + (widget.height + kTooltipGap) + th < screenHeight - kTooltipGap)
        y = y + widget.height + kTooltipGap;
    else
        y = y - th;
    // Near the left or top edge the flipped position can be negative; it is then held at 0, even
    // if the tooltip covers part of the button.
    x = std::max(x, 0);
    y = std::max(y, 0);

    // Last among its siblings, so that it draws on top.
    if (Lark::ClipPtr parent = tooltip->GetParent()) {
        parent->RemoveChild(tooltip);
        parent->AddChild(tooltip);
    }
    tooltip->SetWorldPosition(static_cast<float>(x), static_cast<float>(y));
    tooltip->SetVisible(true);
    // Set only once a tooltip is really on screen. After an early return above, the next tap still
    // counts as a first tap.
    if (tapMode) tooltipOpen = true;
}

// ------------------------------------------------------------ clicks

void TMenuUpgradeDialog::HandleButton(const ButtonPtr& button) {
    if (!button || TutorialBlocks(button)) return;
    const std::string& name = button->GetName();
    std::shared_ptr<IGame> game = GetCurrentGame();
    if (name == "BackButton") {
        // The layout's target closes the dialog.
    } else if (name == "ResetButton") {
        if (std::shared_ptr<TConfig> config = game ? game->GetConfig() : nullptr) {
            for (const auto& [key, row] : config->GetUpgradeConfigs()) {
                if (!row) continue;
                row->ResetCurrentIndex();
                // Reverts the steps that were never bought too, because a preview may have applied
                // the next one.
                for (const std::shared_ptr<TUpgrade>& step : row->upgrades) step->Revert(game);
            }
            config->SaveUpgradeLevels();
        }
        // Nothing spent is given back.
        Rebuild();
    } else if (tapMode) {
        // First stage: a tap on a row opens its tooltip. While it is open only the buy and cancel
        // buttons act, and taps on other rows do nothing.
        if (!tooltipOpen) {
            ShowTooltip(false, nullptr, nullptr);
            if (std::shared_ptr<TUpgradeConfig> row = FindRow(name)) PreviewUpgrade(button, row, true);
        } else if (name == "BuyButton") {
            // Copied because ShowTooltip clears tooltipButton before Buy needs it.
            ButtonPtr buying = tooltipButton;
            tooltipOpen = false;
            ShowTooltip(false, nullptr, nullptr);
            Buy(buying);
        } else if (name == "Cancel00Button" || name == "Cancel01Button") {
            tooltipOpen = false;
            Rebuild();
            // Comes after the rebuild to let go of tooltipButton, which still points at a button
            // the rebuild has removed.
            ShowTooltip(false, nullptr, nullptr);
        }
    } else {
        // Other names land here as well; one that is no row has no next step, so Buy only
        // rebuilds.
        Buy(button);
    }
    // The tutorial moves on once its named button is clicked, whether or not the click bought
    // anything.
    if (tutorial && tutorial->HasCurrentStep() && !tutorial->IsCurrentStepHidden() &&
        tutorial->GetCurrentStepName() == name)
        tutorial->HideAndAdvance({});
}

void TMenuUpgradeDialog::Buy(const ButtonPtr& button) {
    std::shared_ptr<IGame> game = GetCurrentGame();
    std::shared_ptr<TUpgradeConfig> row = button ? FindRow(button->GetName()) : nullptr;
    std::shared_ptr<TUpgrade> next = row ? row->GetNextUpgrade() : nullptr;
    const int points = GetPointsOnSale();
    // Whatever the button shows, a step is bought only when the points on
    // sale cover its cost.
    const bool blocked = !button || (button->IsCheckBox() && button->IsChecked()) ||
                         (button->GetWidget() && button->GetWidget()->IsDisabled()) || !next || points < next->cost;
    // A refused purchase still rebuilds, which brings buttons and point count back in line with
    // the rows and the profile.
    if (blocked || !game) {
        Rebuild();
        return;
    }
    // Must come before the index moves, since GetCurrentUpgrade then returns the new step and the
    // old one would stay applied.
    if (std::shared_ptr<TUpgrade> current = row->GetCurrentUpgrade()) current->Revert(game);
    row->SetCurrentIndex(row->GetCurrentIndex() + 1);
    // With 120 points, a step of cost 50 leaves 70 and one of cost -1 leaves all 120.
    if (std::shared_ptr<TUpgrade> bought = row->GetCurrentUpgrade()) {
        // A step of negative cost is given without payment.
        if (profile) profile->SetPointCount(std::max(0, points - std::max(0, bought->cost)));
        std::shared_ptr<TGameBase> screen = GameScreen(game);
        if (screen) screen->PlaySound("SOUND_M_BUY_UPGRADE");
        ColourStepClips(game, bought, kOpaqueWhite);
        bought->Apply(game);
        // The particles need the position of the button's clip, so they start before the rebuild
        // below removes it.
        if (Lark::ClipPtr clip = button->GetClip(); clip && screen)
            screen->SpawnParticles(scene, "PARTICLE_M_BUY_UPGRADE", clip->GetWorldPosition());
        LogGameplay(" \tUPGRADE: %s", bought->title.c_str());
    }
    // A purchase is on disk as it is made.
    if (std::shared_ptr<TConfig> config = game->GetConfig()) config->SaveUpgradeLevels();
    Rebuild();
}

// ------------------------------------------------------------ creator

std::shared_ptr<TMenuBase> CreateMenuUpgradeDialog(const std::shared_ptr<TApplication>& application,
                                                   const std::string& path) {
    auto dialog = std::make_shared<TMenuUpgradeDialog>();
    // Init takes the dialog's own shared pointer, so the object must be held by one before the
    // call and cannot do this in its constructor.
    dialog->Init(dialog, application, path);
    return dialog;
}
