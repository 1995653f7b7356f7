#pragma once
// The game's application on the sample archives, headless, with its real menu
// manager and profile manager over a fresh user folder: the profile and
// settings screens are opened through the menu manager over a plain screen
// (the credits) and driven through their buttons and the name field; frames
// run until the wanted screen is on top, with a cap. Every tracked event is
// noted.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/GameRunEnvironment.h"
#include "common/GameFrames.h"
#include "common/SystemReset.h"
#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/audio/MusicInterface.h"
#include "framework/audio/SoundManager.h"
#include "framework/data/ProfileManager.h"
#include "framework/resources/ResourceManager.h"
#include "framework/widgets/EditWidget.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/menus/Button.h"
#include "game/menus/MenuBase.h"
#include "game/menus/MenuManager.h"
#include "platform/Platform.h"

namespace profilemenus {

using Names = std::vector<std::string>;

// Notes the sounds the screens play.
class NotingApp : public TApplication {
public:
    void PlaySoundNamedOnce(const std::string& name) override
    {
        sounds.push_back(name);
        TApplication::PlaySoundNamedOnce(name);
    }
    Names sounds;
};

class ProfileMenusFixture : public ::testing::Test, protected testsupport::GameRunEnvironment {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnterGameRun("lark_profile_menus_"));
        // The framework's profile functions reach the run's profile store.
        std::shared_ptr<Lark::ProfileManager> storage = Lark::GetSystem()->profileManager;
        Lark::ProfileServices services;
        services.profileManager = [storage] { return storage; };
        Lark::SetProfileServices(services);
        BeforeStart();
        Lark::System* system = Lark::GetSystem();
        system->musicInterface = std::make_shared<Lark::AudiereMusicInterface>();
        system->soundManager = std::make_shared<Lark::DSoundManager>();
        Lark::SetTrackEventObserver([this](const Lark::TrackedEvent& e) {
            if (e.name == "MENU") return;
            std::string text = e.name + ":";
            for (size_t i = 0; i < e.parameters.size(); ++i)
                text += (i ? ";" : "") + e.parameters[i].first + "=" + e.parameters[i].second;
            events.push_back(text);
        });
        app = std::make_shared<NotingApp>();
        ASSERT_TRUE(app->Initialize(app));
        system->application = app;
        app->PrepareData();
        app->Init();
        ASSERT_FALSE(app->HasStartUpFailed());
        Frames(3);
        // Whatever the first screens are, the tests start over a plain screen.
        Menus()->ShowMenu(ID_CREDITS);
        ASSERT_TRUE(FramesUntilTop("properties/menu/MenuCredits.xml"));
        events.clear();
    }

    // The user folder (also the profile folder) is there; nothing runs yet.
    virtual void BeforeStart() {}

    void TearDown() override
    {
        Lark::SetProfileFileCalls({});
        Lark::SetTrackEventObserver(nullptr);
        if (app) app->Shutdown();
        testsupport::ReleaseSystemManagers(app);
        Lark::SetProfileServices(Lark::ProfileServices());
        LeaveGameRun();
    }

    // One frame; a load it starts finishes before the next.
    void Frame() { testsupport::StepGameFrame(*app); }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) Frame();
    }
    std::shared_ptr<TMenuManager> Menus() { return app->GetMenuManager(); }
    std::shared_ptr<TProfileManager> Profiles() { return app->GetProfileManager(); }
    std::shared_ptr<TMenuBase> Top() { return Menus()->GetTopMenu(); }
    std::string TopPath() { return Top() ? Top()->GetPropertiesPath() : std::string(); }

    // Runs frames until the stack's top screen has the layout and is the
    // screen host's top screen too (at most 30 frames of the game; loads
    // finish between them).
    bool FramesUntilTop(const std::string& path)
    {
        for (int i = 0; i < 30; ++i) {
            if (TopPath() == path && app->GetTopScreen() == Top() && Top()->IsLoaded()) return true;
            Frame();
        }
        ADD_FAILURE() << "top " << TopPath() << " host top " << (app->GetTopScreen() == Top()) << " loaded "
                      << (Top() && Top()->IsLoaded()) << " screens " << app->GetScreenCount();
        return false;
    }

    // A click on a button through the screen's button listener, then two
    // frames for the host's deferred work.
    void Click(const std::shared_ptr<TMenuBase>& screen, const std::string& name, int frames = 2)
    {
        TMenuBase::ButtonPtr button = screen ? screen->FindButton(name) : nullptr;
        ASSERT_TRUE(button) << name;
        ASSERT_TRUE(button->IsEnabled()) << name;
        screen->ButtonDown(button->GetId(), 0, 1);
        screen->ButtonUp(button->GetId(), 0);
        Frames(frames);
    }

    // Stores a profile with the player's name; the new profile is current.
    std::wstring Store(const std::wstring& name)
    {
        std::shared_ptr<TProfile> profile = Profiles()->CreateNamedProfile(name);
        return profile ? profile->GetId() : std::wstring();
    }

    std::wstring CurrentName()
    {
        std::shared_ptr<TProfile> current = Profiles()->GetCurrentProfile();
        return current ? current->GetName() : std::wstring(L"(none)");
    }

    std::shared_ptr<NotingApp> app;
    Names events;
};

// The user's locale as the OS services report it.
class LocaleServices : public Lark::WinServices {
public:
    explicit LocaleServices(std::string name) : locale(std::move(name)) {}
    std::string GetSystemLocale() override { return locale; }
    std::string locale;
};

}  // namespace profilemenus
