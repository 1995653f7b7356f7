// The upgrade shop over a running level: its buttons built from the level's
// upgrade rows with the bought-step suffix, purchases paid from the
// profile's points only when they cover the cost, Reset without a refund,
// the preview of the next steps in the level, the tooltip's placement, tap
// mode with the touch flag forced, the tutorial that runs once per profile
// and the bought steps kept for the next level on the same profile.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/ProfileStore.h"
#include "framework/app/InputManager.h"
#include "framework/data/PlayerProfile.h"
#include "framework/data/ProfileManager.h"
#include "framework/data/StringUtils.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/Scene.h"
#include "game/app/Config.h"
#include "game/app/GameplayLog.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/app/Tutorial.h"
#include "game/app/UpgradeConfig.h"
#include "game/level/GameBase.h"
#include "game/level/MedvaleImpl.h"
#include "game/level/MedvaleStates.h"
#include "game/menus/Button.h"
#include "game/menus/MenuUpgradeDialog.h"
#include "level/LevelTestSupport.h"

namespace {

// The level screen notes the sounds and particles it is asked for.
class ShopNotingScreen : public TGameBase {
public:
    // Collects the ids in call order. Tests compare the whole vector, so an extra or repeated
    // sound fails them just as a missing one does.
    void PlaySound(const std::string& id) override { sounds.push_back(id); }
    void SpawnParticles(std::shared_ptr<Lark::Scene> /*scene*/, const std::string& name,
                        const Lark::LarkVector2& position) override {
        particles.push_back(name);
        particleAt = position;
    }
    std::vector<std::string> sounds;
    std::vector<std::string> particles;
    // Holds the last spawn position. The negative start value keeps a spawn that did not happen
    // from passing as one at the origin.
    Lark::LarkVector2 particleAt{-1.0f, -1.0f};
};

// The level object as the level screen makes it.
class ShopLevel : public TMedvaleImpl {};

// Tooltips 200 x 100; upgrade buttons 100 x 30.
const char* kLayout =
    "<scene><root>"
    "<clip name='Buttons'/>"
    "<text name='PointCount' sText='' sFont='FONT_TEST'/>"
    "<clip name='Back'/><clip name='Reset'/><clip name='Buy'/><clip name='Cancel'/>"
    "%TOOLTIPS%%TUTORIAL%"
    "</root><variables>"
    "<struct name='BackButton' clip='Back' dialog='ID_BACK'/>"
    "<struct name='ResetButton' clip='Reset'/>"
    "<struct name='BuyButton' clip='Buy'/>"
    "<struct name='Cancel00Button' clip='Cancel'/>"
    "%TUTORIAL_BUTTONS%"
    "</variables></scene>";

// One hidden tooltip picture. The nested names form the paths the tests read, such as
// "UpgradeEnabled.Cost.Value" for the price, so renaming a clip here makes Text() return its "?"
// fallback.
std::string Tooltip(const std::string& name) {
    return "<Image name='" + name + "' Path='IMG_TIP' align='left' valign='top' visible='0'>"
           "<text name='Title' sText='' sFont='FONT_TEST'/>"
           "<clip name='Cost'><text name='Value' sText='' sFont='FONT_TEST'/></clip>"
           "<text name='Hint' sText='' sFont='FONT_TEST'/></Image>";
}

// Replaces just the first occurrence. A marker that is not found leaves the text as it was,
// without an error.
std::string ShopReplace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Fills the three markers of kLayout. Without the tutorial its two markers become empty strings,
// since a marker left behind would end up as stray text in the XML. The closing percent sign keeps
// "%TUTORIAL%" from matching inside "%TUTORIAL_BUTTONS%".
std::string Layout(bool withTutorial) {
    std::string text = kLayout;
    text = ShopReplace(text, "%TOOLTIPS%",
                   Tooltip("UpgradeEnabled") + Tooltip("UpgradeDisabled") + Tooltip("UpgradeTapEnabled") +
                       Tooltip("UpgradeTapDisabled"));
    text = ShopReplace(text, "%TUTORIAL%",
                   withTutorial ? "<clip name='Tutorial'><clip name='Hello'><clip name='Next'/></clip></clip>"
                                  "<clip name='TNext'/><clip name='TSkip'/>"
                                : "");
    text = ShopReplace(text, "%TUTORIAL_BUTTONS%",
                   withTutorial ? "<struct name='TutorialNextButton' clip='TNext'/>"
                                  "<struct name='TutorialSkipButton' clip='TSkip'/>"
                                : "");
    return text;
}

// A row of the level whose button has the pictures given (may be none).
std::string Row(const std::string& key, const std::string& steps, const std::string& pictures = "",
                const std::string& label = "#Mop") {
    // The key sits between "Item" and "Cfg" in the struct's name, and the tests then use the bare
    // key: Row("Mop", ...) is reached as RowOf("Mop") and GetButton("Mop"). The default label
    // "#Mop" appears on the button as "Mop" plus the step suffix.
    return "<struct name='Item" + key + "Cfg' Upgrades='" + steps + "' text='" + label +
           "' font='FONT_TEST' width='100' height='30' " + pictures + "/>";
}

const char* kPictures = "normal='IMG_UP' disabled='IMG_UP_DIS'";
// The costs 100, 150 and 200 add up to 450, so 1000 points pay for the full row and leave 550. The
// third step names no clip, which is why two decoration pictures are enough.
const char* kThreeSteps =
    "100,(value=1.1,clip=Deco1,title=T1,hint=H1),150,(value=1.2,clip=Deco2,title=T2,hint=H2),"
    "200,(value=1.3,title=T3,hint=H3)";

class UpgradeShopTest : public leveltest::LevelFixture {
protected:
    // Order matters here: the pictures are written before the manifest that names them is loaded,
    // and the profile folder exists before the store is opened on it. The plain layout is written
    // last as the default for tests that do not ask for the tutorial.
    void SetUp() override {
        LevelFixture::SetUp();
        ResetLevelStateCountdown();
        Write("shop/up.tga", restest::Tga(100, 30, 0xFF00A000u));
        Write("shop/updis.tga", restest::Tga(100, 30, 0xFF606060u));
        Write("shop/check.tga", restest::Tga(100, 30, 0xFF00FFFFu));
        Write("shop/tip.tga", restest::Tga(200, 100, 0xFFFFFFFFu));
        Write("shop/deco.tga", restest::Tga(10, 10, 0xFFFF00FFu));
        ASSERT_TRUE(Load("shop.xml",
                         "<ResourceManifest><Resources id='ShopTest'>"
                         "<Image id='IMG_UP' path='shop/up.tga'/><Image id='IMG_UP_DIS' path='shop/updis.tga'/>"
                         "<Image id='IMG_CHECK' path='shop/check.tga'/><Image id='IMG_TIP' path='shop/tip.tga'/>"
                         "<Image id='IMG_DECO' path='shop/deco.tga'/>"
                         "</Resources></ResourceManifest>"))
            << rm->GetLastError();
        ASSERT_TRUE(rm->LoadGroup("ShopTest"));
        // The data folder is a global setting, so the old value is kept for TearDown. While the
        // test runs it points into the fixture's own directory, which is where GameplayLog() looks
        // for the log.
        previousDataFolder = GetAppDataFolder();
        SetAppDataFolder(ToWideString(dir.string() + "/"));

        std::filesystem::create_directories(dir / "profiles");
        testsupport::OpenProfileStore(app, dir / "profiles", storage, profiles);
        profile = std::dynamic_pointer_cast<TGameProfile>(profiles->CreateNamedProfile(L"Ann"));
        ASSERT_NE(profile, nullptr);
        // The tutorial runs without the skip question.
        profile->SetAllTutorialsFlags(false, true);
        app->SetProfileManager(profiles);
        WriteLayout(false);
    }

    // Takes things down from the outside in: the dialog, then the level, then its screen. The app
    // lets go of the profile manager before that is released, and the global profile hooks are
    // cleared before the storage goes, so nothing global is left pointing at this test's objects.
    void TearDown() override {
        CloseShop();
        level.reset();
        screen.reset();
        // Set only by ForceTouch(). Clearing the system's pointer keeps the forced touch mode from
        // leaking into the next test.
        if (input) Lark::GetSystem()->inputManager.reset();
        profile.reset();
        app->SetProfileManager(nullptr);
        profiles->Release();
        profiles.reset();
        Lark::SetActivePlayerProfile(nullptr);
        Lark::SetProfileServices({});
        storage.reset();
        SetAppDataFolder(previousDataFolder);
        LevelFixture::TearDown();
    }

    // Overwrites the same file SetUp wrote, so a test that wants the tutorial has to call this
    // before it opens the shop.
    void WriteLayout(bool withTutorial) { Write("properties/menu/MenuUpgradeDialog.xml", Layout(withTutorial)); }

    // A level over the rows, with two hidden decoration pictures.
    void StartLevel(const std::string& rows) {
        // A new screen for each level also means empty sound and particle notes, so a loop over
        // cases can check them without clearing anything.
        screen = std::make_shared<ShopNotingScreen>();
        screen->Init(screen, app, "");
        screen->Load();
        // Stages map to single bits: stage 0 gives 1, stage 3 gives 8. Endless play uses 1024,
        // which is bit 10.
        screen->GetScene()->SetGroupMask(app->IsEndlessMode() ? 1024 : 1 << app->GetCurrentStage());
        LoadScene(screen, leveltest::PlayableScene("<Image name='Deco1' Path='IMG_DECO' visible='0'/>"
                                                   "<Image name='Deco2' Path='IMG_DECO' visible='0'/>",
                                                   rows));
        screen->CreateButtonsFromScene();
        // Start() hands back a more general pointer, hence the cast. If it yields null, the first
        // recorded problem becomes the failure message. A fatal assertion needs a function
        // returning void and ends just this helper, not the test that called it.
        level = std::dynamic_pointer_cast<TMedvaleImpl>(TMedvaleImpl::Start(std::make_shared<ShopLevel>(), screen));
        ASSERT_NE(level, nullptr) << (problems.empty() ? "" : problems.front());
    }

    // The level enters its shop state; the dialog is attached as the screen
    // host would.
    void OpenShop(int points) {
        // The points are set before the state change because that change creates the dialog, which
        // shows the points as soon as it is open.
        profile->SetPointCount(points);
        level->SetState(EMedvaleState::UpgradeDialog);
        dialog = std::dynamic_pointer_cast<TMenuUpgradeDialog>(menus->GetTopMenu());
        ASSERT_NE(dialog, nullptr);
        // The widget manager is handed a raw pointer. The fixture's shared pointer keeps the
        // dialog alive until CloseShop() has removed it again.
        widgets->AddWidget(dialog.get());
        ASSERT_TRUE(dialog->IsLoaded());
    }

    // Does nothing when no shop is open, so TearDown can call it whether or not the test has
    // closed the shop itself. The widget is removed while the dialog still exists, and the menus
    // are restarted afterwards so the next OpenShop() finds its own dialog on top.
    void CloseShop() {
        if (!dialog) return;
        widgets->RemoveWidget(dialog.get());
        dialog.reset();
        RestartMenus();
    }

    // Returns null for an unknown key. The tests use the result directly, so their keys have to
    // match a row given to StartLevel().
    std::shared_ptr<TUpgradeConfig> RowOf(const std::string& key) {
        const auto& rows = level->GetConfig()->GetUpgradeConfigs();
        const auto found = rows.find(key);
        return found == rows.end() ? nullptr : found->second;
    }

    std::wstring Text(const std::string& path) {
        auto text = Lark::ClipContentAs<Lark::TRenderableString2>(dialog->GetScene()->GetRoot()->FindChild(path));
        return text ? text->GetWideText() : L"?";
    }

    Lark::ClipPtr LevelClip(const std::string& path) { return screen->GetScene()->GetRoot()->FindChild(path); }

    // Returns -1 when the clip is missing or holds no picture, which cannot be mistaken for the
    // expected alphas 160 and 255.
    int Alpha(const std::string& path) {
        auto image = Lark::ClipContentAs<Lark::TImageExRenderable>(LevelClip(path));
        return image ? image->GetColor().GetAlpha() : -1;
    }

    // Walks the four names in a fixed order, so comparing the result with a one-element list
    // proves both that this tooltip is open and that the other three are closed.
    std::vector<std::string> VisibleTooltips() {
        std::vector<std::string> shown;
        for (const char* name : {"UpgradeEnabled", "UpgradeDisabled", "UpgradeTapEnabled", "UpgradeTapDisabled"})
            if (dialog->GetScene()->GetRoot()->FindChild(name)->IsVisible()) shown.push_back(name);
        return shown;
    }

    // Calls the dialog's click handler directly, past the mouse and the button's own state. A
    // click that must have no effect therefore tests the dialog's logic and not merely a disabled
    // widget. The button is looked up by name on each call because a purchase can rebuild or
    // remove it.
    void Click(const std::string& name) {
        TMenuBase::ButtonPtr button = dialog->GetButton(name);
        ASSERT_NE(button, nullptr) << name;
        dialog->OnButtonClick(button);
    }

    // Sets just the hover flag. The dialog reacts in its frame update, so the tests call
    // UpdateElapsed() before looking at tooltips or decorations.
    void Hover(const std::string& name, bool over) {
        TMenuBase::ButtonPtr button = dialog->GetButton(name);
        ASSERT_NE(button, nullptr) << name;
        button->GetWidget()->isOver = over;
    }

    // A log that does not exist yet reads as an empty string, which makes the search in the test
    // fail with an empty message.
    std::string GameplayLog() {
        std::ifstream in(dir / "GameplayLog.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Installs an input manager with touch mode forced on. The tests call it before the level and
    // the shop are made, so both are built in tap mode.
    void ForceTouch() {
        input = std::make_shared<Lark::InputManager>();
        input->Init(input, true, true);
        input->SetTouchMode(1);
        Lark::GetSystem()->inputManager = input;
    }

    std::wstring previousDataFolder;
    std::shared_ptr<Lark::ProfileManager> storage;
    std::shared_ptr<TProfileManager> profiles;
    std::shared_ptr<TGameProfile> profile;
    std::shared_ptr<ShopNotingScreen> screen;
    std::shared_ptr<TMedvaleImpl> level;
    std::shared_ptr<TMenuUpgradeDialog> dialog;
    // Null unless ForceTouch() ran; TearDown relies on that.
    std::shared_ptr<Lark::InputManager> input;
};

TEST_F(UpgradeShopTest, TheLabelCountsTheBoughtStepsAndAFullRowLeavesOrStaysDisabled) {
    struct Case {
        const char* what;
        std::string pictures;
        bool staysAfterTheLast;
    };
    // The two cases differ in the second picture: a row with a check picture keeps its finished
    // button, disabled, while a plain one loses it.
    const Case cases[] = {
        {"plain button", kPictures, false},
        {"check box", "normal='IMG_UP' check='IMG_CHECK'", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartLevel(Row("Mop", kThreeSteps, c.pictures));
        OpenShop(1000);
        EXPECT_EQ(dialog->GetButton("Mop")->GetWideText(), L"Mop (0/3)");
        Click("Mop");
        EXPECT_EQ(dialog->GetButton("Mop")->GetWideText(), L"Mop (1/3)");
        Click("Mop");
        Click("Mop");
        // The index counts from 0 and -1 means nothing bought, so index 2 is the third step. The
        // label shows the index plus one, here 3 of 3.
        EXPECT_EQ(RowOf("Mop")->GetCurrentIndex(), 2);
        EXPECT_EQ(profile->GetPointCount(), 1000 - 100 - 150 - 200);
        TMenuBase::ButtonPtr full = dialog->GetButton("Mop");
        if (c.staysAfterTheLast) {
            ASSERT_NE(full, nullptr);
            EXPECT_EQ(full->GetWideText(), L"Mop (3/3)");
            EXPECT_FALSE(full->IsEnabled());
        } else {
            EXPECT_EQ(full, nullptr);
            EXPECT_EQ(dialog->GetScene()->GetRoot()->FindChild("Buttons.Mop"), nullptr);
        }
        // A further click buys nothing.
        if (full) dialog->OnButtonClick(full);
        EXPECT_EQ(profile->GetPointCount(), 550);
        CloseShop();
        level.reset();
        // Bought steps live in the profile under the level and row name. Without this the second
        // case would start with a full row instead of "0/3".
        profile->SetInt("Level_00.Mop", -1);
    }
}

TEST_F(UpgradeShopTest, APurchasePaysPlaysShowsSparklesAndLogs) {
    StartLevel(Row("Mop", kThreeSteps, kPictures));
    OpenShop(1000);
    EXPECT_EQ(Text("PointCount"), L"1000");
    Click("Mop");
    EXPECT_EQ(profile->GetPointCount(), 900);
    EXPECT_EQ(Text("PointCount"), L"900");
    EXPECT_EQ(screen->sounds, std::vector<std::string>{"SOUND_M_BUY_UPGRADE"});
    EXPECT_EQ(screen->particles, std::vector<std::string>{"PARTICLE_M_BUY_UPGRADE"});
    // The button is fetched after the purchase, so the sparkles are compared with the place where
    // the current button stands.
    const Lark::LarkVector2 at = dialog->GetButton("Mop")->GetClip()->GetWorldPosition();
    EXPECT_FLOAT_EQ(screen->particleAt.x, at.x);
    EXPECT_FLOAT_EQ(screen->particleAt.y, at.y);
    // The search starts at the space and tab before the entry, leaving whatever precedes them in
    // the line unchecked. T1 is the title of the step just bought.
    EXPECT_NE(GameplayLog().find(" \tUPGRADE: T1\n"), std::string::npos) << GameplayLog();
    EXPECT_TRUE(LevelClip("Deco1")->IsVisible());
    EXPECT_EQ(Alpha("Deco1"), 255);
}

// The step costs 150. With 100 points it must look and act unaffordable, with exactly 150 it must
// sell and leave 0, which pins the comparison as "at least" and not "more than".
TEST_F(UpgradeShopTest, AStepLooksBuyableAndIsBoughtExactlyWhenThePointsCoverIt) {
    struct Case {
        const char* what;
        std::string pictures;
        int points;
    };
    const std::string checkBox = "normal='IMG_UP' check='IMG_CHECK'";
    const Case cases[] = {
        {"short, with pictures", kPictures, 100},
        {"short, without pictures", "", 100},
        {"short, check box", checkBox, 100},
        {"just covered", kPictures, 150},
        {"just covered, check box", checkBox, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool covered = c.points >= 150;
        StartLevel(Row("Mop", "150,(value=1.1,title=T1)", c.pictures));
        OpenShop(c.points);
        TMenuBase::ButtonPtr button = dialog->GetButton("Mop");
        ASSERT_NE(button, nullptr);
        if (!c.pictures.empty()) {
            // Unaffordable, it is checked: a plain button then shows its
            // disabled picture.
            EXPECT_EQ(button->IsChecked(), !covered);
            // Skips the unaffordable check box, whose normal picture is not tested here. For the
            // others the picture must follow the points.
            if (c.pictures == kPictures || covered) {
                EXPECT_EQ(button->GetWidget()->normalImage, covered ? "IMG_UP" : "IMG_UP_DIS");
            }
        }
        Hover("Mop", true);
        // A frame of zero length: the hover is noticed, but no time passes that could move an
        // animation on.
        dialog->UpdateElapsed(0.0f);
        EXPECT_EQ(VisibleTooltips(), std::vector<std::string>{covered ? "UpgradeEnabled" : "UpgradeDisabled"});
        Click("Mop");
        EXPECT_EQ(RowOf("Mop")->GetCurrentIndex(), covered ? 0 : -1);
        EXPECT_EQ(profile->GetPointCount(), covered ? 0 : 100);
        // A refused purchase must also stay silent; the screen is new for this case, so an empty
        // list means no sound at all.
        EXPECT_EQ(screen->sounds.empty(), !covered);
        CloseShop();
        level.reset();
        profile->SetInt("Level_00.Mop", -1);
    }
}

TEST_F(UpgradeShopTest, TheLastPointsBuyAStepAndAFreeStepCostsNothing) {
    // Cap's first step has a negative cost, which makes it a free step the row normally starts
    // with. Its second step costs 40, more than the 0 points left once Mop is bought.
    StartLevel(Row("Mop", "150,(value=1.1,title=T1)") + Row("Cap", "-10,(value=1),40,(value=2)", "", "#Cap"));
    OpenShop(150);
    Click("Mop");
    EXPECT_EQ(profile->GetPointCount(), 0);
    // A stored index below the free first step: buying it pays nothing.
    RowOf("Cap")->SetCurrentIndex(-1);
    // The index was changed behind the dialog's back, so its buttons have to be rebuilt before the
    // click.
    dialog->Rebuild();
    Click("Cap");
    EXPECT_EQ(RowOf("Cap")->GetCurrentIndex(), 0);
    EXPECT_EQ(profile->GetPointCount(), 0);
    // Now the next step costs 40 and the profile has 0, so the index stays and the points do not
    // drop below zero.
    Click("Cap");
    EXPECT_EQ(RowOf("Cap")->GetCurrentIndex(), 0);
    EXPECT_GE(profile->GetPointCount(), 0);
}

TEST_F(UpgradeShopTest, ResetGoesBackToTheResetStepsWithoutARefund) {
    StartLevel(Row("Mop", kThreeSteps, kPictures) + Row("Cap", "-10,(value=1),40,(value=2)", "", "#Cap"));
    OpenShop(1000);
    EXPECT_EQ(RowOf("Cap")->GetCurrentIndex(), 0);
    Click("Mop");
    Click("Cap");
    EXPECT_EQ(RowOf("Cap")->GetCurrentIndex(), 1);
    // 1000 less 100 for Mop and 40 for Cap. The same 860 after Reset shows that nothing is paid
    // back.
    ASSERT_EQ(profile->GetPointCount(), 860);
    Click("ResetButton");
    // Each row returns to its own starting step: Mop to -1, nothing bought, and Cap to 0, its free
    // step.
    EXPECT_EQ(RowOf("Mop")->GetCurrentIndex(), -1);
    EXPECT_EQ(RowOf("Cap")->GetCurrentIndex(), 0);
    EXPECT_EQ(profile->GetPointCount(), 860);
    // No frame runs between Reset and this check, so it sees the level just as Reset leaves it.
    EXPECT_FALSE(LevelClip("Deco1")->IsVisible());
    EXPECT_EQ(dialog->GetButton("Mop")->GetWideText(), L"Mop (0/3)");
}

TEST_F(UpgradeShopTest, UnboughtFirstStepsStandAsGhostsAndNextStepsShowOnlyWhileHovered) {
    StartLevel(Row("Mop", kThreeSteps, kPictures));
    OpenShop(1000);
    dialog->UpdateElapsed(0.0f);
    EXPECT_TRUE(LevelClip("Deco1")->IsVisible());
    // Alpha 160 marks the ghost of an unbought first step; hovering raises it to the full 255.
    EXPECT_EQ(Alpha("Deco1"), 160);
    EXPECT_TRUE(VisibleTooltips().empty());
    Hover("Mop", true);
    dialog->UpdateElapsed(0.0f);
    EXPECT_EQ(Alpha("Deco1"), 255);
    EXPECT_EQ(VisibleTooltips(), std::vector<std::string>{"UpgradeEnabled"});
    EXPECT_EQ(Text("UpgradeEnabled.Title"), L"T1");
    EXPECT_EQ(Text("UpgradeEnabled.Cost.Value"), L"100");

    // Bought: the second step shows only while hovered.
    Click("Mop");
    // Mop was hovered before the click, yet the test expects no preview here: the hover does not
    // carry over the purchase and has to be set again below.
    dialog->UpdateElapsed(0.0f);
    EXPECT_FALSE(LevelClip("Deco2")->IsVisible());
    EXPECT_TRUE(LevelClip("Deco1")->IsVisible());
    Hover("Mop", true);
    dialog->UpdateElapsed(0.0f);
    EXPECT_TRUE(LevelClip("Deco2")->IsVisible());
    // The preview replaces the bought step instead of being drawn over it, so Deco1 has to come
    // back when the hover ends.
    EXPECT_FALSE(LevelClip("Deco1")->IsVisible());
    Hover("Mop", false);
    dialog->UpdateElapsed(0.0f);
    EXPECT_FALSE(LevelClip("Deco2")->IsVisible());
    EXPECT_TRUE(LevelClip("Deco1")->IsVisible());

    // Closed, the level shows exactly the bought step.
    CloseShop();
    level->SetState(EMedvaleState::Playing);
    EXPECT_TRUE(LevelClip("Deco1")->IsVisible());
    EXPECT_FALSE(LevelClip("Deco2")->IsVisible());
}

TEST_F(UpgradeShopTest, TheTooltipOpensBesideTheButtonAndFlipsAtTheEdges) {
    struct Case {
        int x, y, w, h;
        float tipX, tipY;
    };
    // Tooltip 200 x 100, screen 1024 x 768.
    const Case cases[] = {
        {100, 100, 100, 30, 205.0f, 135.0f},  // right and below
        {800, 100, 100, 30, 600.0f, 135.0f},  // right edge: to the left
        {100, 640, 100, 30, 205.0f, 540.0f},  // bottom edge: above
        {50, 30, 900, 700, 0.0f, 0.0f},       // flipped past the top left: 0
    };
    StartLevel(Row("Mop", kThreeSteps, kPictures));
    OpenShop(1000);
    TMenuBase::ButtonPtr button = dialog->GetButton("Mop");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        auto widget = button->GetWidget();
        widget->x = static_cast<float>(c.x);
        widget->y = static_cast<float>(c.y);
        widget->width = c.w;
        widget->height = c.h;
        // Called directly, without hover or frame, so the placement depends on nothing but the
        // widget's rectangle set above.
        dialog->ShowTooltip(true, button, RowOf("Mop")->GetNextUpgrade());
        Lark::ClipPtr tip = dialog->GetScene()->GetRoot()->FindChild("UpgradeEnabled");
        EXPECT_TRUE(tip->IsVisible());
        EXPECT_FLOAT_EQ(tip->GetWorldPosition().x, c.tipX);
        EXPECT_FLOAT_EQ(tip->GetWorldPosition().y, c.tipY);
        // Last of its siblings: drawn on top.
        EXPECT_EQ(tip->GetParent()->GetChild(tip->GetParent()->GetChildCount() - 1), tip);
    }
}

TEST_F(UpgradeShopTest, InTapModeATapPreviewsAndBuyBuysTheRememberedStep) {
    ForceTouch();
    StartLevel(Row("Mop", kThreeSteps, kPictures));
    OpenShop(1000);
    ASSERT_TRUE(dialog->IsTapMode());
    Click("Mop");
    EXPECT_TRUE(dialog->IsTooltipOpen());
    EXPECT_EQ(VisibleTooltips(), std::vector<std::string>{"UpgradeTapEnabled"});
    EXPECT_EQ(RowOf("Mop")->GetCurrentIndex(), -1);
    // Frames change nothing in tap mode; other taps do nothing.
    dialog->UpdateElapsed(0.0f);
    // A second tap on the open row must not count as a purchase; the points prove it.
    Click("Mop");
    EXPECT_TRUE(dialog->IsTooltipOpen());
    EXPECT_EQ(profile->GetPointCount(), 1000);
    Click("BuyButton");
    EXPECT_FALSE(dialog->IsTooltipOpen());
    EXPECT_EQ(RowOf("Mop")->GetCurrentIndex(), 0);
    EXPECT_EQ(profile->GetPointCount(), 900);
    EXPECT_TRUE(VisibleTooltips().empty());

    // The next step is now the second one, so the tap previews Deco2. Cancel must take the preview
    // away and leave the first purchase alone.
    Click("Mop");
    EXPECT_TRUE(LevelClip("Deco2")->IsVisible());
    Click("Cancel00Button");
    EXPECT_FALSE(dialog->IsTooltipOpen());
    EXPECT_TRUE(VisibleTooltips().empty());
    EXPECT_EQ(RowOf("Mop")->GetCurrentIndex(), 0);
    EXPECT_EQ(profile->GetPointCount(), 900);
    EXPECT_FALSE(LevelClip("Deco2")->IsVisible());
}

// A dialog over the shop (the pause menu when the game loses the focus)
// opens and closes while a tapped row's tooltip is open: the row stays the
// chosen one, previewed in the level, and Buy buys it with its sparkles at
// its button.
TEST_F(UpgradeShopTest, InTapModeTheTappedRowStaysChosenThroughADialogOverTheShop) {
    ForceTouch();
    StartLevel(Row("Mop", kThreeSteps, kPictures));
    OpenShop(1000);
    Click("Mop");
    ASSERT_TRUE(LevelClip("Deco1")->IsVisible());
    // As the screen host does when a dialog covers the shop and closes.
    dialog->SetVisible(false);
    dialog->SetDisabled(true);
    dialog->SetDisabled(false);
    dialog->SetVisible(true);
    // A frame after the return gives the dialog a chance to drop the choice by mistake; the checks
    // below show that it keeps it.
    dialog->UpdateElapsed(0.0f);
    EXPECT_TRUE(dialog->IsTooltipOpen());
    EXPECT_EQ(VisibleTooltips(), std::vector<std::string>{"UpgradeTapEnabled"});
    EXPECT_TRUE(LevelClip("Deco1")->IsVisible());
    Click("BuyButton");
    EXPECT_EQ(RowOf("Mop")->GetCurrentIndex(), 0);
    EXPECT_EQ(profile->GetPointCount(), 900);
    EXPECT_EQ(screen->particles, std::vector<std::string>{"PARTICLE_M_BUY_UPGRADE"});
    const Lark::LarkVector2 at = dialog->GetButton("Mop")->GetClip()->GetWorldPosition();
    EXPECT_FLOAT_EQ(screen->particleAt.x, at.x);
    EXPECT_FLOAT_EQ(screen->particleAt.y, at.y);
}

TEST_F(UpgradeShopTest, TheTutorialRunsOncePerProfileAndNeverInEndlessPlay) {
    WriteLayout(true);
    StartLevel(Row("Mop", kThreeSteps, kPictures));
    OpenShop(1000);
    ASSERT_NE(dialog->GetTutorial(), nullptr);
    EXPECT_TRUE(dialog->GetTutorial()->HasCurrentStep());
    EXPECT_FALSE(dialog->GetButton("BackButton")->IsVisible());
    // The default passed is the opposite of what is expected, so the check fails if the flag was
    // not actually stored as false.
    EXPECT_FALSE(profile->GetBool("UpgradeDialog.Tutorial.Enable", true));
    // Only the button the step names responds.
    Click("Mop");
    EXPECT_EQ(RowOf("Mop")->GetCurrentIndex(), -1);
    CloseShop();
    level.reset();

    StartLevel(Row("Mop", kThreeSteps, kPictures));
    OpenShop(1000);
    ASSERT_NE(dialog->GetTutorial(), nullptr);
    EXPECT_FALSE(dialog->GetTutorial()->HasCurrentStep());
    EXPECT_TRUE(dialog->GetButton("BackButton")->IsVisible());
    CloseShop();
    level.reset();

    // Switched on again so that endless play is the one thing left to hold the tutorial back.
    profile->SetBool("UpgradeDialog.Tutorial.Enable", true);
    app->SetEndlessMode(true);
    app->SetCurrentStage(10);
    StartLevel(Row("Mop", kThreeSteps, kPictures));
    OpenShop(1000);
    EXPECT_FALSE(dialog->GetTutorial()->HasCurrentStep());
    // Here the default is false, so true proves that the flag is still stored: endless play does
    // not use up the one run.
    EXPECT_TRUE(profile->GetBool("UpgradeDialog.Tutorial.Enable", false));
}

TEST_F(UpgradeShopTest, BoughtStepsShowAgainInTheNextLevelOnTheSameProfile) {
    StartLevel(Row("Mop", kThreeSteps, kPictures));
    OpenShop(1000);
    Click("Mop");
    CloseShop();
    level.reset();
    StartLevel(Row("Mop", kThreeSteps, kPictures));
    // Read without opening the shop, so the index and the visible Deco1 come from the profile
    // while the level starts.
    EXPECT_EQ(RowOf("Mop")->GetCurrentIndex(), 0);
    EXPECT_TRUE(LevelClip("Deco1")->IsVisible());
    EXPECT_FALSE(LevelClip("Deco2")->IsVisible());
}

}  // namespace
