// Cursor rules over both platform backends: the headless one records, the
// SDL2 one makes real cursors (under Xvfb, or SDL's dummy video driver).

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/CursorManager.h"
#include "framework/app/InputManager.h"
#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/GraphicsHost.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/graphics/RecordingRenderer.h"
#include "framework/resources/ResourceManager.h"
#include "platform/Backend.h"
#include "platform/cursor/Cursor.h"

using namespace Lark;
using Platform::SystemCursorKind;

namespace {

// An input manager whose pointer can be put outside the window.
class TestInput : public InputManager {
public:
    // Ignores the coordinates and answers with the flag, so a test moves the pointer in or out of
    // the window by setting inside before its next UpdateCursor call.
    bool IsPointInWindow(float, float) override { return inside; }
    bool inside = true;
};

// Every pixel gets the same colour, with alpha in the top byte. The image has no resource, so it
// counts as one cell without hot spot offsets until a test calls SetResource.
std::shared_ptr<HeadlessImage> SolidImage(int w, int h, uint32_t colour)
{
    auto image = std::make_shared<HeadlessImage>();
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, colour);
    image->CreateFromPixels(w, h, pixels.data());
    return image;
}

// Runs each rule once per backend. The backend, the cursor state and GetSystem()'s managers are
// shared by the whole process, so what SetUp puts there TearDown has to take away again, or the
// next test starts from it.
class CursorRules : public ::testing::TestWithParam<Platform::Backend> {
protected:
    void SetUp() override
    {
        if (GetParam() == Platform::Backend::SDL2) {
            // Where the usual video driver does not start, for instance without a display, the
            // dummy driver is forced; the last argument of setenv overwrites a value already set.
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
                setenv("SDL_VIDEODRIVER", "dummy", 1);
                ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
            }
            // Set only after a successful start, since TearDown must balance exactly that one
            // SDL_InitSubSystem call; SDL counts them.
            videoStarted = true;
        }
        Platform::SetBackend(GetParam());
        Platform::ResetCursorState();
        // Counted before the manager exists, so every live cursor above this number was made by
        // the test or by the manager's own hands.
        baseline = Platform::GetLiveCursorCount();
        input = std::make_shared<TestInput>();
        input->Init(input, true, true);
        GetSystem()->inputManager = input;
        cursors = std::make_unique<WinCursorManager>();
        cursors->CreateBuiltinCursors();
    }
    // The order matters: the manager goes first, while its backend is still selected, and the live
    // count is compared before the state is reset. SDL's video stops last, after the cursors made
    // on it are gone.
    void TearDown() override
    {
        cursors.reset();
        EXPECT_EQ(Platform::GetLiveCursorCount(), baseline) << "every cursor made was destroyed";
        GetSystem()->inputManager.reset();
        GetSystem()->zoomManager.reset();
        Platform::ResetCursorState();
        Platform::SetBackend(Platform::Backend::Headless);
        if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    const Platform::CursorInfo& Current() { return Platform::GetCursorInfo(Platform::GetCursor()); }
    // The show count works as a level, not a flag: 0 already means shown, and anything below 0
    // hidden.
    bool Visible() { return Platform::GetCursorShowCount() >= 0; }
    // SDL_QUERY reads SDL's own state without changing it, which shows that hiding or showing went
    // through to SDL and not just into the platform layer's count.
    bool SdlVisible() { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

    std::shared_ptr<TestInput> input;
    std::unique_ptr<WinCursorManager> cursors;
    int baseline = 0;
    bool videoStarted = false;
};

TEST_P(CursorRules, BuiltinHandsHaveTheirHotSpotsAndColours)
{
    const Platform::CursorInfo& hand = Platform::GetCursorInfo(cursors->GetPointingHand());
    ASSERT_EQ(hand.pixels.size(), 32u * 32u);
    EXPECT_EQ(hand.hotX, 11);
    EXPECT_EQ(hand.hotY, 4);
    // Pixels lie row by row, 32 to a row, so 4 * 32 + 11 is column 11 of row 4: the hot spot
    // itself.
    EXPECT_EQ(hand.pixels[4 * 32 + 11], 0xFF000000u);   // the fingertip's outline
    EXPECT_EQ(hand.pixels[8 * 32 + 11], 0xFFFFFFFFu);   // inside the finger
    EXPECT_EQ(hand.pixels[0], 0u);                      // transparent ground
    const Platform::CursorInfo& open = Platform::GetCursorInfo(cursors->GetOpenHand());
    EXPECT_EQ(open.hotX, 15);
    EXPECT_EQ(open.hotY, 10);
    // The two are the hands made in SetUp. After they are destroyed here, TearDown still destroys
    // the manager, which must not lower the count a second time.
    EXPECT_EQ(Platform::GetLiveCursorCount(), baseline + 2);
    cursors->DestroyBuiltinCursors();
    EXPECT_EQ(Platform::GetLiveCursorCount(), baseline);
}

TEST_P(CursorRules, SystemCursorOfEachSlotNumber)
{
    struct Row {
        int slot;
        SystemCursorKind kind;
    };
    // Slots 1 and 2 are left out because they show the built-in hands, checked after the loop. The
    // last two rows, 12 and -3, show that numbers past either end of the list give the Help
    // cursor.
    const Row rows[] = {{0, SystemCursorKind::Arrow},   {3, SystemCursorKind::IBeam},
                        {4, SystemCursorKind::No},      {5, SystemCursorKind::SizeAll},
                        {6, SystemCursorKind::SizeNESW}, {7, SystemCursorKind::SizeNS},
                        {8, SystemCursorKind::SizeNWSE}, {9, SystemCursorKind::SizeWE},
                        {10, SystemCursorKind::Wait},   {11, SystemCursorKind::None},
                        {12, SystemCursorKind::Help},   {-3, SystemCursorKind::Help}};
    for (const Row& r : rows) {
        // Hidden anew for each row, so the visibility check below proves that SetSystemCursor
        // itself brings the cursor back. That holds for slot 11 too, whose kind is None.
        Platform::ShowCursor(false);
        cursors->SetSystemCursor(r.slot);
        EXPECT_TRUE(Current().isSystem) << r.slot;
        EXPECT_EQ(Current().systemKind, r.kind) << r.slot;
        EXPECT_TRUE(Visible()) << r.slot;
    }
    cursors->SetSystemCursor(1);
    EXPECT_EQ(Platform::GetCursor(), cursors->GetPointingHand());
    cursors->SetSystemCursor(2);
    EXPECT_EQ(Platform::GetCursor(), cursors->GetOpenHand());
    if (GetParam() == Platform::Backend::SDL2) {
        EXPECT_TRUE(SdlVisible());
    }
}

TEST_P(CursorRules, CustomCursorsOffShowTheSlotsOwnCursor)
{
    auto image = SolidImage(16, 16, 0xFF00FF00u);
    cursors->SetCursorImage(1, image.get());
    cursors->SetCustomCursors(false);
    cursors->SetCurrentCursor(1);
    ASSERT_NE(cursors->GetCustomCursor(1), nullptr);
    // Turning custom cursors off does not discard the slot's colour cursor: the handle exists but
    // is not the one shown.
    EXPECT_NE(Platform::GetCursor(), cursors->GetCustomCursor(1));
    cursors->UpdateCursor(true);
    EXPECT_EQ(Platform::GetCursor(), cursors->GetPointingHand());
    EXPECT_TRUE(Visible());
    EXPECT_FALSE(cursors->DrawsSoftwareCursor());
    // Back on: the image's colour cursor replaces it.
    cursors->SetCustomCursors(true);
    // Checked before the next UpdateCursor, so SetCustomCursors(true) has to switch the shown
    // cursor by itself; the update after it must leave it in place.
    EXPECT_EQ(Platform::GetCursor(), cursors->GetCustomCursor(1));
    cursors->UpdateCursor(true);
    EXPECT_EQ(Platform::GetCursor(), cursors->GetCustomCursor(1));
}

TEST_P(CursorRules, SmallImageBecomesAColourCursorWithAlphaThreshold)
{
    // Left half alpha 61 (opaque), right half alpha 60 (transparent).
    auto image = std::make_shared<HeadlessImage>();
    std::vector<uint32_t> pixels(16 * 8);
    // Both halves share the colour 0x123456 and differ by one step of alpha, 0x3D (61) against
    // 0x3C (60), so the threshold alone decides between them.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) pixels[y * 16 + x] = (x < 8 ? 0x3D000000u : 0x3C000000u) | 0x123456u;
    ASSERT_TRUE(image->CreateFromPixels(16, 8, pixels.data()));
    ASSERT_TRUE(cursors->SetCursorImages(0, image.get(), nullptr));
    Platform::CursorHandle handle = cursors->GetCustomCursor(0);
    ASSERT_NE(handle, nullptr);
    const Platform::CursorInfo& info = Platform::GetCursorInfo(handle);
    // The 16 x 8 image sits in the top left corner of a cursor 32 pixels wide; the rest is filled
    // with transparent pixels.
    EXPECT_EQ(info.width, 32);
    EXPECT_EQ(info.hotX, 8);  // half the cell width
    EXPECT_EQ(info.hotY, 4);  // half the cell height
    // An opaque pixel keeps its colour and gets full alpha, 0x3D123456 becoming 0xFF123456. Column
    // 8, the first of the right half, loses its colour along with its alpha and becomes 0.
    EXPECT_EQ(info.pixels[0], 0xFF123456u);
    EXPECT_EQ(info.pixels[8], 0u);
    EXPECT_EQ(info.pixels[20 * 32 + 20], 0u);  // beyond the image

    cursors->SetCurrentCursor(0);
    cursors->UpdateCursor(true);
    EXPECT_EQ(Platform::GetCursor(), handle);
    EXPECT_TRUE(Visible());
    EXPECT_FALSE(cursors->DrawsSoftwareCursor());
    // Emptying the slot drops its cursor.
    cursors->SetCursorImages(0, nullptr, nullptr);
    EXPECT_EQ(cursors->GetCustomCursor(0), nullptr);
    cursors->UpdateCursor(true);
    EXPECT_EQ(Current().systemKind, SystemCursorKind::Arrow);
}

TEST_P(CursorRules, LargeImageIsDrawnInSoftwareWithTheSystemCursorHidden)
{
    auto big = SolidImage(64, 64, 0xFFFFFFFFu);
    cursors->SetCursorImage(2, big.get());
    // At 64 x 64 the slot accepts the image but gets no platform cursor, which is why the manager
    // has to draw it and hide the system's.
    EXPECT_EQ(cursors->GetCustomCursor(2), nullptr);
    cursors->SetCurrentCursor(2);
    cursors->UpdateCursor(true);
    EXPECT_FALSE(Visible());
    if (GetParam() == Platform::Backend::SDL2) {
        EXPECT_FALSE(SdlVisible());
    }
    EXPECT_TRUE(cursors->DrawsSoftwareCursor());

    auto zoom = std::make_shared<WinZoomManager>();
    zoom->Reset();
    // The software cursor is drawn at the zoom manager's pointer position, so one must be in
    // GetSystem() before DrawSoftwareCursor is called.
    zoom->SetPointerPosition(300, 200);
    GetSystem()->zoomManager = zoom;
    RecordingRenderer renderer;
    ScopedGraphicsHost host(&renderer);
    Graphics g;
    cursors->DrawSoftwareCursor(&g);
    const auto draws = renderer.CallsNamed("DrawImageTransformed");
    ASSERT_EQ(draws.size(), 1u);
    const RecordedCall& call = *draws[0];
    EXPECT_EQ(call.image, big.get());
    // The matrix's last row holds the translation. The image has no resource, so nothing is
    // subtracted and it equals the pointer position, 300 and 200.
    EXPECT_EQ(call.matrix.m[2][0], 300.0f);
    EXPECT_EQ(call.matrix.m[2][1], 200.0f);
    EXPECT_EQ(call.params.flags, 11);
    EXPECT_EQ(call.params.width, 64.0f);
    EXPECT_EQ(call.params.srcW, 64.0f);
    EXPECT_EQ(call.params.srcX, 0.0f);
    EXPECT_EQ(g.GetColor(), Color(255, 255, 255, 255));

    // Invisible cursors draw nothing and stay hidden.
    renderer.ClearRecords();
    cursors->SetCursorVisible(false);
    cursors->UpdateCursor(true);
    cursors->DrawSoftwareCursor(&g);
    EXPECT_EQ(renderer.CountCalls("DrawImageTransformed"), 0u);
    EXPECT_FALSE(Visible());
}

TEST_P(CursorRules, PointerOutsideOrApplicationInactiveShowsTheArrow)
{
    auto big = SolidImage(64, 64, 0xFFFFFFFFu);
    cursors->SetCursorImage(2, big.get());
    cursors->SetCurrentCursor(2);
    cursors->UpdateCursor(true);
    // The rest of the test means something only if the cursor is hidden now: each arrow below must
    // replace a software cursor, and the pointer's return must hide it again.
    ASSERT_FALSE(Visible());
    input->inside = false;
    cursors->UpdateCursor(true);
    EXPECT_EQ(Current().systemKind, SystemCursorKind::Arrow);
    EXPECT_TRUE(Visible());
    input->inside = true;
    cursors->UpdateCursor(true);
    EXPECT_FALSE(Visible());
    // The argument says whether the application is active; false brings the arrow even with the
    // pointer inside the window.
    cursors->UpdateCursor(false);
    EXPECT_EQ(Current().systemKind, SystemCursorKind::Arrow);
    EXPECT_TRUE(Visible());
    // Without an application the per-frame update shows the arrow too.
    cursors->SetCurrentCursor(3);
    // Slot 3 would show the IBeam by itself, so the arrow proves that AdvanceTime updated the
    // cursor as for an inactive application.
    cursors->AdvanceTime(0.5f);
    EXPECT_EQ(Current().systemKind, SystemCursorKind::Arrow);
    EXPECT_FLOAT_EQ(cursors->GetElapsedTime(), 0.5f);
}

TEST_P(CursorRules, TouchWithoutMouseShowsNoCursor)
{
    auto touchOnly = std::make_shared<TestInput>();
    touchOnly->Init(touchOnly, false, true);
    touchOnly->SetTouchMode(3);
    GetSystem()->inputManager = touchOnly;
    auto image = SolidImage(16, 16, 0xFFFFFFFFu);
    cursors->SetCursorImage(0, image.get());
    // Nothing switched custom cursors off here; the input manager without a mouse is enough. Slot
    // 0 holds an image small enough for a colour cursor, and still neither that nor a software one
    // is shown.
    EXPECT_FALSE(cursors->UsesCustomCursors());
    EXPECT_TRUE(cursors->UsesSystemCursor());
    cursors->UpdateCursor(true);
    EXPECT_FALSE(Visible());
    EXPECT_FALSE(cursors->DrawsSoftwareCursor());
}

TEST_P(CursorRules, BadSlotNumbersAreRefused)
{
    auto image = SolidImage(16, 16, 0xFFFFFFFFu);
    // Slots that take images run from 0 to 19: 20 and -1 are the nearest numbers outside, and 19
    // below is the last one accepted.
    EXPECT_FALSE(cursors->SetCursorImages(20, image.get(), nullptr));
    EXPECT_FALSE(cursors->SetCursorImages(-1, image.get(), image.get()));
    EXPECT_FALSE(cursors->SetCursorImage(1000, image.get()));
    EXPECT_TRUE(cursors->SetCursorImage(19, image.get()));
    // Elsewhere a bad slot acts as a slot without images.
    cursors->SetCurrentCursor(25);
    // The number is kept as given, not clamped to the last slot, and leads to the Help cursor like
    // 12 and -3 above.
    EXPECT_EQ(cursors->GetCurrentCursor(), 25);
    EXPECT_FALSE(cursors->DrawsSoftwareCursor());
    cursors->UpdateCursor(true);
    EXPECT_EQ(Current().systemKind, SystemCursorKind::Help);
    EXPECT_TRUE(Visible());
}

// The image resource's offsets move the hot spot crosswise: HotSpotY along x
// and HotSpotX along y, for the system cursor and the software one alike.
TEST_P(CursorRules, ResourceHotSpotOffsetsMoveTheHotSpotCrosswise)
{
    ResourceManager::ImageRes res;
    // The two offsets differ so that a swap shows. The middle of the 16 x 8 image is 8, 4; adding
    // 5 along x and 3 along y gives a hot spot of 13, 7.
    res.HotSpotX = 3;
    res.HotSpotY = 5;
    auto small = SolidImage(16, 8, 0xFFFFFFFFu);
    small->SetResource(&res);
    ASSERT_TRUE(cursors->SetCursorImages(0, small.get(), nullptr));
    const Platform::CursorInfo& info = Platform::GetCursorInfo(cursors->GetCustomCursor(0));
    EXPECT_EQ(info.hotX, 8 + 5);
    EXPECT_EQ(info.hotY, 4 + 3);

    auto big = SolidImage(64, 64, 0xFFFFFFFFu);
    big->SetResource(&res);
    cursors->SetCursorImage(2, big.get());
    cursors->SetCurrentCursor(2);
    auto zoom = std::make_shared<WinZoomManager>();
    zoom->Reset();
    zoom->SetPointerPosition(300, 200);
    GetSystem()->zoomManager = zoom;
    RecordingRenderer renderer;
    ScopedGraphicsHost host(&renderer);
    Graphics g;
    cursors->DrawSoftwareCursor(&g);
    const auto draws = renderer.CallsNamed("DrawImageTransformed");
    ASSERT_EQ(draws.size(), 1u);
    // Here the offsets are subtracted: a hot spot 5 further right in the image means drawing the
    // image 5 further left, at 295, and likewise 3 further up, at 197.
    EXPECT_EQ(draws[0]->matrix.m[2][0], 300.0f - 5.0f);
    EXPECT_EQ(draws[0]->matrix.m[2][1], 200.0f - 3.0f);
    // The images and res are locals that end before TearDown destroys the manager, so both slots
    // are emptied while they are still alive.
    cursors->SetCursorImage(0, nullptr);
    cursors->SetCursorImage(2, nullptr);
}

TEST_P(CursorRules, AlternativeImageServesTheSystemCursorChoice)
{
    auto image = SolidImage(64, 64, 0xFFFFFFFFu);
    auto alt = SolidImage(10, 10, 0xFF0000FFu);
    // The main image is too large for a platform cursor and the alternative is small enough. With
    // custom cursors off the alternative is shown in place of the slot's own system cursor, its
    // hot spot at half its width, 5.
    cursors->SetCursorImages(4, image.get(), alt.get());
    cursors->SetCustomCursors(false);
    cursors->SetCurrentCursor(4);
    cursors->UpdateCursor(true);
    EXPECT_EQ(Platform::GetCursor(), cursors->GetAlternativeCursor(4));
    EXPECT_EQ(Current().hotX, 5);
    EXPECT_TRUE(cursors->IsSystemCursorShown());
}

INSTANTIATE_TEST_SUITE_P(Backends, CursorRules,
                         ::testing::Values(Platform::Backend::Headless, Platform::Backend::SDL2),
                         [](const ::testing::TestParamInfo<Platform::Backend>& info) {
                             // The name becomes the end of the test's name, where GoogleTest
                             // accepts only letters, digits and underscores and needs each one to
                             // be unique.
                             return std::string(info.param == Platform::Backend::SDL2 ? "SDL2"
                                                                                      : "Headless");
                         });

TEST(CursorCells, AnimatedImageAdvancesOneCellPerSecondOfFrameTime)
{
    Platform::SetBackend(Platform::Backend::Headless);
    WinCursorManager cursors;
    auto strip = SolidImage(128, 64, 0xFFFFFFFFu);
    ResourceManager::ImageRes res;
    // Four columns and two rows cut the 128 x 64 strip into eight cells of 32 x 32, the 8 handed
    // to Compute below.
    res.cols = 4;
    res.rows = 2;
    res.anim.type = 3;
    res.anim.frameDelay = 100;  // hundredths of a second
    res.anim.Compute(8, 0, 0, 0);
    strip->SetResource(&res);
    FloatRect r = cursors.GetCursorCellRect(strip.get());
    EXPECT_EQ(r, FloatRect(0, 0, 32, 32));
    cursors.AdvanceTime(1.0f);
    r = cursors.GetCursorCellRect(strip.get());
    EXPECT_EQ(r, FloatRect(32, 0, 32, 32));
    // Time adds up to 5 seconds, which is cell 5: column 5 % 4 = 1 and row 5 / 4 = 1, so the cell
    // starts at 32, 32.
    cursors.AdvanceTime(4.0f);
    r = cursors.GetCursorCellRect(strip.get());
    EXPECT_EQ(r, FloatRect(32, 32, 32, 32));
    // An image of one cell always shows all of it.
    auto single = SolidImage(20, 10, 0xFFFFFFFFu);
    EXPECT_EQ(cursors.GetCursorCellRect(single.get()), FloatRect(0, 0, 20, 10));
    // res is declared after strip and so is destroyed before it; the image must let go of the
    // pointer first.
    strip->SetResource(nullptr);
}

}  // namespace

namespace {

// SDL makes no cursors before its video starts; a cursor made earlier (the
// built-in hands are made at start-up) still shows once video runs.
TEST(SdlCursors, CursorMadeBeforeVideoStartsShowsOnceItRuns)
{
    // The case exists only while video is off, so the test cannot run in a process where something
    // else has already started it.
    if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "video already running";
    Platform::SetBackend(Platform::Backend::SDL2);
    const std::vector<uint32_t> pixels(16 * 16, 0xFFFF0000u);
    Platform::CursorHandle cursor = Platform::CreateColorCursor(pixels.data(), 16, 16, 1, 1);
    // The platform layer must hand out a handle even though SDL cannot make its cursor yet.
    ASSERT_NE(cursor, nullptr);

    bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!started) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    // Whether this video driver shows colour cursors at all.
    bool supported = false;
    if (started) {
        // A one-pixel cursor made directly with SDL tells a driver without colour cursors from a
        // fault in the platform layer; without such support the comparison below would say
        // nothing.
        SDL_Surface* probe = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
        if (SDL_Cursor* c = probe ? SDL_CreateColorCursor(probe, 0, 0) : nullptr) {
            supported = true;
            SDL_FreeCursor(c);
        }
        if (probe) SDL_FreeSurface(probe);
    }
    // Taken after the probe is freed and before SetCursor, so a different pointer afterwards can
    // come only from the cursor made before video started.
    SDL_Cursor* before = supported ? SDL_GetCursor() : nullptr;
    if (supported) Platform::SetCursor(cursor);
    SDL_Cursor* after = supported ? SDL_GetCursor() : nullptr;

    // All cleaning up comes before the skip and the check, because GTEST_SKIP returns from the
    // test at once. The cursor goes first, while the SDL2 backend and its video are still there.
    Platform::DestroyCursor(cursor);
    Platform::ResetCursorState();
    Platform::SetBackend(Platform::Backend::Headless);
    if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (!supported) GTEST_SKIP() << "this video driver has no colour cursors";
    EXPECT_NE(after, before);
}

}  // namespace
