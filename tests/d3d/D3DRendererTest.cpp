// The Direct3D 9 and 8 renderers, their images and render targets on the
// headless device of our Direct3D layer.

#include <chrono>
#include <future>

#include "common/WallTime.h"
#include "tests/d3d/D3DTestRig.h"

using namespace d3dtest;
using Strings = std::vector<std::string>;

namespace {

// The match is on the whole recorded line, arguments and spacing included; a call with one other
// argument does not count.
bool Has(const Strings& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// rfind with position 0 can only match at the start of the string, so this counts the lines that
// begin with the prefix. A prefix also takes in longer names: "SetTexture" would count
// "SetTextureStageState" as well.
int CountPrefix(const Strings& calls, const std::string& prefix)
{
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

// The cast is unchecked: the image must be non-null and made by one of the Direct3D renderers. The
// result is a raw pointer, so the tests hold on to the image while they use it.
Lark::D3DTexture* TextureOf(const std::shared_ptr<Lark::Image>& image)
{
    return static_cast<Lark::D3DImage*>(image.get())->GetD3DTexture();
}

}  // namespace

// ------------------------------------------------------------- renderer

TEST(D3DRenderer, InitMakesOneDeviceAndAnswersForBothVersions)
{
    for (int version : {9, 8}) {
        Rig rig(version);
        ASSERT_TRUE(rig.initialised);
        d3d::Device* device = rig.Device();
        EXPECT_EQ(device->GetVersion(), version);
        EXPECT_TRUE(device->IsHeadless());
        Lark::OsWinData data;
        data.window = rig.window;
        // A second Init on a renderer that is already running is refused, and it must leave the
        // first device in place rather than replace it.
        EXPECT_FALSE(rig.renderer->Init(&data, 320, 200));
        EXPECT_EQ(rig.Device(), device);
        EXPECT_EQ(rig.renderer->GetRendererKind(), 0);
        EXPECT_EQ(rig.renderer->GetMaxTextureSize(), 2048);
        const auto& p = rig.renderer->GetPresentParameters();
        EXPECT_EQ(p.PresentationInterval, version == 8 ? d3d::kPresentIntervalDefault : d3d::kPresentIntervalImmediate);
        EXPECT_EQ(device->GetRenderStateValue(d3d::kRsCullMode), d3d::kCullNone);
        EXPECT_EQ(device->GetRenderStateValue(d3d::kRsLighting), 0u);
        // These renderers do not take up a view offset: whatever is set, it reads back as zero.
        rig.renderer->SetViewOffset(5, 6);
        EXPECT_EQ(rig.renderer->GetViewOffset().x, 0.0f);
        EXPECT_EQ(rig.renderer->GetViewOffset().y, 0.0f);
    }
}

// Takes away one precondition of Init at a time: first the window, then the library, then the
// right version of the library. The rig is there for its window, so that the later failures can't
// be put down to a missing one.
TEST(D3DRenderer, InitFailsWithoutTheLibraryOrAWindow)
{
    Rig rig(9);
    auto other = std::make_shared<Lark::D3D9Renderer>();
    Lark::OsData noWindow;
    EXPECT_FALSE(other->Init(&noWindow, 64, 64));
    // From here the window is valid, so the refusal comes from the library being gone; Init does
    // not load it again by itself.
    Lark::FreeD3DLibrary();
    Lark::OsWinData data;
    data.window = rig.window;
    EXPECT_FALSE(other->Init(&data, 64, 64));
    // The library of the other version has no Direct3D 9 entry.
    ASSERT_TRUE(Lark::LoadD3DLibrary("d3d8.dll"));
    EXPECT_FALSE(other->Init(&data, 64, 64));
    // The failed Init also let go of the library just loaded: no handle is left behind.
    EXPECT_EQ(Lark::GetD3DLibraryHandle(), nullptr);
    EXPECT_FALSE(Lark::LoadD3DLibrary("opengl32.dll"));
}

TEST(D3DRenderer, WorldStackStopsAtItsEnds)
{
    Rig rig(9);
    // The index starts at 0 and stops at 63, so 7 of the 70 pushes change nothing. Pushing sends
    // nothing to the device, as the empty record shows.
    for (int i = 0; i < 70; ++i) rig.renderer->PushWorldMatrix();
    EXPECT_EQ(rig.renderer->GetWorldIndex(), 63);
    EXPECT_TRUE(rig.Calls().empty());
    for (int i = 0; i < 70; ++i) rig.renderer->PopWorldMatrix();
    EXPECT_EQ(rig.renderer->GetWorldIndex(), 0);
    // Each pop that really goes down a level sends the matrix to the device again: 63 of the 70
    // do, and the 7 at the bottom are silent.
    EXPECT_EQ(CountPrefix(rig.Calls(), "SetTransform 256"), 63);
}

TEST(D3DRenderer, TargetWithoutTextureIsRefusedAndTheOldOneKept)
{
    Rig rig(9);
    auto target = rig.renderer->CreateImage();
    ASSERT_TRUE(target->Create(64, 64));
    rig.images.push_back(target);
    auto empty = rig.renderer->CreateImage();
    ASSERT_TRUE(rig.renderer->SetRenderTarget(target.get()));
    EXPECT_FALSE(rig.renderer->SetRenderTarget(empty.get()));
    // Calls hands over what was recorded and starts the record afresh, so a bare call like this
    // one drops the setup's calls before the part under test.
    rig.Calls();
    ASSERT_TRUE(rig.renderer->BeginFrame());
    // A viewport of 64 by 64 is the size of the first target, which shows that the refused one did
    // not displace it.
    EXPECT_TRUE(Has(rig.Calls(), "SetViewport 0 0 64 64"));
    EXPECT_TRUE(rig.renderer->EndFrame());
}

TEST(D3DRenderer, SevenVerticesDrawNothingWhileClippingAndTwoTrianglesWithout)
{
    Rig rig(9);
    ASSERT_TRUE(rig.renderer->BeginFrame());
    // Seven is no multiple of three: without clipping 7 / 3 gives two whole triangles and the last
    // vertex is left out, while with a clip rectangle the whole submission is dropped.
    Lark::RenderVertex seven[7];
    rig.renderer->SetClipRect(0, 0, 100, 100);
    rig.Calls();
    rig.renderer->SubmitTriangles(seven, 7);
    EXPECT_EQ(CountPrefix(rig.Calls(), "DrawPrimitiveUP"), 0);
    rig.renderer->ResetClipRect();
    rig.renderer->SubmitTriangles(seven, 7);
    // The recorded numbers are the primitive type, the count of primitives and the bytes per
    // vertex.
    EXPECT_EQ(rig.CallsOf("DrawPrimitiveUP"), (Strings{"DrawPrimitiveUP 4 2 28"}));
    rig.renderer->EndFrame();
}

TEST(D3DRenderer, QuadsGoOutWithTheirCornersOnPixelCentresAndInBatches)
{
    Rig rig(9);
    auto image = rig.Image(4, 4);
    // Each quad is two triangles, so 400 quads make 800. A batch holds at most 191 quads (382
    // triangles), which gives 191 + 191 + 18 quads, or 382 + 382 + 36 triangles.
    std::vector<Lark::ImageQuadItem> items(400);
    ASSERT_TRUE(rig.renderer->BeginFrame());
    rig.Calls();
    rig.renderer->DrawImageQuads(image.get(), items.data(), static_cast<int>(items.size()));
    EXPECT_EQ(rig.CallsOf("DrawPrimitiveUP"),
              (Strings{"DrawPrimitiveUP 4 382 28", "DrawPrimitiveUP 4 382 28", "DrawPrimitiveUP 4 36 28"}));
    rig.renderer->DrawLine(1, 2, 3, 4, 0xFFFFFFFFu);
    // A line goes out at once as a single primitive, with a smaller vertex than the quads have (20
    // bytes against 28).
    EXPECT_EQ(rig.CallsOf("DrawPrimitiveUP"), (Strings{"DrawPrimitiveUP 2 1 20"}));
    rig.renderer->EndFrame();
}

// Takes one device through the whole cycle: working, lost, ready for a reset, working again. The
// present count runs on over all of it, so it goes 1, 1, 1, 2.
TEST(D3DRenderer, LostFramesNeitherPresentNorResetUntilTheDeviceIsReady)
{
    for (int version : {9, 8}) {
        Rig rig(version);
        rig.FrameWith(d3d::kOk);
        EXPECT_EQ(rig.Device()->GetPresentCount(), 1);
        rig.Calls();
        rig.Device()->SetCooperativeResult(d3d::kErrDeviceLost);
        // A lost device is no error to the caller: the frame begins and ends with success, and
        // only the present is left out.
        ASSERT_TRUE(rig.renderer->BeginFrame());
        EXPECT_TRUE(rig.renderer->EndFrame());
        EXPECT_EQ(rig.Device()->GetPresentCount(), 1);
        EXPECT_TRUE(rig.renderer->IsDeviceLost());
        // The renderer does not even ask the lost device to present.
        Strings calls = rig.Calls();
        EXPECT_EQ(CountPrefix(calls, "Reset"), 0);
        EXPECT_EQ(CountPrefix(calls, "Present"), 0) << version;
        // Ready to be reset: the frame end resets it.
        rig.FrameWith(d3d::kErrDeviceNotReset);
        calls = rig.Calls();
        EXPECT_EQ(CountPrefix(calls, "Reset"), 1) << version;
        // The frame that resets the device is not shown either; the next one is the first to be
        // presented again.
        EXPECT_EQ(CountPrefix(calls, "Present"), 0) << version;
        EXPECT_EQ(rig.Device()->GetPresentCount(), 1);
        rig.FrameWith(d3d::kOk);
        EXPECT_FALSE(rig.renderer->IsDeviceLost());
        EXPECT_EQ(rig.Device()->GetPresentCount(), 2);
    }
}

TEST(D3DRenderer, AnImageLoadsOnAnotherThreadWhileAFrameIsOpen)
{
    // The resource loader's pictures must not wait for the frame being
    // drawn and shown to end.
    for (int version : {9, 8}) {
        Rig rig(version);
        auto image = rig.renderer->CreateImage();
        rig.images.push_back(image);
        ASSERT_TRUE(rig.renderer->BeginFrame());
        // The async policy forces a thread of its own; a deferred task would run only in get(),
        // after the frame, and prove nothing. The lambda holds a copy of the shared pointer, so
        // the image outlives the load.
        std::future<bool> loaded =
            std::async(std::launch::async, [image] { return image->LoadFromFile("no/such/picture.png", ""); });
        // The result is noted while the frame is still open but checked after EndFrame. If the
        // loader did wait for the frame, ending it lets the thread go on, so that get() below
        // returns and the test fails instead of hanging.
        const bool duringTheFrame =
            loaded.wait_for(testsupport::WallBound(std::chrono::seconds(20))) == std::future_status::ready;
        EXPECT_TRUE(rig.renderer->EndFrame());
        EXPECT_TRUE(duringTheFrame) << version;
        EXPECT_FALSE(loaded.get());
        // The file does not exist, so the load reports false; the 32 pixel placeholder shows that
        // it ran to its end all the same.
        EXPECT_EQ(image->GetWidthInt(), 32);
    }
}

TEST(D3DRenderer, PresentIntervalsFollowVSyncAndScreenMode)
{
    struct Case {
        int version;
        bool fullscreen;
        bool vsync;
        uint32_t interval;
    };
    // Direct3D 9 follows VSync in a window too. Direct3D 8 gets the default interval in a window,
    // even with VSync on, and a chosen one in full screen only.
    const Case cases[] = {
        {9, false, true, d3d::kPresentIntervalOne},
        {9, false, false, d3d::kPresentIntervalImmediate},
        {8, false, true, d3d::kPresentIntervalDefault},
        {8, true, true, d3d::kPresentIntervalOne},
        {8, true, false, d3d::kPresentIntervalImmediate},
    };
    for (const Case& c : cases) {
        Rig rig(c.version);
        if (c.fullscreen) rig.renderer->SetFullscreen(true, 640, 480);
        // The switch to full screen resets the device as well; dropping its calls here leaves only
        // the reset of SetVSync to be counted.
        rig.Calls();
        rig.renderer->SetVSync(c.vsync);
        EXPECT_EQ(rig.renderer->IsVSync(), c.vsync);
        EXPECT_EQ(rig.renderer->GetPresentParameters().PresentationInterval, c.interval) << c.version;
        // One reset is expected in every case, also in the second, which asks for the interval a
        // new Direct3D 9 renderer already has.
        EXPECT_EQ(CountPrefix(rig.Calls(), "Reset"), 1);
        EXPECT_EQ(rig.Device()->GetPresentParameters().PresentationInterval, c.interval);
        // Only the interval One makes the device wait for the screen; Default counts as no waiting
        // here, just like Immediate.
        EXPECT_EQ(rig.Device()->GetSwapInterval(), c.interval == d3d::kPresentIntervalOne ? 1 : 0);
    }
}

TEST(D3DRenderer, FailedFullScreenResetIsRetriedInAWindow)
{
    for (int version : {9, 8}) {
        Rig rig(version);
        rig.renderer->SetVSync(true);
        // Only the next Reset fails, which is the one for full screen; the retry goes through.
        rig.Device()->FailNextCall("Reset");
        rig.Calls();
        rig.renderer->SetFullscreen(true, 800, 600);
        const Strings resets = rig.CallsOf("Reset");
        ASSERT_EQ(resets.size(), 2u);
        // The third number is the windowed flag and the fourth the interval. The retry keeps the
        // 800 by 600 size but takes the interval anew for a window: VSync is on, yet Direct3D 8
        // falls back to its default, 0, while Direct3D 9 keeps 1.
        EXPECT_EQ(resets[1], version == 8 ? "Reset 800 600 1 0" : "Reset 800 600 1 1");
        // The renderer still reports the mode that was asked for, although the device now runs in
        // a window.
        EXPECT_TRUE(rig.renderer->IsFullscreen());
    }
}

// --------------------------------------------------------------- images

TEST(D3DImages, ResizeFollowsTheDevicesSizeRules)
{
    struct Case {
        uint32_t textureCaps;
        bool accepted;
    };
    // 300 by 200 has no side that is a power of two. It passes only when the device states neither
    // limit; conditional support is treated as a refusal.
    for (const Case c : {Case{d3d::kTextureCapsPow2, false}, Case{0, true},
                         Case{d3d::kTextureCapsNonPow2Conditional, false}}) {
        Rig rig(9, d3d::Caps{d3d::kDevTypeHal, c.textureCaps, 2048, 2048, 8});
        auto texture = std::static_pointer_cast<Lark::D3DTexture>(rig.renderer->CreateTexture());
        EXPECT_EQ(texture->Resize(300, 200), c.accepted) << c.textureCaps;
        if (c.accepted) {
            EXPECT_EQ(texture->GetWidth(), 300);
            EXPECT_EQ(texture->GetHeight(), 200);
            // The last of the 60000 pixels is read to show that the buffer covers the whole size
            // and starts out as zero.
            EXPECT_EQ(texture->GetPixels()[300 * 200 - 1], 0u);
        }
        // Both sides are powers of two, so it is the limit of 2048 that refuses this one, in all
        // three cases.
        EXPECT_FALSE(texture->Resize(4096, 4));
    }
}

TEST(D3DImages, DdsLevelMustFillTheLockedLevelExactly)
{
    // A header of 128 bytes, then 65536 bytes of data: one byte for each pixel of a 256 by 256
    // level. The header stays all zero and the file still loads, so the size is taken from the
    // arguments of LoadFromFile.
    std::vector<uint8_t> file(128 + 65536);
    for (size_t i = 128; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7);
    WriteLayerFile("whole.dds", file);
    // The three files differ in length only: whole, one byte short, and 16 bytes too long. Too
    // much data is refused just like too little.
    file.pop_back();
    WriteLayerFile("short.dds", file);
    file.resize(128 + 65536 + 16);
    WriteLayerFile("long.dds", file);
    for (int version : {9, 8}) {
        Rig rig(version);
        auto texture = std::static_pointer_cast<Lark::D3DTexture>(rig.renderer->CreateTexture());
        ASSERT_TRUE(texture->LoadFromFile("whole", 256, 256));
        EXPECT_EQ(texture->GetType(), 13);
        EXPECT_EQ(texture->GetMemorySize(), 65536);
        EXPECT_TRUE(texture->IsUploaded());
        d3d::Texture* loaded = texture->GetDeviceTexture();
        EXPECT_FALSE(texture->LoadFromFile("short", 256, 256));
        EXPECT_FALSE(texture->LoadFromFile("long", 256, 256));
        // The whole file again, but with sizes it does not fit; the length of the file alone does
        // not make a load succeed.
        EXPECT_FALSE(texture->LoadFromFile("whole", 256, 255));
        EXPECT_FALSE(texture->LoadFromFile("whole", 128, 512 + 2));
        // None of the four failures touched the texture loaded before: it is still the same device
        // object.
        EXPECT_EQ(texture->GetDeviceTexture(), loaded);
        // The decoded block of the corner reads back through the copier.
        uint32_t corner[4] = {};
        EXPECT_TRUE(texture->ReadRect(1, 1, 2, 2, corner));
    }
}

TEST(D3DImages, FailedDdsLoadKeepsTheTypeOnDirect3D8)
{
    Rig rig(8);
    auto texture = std::static_pointer_cast<Lark::D3DTexture>(rig.renderer->CreateTexture());
    ASSERT_TRUE(texture->Resize(8, 8));
    // The failure is used up by the first load, so the same call on the same file can succeed
    // right after it.
    rig.Device()->FailNextCall("CreateTexture");
    std::vector<uint8_t> file(128 + 64);
    WriteLayerFile("eight.dds", file);
    EXPECT_FALSE(texture->LoadFromFile("eight", 8, 8));
    // The type changes to 13 only once the device texture exists; after the failed load it does
    // not yet claim the new format.
    EXPECT_EQ(texture->GetType(), 0);
    EXPECT_TRUE(texture->LoadFromFile("eight", 8, 8));
    EXPECT_EQ(texture->GetType(), 13);
}

TEST(D3DImages, MissingFileGivesTheCheckerboardPlaceholder)
{
    Rig rig(9);
    auto image = rig.renderer->CreateImage();
    rig.images.push_back(image);
    // False tells the caller that the file is missing, but the image is usable: it holds the
    // placeholder.
    EXPECT_FALSE(image->LoadFromFile("no/such/picture.png", ""));
    EXPECT_EQ(image->GetWidthInt(), 32);
    EXPECT_EQ(image->GetHeightInt(), 32);
    std::vector<uint32_t> p(32 * 32);
    ASSERT_TRUE(image->ReadPixels(p.data(), static_cast<int>(p.size() * 4)));
    EXPECT_EQ(p[0], 0xFFFF0000u);
    EXPECT_EQ(p[1], 0xFF0000FFu);
    // Index 33 is column 1 of row 1 (32 + 1). It has the colour of the corner again, so the
    // squares are one pixel wide and the rows are offset against each other.
    EXPECT_EQ(p[33], 0xFFFF0000u);
}

TEST(D3DImages, ReadRectChecksBoundsBeforeLocking)
{
    Rig rig(9);
    auto image = rig.Image(2, 2, 0xFF010203u);
    ASSERT_NE(image->GetTexture(), nullptr);  // uploaded
    rig.Calls();
    // Room for the full 4 by 4 block, so that a read let through by mistake would fail the test
    // without writing past the array.
    uint32_t out[16] = {};
    EXPECT_FALSE(image->ReadRect(0, 0, 4, 4, out));
    EXPECT_FALSE(image->ReadRect(-1, 0, 1, 1, out));
    // Both bad rectangles, one larger than the 2 by 2 image and one starting at -1, are turned
    // away before the device is asked for a lock.
    EXPECT_EQ(CountPrefix(rig.Calls(), "LockRect"), 0);
    EXPECT_TRUE(image->ReadRect(1, 1, 1, 1, out));
    EXPECT_EQ(out[0], 0xFF010203u);
    EXPECT_EQ(rig.CallsOf("LockRect").size(), 1u);
}

TEST(D3DImages, PixelsUploadIntoManagedTexturesRowByRow)
{
    Rig rig(9, d3d::Caps{d3d::kDevTypeHal, d3d::kTextureCapsPow2, 2048, 2048, 8});
    std::vector<uint32_t> px(3 * 2);
    // Every pixel has a value of its own, so a swapped row or a wrong row length shows up in the
    // comparison.
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<uint32_t>(i);
    auto image = rig.renderer->CreateImage();
    rig.images.push_back(image);
    ASSERT_TRUE(image->CreateFromPixels(3, 2, px.data()));
    Lark::D3DTexture* texture = TextureOf(image);
    // The device takes powers of two only, so the width of 3 grows to 4 and the height of 2 stays.
    // The image uses 3 / 4 of the texture, hence the corner at 0.75.
    EXPECT_EQ(texture->GetWidth(), 4);
    EXPECT_EQ(texture->GetHeight(), 2);
    EXPECT_FLOAT_EQ(image->GetTexCoords()->GetCorner(2).x, 0.75f);
    ASSERT_NE(image->GetTexture(), nullptr);
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(texture->GetMemorySize(), 4 * 2 * 4);
    std::vector<uint32_t> back(6);
    // Only the image's own 3 by 2 pixels come back, 24 bytes; the column added to the texture is
    // left out.
    ASSERT_TRUE(image->ReadPixels(back.data(), 6 * 4));
    EXPECT_EQ(back, px);
    // Written into an uploaded texture through a lock.
    const uint32_t one = 0xFFABCDEFu;
    // Column 3 lies outside the image but inside the texture of width 4, so the write is valid;
    // column 4 below is the first one past the edge.
    EXPECT_TRUE(texture->WritePixels(&one, 1, 1, 3, 1, false));
    uint32_t read = 0;
    EXPECT_TRUE(texture->ReadRect(3, 1, 1, 1, &read));
    EXPECT_EQ(read, one);
    EXPECT_FALSE(texture->WritePixels(&one, 1, 1, 4, 1, false));
}

TEST(D3DImages, FailedUploadKeepsThePixelsForTheNextTry)
{
    Rig rig(9);
    auto texture = std::static_pointer_cast<Lark::D3DTexture>(rig.renderer->CreateTexture());
    ASSERT_TRUE(texture->Resize(4, 4));
    rig.Device()->FailNextCall("CreateTexture");
    EXPECT_FALSE(texture->Upload());
    // The pixels in memory are the only copy until an upload succeeds, so a failed one must not
    // free them; the second Upload works from them.
    EXPECT_NE(texture->GetPixels(), nullptr);
    EXPECT_TRUE(texture->Upload());
    EXPECT_TRUE(texture->IsUploaded());
}

TEST(D3DImages, AnImageOnAStageUnbindsTheStageAfterItOnly)
{
    for (int version : {9, 8}) {
        for (int stage : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "Direct3D " << version << ", stage " << stage);
            Rig rig(version);
            auto image = rig.Image(4, 4);
            d3d::Texture* bound[3] = {};
            // The textures are bound through the renderer, not on the device directly, so that its
            // stage cache knows of all three before the image is applied.
            for (int s = 0; s < 3; ++s) {
                ASSERT_EQ(rig.Device()->CreateTexture(4, 4, 1, 0, d3d::kFmtA8R8G8B8, d3d::kPoolManaged, &bound[s]),
                          d3d::kOk);
                rig.renderer->SetTextureStage(s);
                rig.renderer->SetStageTexture(bound[s]);
            }
            rig.Calls();
            EXPECT_TRUE(image->ApplyToStage(stage));
            // The space at the end keeps SetTextureStageState calls out of the list.
            const Strings unbinds = rig.CallsOf("SetTexture ");
            // For stage 0 the one call expected is "SetTexture 1 0"; stage 2 keeps its texture.
            // The check of the cache below must agree with what the device was told.
            EXPECT_EQ(unbinds, Strings{"SetTexture " + std::to_string(stage + 1) + " 0"});
            EXPECT_EQ(rig.renderer->GetCurrentStage(), stage);
            for (int s = 0; s < 3; ++s)
                EXPECT_EQ(rig.renderer->GetStageCache(s).texture == nullptr, s == stage + 1) << s;
            // The test made these textures on the device itself, so it gives back its own
            // references.
            for (d3d::Texture* t : bound) t->Release();
        }
    }
}

TEST(D3DImages, CombinerAppliesItsSecondMaterialAfterTheFirstsStages)
{
    Rig rig(9);
    auto first = rig.Image(4, 4);
    auto second = rig.Image(4, 4);
    auto combiner = rig.renderer->CreateCombiner();
    combiner->SetMaterials(first.get(), second.get());
    combiner->SetColourMode(1);
    combiner->SetAlphaMode(0);
    rig.Calls();
    EXPECT_TRUE(combiner->ApplyToStage(0));
    // Begun at stage 0, the combiner ends at stage 2, and the states that join the two materials
    // are looked for on that stage.
    EXPECT_EQ(rig.renderer->GetCurrentStage(), 2);
    const Strings calls = rig.Calls();
    EXPECT_TRUE(Has(calls, "SetTextureStageState 2 1 7"));  // add
    EXPECT_TRUE(Has(calls, "SetTextureStageState 2 4 2"));  // the previous stage's alpha
    EXPECT_TRUE(Has(calls, "SetSamplerState 2 6 2"));
}

// --------------------------------------------------------- render targets

TEST(D3DTargets, TargetsArePowersOfTwoWithinTheLimit)
{
    Rig rig(9);
    auto image = rig.renderer->CreateImage();
    rig.images.push_back(image);
    // Each side is rounded up by itself: 300 to 512 and 100 to 128. The texture coordinates then
    // shrink to the part in use, 300 / 512 and 100 / 128.
    ASSERT_TRUE(image->Create(300, 100));
    Lark::D3DTexture* texture = TextureOf(image);
    EXPECT_EQ(texture->GetWidth(), 512);
    EXPECT_EQ(texture->GetHeight(), 128);
    EXPECT_TRUE(texture->IsRenderTarget());
    EXPECT_FLOAT_EQ(image->GetTexCoords()->GetCorner(2).x, 300.0f / 512.0f);
    EXPECT_FLOAT_EQ(image->GetTexCoords()->GetCorner(2).y, 100.0f / 128.0f);
    EXPECT_EQ(rig.renderer->GetRegistrySize(), 1u);

    auto texture2 = std::static_pointer_cast<Lark::D3DTexture>(rig.renderer->CreateTexture());
    // The rounding is done for images only. A texture asked directly takes the size as given and
    // refuses 640 by 480; 4096 is a power of two but over the limit.
    EXPECT_FALSE(texture2->CreateRenderTarget(640, 480));
    EXPECT_TRUE(texture2->CreateRenderTarget(1024, 512));
    EXPECT_FALSE(texture2->CreateRenderTarget(4096, 512));
    EXPECT_FALSE(texture2->IsRegistered());
    // Made without a renderer, this texture has no device to create a target on.
    Lark::D3D9Texture unowned;
    EXPECT_FALSE(unowned.CreateRenderTarget(64, 64));
}

TEST(D3DTargets, FrameBufferBeginsOnceAndEndsOnlyWhatBegan)
{
    for (int version : {9, 8}) {
        Rig rig(version);
        auto texture = std::static_pointer_cast<Lark::D3DTexture>(rig.renderer->CreateTexture());
        ASSERT_TRUE(texture->CreateRenderTarget(64, 64));
        Lark::D3DFrameBuffer& fb = texture->GetFrameBuffer();
        EXPECT_FALSE(fb.End());
        rig.Calls();
        ASSERT_TRUE(fb.Begin());
        EXPECT_FALSE(fb.Begin());
        // Both Begin calls are in this record, so a count of one shows that the refused second
        // call sent nothing to the device.
        const Strings begun = rig.Calls();
        EXPECT_EQ(CountPrefix(begun, "SetRenderTarget"), 1);
        EXPECT_EQ(CountPrefix(begun, "BeginScene"), 1);
        EXPECT_TRUE(fb.End());
        EXPECT_FALSE(fb.End());
        // Ending sets the render target once more; the second End adds no call.
        EXPECT_EQ(CountPrefix(rig.Calls(), "SetRenderTarget"), 1);
    }
}

TEST(D3DTargets, ResetReleasesTargetsFirstAndMakesThemAgain)
{
    for (int version : {9, 8}) {
        Rig rig(version);
        auto image = rig.renderer->CreateImage();
        rig.images.push_back(image);
        ASSERT_TRUE(image->Create(64, 32));
        auto gone = rig.renderer->CreateImage();
        ASSERT_TRUE(gone->Create(16, 16));
        gone.reset();  // leaves an expired entry behind
        Lark::D3DTexture* texture = TextureOf(image);
        // Targets live in the default pool, and the device refuses a reset while such a resource
        // is held. The frame below can only succeed if the renderer releases them first.
        EXPECT_GT(rig.Device()->GetLiveDefaultPoolResources(), 0);
        rig.Calls();
        rig.FrameWith(d3d::kErrDeviceNotReset);
        const Strings calls = rig.Calls();
        EXPECT_TRUE(Has(calls, "Reset 640 480 1 " + std::to_string(version == 8 ? 0 : 0x80000000u)));
        EXPECT_TRUE(Has(calls, "CreateTexture 64 32 1 1 21 0"));
        // Only the living image is left: the expired entry was dropped on the way instead of being
        // made again.
        EXPECT_EQ(rig.renderer->GetRegistrySize(), 1u);
        EXPECT_NE(texture->GetDeviceTexture(), nullptr);
        // The recreated target draws.
        ASSERT_TRUE(rig.renderer->SetRenderTarget(image.get()));
        ASSERT_TRUE(rig.renderer->BeginFrame());
        EXPECT_TRUE(rig.renderer->EndFrame());
    }
}

TEST(D3DTargets, DeviceRefusesAResetWhileATargetIsHeld)
{
    Rig rig(9);
    auto texture = std::static_pointer_cast<Lark::D3DTexture>(rig.renderer->CreateTexture());
    ASSERT_TRUE(texture->CreateRenderTarget(64, 64));
    // The device's own current parameters are used, so that nothing but the held target can be the
    // reason for the refusal.
    d3d::PresentParameters p = rig.Device()->GetPresentParameters();
    EXPECT_EQ(rig.Device()->Reset(&p), d3d::kErrInvalidCall);
    texture->ReleaseForReset();
    EXPECT_EQ(rig.Device()->Reset(&p), d3d::kOk);
}

TEST(D3DTargets, ReadBackCopiesTheWholeTargetIntoMemoryFirst)
{
    struct Case {
        int version;
        const char* create;
        const char* copy;
    };
    // The two versions read back by different calls, but both make a surface in memory of the
    // target's full size.
    for (const Case c : {Case{9, "CreateOffscreenPlainSurface 256 256 21 2", "GetRenderTargetData"},
                         Case{8, "CreateImageSurface 256 256 21", "CopyRects"}}) {
        Rig rig(c.version);
        auto image = rig.renderer->CreateImage();
        rig.images.push_back(image);
        ASSERT_TRUE(image->Create(256, 256));
        rig.Calls();
        // Filled with ones, so that a zero afterwards proves that the read wrote to it.
        uint32_t out[4] = {1, 1, 1, 1};
        EXPECT_TRUE(image->ReadRect(10, 10, 2, 2, out));
        EXPECT_EQ(out[0], 0u);
        const Strings calls = rig.Calls();
        EXPECT_TRUE(Has(calls, c.create)) << c.version;
        // Though only 2 by 2 pixels are asked for, the whole 256 by 256 target is copied, in one
        // go.
        EXPECT_EQ(CountPrefix(calls, c.copy), 1);
    }
}
