// Resource groups: users and handles, release with the last handle, loading
// at once or on the loader thread, the queue's totals, a failing group among
// others, the loader meeting released handles and a shutdown, and particle
// systems made on the main thread while the loader loads pictures.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "ResourceFixture.h"
#include "common/WallTime.h"
#include "framework/app/LarkAppBase.h"
#include "framework/graphics/Image.h"
#include "framework/particles/ParticleSystem.h"
#include "particles/ParticleTestSupport.h"

namespace {

using Lark::ResourceManager;

// An image load that waits, inside the loader, until the test lets it go.
class GateManager : public ResourceManager {
public:
    void Open() {
        std::lock_guard<std::mutex> guard(gateLock);
        open = true;
        gate.notify_all();
    }
    void WaitUntilLoading() {
        std::unique_lock<std::mutex> guard(gateLock);
        gate.wait(guard, [this] { return loading; });
    }

protected:
    bool LoadImage(ImageRes* res, int flags) override {
        {
            std::unique_lock<std::mutex> guard(gateLock);
            loading = true;
            gate.notify_all();
            gate.wait(guard, [this] { return open; });
        }
        return ResourceManager::LoadImage(res, flags);
    }

private:
    std::mutex gateLock;
    std::condition_variable gate;
    bool loading = false;
    bool open = false;
};

using GroupTest = restest::Fixture<ResourceManager>;
using GateTest = restest::Fixture<GateManager>;

const char* kTwoGroups =
    "<ResourceManifest><Resources id='A'><Image id='A1' path='a1'/><Image id='A2' path='a2'/>"
    "<Sound id='AS' path='as'/><Music id='AM' path='am'/></Resources>"
    "<Resources id='B'><Image id='B1' path='b1'/><Image id='B2' path='b2'/><Image id='B3' path='b3'/>"
    "<Font id='BF' path='bf'/><Font id='BG' path='bg'/><Particle id='BP' path='bp'/></Resources>"
    "</ResourceManifest>";

TEST_F(GroupTest, HandlesCountUsersAndTheLastOneUnloads) {
    Write("dot.tga", restest::Tga(2, 2, 0xFFFFFFFFu));
    ASSERT_TRUE(Load("m.xml", "<ResourceManifest><Resources id='Pics'><Image id='DOT' path='dot'/></Resources>"
                              "</ResourceManifest>"));
    std::shared_ptr<Lark::cResInstance> handle = rm->GetResGroup("Pics");
    EXPECT_EQ(rm->GetResGroup("Pics"), handle);
    std::shared_ptr<Lark::cResGroup> group = handle->GetGroup();
    EXPECT_EQ(group->GetUsers(), 1);
    EXPECT_FALSE(handle->IsLoaded());
    handle->LoadNow();
    EXPECT_TRUE(handle->IsLoaded());
    EXPECT_EQ(rm->GetImagePtr("DOT")->GetResource(), rm->FindImageRes("DOT"));
    {
        Lark::cResInstance second = rm->AcquireResGroup("Pics");
        Lark::cResInstance third = second;
        EXPECT_EQ(group->GetUsers(), 3);
        EXPECT_FALSE(group->TryUnload());
    }
    EXPECT_EQ(group->GetUsers(), 1);
    EXPECT_NE(rm->FindImageRes("DOT")->image, nullptr);
    handle.reset();
    EXPECT_EQ(group->GetUsers(), 0);
    EXPECT_FALSE(group->IsLoaded());
    EXPECT_EQ(rm->FindImageRes("DOT")->image, nullptr);
    // A new handle is a new user of the same group; loading again works.
    handle = rm->GetResGroup("Pics");
    EXPECT_EQ(handle->GetGroup(), group);
    handle->LoadNow();
    EXPECT_NE(rm->FindImageRes("DOT")->image, nullptr);
    // Handles may outlive their manager.
    rm.reset();
    handle.reset();
}

TEST_F(GroupTest, LoadNowCountsAGroupLoadedOnlyWhenItLoaded) {
    ASSERT_TRUE(Load("m.xml", "<ResourceManifest><Resources id='Bad'><Image id='GONE' path='gone'/></Resources>"
                              "</ResourceManifest>"));
    std::shared_ptr<Lark::cResInstance> bad = rm->GetResGroup("Bad");
    testing::internal::CaptureStderr();
    bad->LoadNow();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(bad->IsLoaded());
    // A group no manifest named is empty, and loads.
    std::shared_ptr<Lark::cResInstance> empty = rm->GetResGroup("Empty");
    empty->LoadNow();
    EXPECT_TRUE(empty->IsLoaded());
    EXPECT_FALSE(Lark::cResInstance().QueueLoad());
}

TEST_F(GroupTest, QueuedTotalsCountImagesSoundsAndFontsOnce) {
    ASSERT_TRUE(Load("m.xml", kTwoGroups));
    Lark::GetSystem()->resourceManager = rm;
    EXPECT_EQ(Lark::StartResourceLoader(), 0);
    EXPECT_FALSE(Lark::IsResourceLoaderRunning());
    std::shared_ptr<Lark::cResInstance> a = rm->GetResGroup("A");
    std::shared_ptr<Lark::cResInstance> b = rm->GetResGroup("B");
    EXPECT_TRUE(a->QueueLoad());
    EXPECT_TRUE(b->QueueLoad());
    EXPECT_TRUE(a->QueueLoad());
    EXPECT_EQ(rm->GetQueuedResourceTotal(), 8);
    EXPECT_TRUE(a->GetGroup()->IsQueued());
}

TEST_F(GroupTest, TheLoaderGoesOnPastAFailingGroup) {
    Write("good.tga", restest::Tga(3, 3, 0xFF00FF00u));
    ASSERT_TRUE(Load("m.xml", "<ResourceManifest><Resources id='Bad'><Image id='GONE' path='gone'/></Resources>"
                              "<Resources id='Good'><Image id='GOOD' path='good'/></Resources>"
                              "</ResourceManifest>"));
    Lark::GetSystem()->resourceManager = rm;
    std::shared_ptr<Lark::cResInstance> bad = rm->GetResGroup("Bad");
    std::shared_ptr<Lark::cResInstance> good = rm->GetResGroup("Good");
    bad->QueueLoad();
    good->QueueLoad();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Lark::StartResourceLoader(), 1);
    Lark::WaitForResourceLoader();
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Lark::IsResourceLoaderRunning());
    EXPECT_FALSE(bad->IsLoaded());
    EXPECT_FALSE(bad->GetGroup()->IsQueued());
    EXPECT_TRUE(good->IsLoaded());
    EXPECT_NE(rm->FindImageRes("GOOD")->image, nullptr);
    EXPECT_NE(reported.find("Failed to load image: gone"), std::string::npos);
    EXPECT_EQ(rm->GetQueuedResourceTotal(), 0);
    // Loaded groups queue nothing more.
    good->QueueLoad();
    EXPECT_EQ(Lark::StartResourceLoader(), 0);
}

TEST_F(GroupTest, StartingAGroupLoadMakesItsListTheOneNewRecordsJoin) {
    Write("a1.tga", restest::Tga(2, 2, 0xFF00FF00u));
    Write("late.tga", restest::Tga(2, 2, 0xFF0000FFu));
    ASSERT_TRUE(Load("m.xml", "<ResourceManifest><Resources id='A'><Image id='A1' path='a1'/></Resources>"
                              "</ResourceManifest>"));
    rm->StartLoadGroup("B");
    // A section without its own id joins the group being loaded, list and all.
    ASSERT_TRUE(Load("n.xml", "<ResourceManifest><Resources><Image id='LATE' path='late'/></Resources>"
                              "</ResourceManifest>"));
    EXPECT_EQ(rm->FindImageRes("LATE")->group, "B");
    EXPECT_TRUE(rm->LoadGroup("A"));
    EXPECT_FALSE(rm->FindImageRes("LATE")->loaded);
    EXPECT_TRUE(rm->LoadGroup("B"));
    EXPECT_TRUE(rm->FindImageRes("LATE")->loaded);
}

TEST_F(GateTest, AGroupReleasedWhileItLoadsStaysLoadedAndALaterOneJoinsTheRun) {
    Write("a.tga", restest::Tga(1, 1, 0xFFFFFFFFu));
    ASSERT_TRUE(Load("m.xml", "<ResourceManifest><Resources id='A'><Image id='IA' path='a'/></Resources>"
                              "<Resources id='B'><Image id='IB' path='a'/></Resources></ResourceManifest>"));
    Lark::GetSystem()->resourceManager = rm;
    std::shared_ptr<Lark::cResInstance> a = rm->GetResGroup("A");
    std::shared_ptr<Lark::cResGroup> groupA = a->GetGroup();
    a->QueueLoad();
    EXPECT_EQ(Lark::StartResourceLoader(), 1);
    rm->WaitUntilLoading();
    EXPECT_TRUE(Lark::IsResourceLoaderRunning());
    // Released during its load: it stays loaded.
    a.reset();
    EXPECT_EQ(groupA->GetUsers(), 0);
    // Queued during the run: it joins the run.
    std::shared_ptr<Lark::cResInstance> b = rm->GetResGroup("B");
    b->QueueLoad();
    EXPECT_EQ(Lark::StartResourceLoader(), 1);
    rm->Open();
    Lark::WaitForResourceLoader();
    EXPECT_TRUE(groupA->IsLoaded());
    EXPECT_NE(rm->FindImageRes("IA")->image, nullptr);
    EXPECT_TRUE(b->IsLoaded());
}

TEST_F(GroupTest, HeldLoadsWaitUntilTheHoldEndsOrTheLoaderIsWaitedFor) {
    Write("a.tga", restest::Tga(1, 1, 0xFFFFFFFFu));
    ASSERT_TRUE(Load("m.xml", "<ResourceManifest><Resources id='A'><Image id='IA' path='a'/></Resources>"
                              "<Resources id='B'><Image id='IB' path='a'/></Resources></ResourceManifest>"));
    Lark::GetSystem()->resourceManager = rm;
    for (const bool endHold : {true, false}) {
        SCOPED_TRACE(endHold ? "the hold ends" : "the loader is waited for");
        std::shared_ptr<Lark::cResInstance> group = rm->GetResGroup(endHold ? "A" : "B");
        Lark::HoldResourceLoads(true);
        group->QueueLoad();
        EXPECT_EQ(Lark::StartResourceLoader(), 1);
        // A one-picture load takes far less than this.
        std::this_thread::sleep_for(testsupport::WallBound(std::chrono::milliseconds(200)));
        EXPECT_FALSE(group->IsLoaded());
        EXPECT_TRUE(Lark::IsResourceLoaderRunning());
        if (endHold) {
            Lark::HoldResourceLoads(false);
            EXPECT_TRUE(testsupport::WaitUntil(std::chrono::seconds(30), [&] { return group->IsLoaded(); },
                                               std::chrono::milliseconds(1)));
        }
        Lark::WaitForResourceLoader();
        EXPECT_TRUE(group->IsLoaded());
    }
}

TEST_F(GateTest, TheManagerOutlivesALoadItsOwnersLetGoOf) {
    Write("a.tga", restest::Tga(1, 1, 0xFFFFFFFFu));
    ASSERT_TRUE(Load("m.xml", "<ResourceManifest><Resources id='A'><Image id='IA' path='a'/></Resources>"
                              "</ResourceManifest>"));
    Lark::GetSystem()->resourceManager = rm;
    std::shared_ptr<Lark::cResInstance> a = rm->GetResGroup("A");
    a->QueueLoad();
    EXPECT_EQ(Lark::StartResourceLoader(), 1);
    rm->WaitUntilLoading();
    // Shutdown: the program lets go of the manager and the handle while the
    // loader works; the loader finishes with its own reference.
    std::weak_ptr<GateManager> weak = rm;
    GateManager* gate = rm.get();
    Lark::GetSystem()->resourceManager.reset();
    rm.reset();
    a.reset();
    EXPECT_FALSE(weak.expired());
    gate->Open();
    Lark::WaitForResourceLoader();
    EXPECT_TRUE(weak.expired());
}

// Ends the process when a counter of progress stands still for a long
// while: a deadlocked test fails instead of hanging. The limit is no measure
// of the test's work, which counts its own rounds; it only tells a thread
// that waits for ever from a slow machine.
class DeadlockWatchdog {
public:
    explicit DeadlockWatchdog(const std::atomic<long>& progress) : progress(progress) {
        thread = std::thread([this] { Watch(); });
    }
    ~DeadlockWatchdog() {
        {
            std::lock_guard<std::mutex> guard(lock);
            done = true;
        }
        wake.notify_all();
        thread.join();
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> guard(lock);
        long seen = progress.load();
        int stillSeconds = 0;
        while (!wake.wait_for(guard, std::chrono::seconds(1), [this] { return done; })) {
            const long now = progress.load();
            stillSeconds = now == seen ? stillSeconds + 1 : 0;
            seen = now;
            if (stillSeconds >= testsupport::WallBound(std::chrono::seconds(120)).count()) {
                std::fprintf(stderr, "No progress for %d s: the threads wait for each other\n", stillSeconds);
                std::abort();
            }
        }
    }
    const std::atomic<long>& progress;
    std::mutex lock;
    std::condition_variable wake;
    bool done = false;
    std::thread thread;
};

// Ends the process the first time a thread takes a ranked lock against the
// lock order, naming both locks: an inversion fails its test at once, before
// any thread waits for another.
void FailOnLockOrderInversion(LockRank held, LockRank taken) {
    std::fprintf(stderr, "The lock order is broken: %s is taken while %s is held\n", LockRankName(taken),
                 LockRankName(held));
    std::abort();
}

// A particle system whose texture is not loaded loads it as it is made, while
// the loader thread loads a group of pictures and fonts (a font loads its
// glyph picture on the way): the two take the image lock and the manager's
// lock in one order, so neither waits for the other for ever. Each lock
// taken against the order ends the test at once, however the threads meet;
// a wait for ever of another kind ends it through the watchdog. The
// texture's group is released after each system, so that each one loads it
// again, and the fonts' pictures go with their group.
TEST_F(GroupTest, ParticleSystemsMadeWhileAGroupLoadsInTheBackgroundNeverWaitForEachOther) {
    struct OrderChecked {
        LockOrderHook previous = SetLockOrderHook(&FailOnLockOrderInversion);
        ~OrderChecked() { SetLockOrderHook(previous); }
    } orderChecked;
    constexpr int kPictures = 40;
    constexpr int kFonts = 2;
    constexpr int kRounds = 12;
    std::string manifest = "<ResourceManifest><Resources id='Pics'>";
    // Each font before its glyph picture, which its load reads.
    for (int i = 0; i < kFonts; ++i) {
        const std::string name = "font" + std::to_string(i);
        Write(name + "/" + name + ".txt",
              "Define CharList\n('A');\nDefine WidthList\n(5);\nDefine RectList\n((0, 0, 4, 4));\n"
              "CreateLayer               Main;\n'" + name + "' LayerSetAscent Main 4; LayerSetAscentPadding Main 0; "
              "LineSpacingOffset Main 0; LayerSetPointSize Main 4;\n");
        Write(name + "/_" + name + ".tga", restest::Tga(4, 4, 0xFFFFFFFFu));
        manifest += "<Font id='F" + std::to_string(i) + "' path='" + name + "/" + name + ".txt'/>";
    }
    for (int i = 0; i < kFonts; ++i) {
        const std::string picture = "font" + std::to_string(i) + "/_font" + std::to_string(i);
        manifest += "<Image id='" + picture + "' path='" + picture + "'/>";
    }
    for (int i = 0; i < kPictures; ++i) {
        const std::string name = "pic" + std::to_string(i);
        Write(name + ".tga", restest::Tga(48, 48, 0xFF000000u | static_cast<uint32_t>(i)));
        manifest += "<Image id='P" + std::to_string(i) + "' path='" + name + "'/>";
    }
    manifest += "</Resources><Resources id='FxTexture'><Image id='SPARK' path='fx/spark'/></Resources>"
                "<Resources id='Fx'><Particle id='BURST' path='fx/burst.xml'/></Resources></ResourceManifest>";
    Write("fx/spark.tga", restest::Tga(8, 8, 0xFFFFFFFFu));
    PFX::TPfxParticleSystemInfo info = particletest::QuietInfo();
    info.mTextureName = "spark.tga";
    Write("fx/burst.xml", particletest::XmlArchive(info));
    ASSERT_TRUE(Load("m.xml", manifest)) << rm->GetLastError();
    Lark::GetSystem()->resourceManager = rm;
    // The manager fonts load their pictures from.
    struct Shared {
        explicit Shared(const std::shared_ptr<ResourceManager>& manager) { Lark::SharedResourceManager = manager; }
        ~Shared() { Lark::SharedResourceManager.reset(); }
    } shared(rm);

    std::atomic<long> progress{0};
    DeadlockWatchdog watchdog(progress);
    long systems = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // The last round's handle is gone: the group is unloaded.
        std::shared_ptr<Lark::cResInstance> pictures = rm->GetResGroup("Pics");
        ASSERT_FALSE(pictures->IsLoaded());
        pictures->QueueLoad();
        ASSERT_EQ(Lark::StartResourceLoader(), 1);
        // Until the loader's run is over (a state, however long it takes).
        int madeThisRound = 0;
        while (Lark::IsResourceLoaderRunning() || madeThisRound == 0) {
            std::shared_ptr<PFX::pfxParticleSystem> burst = rm->CreateParticleSystem("BURST");
            ASSERT_TRUE(burst);
            ASSERT_TRUE(burst->IsTextureSet());
            EXPECT_EQ(burst->GetTexture()->GetWidthInt(), 8);
            burst.reset();
            rm->DeleteResources("FxTexture");
            ++madeThisRound;
            progress.fetch_add(1);
        }
        Lark::WaitForResourceLoader();
        systems += madeThisRound;
        EXPECT_TRUE(pictures->IsLoaded());
        for (int i = 0; i < kPictures; ++i) ASSERT_TRUE(rm->FindImageRes("P" + std::to_string(i))->loaded) << i;
        for (int i = 0; i < kFonts; ++i) ASSERT_NE(rm->FindFont("F" + std::to_string(i)), nullptr) << i;
    }
    EXPECT_GE(systems, kRounds);
}

}  // namespace
