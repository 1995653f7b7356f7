// A level's load as a player waits for it: from Play on the level selection
// to the briefing shown over the loaded level, against decoding the level's
// group of pictures straight with libpng.
//
//   bin/bench_level_load [rounds] [--window] [program switches, e.g. -gl]
//
// The whole program runs in this process on the build's archives (Game.pak,
// Game_en.pak and game.ini in the build's bin/ folder, where the benchmark
// is built: the program works from its own folder), with a fresh user
// folder holding one player. By default it runs headless on the real clock,
// its pictures decoded by the headless images; with --window it opens its
// window (a display is needed, Xvfb will do) and draws with the renderer it
// chooses or the one named by the switches that follow, so the loading
// screen is drawn while the level loads, as a player sees it.
//
// Each round, on the program's main thread: the level selection is shown and
// waited for; Play is pressed at the start of a frame's update, where a
// click is handled (the level without its opening cutscene), and the frames
// run until the briefing is on top, loaded, and nothing loads; then back to
// the level selection, which lets the level's groups go. The reference reads the same group's PNG files from the
// archives and decodes each with libpng's simplified reader into 32-bit
// pixels, one after the other. The two alternate which runs first; one
// round of each is run first and not counted. Printed: each side's time and
// the ratio reference / level load with their spread (bench/PairedRatio.h);
// a level load at most 4 times its pictures' decode time reads as a ratio of
// at least 0.25.

#include <physfs.h>
#include <png.h>
#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/GameDescription.h"
#include "framework/app/System.h"
#include "framework/data/PlayerProfile.h"
#include "framework/data/ProfileManager.h"
#include "framework/data/StringUtils.h"
#include "framework/graphics/RecordingRenderer.h"
#include "game/app/TApplication.h"
#include "game/app/TProfile.h"
#include "game/app/TProfileManager.h"
#include "game/menus/MenuBase.h"
#include "game/menus/MenuManager.h"
#include "platform/Platform.h"
#include "PairedRatio.h"
#include "ProgramBench.h"

namespace {

using programbench::RunProgram;
using programbench::MakeHeadlessRenderer;
using programbench::WritePlayer;

bool ReadArchiveFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    PHYSFS_File* file = PHYSFS_openRead(path.c_str());
    if (file == nullptr) return false;
    const PHYSFS_sint64 length = PHYSFS_fileLength(file);
    bool ok = length >= 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(length));
        ok = PHYSFS_readBytes(file, bytes.data(), static_cast<PHYSFS_uint64>(length)) == length;
    }
    PHYSFS_close(file);
    return ok;
}

// The PNG files of a group's pictures, in the manifest's order.
std::vector<std::string> GroupPictures(const std::string& group)
{
    std::vector<std::string> files;
    std::vector<unsigned char> manifest;
    if (!ReadArchiveFile("properties/ResourceManifest.xml", manifest)) return files;
    pugi::xml_document document;
    if (!document.load_buffer(manifest.data(), manifest.size())) return files;
    for (pugi::xml_node resources : document.child("ResourceManifest").children("Resources")) {
        if (group != resources.attribute("id").value()) continue;
        std::string folder;
        for (pugi::xml_node node : resources.children()) {
            const std::string name = node.name();
            if (name == "SetDefaults") folder = node.attribute("path").value();
            if (name != "Image") continue;
            std::string path = node.attribute("path").value();
            if (!folder.empty()) path = folder + "/" + path;
            path = StringToLower(path) + ".png";
            if (PHYSFS_exists(path.c_str())) files.push_back(path);
        }
    }
    return files;
}

// Reads and decodes every file; false when one does not decode.
bool DecodeWithLibpng(const std::vector<std::string>& files)
{
    std::vector<unsigned char> bytes;
    for (const std::string& path : files) {
        if (!ReadArchiveFile(path, bytes)) return false;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
        image.format = PNG_FORMAT_BGRA;
        std::unique_ptr<uint32_t[]> pixels(new uint32_t[static_cast<size_t>(image.width) * image.height]);
        const bool ok = png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr) != 0;
        png_image_free(&image);
        if (!ok) return false;
    }
    return true;
}

using Clock = std::chrono::steady_clock;

// The rounds, driven from the program's main thread after each frame.
class Rounds {
public:
    explicit Rounds(int rounds) : rounds(rounds) {}

    void AfterFrame(TApplication& app)
    {
        std::shared_ptr<TMenuManager> menus = app.GetMenuManager();
        if (!menus || failed) return;
        if (++framesInStep > kStepFrameCap) return Fail(app, "a step did not end");
        switch (step) {
        case Step::Starting:
            if (!Ready(app, -1)) return;
            menus->ShowMenu(ID_SELECT_LEVEL);
            Next(Step::AtSelection);
            return;
        case Step::AtSelection:
            if (!Ready(app, ID_SELECT_LEVEL)) return;
            if (ReferenceFirst() && !RunReference(app)) return;
            Next(Step::Play);
            return;
        case Step::Play: return;
        case Step::Loading: {
            if (!Ready(app, ID_BREIFING)) return;
            benchpair::Sample load;
            load.wall = std::chrono::duration<double>(Clock::now() - loadStart).count();
            load.cpu = benchpair::ProcessCpuSeconds() - cpuStart;
            if (group.empty()) FindGroup(*menus);
            if (!ReferenceFirst() && !RunReference(app)) return;
            if (round > 0) pairs.Add(reference, load);
            if (++round > rounds) {
                app.RequestQuit();
                Next(Step::Done);
                return;
            }
            menus->ShowMenu(ID_SELECT_LEVEL);
            Next(Step::AtSelection);
            return;
        }
        case Step::Done: return;
        }
    }

    // At the start of a frame's update, where a click on Play is handled.
    void BeforeUpdate(TApplication& app)
    {
        std::shared_ptr<TMenuManager> menus = app.GetMenuManager();
        if (!menus || failed || step != Step::Play) return;
        app.SetCurrentLevel(0);
        app.SetCurrentGameId(app.GetDefaultGameId());
        app.SetCutsceneShown(true);
        loadStart = Clock::now();
        cpuStart = benchpair::ProcessCpuSeconds();
        menus->ShowMenu(ID_NEXT);
        Next(Step::Loading);
    }

    bool Finished() const { return step == Step::Done && !failed; }
    const benchpair::Pairs& Results() const { return pairs; }
    const std::string& Group() const { return group; }
    size_t Pictures() const { return pictures.size(); }

private:
    enum class Step { Starting, AtSelection, Play, Loading, Done };
    // Frames a step may take: generous, a loaded machine stretches frames.
    static constexpr int kStepFrameCap = 60 * 120;

    // The screen with that id (any, for -1) is on top, shown, loaded and
    // nothing loads.
    static bool Ready(TApplication& app, int id)
    {
        std::shared_ptr<TMenuManager> menus = app.GetMenuManager();
        const MenuStackEntry* entry = menus->TopEntry();
        std::shared_ptr<TMenuBase> top = menus->GetTopMenu();
        return entry && (id < 0 || entry->id == id) && top && app.GetTopScreen() == top && top->IsLoaded() &&
               !top->IsDisabled() && !app.IsLoadingResources() && !Lark::IsResourceLoaderRunning();
    }

    bool ReferenceFirst() const { return round % 2 == 0; }

    void Next(Step s)
    {
        step = s;
        framesInStep = 0;
    }

    // The level's own group: the last one its screen lists.
    void FindGroup(TMenuManager& menus)
    {
        for (const MenuStackEntry& entry : menus.GetStack()) {
            if (entry.id != TApplication::kMedvaleGameId || !entry.screen) continue;
            std::vector<std::string> groups;
            std::vector<std::string> atlases;
            entry.screen->ListResourceGroups(groups, atlases);
            if (!groups.empty()) group = groups.back();
        }
        pictures = GroupPictures(group);
    }

    bool RunReference(TApplication& app)
    {
        if (group.empty()) {
            // The first round learns the group from the level's screen.
            reference = {};
            return true;
        }
        if (pictures.empty()) {
            Fail(app, "the group " + group + " has no PNG pictures");
            return false;
        }
        bool ok = true;
        reference = benchpair::Time([&] { ok = DecodeWithLibpng(pictures); });
        if (!ok) Fail(app, "a picture of " + group + " does not decode");
        return ok;
    }

    void Fail(TApplication& app, const std::string& why)
    {
        std::fprintf(stderr, "level_load: %s (round %d)\n", why.c_str(), round);
        failed = true;
        app.RequestQuit();
    }

    int rounds;
    int round = 0;
    int framesInStep = 0;
    bool failed = false;
    Step step = Step::Starting;
    std::string group;
    std::vector<std::string> pictures;
    Clock::time_point loadStart;
    double cpuStart = 0;
    benchpair::Sample reference;
    benchpair::Pairs pairs;
};

Rounds* g_rounds = nullptr;

class BenchApp : public TApplication {
public:
    void Update(float seconds) override
    {
        if (g_rounds) g_rounds->BeforeUpdate(*this);
        TApplication::Update(seconds);
    }
    void DrawFrame() override
    {
        TApplication::DrawFrame();
        if (g_rounds) g_rounds->AfterFrame(*this);
    }
};

std::shared_ptr<Lark::IApplication> MakeBenchApp()
{
    auto app = std::make_shared<BenchApp>();
    if (!app->Initialize(app)) return nullptr;
    return app;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 9;
    bool window = false;
    std::vector<std::string> switches;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--window")
            window = true;
        else if (!arg.empty() && arg[0] != '-')
            rounds = std::max(1, std::atoi(arg.c_str()));
        else
            switches.push_back(arg);
    }

    char pattern[] = "/tmp/lark_bench_level_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::filesystem::path xdg(pattern);
    Platform::SetEnv("XDG_DATA_HOME", xdg.string());
    if (!window) {
        Platform::SetBackend(Platform::Backend::Headless);
        Platform::Headless::UseRealClock(true);
        Platform::Headless::TakeMessageBoxes();
        Lark::SetGlRendererFactory(&MakeHeadlessRenderer);
    }
    if (!WritePlayer(xdg / "Ossimbra" / "Medvale Brisko")) {
        std::fprintf(stderr, "level_load: the player could not be written\n");
        return 1;
    }

    Rounds driver(rounds);
    g_rounds = &driver;
    SetApplicationFactory(&MakeBenchApp);
    const int code = RunProgram(window, switches);
    g_rounds = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(xdg, ec);
    if (!driver.Finished()) {
        std::fprintf(stderr, "level_load: the rounds did not finish (exit code %d)\n", code);
        return 1;
    }
    std::printf("level_load: %s, %s: Play to briefing against decoding the group %s's %zu PNGs with libpng\n",
                window ? "in a window" : "headless", Lark::GetRendererChoiceName().c_str(), driver.Group().c_str(),
                driver.Pictures());
    driver.Results().Print("libpng decoding the group's PNGs", "the level's load, Play to briefing",
                           "decode / load");
    return 0;
}
