// A long text in a text clip: its wrap into lines (once, when the text is
// set, and linear in the text's length) and the drawing of one frame of it
// once laid out (only the lines on the screen are drawn, and of a long line
// only its glyphs on the screen); and the unescaping of a long
// text block.
//
//   bench_long_text [Google Benchmark flags]
//
// The text is a briefing as a level file could give it: a key the text table
// lacks ("L#" and megabytes of characters), shown as it stands in the
// briefing panel's text clip: the sample font FONT_DEFAULT, wrapped at 240
// pixels in a box of 240 x 200, centred vertically, at the panel's place on
// the screen. Its characters are either letters in words of 4 to 11, or CJK
// ideographs (U+4E00 to U+9FFF, one after another, without spaces) that the
// font has no glyph for. The font and its picture come from the built
// archives (Game.pak and Game_en.pak in the build's bin/ folder). The frame
// goes down to a renderer that batches quads like the common renderer and
// drops them.
//
// BM_WrapLongText/MB and BM_WrapMissingGlyphs/MB: setting the text and laying
// it out, for 1 to 8 MB (the complexity line after each should read N:
// linear). BM_FirstFrameMissingGlyphs/8: the first frame's work on a font
// that has not met the characters yet: the font read again (not timed), the
// text set, laid out and drawn once. BM_DrawLongText/8, BM_DrawMissingGlyphs/8:
// one frame's drawing of the laid-out text; BM_DrawUnwrappedMissingGlyphs/8
// the same without a wrap width: one line of 8 Mi characters. Counters: lines
// (of the layout), quads (drawn per frame). BM_UnescapeTextBlock/MB: a text
// block of backslashes, blanks, "\n" and letters in runs of 1 to 7 unescaped
// in place. Build it optimised (CMAKE_BUILD_TYPE=Release); it needs no
// display.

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
#include "framework/graphics/SimpleFont.h"
#include "framework/scene/RenderableString2.h"
#include "game/app/ClipHelpers.h"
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

enum class Characters { kWords, kMissing };

// "L#" and about megabytes x 2^20 characters: letters in words of 4 to 11,
// or ideographs the font lacks.
std::wstring BriefingText(long megabytes, Characters characters = Characters::kWords)
{
    const size_t length = static_cast<size_t>(megabytes) << 20;
    std::wstring text = L"L#";
    text.reserve(length + 16);
    if (characters == Characters::kMissing) {
        for (size_t i = 0; text.size() < length; ++i) text.push_back(static_cast<wchar_t>(0x4E00 + i % 0x5200));
        return text;
    }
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
std::unique_ptr<TRenderableString2> BriefingClip(Font* font, const std::wstring& text, float wrapWidth = 240.0f)
{
    auto clip = std::make_unique<TRenderableString2>("", font);
    clip->SetWrapWidth(wrapWidth);
    clip->SetBoxSize(LarkVector2(240.0f, 200.0f));
    clip->SetHAlign(TRenderableString2::kAlignLeft);
    clip->SetVAlign(TRenderableString2::kAlignMiddle);
    clip->SetWideText(text);
    return clip;
}

// Where the briefing panel puts its text.
const LarkMatrix3& BriefingPlace()
{
    static const LarkMatrix3 place = MakeTranslationLarkMatrix3(637.0f, 324.0f);
    return place;
}

// One frame of the clip; the quads it drew.
long long DrawFrame(Setup& setup, TRenderableString2& clip)
{
    const long long before = setup.renderer->quads;
    setup.renderer->BeginFrame();
    Graphics g;
    clip.Draw(&g, BriefingPlace());
    setup.renderer->EndFrame();
    return setup.renderer->quads - before;
}

// 1, 2, 4 and 8 MB, in milliseconds, with the fit of a linear time.
void OneToEightMegabytes(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Complexity(benchmark::oN);
}

void WrapText(benchmark::State& state, Characters characters)
{
    Setup* setup = TheSetup();
    if (!setup) {
        state.SkipWithError("no font");
        return;
    }
    const std::wstring text = BriefingText(state.range(0), characters);
    auto clip = BriefingClip(setup->font, L"");
    for (auto _ : state) {
        clip->SetWideText(text);
        clip->Layout();
    }
    state.SetComplexityN(state.range(0));
    state.counters["lines"] = static_cast<double>(clip->GetLines().size());
}

void BM_WrapLongText(benchmark::State& state) { WrapText(state, Characters::kWords); }
BENCHMARK(BM_WrapLongText)->Apply(OneToEightMegabytes);

void BM_WrapMissingGlyphs(benchmark::State& state) { WrapText(state, Characters::kMissing); }
BENCHMARK(BM_WrapMissingGlyphs)->Apply(OneToEightMegabytes);

void BM_FirstFrameMissingGlyphs(benchmark::State& state)
{
    Setup* setup = TheSetup();
    auto* font = setup ? dynamic_cast<SimpleFont*>(setup->font) : nullptr;
    if (!font) {
        state.SkipWithError("no image font");
        return;
    }
    const std::wstring text = BriefingText(state.range(0), Characters::kMissing);
    const std::string path = font->GetFilePath();
    long long quads = 0;
    size_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A font that has bound no fallback yet.
        if (!font->Load("FONT_DEFAULT", path)) {
            state.SkipWithError("the font does not load again");
            return;
        }
        state.ResumeTiming();
        auto clip = BriefingClip(font, text);
        quads = DrawFrame(*setup, *clip);
        lines = clip->GetLines().size();
        state.PauseTiming();
        clip.reset();  // freeing the lines is not the frame's work
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["quads"] = static_cast<double>(quads);
}
BENCHMARK(BM_FirstFrameMissingGlyphs)->Unit(benchmark::kMillisecond)->Arg(8)->Iterations(3);

void DrawText(benchmark::State& state, Characters characters, float wrapWidth)
{
    Setup* setup = TheSetup();
    if (!setup) {
        state.SkipWithError("no font");
        return;
    }
    auto clip = BriefingClip(setup->font, BriefingText(state.range(0), characters), wrapWidth);
    clip->Layout();
    DrawFrame(*setup, *clip);  // the first sight of each character is behind
    long long quads = 0;
    for (auto _ : state) quads = DrawFrame(*setup, *clip);
    state.counters["lines"] = static_cast<double>(clip->GetLines().size());
    state.counters["quads"] = static_cast<double>(quads);
}

void BM_DrawLongText(benchmark::State& state) { DrawText(state, Characters::kWords, 240.0f); }
BENCHMARK(BM_DrawLongText)->Unit(benchmark::kMillisecond)->Arg(8);

void BM_DrawMissingGlyphs(benchmark::State& state) { DrawText(state, Characters::kMissing, 240.0f); }
BENCHMARK(BM_DrawMissingGlyphs)->Unit(benchmark::kMillisecond)->Arg(8);

void BM_DrawUnwrappedMissingGlyphs(benchmark::State& state) { DrawText(state, Characters::kMissing, 0.0f); }
BENCHMARK(BM_DrawUnwrappedMissingGlyphs)->Unit(benchmark::kMillisecond)->Arg(8);

// Megabytes x 2^20 characters of a text block: runs of 1 to 7 backslashes,
// blanks, backslash-n pairs and letters, one kind after another.
std::wstring EscapedBlock(long megabytes)
{
    const size_t length = static_cast<size_t>(megabytes) << 20;
    std::wstring text;
    text.reserve(length + 16);
    const wchar_t* const kinds[] = {L"\\", L" ", L"\\n", L"a"};
    for (size_t run = 0; text.size() < length; ++run) {
        const std::wstring piece = kinds[run % 4];
        for (size_t i = 0; i <= run % 7; ++i) text += piece;
    }
    text.resize(length);
    return text;
}

void BM_UnescapeTextBlock(benchmark::State& state)
{
    const std::wstring block = EscapedBlock(state.range(0));
    std::wstring text;
    for (auto _ : state) {
        state.PauseTiming();
        text = block;
        state.ResumeTiming();
        UnescapeTextBlock(text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UnescapeTextBlock)->Apply(OneToEightMegabytes);

}  // namespace

BENCHMARK_MAIN();
