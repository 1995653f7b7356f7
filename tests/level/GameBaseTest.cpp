// The game screen base: where a named particle effect is found, starting a
// scene's particle clip, the elapsed time, the particles drawn above every
// widget, the current profile saved when the screen goes, Escape, and a
// screen that was never loaded.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/data/ProfileManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/RecordingRenderer.h"
#include "framework/particles/ParticleManager.h"
#include "framework/particles/ParticleSystem.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ParticleControler.h"
#include "framework/scene/Scene.h"
#include "framework/widgets/Widget.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/level/GameBase.h"
#include "level/LevelTestSupport.h"

namespace {

using PFX::pfxParticleSystem;

std::shared_ptr<pfxParticleSystem> StoppedSystem() {
    auto system = std::make_shared<pfxParticleSystem>();
    system->GetInfo() = particletest::QuietInfo();
    EXPECT_TRUE(system->IsStopped());
    return system;
}

// A clip under parent holding a particle system.
std::shared_ptr<pfxParticleSystem> AddParticleClip(const Lark::ClipPtr& parent, const std::string& name) {
    Lark::ClipPtr clip = Lark::CreateClip(name);
    auto system = StoppedSystem();
    clip->SetContent(std::make_shared<Lark::TParticleControler>(system, false));
    parent->AddChild(clip);
    return system;
}

class GameBaseTest : public leveltest::LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        screen = CreateGameBase(app, "properties/ignored.xml");
        screen->Load();
        LoadScene(screen, "<scene><root/></scene>");
        root = screen->GetScene()->GetRoot();
        ASSERT_NE(root, nullptr);
    }
    void TearDown() override {
        screen.reset();
        LevelFixture::TearDown();
    }

    std::shared_ptr<TGameBase> screen;
    Lark::ClipPtr root;
};

TEST_F(GameBaseTest, SpawnedEffectsAreFoundUnderTheRootThenByFullPathThenAsResources) {
    Lark::ClipPtr effects = Lark::CreateClip("Effects");
    root->AddChild(effects);
    auto relative = AddParticleClip(effects, "Spark");
    // A child named "_root" makes "_root.Burst" a path below the root as
    // well as a full path: the full path wins.
    Lark::ClipPtr shadow = Lark::CreateClip("_root");
    root->AddChild(shadow);
    auto shadowed = AddParticleClip(shadow, "Burst");
    auto full = AddParticleClip(root, "Burst");
    root->AddChild(Lark::CreateClip("Plain"));
    ASSERT_NE(shadowed, full);

    struct Case {
        std::string name;
        std::shared_ptr<pfxParticleSystem> expected;  // empty: a new system of the resource
        bool spawns;
    } const cases[] = {
        {"Effects.Spark", relative, true},
        {"_root.Effects.Spark", relative, true},
        {"_root.Burst", full, true},
        {"PARTICLE_TEST", nullptr, true},
        {"Plain", nullptr, false},
        {"Nothing.Here", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<PFX::pfxParticleManager>& manager = screen->GetParticleManager();
        manager->KillAll();
        ASSERT_EQ(manager->GetCount(), 0);
        screen->SpawnParticles(c.name, Lark::LarkVector2(40.0f, 50.0f));
        ASSERT_EQ(manager->GetCount(), c.spawns ? 1 : 0);
        if (!c.spawns) continue;
        std::shared_ptr<pfxParticleSystem> spawned = manager->GetSystem(0);
        ASSERT_NE(spawned, nullptr);
        if (c.expected) {
            EXPECT_EQ(spawned, c.expected);
        } else {
            EXPECT_NE(spawned, relative);
            EXPECT_NE(spawned, full);
            EXPECT_EQ(spawned->GetName(), "PARTICLE_TEST");
        }
    }
}

// Spawned into a layer, a new system of the resource runs as a particle
// clip there, at its point, drawn in the layer's place (after the pictures
// before it, before those after it), not over every widget; a later spawn
// takes the finished ones away.
TEST_F(GameBaseTest, ParticlesSpawnedIntoALayerAreDrawnInItsPlace) {
    Lark::ClipPtr panel = Lark::CreateClip("Panel");
    panel->SetPosition(512.0f, 384.0f);
    root->AddChild(panel);
    panel->AddChild(Lark::CreateClip("Back"));
    Lark::ClipPtr layer = Lark::CreateClip("Fireworks");
    panel->AddChild(layer);
    panel->AddChild(Lark::CreateClip("Text"));

    screen->SpawnParticlesIn(layer, "PARTICLE_TEST", 100.0f, 350.0f);
    EXPECT_EQ(screen->GetParticleManager()->GetCount(), 0);
    ASSERT_EQ(layer->GetChildCount(), 1);
    Lark::ClipPtr burst = layer->GetChild(0);
    auto controller = std::dynamic_pointer_cast<Lark::TParticleControler>(burst->GetContent());
    ASSERT_NE(controller, nullptr);
    std::shared_ptr<pfxParticleSystem> system = controller->GetParticleSystem();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetName(), "PARTICLE_TEST");
    EXPECT_FALSE(system->IsStopped());
    EXPECT_FLOAT_EQ(burst->GetWorldPosition().x, 100.0f);
    EXPECT_FLOAT_EQ(burst->GetWorldPosition().y, 350.0f);
    EXPECT_EQ(panel->GetChild(1), layer);

    // Nothing without the resource or the layer.
    screen->SpawnParticlesIn(layer, "PARTICLE_MISSING", 1.0f, 2.0f);
    screen->SpawnParticlesIn(nullptr, "PARTICLE_TEST", 1.0f, 2.0f);
    EXPECT_EQ(layer->GetChildCount(), 1);
    EXPECT_EQ(screen->GetParticleManager()->GetCount(), 0);

    // The burst ends (the test's effect would run for ever).
    system->GetInfo().fLifetime = 0.1f;
    system->GetInfo().fParticleLifeMin = system->GetInfo().fParticleLifeMax = 0.1f;
    system->Start();
    for (int i = 0; i < 10; ++i) system->Update(0.1f);
    ASSERT_TRUE(system->IsStopped());
    ASSERT_EQ(system->GetLiveCount(), 0);
    screen->SpawnParticlesIn(layer, "PARTICLE_TEST", 900.0f, 150.0f);
    ASSERT_EQ(layer->GetChildCount(), 1);
    EXPECT_NE(layer->GetChild(0), burst);
}

TEST_F(GameBaseTest, StartingParticlesRestartsAParticleClipAndIgnoresOtherPaths) {
    auto system = AddParticleClip(root, "Spark");
    root->AddChild(Lark::CreateClip("Plain"));
    for (const char* path : {"_root.Plain", "_root.Missing", "", "_library.Spark"}) {
        screen->StartParticles(path);
        EXPECT_TRUE(system->IsStopped()) << path;
    }
    screen->StartParticles(nullptr, "_root.Spark");
    EXPECT_TRUE(system->IsStopped());
    screen->StartParticles("_root.Spark");
    EXPECT_FALSE(system->IsStopped());
    // A path below the root names a root child.
    auto glow = AddParticleClip(root, "Glow");
    ASSERT_TRUE(glow->IsStopped());
    screen->StartParticles("Glow");
    EXPECT_FALSE(glow->IsStopped());
}

TEST_F(GameBaseTest, AScreenNeverLoadedUpdatesAndDrawsAndCountsItsTime) {
    auto unloaded = CreateGameBase(nullptr, "");
    const float steps[] = {0.25f, 0.5f, 1.0f / 60.0f, 0.0f};
    float sum = 0.0f;
    for (float step : steps) {
        unloaded->UpdateElapsed(step);
        sum += step;
    }
    EXPECT_FLOAT_EQ(unloaded->GetElapsed(), sum);
    Lark::RecordingRenderer renderer;
    Lark::ScopedGraphicsHost host(&renderer);
    Lark::Graphics g;
    unloaded->Draw(&g);
    unloaded->DrawOverlay(&g);
    unloaded->SpawnParticles("PARTICLE_TEST", 1.0f, 2.0f);
    unloaded->StartParticles("_root.Spark");
    unloaded->PlaySound("SOUND_NONE");
    unloaded->KeyDown(27);
}

// Notes where the screen, a dialog above it and the particles are drawn.
class NotingParticles : public PFX::pfxParticleManager {
public:
    explicit NotingParticles(std::vector<std::string>* log) : log(log) {}
    void Render(Lark::Graphics* g) override {
        log->push_back("particles");
        PFX::pfxParticleManager::Render(g);
    }
    std::vector<std::string>* log;
};

class NotingScreen : public TGameBase {
public:
    bool Load() override {
        const bool result = TGameBase::Load();
        particles = std::make_shared<NotingParticles>(&log);
        return result;
    }
    void Draw(Lark::Graphics* g) override {
        log.push_back("screen");
        TGameBase::Draw(g);
    }
    std::vector<std::string> log;
};

class NotingDialog : public Lark::Widget {
public:
    explicit NotingDialog(std::vector<std::string>* log) : log(log) {}
    void Draw(Lark::Graphics* g) override {
        log->push_back("dialog");
        Lark::Widget::Draw(g);
    }
    std::vector<std::string>* log;
};

TEST_F(GameBaseTest, ParticlesAreDrawnAfterEveryWidgetAndTheOpenDialog) {
    auto noting = std::make_shared<NotingScreen>();
    noting->Init(noting, app, "");
    screens.push_back(noting);
    widgets->AddWidget(noting.get());
    NotingDialog dialog(&noting->log);
    dialog.Resize(0.0f, 0.0f, 100, 100);
    widgets->AddWidget(&dialog);
    noting->UpdateElapsed(0.0f);
    dialog.MarkDirty();
    Lark::RecordingRenderer renderer;
    Lark::ScopedGraphicsHost host(&renderer);
    widgets->DrawScreen();
    EXPECT_EQ(noting->log, (std::vector<std::string>{"screen", "dialog", "particles"}));
    widgets->RemoveWidget(&dialog);
}

TEST_F(GameBaseTest, EscapeOpensThePauseMenuOnlyWhenTheMenusLetEscapeCloseDialogs) {
    // This game's menu manager leaves the flag clear once the application
    // runs; a fresh manager has it set.
    ASSERT_TRUE(menus->IsEscapeCloseEnabled());
    screen->KeyDown(27);
    ASSERT_EQ(StackIds(), std::vector<int>{ID_IN_GAME});
    menus->ShowDialog(ID_BACK);
    screen->KeyDown(13);
    EXPECT_TRUE(StackIds().empty());
    menus->SetEscapeCloseEnabled(false);
    screen->KeyDown(27);
    EXPECT_TRUE(StackIds().empty());
}

// A game profile that counts its saves.
class CountingProfile : public TMedvaleProfile {
public:
    void OnSave() override {
        ++saves;
        TMedvaleProfile::OnSave();
    }
    static inline int saves = 0;
};

TEST_F(GameBaseTest, TheCurrentProfileIsSavedWhenTheScreenGoes) {
    const std::filesystem::path folder = dir / "profiles";
    std::filesystem::create_directories(folder);
    auto storage = std::make_shared<Lark::ProfileManager>(1, folder);
    Lark::ProfileServices services;
    services.profileManager = [storage] { return storage; };
    Lark::SetProfileServices(services);
    storage->LoadGlobalProfile();
    auto profiles = CreateProfileManager(app, [](std::weak_ptr<TApplication> application, const std::wstring& id) {
        auto profile = std::make_shared<CountingProfile>();
        profile->Setup(profile, std::move(application), id);
        return std::shared_ptr<TProfile>(profile);
    });
    profiles->LoadProfiles();
    ASSERT_NE(profiles->CreateNamedProfile(L"Ann"), nullptr);
    app->SetProfileManager(profiles);
    CountingProfile::saves = 0;
    screen.reset();
    EXPECT_EQ(CountingProfile::saves, 1);
    // Without a profile manager nothing is saved and nothing fails.
    app->SetProfileManager(nullptr);
    CreateGameBase(app, "").reset();
    EXPECT_EQ(CountingProfile::saves, 1);
    profiles->Release();
    Lark::SetActivePlayerProfile(nullptr);
    Lark::SetProfileServices({});
}

}  // namespace
