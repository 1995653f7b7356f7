#pragma once
// The dialog in which the player types the name of a new player profile: a
// name field over the layout's "EditButton" placeholder, whose typed
// characters are filtered (letters and digits of the user's locale, "_",
// and blanks only where the game allows them, never leading); after every
// change the name is checked against the stored profiles, "Dialog.Info" or
// "Dialog.Warning" shows, and "CreateButton" is enabled only for a new,
// non-empty name. Creating makes the new profile current and closes the
// dialog. In first-profile mode (the game's first start) it cannot be
// cancelled and the difficulty question follows the creation.
//
// When the profile store is full no profile is made: the dialog stays open
// with its warning shown and "CancelButton" enabled, also in first-profile
// mode. When the new profile's file cannot be written it does the same,
// saying so in place of the warning, with the reason: the disk is full
// ("Dialog.DiskFull"), or the folder cannot be written ("Dialog.Unwritable").

#include <functional>
#include <memory>
#include <string>

#include "framework/widgets/EditListener.h"
#include "game/menus/MenuBase.h"

namespace Lark {
class EditWidget;
}  // namespace Lark

class TMenuCreateProfileDialog : public TMenuBase, public Lark::EditListener {
public:
    static constexpr const char* kCreateButton = "CreateButton";
    static constexpr const char* kCancelButton = "CancelButton";
    static constexpr const char* kEditButton = "EditButton";
    static constexpr const char* kInfoClip = "Dialog.Info";
    static constexpr const char* kWarningClip = "Dialog.Warning";
    static constexpr const char* kUnwritableClip = "Dialog.Unwritable";
    static constexpr const char* kDiskFullClip = "Dialog.DiskFull";
    // The line under the title.
    enum class Note { Info, Taken, Unwritable, DiskFull };

    ~TMenuCreateProfileDialog() override;

    // The base (which loads the dialog on its first call), then the name
    // field joins the same manager.
    void SetManager(Lark::WidgetManager* m) override;
    void RemovedFromManager(Lark::WidgetManager* m) override;
    // Typing goes to the name field at once.
    void GotFocus() override;
    void Init(const std::shared_ptr<TMenuBase>& self, const std::shared_ptr<TApplication>& application,
              const std::string& path) override;
    bool Load() override;
    void OnButtonClick(const ButtonPtr& button) override;
    // No cancelling; a creation is followed by the difficulty question.
    virtual void SetFirstProfile();

    // ---- the name field's listener
    // Enter: creates the profile (without the on-create callback).
    void EditWidgetText(int /*id*/, const std::wstring& text) override { OnNameEntered(text); }
    bool AllowChar(int /*id*/, wchar_t ch) override { return IsCharAllowed(ch); }
    // Every change is kept; a changed name is checked (a key that leaves the
    // text as it was changes nothing on the dialog).
    bool AllowText(int id, const std::wstring& text, bool& nameFree) override;

    void OnNameEntered(const std::wstring& text);
    bool IsCharAllowed(wchar_t ch);
    // True when the trimmed name is not empty and no stored profile has it
    // as its id or (ignoring case in the user's locale) as its name.
    bool OnNameChanged(const std::wstring& text);

    // Run after "CreateButton" made a profile; may be empty.
    void SetOnCreate(std::function<void()> callback) { onCreate = std::move(callback); }
    // "Dialog.Warning" shows when taken, "Dialog.Info" otherwise.
    void ShowNameTaken(bool taken) { ShowNote(taken ? Note::Taken : Note::Info); }
    // Shows that line's clip and hides the others.
    void ShowNote(Note note);
    // Makes and selects the profile and closes the dialog; false (and the
    // dialog open with its warning and Cancel enabled) when no profile could
    // be made.
    bool CreateProfile(const std::wstring& name);

    // Whether a stored profile has the name as its id, or as its player's
    // name ignoring case in the user's locale.
    bool IsNameTaken(const std::wstring& name) const;

    const std::shared_ptr<Lark::EditWidget>& GetNameField() const { return nameField; }
    bool IsFirstProfile() const { return firstProfile; }

private:
    std::shared_ptr<Lark::EditWidget> nameField;
    ButtonPtr createButton;
    ButtonPtr cancelButton;
    // The field's text as last checked, and whether it was a free name.
    std::wstring checkedText;
    bool checkedFree = false;
    bool firstProfile = false;
    std::function<void()> onCreate;
};

std::shared_ptr<TMenuBase> CreateMenuCreateProfileDialog(const std::shared_ptr<TApplication>& application,
                                                         const std::string& path);

