#pragma once
// What the level-screen and level-object tests stand on: a private folder
// mounted through the file layer with real (TGA) bar pictures decoded into
// headless images, a font of fixed metrics and a particle resource; a game
// application with its menu manager (not started: its screens are made but
// not attached unless a test attaches them); a widget manager; the data
// problems and the tracked events collected; and a level that answers what
// the test sets and notes what reaches it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/GameFrames.h"
#include "common/ProfileStore.h"
#include "framework/app/GameDescription.h"
#include "framework/app/OSServices.h"
#include "framework/app/System.h"
#include "framework/data/DataProblems.h"
#include "framework/data/PlayerProfile.h"
#include "framework/data/ProfileManager.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/level/IGame.h"
#include "game/level/GameBase.h"
#include "game/level/MedvaleGame.h"
#include "game/level/MedvaleImpl.h"
#include "game/level/MedvaleStates.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuTestSupport.h"
#include "particles/ParticleTestSupport.h"

namespace leveltest {

constexpr int kBarTimeWidth = 200;
constexpr int kBarGoalWidth = 100;
constexpr int kBarExpertWidth = 120;

inline std::string FixtureText(const std::string& name) {
    std::ifstream in(std::string(LARK_TEST_FIXTURES) + "/level/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The least a level scene holds for a level to be played: the nurse (with a
// cart of one place and her row), the chart's node, a row for stages 0 to 3 and for endless play, and their
// patient with its template. Scene files wrap it with their own parts.
inline const char* kPlayableLibrary = "<library><clip name='PatientTemplate'/></library>";
inline const char* kPlayableRoot =
    "<clip name='Characters'><clip name='Nurse'><clip name='Cart'><clip name='Cart01'><clip name='Slots'>"
    "<clip name='Slot01'/></clip></clip></clip></clip></clip>"
    "<graph name='Walk'><node name='ChartDef' id='ChartDef' transx='100' transy='600'/></graph>";
inline const char* kPlayableVariables =
    "<struct name='CharacterNurseCfg' Speed='280'/>"
    "<struct name='Level00Cfg' Time='100' GoalPoints='500' ExpertPoints='900' Customers='5,PatientA'/>"
    "<struct name='Level01Cfg' Time='100' GoalPoints='500' ExpertPoints='900' HardGoalPoints='700'"
    " HardExpertPoints='1200' Customers='5,PatientA'/>"
    "<struct name='Level02Cfg' Time='100' GoalPoints='500' ExpertPoints='900' Customers='5,PatientA'/>"
    "<struct name='Level03Cfg' Time='100' GoalPoints='500' ExpertPoints='900' Customers='5,PatientA'/>"
    "<struct name='Level10Cfg' Time='100' GoalPoints='0' ExpertPoints='0' Customers='5,PatientA'/>"
    "<struct name='PatientACfg' Template='PatientTemplate' ID='A' Requests='0,Medicine,4,Heal'/>";

inline std::string PlayableScene(const std::string& root, const std::string& variables) {
    return std::string("<scene>") + kPlayableLibrary + "<root>" + kPlayableRoot + root + "</root><variables>" +
           kPlayableVariables + variables + "</variables></scene>";
}

// A level whose clock, points and state the test sets; it notes its input
// and updates.
class ScriptedLevel : public TMedvale {
public:
    float GetGoalPoints() const override { return goal; }
    float GetExpertPoints() const override { return expert; }
    float GetShiftTime() const override { return shiftTime; }
    float GetTimeLeft() const override { return timeLeft; }
    int GetLevelPoints() const override { return points; }
    EMedvaleState::TYPE GetState() const override { return state; }
    void Update(float /*dt*/) override { log.push_back("update"); }
    void OnMouseMove(int x, int y) override { Note("move", x, y); }
    void OnMouseDown(int x, int y, int button) override { Note("down", x, y, button); }
    void OnMouseUp(int x, int y, int button) override { Note("up", x, y, button); }
    void OnKeyDown(int key) override { log.push_back("key-down " + std::to_string(key)); }
    void OnKeyUp(int key) override { log.push_back("key-up " + std::to_string(key)); }

    void Note(const std::string& what, int x, int y, int button = -1) {
        log.push_back(what + " " + std::to_string(x) + " " + std::to_string(y) +
                      (button >= 0 ? " " + std::to_string(button) : ""));
    }

    float goal = 5000.0f;
    float expert = 8000.0f;
    float shiftTime = 100.0f;
    float timeLeft = 100.0f;
    int points = 0;
    EMedvaleState::TYPE state = EMedvaleState::Playing;
    std::vector<std::string> log;
};

// The level screen with its level in the test's hands.
class TestLevelScreen : public TMedvaleGame {
public:
    void SetLevel(std::shared_ptr<IGame> given) { level = std::move(given); }
};

class LevelFixture : public restest::Fixture<menutest::FixedFontManager> {
protected:
    void SetUp() override {
        restest::Fixture<menutest::FixedFontManager>::SetUp();
        ASSERT_NE(SelectCurrentGameDescription("Medvale Brisko"), nullptr);
        Lark::SharedResourceManager = rm;
        Lark::GetSystem()->resourceManager = rm;
        Write("bars/time.tga", restest::Tga(kBarTimeWidth, 10, 0xFF00FF00u));
        Write("bars/goal.tga", restest::Tga(kBarGoalWidth, 10, 0xFFFFFF00u));
        Write("bars/expert.tga", restest::Tga(kBarExpertWidth, 10, 0xFFFF0000u));
        Write("fx/spark.xml", particletest::XmlArchive(particletest::QuietInfo()));
        ASSERT_TRUE(Load("manifest.xml",
                         "<ResourceManifest><Resources id='LevelTest'>"
                         "<Image id='IMAGE_TEST_TIME_BAR' path='bars/time.tga'/>"
                         "<Image id='IMAGE_TEST_GOAL_BAR' path='bars/goal.tga'/>"
                         "<Image id='IMAGE_TEST_EXPERT_BAR' path='bars/expert.tga'/>"
                         "<Font id='FONT_TEST' path='font'/>"
                         "<Particle id='PARTICLE_TEST' path='fx/spark.xml'/>"
                         "</Resources></ResourceManifest>"))
            << rm->GetLastError();
        ASSERT_TRUE(rm->LoadGroup("LevelTest"));
        previousHook = Lark::SetDataProblemHook([this](const std::string& m) { problems.push_back(m); });
        Lark::SetTrackEventObserver([this](const Lark::TrackedEvent& e) { events.push_back(e.name); });
        widgets = std::make_shared<Lark::WidgetManager>();
        app = std::make_shared<TApplication>();
        app->SetCutsceneShown(true);
        menus = CreateMenuManager(app, ID_NONE);
        app->SetMenuManager(menus);
    }

    void TearDown() override {
        // A screen's group load reports to the application: it ends first.
        testsupport::LetBackgroundLoadsFinish();
        screens.clear();
        menus.reset();
        app.reset();
        widgets.reset();
        Lark::SetTrackEventObserver(nullptr);
        Lark::SetDataProblemHook(previousHook);
        Lark::SharedResourceManager.reset();
        restest::Fixture<menutest::FixedFontManager>::TearDown();
    }

    // The fixture level under the file name of that level.
    void WriteLevel(int levelNumber, const std::string& text = FixtureText("LevelScreen.xml")) {
        char name[32];
        std::snprintf(name, sizeof name, "Level_%02d", levelNumber);
        Write(std::string("properties/level/") + name + ".xml", text);
    }

    // A level screen of the class T for the application's current level,
    // attached (and so loaded) unless told otherwise.
    template <class T = TMedvaleGame>
    std::shared_ptr<T> OpenScreen(bool attach = true) {
        auto screen = std::make_shared<T>();
        screen->Init(screen, app, "");
        screens.push_back(screen);
        if (attach) widgets->AddWidget(screen.get());
        return screen;
    }

    // A scene file with that text read into the screen's scene.
    void LoadScene(const std::shared_ptr<TMenuBase>& screen, const std::string& xml) {
        const std::string path = "properties/test/scene" + std::to_string(++scenes) + ".xml";
        Write(path, xml);
        ASSERT_TRUE(screen->GetScene()->LoadFromFile(path)) << screen->GetScene()->GetLastError();
    }

    // A fresh menu manager for the application.
    void RestartMenus() {
        menus = CreateMenuManager(app, ID_NONE);
        app->SetMenuManager(menus);
    }

    std::vector<int> StackIds() const {
        std::vector<int> ids;
        for (const MenuStackEntry& entry : menus->GetStack()) ids.push_back(entry.id);
        return ids;
    }

    std::shared_ptr<Lark::WidgetManager> widgets;
    std::shared_ptr<TApplication> app;
    std::shared_ptr<TMenuManager> menus;
    std::vector<std::shared_ptr<Lark::Widget>> screens;
    std::vector<std::string> problems;
    std::vector<std::string> events;
    Lark::DataProblemHook previousHook;
    int scenes = 0;
};

// A profile store in a folder of the test with one player, "Ann", who
// becomes the application's current game profile.
class PlayerProfiles {
public:
    std::shared_ptr<TGameProfile> Open(const std::shared_ptr<TApplication>& app, const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        testsupport::OpenProfileStore(app, folder, storage, profiles);
        if (!profiles->CreateNamedProfile(L"Ann")) return nullptr;
        app->SetProfileManager(profiles);
        return app->GetCurrentGameProfile();
    }
    void Close() {
        if (profiles) profiles->Release();
        profiles.reset();
        Lark::SetActivePlayerProfile(nullptr);
        Lark::SetProfileServices({});
        storage.reset();
    }

    std::shared_ptr<Lark::ProfileManager> storage;
    std::shared_ptr<TProfileManager> profiles;
};

// The level object itself over a plain game screen, made from a scene the
// test writes (stage 0's group).
class LevelObjectFixture : public LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        ResetLevelStateCountdown();
        screen = std::make_shared<TGameBase>();
        screen->Init(screen, app, "");
        screen->Load();
    }
    void TearDown() override {
        level.reset();
        screen.reset();
        LevelFixture::TearDown();
    }
    std::shared_ptr<TMedvale> StartScene(const std::string& xml) {
        screen->GetScene()->SetGroupMask(1);
        LoadScene(screen, xml);
        level = std::dynamic_pointer_cast<TMedvale>(TMedvaleImpl::Create(screen));
        return level;
    }

    std::shared_ptr<TGameBase> screen;
    std::shared_ptr<TMedvale> level;
};

}  // namespace leveltest
