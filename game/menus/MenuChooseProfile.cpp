/*
 * Shows the stored profiles in a fixed set of layout rows and carries out choosing, creating and
 * deleting them. Load finds the buttons, remembers the current profile for Back and builds the
 * rows; RefreshSlots then deals the profile manager's entries out to them again after each change.
 * The selection is a row, not a profile, so code that changes the list has to find the wanted
 * profile's row again by id. Dialogs opened from here report back through callbacks that hold the
 * screen weakly, and OnActivated uses two flags to open the creation dialog at the start and to
 * leave after a creation.
 */
#include "game/menus/MenuChooseProfile.h"

#include <time.h>

#include "framework/app/OSServices.h"
#include "framework/data/StringUtils.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Command.h"
#include "framework/scene/Scene.h"
#include "game/app/ClipHelpers.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/menus/Button.h"
#include "game/menus/MenuCreateProfileDialog.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuQuestionDialogs.h"

namespace {

// A missing row or child clip is passed over silently, so a layout may leave out any of the row's
// texts.
void SetChildText(const Lark::ClipPtr& row, const char* child, const std::string& text) {
    if (Lark::ClipPtr clip = row ? row->FindChild(child) : nullptr) SetClipTextWithShadowsNarrow(clip, text);
}

void SetChildWideText(const Lark::ClipPtr& row, const char* child, const std::wstring& text) {
    if (Lark::ClipPtr clip = row ? row->FindChild(child) : nullptr) SetClipTextWithShadows(clip, text);
}

void TrackProfileEvent(const char* action) { Lark::TrackEvent("PROFILE", std::string("action=") + action); }

}  // namespace

void TMenuChooseProfile::Init(const std::shared_ptr<TMenuBase>& selfPtr, const std::shared_ptr<TApplication>& app,
                              const std::string& path) {
    TMenuBase::Init(selfPtr, app, path);
}

void TMenuChooseProfile::ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) {
    TMenuBase::ListResourceGroups(groups, atlases);
    for (const char* group : {"Menu", "MainMenuBackground"}) {
        groups.push_back(group);
        atlases.push_back(group);
    }
}

void TMenuChooseProfile::SetManager(Lark::WidgetManager* m) {
    TMenuBase::SetManager(m);
    // Before Load there are no rows and the button pointers are null, so this refresh then has
    // nothing to change.
    RefreshSlots();
}

void TMenuChooseProfile::RemovedFromManager(Lark::WidgetManager* m) { TMenuBase::RemovedFromManager(m); }

void TMenuChooseProfile::SetDisabled(bool d) {
    Widget::SetDisabled(d);
    // Sets the four buttons from the rows and the selection again, so their enabled state follows
    // the list whatever value was passed in.
    if (IsLoaded()) RefreshSlots();
}

bool TMenuChooseProfile::Load() {
    const bool ok = TMenuBase::Load();
    createButton = GetButton("CreateButton");
    deleteButton = GetButton("DeleteButton");
    selectButton = GetButton("SelectButton");
    backButton = GetButton("BackButton");
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TProfileManager> profiles = app ? app->GetProfileManager() : nullptr;
    leaveAfterCreate = false;
    // Only the readable profiles are counted here; RefreshSlots takes damaged ones from a separate
    // list. A store holding nothing but damaged profiles therefore also opens the creation dialog.
    createAtStart = profiles && profiles->GetProfileCount() == 0;
    // Back returns to this id. It is taken before the player can change anything, and
    // DeleteNamedProfile clears it when that very profile is deleted.
    if (profiles && profiles->GetCurrentProfile()) initialProfileId = profiles->GetCurrentProfile()->GetId();
    BuildSlots();
    RefreshSlots();
    return ok;
}

// ------------------------------------------------------------ rows

void TMenuChooseProfile::BuildSlots() {
    slots.clear();
    Lark::ClipPtr root = scene ? scene->GetRoot() : nullptr;
    // The layout decides how many rows there are: counting stops at the first number that lacks
    // its button or its clip. If Slot3 is missing, rows 0 to 2 are used and a Slot4 is not looked
    // for.
    for (int n = 0;; ++n) {
        ButtonPtr button = GetButton("SelectSlot" + std::to_string(n) + "Button");
        Lark::ClipPtr clip = root ? root->FindChild("List.Slot" + std::to_string(n)) : nullptr;
        if (!button || !clip) break;
        auto slot = std::make_shared<TProfileSlot>();
        slot->button = button;
        slot->clip = clip;
        slots.push_back(slot);
    }
}

std::string TMenuChooseProfile::FormatCreationDate(std::int64_t seconds) {
    const time_t when = static_cast<time_t>(seconds);
    struct tm local = {};
    // Fails when the year does not fit the result, and the row then shows no date.
    if (!localtime_r(&when, &local)) return std::string();
    // tm_mon counts from 0 and tm_year from 1900: a tm_mday of 4, tm_mon of 2 and tm_year of 124
    // give "04/03/2024".
    return FormatToString("%02d/%02d/%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
}

void TMenuChooseProfile::RefreshSlots() {
    const SlotPtr selected = selectedSlot;
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TProfileManager> profiles = app ? app->GetProfileManager() : nullptr;
    const int readable = profiles ? profiles->GetProfileCount() : 0;
    const std::vector<std::wstring> damaged = profiles ? profiles->GetDamagedProfileNames() : std::vector<std::wstring>();
    // Serves both as the number of rows filled so far and as the index of the next entry, counted
    // through the readable profiles first and then the damaged ones.
    int shown = 0;
    for (const SlotPtr& slot : slots) {
        slot->info = shown < readable ? profiles->GetProfileInfo(shown) : nullptr;
        // With 3 readable and 2 damaged profiles, rows 3 and 4 get damaged indexes 0 and 1; row 5
        // gets 2, which is past the end, and is hidden. For a readable row the index is negative
        // and the name stays empty.
        const int damagedIndex = shown - readable;
        slot->damagedName = !slot->info && damagedIndex >= 0 && damagedIndex < static_cast<int>(damaged.size())
                                ? damaged[static_cast<size_t>(damagedIndex)]
                                : std::wstring();
        if (!slot->ShowsProfile()) {
            if (slot->clip) slot->clip->SetVisible(false);
            if (slot->button) slot->button->SetUnchecked();
            continue;
        }
        if (slot->clip) slot->clip->SetVisible(true);
        if (slot->info) {
            const std::shared_ptr<TProfileInfo>& info = slot->info;
            SetChildWideText(slot->clip, "ProfileName", info->GetName());
            SetChildText(slot->clip, "TimeStamp", FormatCreationDate(info->GetCreationTime()));
            const int level = info->GetCurrentLevel();
            const int stage = info->GetCurrentStage();
            // Stored levels and stages count from 0, so 0 is shown as "Level: 1"; a negative value
            // leaves the text blank.
            SetChildText(slot->clip, "Level", level < 0 ? std::string() : FormatToString("Level: %d", level + 1));
            SetChildText(slot->clip, "Stage", stage < 0 ? std::string() : FormatToString("Stage: %d", stage + 1));
            SetChildText(slot->clip, "Points", FormatToString("Points: %d", info->GetPointCount()));
        } else {
            // A damaged name can only have come from the manager, so profiles is not null in this
            // branch.
            SetChildWideText(slot->clip, "ProfileName", profiles->GetDamagedProfileFileName(slot->damagedName));
            // The row may have shown a readable profile before, so the texts that do not apply are
            // emptied rather than left alone.
            SetChildText(slot->clip, "TimeStamp", std::string());
            SetChildWideText(slot->clip, "Level", app ? app->GetText(kDamagedText) : std::wstring());
            SetChildText(slot->clip, "Stage", std::string());
            SetChildText(slot->clip, "Points", std::string());
        }
        if (slot->button) {
            if (slot == selected)
                slot->button->SetChecked();
            else
                slot->button->SetUnchecked();
        }
        ++shown;
    }
    // The chosen row has run out of entries, for instance because the list got shorter. If it
    // merely holds another profile now, it stays chosen, which is why a deletion resets the
    // selection itself.
    if (selected && !selected->ShowsProfile()) selectedSlot.reset();
    const bool any = selectedSlot != nullptr;
    const bool readableSelected = any && selectedSlot->info != nullptr;
    // Damaged rows count towards the limit too: 5 readable and 3 damaged ones make 8 and disable
    // Create, while 7 rows in all still allow it.
    if (createButton) createButton->SetEnabled(shown < kMaxCreatedRows);
    if (deleteButton) deleteButton->SetEnabled(any);
    // A damaged row is never selected as a profile.
    if (selectButton) selectButton->SetEnabled(readableSelected);
    if (backButton) backButton->SetEnabled(any);
}

// ------------------------------------------------------------ becoming the top screen

void TMenuChooseProfile::SelectRowOf(const std::wstring& id) {
    if (id.empty()) return;
    // Compares with the profiles the last RefreshSlots put into the rows. Only the pointer changes
    // here; the check marks and buttons follow at the caller's next RefreshSlots.
    for (const SlotPtr& slot : slots) {
        if (slot->info && slot->info->GetId() == id) {
            selectedSlot = slot;
            return;
        }
    }
}

std::wstring TMenuChooseProfile::CurrentProfileId() const {
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TProfileManager> profiles = app ? app->GetProfileManager() : nullptr;
    std::shared_ptr<TProfile> current = profiles ? profiles->GetCurrentProfile() : nullptr;
    return current ? current->GetId() : std::wstring();
}

void TMenuChooseProfile::OnActivated() {
    TMenuBase::OnActivated();
    std::shared_ptr<TApplication> app = GetApplication();
    const std::wstring currentId = CurrentProfileId();
    // A question answered No (or a dialog cancelled) leaves the row the
    // player chose chosen; a new profile made current is chosen.
    if (!activatedBefore || currentId != currentAtActivation) SelectRowOf(currentId);
    activatedBefore = true;
    currentAtActivation = currentId;
    RefreshSlots();

    std::shared_ptr<Lark::TCommandManager> commands = app ? app->GetCommandManager() : nullptr;
    std::weak_ptr<TApplication> weakApp = app;
    if (createAtStart) {
        // Cleared before anything is queued, so the creation dialog opens by itself at most once
        // per Load.
        createAtStart = false;
        if (!commands) return;
        std::weak_ptr<TMenuChooseProfile> weakSelf = GetSelf();
        // The dialog is opened by a command, not inside this hook. The application or the screen
        // may be gone when the command or its callback runs, so both are held weakly and locked
        // only then.
        commands->AddCommand(
            [weakApp, weakSelf] {
                std::shared_ptr<TApplication> a = weakApp.lock();
                std::shared_ptr<TMenuManager> menus = a ? a->GetMenuManager() : nullptr;
                if (!menus) return;
                menus->ShowDialog(ID_CREATE_PROFILE, [weakSelf](const std::shared_ptr<TMenuBase>&) {
                    if (std::shared_ptr<TMenuChooseProfile> screen = weakSelf.lock()) screen->OnProfileCreated();
                });
            },
            0.0f, 0.0f);
    } else if (leaveAfterCreate) {
        if (!commands) return;
        commands->AddCommand(
            [weakApp] {
                std::shared_ptr<TApplication> a = weakApp.lock();
                if (std::shared_ptr<TMenuManager> menus = a ? a->GetMenuManager() : nullptr) menus->ShowMenu(ID_BACK);
            },
            0.0f, 0.0f);
    }
}

// ------------------------------------------------------------ input

void TMenuChooseProfile::OnCheckButtonClick(const ButtonPtr& button) {
    // Starting from no selection makes the rows exclusive: the refresh checks the row found here
    // and unchecks the others. A button that belongs to no row leaves nothing chosen, which
    // disables Delete, Select and Back.
    selectedSlot.reset();
    for (const SlotPtr& slot : slots) {
        if (slot->button == button) {
            selectedSlot = slot;
            break;
        }
    }
    RefreshSlots();
}

void TMenuChooseProfile::SelectProfile(const std::wstring& id) {
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TProfileManager> profiles = app ? app->GetProfileManager() : nullptr;
    // An empty id means there is no profile to select and leaves the current one alone. The rows
    // are not touched, so a caller that stays on the screen must update them.
    if (profiles && !id.empty()) profiles->SelectProfileById(id);
}

void TMenuChooseProfile::OnButtonClick(const ButtonPtr& button) {
    // The stored buttons are null when the layout lacks them, so a null argument would otherwise
    // match the first missing one and run its action.
    if (!button) return;
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr;
    // A handler may close this screen.
    std::shared_ptr<Lark::Widget> keepAlive = LockSelf();
    if (button == createButton) {
        if (menus) {
            menus->ShowDialog(ID_CREATE_PROFILE);
            // The callback can be attached only once the dialog is open, by asking for the top
            // menu. If another kind of menu is on top, none is set.
            if (std::shared_ptr<TMenuCreateProfileDialog> dialog = menus->GetTopMenuAs<TMenuCreateProfileDialog>()) {
                std::weak_ptr<TMenuChooseProfile> weakSelf = GetSelf();
                dialog->SetOnCreate([weakSelf] {
                    if (std::shared_ptr<TMenuChooseProfile> screen = weakSelf.lock()) screen->OnProfileCreated();
                });
            }
        }
        TrackProfileEvent("create");
    } else if (button == deleteButton) {
        if (menus) {
            menus->ShowDialog(ID_CONFIRM_DIALOG);
            if (std::shared_ptr<TMenuConfirmDialog> dialog = menus->GetTopMenuAs<TMenuConfirmDialog>()) {
                // Yes deletes the row selected now, whatever happens before it.
                const SlotPtr& chosen = selectedSlot;
                // Copied as values because a refresh may hand the slot another profile while the
                // question is open. RefreshSlots fills damagedName only in a row without a
                // profile, so at most one of the two strings is set.
                const std::wstring id = chosen && chosen->info ? chosen->info->GetId() : std::wstring();
                const std::wstring damagedName = chosen ? chosen->damagedName : std::wstring();
                std::weak_ptr<TMenuChooseProfile> weakSelf = GetSelf();
                dialog->SetOnYes([weakSelf, id, damagedName] {
                    if (std::shared_ptr<TMenuChooseProfile> screen = weakSelf.lock())
                        screen->DeleteNamedProfile(id, damagedName);
                });
            }
        }
        // Records the press, not a deletion: the handler for Yes has only just been registered.
        TrackProfileEvent("delete");
    } else if (button == selectButton) {
        if (!selectedSlot || !selectedSlot->info) return;
        SelectProfile(selectedSlot->info->GetId());
        if (menus) menus->ShowMenu(ID_BACK);
        TrackProfileEvent("select");
    } else if (button == backButton) {
        // The button's own target leaves the screen.
        if (!initialProfileId.empty())
            SelectProfile(initialProfileId);
        else if (selectedSlot && selectedSlot->info)
            SelectProfile(selectedSlot->info->GetId());
    }
}

// ------------------------------------------------------------ deleting

void TMenuChooseProfile::DeleteNamedProfile(const std::wstring& id, const std::wstring& damagedName) {
    if (id.empty() && damagedName.empty()) return;
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TProfileManager> profiles = app ? app->GetProfileManager() : nullptr;
    if (!profiles) return;
    // Read before the deletion, because afterwards the manager may no longer report this profile
    // as current.
    const bool wasCurrent = !id.empty() && id == CurrentProfileId();
    // Only the profile the player chose is deleted (a damaged one never is
    // current), and no other is made current for it.
    const bool deleted = id.empty() ? profiles->DeleteDamagedProfile(damagedName) : profiles->DeleteProfileById(id);
    // Otherwise Back would try to select a profile that no longer exists.
    if (deleted && id == initialProfileId) initialProfileId.clear();
    // A damaged profile takes this branch even if its deletion failed; only a readable one that
    // could not be deleted keeps its row through the other branch.
    if (deleted || id.empty()) {
        // Later entries move up after a deletion: with A, B and C listed, removing B puts C into
        // row 1, and a selection left on that row would now mean C. The refresh also has to come
        // before the searches below, which read the rows.
        selectedSlot.reset();
        RefreshSlots();
        // After the current player herself, the first listed one becomes
        // current; the current player's row is the one chosen.
        if (deleted && wasCurrent) {
            // Readable profiles come before damaged ones, so this finds the top row if any are
            // left. If none is, no profile is selected here.
            for (const SlotPtr& slot : slots) {
                if (slot->info) {
                    SelectProfile(slot->info->GetId());
                    break;
                }
            }
        }
        SelectRowOf(CurrentProfileId());
    } else {
        // Her file stays, and so does her row, chosen.
        SelectRowOf(id);
    }
    // SelectRowOf has only moved the selection; this brings the check marks and buttons in line
    // with it before a notice may open.
    RefreshSlots();
    // A file that stays (a folder with files in it, a folder that cannot be
    // written) is said in the notice of a failed deletion.
    if (!deleted) {
        if (std::shared_ptr<TMenuManager> menus = app->GetMenuManager())
            menus->ShowDialog(TApplication::kDeleteFailedDialogId);
    }
}

std::shared_ptr<TMenuBase> CreateMenuChooseProfile(const std::shared_ptr<TApplication>& application,
                                                   const std::string& path) {
    return CreateMenuScreen<TMenuChooseProfile>(application, path);
}
