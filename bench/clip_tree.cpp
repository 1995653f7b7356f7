// Updates and draws a clip tree through the OpenGL renderer, against drawing
// the same images and texts with the same world transforms directly through
// the drawing context, and prints the frames per second of each and their
// ratio (tree / direct).
//
//   bench_clip_tree [seconds] [runs] [tree|direct|both]
//     defaults: 3 seconds per run, 5 runs, both
//
// Needs a display (DISPLAY). The tree: a root with 5 clips, each with 19
// (95), each of those with 20 (1,900): 2,000 clips under the root in four
// levels. Every clip shows a 16 x 16 image cell of one of four pictures,
// except every tenth leaf, which shows a short text in the test font; every
// tenth clip carries a waver. A tree frame is one update (1/60 s) and one
// draw of the whole tree. The direct side replays, through the drawing
// context, the very drawings of the first 120 frames of a copy of the tree
// (every image and glyph with its world transform, colour and snapping, in
// the same order), recorded before timing, frame after frame in a loop, with
// the render states the contents use set once per frame. Both sides share the window, the renderer, the pictures and the
// font; the runs alternate which side goes first and each side reports the
// median of its runs, in frames per second and in processor time per frame
// of the whole process (on a busy machine with a software rasteriser the
// frame rates vary from run to run far more than that). Build it optimised (CMAKE_BUILD_TYPE=Release).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "Renderer/Renderer/OpenGl/GlRenderer.h"
#include "bench/FrameTiming.h"
#include "framework/app/IMainLoop.h"
#include "framework/app/LarkAppBase.h"
#include "framework/data/FileSystem.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/SimpleFont.h"
#include "framework/resources/ResourceManager.h"
#include "framework/scene/Clip.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/RenderableString2.h"
#include "platform/Platform.h"
#include "platform/window/Window.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kPictures = 4;
constexpr int kSize = 16;

using namespace Lark;
using namespace benchtiming;

// Where the project's build put the test font: bin/testdata beside bench/.
std::string TestDataFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (exe.parent_path().parent_path() / "bin" / "testdata").string();
}

// One drawing the tree made: an image through a transform, or a batch of
// glyph quads.
struct Item {
    Image* image = nullptr;
    bool transformed = true;
    Matrix3x3 matrix;
    ImageDrawParams params;
    std::vector<ImageBatchItem> batch;
    std::vector<ImageQuadItem> quads;
    bool snap = false;
};

// A drawing context that keeps what it is asked to draw instead of drawing.
class RecordingGraphics : public Graphics {
public:
    explicit RecordingGraphics(std::vector<Item>& out) : out(out) {}
    bool DrawsImmediately() const override { return false; }
    void SubmitImageTransformed(Image* image, const Matrix3x3* m, const ImageDrawParams* params) override
    {
        Item item;
        item.image = image;
        item.matrix = *m;
        if (params) item.params = *params;
        item.snap = state.pixelSnap != 0;
        out.push_back(std::move(item));
    }
    void SubmitImageBatch(Image* image, const ImageBatchItem* items, int count) override
    {
        Item item;
        item.image = image;
        item.transformed = false;
        item.batch.assign(items, items + count);
        item.snap = state.pixelSnap != 0;
        out.push_back(std::move(item));
    }
    void SubmitImageQuads(Image* image, const ImageQuadItem* items, int count) override
    {
        Item item;
        item.image = image;
        item.transformed = false;
        item.quads.assign(items, items + count);
        item.snap = state.pixelSnap != 0;
        out.push_back(std::move(item));
    }

private:
    std::vector<Item>& out;
};

constexpr int kRecordedFrames = 120;

struct Bench {
    Platform::Window* window = nullptr;
    std::shared_ptr<GlWinRenderer> renderer;
    std::unique_ptr<ScopedGraphicsHost> host;
    std::vector<std::shared_ptr<Image>> pictures;
    std::unique_ptr<SimpleFont> font;
    ClipPtr root;
    std::vector<std::vector<Item>> frames;
    size_t nextFrame = 0;
    int clips = 0;
    int wavers = 0;

    bool Start()
    {
        window = Platform::CreateMainWindow("clip tree", Platform::WindowStyle::Windowed, 0, 0, kWidth, kHeight,
                                            Platform::DefWindowProc);
        if (window == nullptr) return false;
        Platform::ShowWindow(window, true);
        renderer = std::make_shared<GlWinRenderer>();
        OsWinData data;
        data.window = window;
        if (!renderer->Init(&data, kWidth, kHeight)) return false;
        host = std::make_unique<ScopedGraphicsHost>(renderer.get(), kWidth, kHeight);
        renderer->SetViewport(0, 0, kWidth, kHeight);
        renderer->SetVSync(false);
        const uint32_t tints[kPictures] = {0xFF3080FFu, 0xFFFF8030u, 0xFF40E060u, 0xFFE040E0u};
        for (uint32_t tint : tints) {
            std::vector<uint32_t> pixels(kSize * kSize, tint);
            for (int i = 0; i < kSize; ++i) pixels[static_cast<size_t>(i * kSize + i)] = 0xFFFFFFFFu;
            pictures.push_back(renderer->CreateImage());
            pictures.back()->CreateFromPixels(kSize, kSize, pixels.data());
        }
        InitFileSystem(nullptr);
        MountArchive(TestDataFolder().c_str(), nullptr, false);
        static GlWinRenderer* factoryRenderer = renderer.get();
        ResourceManager::SetImageFactory([]() { return factoryRenderer->CreateImage(); });
        SharedResourceManager = std::make_shared<ResourceManager>();
        font = std::make_unique<SimpleFont>();
        if (!font->Load("FONT_TEST", "fonts/sans16.txt")) {
            std::fprintf(stderr, "the test font did not load from %s\n", TestDataFolder().c_str());
            return false;
        }
        BuildTree();
        Record();
        return true;
    }

    ClipPtr AddClip(const ClipPtr& parent, float x, float y, bool leaf)
    {
        const int n = clips++;
        std::shared_ptr<TClipContent> content;
        if (leaf && n % 10 == 0) {
            auto text = std::make_shared<TRenderableString2>("", font.get());
            text->SetWideText(std::to_wstring(n % 1000));
            content = text;
        } else {
            auto image = std::make_shared<TImageExRenderable>(pictures[static_cast<size_t>(n % kPictures)]);
            image->SetColor(Color(255, 255, 255, 224));
            content = image;
        }
        ClipPtr clip = parent->CreateChild(content, "c" + std::to_string(n));
        clip->SetPosition(x, y);
        if (n % 10 == 0) {
            auto waver = std::make_shared<TWaver>();
            waver->SetXAmplitude(3.0f);
            waver->SetXSpeed(2.0f + static_cast<float>(n % 7));
            waver->SetRotAmplitude(10.0f);
            waver->SetRotSpeed(1.5f);
            clip->SetTransModifier(waver);
            ++wavers;
        }
        return clip;
    }

    void BuildTree()
    {
        root = CreateClip("_root");
        for (int a = 0; a < 5; ++a) {
            ClipPtr one = AddClip(root, 60.0f + 200.0f * a, 60.0f, false);
            for (int b = 0; b < 19; ++b) {
                ClipPtr two = AddClip(one, 40.0f * (b % 4), 34.0f * (b / 4) * 3.5f, false);
                for (int c = 0; c < 20; ++c) AddClip(two, 8.0f * (c % 5) + 4.0f, 9.0f * (c / 5) + 20.0f, true);
            }
        }
    }

    // The drawings of the first frames of a copy of the tree.
    void Record()
    {
        ClipPtr copy = root->CloneTree();
        frames.resize(kRecordedFrames);
        for (std::vector<Item>& frame : frames) {
            copy->UpdateTree(1.0f / 60.0f);
            RecordingGraphics g(frame);
            copy->Draw(&g);
        }
    }

    size_t DrawingsPerFrame() const { return frames.empty() ? 0 : frames[0].size(); }

    void Pump()
    {
        Platform::Message m;
        while (Platform::PeekMessage(m)) Platform::DispatchMessage(m);
    }

    void TreeFrame()
    {
        Pump();
        renderer->BeginFrame();
        root->UpdateTree(1.0f / 60.0f);
        Graphics g;
        root->Draw(&g);
        renderer->EndFrame();
    }

    void DirectFrame()
    {
        Pump();
        renderer->BeginFrame();
        Graphics g;
        // The states the image contents draw with, set once.
        g.SetDrawMode(0);
        g.SetRenderFlag(false);
        g.SetAlphaBlend(true);
        g.SetLinearFilter(true);
        g.SetPixelSnap(true);
        g.SetWrapMode(1);
        bool snap = true;
        for (const Item& item : frames[nextFrame]) {
            if (item.snap != snap) {
                snap = item.snap;
                g.SetPixelSnap(snap);
            }
            if (item.transformed) {
                g.SubmitImageTransformed(item.image, &item.matrix, &item.params);
            } else if (!item.batch.empty()) {
                g.SubmitImageBatch(item.image, item.batch.data(), static_cast<int>(item.batch.size()));
            } else {
                g.SubmitImageQuads(item.image, item.quads.data(), static_cast<int>(item.quads.size()));
            }
        }
        nextFrame = (nextFrame + 1) % frames.size();
        renderer->EndFrame();
    }

    ~Bench()
    {
        root.reset();
        font.reset();
        SharedResourceManager.reset();
        ResourceManager::SetImageFactory(nullptr);
        pictures.clear();
        host.reset();
        if (renderer) renderer->Shutdown();
        if (window != nullptr) Platform::DestroyWindow(window);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::fprintf(stderr, "bench_clip_tree needs a display (set DISPLAY)\n");
        return 1;
    }
    const double seconds = argc > 1 ? std::max(0.1, std::atof(argv[1])) : 3.0;
    const int runs = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 99) : 5;
    const std::string which = argc > 3 ? argv[3] : "both";
    const bool doTree = which != "direct";
    const bool doDirect = which != "tree";
    Platform::SetBackend(Platform::Backend::SDL2);
    Bench bench;
    if (!bench.Start()) {
        std::fprintf(stderr, "the OpenGL renderer could not start\n");
        return 1;
    }
    std::printf("%d clips under the root (%d wavers), %zu drawings per frame, %d runs of %.1f s each\n",
                bench.clips, bench.wavers, bench.DrawingsPerFrame(), runs, seconds);
    std::vector<double> tree, direct, treeCpu, directCpu;
    for (int r = 0; r < runs; ++r) {
        for (int side = 0; side < 2; ++side) {
            const bool treeNow = (side == 0) == (r % 2 == 0);
            if (treeNow && doTree) {
                const Rate rate = TimeFrames(seconds, [&] { bench.TreeFrame(); });
                tree.push_back(rate.fps);
                treeCpu.push_back(rate.cpuMs);
            } else if (!treeNow && doDirect) {
                const Rate rate = TimeFrames(seconds, [&] { bench.DirectFrame(); });
                direct.push_back(rate.fps);
                directCpu.push_back(rate.cpuMs);
            }
        }
    }
    auto list = [](const char* name, const std::vector<double>& v, const std::vector<double>& cpu) {
        std::printf("%-28s median %7.1f frames/s, %7.2f ms processor time per frame; runs:", name, Median(v),
                    Median(cpu));
        for (double f : v) std::printf(" %.1f", f);
        std::printf("\n");
    };
    if (doTree) list("clip tree (update + draw):", tree, treeCpu);
    if (doDirect) list("direct through Graphics:", direct, directCpu);
    if (doTree && doDirect) {
        std::printf("ratio (tree / direct): %.2f frames/s, %.2f processor time per frame\n",
                    Median(tree) / Median(direct), Median(directCpu) / Median(treeCpu));
    }
    return 0;
}
