// The settings dialog on the sample layout: the sliders' percentages, changes
// in force at once, OK's save (the settings file's values too) and events in
// order, Cancel restoring every setting, the difficulty box while a game is
// started, and disabled boxes showing whether they are ticked.

#include "game/menus/MenuSettingsDialog.h"

#include <functional>

#include "framework/app/CursorManager.h"
#include "framework/app/System.h"
#include "framework/data/ProfileManager.h"
#include "framework/scene/Clip.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/Scene.h"
#include "ProfileMenusSupport.h"

namespace {

constexpr const char* kLayout = "properties/menu/MenuSettingsDialog.xml";

class SettingsDialogTest : public profilemenus::ProfileMenusFixture {
protected:
    void SetUp() override
    {
        ProfileMenusFixture::SetUp();
        Lark::GetSystem()->cursorManager = std::make_shared<Lark::WinCursorManager>();
    }
    void TearDown() override
    {
        ProfileMenusFixture::TearDown();
        Lark::GetSystem()->cursorManager.reset();
    }

    std::shared_ptr<TMenuSettingsDialog> Open()
    {
        Menus()->ShowDialog(ID_SETTINGS_DIALOG);
        EXPECT_TRUE(FramesUntilTop(kLayout));
        return Menus()->GetTopMenuAs<TMenuSettingsDialog>();
    }

    // A drag of the knob to the value, ended by letting it go.
    static void Slide(const std::shared_ptr<TMenuSettingsDialog>& dialog, const char* name, float value)
    {
        TMenuBase::ButtonPtr slider = dialog->FindButton(name);
        ASSERT_TRUE(slider);
        slider->SetSlideValue(value);
        dialog->OnSlideBegin(slider);
        dialog->OnSlide(slider);
        dialog->OnSlideEnd(slider);
    }

    static std::wstring SliderText(const std::shared_ptr<TMenuSettingsDialog>& dialog, const char* group)
    {
        auto text = Lark::ClipContentAs<Lark::TRenderableString2>(
            dialog->GetScene()->GetRoot()->FindChild(std::string(group) + ".Text"));
        return text ? text->GetWideText() : L"(none)";
    }

    static bool Checked(const std::shared_ptr<TMenuSettingsDialog>& dialog, const char* name)
    {
        return dialog->FindButton(name)->IsChecked();
    }

    std::shared_ptr<Lark::ICursorManager> Cursors() { return Lark::GetCursorManager(); }
};

TEST_F(SettingsDialogTest, SliderPercentagesRoundToTheNearestWholeNumber)
{
    const std::pair<float, const char*> cases[] = {
        {0.504f, "50%"}, {0.506f, "51%"}, {0.5f, "50%"}, {0.004f, "0%"}, {0.0f, "0%"}, {1.0f, "100%"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(TMenuSettingsDialog::PercentText(value), text) << value;

    app->SetMusicVolume(0.25f);
    app->SetSfxVolume(0.5f);
    std::shared_ptr<TMenuSettingsDialog> dialog = Open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(SliderText(dialog, "Music"), L"25%");
    EXPECT_EQ(SliderText(dialog, "Sound"), L"50%");
    EXPECT_FLOAT_EQ(dialog->FindButton("MusicVolumeButton")->GetSlideValue(), 0.25f);

    // The music follows the knob at once; the sounds only when it is let go,
    // with a click to hear them by.
    TMenuBase::ButtonPtr music = dialog->FindButton("MusicVolumeButton");
    TMenuBase::ButtonPtr sound = dialog->FindButton("SoundVolumeButton");
    music->SetSlideValue(0.506f);
    dialog->OnSlide(music);
    EXPECT_FLOAT_EQ(app->GetMusicVolume(), music->GetSlideValue());
    EXPECT_EQ(SliderText(dialog, "Music"), L"51%");
    app->sounds.clear();
    sound->SetSlideValue(0.8f);
    dialog->OnSlide(sound);
    EXPECT_FLOAT_EQ(app->GetSfxVolume(), 0.5f);
    EXPECT_EQ(SliderText(dialog, "Sound"), L"80%");
    dialog->OnSlideEnd(sound);
    EXPECT_FLOAT_EQ(app->GetSfxVolume(), sound->GetSlideValue());
    EXPECT_EQ(app->sounds, profilemenus::Names{"SND_COMMON_MENUCLICK"});
}

TEST_F(SettingsDialogTest, OkSavesAndReportsEachChangedSettingInOrder)
{
    Store(L"Ann");
    std::shared_ptr<TGameProfile> profile = app->GetCurrentGameProfile();
    ASSERT_TRUE(profile);
    ASSERT_TRUE(Cursors());
    Cursors()->SetCustomCursors(true);
    app->SetMusicVolume(0.75f);
    app->SetSfxVolume(0.75f);
    std::shared_ptr<TMenuSettingsDialog> dialog = Open();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(Checked(dialog, "UseGameCursorsButton"));
    EXPECT_FALSE(Checked(dialog, "DifficultyButton"));
    EXPECT_TRUE(Checked(dialog, "TutorialButton"));

    Slide(dialog, "MusicVolumeButton", 0.3f);
    Slide(dialog, "SoundVolumeButton", 0.6f);
    Click(dialog, "UseGameCursorsButton");
    EXPECT_FALSE(Cursors()->GetCustomCursorsFlag());
    // Toggled twice: no change, no event.
    Click(dialog, "FullscreenButton");
    Click(dialog, "FullscreenButton");
    Click(dialog, "DifficultyButton");
    EXPECT_TRUE(app->IsExpertMode());
    Click(dialog, "TutorialButton");
    EXPECT_TRUE(profile->IsAllTutorialsSkipped());
    EXPECT_FALSE(profile->IsAllTutorialsAsked());
    events.clear();
    Click(dialog, "YesButton");
    EXPECT_EQ(events, (profilemenus::Names{
                          "SETTING_DIALOG:name=Music Volume;value=0.30",
                          "SETTING_DIALOG:name=Sound Volume;value=0.60",
                          "SETTING_DIALOG:name=Show Custom Cursor;value=0",
                          "SETTING_DIALOG:name=Expert Mode;value=1",
                          "SETTING_DIALOG:name=Skip Tutorial;value=0",
                      }));
    EXPECT_TRUE(profile->IsAllTutorialsSkipped());
    EXPECT_TRUE(profile->IsAllTutorialsAsked());
    EXPECT_TRUE(FramesUntilTop("properties/menu/MenuCredits.xml"));
    // The changes stay.
    EXPECT_FLOAT_EQ(app->GetMusicVolume(), 0.3f);
    EXPECT_TRUE(app->IsExpertMode());
    // They are in the settings file at once, and the run is still going.
    Lark::ProfileManager settings(Lark::GetSystem()->profileManager->GetKeyPrefix(),
                                  Lark::GetSystem()->profileManager->GetDataFolder());
    settings.LoadGlobalProfile();
    const std::pair<const char*, int> stored[] = {
        {"MusicVolume", 30}, {"SfxVolume", 60}, {"CustomCursors", 0}, {"InProgress", 1}};
    for (const auto& [key, expected] : stored) {
        int value = -1;
        EXPECT_TRUE(settings.GetConfigInt(key, value, -1)) << key;
        EXPECT_EQ(value, expected) << key;
    }
}

// Wherever a knob is let go (on any of its track's 200 pixels, or between
// two where the view is scaled), the percent its slider shows is what OK
// keeps in the settings file, and what the next start, reading that file,
// shows again: on whole percents and on halves (a knob on an odd pixel),
// at both ends and next to them, for both sliders.
TEST_F(SettingsDialogTest, ThePercentShownIsWhatOkKeepsAndTheNextStartShows)
{
    const struct {
        float knob;
        const wchar_t* shown;
    } cases[] = {
        {0.0f, L"0%"},    {0.9f, L"0%"},    {1.0f, L"1%"},    {3.0f, L"2%"},     {90.0f, L"45%"},   {91.0f, L"46%"},
        {101.0f, L"51%"}, {133.3f, L"67%"}, {198.0f, L"99%"}, {199.0f, L"100%"}, {200.0f, L"100%"},
    };
    const std::pair<const char*, const char*> sliders[] = {{"MusicVolumeButton", "Music"},
                                                           {"SoundVolumeButton", "Sound"}};
    Store(L"Ann");
    const std::shared_ptr<Lark::ProfileManager> store = Lark::GetSystem()->profileManager;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "knob at " << c.knob);
        std::shared_ptr<TMenuSettingsDialog> dialog = Open();
        ASSERT_TRUE(dialog);
        for (const auto& [button, group] : sliders) {
            // A drag of the knob that ends there.
            TMenuBase::ButtonPtr slider = dialog->FindButton(button);
            ASSERT_TRUE(slider);
            slider->GetClip()->SetPosition(c.knob, 0.0f);
            dialog->OnSlideBegin(slider);
            dialog->OnSlide(slider);
            dialog->OnSlideEnd(slider);
            EXPECT_EQ(SliderText(dialog, group), c.shown) << group;
        }
        Click(dialog, "YesButton");
        ASSERT_TRUE(FramesUntilTop("properties/menu/MenuCredits.xml"));

        Lark::ProfileManager file(store->GetKeyPrefix(), store->GetDataFolder());
        file.LoadGlobalProfile();
        for (const char* key : {"MusicVolume", "SfxVolume"}) {
            int kept = -1;
            EXPECT_TRUE(file.GetConfigInt(key, kept, -1)) << key;
            EXPECT_EQ(std::to_wstring(kept) + L"%", c.shown) << key;
        }

        // The next start reads the settings from the file.
        store->LoadGlobalProfile();
        app->LoadSettings();
        dialog = Open();
        ASSERT_TRUE(dialog);
        for (const auto& [button, group] : sliders) EXPECT_EQ(SliderText(dialog, group), c.shown) << group;
        Click(dialog, "NoButton");
        ASSERT_TRUE(FramesUntilTop("properties/menu/MenuCredits.xml"));
    }
}

TEST_F(SettingsDialogTest, CancelRestoresEverySetting)
{
    Store(L"Ann");
    std::shared_ptr<TGameProfile> profile = app->GetCurrentGameProfile();
    ASSERT_TRUE(Cursors());
    Cursors()->SetCustomCursors(false);
    app->SetFullscreenRequested(false);
    app->SetMusicVolume(0.41f);
    app->SetSfxVolume(0.67f);
    profile->SetAllTutorialsFlags(true, true);
    std::shared_ptr<TMenuSettingsDialog> dialog = Open();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(Checked(dialog, "TutorialButton"));

    Slide(dialog, "MusicVolumeButton", 0.9f);
    Slide(dialog, "SoundVolumeButton", 0.1f);
    for (const char* box : {"UseGameCursorsButton", "FullscreenButton", "DifficultyButton", "TutorialButton"})
        Click(dialog, box);
    EXPECT_TRUE(Cursors()->GetCustomCursorsFlag());
    EXPECT_TRUE(app->WantsFullscreen());
    EXPECT_TRUE(app->IsExpertMode());
    EXPECT_FALSE(profile->IsAllTutorialsSkipped());
    events.clear();
    Click(dialog, "NoButton");
    EXPECT_EQ(app->GetMusicVolume(), 0.41f);
    EXPECT_EQ(app->GetSfxVolume(), 0.67f);
    EXPECT_FALSE(Cursors()->GetCustomCursorsFlag());
    EXPECT_FALSE(app->WantsFullscreen());
    EXPECT_FALSE(app->IsExpertMode());
    EXPECT_TRUE(profile->IsAllTutorialsSkipped());
    EXPECT_TRUE(profile->IsAllTutorialsAsked());
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(FramesUntilTop("properties/menu/MenuCredits.xml"));
}

TEST_F(SettingsDialogTest, DifficultyCannotChangeWhileAGameIsStarted)
{
    Store(L"Ann");
    app->SetGameStarted(true);
    std::shared_ptr<TMenuSettingsDialog> dialog = Open();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->FindButton("DifficultyButton")->IsEnabled());
    EXPECT_FALSE(dialog->FindButton("DifficultyLabelButton")->IsEnabled());
    EXPECT_TRUE(dialog->FindButton("TutorialButton")->IsEnabled());
    Click(dialog, "NoButton");
    app->SetGameStarted(false);
    dialog = Open();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->FindButton("DifficultyButton")->IsEnabled());
}

// A box that cannot be changed still shows its state: the full screen box
// while the screen cannot hold a window (the game runs full screen), the
// difficulty box while a game is started; each shows another picture ticked
// than not.
TEST_F(SettingsDialogTest, ADisabledBoxShowsWhetherItIsTicked)
{
    struct Case {
        const char* box;
        std::function<void(TApplication&)> set;
    };
    const Case cases[] = {
        {"FullscreenButton",
         [](TApplication& a) {
             a.SetWindowedAllowed(false);
             a.SetFullscreenRequested(true);
         }},
        {"DifficultyButton",
         [](TApplication& a) {
             a.SetGameStarted(true);
             a.SetExpertMode(true);
         }},
    };
    Store(L"Ann");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        c.set(*app);
        std::shared_ptr<TMenuSettingsDialog> dialog = Open();
        ASSERT_TRUE(dialog);
        TMenuBase::ButtonPtr box = dialog->FindButton(c.box);
        EXPECT_FALSE(box->IsEnabled());
        ASSERT_TRUE(box->IsChecked());
        const std::string ticked = box->GetWidget()->normalImage;
        box->SetUnchecked();
        EXPECT_NE(box->GetWidget()->normalImage, ticked);
        box->SetChecked();
        EXPECT_EQ(box->GetWidget()->normalImage, ticked);
        Click(dialog, "NoButton");
        ASSERT_TRUE(FramesUntilTop("properties/menu/MenuCredits.xml"));
    }
}

}  // namespace
