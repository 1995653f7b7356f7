#pragma once
// A headless level for tests: a TMedvale over a game screen whose scene
// comes from a file or is built by the test. Each frame does what the level
// does, in its order, on a fixed step of 1/60 s with a seeded generator;
// sounds, particles, effects and notifications are recorded, and the trace
// lines of the game and its data problems are collected. A watchdog ends a
// scenario that does not finish within its frame cap, failing the test and
// printing the trace.

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/data/DataProblems.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"

namespace Lark {
class TCommandManager;
}

class TMedvaleAirConditioner;
class TMedvaleDepartment;
class TMedvaleAmbulance;
class TMedvaleHelicopter;
class TMedvalePatient;
class TMedvaleIntruder;
class TMedvaleNurse;
class TMedvalePet;
class TReception;
class TMedvaleParamedic;
class TMedvaleDoctor;
class TMedvaleVisitor;

namespace testlevel {

// The level's screen: records what the level code asks of it (and still
// starts and spawns the particles).
class FakeGameScreen : public TGameBase {
public:
    void PlaySound(const std::string& soundId) override;
    void StartParticles(std::shared_ptr<Lark::Scene> scene, const std::string& path) override;
    using TGameBase::SpawnParticles;
    using TGameBase::StartParticles;
    void SpawnParticles(std::shared_ptr<Lark::Scene> scene, const std::string& name, float x, float y) override;

    // "sound <id>", "particles <path>", "spawn <name> <x> <y>".
    std::vector<std::string>* record = nullptr;
    // Called with each sound as it plays (a test looks at the level then).
    std::function<void(const std::string&)> onSound;
};

class FakeLevel : public TMedvale {
public:
    static constexpr float kStep = 1.0f / 60.0f;

    // An empty scene, filled by the test through GetScene.
    static std::shared_ptr<FakeLevel> Create(unsigned seed = 1);
    // The scene read from that file through the file layer; empty (with a
    // test failure) when it does not load.
    static std::shared_ptr<FakeLevel> CreateFromFile(const std::string& path, unsigned seed = 1);

    ~FakeLevel() override;

    std::shared_ptr<Lark::Scene> GetScene() const;
    // CreateFromFile, then LoadLevel: the level as the loader makes it.
    static std::shared_ptr<FakeLevel> CreateLevel(const std::string& path, unsigned seed = 1);
    // Makes the configuration again from the scene's "Cfg" variables (after
    // a test changed them).
    void MakeConfig();
    // Makes the level's objects from its scene and configuration as the
    // level loader does, in its order: the elevators (one per
    // "ElevatorShaft..." variable, in name order), the patient rooms of the
    // stage (a row whose "Group" leaves out the scene's group mask gets no
    // room) and their pairs, the reception desks 0, 1, ... until one is
    // missing, the helicopter and the ambulance (when the root has their
    // clips), the nurse (when the scene has "Characters.Nurse") and an
    // intruder or pet for each child of "Characters" named "Intruder..." or
    // "Pet...", the click targets of the "...Def" variables (buttons of the
    // screen, within the stage's group), the surgery room and the air
    // conditioner, whose mode the nurse is given. The staff come from the
    // other children of "Characters" (paramedics, doctors and visitors by
    // name); the paramedics hear the air conditioner's mode too. The objects
    // a scene lacks stay empty. Frame updates them (the nurse first).
    void LoadLevel();
    const std::shared_ptr<FakeGameScreen>& GetFakeScreen() const { return screen; }

    // One frame of the level with that step, then the screen's scene
    // updated and drawn (without a renderer) as the game loop does, so that
    // animation ends are reported.
    void Frame(float dt = kStep);
    void RunFrames(int count);
    // Runs frames until done() holds; false, with a test failure that
    // prints the trace, when frameCap frames pass first.
    bool RunUntil(const std::function<bool()>& done, int frameCap, const std::string& scenario);
    int GetFrameCount() const { return frames; }

    // IGame.
    std::shared_ptr<TGameBase> GetScreen() override { return screen; }
    std::shared_ptr<TElevator> GetElevator(int index) override;
    std::shared_ptr<TMedvaleConfig> GetConfig() override { return config; }
    std::shared_ptr<Lark::TCommandManager> GetCommandManager() override { return commands; }
    void RegisterRequest(const std::string& key, std::shared_ptr<TRequest> request) override;
    // Counted in points, and given to the nurse when there is one.
    void AddPoints(int amount) override;
    std::shared_ptr<TPlayerCharacter> GetPlayer() override;

    // TMedvale.
    std::shared_ptr<TMedvaleRoom> FindRoom(int roomNumber) override;
    std::shared_ptr<TMedvaleSurgeryRoom> GetSurgeryRoom() override { return surgeryRoom; }
    std::vector<std::shared_ptr<TMedvaleRoom>> GetRoomsOnFloor(int floor) override;
    std::shared_ptr<Lark::TGraphNode> FindGraphNodeById(const std::string& id) override;
    void AddMovableEffect(float duration, std::shared_ptr<TCharacter> source, float x, float y,
                          const std::string& clipName) override;
    void AddMovableEffectToTarget(float duration, std::shared_ptr<TCharacter> source,
                                  std::shared_ptr<TMedvalePatient> target, const std::string& clipName) override;
    void AwardFlowersPoints(float x, float y) override;
    void OnPatientMoved(std::shared_ptr<TMedvalePatient> patient) override;
    void OnPatientHealed(std::shared_ptr<TMedvalePatient> patient) override;
    void QueueParamedicJob(ParamedicJob job) override;
    void QueueDoctorJob(DoctorJob job) override;
    bool ClaimFreeVisitor(VisitorCall call) override;
    std::shared_ptr<TMedvaleDoctor> GetDoctor(int index) override;
    bool IsActionInProgress() override { return actionInProgress; }
    void ClearActionInProgress() override { actionInProgress = false; }

    // The request held under the key, or empty.
    std::shared_ptr<TRequest> FindRequest(const std::string& key) const;
    size_t GetRequestCount() const { return requests.size(); }
    // The "RequestPoints" price of an item kind (100 by default).
    int GetRequestPoints(const std::string& itemName) const override;

    // What happened, in order: the screen's records and "effect <name>",
    // "effect-to-target <name>", "flowers <points> <x> <y>",
    // "patient-moved", "patient-healed".
    std::vector<std::string> record;
    // The game's trace lines and the data problems reported ("data: ...").
    std::vector<std::string> trace;
    std::string TraceText() const;

    int points = 0;
    int healedCount = 0;
    int lostCount = 0;
    bool actionInProgress = false;
    std::deque<ParamedicJob> paramedicJobs;
    std::deque<DoctorJob> doctorJobs;

    // The building LoadLevel made (a test may also put its own objects
    // here to have them updated).
    std::map<int, std::shared_ptr<TMedvaleRoom>> rooms;
    // One per department row, each playing its particles on a combo.
    std::vector<std::shared_ptr<TMedvaleDepartment>> departments;
    std::vector<std::shared_ptr<TReception>> receptions;
    std::vector<std::shared_ptr<TElevator>> elevators;
    std::shared_ptr<TMedvaleSurgeryRoom> surgeryRoom;
    std::shared_ptr<TMedvaleAirConditioner> airConditioner;
    std::shared_ptr<TMedvaleHelicopter> helicopter;
    std::shared_ptr<TMedvaleAmbulance> ambulance;
    // Updated last in each frame; a patient that has left (HasLeft) is
    // dropped from the list after its update.
    std::vector<std::shared_ptr<TMedvalePatient>> patients;
    std::shared_ptr<TMedvaleNurse> nurse;
    // The staff, updated each frame (paramedics and doctors each followed
    // by the hand-out of their queue's front job).
    std::vector<std::shared_ptr<TMedvaleParamedic>> paramedics;
    std::vector<std::shared_ptr<TMedvaleDoctor>> doctors;
    std::vector<std::shared_ptr<TMedvaleVisitor>> visitors;
    std::vector<std::shared_ptr<TMedvaleIntruder>> intruders;
    std::vector<std::shared_ptr<TMedvalePet>> pets;

private:
    FakeLevel() = default;
    static std::shared_ptr<FakeLevel> Make(unsigned seed);
    void MakeRooms();
    void MakeClickTargets();
    // The air conditioner broke down or was repaired: the paramedics hear
    // of it, then the nurse (recorded as "air-conditioner working" /
    // "air-conditioner broken").
    void TellStaffAirConditionerWorking(bool working);

    std::shared_ptr<FakeGameScreen> screen;
    std::shared_ptr<TMedvaleConfig> config;
    std::shared_ptr<Lark::TCommandManager> commands;
    std::map<std::string, std::shared_ptr<TRequest>> requests;
    int frames = 0;
    Lark::DataProblemHook previousHook;
};

// A temporary folder mounted into the file layer for the length of a test,
// to write scene files into.
class SceneFolder {
public:
    SceneFolder();
    ~SceneFolder();
    SceneFolder(const SceneFolder&) = delete;
    SceneFolder& operator=(const SceneFolder&) = delete;

    void Write(const std::string& name, const std::string& text) const;
    const std::filesystem::path& GetPath() const { return path; }

private:
    std::filesystem::path path;
};

}  // namespace testlevel
