// Upgrade rows: the list grammar, the bought index and its readers,
// availability in a level scene (dependencies, clips, stage groups) and the
// clips the bought step shows.

#include <gtest/gtest.h>
#include <physfs.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "datafiles/TestFiles.h"
#include "framework/data/DataProblems.h"
#include "framework/data/FileSystem.h"
#include "framework/scene/Scene.h"
#include "framework/scene/SceneVar.h"
#include "game/app/Config.h"
#include "game/app/UpgradeConfig.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"

namespace {

// The name is inserted as the first field, so a row holds one field more than the keys passed in;
// RowKeysAndWhichListIsRead counts on that extra field.
std::shared_ptr<Lark::sVar> Row(const std::string& name, const ParameterList& keys = {})
{
    auto row = std::make_shared<Lark::sVar>();
    row->fields = std::make_shared<ParameterList>(keys);
    row->fields->insert(row->fields->begin(), {"name", name});
    return row;
}

// The extra keys come by value, so adding the list never changes the caller's keys. A failed read
// is only noted and the row is still returned, which makes this helper fit for texts that must be
// accepted; tests of refused rows call TUpgradeConfig::Read themselves.
std::shared_ptr<TUpgradeConfig> Read(const std::string& upgrades, ParameterList more = {})
{
    more.push_back({"Upgrades", upgrades});
    auto row = std::make_shared<TUpgradeConfig>();
    EXPECT_TRUE(row->Read(Row("RoomCfg", more))) << upgrades;
    return row;
}

// The defaults describe a step with no group and no texts. A group of -1 has every bit set, so a
// case that says nothing about groups expects a step that fits all of them.
struct Step {
    int cost;
    std::vector<float> values;
    std::vector<std::string> clips;
    int group = -1;
    std::string title = {};
    std::string hint = {};
    std::string icon = {};
};

// The step count is asserted first because the loop indexes the row by the expected list. A failed
// ASSERT leaves only this helper, so a caller running through a table goes on with its next text.
void ExpectSteps(const TUpgradeConfig& row, const std::vector<Step>& expected, const std::string& text)
{
    ASSERT_EQ(row.upgrades.size(), expected.size()) << text;
    for (size_t i = 0; i < expected.size(); ++i) {
        const TUpgrade& step = *row.upgrades[i];
        EXPECT_EQ(step.cost, expected[i].cost) << text << " step " << i;
        // Both sets must exist even for a step without values or clips, where they are empty
        // rather than null; the lines below dereference them.
        ASSERT_TRUE(step.GetValueSet() && step.GetClipSet());
        EXPECT_EQ(step.GetValueSet()->values, expected[i].values) << text << " step " << i;
        EXPECT_EQ(step.GetClipSet()->paths, expected[i].clips) << text << " step " << i;
        EXPECT_EQ(step.groupMask, expected[i].group) << text << " step " << i;
        EXPECT_EQ(step.title, expected[i].title) << text << " step " << i;
        EXPECT_EQ(step.hint, expected[i].hint) << text << " step " << i;
        EXPECT_EQ(step.icon, expected[i].icon) << text << " step " << i;
    }
}

}  // namespace

TEST(UpgradeConfigTest, ListGrammar)
{
    // A list alternates a cost and a bracket of key=value pieces, separated by commas. In the
    // first text, 100 with value=1.5 becomes a step with one value and no clips, and 250 with
    // value=2,clip=Posters.A becomes a second step with one of each.
    const struct {
        const char* text;
        std::vector<Step> steps;
    } cases[] = {
        {"100,(value=1.5),250,(value=2,clip=Posters.A)", {{100, {1.5f}, {}}, {250, {2.0f}, {"Posters.A"}}}},
        // A cost that does not convert costs its item only.
        {"x,(value=1),300,(value=3)", {{300, {3.0f}, {}}}},
        {"0x10,(value=1),1e2,(value=1), 7 ,(value=1),+8,(value=1)", {{8, {1.0f}, {}}}},
        // Blanks and line breaks around items go; anything after the last ")"
        // is ignored.
        {" \n 100,(value=1) ,\t 200 ,( clip = A , clip=B.C,value=2, value=-3.5 ) ,300,(value=4", {
             {100, {1.0f}, {}},
         }},
        {"\r\n-1,(value=1)\n,\n20,(clip=A, clip=B.C,value=2, value=-3.5 ) tail", {
             {-1, {1.0f}, {}},
             {20, {2.0f, -3.5f}, {"A", "B.C"}},
         }},
        // Groups read from the right; a text that is not a bit string leaves
        // every group.
        {"5,(group=110),6,(group=1-1),7,(group=12),8,(group=0)", {
             {5, {}, {}, 6}, {6, {}, {}, 3}, {7, {}, {}, -1}, {8, {}, {}, 0},
         }},
        // Texts: the last one wins; pieces without "=" and unknown keys are
        // ignored, keys are case-sensitive.
        {"10,(title=A,hint=H,icon=I,title=B,Value=3,plain,other=1)", {{10, {}, {}, -1, "B", "H", "I"}}},
        // Without "(" the inner text starts at the item's start.
        {"10,value=2)", {{10, {2.0f}, {}}}},
        {"10,()", {{10, {}, {}}}},
        {"no list at all", {}},
    };
    // Some results need tracing. Of 0x10, 1e2, " 7 " and +8 only +8 converts, because a blank
    // between the number and its comma spoils the cost while blanks before it are dropped. Group
    // 110 is read as binary and gives 6; in 1-1 the dash takes no bit position, so the result is 3
    // and not 5; 12 is no bit string and leaves -1. An unclosed bracket yields no step.
    for (const auto& c : cases) ExpectSteps(*Read(c.text), c.steps, c.text);
}

// When a row carries both lists, GlobalUpgrades wins and the Upgrades list is ignored entirely
// rather than merged: two steps are expected, not three.
TEST(UpgradeConfigTest, RowKeysAndWhichListIsRead)
{
    const ParameterList keys = {{"Dependency", "Nurse"}, {"Icon", "ICON"}, {"Title", "T"}, {"Hint", "H"}};
    auto both = std::make_shared<TUpgradeConfig>();
    ParameterList bothKeys = keys;
    bothKeys.push_back({"Upgrades", "1,(value=1)"});
    bothKeys.push_back({"GlobalUpgrades", "2,(value=2),3,(value=3)"});
    ASSERT_TRUE(both->Read(Row("CharacterNurseCfg", bothKeys)));
    // The stored name loses its Cfg ending. That ending is also required, as the unnamed row at
    // the end of this test shows.
    EXPECT_EQ(both->name, "CharacterNurse");
    EXPECT_TRUE(both->global);
    ExpectSteps(*both, {{2, {2.0f}, {}}, {3, {3.0f}, {}}}, "GlobalUpgrades");
    EXPECT_EQ(both->dependency, "Nurse");
    EXPECT_EQ(both->icon, "ICON");
    EXPECT_EQ(both->title, "T");
    EXPECT_EQ(both->hint, "H");
    // The source variable stays attached with its whole field list, including the list that was
    // not used; the one extra field is the name.
    EXPECT_EQ(both->sourceVariable->fields->size(), bothKeys.size() + 1);

    auto level = Read("1,(value=1)");
    EXPECT_FALSE(level->global);

    // Without a list the row keys are not read.
    auto none = std::make_shared<TUpgradeConfig>();
    // A row without a list still reads successfully, so a true result does not promise any steps.
    ASSERT_TRUE(none->Read(Row("ItemCartCfg", keys)));
    EXPECT_TRUE(none->upgrades.empty());
    EXPECT_FALSE(none->HasUpgrades());
    EXPECT_TRUE(none->dependency.empty());
    EXPECT_TRUE(none->title.empty());

    auto unnamed = std::make_shared<TUpgradeConfig>();
    // The list itself is valid here; the read fails because the name ItemCart does not end in Cfg.
    EXPECT_FALSE(unnamed->Read(Row("ItemCart", {{"Upgrades", "1,(value=1)"}})));
}

// A bad value is treated more harshly than a bad cost: the value makes the whole read fail, while
// the cost drops just its own step and the row stays usable. Either way one message is reported.
TEST(UpgradeConfigTest, AValueThatIsNoNumberDropsTheRowWithAWarning)
{
    std::vector<std::string> problems;
    const Lark::DataProblemHook old = Lark::SetDataProblemHook([&](const std::string& m) { problems.push_back(m); });
    // The whole text has to convert, so a valid beginning as in 1.5.2 or 1.5x does not help.
    // Hexadecimal, nan and inf are refused as well, although the C library's strtod would take
    // them.
    for (const char* value : {"abc", "1.5.2", "0x2", "1.5x", "", "nan", "inf"}) {
        problems.clear();
        auto row = std::make_shared<TUpgradeConfig>();
        EXPECT_FALSE(row->Read(Row("Elevator01Cfg", {{"Upgrades", std::string("10,(value=") + value + ")"}})))
            << value;
        // The cost 10 is fine, yet no half-read step may stay behind in a refused row.
        EXPECT_TRUE(row->upgrades.empty());
        EXPECT_EQ(problems.size(), 1u) << value;
    }
    // A step left out for its cost is reported too.
    problems.clear();
    Read("x,(value=1),2,(value=2)");
    EXPECT_EQ(problems.size(), 1u);
    // The hook captures the local problems vector by reference, so the previous hook has to be
    // back in place before this function ends.
    Lark::SetDataProblemHook(old);
}

// The index runs from -1, meaning nothing is bought, up to the last step. The next step is the one
// after the current, or -1 when there is none, and costs follow the same convention.
TEST(UpgradeConfigTest, BoughtIndexClampResetAndNext)
{
    auto row = Read("100,(value=1.5),250,(clip=A)");
    // Nothing bought.
    EXPECT_EQ(row->GetCurrentIndex(), -1);
    EXPECT_EQ(row->GetNextIndex(), 0);
    EXPECT_EQ(row->GetCurrentUpgradeCost(), -1);
    EXPECT_EQ(row->GetNextUpgradeCost(), 100);
    // With nothing bought the factor is the neutral 1, the same result a bought step without a
    // value gives further down.
    EXPECT_FLOAT_EQ(row->GetUpgradeFactor(), 1.0f);
    EXPECT_EQ(row->GetCurrentUpgrade(), nullptr);

    // SetCurrentIndex returns the index that was really stored, which lets a caller notice a
    // refused one.
    EXPECT_EQ(row->SetCurrentIndex(0), 0);
    EXPECT_FLOAT_EQ(row->GetUpgradeFactor(), 1.5f);
    // The step comes back as the same shared object the list holds, not as a copy, so the pointers
    // can be compared.
    EXPECT_EQ(row->GetNextUpgrade(), row->upgrades[1]);
    EXPECT_EQ(row->SetCurrentIndex(1), 1);
    // The second step has no value.
    EXPECT_FLOAT_EQ(row->GetUpgradeFactor(), 1.0f);
    EXPECT_EQ(row->GetCurrentUpgradeCost(), 250);
    // Step 1 is the last of the two, so both the next index and the next cost report -1.
    EXPECT_EQ(row->GetNextIndex(), -1);
    EXPECT_EQ(row->GetNextUpgradeCost(), -1);

    // An index outside the list is not pulled to the nearest step: 5 in a list of two becomes -1,
    // not 1.
    EXPECT_EQ(row->SetCurrentIndex(5), -1);
    EXPECT_EQ(row->boughtIndex, -1);
    EXPECT_EQ(row->SetCurrentIndex(-3), -1);
    // A stored index beyond the list (a profile written for a longer list)
    // is kept but reads as nothing bought and nothing next.
    row->boughtIndex = 7;
    // Writing the field directly goes round the range check of SetCurrentIndex, so the readers
    // have to check again: 7 against two steps gives -1 from both of them.
    EXPECT_EQ(row->GetCurrentIndex(), -1);
    EXPECT_EQ(row->GetNextIndex(), -1);
    EXPECT_FLOAT_EQ(row->GetUpgradeFactor(), 1.0f);

    EXPECT_EQ(row->ResetCurrentIndex(), -1);
    // A first step with the cost -1 counts as owned from the start. Resetting therefore lands on
    // index 0, the factor is 2 at once, and the next cost is the 50 of the second step. The row
    // above has no such step and resets to -1.
    auto owned = Read("-1,(value=2),50,(value=3)");
    EXPECT_EQ(owned->ResetCurrentIndex(), 0);
    EXPECT_FLOAT_EQ(owned->GetUpgradeFactor(), 2.0f);
    EXPECT_EQ(owned->GetNextUpgradeCost(), 50);

    auto empty = Read("");
    // Without steps no index is valid, so even 0 is clamped to -1.
    EXPECT_EQ(empty->ClampIndex(0), -1);
    EXPECT_EQ(empty->ResetCurrentIndex(), -1);
    EXPECT_EQ(empty->GetNextIndex(), -1);
}

namespace {

// Each test gets a temporary directory mounted as the game's data and a small scene loaded from
// it. The table plays the part of the configuration's rows: Available looks dependencies up there
// by name, so a test changes the outcome by changing the table between two calls.
class UpgradeSceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = lark_test::MakeTempDir("upgrades");
        // PhysFS keeps one state for the whole process, so a file system left open by an earlier
        // test is closed before this one starts its own.
        if (PHYSFS_isInit()) Lark::DeinitFileSystem();
        ASSERT_TRUE(Lark::InitFileSystem("tests_game"));
        // The directory is mounted while still empty; files written into it later, such as
        // shop.xml in the last test, are found all the same.
        ASSERT_EQ(Lark::MountArchive(dir.c_str(), nullptr, false), 1);
        lark_test::WriteBytes(dir / "level.xml", R"(<scene><root>
            <clip name="Posters"><FilledRect name="A" width="4" height="4"/><FilledRect name="B" width="4" height="4"/></clip>
            <Frame name="Plant" width="8" height="8"/>
          </root></scene>)");
        scene = Lark::Scene::Create();
        ASSERT_TRUE(scene->LoadFromFile("level.xml")) << scene->GetLastError();
    }
    // The file system is closed before its directory is deleted. Passing an error code to
    // remove_all keeps a failed deletion from throwing.
    void TearDown() override
    {
        Lark::DeinitFileSystem();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // The default mask has every bit set, so tests that do not care about stages pass with each
    // step whose group is not 0. An unknown dependency name gives a null row.
    bool Available(const TUpgradeConfig& row, int mask = -1)
    {
        return row.IsAvailableIn(scene->GetRoot(), mask, [this](const std::string& key) {
            const auto found = table.find(key);
            return found == table.end() ? nullptr : found->second;
        });
    }
    // The result of FindChild is used without a check, so the path must name a clip that exists in
    // level.xml.
    bool Shown(const char* path) { return scene->GetRoot()->FindChild(path)->IsVisible(); }

    std::filesystem::path dir;
    std::shared_ptr<Lark::Scene> scene;
    std::map<std::string, std::shared_ptr<TUpgradeConfig>> table;
};

}  // namespace

// Availability looks at the whole list, not at the bought step: each step must find all its clips
// and share a bit with the mask. One failing step makes the row unavailable.
TEST_F(UpgradeSceneTest, AvailabilityNeedsEveryClipAndAStageGroup)
{
    EXPECT_TRUE(Available(*Read("1,(clip=Posters.A),2,(clip=Posters.B,clip=Plant)")));
    // The first step is complete, but Posters.C is not in the scene, which is enough to refuse the
    // row.
    EXPECT_FALSE(Available(*Read("1,(clip=Posters.A),2,(clip=Posters.C)")));
    EXPECT_TRUE(Available(*Read("")));

    // Stage groups: 1 << stage while a stage is played, 1024 in endless mode.
    auto never = Read("1,(value=1),2,(group=0)");
    auto middle = Read("1,(group=110)");
    // The masks are 1, 2 and 4. The group 110 is 6, so 6 & 1 is 0 at stage 0 while 6 & 2 and 6 & 4
    // match. The other row fails at each stage because its second step has group 0, even though
    // its first step fits everywhere.
    for (int stage = 0; stage < 3; ++stage) {
        EXPECT_FALSE(Available(*never, 1 << stage));
        EXPECT_EQ(Available(*middle, 1 << stage), stage != 0) << stage;
    }
    // 1024 is bit 10, which 6 does not contain, so a step limited to stages 1 and 2 is missing in
    // endless mode.
    EXPECT_FALSE(Available(*middle, 1024));
}

TEST_F(UpgradeSceneTest, DependenciesMustBeAvailableAndBought)
{
    auto dependent = Read("1,(value=1)", {{"Dependency", "Nurse"}});
    EXPECT_FALSE(Available(*dependent));  // no such row

    table["Nurse"] = Read("5,(value=2)");
    EXPECT_FALSE(Available(*dependent));  // not bought
    // Index 0 is the first step, so buying a single step already satisfies the dependency.
    table["Nurse"]->SetCurrentIndex(0);
    EXPECT_TRUE(Available(*dependent));
    // Only the sign of the stored index counts.
    table["Nurse"]->boughtIndex = 9;
    // The list has one step, so GetCurrentIndex would turn the 9 into -1, yet the dependency still
    // counts as bought.
    EXPECT_TRUE(Available(*dependent));

    // A bought dependency that is itself unavailable.
    table["Nurse"] = Read("5,(clip=Missing)");
    table["Nurse"]->boughtIndex = 0;
    // The check goes down the chain: the dependency must pass the same availability test, and here
    // its clip is not in the scene.
    EXPECT_FALSE(Available(*dependent));

    // Cycles end in "unavailable" instead of recursing forever.
    table["A"] = Read("1,(value=1)", {{"Dependency", "B"}});
    table["B"] = Read("1,(value=1)", {{"Dependency", "A"}});
    // Both rows are marked as bought so that the cycle alone can make the answer false; otherwise
    // the check for an unbought dependency would answer first and hide it.
    table["A"]->boughtIndex = table["B"]->boughtIndex = 0;
    EXPECT_FALSE(Available(*table["A"]));
    table["Self"] = Read("1,(value=1)", {{"Dependency", "Self"}});
    table["Self"]->boughtIndex = 0;
    EXPECT_FALSE(Available(*table["Self"]));
}

TEST_F(UpgradeSceneTest, ClipSetsShowAndHideWhatTheyFind)
{
    // Nowhere names no clip in the scene; Show must pass over it and still handle Posters.A in the
    // same set.
    auto row = Read("1,(clip=Posters.A,clip=Nowhere),2,(clip=Posters.A,clip=Posters.B)");
    const Lark::ClipPtr root = scene->GetRoot();
    row->upgrades[0]->GetClipSet()->Show(root, false);
    row->upgrades[1]->GetClipSet()->Show(root, false);
    EXPECT_FALSE(Shown("Posters.A"));
    EXPECT_FALSE(Shown("Posters.B"));
    row->upgrades[1]->GetClipSet()->Show(root, true);
    EXPECT_TRUE(Shown("Posters.A"));
    EXPECT_TRUE(Shown("Posters.B"));
    // Plant belongs to neither set and keeps its state through all the calls above.
    EXPECT_TRUE(Shown("Plant"));
    // Without a root the call does nothing, so the hidden state asked for here must not reach
    // Posters.A.
    row->upgrades[1]->GetClipSet()->Show(nullptr, false);
    EXPECT_TRUE(Shown("Posters.A"));
}

namespace {

// A running mode over a game screen that holds the level scene, with the
// configuration read from that scene.
class UpgradeLevel : public IGame {
public:
    std::shared_ptr<TGameBase> GetScreen() override { return screen; }
    std::shared_ptr<TMedvaleConfig> GetConfig() override { return config; }

    std::shared_ptr<TGameBase> screen;
    std::shared_ptr<TMedvaleConfig> config;
};

// The order matters: the screen is initialised and loaded before its scene is filled from the
// file, and ReadRows comes last because the rows are taken from the variables that file defines.
std::shared_ptr<UpgradeLevel> OpenLevel(const std::string& path)
{
    auto level = std::make_shared<UpgradeLevel>();
    level->screen = std::make_shared<TGameBase>();
    level->screen->Init(level->screen, nullptr, std::string());
    level->screen->Load();
    EXPECT_TRUE(level->screen->GetScene()->LoadFromFile(path)) << level->screen->GetScene()->GetLastError();
    level->config = std::make_shared<TMedvaleConfig>();
    level->config->ReadRows(level->screen->GetScene()->GetVariableMap());
    return level;
}

}  // namespace

TEST_F(UpgradeSceneTest, TheLevelShowsOnlyTheBoughtStepsClips)
{
    // The raw string needs its own delimiter, since the Upgrades attributes contain a closing
    // bracket followed by a quote, which would end a plain R"( text early.
    lark_test::WriteBytes(dir / "shop.xml", R"xml(<scene><root>
        <clip name="Posters"><FilledRect name="A" width="4" height="4"/><FilledRect name="B" width="4" height="4"/></clip>
        <Frame name="Plant" width="8" height="8"/>
      </root><variables>
        <struct name="ItemPostersCfg" Upgrades="10,(clip=Posters.A),20,(clip=Posters.A,clip=Posters.B,value=2)"/>
        <struct name="ItemLampCfg" Upgrades="5,(value=1.5,group=10)" Dependency="Posters"/>
      </variables></scene>)xml");
    auto level = OpenLevel("shop.xml");
    // Items are looked up by the bare name: Posters finds the row ItemPostersCfg. The lamp's
    // Dependency uses the same short form.
    auto posters = level->config->FindItemConfig("Posters");
    auto lamp = level->config->FindItemConfig("Lamp");
    ASSERT_TRUE(posters && lamp);
    const Lark::ClipPtr root = level->screen->GetScene()->GetRoot();
    auto shown = [&](const char* path) { return root->FindChild(path)->IsVisible(); };

    posters->ApplyUpgrades(level);
    // With nothing bought, the clips of all steps are hidden.
    EXPECT_FALSE(shown("Posters.A"));
    EXPECT_FALSE(shown("Posters.B"));
    posters->SetCurrentIndex(1);
    posters->ApplyUpgrades(level);
    EXPECT_TRUE(shown("Posters.A"));
    EXPECT_TRUE(shown("Posters.B"));
    posters->SetCurrentIndex(0);
    posters->ApplyUpgrades(level);
    // Posters.A is in both steps' sets. The bought step has to be shown after the others are
    // hidden, or hiding step 1 would take this clip away again.
    EXPECT_TRUE(shown("Posters.A"));
    EXPECT_FALSE(shown("Posters.B"));
    EXPECT_TRUE(shown("Plant"));
    // Without a level nothing changes.
    posters->SetCurrentIndex(-1);
    posters->ApplyUpgrades(nullptr);
    EXPECT_TRUE(shown("Posters.A"));

    // The lamp needs the posters bought and stage 1 (or any stage while the
    // scene shows every group).
    EXPECT_TRUE(posters->IsAvailable(level));
    // The posters are still at -1 from the check without a level, so the lamp's dependency is not
    // met.
    EXPECT_FALSE(lamp->IsAvailable(level));
    posters->SetCurrentIndex(0);
    EXPECT_TRUE(lamp->IsAvailable(level));
    // The lamp's group 10 is mask 2. Mask 1 shares no bit with it and mask 2 does, so the answer
    // follows the scene's current group mask without reading the rows again.
    level->screen->GetScene()->SetGroupMask(1 << 0);
    EXPECT_FALSE(lamp->IsAvailable(level));
    level->screen->GetScene()->SetGroupMask(1 << 1);
    EXPECT_TRUE(lamp->IsAvailable(level));
    EXPECT_FALSE(lamp->IsAvailable(nullptr));
    // The dependency is resolved through the level's configuration; without one the answer is
    // false, as it is without a level.
    level->config.reset();
    EXPECT_FALSE(lamp->IsAvailable(level));
}
