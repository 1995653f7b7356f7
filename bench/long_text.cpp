// A long text in a text clip: its wrap into lines (once, when the text is
// set, and linear in the text's length) and the drawing of one frame of it
// once laid out (only the lines in its box and on the screen are drawn).
//
//   bench_long_text [Google Benchmark flags]
//
// The text is a briefing as a level file could give it: a key the text table
// lacks ("L#" and megabytes of letters, in words of 4 to 11 letters), shown as
// it stands in the briefing panel's text clip: the sample font FONT_DEFAULT,
// wrapped at 240 pixels in a box of 240 x 200, centred vertically, at the
// panel's place on the screen. The font and its picture come from the built
// archives (Game.pak and Game_en.pak in the build's bin/ folder). The frame
// goes down to a renderer that batches quads like the common renderer and
// drops them.
//
// BM_WrapLongText/MB: setting the text and laying it out, for 1 to 8 MB (the
// complexity line at the end should read N: linear). BM_DrawLongText/MB: one
// frame's drawing of the laid-out text. Counters: lines (of the layout),
// quads (drawn per frame). Build it optimised (CMAKE_BUILD_TYPE=Release); it
// needs no display.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "framework/app/LarkAppBase.h"
#include "framework/data/FileSystem.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/resources/ResourceManager.h"
#include "framework/app/System.h"
#include "framework/scene/RenderableString2.h"
#include "BatchDroppingRenderer.h"

namespace {

using namespace Lark;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// The bin/ folder of the build the bench belongs to.
std::filesystem::path BinFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return exe.parent_path().parent_path() / "bin";
}

// The archives, the renderer and the font, made once for the run.
struct Setup {
    std::shared_ptr<BatchDroppingRenderer> renderer;
    std::shared_ptr<ResourceManager> resources;
    std::unique_ptr<ScopedGraphicsHost> host;
    Font* font = nullptr;

    bool Start()
    {
        const std::filesystem::path bin = BinFolder();
        if (!InitFileSystem((bin / "medvale").c_str()) ||
            MountArchive((bin / "Game.pak").c_str(), nullptr, false) != 1 ||
            MountArchive((bin / "Game_en.pak").c_str(), nullptr, false) != 1) {
            std::fprintf(stderr, "long_text: the archives do not mount from %s\n", bin.c_str());
            return false;
        }
        renderer = std::make_shared<BatchDroppingRenderer>();
        renderer->Init(nullptr, kWidth, kHeight);
        static BatchDroppingRenderer* factory = renderer.get();
        ResourceManager::SetImageFactory([]() { return factory->CreateImage(); });
        resources = std::make_shared<ResourceManager>();
        GetSystem()->resourceManager = resources;
        SharedResourceManager = resources;
        host = std::make_unique<ScopedGraphicsHost>(renderer.get(), kWidth, kHeight);
        if (!resources->LoadResourceManifest("properties/ResourceManifest_fonts.xml") || !resources->LoadGroup("Init")) {
            std::fprintf(stderr, "long_text: %s\n", resources->GetLastError().c_str());
            return false;
        }
        font = resources->FindFont("FONT_DEFAULT");
        if (!font) std::fprintf(stderr, "long_text: no FONT_DEFAULT\n");
        return font != nullptr;
    }
};

Setup* TheSetup()
{
    static Setup* setup = [] {
        auto* s = new Setup;
        return s->Start() ? s : nullptr;
    }();
    return setup;
}

// "L#" and about megabytes x 2^20 letters in words of 4 to 11 letters.
std::wstring BriefingText(long megabytes)
{
    const size_t length = static_cast<size_t>(megabytes) << 20;
    std::wstring text = L"L#";
    text.reserve(length + 16);
    size_t word = 0;
    while (text.size() < length) {
        const size_t letters = 4 + word % 8;
        for (size_t i = 0; i < letters; ++i) text.push_back(static_cast<wchar_t>(L'a' + (word + i) % 26));
        text.push_back(L' ');
        ++word;
    }
    return text;
}

// The briefing panel's text clip with the text set.
std::unique_ptr<TRenderableString2> BriefingClip(Font* font, const std::wstring& text)
{
    auto clip = std::make_unique<TRenderableString2>("", font);
    clip->SetWrapWidth(240.0f);
    clip->SetBoxSize(LarkVector2(240.0f, 200.0f));
    clip->SetHAlign(TRenderableString2::kAlignLeft);
    clip->SetVAlign(TRenderableString2::kAlignMiddle);
    clip->SetWideText(text);
    return clip;
}

void BM_WrapLongText(benchmark::State& state)
{
    Setup* setup = TheSetup();
    if (!setup) {
        state.SkipWithError("no font");
        return;
    }
    const std::wstring text = BriefingText(state.range(0));
    auto clip = BriefingClip(setup->font, L"");
    for (auto _ : state) {
        clip->SetWideText(text);
        clip->Layout();
    }
    state.SetComplexityN(state.range(0));
    state.counters["lines"] = static_cast<double>(clip->GetLines().size());
}
BENCHMARK(BM_WrapLongText)->Unit(benchmark::kMillisecond)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Complexity(benchmark::oN);

void BM_DrawLongText(benchmark::State& state)
{
    Setup* setup = TheSetup();
    if (!setup) {
        state.SkipWithError("no font");
        return;
    }
    auto clip = BriefingClip(setup->font, BriefingText(state.range(0)));
    clip->Layout();
    // Where the briefing panel puts its text.
    const LarkMatrix3 world = MakeTranslationLarkMatrix3(637.0f, 324.0f);
    long long quads = 0;
    for (auto _ : state) {
        const long long before = setup->renderer->quads;
        setup->renderer->BeginFrame();
        Graphics g;
        clip->Draw(&g, world);
        setup->renderer->EndFrame();
        quads = setup->renderer->quads - before;
    }
    state.counters["lines"] = static_cast<double>(clip->GetLines().size());
    state.counters["quads"] = static_cast<double>(quads);
}
BENCHMARK(BM_DrawLongText)->Unit(benchmark::kMillisecond)->Arg(8);

}  // namespace

BENCHMARK_MAIN();
