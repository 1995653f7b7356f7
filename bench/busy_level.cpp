// One frame of a busy level: the processor time of the frame's update and of
// its draw submission, and their sum as a share of the 16.7 ms a 60 Hz frame
// allows.
//
//   bench_busy_level [Google Benchmark flags]
//
// The level is the first sample level in its tenth stage (the row
// "Level09Cfg"), read from the built archives (Game.pak and Game_en.pak in
// the build's bin/ folder) into the game's own level screen and level
// object, with every picture decoded at its real size. In place of the stage's arrivals the bench sends a patient
// into every room as a player's drop does (one to the surgery room with the
// doctor, one who calls the visitor), with patience that does not run out so
// that the rooms stay occupied, keeps two more waiting at the reception, and
// sends 30 patients wandering between the two floors' wandering spots, which
// keeps the elevator running; the nurse walks between the floors too. Every
// 10 frames a particle effect is spawned while fewer than 12 systems are
// alive, and every 12 frames a point effect rises (about seven alive). With
// the staff that makes about forty characters, most of them walking.
//
// A frame is what the main loop does: the widget manager's update by 1/60 s
// (the screen's scene, particles and the level's update), then the frame's
// drawing (scene traversal, the HUD, the particles as an overlay) down to a
// renderer that builds and batches quads like the common renderer does and
// drops the batches instead of handing them to a device. The bench's own
// upkeep (refilling rooms, spawning effects) runs outside the timed parts.
//
// Counters: update_ms and draw_ms (processor time per frame of each part),
// frame_ms (their sum), frame_ratio (frame_ms / 16.7), quads (quads per
// frame), and at the end of the run: characters (walking counts those on
// the way or in the elevator), rooms and rooms_occupied, particle_systems
// and point_effects. Build it optimised (CMAKE_BUILD_TYPE=Release); it needs
// no display.

#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/GameDescription.h"
#include "framework/app/System.h"
#include "framework/audio/SoundManager.h"
#include "framework/data/FileSystem.h"
#include "framework/data/Random.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/graphics/RendererCommon.h"
#include "framework/particles/ParticleManager.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Graph.h"
#include "framework/scene/Scene.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/Config.h"
#include "game/app/ConfigRows.h"
#include "game/app/TApplication.h"
#include "game/characters/Doctor.h"
#include "game/characters/Intruder.h"
#include "game/characters/Nurse.h"
#include "game/characters/Paramedic.h"
#include "game/characters/Patient.h"
#include "game/characters/Pet.h"
#include "game/characters/Visitor.h"
#include "game/level/MedvaleGame.h"
#include "game/level/MedvaleImpl.h"
#include "game/level/MedvaleStates.h"
#include "game/level/PointEffect.h"
#include "game/menus/MenuManager.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Reception.h"
#include "platform/audio/Audio.h"
#include "BatchDroppingRenderer.h"

namespace {

using namespace Lark;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr float kFrame = 1.0f / 60.0f;
constexpr double kFrameBudgetMs = 1000.0 / 60.0;
constexpr int kStage = 9;
constexpr int kWanderers = 30;
// Particle systems kept alive (spawned every 10 frames up to this many).
constexpr int kParticleSystems = 12;

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// The level object with the members the bench fills in reach.
class BusyLevel : public TMedvaleImpl {
public:
    using TMedvaleImpl::doctors;
    using TMedvaleImpl::intruders;
    using TMedvaleImpl::nurse;
    using TMedvaleImpl::paramedics;
    using TMedvaleImpl::patientSchedule;
    using TMedvaleImpl::patients;
    using TMedvaleImpl::receptions;
    using TMedvaleImpl::pets;
    using TMedvaleImpl::visitors;
    using TMedvaleImpl::pointEffects;
    using TMedvaleImpl::rooms;
    using TMedvaleImpl::timeLeft;
};

// The game's level screen, making the bench's level object.
class BusyLevelScreen : public TMedvaleGame {
public:
    bool StartLevel() override
    {
        TGameBase::Load();
        std::shared_ptr<Scene> levelScene = GetScene();
        levelScene->SetGroupMask(StageGroupMask(kStage, false));
        if (!levelScene->LoadFromFile(LevelFilePath(modeName))) {
            std::fprintf(stderr, "the level does not load: %s\n", levelScene->GetLastError().c_str());
            return false;
        }
        CreateButtonsFromScene();
        level = TMedvaleImpl::Start(std::make_shared<BusyLevel>(), LockSelf<TGameBase>());
        return level != nullptr;
    }
    std::shared_ptr<BusyLevel> Busy() const { return std::dynamic_pointer_cast<BusyLevel>(level); }
};

// The bin/ folder of the build the bench belongs to.
std::filesystem::path BinFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return exe.parent_path().parent_path() / "bin";
}

class Busy {
public:
    bool Start()
    {
        LarkSrand(7);
        if (!SelectCurrentGameDescription("Medvale Brisko")) return Fail("no game description");
        const std::filesystem::path bin = BinFolder();
        if (!InitFileSystem((bin / "medvale").c_str()) ||
            MountArchive((bin / "Game.pak").c_str(), nullptr, false) != 1 ||
            MountArchive((bin / "Game_en.pak").c_str(), nullptr, false) != 1)
            return Fail("the archives do not mount from " + bin.string());
        // Sounds decode into the headless output, which plays nothing.
        Platform::Audio::ForceDeviceKind(Platform::Audio::DeviceKind::Headless);
        sounds = std::make_shared<DSoundManager>();
        if (!sounds->Init()) return Fail("no sound output");
        GetSystem()->soundManager = sounds;
        renderer = std::make_shared<BatchDroppingRenderer>();
        renderer->Init(nullptr, kWidth, kHeight);
        static BatchDroppingRenderer* factory = renderer.get();
        ResourceManager::SetImageFactory([]() { return factory->CreateImage(); });
        ResourceManager::SetTextureFactory([]() { return factory->CreateTexture(); });
        resources = std::make_shared<ResourceManager>();
        GetSystem()->resourceManager = resources;
        SharedResourceManager = resources;
        resources->SetAtlasImageFolder("properties/atlases/textures");
        resources->SetAtlasFolder("properties/atlases");
        for (const char* manifest : {"properties/ResourceManifest.xml", "properties/ResourceManifest_fonts.xml",
                                     "properties/ResourceManifest_platform_images.xml"})
            if (!resources->LoadResourceManifest(manifest)) return Fail(resources->GetLastError());
        resources->LoadAtlasDescriptions("Init");
        for (const char* group : {"Init", "TitleScreen", "CommonGame"})
            if (!resources->LoadGroup(group))
                return Fail(std::string("group ") + group + ": " + resources->GetLastError());

        widgets = std::make_shared<WidgetManager>();
        app = std::make_shared<TApplication>();
        // The application made itself the drawing host; the bench's renderer
        // takes its place.
        host = std::make_unique<ScopedGraphicsHost>(renderer.get(), kWidth, kHeight);
        app->SetCutsceneShown(true);
        app->SetCurrentLevel(0);
        app->SetCurrentStage(kStage);
        menus = CreateMenuManager(app, ID_NONE);
        app->SetMenuManager(menus);
        screen = std::make_shared<BusyLevelScreen>();
        screen->Init(screen, app, "");
        std::vector<std::string> groups;
        std::vector<std::string> atlases;
        screen->ListResourceGroups(groups, atlases);
        for (const std::string& group : groups)
            if (!resources->LoadGroup(group)) return Fail("group " + group + ": " + resources->GetLastError());
        widgets->AddWidget(screen.get());
        level = screen->Busy();
        if (!level) return Fail("the level object was not made");
        // Out of the briefing and into play.
        for (int i = 0; i < 600 && level->GetState() != EMedvaleState::Playing; ++i) Frame();
        if (level->GetState() != EMedvaleState::Playing) level->SetState(EMedvaleState::Playing);
        for (int i = 0; i < 3; ++i) Frame();
        if (level->GetState() != EMedvaleState::Playing) return Fail("the level does not play");
        // Patients stay until the bench is done.
        for (const char* row : {"PatientSimple", "PatientSurgery", "PatientVisit", "PatientPair"}) {
            if (auto config = level->GetConfig()->FindCustomerConfig(row)) {
                config->patience = 1.0e6f;
                config->patiencePenalty = 0.0f;
            }
        }
        // The bench's patients stand in for the stage's arrivals.
        level->patientSchedule.clear();
        FillRooms();
        for (int i = 0; i < kWanderers; ++i) AddWanderer();
        // Settle: the rooms' patients brought in, the wanderers spread out.
        for (int i = 0; i < 60 * 20; ++i) Frame();
        return true;
    }

    // One untimed frame with the bench's upkeep.
    void Frame()
    {
        Upkeep();
        Update();
        Draw();
    }

    void Upkeep()
    {
        ++frame;
        if (!level || level->GetState() != EMedvaleState::Playing) return;
        level->timeLeft = 1.0e6f;
        if (frame % 60 == 0) FillRooms();
        const auto& particles = screen->GetParticleManager();
        if (frame % 10 == 0 && particles && particles->GetCount() < kParticleSystems) {
            static const char* const kEffects[] = {"PARTICLE_SPARKLE", "PARTICLE_M_FIREWORKS", "PARTICLE_M_FIREWORKS2"};
            screen->SpawnParticles(kEffects[(frame / 10) % 3], static_cast<float>(100 + LarkRand() % 800),
                                   static_cast<float>(100 + LarkRand() % 550));
        }
        if (frame % 12 == 0) {
            if (auto effect = level->AddPointEffect(static_cast<float>(150 + LarkRand() % 700),
                                                    static_cast<float>(200 + LarkRand() % 400)))
                effect->AddPoints(100, Color(255, 255, 200, 40));
        }
        WalkNurse();
    }

    void Update() { widgets->UpdateFrameElapsed(kFrame); }

    void Draw()
    {
        renderer->BeginFrame();
        screen->MarkDirty();
        widgets->DrawScreen();
        renderer->EndFrame();
    }

    // What is alive in the level now.
    struct Census {
        int characters = 0;
        int walking = 0;
        int roomsOccupied = 0;
        int rooms = 0;
        int particleSystems = 0;
        int pointEffects = 0;
    };
    Census Count() const
    {
        Census c;
        auto add = [&c](const auto& list) {
            for (const auto& character : list) {
                if (!character) continue;
                ++c.characters;
                if (character->IsWalking() || character->IsUsingElevator()) ++c.walking;
            }
        };
        add(level->patients);
        add(level->paramedics);
        add(level->doctors);
        add(level->visitors);
        add(level->intruders);
        add(level->pets);
        add(std::vector<std::shared_ptr<TMedvaleNurse>>{level->nurse});
        for (const auto& [number, room] : level->rooms) {
            ++c.rooms;
            if (room && room->GetOccupant()) ++c.roomsOccupied;
        }
        if (screen->GetParticleManager()) c.particleSystems = screen->GetParticleManager()->GetCount();
        c.pointEffects = static_cast<int>(level->pointEffects.size());
        return c;
    }

    std::shared_ptr<BatchDroppingRenderer> renderer;
    std::shared_ptr<BusyLevel> level;

private:
    bool Fail(const std::string& why)
    {
        std::fprintf(stderr, "busy level: %s\n", why.c_str());
        return false;
    }

    std::shared_ptr<TMedvalePatient> MakePatient(const std::string& row)
    {
        auto config = std::dynamic_pointer_cast<TMedvalePatientConfig>(level->GetConfig()->FindCustomerConfig(row));
        std::shared_ptr<Scene> scene = screen->GetScene();
        ClipPtr characters = scene->FindClip("_root.Characters");
        ClipPtr model = config ? scene->FindClip("_library." + config->templateName) : nullptr;
        if (!characters || !model) return {};
        ClipPtr clip = characters->AddChildCopy(model);
        clip->SetName("BenchPatient" + std::to_string(++made));
        auto patient = CreateMedvalePatient(level, clip, config);
        if (patient) level->patients.push_back(patient);
        return patient;
    }

    // A patient for every room without one, taken from the reception as a
    // player's drop sends one; once every room is occupied, two more wait
    // at the reception.
    void FillRooms()
    {
        std::shared_ptr<TReception> reception = level->receptions.empty() ? nullptr : level->receptions.front();
        if (!reception) return;
        bool full = true;
        for (const auto& [number, room] : level->rooms) {
            if (!room || room->GetOccupant()) continue;
            full = false;
            if (!reception->HasFreeSlot()) return;
            // A surgery, a visitor call and plain requests, so that the
            // doctor, the visitor and the paramedic keep busy.
            static const char* const kRows[] = {"PatientSurgery", "PatientVisit", "PatientSimple", "PatientPair"};
            auto patient = MakePatient(kRows[number % 4]);
            if (!patient) continue;
            patient->SetReceptionSlot(reception->TakeFreeSlot(patient));
            patient->SetState(kPatientAtReception);
            room->SetOccupant(patient);
            patient->AssignRoom(room);
            patient->MoveToRoom();
        }
        while (full && waiting < 2 && reception->HasFreeSlot()) {
            auto patient = MakePatient("PatientPair");
            if (!patient) return;
            patient->SetReceptionSlot(reception->TakeFreeSlot(patient));
            patient->SetState(kPatientAtReception);
            ++waiting;
        }
    }

    void AddWanderer()
    {
        auto patient = MakePatient(made % 2 ? "PatientSimple" : "PatientPair");
        if (!patient) return;
        patient->PlaceAtNode(level->FindGraphNodeById("ADHD"));
        patient->SetState(kPatientWandering);
    }

    // The nurse walks from one end of the ward to the other, through the
    // elevator.
    void WalkNurse()
    {
        std::shared_ptr<TMedvaleNurse> nurse = level->nurse;
        if (!nurse || nurse->IsWalking() || nurse->IsUsingElevator()) return;
        nurseUp = !nurseUp;
        nurse->WalkTo(level->FindGraphNodeByName(nurseUp ? "Floor01Room01Def" : "Floor00Entrance"), nullptr);
    }

    std::shared_ptr<ResourceManager> resources;
    std::shared_ptr<DSoundManager> sounds;
    std::unique_ptr<ScopedGraphicsHost> host;
    std::shared_ptr<WidgetManager> widgets;
    std::shared_ptr<TApplication> app;
    std::shared_ptr<TMenuManager> menus;
    std::shared_ptr<BusyLevelScreen> screen;
    long long frame = 0;
    int made = 0;
    int waiting = 0;
    bool nurseUp = false;
};

Busy* TheLevel()
{
    static Busy* busy = [] {
        auto* made = new Busy;
        if (!made->Start()) {
            delete made;
            return static_cast<Busy*>(nullptr);
        }
        return made;
    }();
    return busy;
}

void BM_BusyLevelFrame(benchmark::State& state)
{
    Busy* busy = TheLevel();
    if (!busy) {
        state.SkipWithError("the busy level could not be built");
        return;
    }
    double updateMs = 0;
    double drawMs = 0;
    const long long quadsBefore = busy->renderer->quads;
    for (auto _ : state) {
        state.PauseTiming();
        busy->Upkeep();
        state.ResumeTiming();
        const double t0 = ThreadCpuMs();
        busy->Update();
        const double t1 = ThreadCpuMs();
        busy->Draw();
        const double t2 = ThreadCpuMs();
        updateMs += t1 - t0;
        drawMs += t2 - t1;
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["update_ms"] = updateMs / frames;
    state.counters["draw_ms"] = drawMs / frames;
    state.counters["frame_ms"] = (updateMs + drawMs) / frames;
    state.counters["frame_ratio"] = (updateMs + drawMs) / frames / kFrameBudgetMs;
    state.counters["quads"] = static_cast<double>(busy->renderer->quads - quadsBefore) / frames;
    const Busy::Census census = busy->Count();
    state.counters["characters"] = census.characters;
    state.counters["walking"] = census.walking;
    state.counters["rooms_occupied"] = census.roomsOccupied;
    state.counters["rooms"] = census.rooms;
    state.counters["particle_systems"] = census.particleSystems;
    state.counters["point_effects"] = census.pointEffects;
}
BENCHMARK(BM_BusyLevelFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
