/*
 * Runs the main menu: it keeps the player's name and greeting current, plays the menu playlist,
 * opens the dialogs about profiles and difficulty, and sends the player on to level selection.
 * Load does the first setup at once or, if damaged profiles must be reported first, leaves it to
 * SetDisabled when the screen is enabled again. StartGame and SetDisabled share startPending,
 * which carries a start over the choice of a profile. Managers and profiles are fetched from the
 * application at each use, and each may be null.
 */
#include "game/menus/MenuMain.h"

#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/audio/MusicInterface.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Scene.h"
#include "framework/data/StringUtils.h"
#include "game/app/ClipHelpers.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/menus/Button.h"
#include "game/menus/MenuCreateProfileDialog.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuQuestionDialogs.h"
#include "platform/window/Window.h"

namespace {

// The dots on both sides make this match a whole path element, not a part of a longer clip name.
constexpr const char* kButtonsGroup = ".Buttons.";

}  // namespace

void TMenuMain::Init(const std::shared_ptr<TMenuBase>& selfPtr, const std::shared_ptr<TApplication>& app,
                     const std::string& path)
{
    TMenuBase::Init(selfPtr, app, path);
    startPending = false;
    firstShowDone = false;
}

void TMenuMain::ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases)
{
    TMenuBase::ListResourceGroups(groups, atlases);
    ListMenuScreenGroups(groups, atlases);
}

bool TMenuMain::Load()
{
    // The base gave the scene the screen's particle manager before loading,
    // so the layout's particle clips run in it.
    const bool read = TMenuBase::Load();
    UpdateProfileNameButton();
    UpdateWelcomeText();
    const std::shared_ptr<TApplication> app = GetApplication();
    const std::shared_ptr<TProfileManager> profiles = app ? app->GetProfileManager() : nullptr;
    const std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr;
    // Unreadable profile files are reported first; the first show follows
    // when the report has closed.
    if (profiles && menus && !profiles->GetDamagedProfileNames().empty())
        menus->ShowDialog(ID_REPORT_PROFILE_CORRUPTION_DIALOG);
    else
        PrepareFirstShow();
    return read;
}

// The argument is only passed on, so everything below also runs for a null manager.
void TMenuMain::SetManager(Lark::WidgetManager* m)
{
    TMenuBase::SetManager(m);
    const std::shared_ptr<TApplication> app = GetApplication();
    if (app) app->SetEndlessMode(false);
    UpdateProfileNameButton();
    UpdateWelcomeText();
    PlayMenuMusic();
    if (app) app->SetGameStarted(false);
}

void TMenuMain::UpdateElapsed(float seconds)
{
    // The base updates the scene and its particles and marks the screen for
    // drawing every frame.
    TMenuBase::UpdateElapsed(seconds);
}

void TMenuMain::PrepareFirstShow()
{
    // Load and each enabling of the screen may call this; the flag lets the work be done only once
    // after Init.
    if (firstShowDone) return;
    UpdateProfileButtons();
    const std::shared_ptr<TApplication> app = GetApplication();
    const std::shared_ptr<TProfileManager> profiles = app ? app->GetProfileManager() : nullptr;
    const std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr;
    if (profiles && menus && profiles->GetProfileCount() == 0) {
        menus->ShowDialog(ID_CREATE_PROFILE);
        // The dialog is fetched back from the top of the stack by type, so SetFirstProfile is
        // skipped if something else stands there.
        if (const std::shared_ptr<TMenuCreateProfileDialog> create = menus->GetTopMenuAs<TMenuCreateProfileDialog>())
            create->SetFirstProfile();
    }
    CheckDifficulty();
    PlayMenuMusic();
    const ButtonPtr newsletter = FindButton("NewsletterButton");
    const ButtonPtr newsletterLite = FindButton("NewsletterLiteButton");
    // The choice is made only when both buttons exist; a layout with just one of them keeps it as
    // it is.
    if (newsletter && newsletterLite) {
        newsletter->SetVisible(true);
        newsletterLite->SetVisible(false);
    }
    if (const Lark::ClipPtr sequel = scene ? scene->FindClip("_root.SequelButtonClip") : nullptr)
        sequel->SetVisible(false);
    // An update of zero seconds runs the base update once with the changes above in place, without
    // adding time.
    UpdateElapsed(0.0f);
    firstShowDone = true;
}

void TMenuMain::SetDisabled(bool disabled)
{
    TMenuBase::SetDisabled(disabled);
    // The code below needs the loaded scene and its buttons, so a call before loading ends with
    // the base's part.
    if (!IsLoaded()) return;
    UpdateProfileNameButton();
    UpdateWelcomeText();
    UpdateProfileButtons();
    // Disabling only refreshes the texts and buttons above; the first show, a pending start and
    // the music wait until the screen is enabled.
    if (disabled) return;
    PrepareFirstShow();
    const std::shared_ptr<TApplication> app = GetApplication();
    const std::shared_ptr<TProfileManager> profiles = app ? app->GetProfileManager() : nullptr;
    const std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr;
    if (startPending) {
        if (profiles && profiles->GetCurrentProfile()) {
            // This screen is replaced; the flag goes with it.
            if (menus) menus->ShowMenu(ID_SELECT_LEVEL);
        } else {
            // The player came back without a profile, so the start is dropped; otherwise choosing
            // a profile later would jump to level selection unasked.
            startPending = false;
        }
        CheckDifficulty();
        // Returning here skips the resets below, which would clear the endless and started flags
        // set by the click and turn a pending endless game into an ordinary one.
        return;
    }
    if (app) {
        app->SetGameStarted(false);
        app->SetEndlessMode(false);
    }
    PlayMenuMusic();
    CheckDifficulty();
}

// Asks for a difficulty as long as the current game profile has none selected. Without a game
// profile it does nothing, so it can be called before a profile exists.
void TMenuMain::CheckDifficulty()
{
    const std::shared_ptr<TApplication> app = GetApplication();
    const std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr;
    const std::shared_ptr<TGameProfile> profile = app ? app->GetCurrentGameProfile() : nullptr;
    if (menus && profile && !profile->IsDifficultySelected()) menus->ShowDialog(ID_CHOOSE_DIFFICULTY_DIALOG);
}

void TMenuMain::PlayMenuMusic()
{
    if (const std::shared_ptr<Lark::MusicInterface> music = Lark::GetMusicInterface())
        music->PlayPlaylist(kMenuPlaylist);
}

std::wstring TMenuMain::PlayerName() const
{
    const std::shared_ptr<TApplication> app = GetApplication();
    const std::shared_ptr<TProfileManager> profiles = app ? app->GetProfileManager() : nullptr;
    const std::shared_ptr<TProfile> profile = profiles ? profiles->GetCurrentProfile() : nullptr;
    std::wstring name = profile ? profile->GetName() : std::wstring();
    // The result is never empty: a missing or empty name becomes a single space. Callers that need
    // to know whether there is a real name must test for blanks, as UpdateWelcomeText does.
    return name.empty() ? std::wstring(L" ") : name;
}

void TMenuMain::UpdateProfileButtons()
{
    const std::shared_ptr<TApplication> app = GetApplication();
    const std::shared_ptr<TProfileManager> profiles = app ? app->GetProfileManager() : nullptr;
    // Without a profile manager the profile buttons stay visible.
    const bool show = !profiles || profiles->GetProfileKind() == 0;
    for (const char* name : {"ProfileButton", "ProfileNameButton"})
        if (const ButtonPtr button = FindButton(name)) button->SetVisible(show);
    for (const char* name : {"LeaderboardsButton", "AchievementsButton"})
        if (const ButtonPtr button = FindButton(name)) button->SetVisible(false);
}

void TMenuMain::UpdateProfileNameButton()
{
    if (const ButtonPtr button = FindButton("ProfileNameButton")) button->SetWideText(PlayerName());
}

void TMenuMain::UpdateWelcomeText()
{
    const Lark::ClipPtr root = scene ? scene->GetRoot() : nullptr;
    const Lark::ClipPtr welcome = root ? root->FindChild("WelcomeText") : nullptr;
    if (!welcome) return;
    const std::shared_ptr<TApplication> app = GetApplication();
    std::wstring text;
    // No greeting until there is a name to greet (the first start's name
    // dialog stands over the menu before one exists).
    const std::wstring name = PlayerName();
    // GetString runs last, so it is asked only when there is a name and an application. In all
    // failing cases the text is emptied and still set below, which removes an earlier greeting.
    if (name.find_first_not_of(L" \t") == std::wstring::npos || !app || !app->GetString("COMMON_WELCOME", text))
        text.clear();
    // Only the first marker takes the name.
    const size_t marker = text.find(L"%1");
    // Two characters, the length of the marker, give way to the name: "Hello %1!" with "Ann"
    // becomes "Hello Ann!". The text is not searched again, so a "%1" inside a name stays as
    // typed.
    if (marker != std::wstring::npos) text.replace(marker, 2, name);
    SetClipTextWithShadows(welcome, text);
}

// ------------------------------------------------------------ buttons

void TMenuMain::OnButtonClick(const ButtonPtr& button)
{
    if (!button) return;
    const std::shared_ptr<TApplication> app = GetApplication();
    if (!app) return;
    const std::string& name = button->name;
    if (name == "NewGameButton" || name == "NewEndlessButton") {
        // Set before StartGame, which may go straight to level selection. The ordinary button
        // stores false, clearing an endless choice made earlier.
        app->SetEndlessMode(name == "NewEndlessButton");
        StartGame();
    } else if (name == "MoreGamesButton") {
        Lark::ShellOpen(app->GetMoreGamesUrl());
        Lark::TrackEvent("MORE_GAMES", "");
    } else if (name == "NewsletterButton" || name == "NewsletterLiteButton") {
        // No newsletter sign-up exists on this platform.
        Lark::TrackEvent("NEWSLETTER", "");
    } else if (name == "TellAFriendButton") {
        std::wstring subject;
        std::wstring body;
        // A missing string leaves its field empty, and the mail link is still opened.
        if (!app->GetString("TELLAFRIEND_SUBJECT", subject)) subject.clear();
        if (!app->GetString("TELLAFRIEND_TEXT", body)) body.clear();
        Lark::TrackEvent("TELL_A_FRIEND", "");
        Lark::OpenMailtoLink(WideToUtf8(subject), WideToUtf8(body));
    }
    // "ExtrasButton": the question it would ask is never shown on this
    // platform, so it does nothing.
}

void TMenuMain::StartGame()
{
    const std::shared_ptr<TApplication> app = GetApplication();
    const std::shared_ptr<TProfileManager> profiles = app ? app->GetProfileManager() : nullptr;
    const std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr;
    if (!menus) return;
    if (!profiles || !profiles->GetCurrentProfile()) {
        menus->ShowDialog(ID_CHOOSE_PROFILE);
        // The start is parked while the player chooses a profile; SetDisabled completes or drops
        // it when this screen is enabled again.
        startPending = true;
    } else {
        menus->ShowMenu(ID_SELECT_LEVEL);
    }
    // The application cannot be null here: menus was obtained through it, and a null menus has
    // already returned.
    app->SetGameStarted(true);
}

// Takes the whole menu item around the hovered button out of its holder and adds it again, so it
// becomes the child added last. Buttons outside a "Buttons" clip are left alone.
void TMenuMain::OnButtonEnter(const ButtonPtr& button)
{
    const Lark::ClipPtr clip = button ? button->GetClip() : nullptr;
    const Lark::ClipPtr parent = clip ? clip->GetParent() : nullptr;
    if (!parent) return;
    const std::string name = parent->GetFullName();
    const size_t group = name.find(kButtonsGroup);
    if (group == std::string::npos) return;
    // Cuts the path after the element following "Buttons": in "_root.Buttons.NewGame.Pivot" the
    // group starts at 5, the search at 5 + 9 = 14 and the next dot is at 21, which leaves
    // "_root.Buttons.NewGame". With no further dot the parent is itself the item.
    const size_t end = name.find('.', group + std::char_traits<char>::length(kButtonsGroup));
    const std::string itemPath = end == std::string::npos ? name : name.substr(0, end);
    const std::shared_ptr<Lark::Scene> itemScene = parent->GetScene();
    const Lark::ClipPtr item = itemScene ? itemScene->FindClip(itemPath) : nullptr;
    const Lark::ClipPtr holder = item ? item->GetParent() : nullptr;
    if (!holder) return;
    // The local pointer item keeps hold of the clip while it is out of the tree.
    holder->RemoveChild(item);
    holder->AddChild(item);
}

void TMenuMain::OnKeyDown(int vk)
{
    // Escape opens a dialog instead of closing anything directly, and only when
    // EscapeClosesDialogs agrees for this screen; other keys are ignored.
    if (vk != Platform::VK_ESCAPE || !EscapeClosesDialogs(*this)) return;
    const std::shared_ptr<TApplication> app = GetApplication();
    if (const std::shared_ptr<TMenuManager> menus = app ? app->GetMenuManager() : nullptr) menus->ShowDialog(ID_CLOSE);
}

std::shared_ptr<TMenuBase> CreateMenuMain(const std::shared_ptr<TApplication>& application, const std::string& path)
{
    return CreateMenuScreen<TMenuMain>(application, path);
}
