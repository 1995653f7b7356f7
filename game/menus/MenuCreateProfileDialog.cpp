#include "game/menus/MenuCreateProfileDialog.h"

#include <wchar.h>
#include <wctype.h>

#include <cmath>
#include <utility>

#include "framework/data/StringUtils.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "framework/widgets/EditWidget.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/menus/Button.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuQuestionDialogs.h"

TMenuCreateProfileDialog::~TMenuCreateProfileDialog() {
    if (nameField && manager) manager->RemoveWidget(nameField.get());
}

void TMenuCreateProfileDialog::Init(const std::shared_ptr<TMenuBase>& selfPtr,
                                    const std::shared_ptr<TApplication>& app, const std::string& path) {
    TMenuBase::Init(selfPtr, app, path);
    firstProfile = false;
}

bool TMenuCreateProfileDialog::Load() {
    const bool ok = TMenuBase::Load();
    createButton = FindButton(kCreateButton);
    if (createButton) createButton->SetEnabled(false);
    cancelButton = FindButton(kCancelButton);
    if (firstProfile && cancelButton) cancelButton->SetEnabled(false);

    // The placeholder gives the field its place, size and font; the field
    // draws only its text and cursor over the layout's picture.
    nameField = std::make_shared<Lark::EditWidget>(0, this);
    checkedText.clear();
    checkedFree = false;
    nameField->drawBackground = false;
    nameField->drawOutline = false;
    if (std::shared_ptr<TApplication> app = GetApplication()) nameField->SetMaxChars(app->GetMaxProfileNameLength());
    if (ButtonPtr placeholder = GetButton(kEditButton); placeholder && placeholder->widget) {
        const std::shared_ptr<TButtonEx>& widget = placeholder->widget;
        nameField->SetFont(widget->GetFont());
        float left = widget->x;
        float top = widget->y;
        // Before the first scene update the widget has not been placed yet:
        // its centre is the clip's world position moved by its alignment.
        if (Lark::ClipPtr clip = placeholder->GetClip()) {
            const Lark::LarkVector2 at = clip->GetWorldPosition();
            left = at.x + placeholder->alignOffset.x - static_cast<float>(widget->width) * 0.5f;
            top = at.y + placeholder->alignOffset.y - static_cast<float>(widget->height) * 0.5f;
        }
        nameField->Resize(std::trunc(left), std::trunc(top), widget->width, widget->height);
    }
    return ok;
}

void TMenuCreateProfileDialog::SetManager(Lark::WidgetManager* m) {
    TMenuBase::SetManager(m);
    if (m && manager == m && nameField) m->AddWidget(nameField.get());
}

void TMenuCreateProfileDialog::RemovedFromManager(Lark::WidgetManager* m) {
    if (m && nameField) m->RemoveWidget(nameField.get());
    TMenuBase::RemovedFromManager(m);
}

void TMenuCreateProfileDialog::GotFocus() {
    Widget::GotFocus();
    if (nameField && manager) manager->SetFocus(nameField.get());
}

void TMenuCreateProfileDialog::SetFirstProfile() {
    firstProfile = true;
    if (cancelButton) cancelButton->SetEnabled(false);
}

// ------------------------------------------------------------ the name

bool TMenuCreateProfileDialog::IsCharAllowed(wchar_t ch) {
    const locale_t locale = Lark::UserCharacterLocale();
    const bool blank = locale != locale_t(0) ? iswspace_l(static_cast<wint_t>(ch), locale) != 0 : ch == L' ';
    const bool alnum = locale != locale_t(0) && iswalnum_l(static_cast<wint_t>(ch), locale) != 0;
    // No leading blank.
    if (blank && (!nameField || TrimWideString(nameField->GetText()).empty())) return false;
    if (!alnum && !blank && ch != L'_') return false;
    if (blank) {
        std::shared_ptr<TApplication> app = GetApplication();
        if (!app || !app->AllowsSpacesInProfileNames()) return false;
    }
    return true;
}

bool TMenuCreateProfileDialog::IsNameTaken(const std::wstring& name) const {
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TProfileManager> profiles = app ? app->GetProfileManager() : nullptr;
    if (!profiles) return false;
    if (profiles->FindProfileByIdConst(name)) return true;
    const locale_t locale = Lark::UserCharacterLocale();
    for (int i = 0; i < profiles->GetProfileCount(); ++i) {
        std::shared_ptr<TProfileInfo> info = profiles->GetProfileInfo(i);
        if (!info) continue;
        const std::wstring& stored = info->GetName();
        const bool same = locale != locale_t(0) ? wcscasecmp_l(stored.c_str(), name.c_str(), locale) == 0
                                                : stored == name;
        if (same) return true;
    }
    return false;
}

bool TMenuCreateProfileDialog::OnNameChanged(const std::wstring& text) {
    const std::wstring name = TrimWideString(text);
    const bool taken = IsNameTaken(name);
    const bool free = !name.empty() && !taken;
    if (createButton) createButton->SetEnabled(free);
    ShowNameTaken(taken);
    return free;
}

bool TMenuCreateProfileDialog::AllowText(int /*id*/, const std::wstring& text, bool& nameFree) {
    // The field asks after every key it processed, also one that left the
    // text as it was (Return, which may have just failed to create the
    // profile, Home, an arrow): only a changed name is checked again, so
    // the line and Create keep what they show, a failure's reason among it.
    if (text != checkedText) {
        checkedText = text;
        checkedFree = OnNameChanged(text);
    }
    nameFree = checkedFree;
    return true;
}

void TMenuCreateProfileDialog::ShowNote(Note note) {
    Lark::ClipPtr root = scene ? scene->GetRoot() : nullptr;
    if (!root) return;
    const std::pair<const char*, Note> clips[] = {
        {kInfoClip, Note::Info},
        {kWarningClip, Note::Taken},
        {kUnwritableClip, Note::Unwritable},
        {kDiskFullClip, Note::DiskFull}};
    for (const auto& [path, shownFor] : clips)
        if (Lark::ClipPtr clip = root->FindChild(path)) clip->SetVisible(note == shownFor);
}

// ------------------------------------------------------------ creating

bool TMenuCreateProfileDialog::CreateProfile(const std::wstring& name) {
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TProfileManager> profiles = app ? app->GetProfileManager() : nullptr;
    std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr;
    if (!profiles) return false;
    std::wstring stored;
    for (wchar_t c : name) {
        stored.push_back(c);
        if (c == L'\\') stored.push_back(c);
    }
    std::shared_ptr<TProfile> profile = profiles->CreateNamedProfile(stored);
    if (!profile) {
        // The store is full, or the file cannot be written (and why):
        // nothing is selected, and the player can always leave. A folder
        // that could not be written may take the file once the player frees
        // it (or room on its disk), so the same name can be tried again.
        const bool unwritable = profiles->LastCreationFailedToWrite();
        ShowNote(!unwritable                                 ? Note::Taken
                 : profiles->LastCreationFoundTheDiskFull() ? Note::DiskFull
                                                            : Note::Unwritable);
        if (createButton) createButton->SetEnabled(unwritable);
        if (cancelButton) cancelButton->SetEnabled(true);
        return false;
    }
    profiles->SelectProfileById(profile->GetId());
    if (menus) {
        menus->ShowMenu(ID_BACK);
        if (firstProfile) menus->ShowDialog(ID_CHOOSE_DIFFICULTY_DIALOG);
    }
    return true;
}

void TMenuCreateProfileDialog::OnButtonClick(const ButtonPtr& button) {
    if (!button || button != createButton) return;
    // The callback may release this dialog.
    std::shared_ptr<Lark::Widget> keepAlive = LockSelf();
    const std::wstring name = nameField ? TrimWideString(nameField->GetText()) : std::wstring();
    if (name.empty()) return;
    if (!CreateProfile(name)) return;
    if (std::function<void()> callback = onCreate) callback();
}

void TMenuCreateProfileDialog::OnNameEntered(const std::wstring& text) {
    if (createButton && !createButton->IsEnabled()) return;
    const std::wstring name = TrimWideString(text);
    std::shared_ptr<TApplication> app = GetApplication();
    std::shared_ptr<TProfileManager> profiles = app ? app->GetProfileManager() : nullptr;
    if (profiles && profiles->FindProfileByIdConst(name)) {
        ShowNameTaken(true);
        return;
    }
    if (!name.empty()) CreateProfile(name);
}

std::shared_ptr<TMenuBase> CreateMenuCreateProfileDialog(const std::shared_ptr<TApplication>& application,
                                                         const std::string& path) {
    return CreateMenuScreen<TMenuCreateProfileDialog>(application, path);
}
