// The clinic and its buy dialog on a small clinic scene, with a real profile
// store on disk: prices, the cheapest next cost, the item list and its
// ghosts, the hint panel, buying (only what the hearts cover), cancelling,
// resetting, the heart count, Back and Escape, the tutorial flag, the game
// id after the clinic, what the buy dialog offers, and what was bought shown
// again after a restart on the same profile.

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/ProfileStore.h"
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
#include "game/level/Clinic.h"
#include "game/menus/Button.h"
#include "game/menus/MenuBuyDialog.h"
#include "level/LevelTestSupport.h"

namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

// Notes the sounds played.
class NotingApp : public TApplication {
public:
    // Records the name and does not hand the call on to the base class, so a test reads from the
    // list both how many sounds were asked for and in which order.
    void PlaySoundNamedOnce(const std::string& name) override { sounds.push_back(name); }
    Names sounds;
};

// Two check-box items (the bed: one upgrade of 30 hearts with a title and a
// hint; the couch: 50 hearts, no texts), each with three variants, the heart
// count with its shadow, the hint panels, Back and Reset.
std::string ClinicScene(const std::string& extraRoot = "", const std::string& extraVariables = "",
                        const std::string& bedCost = "30") {
    // The variant pictures and both hint panels start with visible='0', so whatever a test finds
    // shown was shown by the clinic. The panel pictures are scaled by 1.5 and 4 to the 300 x 40
    // the hover test reckons with, which makes the bare picture 200 x 10. extraRoot lands just
    // before the end of the root and extraVariables just before the end of the variables; bedCost
    // replaces the cost of the bed's first level.
    return "<scene><root>"
           "<text name='HeartCount' sText='0' sFont='FONT_TEST'/>"
           "<text name='HeartCountShadow' sText='0' sFont='FONT_TEST'/>"
           "<clip name='Ward'><clip name='Bed'>"
           "<Image name='Bed_1' Path='IMAGE_TEST_GOAL_BAR' visible='0'/>"
           "<Image name='Bed_2' Path='IMAGE_TEST_GOAL_BAR' visible='0'/>"
           "<Image name='Bed_3' Path='IMAGE_TEST_GOAL_BAR' visible='0'/>"
           "</clip></clip>"
           "<clip name='Lounge'><clip name='Couch'>"
           "<Image name='Couch_1' Path='IMAGE_TEST_GOAL_BAR' visible='0'/>"
           "<Image name='Couch_2' Path='IMAGE_TEST_GOAL_BAR' visible='0'/>"
           "<Image name='Couch_3' Path='IMAGE_TEST_GOAL_BAR' visible='0'/>"
           "</clip></clip>"
           "<clip name='UpgradeEnabled' visible='0'>"
           "<Image name='Picture' Path='IMAGE_TEST_TIME_BAR' ScaleX='1.5' ScaleY='4'/>"
           "<text name='Title' sText='' sFont='FONT_TEST'/><text name='Hint' sText='' sFont='FONT_TEST'/>"
           "<text name='Price' sText='' sFont='FONT_TEST'/><text name='Status' sText='' sFont='FONT_TEST'/>"
           "</clip><clip name='Other'/>"
           "<clip name='UpgradeDisabled' visible='0'>"
           "<Image name='Picture' Path='IMAGE_TEST_TIME_BAR' ScaleX='1.5' ScaleY='4'/>"
           "<text name='Title' sText='' sFont='FONT_TEST'/><text name='Hint' sText='' sFont='FONT_TEST'/>"
           "<text name='Price' sText='' sFont='FONT_TEST'/><text name='Status' sText='' sFont='FONT_TEST'/>"
           "</clip>"
           "<clip name='Back'/><clip name='Reset'/>" +
           extraRoot +
           "</root><variables>"
           "<struct name='ItemBedCfg' GlobalUpgrades='" + bedCost + ",(clip=Ward.Bed)' x='100' y='100'"
           " normal='IMAGE_TEST_GOAL_BAR' check='IMAGE_TEST_EXPERT_BAR' over='IMAGE_TEST_TIME_BAR'"
           " title='T_BED' hint='H_BED'/>"
           "<struct name='ItemCouchCfg' GlobalUpgrades='50,(clip=Lounge.Couch)' x='300' y='100'"
           " normal='IMAGE_TEST_GOAL_BAR' check='IMAGE_TEST_EXPERT_BAR' over='IMAGE_TEST_TIME_BAR'/>"
           "<struct name='BackButton' clip='Back' normal='IMAGE_TEST_GOAL_BAR'/>"
           "<struct name='ResetButton' clip='Reset' normal='IMAGE_TEST_GOAL_BAR'/>" +
           extraVariables + "</variables></scene>";
}

// A one-step tutorial with its buttons.
const char* kTutorialRoot =
    "<clip name='Tutorial'><clip name='Hello'><clip name='Next'/></clip></clip>"
    "<clip name='TutorialNext'/><clip name='TutorialSkip'/>";
// The two structs name the clips TutorialNext and TutorialSkip, which kTutorialRoot creates, so
// the two strings belong in the same scene.
const char* kTutorialVariables =
    "<struct name='TutorialNextButton' clip='TutorialNext' normal='IMAGE_TEST_GOAL_BAR'/>"
    "<struct name='TutorialSkipButton' clip='TutorialSkip' normal='IMAGE_TEST_GOAL_BAR'/>";

// The buy dialog: pictures of three, two and four children, the four
// buttons closing the dialog, the sold marks, the costs and the hearts.
const char* kBuyDialog =
    "<scene><root>"
    "<clip name='Ward'><clip name='Bed' visible='0'><clip name='A'/><clip name='B'/><clip name='C'/></clip></clip>"
    "<clip name='Lounge'><clip name='Couch' visible='0'><clip name='A'/><clip name='B'/></clip></clip>"
    "<clip name='Office'><clip name='Lamp' visible='0'><clip name='A'/><clip name='B'/><clip name='C'/>"
    "<clip name='D'/></clip></clip>"
    "<text name='HeartCount' sText='' sFont='FONT_TEST'/>"
    "<clip name='Sold1' visible='0'/><clip name='Sold2' visible='0'/>"
    "<clip name='Panel'><clip name='UpgradeButtons'>"
    "<text name='Cost1' sText='' sFont='FONT_TEST'/><text name='Cost2' sText='' sFont='FONT_TEST'/>"
    "<text name='Cost3' sText='' sFont='FONT_TEST'/></clip></clip>"
    "<clip name='U1'/><clip name='U2'/><clip name='U3'/><clip name='C'/>"
    "</root><variables>"
    "<struct name='Upgrade1Button' clip='U1' normal='IMAGE_TEST_GOAL_BAR' dialog='ID_BACK'/>"
    "<struct name='Upgrade2Button' clip='U2' normal='IMAGE_TEST_GOAL_BAR' dialog='ID_BACK'/>"
    "<struct name='Upgrade3Button' clip='U3' normal='IMAGE_TEST_GOAL_BAR' dialog='ID_BACK'/>"
    "<struct name='CancelButton' clip='C' normal='IMAGE_TEST_GOAL_BAR' dialog='ID_BACK'/>"
    "</variables></scene>";

// The third item the buy dialog's four-child picture belongs to.
const char* kLampRoot =
    "<clip name='Office'><clip name='Lamp'>"
    "<Image name='Lamp_1' Path='IMAGE_TEST_GOAL_BAR' visible='0'/>"
    "<Image name='Lamp_2' Path='IMAGE_TEST_GOAL_BAR' visible='0'/>"
    "<Image name='Lamp_3' Path='IMAGE_TEST_GOAL_BAR' visible='0'/>"
    "</clip></clip>";
// Goes together with kLampRoot, which holds the Office.Lamp clip named here. The lamp has no over
// picture, title or hint. Its cost of 10 is lower than the bed's 30 and the couch's 50.
const char* kLampVariables =
    "<struct name='ItemLampCfg' GlobalUpgrades='10,(clip=Office.Lamp)' x='500' y='100'"
    " normal='IMAGE_TEST_GOAL_BAR' check='IMAGE_TEST_EXPERT_BAR'/>";

// Runs one clinic at a time over a temporary folder that holds the scene files, the gameplay log
// and the profiles. StartProfiles pairs with StopProfiles and OpenClinic with CloseClinic, and a
// test may go through either pair several times. Hearts and stored levels go into the profile
// before OpenClinic, because the clinic takes them up as it loads.
class ClinicTest : public leveltest::LevelFixture {
protected:
    // The order matters: the base class supplies the folder, the noting application has to be in
    // place before the menus and the profile store are built on it, and the profile needs the
    // store. A failed ASSERT ends SetUp early and the test body is not run, but TearDown still is.
    void SetUp() override {
        leveltest::LevelFixture::SetUp();
        app = noting = std::make_shared<NotingApp>();
        ASSERT_TRUE(noting->Initialize(noting));
        app->SetCutsceneShown(true);
        RestartMenus();
        // The data folder is a setting of the whole process, so the old value is kept for TearDown
        // to put back. Pointing it at the test's folder makes GameplayLog.txt land where LogLines
        // reads it.
        previousDataFolder = GetAppDataFolder();
        SetAppDataFolder(ToWideString(dir.string() + "/"));
        ResetGameplayLogClock();
        folder = dir / "profiles";
        fs::create_directories(folder);
        StartProfiles();
        profile = std::dynamic_pointer_cast<TGameProfile>(profiles->CreateNamedProfile(L"Ann"));
        ASSERT_NE(profile, nullptr);
        profileId = profile->GetId();
        // A click on an item makes the menus load the buy dialog from this path, so the file has
        // to be there before a test clicks. The clinic's own scene is written by OpenClinic, since
        // it differs from test to test.
        Write("properties/menu/MenuBuyDialog.xml", kBuyDialog);
    }

    // Undoes SetUp from the top down. The clinic and the dialogs go first, while the profile store
    // still exists and the data folder still points to this test's folder, because a closing
    // clinic writes a line to the log. The base class comes last.
    void TearDown() override {
        clinic.reset();
        screens.clear();
        profile.reset();
        StopProfiles();
        SetAppDataFolder(previousDataFolder);
        ResetGameplayLogClock();
        leveltest::LevelFixture::TearDown();
    }

    // A profile store over the folder, as the program makes it at start.
    void StartProfiles() {
        // Fills storage and profiles, which StopProfiles gives up again. The application is handed
        // the manager afterwards, as that is where the screens get it from.
        testsupport::OpenProfileStore(app, folder, storage, profiles);
        app->SetProfileManager(profiles);
    }

    void StopProfiles() {
        // The manager is released while the storage beneath it still exists, and the storage goes
        // last. In between, the application and the global profile settings are cleared so that
        // they do not keep pointing at the old store. The check covers a SetUp that failed before
        // the store was opened.
        if (profiles) profiles->Release();
        app->SetProfileManager(nullptr);
        profiles.reset();
        Lark::SetActivePlayerProfile(nullptr);
        Lark::SetProfileServices({});
        storage.reset();
    }

    // The clinic over that scene, attached (and so loaded).
    std::shared_ptr<TClinicGame> OpenClinic(const std::string& scene = ClinicScene()) {
        // The file is written first because adding the widget loads the scene. The widget list is
        // given a plain pointer, so the entry in screens keeps the object alive. The caller
        // receives a further shared pointer and has to reset it before CloseClinic if the clinic
        // is to be destroyed there.
        Write("properties/level/Clinic.xml", scene);
        auto screen = std::dynamic_pointer_cast<TClinicGame>(CreateClinicGame(app, ""));
        screens.push_back(screen);
        widgets->AddWidget(screen.get());
        clinic = screen;
        return screen;
    }

    void CloseClinic() {
        // Taken off the widget list before the references are dropped, since the list was given a
        // plain pointer. Clearing screens lets go of the dialogs as well.
        if (clinic) widgets->RemoveWidget(clinic.get());
        screens.clear();
        clinic.reset();
    }

    // The path runs from the scene's root with dots between the names, as in "Ward.Bed.Bed_1". A
    // clinic has to be open.
    Lark::ClipPtr Clip(const std::string& path) const { return clinic->GetScene()->GetRoot()->FindChild(path); }
    // The clip and its picture (when it has one) are visible.
    bool Shown(const std::string& path) const {
        Lark::ClipPtr clip = Clip(path);
        auto image = Lark::ClipContentAs<Lark::TImageExRenderable>(clip);
        return clip && clip->IsVisible() && (!image || image->IsVisible());
    }
    int Alpha(const std::string& path) const {
        // -1 means that the clip has no picture. No real alpha has that value, so a wrong path
        // fails the comparison. The tests meet 80 for a ghost and 255 for a variant that is bought
        // or hovered.
        auto image = Lark::ClipContentAs<Lark::TImageExRenderable>(Clip(path));
        return image ? image->GetColor().alpha : -1;
    }
    std::string TextKey(const std::string& path) const {
        // Returns the key the text was set with, not the words shown for it. The "?" for a clip
        // without a text makes the comparison fail where a null pointer would end the whole run.
        auto text = Lark::ClipContentAs<Lark::TRenderableString2>(Clip(path));
        return text ? text->GetTextKey() : "?";
    }
    std::wstring Text(const std::string& path) const {
        auto text = Lark::ClipContentAs<Lark::TRenderableString2>(Clip(path));
        return text ? text->GetWideText() : L"?";
    }
    std::shared_ptr<TUpgradeConfig> Row(const std::string& name) const {
        // Rows go by the middle part of the struct's name: ItemBedCfg is "Bed". The result is null
        // for a name without a row, and the tests dereference it directly, so they ask for names
        // their scene defines.
        const auto& rows = clinic->GetConfig()->GetUpgradeConfigs();
        auto found = rows.find(name);
        return found == rows.end() ? nullptr : found->second;
    }
    Names ListedItems() const {
        Names names;
        for (const auto& button : clinic->GetItemButtons()) names.push_back(button->GetName());
        return names;
    }
    std::vector<std::string> LogLines() const {
        // Each log line begins with the clock, closed by ": : ". Cutting up to and including those
        // four characters leaves text that does not depend on the time, such as " CLINIC: ENTER"
        // with its leading space.
        std::ifstream in(dir / "GameplayLog.txt", std::ios::binary);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) lines.push_back(line.substr(line.find(": : ") + 4));
        return lines;
    }
    void Hover(const std::shared_ptr<TButton>& button, int x, int y) {
        // Moves the button itself and sets its over flag, as there is no mouse here. The clinic
        // reacts at the next UpdateElapsed. The flag stays set until the test clears it, so going
        // from one button to another means clearing the first by hand.
        button->GetWidget()->Move(static_cast<float>(x), static_cast<float>(y));
        button->GetWidget()->isOver = true;
    }

    // The same object as the base class's app, kept under its own type to reach the list of
    // sounds.
    std::shared_ptr<NotingApp> noting;
    // The clinic under test. The screens list holds it too, so both have to be let go before it
    // can be destroyed.
    std::shared_ptr<TClinicGame> clinic;
    fs::path folder;
    std::shared_ptr<Lark::ProfileManager> storage;
    std::shared_ptr<TProfileManager> profiles;
    std::shared_ptr<TGameProfile> profile;
    // Outlives the profile object, so that a test can select the same profile again after the
    // store was closed and reopened.
    std::wstring profileId;
    std::wstring previousDataFolder;
};

// Loading alone makes the clinic the current game, selects Back, lists the items and writes the
// ENTER line. The hearts are set first, so that 42 shows the count was read from the profile and
// not from the scene's '0'.
TEST_F(ClinicTest, LoadingEntersTheClinicAsTheRunningGame) {
    profile->SetSpecialPointCount(42);
    auto screen = OpenClinic();
    ASSERT_TRUE(screen->IsLoaded());
    EXPECT_EQ(app->GetCurrentGame(), screen->LockSelfAsGame());
    EXPECT_EQ(screen->GetScreen(), screen);
    EXPECT_EQ(screen->GetModeName(), "Clinic");
    EXPECT_EQ(screen->GetSelectedButton(), "BackButton");
    EXPECT_EQ(screen->GetHeartCount(), 42);
    EXPECT_EQ(Text("HeartCount"), L"42");
    EXPECT_EQ(Text("HeartCountShadow"), L"42");
    EXPECT_FALSE(screen->CanRetry());
    EXPECT_EQ(screen->GetPlayer(), nullptr);
    EXPECT_EQ(screen->GetElevator(0), nullptr);
    EXPECT_NE(screen->GetCommandManager(), nullptr);
    EXPECT_EQ(ListedItems(), (Names{"Bed", "Couch"}));
    // Not bought: shown as ghosts of level 1.
    screen->UpdateElapsed(0.1f);
    // The item's clip and its first variant are switched on although nothing was bought. The low
    // alpha of 80 is what sets a ghost apart from a bought variant at 255.
    EXPECT_TRUE(Shown("Ward.Bed"));
    EXPECT_TRUE(Shown("Ward.Bed.Bed_1"));
    EXPECT_FALSE(Shown("Ward.Bed.Bed_2"));
    EXPECT_EQ(Alpha("Ward.Bed.Bed_1"), 80);
    std::vector<std::string> groups, atlases;
    screen->ListResourceGroups(groups, atlases);
    EXPECT_EQ(groups, (Names{"Clinic", "ClinicLocalized"}));
    EXPECT_EQ(atlases, (Names{"Clinic", "ClinicLocalized"}));
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(LogLines(), (Names{" CLINIC: ENTER"}));
    // The test's own pointer is reset first; otherwise it would keep the clinic alive past
    // CloseClinic, and the EXIT line belongs to the clinic's end.
    screen.reset();
    CloseClinic();
    EXPECT_EQ(LogLines(), (Names{" CLINIC: ENTER", " CLINIC: EXIT"}));
}

TEST_F(ClinicTest, PricesAndTheCheapestNextCost) {
    auto screen = OpenClinic();
    // The number after the last underscore picks the level. The scene states just the first cost
    // of 30; the clinic supplies 50 and 80 for the levels above it.
    EXPECT_EQ(screen->GetVariantPrice("Ward.Bed.Bed_1"), 30);
    EXPECT_EQ(screen->GetVariantPrice("Ward.Bed.Bed_2"), 50);
    EXPECT_EQ(screen->GetVariantPrice("Ward.Bed.Bed_3"), 80);
    // The dialog's short form and a level that is no number.
    EXPECT_EQ(screen->GetVariantPrice("Ward.Bed_2"), 50);
    // A level that cannot be read as a number falls back to the first level's price.
    EXPECT_EQ(screen->GetVariantPrice("Ward.Bed.Bed_x"), 30);
    EXPECT_TRUE(screen->OffersVariant("Ward.Bed.Bed_1"));
    EXPECT_FALSE(screen->OffersVariant("Ward.Sofa.Sofa_1"));
    // The lower of the two first levels, 30 for the bed and 50 for the couch. Opening the clinic
    // is enough to store it in the profile and to mark the stage as visited.
    EXPECT_EQ(profile->GetSpecialStageMinimumPoints(), 30);
    EXPECT_TRUE(profile->IsSpecialStageVisited());
    screen.reset();
    CloseClinic();

    // Both rows bought at their first level: the cheapest next level is
    // the bed's second, so that hearts to pay for it open the clinic again.
    profile->SetInt("Common.Bed", 0);
    // Common.* holds the index of the upgrade bought in a row, with -1 for none, while Clinic.*
    // holds the level. With an index of 0 and no stored level, the item counts as level 1, so the
    // bed's next cost is 50.
    profile->SetInt("Common.Couch", 0);
    OpenClinic();
    EXPECT_EQ(profile->GetSpecialStageMinimumPoints(), 50);
    CloseClinic();

    // Nothing left to buy: both rows bought to their top level.
    profile->SetInt("Clinic.Ward.Bed", 3);
    profile->SetInt("Clinic.Lounge.Couch", 3);
    OpenClinic();
    // INT_MAX stands for "nothing to buy": no smaller heart count reaches it.
    EXPECT_EQ(profile->GetSpecialStageMinimumPoints(), INT_MAX);
    CloseClinic();
    // The stored levels are cleared, or the next case would still find both items at their top
    // level.
    profile->SetInt("Clinic.Ward.Bed", -1);
    profile->SetInt("Clinic.Lounge.Couch", -1);

    // A negative cheapest cost.
    profile->SetInt("Common.Bed", -1);
    profile->SetInt("Common.Couch", 0);
    // The bed is not bought and costs -5, which is the cheapest next cost here. It is not stored
    // as it is: the profile gets INT_MAX, the same as when nothing is left to buy.
    OpenClinic(ClinicScene("", "", "-5"));
    EXPECT_EQ(profile->GetSpecialStageMinimumPoints(), INT_MAX);
}

// 100 hearts cover the first level of either item, so it is UpgradeEnabled that appears. The scene
// places other clips after that panel, which is why being the last child shows that the clinic
// moved it.
TEST_F(ClinicTest, HoveringShowsTheItemAndTheHintPanelBesideTheButton) {
    profile->SetSpecialPointCount(100);
    auto screen = OpenClinic();
    auto bed = screen->GetButton("Bed");
    auto couch = screen->GetButton("Couch");
    ASSERT_NE(bed, nullptr);
    ASSERT_NE(couch, nullptr);
    // Panel 300 x 40, buttons 100 x 10, screen 1024 x 768.
    struct Case {
        int x, y, panelX, panelY;
    };
    // By default the panel stands 5 px past the button's far corner: 100 + 100 + 5 = 205 and 100 +
    // 10 + 5 = 115. Without room it flips to the other side, 700 - 300 = 400 and 730 - 40 = 690.
    // The last two cases sit on the limit. From 613 the right edge is 718 + 300 = 1018 and still
    // fits; from 614 it would be 1019, less than 6 px from the border, so x becomes 614 - 300 =
    // 314. Likewise 762 fits in height and 763 does not.
    for (const Case& c : {Case{100, 100, 205, 115}, Case{700, 100, 400, 115}, Case{100, 730, 205, 690},
                          Case{700, 730, 400, 690}, Case{613, 707, 718, 722}, Case{614, 708, 314, 668}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        Hover(bed, c.x, c.y);
        screen->UpdateElapsed(0.1f);
        Lark::ClipPtr panel = Clip("UpgradeEnabled");
        ASSERT_TRUE(panel->IsVisible());
        EXPECT_EQ(panel->GetWorldPosition().x, static_cast<float>(c.panelX));
        EXPECT_EQ(panel->GetWorldPosition().y, static_cast<float>(c.panelY));
        // Drawn on top of its siblings.
        EXPECT_EQ(panel->GetParent()->GetChild(panel->GetParent()->GetChildCount() - 1), panel);
        // Hovering draws the unbought variant at full strength; line by line the same picture goes
        // back to 80 once the pointer is elsewhere, as checked further down.
        EXPECT_EQ(Alpha("Ward.Bed.Bed_1"), 255);
    }
    EXPECT_EQ(TextKey("UpgradeEnabled.Title"), "T_BED");
    EXPECT_EQ(TextKey("UpgradeEnabled.Hint"), "H_BED");
    // Hover only sets the flag, so the bed has to be left by hand before the couch is entered.
    bed->GetWidget()->isOver = false;
    Hover(couch, 300, 100);
    screen->UpdateElapsed(0.1f);
    // The couch's struct has no title and no hint. The panel then shows the clinic's stand-by
    // keys, so the bed's texts from the frame before do not remain.
    EXPECT_EQ(TextKey("UpgradeEnabled.Title"), TClinicGame::kNoTitle);
    EXPECT_EQ(TextKey("UpgradeEnabled.Hint"), TClinicGame::kNoHint);
    EXPECT_EQ(Alpha("Ward.Bed.Bed_1"), 80);
    EXPECT_EQ(Alpha("Lounge.Couch.Couch_1"), 255);
    couch->GetWidget()->isOver = false;
    screen->UpdateElapsed(0.1f);
    EXPECT_FALSE(Shown("UpgradeEnabled"));
    EXPECT_TRUE(problems.empty()) << problems.front();
}

// The bed's badge and hint panel tell its next level's price and whether the
// hearts held pay for it, bought or not (levels 30, 50 and 80 hearts); no
// hint stands behind the buy dialog.
TEST_F(ClinicTest, TheBadgeAndTheHintTellTheNextLevelsPriceAndWhetherItCanBeBought) {
    // Short patterns replace the real texts, so the expected strings can be written out in full.
    // In the price pattern %1 is the level and %2 its cost; in the "only" pattern %1 is the number
    // of hearts held.
    app->SetString(TClinicGame::kPriceText, L"level %1 for %2");
    app->SetString(TClinicGame::kCanBuyText, L"yes");
    app->SetString(TClinicGame::kCannotBuyText, L"only %1");
    app->SetString(TClinicGame::kTopLevelText, L"level %1, the top");
    struct Case {
        bool bought;
        int stored;  // the level kept in the profile (-1: none)
        int hearts;
        bool badgeOn;  // the badge's own ("normal") picture
        const char* panel;
        std::wstring price;
        std::wstring status;
        int minimum;  // the cheapest next level stored for later shifts
    };
    // The pairs 29 and 30, 49 and 50, 79 and 80 sit on both sides of a price: hearts equal to the
    // cost are enough. In the fifth case the bed is bought with no level stored, which counts as
    // level 1, so level 2 for 50 is next.
    const Case cases[] = {
        {false, -1, 30, true, "UpgradeEnabled", L"level 1 for 30", L"yes", 30},
        {false, -1, 29, false, "UpgradeDisabled", L"level 1 for 30", L"only 29", 30},
        {true, 1, 49, false, "UpgradeDisabled", L"level 2 for 50", L"only 49", 50},
        {true, 1, 50, true, "UpgradeEnabled", L"level 2 for 50", L"yes", 50},
        {true, -1, 60, true, "UpgradeEnabled", L"level 2 for 50", L"yes", 50},
        {true, 2, 79, false, "UpgradeDisabled", L"level 3 for 80", L"only 79", 80},
        // Taken back by Reset at level 2: the dialog offers level 3 next.
        {false, 2, 80, true, "UpgradeEnabled", L"level 3 for 80", L"yes", 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + (c.bought ? " bought, " : " not bought, ") + std::to_string(c.hearts));
        profile->SetSpecialPointCount(c.hearts);
        profile->SetInt("Common.Bed", c.bought ? 0 : -1);
        profile->SetInt("Clinic.Ward.Bed", c.stored);
        // The couch is bought to its top level, so it adds no next cost and the stored minimum
        // depends on the bed alone.
        profile->SetInt("Common.Couch", 0);
        profile->SetInt("Clinic.Lounge.Couch", 3);
        auto screen = OpenClinic();
        auto bed = screen->GetButton("Bed");
        ASSERT_NE(bed, nullptr);
        // Too few hearts change the badge's picture but do not disable the button: a click still
        // opens the dialog, where the prices can be seen.
        EXPECT_TRUE(bed->IsEnabled());
        // The badge swaps its normal picture. When the hearts suffice it is the struct's 'normal'
        // picture, otherwise the one given as 'check'.
        EXPECT_EQ(bed->GetWidget()->normalImage, c.badgeOn ? "IMAGE_TEST_GOAL_BAR" : "IMAGE_TEST_EXPERT_BAR");
        EXPECT_EQ(profile->GetSpecialStageMinimumPoints(), c.minimum);
        Hover(bed, 100, 100);
        screen->UpdateElapsed(0.1f);
        const std::string other = c.panel == std::string("UpgradeEnabled") ? "UpgradeDisabled" : "UpgradeEnabled";
        EXPECT_TRUE(Shown(c.panel));
        EXPECT_FALSE(Shown(other));
        EXPECT_EQ(TextKey(std::string(c.panel) + ".Title"), "T_BED");
        EXPECT_EQ(Text(std::string(c.panel) + ".Price"), c.price);
        EXPECT_EQ(Text(std::string(c.panel) + ".Status"), c.status);

        // The click opens the buy dialog: nothing is hovered behind it.
        screen->OnCheckButtonClick(bed);
        ASSERT_EQ(StackIds(), std::vector<int>{TApplication::kBuyDialogId});
        // The button still counts as hovered, so it is the open dialog that keeps both panels
        // hidden and not a pointer that has moved away.
        bed->GetWidget()->isOver = true;
        screen->UpdateElapsed(0.1f);
        EXPECT_FALSE(Shown("UpgradeEnabled"));
        EXPECT_FALSE(Shown("UpgradeDisabled"));
        // Closes the dialog. The clinic and the menus are then renewed as well, so that the next
        // case starts with an empty dialog stack.
        menus->ShowDialog(ID_BACK);
        screen.reset();
        CloseClinic();
        RestartMenus();
    }

    // At the top level the badge is off and the hint says so.
    profile->SetSpecialPointCount(500);
    profile->SetInt("Common.Bed", 0);
    profile->SetInt("Clinic.Ward.Bed", 3);
    auto screen = OpenClinic();
    ASSERT_NE(screen->GetButton("Bed"), nullptr);
    // Unlike a lack of hearts, the top level does disable the button, as there is nothing left to
    // offer. The hint still appears, in the enabled panel and with an empty status.
    EXPECT_FALSE(screen->GetButton("Bed")->IsEnabled());
    Hover(screen->GetButton("Bed"), 100, 100);
    screen->UpdateElapsed(0.1f);
    EXPECT_TRUE(Shown("UpgradeEnabled"));
    EXPECT_EQ(Text("UpgradeEnabled.Price"), L"level 3, the top");
    EXPECT_EQ(Text("UpgradeEnabled.Status"), L"");
    EXPECT_TRUE(problems.empty()) << problems.front();
}

// find hits the first match, which is the picture in UpgradeEnabled; UpgradeDisabled keeps its
// own. With 100 hearts the clinic wants the enabled panel. The second update shows that the
// problem is reported once and not in each frame.
TEST_F(ClinicTest, HintPanelWithoutAnImageStaysHiddenWithOneReport) {
    std::string scene = ClinicScene();
    const std::string picture = "<Image name='Picture' Path='IMAGE_TEST_TIME_BAR' ScaleX='1.5' ScaleY='4'/>";
    scene.replace(scene.find(picture), picture.size(), "<clip name='Picture'/>");
    profile->SetSpecialPointCount(100);
    auto screen = OpenClinic(scene);
    Hover(screen->GetButton("Bed"), 100, 100);
    screen->UpdateElapsed(0.1f);
    screen->UpdateElapsed(0.1f);
    EXPECT_FALSE(Shown("UpgradeEnabled"));
    EXPECT_EQ(problems.size(), 1u);
}

// The first argument is the variant to buy, the list holds the item's other variants, which are to
// be hidden. Hearts go 100 - 30 = 70, then 70 - 50 = 20, then after 100 more 120 - 80 = 40: each
// level is paid at its full price, with nothing taken off for the level before.
TEST_F(ClinicTest, BuyingPaysShowsTheVariantAndStoresItsLevel) {
    profile->SetSpecialPointCount(100);
    auto screen = OpenClinic();
    screen->BuyVariant("Ward.Bed.Bed_1", {"Ward.Bed.Bed_2", "Ward.Bed.Bed_3"});
    EXPECT_EQ(screen->GetHeartCount(), 70);
    EXPECT_EQ(profile->GetSpecialPointCount(), 70);
    EXPECT_EQ(Text("HeartCount"), L"70");
    EXPECT_EQ(profile->GetInt("Clinic.Ward.Bed", -1), 1);
    // The row's index and the stored level are two different numbers. The bed's row has one
    // upgrade, so its index is 0 from the first purchase on, while the level in the profile goes
    // from 1 to 3.
    EXPECT_EQ(Row("Bed")->GetCurrentIndex(), 0);
    EXPECT_TRUE(Shown("Ward.Bed"));
    EXPECT_TRUE(Shown("Ward.Bed.Bed_1"));
    EXPECT_EQ(Alpha("Ward.Bed.Bed_1"), 255);
    // Level 1 bought, level 2 for 50 hearts: the bed stays listed.
    EXPECT_EQ(ListedItems(), (Names{"Bed", "Couch"}));

    // Level 2 hides level 1's variant.
    screen->BuyVariant("Ward.Bed.Bed_2", {"Ward.Bed.Bed_1", "Ward.Bed.Bed_3"});
    EXPECT_EQ(screen->GetHeartCount(), 20);
    EXPECT_FALSE(Shown("Ward.Bed.Bed_1"));
    EXPECT_TRUE(Shown("Ward.Bed.Bed_2"));
    EXPECT_EQ(profile->GetInt("Clinic.Ward.Bed", -1), 2);
    EXPECT_EQ(LogLines(), (Names{" CLINIC: ENTER", " \tCLINIC: Buy: Ward.Bed.Bed_1", " \tCLINIC: Buy: Ward.Bed.Bed_2"}));

    // At its top level a check-box item stays listed, disabled.
    screen->AddHearts(100);
    screen->BuyVariant("Ward.Bed.Bed_3", {"Ward.Bed.Bed_1", "Ward.Bed.Bed_2"});
    EXPECT_EQ(screen->GetHeartCount(), 40);
    ASSERT_NE(screen->GetButton("Bed"), nullptr);
    EXPECT_FALSE(screen->GetButton("Bed")->IsEnabled());
    EXPECT_TRUE(problems.empty()) << problems.front();
}

// A refused purchase has to leave everything as it was: the hearts, the level in the profile, the
// row's index and the pictures. 49 hearts are one short of level 2.
TEST_F(ClinicTest, NothingIsBoughtThatTheHeartsDoNotCoverOrThatNamesNoRow) {
    profile->SetSpecialPointCount(49);
    auto screen = OpenClinic();
    screen->BuyVariant("Ward.Bed.Bed_2", {"Ward.Bed.Bed_1", "Ward.Bed.Bed_3"});
    EXPECT_EQ(screen->GetHeartCount(), 49);
    EXPECT_EQ(profile->GetInt("Clinic.Ward.Bed", -1), -1);
    EXPECT_EQ(Row("Bed")->GetCurrentIndex(), -1);
    EXPECT_FALSE(Shown("Ward.Bed.Bed_2"));
    // No row belongs to the sofa, so nothing is paid and one problem is reported. The refusal for
    // want of hearts above reported none, or the count would be 2.
    screen->BuyVariant("Ward.Sofa.Sofa_1", {});
    EXPECT_EQ(screen->GetHeartCount(), 49);
    EXPECT_EQ(problems.size(), 1u);
    // Hearts equal to the price are enough.
    screen->AddHearts(1);
    // Level 2 can be bought without owning level 1. It costs its full 50, which leaves 50 - 50 =
    // 0.
    screen->BuyVariant("Ward.Bed.Bed_2", {"Ward.Bed.Bed_1", "Ward.Bed.Bed_3"});
    EXPECT_EQ(screen->GetHeartCount(), 0);
    EXPECT_EQ(profile->GetInt("Clinic.Ward.Bed", -1), 2);
}

// A change that would lead below zero is dropped as a whole and not cut to zero: 2 - 3 leaves 2.
// The same holds for a sum too large for an int, as 7 + INT_MAX leaves 7.
TEST_F(ClinicTest, HeartCountIsNeverStoredBelowZero) {
    profile->SetSpecialPointCount(2);
    auto screen = OpenClinic();
    screen->AddHearts(-3);
    EXPECT_EQ(screen->GetHeartCount(), 2);
    EXPECT_EQ(profile->GetSpecialPointCount(), 2);
    screen->SetHeartCount(-1);
    EXPECT_EQ(screen->GetHeartCount(), 2);
    EXPECT_EQ(Text("HeartCount"), L"2");
    screen->AddHearts(5);
    EXPECT_EQ(screen->GetHeartCount(), 7);
    screen->AddHearts(INT_MAX);
    EXPECT_EQ(screen->GetHeartCount(), 7);
}

// The click hides the item's button and puts the dialog on the stack; CancelPurchase brings the
// button back. Level 1 was paid for before the click, so the cancel must leave the level, the
// picture and the 70 hearts alone.
TEST_F(ClinicTest, AnItemClickOpensTheBuyDialogAndCancelChangesNoPurchase) {
    profile->SetSpecialPointCount(100);
    auto screen = OpenClinic();
    screen->BuyVariant("Ward.Bed.Bed_1", {"Ward.Bed.Bed_2", "Ward.Bed.Bed_3"});
    auto bed = screen->GetButton("Bed");
    ASSERT_TRUE(bed->IsCheckBox());
    // The test calls the click handler directly, so it toggles the check itself beforehand.
    bed->ToggleCheck();
    screen->OnCheckButtonClick(bed);
    EXPECT_EQ(screen->GetSelectedItemClip(), "Ward.Bed");
    EXPECT_EQ(screen->GetSelectedItemLevel(), 1);
    EXPECT_EQ(screen->GetSelectedButton(), "Bed");
    EXPECT_FALSE(bed->IsVisible());
    EXPECT_EQ(StackIds(), std::vector<int>{TApplication::kBuyDialogId});
    screen->CancelPurchase("Ward.Bed");
    EXPECT_EQ(Row("Bed")->GetCurrentIndex(), 0);
    EXPECT_EQ(profile->GetInt("Clinic.Ward.Bed", -1), 1);
    EXPECT_EQ(screen->GetHeartCount(), 70);
    EXPECT_TRUE(Shown("Ward.Bed.Bed_1"));
    ASSERT_NE(screen->GetButton("Bed"), nullptr);
    EXPECT_TRUE(screen->GetButton("Bed")->IsVisible());

    // A never-bought item: level -1 for the dialog, its first upgrade stands for it.
    auto couch = screen->GetButton("Couch");
    screen->OnCheckButtonClick(couch);
    EXPECT_EQ(screen->GetSelectedItemClip(), "Lounge.Couch");
    // -1 tells the dialog that no level is owned, which differs from the bed's 1 above. The click
    // does not touch the row, whose index stays -1.
    EXPECT_EQ(screen->GetSelectedItemLevel(), -1);
    EXPECT_EQ(Row("Couch")->GetCurrentIndex(), -1);
}

// Reset takes back the row's index but neither returns the 50 hearts nor erases the level in the
// profile. That kept level is why the ghost shown afterwards is Bed_2 and not Bed_1.
TEST_F(ClinicTest, ResetRefundsNothing) {
    profile->SetSpecialPointCount(100);
    // The gift's cost of -1 makes its first step owned from the start, without a purchase, and
    // Reset has to leave it so.
    auto screen = OpenClinic(ClinicScene("", "<struct name='ItemGiftCfg' GlobalUpgrades='-1,(clip=Ward.Gift)'/>"));
    screen->BuyVariant("Ward.Bed.Bed_2", {"Ward.Bed.Bed_1", "Ward.Bed.Bed_3"});
    ASSERT_EQ(screen->GetHeartCount(), 50);
    screen->OnButtonClick(screen->GetButton("ResetButton"));
    EXPECT_EQ(screen->GetSelectedButton(), "ResetButton");
    EXPECT_EQ(Row("Bed")->GetCurrentIndex(), -1);
    EXPECT_EQ(screen->GetHeartCount(), 50);
    EXPECT_EQ(profile->GetInt("Clinic.Ward.Bed", -1), 2);
    // A first step with a negative cost stays owned.
    EXPECT_EQ(Row("Gift")->GetCurrentIndex(), 0);
    // The bed is offered again, as a ghost of its stored level.
    screen->UpdateElapsed(0.1f);
    EXPECT_EQ(Alpha("Ward.Bed.Bed_2"), 80);
}

// Bought to its top level, the bed is shown as done; taken back by Reset, it
// is offered at its top level again, and its badge and hint say so.
TEST_F(ClinicTest, ResetOffersAnItemBoughtToItsTopLevelAgain) {
    app->SetString(TClinicGame::kPriceText, L"level %1 for %2");
    app->SetString(TClinicGame::kCanBuyText, L"yes");
    app->SetString(TClinicGame::kTopLevelText, L"level %1, the top");
    // The three levels cost 30 + 50 + 80 = 160, so 100 hearts remain. That covers level 3 once
    // more, which the "yes" after the reset depends on.
    profile->SetSpecialPointCount(260);
    auto screen = OpenClinic();
    screen->BuyVariant("Ward.Bed.Bed_1", {"Ward.Bed.Bed_2", "Ward.Bed.Bed_3"});
    screen->BuyVariant("Ward.Bed.Bed_2", {"Ward.Bed.Bed_1", "Ward.Bed.Bed_3"});
    screen->BuyVariant("Ward.Bed.Bed_3", {"Ward.Bed.Bed_1", "Ward.Bed.Bed_2"});
    ASSERT_EQ(screen->GetHeartCount(), 100);
    ASSERT_NE(screen->GetButton("Bed"), nullptr);
    EXPECT_FALSE(screen->GetButton("Bed")->IsEnabled());
    Hover(screen->GetButton("Bed"), 100, 100);
    screen->UpdateElapsed(0.1f);
    EXPECT_EQ(Text("UpgradeEnabled.Price"), L"level 3, the top");

    screen->OnButtonClick(screen->GetButton("ResetButton"));
    // The level stays at 3 while the row is no longer bought. An item taken back at level 2 is
    // offered level 3, but above 3 there is nothing, so level 3 itself is offered again for 80.
    EXPECT_EQ(profile->GetInt("Clinic.Ward.Bed", -1), 3);
    // Asked for anew, because the button fetched before the reset need not be the one now in the
    // list.
    auto bed = screen->GetButton("Bed");
    ASSERT_NE(bed, nullptr);
    EXPECT_TRUE(bed->IsEnabled());
    EXPECT_EQ(bed->GetWidget()->normalImage, "IMAGE_TEST_GOAL_BAR");
    Hover(bed, 100, 100);
    screen->UpdateElapsed(0.1f);
    EXPECT_TRUE(Shown("UpgradeEnabled"));
    EXPECT_EQ(Text("UpgradeEnabled.Price"), L"level 3 for 80");
    EXPECT_EQ(Text("UpgradeEnabled.Status"), L"yes");
    screen->OnCheckButtonClick(bed);
    EXPECT_EQ(StackIds(), std::vector<int>{TApplication::kBuyDialogId});
    EXPECT_EQ(screen->GetSelectedItemLevel(), 3);
    EXPECT_TRUE(problems.empty()) << problems.front();
}

// Back leads to the level screen while a game is running and to the main menu otherwise. Both
// turns share one profile, so the tutorial flag is set back to -1 at the start of each.
TEST_F(ClinicTest, BackMarksTheTutorialDoneAndLeadsOnFromTheGameState) {
    for (bool started : {true, false}) {
        SCOPED_TRACE(started);
        RestartMenus();
        app->SetGameStarted(started);
        profile->SetInt("Clinic.TutorialDone", -1);
        auto screen = OpenClinic();
        EXPECT_EQ(app->GetCurrentGameId(), started ? TApplication::kMedvaleGameId : ID_MAIN);
        screen->OnButtonClick(screen->GetButton("BackButton"));
        EXPECT_EQ(profile->GetInt("Clinic.TutorialDone", -1), 1);
        EXPECT_EQ(StackIds(), std::vector<int>{started ? TApplication::kMedvaleGameId : ID_MAIN});
        // Leaving for the main menu still makes the level screen the next game.
        app->SetCurrentGameId(ID_MAIN);
        // The id was just set to the main menu, so the level screen's id read after the clinic has
        // gone must come from the clinic's own closing.
        screen.reset();
        CloseClinic();
        EXPECT_EQ(app->GetCurrentGameId(), TApplication::kMedvaleGameId);
    }
}

// Escape has two stages: the first press ends the tutorial step and stays in the clinic, the
// second one leaves. Only leaving marks the tutorial as done, so after the first press the flag
// still reads -1.
TEST_F(ClinicTest, EscapeSkipsAShownTutorialThenLeaves) {
    profile->SetAllTutorialsFlags(false, true);
    auto screen = OpenClinic(ClinicScene(kTutorialRoot, kTutorialVariables));
    ASSERT_NE(screen->GetTutorial(), nullptr);
    ASSERT_TRUE(screen->GetTutorial()->HasCurrentStep());
    // An item click during a step keeps the check state and opens nothing.
    auto bed = screen->GetButton("Bed");
    // The check is toggled as a click would do it. During a tutorial step the handler turns it
    // back, which is why the state afterwards differs from the one noted here.
    bed->ToggleCheck();
    const bool checked = bed->IsChecked();
    screen->OnCheckButtonClick(bed);
    EXPECT_NE(bed->IsChecked(), checked);
    EXPECT_TRUE(StackIds().empty());
    // Escape does nothing while the menus do not let it close screens.
    menus->SetEscapeCloseEnabled(false);
    // 27 is the key code of Escape.
    screen->OnKeyDown(27);
    EXPECT_TRUE(screen->GetTutorial()->HasCurrentStep());
    menus->SetEscapeCloseEnabled(true);
    screen->OnKeyDown(27);
    EXPECT_FALSE(screen->GetTutorial()->HasCurrentStep());
    EXPECT_TRUE(StackIds().empty());
    EXPECT_EQ(profile->GetInt("Clinic.TutorialDone", -1), -1);
    screen->OnKeyDown(27);
    EXPECT_EQ(profile->GetInt("Clinic.TutorialDone", -1), 1);
    // No game was started in this test, so the way out leads to the main menu.
    EXPECT_EQ(StackIds(), std::vector<int>{ID_MAIN});
    screen.reset();
    CloseClinic();

    // Once done, the tutorial is skipped as the clinic loads.
    screen = OpenClinic(ClinicScene(kTutorialRoot, kTutorialVariables));
    // The tutorial object still exists when the flag is set; it just has no current step. Code
    // that asks whether a step shows therefore has to check both.
    ASSERT_NE(screen->GetTutorial(), nullptr);
    EXPECT_FALSE(screen->GetTutorial()->HasCurrentStep());
}

// The heart text and one couch picture are cut from the scene, while the shadow text and the other
// variants stay. Three frames and a change of the hearts would each run into the gaps again, yet
// each gap is reported once.
TEST_F(ClinicTest, MissingClipsAreSkippedWithOneReportEach) {
    std::string scene = ClinicScene();
    for (const std::string cut : {"<text name='HeartCount' sText='0' sFont='FONT_TEST'/>",
                                  "<Image name='Couch_1' Path='IMAGE_TEST_GOAL_BAR' visible='0'/>"})
        scene.erase(scene.find(cut), cut.size());
    auto screen = OpenClinic(scene);
    for (int frame = 0; frame < 3; ++frame) screen->UpdateElapsed(0.1f);
    screen->AddHearts(4);
    // The count itself does not depend on the text that displays it.
    EXPECT_EQ(screen->GetHeartCount(), 4);
    // The heart text is reported before the couch's picture, and the picture by its full path.
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("HeartCount"), std::string::npos);
    EXPECT_NE(problems[1].find("Lounge.Couch.Couch_1"), std::string::npos);
}

// The clinic, the profile and the store are all let go before the store is opened again over the
// same folder, so what the second clinic shows can only have come from the disk: 100 - 50 = 50
// hearts and the bed at level 2.
TEST_F(ClinicTest, WhatWasBoughtIsShownAgainAfterARestart) {
    profile->SetSpecialPointCount(100);
    auto screen = OpenClinic();
    screen->BuyVariant("Ward.Bed.Bed_2", {"Ward.Bed.Bed_1", "Ward.Bed.Bed_3"});
    screen.reset();
    CloseClinic();
    profile.reset();
    StopProfiles();

    // The program starts again over the same folder.
    RestartMenus();
    StartProfiles();
    // The store is new, so the profile has to be selected by its id before the clinic opens. The
    // fixture's profile pointer stays empty from here on.
    ASSERT_NE(profiles->SelectProfile(profileId), nullptr);
    screen = OpenClinic();
    EXPECT_EQ(screen->GetHeartCount(), 50);
    EXPECT_EQ(Row("Bed")->GetCurrentIndex(), 0);
    EXPECT_TRUE(Shown("Ward.Bed"));
    EXPECT_TRUE(Shown("Ward.Bed.Bed_2"));
    EXPECT_FALSE(Shown("Ward.Bed.Bed_1"));
    // One frame later the variant must still be there, as the update also decides which ghosts are
    // shown.
    screen->UpdateElapsed(0.1f);
    EXPECT_TRUE(Shown("Ward.Bed.Bed_2"));
}

// ------------------------------------------------------------ buy dialog

class BuyDialogTest : public ClinicTest {
protected:
    // The clinic with the lamp, that item clicked, and the dialog it opened
    // attached.
    std::shared_ptr<TMenuBuyDialog> OpenDialogFor(const std::string& item) {
        // Opens a clinic with the lamp unless the test has already opened one, so a test that
        // needs a purchase or another heart count first can do that beforehand.
        if (!clinic) OpenClinic(ClinicScene(kLampRoot, kLampVariables));
        clinic->OnCheckButtonClick(clinic->GetButton(item));
        // The click has put the dialog on the menu stack but not on the widget list. The result is
        // null when the click opened no buy dialog. As with the clinic, screens keeps the object
        // alive and adding the widget loads it.
        auto dialog = menus->GetTopMenuAs<TMenuBuyDialog>();
        if (!dialog) return nullptr;
        screens.push_back(dialog);
        widgets->AddWidget(dialog.get());
        return dialog;
    }
    bool DialogShown(const std::shared_ptr<TMenuBuyDialog>& dialog, const std::string& path) {
        // Looks in the dialog's scene. Paths such as "Ward.Bed" exist in the clinic's scene too,
        // so Shown and DialogShown can give different answers for the same path.
        Lark::ClipPtr clip = dialog->GetScene()->GetRoot()->FindChild(path);
        return clip && clip->IsVisible();
    }
    std::wstring DialogText(const std::shared_ptr<TMenuBuyDialog>& dialog, const std::string& path) {
        auto text = Lark::ClipContentAs<Lark::TRenderableString2>(dialog->GetScene()->GetRoot()->FindChild(path));
        return text ? text->GetWideText() : L"?";
    }
};

// 45 hearts lie between the prices of levels 1 and 2. An owned level has its button hidden and its
// sold mark shown; a level too dear at 45 < 50 keeps its button, but disabled.
TEST_F(BuyDialogTest, OwnedLevelOneWithFortyFiveHearts) {
    profile->SetSpecialPointCount(100);
    OpenClinic(ClinicScene(kLampRoot, kLampVariables));
    clinic->BuyVariant("Ward.Bed.Bed_1", {});
    ASSERT_EQ(clinic->GetHeartCount(), 70);
    // Sets the count directly, since 100 - 30 leaves 70 and that would pay for level 2.
    clinic->SetHeartCount(45);
    auto dialog = OpenDialogFor("Bed");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetItemClip(), "Ward.Bed");
    EXPECT_TRUE(DialogShown(dialog, "Ward.Bed"));
    EXPECT_EQ(DialogText(dialog, "HeartCount"), L"45");
    EXPECT_EQ(DialogText(dialog, "Panel.UpgradeButtons.Cost1"), L"30");
    EXPECT_EQ(DialogText(dialog, "Panel.UpgradeButtons.Cost2"), L"50");
    EXPECT_EQ(DialogText(dialog, "Panel.UpgradeButtons.Cost3"), L"80");
    EXPECT_FALSE(dialog->GetButton("Upgrade1Button")->IsVisible());
    EXPECT_TRUE(DialogShown(dialog, "Sold1"));
    EXPECT_TRUE(dialog->GetButton("Upgrade2Button")->IsVisible());
    EXPECT_FALSE(dialog->GetButton("Upgrade2Button")->IsEnabled());
    EXPECT_FALSE(DialogShown(dialog, "Sold2"));
    EXPECT_FALSE(dialog->GetButton("Upgrade3Button")->IsEnabled());
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_F(BuyDialogTest, NeverBoughtWithHeartsEqualToTheLevelOnePrice) {
    profile->SetSpecialPointCount(30);
    auto dialog = OpenDialogFor("Bed");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->GetButton("Upgrade1Button")->IsVisible());
    EXPECT_TRUE(dialog->GetButton("Upgrade1Button")->IsEnabled());
    EXPECT_FALSE(DialogShown(dialog, "Sold1"));
    // 30 hearts pay for level 1 but not for level 2 at 50.
    EXPECT_FALSE(dialog->GetButton("Upgrade2Button")->IsEnabled());
    // The purchase: the sound, the clinic pays and shows the variant.
    dialog->OnButtonClick(dialog->GetButton("Upgrade1Button"));
    EXPECT_EQ(noting->sounds, (Names{"SOUND_M_BUY_UPGRADE"}));
    EXPECT_EQ(clinic->GetHeartCount(), 0);
    EXPECT_EQ(profile->GetInt("Clinic.Ward.Bed", -1), 1);
    EXPECT_TRUE(Shown("Ward.Bed.Bed_1"));
    // Another button: the sound, nothing bought.
    auto other = std::make_shared<TButton>();
    // The dialog goes by the button's name to find out which level is bought. A name that stands
    // for no level still plays the sound, but the level stays at 1.
    other->name = "OtherButton";
    dialog->OnButtonClick(other);
    EXPECT_EQ(noting->sounds.size(), 2u);
    EXPECT_EQ(profile->GetInt("Clinic.Ward.Bed", -1), 1);
}

// The number of children in the item's picture decides how many levels are offered: three give
// three levels as for the bed, two give one and four give two. With 500 hearts no price is out of
// reach, so a disabled button is due to the picture alone.
TEST_F(BuyDialogTest, PicturesWithTwoAndFourChildrenOfferFewerLevels) {
    profile->SetSpecialPointCount(500);
    auto two = OpenDialogFor("Couch");
    ASSERT_NE(two, nullptr);
    EXPECT_TRUE(two->GetButton("Upgrade1Button")->IsEnabled());
    for (const char* name : {"Upgrade2Button", "Upgrade3Button"}) {
        EXPECT_FALSE(two->GetButton(name)->IsEnabled()) << name;
        // A level that is not offered disappears together with its cost, unlike one that is merely
        // too dear, whose button stays in view.
        EXPECT_FALSE(two->GetButton(name)->IsVisible()) << name;
    }
    for (const char* clip : {"Panel.UpgradeButtons.Cost2", "Panel.UpgradeButtons.Cost3", "Sold2"})
        EXPECT_FALSE(DialogShown(two, clip)) << clip;
    EXPECT_TRUE(DialogShown(two, "Panel.UpgradeButtons.Cost1"));
    menus->ShowDialog(ID_BACK);
    // The couch's dialog was closed without a purchase, so the clinic is told to cancel before the
    // next item is clicked.
    clinic->CancelPurchase("Lounge.Couch");

    auto four = OpenDialogFor("Lamp");
    ASSERT_NE(four, nullptr);
    EXPECT_TRUE(four->GetButton("Upgrade1Button")->IsEnabled());
    EXPECT_TRUE(four->GetButton("Upgrade2Button")->IsEnabled());
    EXPECT_FALSE(four->GetButton("Upgrade3Button")->IsEnabled());
    EXPECT_FALSE(four->GetButton("Upgrade3Button")->IsVisible());
    EXPECT_FALSE(DialogShown(four, "Panel.UpgradeButtons.Cost3"));
    EXPECT_TRUE(DialogShown(four, "Panel.UpgradeButtons.Cost2"));
}

// Escape has to do both things: tell the clinic, which shows the bed's button again, and take the
// dialog off the stack. While the menus forbid closing by Escape, the key does neither.
TEST_F(BuyDialogTest, EscapeCancelsThroughTheClinicAndCloses) {
    profile->SetSpecialPointCount(100);
    auto dialog = OpenDialogFor("Bed");
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(clinic->GetButton("Bed")->IsVisible());
    menus->SetEscapeCloseEnabled(false);
    dialog->OnKeyDown(27);
    EXPECT_EQ(StackIds(), std::vector<int>{TApplication::kBuyDialogId});
    menus->SetEscapeCloseEnabled(true);
    dialog->OnKeyDown(27);
    EXPECT_TRUE(StackIds().empty());
    EXPECT_TRUE(clinic->GetButton("Bed")->IsVisible());
    EXPECT_EQ(clinic->GetHeartCount(), 100);
    EXPECT_EQ(Row("Bed")->GetCurrentIndex(), -1);
    // Cancelling makes no sound; the purchase sound belongs to the dialog's buttons.
    EXPECT_TRUE(noting->sounds.empty());
}

// With no current game there is no clinic to ask for an item, so no picture is switched on and the
// buttons keep the state from the layout. A click on a level button then buys nothing and plays no
// sound either.
TEST_F(BuyDialogTest, OverAnotherGameModeTheLayoutStaysAsLoaded) {
    app->SetCurrentGame(nullptr);
    // Created directly, because without a clinic there is no item click that would open it.
    auto dialog = std::dynamic_pointer_cast<TMenuBuyDialog>(
        CreateMenuBuyDialog(app, "properties/menu/MenuBuyDialog.xml"));
    screens.push_back(dialog);
    widgets->AddWidget(dialog.get());
    ASSERT_TRUE(dialog->IsLoaded());
    EXPECT_EQ(dialog->GetItemClip(), "");
    EXPECT_FALSE(DialogShown(dialog, "Ward.Bed"));
    EXPECT_TRUE(dialog->GetButton("Upgrade1Button")->IsVisible());
    dialog->OnButtonClick(dialog->GetButton("Upgrade1Button"));
    EXPECT_TRUE(noting->sounds.empty());
}

}  // namespace
