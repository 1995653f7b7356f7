// The level configuration read from level scenes: the rows of each kind with
// their keys, defaults and the rows that are left out (with a data-problem
// report), and which table each variable lands in under which key.

#include <gtest/gtest.h>
#include <physfs.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/ProfileStore.h"
#include "datafiles/TestFiles.h"
#include "framework/data/DataProblems.h"
#include "framework/data/FileSystem.h"
#include "framework/data/PlayerProfile.h"
#include "framework/data/ProfileManager.h"
#include "framework/scene/Scene.h"
#include "game/app/Config.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"
#include "platform/Platform.h"

namespace {

// Each test gets a temporary folder mounted as the game's file system, and the data problems
// reported meanwhile are collected in problems. LoadScene turns text into a scene, Read turns that
// scene into a configuration, and ReadOne picks a single row out of it, so most tests need just
// the attributes they are about.
class ConfigTest : public ::testing::Test {
protected:
    // The order counts: the folder has to exist before it is mounted, and the file system has to
    // be running before anything can be mounted in it. The problem hook goes in last and keeps the
    // previous one in oldHook for TearDown.
    void SetUp() override
    {
        dir = lark_test::MakeTempDir("config");
        // PhysFS is one global state for the whole process, so an instance that is still running
        // is shut down first and this test starts with its own mounts.
        if (PHYSFS_isInit()) Lark::DeinitFileSystem();
        ASSERT_TRUE(Lark::InitFileSystem("tests_game"));
        ASSERT_EQ(Lark::MountArchive(dir.c_str(), nullptr, false), 1);
        // The lambda captures this, so it may stay installed no longer than the fixture lives.
        oldHook = Lark::SetDataProblemHook([this](const std::string& m) { problems.push_back(m); });
    }
    void TearDown() override
    {
        // The hook is put back first because the installed one writes into this fixture's
        // problems. The file system is shut down before the folder is deleted, so the folder is no
        // longer mounted when it goes.
        Lark::SetDataProblemHook(oldHook);
        Lark::DeinitFileSystem();
        std::error_code ec;
        // The error code overload is used so that a folder that cannot be removed does not throw
        // out of the teardown.
        std::filesystem::remove_all(dir, ec);
    }

    // A level scene whose variables section holds the text.
    std::shared_ptr<Lark::Scene> LoadScene(const std::string& variables)
    {
        // Each call overwrites the same level.xml, so one scene text exists at a time. The
        // variables are pasted in as raw XML: callers must pass well-formed elements, and
        // attribute values in single quotes must not contain one.
        lark_test::WriteBytes(dir / "level.xml", "<scene><root><clip name='Room01'/></root><variables>" + variables +
                                                     "</variables></scene>");
        auto scene = Lark::Scene::Create();
        // EXPECT_TRUE rather than ASSERT_TRUE, because the fatal assertions of GoogleTest return
        // without a value and so do not compile in a function that returns a scene.
        EXPECT_TRUE(scene->LoadFromFile("level.xml")) << scene->GetLastError();
        return scene;
    }
    // The rows of a level scene whose variables section holds the text.
    std::shared_ptr<TMedvaleConfig> Read(const std::string& variables)
    {
        // Clearing here makes problems describe the latest read alone. A test that reads twice and
        // then counts the reports sees those of the second read.
        problems.clear();
        auto config = std::make_shared<TMedvaleConfig>();
        // The scene is a temporary that lives to the end of this full expression, so its variable
        // map stays valid while ReadRows works through it.
        config->ReadRows(LoadScene(variables)->GetVariableMap());
        return config;
    }
    // The one row of a one-variable scene, of the class expected, found
    // among all rows under its key; empty (and a report made) when it was
    // left out.
    template <class Row>
    std::shared_ptr<Row> ReadOne(const std::string& attributes, const std::string& name, std::string key = "")
    {
        // The variable is the name plus the suffix Cfg, so Room07 is written as Room07Cfg. The
        // attributes are inserted as they stand.
        const auto config = Read("<struct name='" + name + "Cfg' " + attributes + "/>");
        // Most rows are found under the variable's name without the suffix. Stage rows need the
        // key argument, as Level00 is found under Level_00. The cast gives null for a missing row
        // and also for a row of another class.
        auto row = std::dynamic_pointer_cast<Row>(config->FindConfig(key.empty() ? name : key));
        if (!row) {
            // A row may be left out, but not silently: this check runs for every case that expects
            // no row, so those cases need no check of their own for a report.
            EXPECT_FALSE(problems.empty()) << "left out without a report: " << attributes;
        }
        return row;
    }

    std::filesystem::path dir;
    std::vector<std::string> problems;
    // The hook that was installed before this test, held from SetUp until TearDown puts it back.
    Lark::DataProblemHook oldHook;
};

// ------------------------------------------------------------------ stages

TEST_F(ConfigTest, StageRowsReadTheirCustomerSchedule)
{
    // The three vectors run in parallel: entry i of each belongs to the same customer. For a row
    // that is not kept they are not compared.
    struct Case {
        const char* customers;
        bool kept;
        std::vector<float> intervals;
        std::vector<std::string> names;
        std::vector<int> receptions;
        // Customers left out, each with its own data-problem line.
        size_t skipped = 0;
    };
    // The list alternates interval and name, with an optional reception index in brackets that
    // defaults to 0. An empty list or an odd number of entries loses the whole row, while a bad
    // number loses its pair, so a row may be kept with no customers at all. In the last case four
    // pairs fail: 1e has no exponent digits, inf is not decimal, 1e99 exceeds a float and
    // 99999999999 exceeds an int.
    const Case cases[] = {
        {"10,PatientA,25.5,PatientB(1)", true, {10.0f, 25.5f}, {"PatientA", "PatientB"}, {0, 1}},
        {" 10 ,\tPatientA , -2.5e1 ,PatientB(+3)\n", true, {10.0f, -25.0f}, {"PatientA", "PatientB"}, {0, 3}},
        {"", false, {}, {}, {}},
        {"10", false, {}, {}, {}},
        {"10,PatientA,20", false, {}, {}, {}},
        // A number that is not strictly decimal leaves out its own pair only.
        {"10,PatientA(x),20,PatientB", true, {20.0f}, {"PatientB"}, {0}, 1},
        {"10,PatientA,x,PatientB,30,PatientC(2)", true, {10.0f, 30.0f}, {"PatientA", "PatientC"}, {0, 2}, 1},
        {"0x10,PatientA", true, {}, {}, {}, 1},
        {"1 0,PatientA", true, {}, {}, {}, 1},
        {"10,PatientA(0x1)", true, {}, {}, {}, 1},
        {"10,PatientA( 1)", true, {}, {}, {}, 1},
        {"10.,PatientA", true, {10.0f}, {"PatientA"}, {0}},
        {".,PatientA", true, {}, {}, {}, 1},
        {"1e,PatientA,inf,PatientB,1e99,PatientC,10,PatientD(99999999999)", true, {}, {}, {}, 4},
    };
    for (const Case& c : cases) {
        // The same text is read twice, here for the row under its key and below for the lookup by
        // stage number, which must agree on whether the row exists. The report count further down
        // belongs to the second read.
        const auto row = ReadOne<TLevelConfig>(std::string("Customers='") + c.customers + "'", "Level00", "Level_00");
        const auto config = Read(std::string("<struct name='Level00Cfg' Customers='") + c.customers + "'/>");
        ASSERT_EQ(row != nullptr, c.kept) << c.customers;
        EXPECT_EQ(config->GetLevelConfig(0) != nullptr, c.kept) << c.customers;
        if (!row) continue;
        EXPECT_EQ(row->customerIntervals, c.intervals) << c.customers;
        EXPECT_EQ(row->customerNames, c.names) << c.customers;
        EXPECT_EQ(row->customerReceptionIndices, c.receptions) << c.customers;
        EXPECT_EQ(problems.size(), c.skipped) << c.customers;
        // A report must name the row it came from, or the person editing the level could not find
        // the bad entry.
        for (const std::string& problem : problems) EXPECT_NE(problem.find("Level00"), std::string::npos) << problem;
    }
}

TEST_F(ConfigTest, StageRowsTakeDefaultsAndHardValues)
{
    // One customer is the least a stage row needs to be kept, so everything else here is a
    // default. The hard goal repeats the normal one, 5000.
    auto row = ReadOne<TLevelConfig>("Customers='1,P'", "Level00", "Level_00");
    ASSERT_TRUE(row);
    // The row's own name stays the variable's.
    EXPECT_EQ(row->name, "Level00");
    EXPECT_FLOAT_EQ(row->time, 180.0f);
    EXPECT_FLOAT_EQ(row->GetGoalPoints(false), 5000.0f);
    EXPECT_FLOAT_EQ(row->GetGoalPoints(true), 5000.0f);
    EXPECT_FLOAT_EQ(row->GetExpertPoints(true), 7000.0f);
    EXPECT_FLOAT_EQ(row->GetPatienceModifier(true), 0.0f);
    EXPECT_EQ(row->briefingText, "");

    // No hard goal is given, so GetGoalPoints(true) must fall back to the normal 4000, while the
    // hard expert points have their own 6500. The patience modifier does not carry over the other
    // way: -20 in hard mode leaves the normal value at 0.
    row = ReadOne<TLevelConfig>("Customers='1,P' Time='90' GoalPoints='4000' ExpertPoints='6000' "
                                "HardExpertPoints='6500' HardPatienceModifier='-20' BriefingText='L#BRIEF' "
                                "WinText='WIN' LoseText='LOSE' Cutscene='Intro'",
                                "Level03", "Level_03");
    ASSERT_TRUE(row);
    EXPECT_FLOAT_EQ(row->time, 90.0f);
    EXPECT_FLOAT_EQ(row->GetGoalPoints(false), 4000.0f);
    EXPECT_FLOAT_EQ(row->GetGoalPoints(true), 4000.0f);
    EXPECT_FLOAT_EQ(row->GetExpertPoints(false), 6000.0f);
    EXPECT_FLOAT_EQ(row->GetExpertPoints(true), 6500.0f);
    EXPECT_FLOAT_EQ(row->GetPatienceModifier(false), 0.0f);
    EXPECT_FLOAT_EQ(row->GetPatienceModifier(true), -20.0f);
    // Without an application, or with one out of expert mode, the normal values.
    for (const auto& application : {std::shared_ptr<TApplication>(), std::make_shared<TApplication>()}) {
        EXPECT_FLOAT_EQ(row->GetExpertPoints(application), 6000.0f);
        EXPECT_FLOAT_EQ(row->GetGoalPoints(application), 4000.0f);
        EXPECT_FLOAT_EQ(row->GetPatienceModifier(application), 0.0f);
    }
    // The text was given as L#BRIEF, so the L# prefix is taken off on reading. WIN and LOSE have
    // no prefix and come through unchanged.
    EXPECT_EQ(row->briefingText, "BRIEF");
    EXPECT_EQ(row->winText, "WIN");
    EXPECT_EQ(row->loseText, "LOSE");
    EXPECT_EQ(row->cutscene, "Intro");
}

// ------------------------------------------------------------------- rooms

TEST_F(ConfigTest, PatientRoomsReadGroupTypeAndSize)
{
    // For rows that are not kept the three numbers are placeholders and are not compared.
    struct Case {
        const char* attributes;
        bool kept;
        int group, type, pair;
    };
    // Group is read as binary digits: 101 gives 5, and 1-1 gives 3 because the dash takes up no
    // bit position. With 12 the mask is -1, the same as with no Group. Type must match a name
    // exactly, so front and Skew lose the row, but an empty Type counts as Front. A row without a
    // Clip is left out.
    const Case cases[] = {
        {"Clip='Room01'", true, -1, 0, -1},
        {"Clip='Room01' Group='101' Pair='2'", true, 5, 0, 2},
        {"Clip='Room01' Group='1-1'", true, 3, 0, -1},
        {"Clip='Room01' Group='12'", true, -1, 0, -1},
        {"Clip='Room01' Type=''", true, -1, 0, -1},
        {"Clip='Room01' Type='Front'", true, -1, 0, -1},
        {"Clip='Room01' Type='FrontLeft'", true, -1, 1, -1},
        {"Clip='Room01' Type='FrontRight'", true, -1, 2, -1},
        {"Clip='Room01' Type='SkewLeft'", true, -1, 3, -1},
        {"Clip='Room01' Type='SkewRight'", true, -1, 4, -1},
        {"Clip='Room01' Type='SkewLeftPairLeft'", true, -1, 5, -1},
        {"Clip='Room01' Type='SkewLeftPairRight'", true, -1, 6, -1},
        {"Clip='Room01' Type='SkewRightPairLeft'", true, -1, 7, -1},
        {"Clip='Room01' Type='SkewRightPairRight'", true, -1, 8, -1},
        {"Clip='Room01' Type='front'", false, 0, 0, 0},
        {"Clip='Room01' Type='Skew'", false, 0, 0, 0},
        {"Type='Front'", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto row = ReadOne<TMedvaleRoomConfig>(c.attributes, "Room07");
        ASSERT_EQ(row != nullptr, c.kept) << c.attributes;
        if (!row) continue;
        EXPECT_EQ(row->groupMask, c.group) << c.attributes;
        EXPECT_EQ(row->layoutType, c.type) << c.attributes;
        EXPECT_EQ(row->pair, c.pair) << c.attributes;
        // The number comes from the variable's name, Room07, and not from the clip, which is
        // Room01 here so that the two cannot be confused.
        EXPECT_EQ(row->roomNumber, 7);
        EXPECT_EQ(row->clip, "Room01");
        EXPECT_EQ(row->width, 0);
        EXPECT_EQ(row->height, 0);
    }
    // Width and Height are optional and were 0 in the cases above, so they are checked once with
    // different values to catch a swap.
    const auto sized = ReadOne<TMedvaleRoomConfig>("Clip='Room01' Width='240' Height='192'", "Room01");
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->width, 240);
    EXPECT_EQ(sized->height, 192);
}

// A name without digits is kept with number -1. Of Room123 two digits count and give 12, while
// SurgeryRoom1234567890 keeps nine of its ten. A letter straight after the digits, as in Room3a,
// loses the row, but RoomA has no digits to begin with and stays.
TEST_F(ConfigTest, RoomNumbersComeFromTheDigitsOfTheName)
{
    struct Case {
        const char* key;
        bool kept;
        int number;
    };
    const Case cases[] = {
        {"Room07", true, 7},        {"Room7", true, 7},          {"Room123", true, 12},
        {"Room", true, -1},         {"RoomA", true, -1},         {"Room3a", false, 0},
        {"SurgeryRoom", true, -1},  {"SurgeryRoom2", true, 2},   {"SurgeryRoom1234567890", true, 123456789},
        {"SurgeryRoom2b", false, 0},
    };
    for (const Case& c : cases) {
        // Asking for the base class TRoomConfig lets one table cover both the numbered rooms and
        // the surgery rooms, whose rows differ in class.
        const auto row = ReadOne<TRoomConfig>("Clip='X'", c.key);
        ASSERT_EQ(row != nullptr, c.kept) << c.key;
        if (row) {
            EXPECT_EQ(row->roomNumber, c.number) << c.key;
        }
    }
    // The surgery room is a plain room, found by its name.
    const auto config = Read("<struct name='SurgeryRoomCfg'/><struct name='Room01Cfg' Clip='Room01'/>");
    // The surgery room has no Clip and is kept all the same, unlike a numbered room in this
    // configuration. Both kinds share the room table, which is why the count below is 2.
    EXPECT_TRUE(config->FindRoomConfig("SurgeryRoom"));
    EXPECT_FALSE(std::dynamic_pointer_cast<TMedvaleRoomConfig>(config->FindRoomConfig("SurgeryRoom")));
    EXPECT_TRUE(std::dynamic_pointer_cast<TMedvaleRoomConfig>(config->FindRoomConfig("Room01")));
    EXPECT_EQ(config->GetRoomConfigs().size(), 2u);
}

// ------------------------------------------------- departments, elevators

TEST_F(ConfigTest, DepartmentsNeedNumericRooms)
{
    // The rooms are compared in the order written. Points is optional and defaults to 0.
    struct Case {
        const char* attributes;
        bool kept;
        std::vector<int> rooms;
        int points;
    };
    // Blanks around a number are ignored. One entry that is not a decimal number, or is empty as
    // in 1,,2, loses the whole department, where a stage list would drop just the pair concerned.
    const Case cases[] = {
        {"Rooms='1, 2,3'", true, {1, 2, 3}, 0},
        {"Rooms='4' Points='250'", true, {4}, 250},
        {"Rooms='1,two'", false, {}, 0},
        {"Rooms='1,,2'", false, {}, 0},
        {"Rooms='0x2'", false, {}, 0},
        {"Rooms=''", false, {}, 0},
        {"Points='5'", false, {}, 0},
    };
    for (const Case& c : cases) {
        const auto row = ReadOne<TMedvaleDepartmentConfig>(c.attributes, "DepartmentA");
        ASSERT_EQ(row != nullptr, c.kept) << c.attributes;
        if (!row) continue;
        EXPECT_EQ(row->rooms, c.rooms);
        EXPECT_EQ(row->points, c.points);
    }
    const auto config = Read("<struct name='DepartmentACfg' Rooms='1'/><struct name='DepartmentBCfg' Rooms='2'/>");
    ASSERT_EQ(config->GetDepartmentConfigs().size(), 2u);
    EXPECT_EQ(config->GetDepartmentConfigs().at("DepartmentB")->rooms, std::vector<int>{2});
}

TEST_F(ConfigTest, ElevatorsAreFiledByTheirNumber)
{
    const auto config = Read(
        "<struct name='ElevatorCfg'/><struct name='Elevator2Cfg' LiftSpeed='300'/>"
        "<struct name='Elevator12Cfg' DoorSpeed='150'/><struct name='Elevator120Cfg' DoorSpeed='99'/>"
        "<struct name='ElevatorXCfg'/>");
    // ElevatorCfg has no number and must not end up as elevator 0.
    EXPECT_FALSE(config->FindElevatorConfig(0));
    ASSERT_TRUE(config->FindElevatorConfig(2));
    // Each elevator row sets one speed and leaves the other at its default: 200 for the doors
    // here, 280 for the lift of elevator 12 below.
    EXPECT_FLOAT_EQ(config->FindElevatorConfig(2)->GetLiftSpeed(), 300.0f);
    EXPECT_FLOAT_EQ(config->FindElevatorConfig(2)->GetDoorSpeed(), 200.0f);
    // Names are visited in byte order: Elevator120Cfg comes before
    // Elevator12Cfg ('0' < 'C') and keeps number 12.
    ASSERT_TRUE(config->FindElevatorConfig(12));
    // The 280 and 99 together show whose row it is: Elevator12Cfg would have given a door speed of
    // 150.
    EXPECT_FLOAT_EQ(config->FindElevatorConfig(12)->GetLiftSpeed(), 280.0f);
    EXPECT_FLOAT_EQ(config->FindElevatorConfig(12)->GetDoorSpeed(), 99.0f);
    // Both stay among all rows under their own keys.
    EXPECT_TRUE(config->FindConfig("Elevator12"));
    EXPECT_TRUE(config->FindConfig("Elevator120"));
    EXPECT_FALSE(config->FindConfig("Elevator"));
    EXPECT_FALSE(config->FindConfig("ElevatorX"));
    // ElevatorCfg, ElevatorXCfg and the second elevator 12 (Elevator12Cfg)
    // are reported.
    EXPECT_EQ(problems.size(), 3u);
}

// ------------------------------------------------------------------ people

TEST_F(ConfigTest, CharactersWalkAt280UnlessTold)
{
    // A character's key drops both the Character prefix and the Cfg suffix, so CharacterNurseCfg
    // is found as Nurse and not as CharacterNurse.
    auto config = Read("<struct name='CharacterNurseCfg'/><struct name='CharacterDoctorCfg' Speed='250'/>");
    ASSERT_TRUE(config->FindCharacterConfig("Nurse"));
    EXPECT_FLOAT_EQ(config->FindCharacterConfig("Nurse")->GetSpeed(), 280.0f);
    EXPECT_FLOAT_EQ(config->FindCharacterConfig("Doctor")->GetSpeed(), 250.0f);
    EXPECT_FALSE(config->FindCharacterConfig("CharacterNurse"));
    // A plain character is no customer.
    EXPECT_FALSE(config->FindCustomerConfig("Nurse"));
}

TEST_F(ConfigTest, PatientRowsReadTheirRequests)
{
    // What one parsed request should hold. The comparison goes entry by entry because the floats
    // need a tolerance.
    struct Request {
        int item;
        float delay, probability;
    };
    // A request is a delay and an item, with an optional probability in brackets that defaults to
    // 1: 0.5,Bucket gives item 12 after 0.5 at probability 1. An unknown item is dropped alone,
    // but a malformed number loses the whole row, and so does a list with no request left. Item
    // names are case-sensitive, so medicine is not Medicine, and blanks around the brackets are
    // not accepted.
    struct Case {
        const char* requests;
        bool kept;
        std::vector<Request> expected;
    };
    // Item kinds: 0 Medicine, 12 Bucket, 14 Heal.
    const Case cases[] = {
        {"0.5,Bucket,1,Heal(0.25)", true, {{12, 0.5f, 1.0f}, {14, 1.0f, 0.25f}}},
        {" 3 , Medicine ( 0.5 ) ", false, {}},
        {"3,Medicine(+.5)", true, {{0, 3.0f, 0.5f}}},
        // Names that are no item kind are dropped one by one.
        {"1,Bucket,2,Banana,3,medicine", true, {{12, 1.0f, 1.0f}}},
        {"1,Banana", false, {}},
        {"1,Bucket,2", false, {}},
        {"1", false, {}},
        {"", false, {}},
        {"0x1,Bucket", false, {}},
        {"1,Bucket(x)", false, {}},
        {"1,Bucket(0x1)", false, {}},
        {"1 ,Bucket,2 2,Heal", false, {}},
    };
    for (const Case& c : cases) {
        const auto row = ReadOne<TMedvalePatientConfig>(
            std::string("Template='PatientTemplate' ID='Flu' Requests='") + c.requests + "'", "PatientFlu");
        ASSERT_EQ(row != nullptr, c.kept) << c.requests;
        if (!row) continue;
        // This has to stop the test on a mismatch, because the loop below indexes both lists by
        // the expected size.
        ASSERT_EQ(row->requests.size(), c.expected.size()) << c.requests;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(row->requests[i].itemId, c.expected[i].item) << c.requests;
            EXPECT_FLOAT_EQ(row->requests[i].startDelay, c.expected[i].delay) << c.requests;
            EXPECT_FLOAT_EQ(row->requests[i].probability, c.expected[i].probability) << c.requests;
        }
    }
}

TEST_F(ConfigTest, PatientRowsNeedIdTemplateAndAKnownGender)
{
    // Every case gets the same valid request list, so these attributes alone decide whether the
    // row is kept.
    struct Case {
        const char* attributes;
        bool kept;
        int gender;
    };
    // A missing Gender means none, but a Gender that is present must be exactly Male or Female. An
    // empty one is an error and not a default. The ID must be present and not empty.
    const Case cases[] = {
        {"Template='T' ID='Flu'", true, TMedvalePatientConfig::kGenderNone},
        {"Template='T' ID='Flu' Gender='Male'", true, TMedvalePatientConfig::kGenderMale},
        {"Template='T' ID='Flu' Gender='Female'", true, TMedvalePatientConfig::kGenderFemale},
        {"Template='T' ID='Flu' Gender='male'", false, 0},
        {"Template='T' ID='Flu' Gender='FEMALE'", false, 0},
        {"Template='T' ID='Flu' Gender=''", false, 0},
        {"Template='T'", false, 0},
        {"Template='T' ID=''", false, 0},
        {"ID='Flu'", false, 0},
    };
    for (const Case& c : cases) {
        const auto row =
            ReadOne<TMedvalePatientConfig>(std::string(c.attributes) + " Requests='0,Heal'", "PatientFlu");
        ASSERT_EQ(row != nullptr, c.kept) << c.attributes;
        if (row) {
            EXPECT_EQ(row->gender, c.gender) << c.attributes;
        }
    }

    // A row with nothing but the required attributes, to pin down the defaults. The speed is that
    // of a plain character, 280.
    auto row = ReadOne<TMedvalePatientConfig>("Template='T' ID='Flu' Requests='0,Heal'", "PatientFlu");
    ASSERT_TRUE(row);
    EXPECT_FLOAT_EQ(row->patience, 30.0f);
    EXPECT_FLOAT_EQ(row->patiencePenalty, 30.0f);
    EXPECT_EQ(row->color, 0);
    EXPECT_FLOAT_EQ(row->splash, 0.0f);
    EXPECT_FALSE(row->adhd);
    EXPECT_FALSE(row->allergic);
    EXPECT_EQ(row->petTemplate, "");
    EXPECT_FLOAT_EQ(row->GetSpeed(), 280.0f);

    // Every optional attribute gets a value other than its default, so one that is not read shows
    // up. The two flags use different spellings, true and 1, and both must count as set.
    row = ReadOne<TMedvalePatientConfig>("Template='T' ID='Flu' Requests='0,Heal' Patience='40' "
                                         "PatiencePenalty='25' Color='3' Splash='0.5' ADHD='true' "
                                         "Allergic='1' PetTemplate='Dog' Speed='200'",
                                         "PatientFlu");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->templateName, "T");
    EXPECT_EQ(row->id, "Flu");
    EXPECT_FLOAT_EQ(row->patience, 40.0f);
    EXPECT_FLOAT_EQ(row->patiencePenalty, 25.0f);
    EXPECT_EQ(row->color, 3);
    EXPECT_FLOAT_EQ(row->splash, 0.5f);
    EXPECT_TRUE(row->adhd);
    EXPECT_TRUE(row->allergic);
    EXPECT_EQ(row->petTemplate, "Dog");
    EXPECT_FLOAT_EQ(row->GetSpeed(), 200.0f);
}

// ---------------------------------------------------------------- routing

TEST_F(ConfigTest, EachVariableLandsInItsKindsTableUnderItsKey)
{
    // One scene holds a row of each kind together with variables that belong to none: a plain var,
    // a bare Cfg, a name without the suffix and an unknown prefix. Characters and items lose their
    // prefix in the key, while rooms, patients, departments and elevators keep theirs.
    const auto config = Read(
        "<var name='PlainCfg' value='1'/>"
        "<struct name='Cfg'/><struct name='NoSuffix'/><struct name='UnknownCfg'/>"
        "<struct name='CharacterNurseCfg' GlobalUpgrades='100,(value=1.5)'/>"
        "<struct name='ItemCartCfg' Upgrades='-1,(value=2)'/>"
        "<struct name='ItemSoapCfg'/>"
        "<struct name='Room05Cfg' Clip='Room05'/>"
        "<struct name='Room06Cfg' Clip='Room06' Upgrades='10,(clip=Room06.Plant)'/>"
        "<struct name='PatientFluCfg' Template='T' ID='Flu' Requests='0,Heal'/>"
        "<struct name='DepartmentACfg' Rooms='5,6'/>"
        "<struct name='Elevator01Cfg'/>");
    // Variables that match no kind are passed over without a report, since a level may hold
    // variables for other purposes. Reports are for rows of a known kind that cannot be used.
    EXPECT_TRUE(problems.empty());
    EXPECT_TRUE(config->FindCharacterConfig("Nurse"));
    EXPECT_TRUE(config->FindItemConfig("Cart"));
    EXPECT_TRUE(config->FindItemConfig("Soap"));
    EXPECT_TRUE(config->FindRoomConfig("Room05"));
    // A patient is filed twice under the same key, as a customer and as a character.
    EXPECT_TRUE(config->FindCustomerConfig("PatientFlu"));
    EXPECT_TRUE(config->FindCharacterConfig("PatientFlu"));
    EXPECT_TRUE(config->FindElevatorConfig(1));
    EXPECT_TRUE(std::dynamic_pointer_cast<TMedvaleDepartmentConfig>(config->FindConfig("DepartmentA")));
    EXPECT_FALSE(config->FindConfig("Plain"));
    EXPECT_FALSE(config->FindConfig(""));
    EXPECT_FALSE(config->FindConfig("Unknown"));

    std::vector<std::string> all, upgrades;
    // Both tables are walked in key order, so the expected lists are sorted. Each row appears once
    // here, including the patient that sits in two tables.
    for (const auto& [key, row] : config->GetAllConfigs()) all.push_back(key);
    for (const auto& [key, row] : config->GetUpgradeConfigs()) upgrades.push_back(key);
    EXPECT_EQ(all, (std::vector<std::string>{"Cart", "DepartmentA", "Elevator01", "Nurse", "PatientFlu", "Room05",
                                             "Room06", "Soap"}));
    // Only rows with at least one upgrade step.
    EXPECT_EQ(upgrades, (std::vector<std::string>{"Cart", "Nurse", "Room06"}));
    // The attribute decides the scope: steps given as GlobalUpgrades make a row global, and steps
    // given as Upgrades do not.
    EXPECT_TRUE(config->GetUpgradeConfigs().at("Nurse")->IsGlobal());
    EXPECT_FALSE(config->GetUpgradeConfigs().at("Cart")->IsGlobal());
}

TEST_F(ConfigTest, StageRowsAreKeyedByTheirNumber)
{
    // Level01Cfg and Level1Cfg both mean stage 1, and their different times tell which row won.
    // Level_1Cfg has a digit, but not straight after Level, so it yields no number.
    const auto config = Read(
        "<struct name='Level01Cfg' Time='1' Customers='1,P'/><struct name='Level1Cfg' Time='2' Customers='1,P'/>"
        "<struct name='LevelCfg' Customers='1,P'/><struct name='Level_1Cfg' Customers='1,P'/>"
        "<struct name='Level12Cfg' Customers='1,P'/>");
    ASSERT_TRUE(config->GetLevelConfig(1));
    // Visited in name order: Level01Cfg comes before Level1Cfg.
    EXPECT_FLOAT_EQ(config->GetLevelConfig(1)->time, 1.0f);
    EXPECT_TRUE(config->GetLevelConfig(12));
    EXPECT_FALSE(config->GetLevelConfig(0));
    EXPECT_EQ(config->GetLevelConfigs().size(), 2u);
    // The key is built from the number with two digits, whatever the variable's own spelling, so
    // the name Level01 finds nothing.
    EXPECT_TRUE(config->FindConfig("Level_01"));
    EXPECT_FALSE(config->FindConfig("Level01"));
    // Level1Cfg's key is taken; LevelCfg and Level_1Cfg have no number.
    EXPECT_EQ(problems.size(), 4u);
}

TEST_F(ConfigTest, RowsOfTwoKindsMayShareAKey)
{
    // Both rows come down to the key Room01, the character because its prefix is dropped. Each is
    // still found in its own table; the clash concerns the table of all rows, where the character
    // wins because C sorts before R.
    const auto config = Read("<struct name='CharacterRoom01Cfg' Speed='100'/><struct name='Room01Cfg' Clip='R'/>");
    EXPECT_TRUE(config->FindCharacterConfig("Room01"));
    EXPECT_TRUE(config->FindRoomConfig("Room01"));
    // The first visited keeps the shared key among all rows.
    EXPECT_TRUE(std::dynamic_pointer_cast<TCharacterConfig>(config->FindConfig("Room01")));
}

TEST_F(ConfigTest, TheBaseConfigurationKnowsOnlyPlainRooms)
{
    // The base class makes a row of Room01Cfg alone, and without asking for a Clip. The surgery
    // room, patient and department rows belong to the derived configuration, hence the count of 1.
    auto config = std::make_shared<TConfig>();
    config->ReadRows(LoadScene("<struct name='Room01Cfg'/><struct name='SurgeryRoomCfg'/>"
                               "<struct name='PatientFluCfg' Template='T' ID='Flu' Requests='0,Heal'/>"
                               "<struct name='DepartmentACfg' Rooms='1'/>")
                         ->GetVariableMap());
    ASSERT_TRUE(config->FindRoomConfig("Room01"));
    EXPECT_FALSE(std::dynamic_pointer_cast<TMedvaleRoomConfig>(config->FindRoomConfig("Room01")));
    EXPECT_EQ(config->GetAllConfigs().size(), 1u);
}

// ------------------------------------------------------------ the mode

// A game mode over a game screen of an application.
class ScreenGame : public IGame {
public:
    std::shared_ptr<TGameBase> GetScreen() override { return screen; }
    // Null until a test sets it.
    std::shared_ptr<TGameBase> screen;
};

TEST_F(ConfigTest, TheModeReadsItsConfigurationFromItsScreensScene)
{
    lark_test::WriteBytes(dir / "level.xml",
                          "<scene><root/><variables>"
                          "<struct name='Level00Cfg' Time='10' Customers='1,P'/>"
                          "<struct name='Level01Cfg' Time='20' Customers='1,P'/>"
                          "<struct name='CharacterNurseCfg' GlobalUpgrades='10,(value=2)'/></variables></scene>");
    auto app = std::make_shared<TApplication>();
    auto game = std::make_shared<ScreenGame>();
    game->screen = std::make_shared<TGameBase>();
    // The screen is handed its own shared pointer, so it must already be owned by one before Init.
    // Load has to follow before GetScene has a scene to read the file into.
    game->screen->Init(game->screen, app, std::string());
    game->screen->Load();
    ASSERT_TRUE(game->screen->GetScene());
    ASSERT_TRUE(game->screen->GetScene()->LoadFromFile("level.xml"));
    // Stage 1 is chosen because its time of 20 differs from the 10 of stage 0, so falling back to
    // the first row would be noticed.
    app->SetCurrentStage(1);
    app->SetEndlessMode(true);

    auto config = CreateMedvaleConfig(game);
    EXPECT_TRUE(config->IsLoaded());
    EXPECT_EQ(config->GetSource(), game);
    EXPECT_TRUE(config->IsEndlessMode());
    EXPECT_TRUE(config->FindCharacterConfig("Nurse"));
    // The stage's row, not the level's; no other stage stands in.
    ASSERT_TRUE(config->GetCurrentLevelConfig());
    EXPECT_FLOAT_EQ(config->GetCurrentLevelConfig()->time, 20.0f);
    // The current row is looked up at each call, so changing the stage afterwards changes the
    // answer of the same configuration. Stage 2 has no row and gives null.
    app->SetCurrentStage(2);
    EXPECT_FALSE(config->GetCurrentLevelConfig());
    // Stage 0 does have a row, so the null result after the reset can come only from the missing
    // source and not from a missing stage.
    app->SetCurrentStage(0);
    // This drops the test's own reference to the mode. GetSource turning empty shows that the
    // configuration does not keep the mode alive.
    game.reset();
    EXPECT_FALSE(config->GetSource());
    EXPECT_FALSE(config->GetCurrentLevelConfig());

    // Without a source there is still a configuration, an empty one.
    const auto empty = CreateMedvaleConfig(nullptr);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->IsLoaded());
    EXPECT_TRUE(empty->GetAllConfigs().empty());
}

// Lists of megabytes take long to read: a request to end the program (one
// the application quits on, here a termination signal) that comes while a
// list is read gives the configuration's reading up within a few thousand
// entries. The row is left out without a report of its own, the rows after
// it are not read, and the configuration is not marked loaded, so that no
// bought upgrade is read or written. Here the request comes as an early
// entry of the list is reported, or waits from before; without it the same
// lists are read whole.
TEST_F(ConfigTest, ALongListGivesUpWhenTheProgramIsToEnd)
{
    // The first entry of the customers and of the requests is bad on purpose: its report is the
    // moment at which the request to end is raised. The 20000 entries that follow are valid for a
    // stage and make the list long enough to be given up part way.
    std::string customers = "x,PatientA";
    std::string requests = "0,Lollipop";
    std::string rooms = "1";
    for (int i = 0; i < 20000; ++i) {
        customers += ", 1.5,PatientA(1)";
        requests += ", 1,Pills";
        // The rooms cycle through 1 to 9 and are all valid. A department with one bad room would
        // be left out whole, so this list can offer no early report and the request has to wait
        // from before.
        rooms += "," + std::to_string(i % 9 + 1);
    }
    const struct {
        const char* what;
        std::string row;
        const char* key;
        const char* report;  // the entry whose report brings the request (none: it waits from before)
    } cases[] = {
        {"a stage's patients", "<struct name='Level00Cfg' Customers='" + customers + "'/>", "Level_00",
         "customer \"x, PatientA\" left out"},
        {"a patient's requests", "<struct name='PatientACfg' Template='T' ID='A' Requests='" + requests + "'/>",
         "PatientA", "request \"Lollipop\" is no item kind"},
        {"a department's rooms", "<struct name='DepartmentACfg' Rooms='" + rooms + "'/>", "DepartmentA", nullptr},
    };
    auto app = std::make_shared<TApplication>();
    // A precondition: unless the application quits on a close request, the reading has no reason
    // to stop and the first half of each case would prove nothing.
    ASSERT_TRUE(app->QuitsOnClose());
    for (const auto& c : cases) {
        // Each list is read once with the request and once without, so a row missing in the first
        // run is known to be missing because of the request.
        for (const bool request : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (request ? ", a request to end" : ", no request"));
            auto game = std::make_shared<ScreenGame>();
            game->screen = std::make_shared<TGameBase>();
            game->screen->Init(game->screen, app, std::string());
            game->screen->Load();
            // A row read after the long one, whose name comes later.
            lark_test::WriteBytes(dir / "level.xml", "<scene><root/><variables>" + c.row +
                                                         "<struct name='Room05Cfg' Clip='Room05'/></variables></scene>");
            ASSERT_TRUE(game->screen->GetScene()->LoadFromFile("level.xml"));
            problems.clear();
            // This hook takes the fixture's place for one read and records the same way. It refers
            // to variables of this loop, so it is taken out again straight after the configuration
            // is made.
            const Lark::DataProblemHook own = Lark::SetDataProblemHook([&](const std::string& m) {
                problems.push_back(m);
                if (request && c.report && m.find(c.report) != std::string::npos) Platform::RequestCloseFromOutside();
            });
            if (request && !c.report) Platform::RequestCloseFromOutside();
            auto config = CreateMedvaleConfig(game);
            Lark::SetDataProblemHook(own);
            // No request is left to the tests after.
            Platform::TakeCloseRequest();
            EXPECT_EQ(config->WasAbandoned(), request);
            EXPECT_EQ(config->IsLoaded(), !request);
            EXPECT_EQ(config->FindConfig(c.key) != nullptr, !request);
            // Room05Cfg sorts after Level00Cfg, PatientACfg and DepartmentACfg, so it is reached
            // after the long row in every case.
            EXPECT_EQ(config->FindRoomConfig("Room05") != nullptr, !request);
            // Only the early entry is reported.
            EXPECT_EQ(problems.size(), c.report ? 1u : 0u) << (problems.empty() ? "" : problems.back());
        }
    }
}

// ---------------------------------------------------------- bought upgrades

// Real profiles in a temporary user folder.
class ConfigProfileTest : public ConfigTest {
protected:
    // The base goes first because the user folder lies inside its temporary folder. The profile
    // Ann is created once here; later calls of Restart have to find it again on disk.
    void SetUp() override
    {
        ConfigTest::SetUp();
        userFolder = dir / "user";
        std::filesystem::create_directories(userFolder);
        app = std::make_shared<TApplication>();
        Restart();
        ASSERT_TRUE(manager->CreateNamedProfile(L"Ann"));
    }
    void TearDown() override
    {
        // The manager is released before it is dropped, and the global profile and services are
        // cleared so that no later test sees them. The base comes last because it deletes the
        // folder the profiles are stored in.
        if (manager) manager->Release();
        manager.reset();
        Lark::SetActivePlayerProfile(nullptr);
        Lark::SetProfileServices({});
        app.reset();
        ConfigTest::TearDown();
    }
    // A new start of the program over the same folder.
    void Restart()
    {
        // The old manager is let go before a new one opens the same folder, so what the new one
        // knows comes from the files. On the first call there is no manager yet.
        if (manager) manager->Release();
        Lark::SetActivePlayerProfile(nullptr);
        testsupport::OpenProfileStore(app, userFolder, storage, manager);
    }
    std::shared_ptr<TMedvaleConfig> ReadWithProfile(int level, bool endless)
    {
        // Each call makes new rows and then lays the stored levels over them. The two steps must
        // keep this order, as ReadUpgradeLevels works on rows that already exist.
        auto config = Read(kUpgradeRows);
        config->ReadUpgradeLevels(manager, level, endless);
        return config;
    }

    // The nurse has both kinds of upgrades, and the tests expect the global ones to count. The
    // cart has level upgrades and the room has none. With two steps each, the valid bought indices
    // are 0 and 1, and -1 means nothing bought.
    static constexpr const char* kUpgradeRows =
        "<struct name='CharacterNurseCfg' GlobalUpgrades='100,(value=1.2),200,(value=1.4)' Upgrades='5,(value=9)'/>"
        "<struct name='ItemCartCfg' Upgrades='50,(value=2),300,(value=3)'/>"
        "<struct name='Room05Cfg' Clip='Room05'/>";

    std::filesystem::path userFolder;
    std::shared_ptr<TApplication> app;
    std::shared_ptr<Lark::ProfileManager> storage;
    std::shared_ptr<TProfileManager> manager;
};

TEST_F(ConfigProfileTest, BoughtUpgradesRoundTripThroughTheSavedProfile)
{
    auto config = ReadWithProfile(0, false);
    auto nurse = config->GetUpgradeConfigs().at("Nurse");
    auto cart = config->GetUpgradeConfigs().at("Cart");
    // Nothing stored yet: every row as reset.
    EXPECT_EQ(nurse->boughtIndex, -1);
    EXPECT_EQ(cart->boughtIndex, -1);
    // The scope decides the profile key: a global row is stored under Common and so is shared by
    // all levels, while any other row is stored under its level with a two-digit number.
    EXPECT_EQ(config->GetUpgradeProfileKey("Nurse", *nurse), "Common.Nurse");
    EXPECT_EQ(config->GetUpgradeProfileKey("Cart", *cart), "Level_00.Cart");
    // Different indices are used for the two rows, so that mixing up their keys would be noticed.
    nurse->boughtIndex = 1;
    cart->boughtIndex = 0;
    config->SaveUpgradeLevels();
    auto profile = manager->GetCurrentProfile();
    // The fallback of -5 is not an index the rows use, so a key that was not written cannot pass
    // for a stored -1.
    EXPECT_EQ(profile->GetInt("Common.Nurse", -5), 1);
    EXPECT_EQ(profile->GetInt("Level_00.Cart", -5), 0);
    // A row without upgrades has no key.
    EXPECT_FALSE(profile->HasKey("Level_00.Room05"));

    // Reading after a restart proves that the levels reached the files and not just the profile in
    // memory.
    Restart();
    config = ReadWithProfile(0, false);
    EXPECT_EQ(config->GetUpgradeConfigs().at("Nurse")->boughtIndex, 1);
    EXPECT_EQ(config->GetUpgradeConfigs().at("Cart")->boughtIndex, 0);
    // Another level keeps the global upgrade only.
    config = ReadWithProfile(3, false);
    EXPECT_EQ(config->GetUpgradeConfigs().at("Nurse")->boughtIndex, 1);
    EXPECT_EQ(config->GetUpgradeConfigs().at("Cart")->boughtIndex, -1);
    EXPECT_EQ(config->GetUpgradeProfileKey("Cart", *config->GetUpgradeConfigs().at("Cart")), "Level_03.Cart");
}

TEST_F(ConfigProfileTest, EndlessModeStartsFromNothingBoughtAndWritesNothing)
{
    // A normal game first stores 1 for both rows. Without stored values the endless checks below
    // would pass even if endless mode did read the profile.
    auto config = ReadWithProfile(0, false);
    config->GetUpgradeConfigs().at("Nurse")->boughtIndex = 1;
    config->GetUpgradeConfigs().at("Cart")->boughtIndex = 1;
    config->SaveUpgradeLevels();

    config = ReadWithProfile(0, true);
    EXPECT_TRUE(config->IsEndlessMode());
    EXPECT_EQ(config->GetUpgradeConfigs().at("Nurse")->boughtIndex, -1);
    EXPECT_EQ(config->GetUpgradeConfigs().at("Cart")->boughtIndex, -1);
    // The 0 differs from the stored 1, so a write from endless mode would show after the restart.
    config->GetUpgradeConfigs().at("Cart")->boughtIndex = 0;
    config->SaveUpgradeLevels();
    Restart();
    auto profile = manager->GetCurrentProfile();
    EXPECT_EQ(profile->GetInt("Common.Nurse", -5), 1);
    EXPECT_EQ(profile->GetInt("Level_00.Cart", -5), 1);
}

TEST_F(ConfigProfileTest, WithoutAProfileNothingIsReadOrWritten)
{
    auto config = ReadWithProfile(0, false);
    config->GetUpgradeConfigs().at("Cart")->boughtIndex = 1;
    config->SaveUpgradeLevels();

    auto other = Read(kUpgradeRows);
    // With two steps, 7 is no index that reading could produce. Finding it unchanged shows that a
    // null manager leaves the rows alone and does not even reset them to -1.
    other->GetUpgradeConfigs().at("Cart")->boughtIndex = 7;
    other->ReadUpgradeLevels(nullptr, 0, false);
    EXPECT_EQ(other->GetUpgradeConfigs().at("Cart")->boughtIndex, 7);
    // Never given a profile manager: saving does nothing.
    other->SaveUpgradeLevels();
    EXPECT_EQ(manager->GetCurrentProfile()->GetInt("Level_00.Cart", -5), 1);
    // Once the profile manager is gone, saving does nothing either.
    config->GetUpgradeConfigs().at("Cart")->boughtIndex = 0;
    // The configuration still exists here but must not write through a manager that is gone.
    // Dropping it also lets Restart open the folder anew, where the cart must still have the 1
    // saved at the start and not the 0.
    manager->Release();
    manager.reset();
    config->SaveUpgradeLevels();
    Restart();
    EXPECT_EQ(manager->GetCurrentProfile()->GetInt("Level_00.Cart", -5), 1);
}

}  // namespace
