#pragma once
// The profile choice: the stored player profiles as rows of a list (the
// layout's "List.Slot" + n clips with their check buttons "SelectSlot" + n +
// "Button"), one row highlighted; Create opens the creation dialog, Delete
// asks first and then deletes the highlighted profile, Select makes it the
// current profile and closes the screen, Back restores the profile that was
// current when the screen opened. With no profile at all the creation dialog
// opens by itself, and the screen closes with it.
//
// Profiles that could not be read are listed after the readable ones as
// damaged rows: their file name, and the text of "PROFILE_DAMAGED" in place
// of level, stage and points. A damaged row can only be deleted (after the
// confirmation, through the profile manager); Select, Back and the current
// profile never take it. When its file cannot be deleted the notice of a
// failed deletion says why.

#include <memory>
#include <string>
#include <vector>

#include "game/menus/MenuBase.h"

class TProfileInfo;

class TMenuChooseProfile : public TMenuBase {
public:
    static constexpr int kMaxCreatedRows = 8;
    static constexpr const char* kDamagedText = "PROFILE_DAMAGED";

    struct TProfileSlot {
        // The readable profile shown in the row; empty otherwise.
        std::shared_ptr<TProfileInfo> info;
        // The damaged profile shown in the row, as the profile manager
        // reports it; empty otherwise.
        std::wstring damagedName;
        ButtonPtr button;
        std::shared_ptr<Lark::ClipBase> clip;

        bool IsDamaged() const { return !damagedName.empty(); }
        bool ShowsProfile() const { return info || IsDamaged(); }
    };
    using SlotPtr = std::shared_ptr<TProfileSlot>;

    void SetManager(Lark::WidgetManager* m) override;
    void RemovedFromManager(Lark::WidgetManager* m) override;
    // The screen host's "became the top screen" hook. The first time, the
    // current profile's row is chosen; when a dialog over the list closes,
    // the row the player chose stays chosen, unless the dialog made another
    // profile current (a creation), whose row is then chosen.
    void OnActivated() override;
    void SetDisabled(bool d) override;
    void ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) override;
    void Init(const std::shared_ptr<TMenuBase>& self, const std::shared_ptr<TApplication>& application,
              const std::string& path) override;
    bool Load() override;
    void OnButtonClick(const ButtonPtr& button) override;
    void OnCheckButtonClick(const ButtonPtr& button) override;

    void BuildSlots();
    void RefreshSlots();
    // Run by the confirmation's "yes" with what was selected when Delete was
    // pressed: deletes the profile of that id, or else the damaged profile
    // of that name, whatever is selected by then. Deleting another player
    // than the current one leaves the current player current, her row
    // chosen, and so does a deletion that fails (the player's row then
    // stays chosen); after the current player herself, the first listed
    // profile becomes current and is chosen.
    void DeleteNamedProfile(const std::wstring& id, const std::wstring& damagedName);
    // The creation dialog made a profile: the screen closes after it.
    void OnProfileCreated() { leaveAfterCreate = true; }
    std::shared_ptr<TMenuChooseProfile> GetSelf() const { return LockSelf<TMenuChooseProfile>(); }

    const std::vector<SlotPtr>& GetSlots() const { return slots; }
    const SlotPtr& GetSelectedSlot() const { return selectedSlot; }
    const std::wstring& GetInitialProfileId() const { return initialProfileId; }

    // "%02d/%02d/%04d" of the day, month and year of a time in seconds
    // since 1970, in local time.
    static std::string FormatCreationDate(std::int64_t seconds);

private:
    void SelectProfile(const std::wstring& id);
    // The current profile's id; empty for none.
    std::wstring CurrentProfileId() const;
    // The row of the profile of that id becomes the selected one; with no
    // such row the selection stays as it was.
    void SelectRowOf(const std::wstring& id);

    std::vector<SlotPtr> slots;
    SlotPtr selectedSlot;
    std::wstring initialProfileId;
    ButtonPtr createButton;
    ButtonPtr deleteButton;
    ButtonPtr selectButton;
    ButtonPtr backButton;
    bool leaveAfterCreate = false;
    bool createAtStart = false;
    // The screen has been the top screen, and the id of the profile that
    // was current then (empty for none).
    bool activatedBefore = false;
    std::wstring currentAtActivation;
};

std::shared_ptr<TMenuBase> CreateMenuChooseProfile(const std::shared_ptr<TApplication>& application,
                                                   const std::string& path);
