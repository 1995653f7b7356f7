#pragma once
// What the tests of the running shift stand on: the level tests' fixture, a
// level screen that records the sounds and particles it is asked for, and a
// level object whose members the tests reach, started from a playable
// scene and driven frame by frame at 1/60 s.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "framework/data/Random.h"
#include "game/level/GameBase.h"
#include "game/level/MedvaleEffects.h"
#include "game/level/MedvaleImpl.h"
#include "game/level/MedvaleStates.h"
#include "level/LevelTestSupport.h"

namespace playingtest {

constexpr float kFrame = 1.0f / 60.0f;

// Notes "sound <id>", "spawn <name> <x> <y>" and, for a spawn into a layer,
// "spawn <name> <x> <y> in <layer>".
class RecordingScreen : public TGameBase {
public:
    void PlaySound(const std::string& id) override { record.push_back("sound " + id); }
    void SpawnParticles(std::shared_ptr<Lark::Scene> /*scene*/, const std::string& name, float x,
                        float y) override {
        char text[96];
        std::snprintf(text, sizeof text, "spawn %s %g %g", name.c_str(), x, y);
        record.push_back(text);
    }
    using TGameBase::SpawnParticles;
    void SpawnParticles(const std::string& name, float x, float y) override {
        SpawnParticles(GetScene(), name, x, y);
    }
    void SpawnParticlesIn(const Lark::ClipPtr& layer, const std::string& name, float x, float y) override {
        char text[160];
        std::snprintf(text, sizeof text, "spawn %s %g %g in %s", name.c_str(), x, y,
                      layer ? layer->GetName().c_str() : "");
        record.push_back(text);
    }
    std::vector<std::string> record;
};

// A zoom manager of the 1024 x 768 screen, without scaling, installed for
// as long as the object lives; the one before comes back afterwards. Tests
// of the player's input point with it (markers are hit at its last point).
class ScopedZoom {
public:
    ScopedZoom() : previous(Lark::GetSystem()->zoomManager), zoom(std::make_shared<Lark::WinZoomManager>()) {
        Lark::GetSystem()->zoomManager = zoom;
        zoom->SetLogicalSize(1024, 768);
        zoom->SetWindowSize(1024, 768, false);
        zoom->Reset();
    }
    ~ScopedZoom() { Lark::GetSystem()->zoomManager = previous; }
    ScopedZoom(const ScopedZoom&) = delete;
    ScopedZoom& operator=(const ScopedZoom&) = delete;
    const std::shared_ptr<Lark::IZoomManager>& Get() const { return zoom; }

private:
    std::shared_ptr<Lark::IZoomManager> previous;
    std::shared_ptr<Lark::IZoomManager> zoom;
};

// The level object with its members in the tests' reach.
class OpenLevel : public TMedvaleImpl {
public:
    using TMedvaleImpl::bankedPoints;
    using TMedvaleImpl::commands;
    using TMedvaleImpl::expertReached;
    using TMedvaleImpl::goalReached;
    using TMedvaleImpl::health;
    using TMedvaleImpl::intruders;
    using TMedvaleImpl::nurse;
    using TMedvaleImpl::overtimeIndicator;
    using TMedvaleImpl::paramedics;
    using TMedvaleImpl::patientSchedule;
    using TMedvaleImpl::patients;
    using TMedvaleImpl::playerActions;
    using TMedvaleImpl::pointEffects;
    using TMedvaleImpl::receptions;
    using TMedvaleImpl::requests;
    using TMedvaleImpl::rooms;
    using TMedvaleImpl::shiftEnding;
    using TMedvaleImpl::timeElapsed;
    using TMedvaleImpl::timeLeft;
    using TMedvaleImpl::tutorial;
    using TMedvaleImpl::SortCharactersByDepth;
    using TMedvaleImpl::RefuseForFullCart;
    void RunPatientPairs() { UpdatePatientPairs(); }
};

class PlayingFixture : public leveltest::LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        ResetLevelStateCountdown();
        ResetMovableEffectCounters();
        LarkSrand(1);
        screen = std::make_shared<RecordingScreen>();
        screen->Init(screen, app, "");
        screen->Load();
    }
    void TearDown() override {
        level.reset();
        screen.reset();
        LevelFixture::TearDown();
    }

    // The level made from a playable scene with these parts (the stage
    // row "Level00Cfg" may be given in the variables instead of the default
    // one).
    std::shared_ptr<OpenLevel> Start(const std::string& root = "", const std::string& variables = "",
                                     const std::string& library = "") {
        screen->GetScene()->SetGroupMask(app->IsEndlessMode() ? 1024 : 1 << app->GetCurrentStage());
        std::string scene = leveltest::PlayableScene(root, variables);
        if (!library.empty()) scene.replace(scene.find("</library>"), 0, library);
        LoadScene(screen, scene);
        screen->CreateButtonsFromScene();
        level = std::dynamic_pointer_cast<OpenLevel>(TMedvaleImpl::Start(std::make_shared<OpenLevel>(), screen));
        return level;
    }
    // From the briefing into play (the briefing waits six updates).
    void Play() {
        for (int i = 0; i < 7 && level->GetState() != EMedvaleState::Playing; ++i) level->Update(kFrame);
        ASSERT_EQ(level->GetState(), EMedvaleState::Playing);
    }
    void Frames(int n, float dt = kFrame) {
        for (int i = 0; i < n; ++i) level->Update(dt);
    }
    // The records that begin with that text.
    std::vector<std::string> Records(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& line : screen->record)
            if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
        return found;
    }

    std::shared_ptr<RecordingScreen> screen;
    std::shared_ptr<OpenLevel> level;
};

}  // namespace playingtest
