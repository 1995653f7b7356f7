/*
 * Chooses the mouse cursor for the current slot and shows it, either as a platform cursor or as an
 * image drawn with the frame. AdvanceTime runs Update, which hands the application's state to
 * UpdateCursor; that picks the arrow, a system cursor, a cursor made from the slot's image, or
 * none. SetCursorImages builds the platform handles when images are stored, and a stored image
 * without a handle is left to DrawSoftwareCursor. The choice rests on the current slot, the
 * visible and custom flags and the touch state, so a changed flag may take effect only at the next
 * Update.
 */
#include "framework/app/CursorManager.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/app/IApplication.h"
#include "framework/app/InputManager.h"
#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "framework/data/Color.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/RenderTypes.h"

namespace Lark {

namespace {

// Without an input manager this is false, so the mouse rules apply.
bool TouchActive()
{
    std::shared_ptr<InputManager> input = GetInputManager();
    return input && input->IsTouchActive();
}

// Both corners are inclusive: {10, 5, 12, 16} covers 3 columns and 12 rows.
struct FillRect {
    int x0, y0, x1, y1;
};

// A 32 x 32 cursor picture: the union of the rectangles filled white and
// every pixel around them outlined in black, on a transparent ground.
std::vector<uint32_t> DrawHand(const std::vector<FillRect>& rects)
{
    constexpr int n = 32;
    // The rectangles index this mask unchecked, so their coordinates must stay within 0 to 31; a
    // margin of one pixel keeps the outline from being cut off.
    std::vector<unsigned char> fill(n * n, 0);
    for (const FillRect& r : rects)
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x) fill[y * n + x] = 1;
    std::vector<uint32_t> pixels(n * n, 0);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            if (fill[y * n + x]) {
                pixels[y * n + x] = 0xFFFFFFFFu;
                continue;
            }
            // A pixel outside the shape turns black when one of its eight neighbours is filled. In
            // the pointing hand (11, 4) is empty but (11, 5) is filled, so (11, 4) belongs to the
            // outline.
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; ++dy)
                for (int dx = -1; dx <= 1 && !edge; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < n && ny < n && fill[ny * n + nx]) edge = true;
                }
            if (edge) pixels[y * n + x] = 0xFF000000u;
        }
    }
    return pixels;
}

// The index finger points up; its tip's outline is the hot spot (11, 4).
std::vector<uint32_t> PointingHandPixels()
{
    return DrawHand({{10, 5, 12, 16},
                     {13, 11, 15, 16},
                     {16, 12, 18, 16},
                     {19, 13, 21, 17},
                     {9, 16, 21, 24},
                     {6, 16, 8, 20},
                     {7, 21, 8, 22},
                     {11, 25, 20, 27}});
}

// Four spread fingers and the thumb; hot spot (15, 10).
std::vector<uint32_t> OpenHandPixels()
{
    // The fingers stand one column apart (11, 15 and 19), and the outline fills these gaps with
    // black lines. In the pointing hand the rectangles touch instead and merge into one white
    // area.
    return DrawHand({{8, 6, 10, 15},
                     {12, 4, 14, 15},
                     {16, 3, 18, 15},
                     {20, 5, 22, 15},
                     {8, 15, 22, 24},
                     {4, 14, 7, 19},
                     {5, 20, 7, 21},
                     {10, 25, 20, 27}});
}

}  // namespace

// ------------------------------------------------------------ ICursorManager

bool ICursorManager::DrawsSoftwareCursor()
{
    // The slot is checked before it is used as an index, because SetCurrentCursor stores whatever
    // number it gets.
    return cursorsVisible && UsesCustomCursors() && ValidSlot(currentSlot) &&
           images[currentSlot] != nullptr;
}

void ICursorManager::SetCursorVisible(bool on)
{
    cursorsVisible = on;
}

void ICursorManager::SetCustomCursors(bool on)
{
    customCursors = on;
}

bool ICursorManager::UsesCustomCursors()
{
    if (TouchActive()) return false;
    return customCursors;
}

bool ICursorManager::SetCursorImages(int slot, Image* image, Image* alternative)
{
    if (!ValidSlot(slot)) return false;
    images[slot] = image;
    alternatives[slot] = alternative;
    return true;
}

bool ICursorManager::SetCursorImage(int slot, Image* image)
{
    // The call is virtual, so WinCursorManager rebuilds its handles too; an alternative stored
    // earlier for the slot is dropped.
    return SetCursorImages(slot, image, nullptr);
}

void ICursorManager::SetCurrentCursor(int slot)
{
    currentSlot = slot;
}

int ICursorManager::GetCurrentCursor()
{
    return currentSlot;
}

Image* ICursorManager::GetCursorImage(int slot) const
{
    return ValidSlot(slot) ? images[slot] : nullptr;
}

Image* ICursorManager::GetAlternativeImage(int slot) const
{
    return ValidSlot(slot) ? alternatives[slot] : nullptr;
}

void ICursorManager::AdvanceTime(float frameTime)
{
    Update();
    elapsed += frameTime;
}

// The order of the tests matters: touch input gives true even when the cursor is set invisible.
// With custom cursors on, a slot without an image still gives true, so the user sees a system
// cursor rather than nothing.
bool ICursorManager::UsesSystemCursor()
{
    if (TouchActive()) return true;
    if (!cursorsVisible) return false;
    if (customCursors && ValidSlot(currentSlot) && images[currentSlot]) return false;
    return true;
}

FloatRect ICursorManager::GetCursorCellRect(Image* image)
{
    if (!image) return FloatRect();
    const int cellWidth = static_cast<int>(image->GetCellWidth());
    const int cellHeight = static_cast<int>(image->GetCellHeight());
    FloatRect r(0.0f, 0.0f, static_cast<float>(cellWidth), static_cast<float>(cellHeight));
    if (cellWidth <= 0 || cellHeight <= 0) return r;
    // An image of a single cell needs no lookup: its rectangle starts at 0, 0 whatever the clock
    // says.
    if (image->GetCellWidth() == image->GetWidth() && image->GetCellHeight() == image->GetHeight())
        return r;
    const int columns = static_cast<int>(image->GetWidth()) / cellWidth;
    const int rows = static_cast<int>(image->GetHeight()) / cellHeight;
    if (columns <= 0 || rows <= 0) return r;
    // The clock is passed on in steps of 0.01. For a 128 x 64 image with 32 x 32 cells there are 4
    // columns and 2 rows: cell 5 lies at x 32, y 32, and cell 9 wraps round to the top row at x
    // 32, y 0.
    const int cell = image->GetAnimCell(static_cast<int>(elapsed / 0.01f));
    const int safeCell = std::max(cell, 0);
    r.x = static_cast<float>(cellWidth * (safeCell % columns));
    r.y = static_cast<float>(cellHeight * ((safeCell / columns) % rows));
    return r;
}

void ICursorManager::DrawSoftwareCursor(Graphics* g)
{
    // This virtual test also guarantees a valid slot with an image, so the lookup below needs no
    // check of its own.
    if (!g || !DrawsSoftwareCursor()) return;
    g->SetColor(Color(255, 255, 255, 255));
    g->SetDrawMode(0);
    g->SetRenderFlag(false);
    g->SetAlphaBlend(true);
    g->SetLinearFilter(false);
    g->SetPixelSnap(false);
    g->SetWrapMode(1);

    float px = 0.0f;
    float py = 0.0f;
    // Without a zoom manager the point stays at 0, 0.
    if (std::shared_ptr<IZoomManager> zoom = GetZoomManager()) zoom->GetLastWindowPoint(px, py);

    Image* image = images[currentSlot];
    Matrix3x3 m;
    m.m[2][0] = px - static_cast<float>(image->GetHotSpotY());
    m.m[2][1] = py - static_cast<float>(image->GetHotSpotX());

    ImageDrawParams params;
    params.flags = kDrawWidth | kDrawHeight | kDrawSrcPixels;
    params.width = image->GetCellWidth();
    params.height = image->GetCellHeight();
    const FloatRect src = GetCursorCellRect(image);
    params.srcX = src.x;
    params.srcY = src.y;
    params.srcW = src.width;
    params.srcH = src.height;
    g->SubmitImageTransformed(image, &m, &params);
}

// ---------------------------------------------------------- WinCursorManager

WinCursorManager::~WinCursorManager()
{
    // The handles belong to this object and are released here; the slot images are not owned and
    // stay untouched.
    for (int i = 0; i < kSlotCount; ++i) DestroySlotCursors(i);
    DestroyBuiltinCursors();
    for (Platform::CursorHandle& c : systemCursors) {
        Platform::DestroyCursor(c);
        c = nullptr;
    }
}

Platform::CursorHandle WinCursorManager::SystemCursor(Platform::SystemCursorKind kind)
{
    Platform::CursorHandle& c = systemCursors[static_cast<int>(kind)];
    // A kind is created on first use. If that yields null, nothing is kept and the next call tries
    // again.
    if (!c) c = Platform::CreateSystemCursor(kind);
    return c;
}

// Showing and hiding are counted, so one call may not be enough: from a count of 2 it takes three
// to reach -1, where the cursor is hidden.
void WinCursorManager::HideCompletely()
{
    while (Platform::GetCursorShowCount() >= 0) Platform::ShowCursor(false);
}

// Stops as soon as the count reaches 0, so calling it every frame does not pile up shows that a
// later hide would have to undo.
void WinCursorManager::ShowSystemCursor()
{
    while (Platform::GetCursorShowCount() < 0) Platform::ShowCursor(true);
}

void WinCursorManager::HideSystemCursor()
{
    // A slot with its own platform cursor needs the system to show it, so hiding is refused then.
    if (GetCustomCursor(currentSlot)) return;
    HideCompletely();
}

bool WinCursorManager::IsSystemCursorShown()
{
    Platform::ShowCursor(false);
    // The second call undoes the first, and its result is the count as it stood before.
    return Platform::ShowCursor(true) >= 0;
}

void WinCursorManager::ShowArrowCursor()
{
    Platform::SetCursor(SystemCursor(Platform::SystemCursorKind::Arrow));
    ShowSystemCursor();
}

void WinCursorManager::SetSystemCursor(int slot)
{
    using Kind = Platform::SystemCursorKind;
    // The slot's alternative image, if it became a cursor, takes precedence over the table below.
    Platform::CursorHandle cursor = GetAlternativeCursor(slot);
    if (!cursor) {
        switch (slot) {
        case 0: cursor = SystemCursor(Kind::Arrow); break;
        case 1: cursor = pointingHand; break;
        case 2: cursor = openHand; break;
        case 3: cursor = SystemCursor(Kind::IBeam); break;
        case 4: cursor = SystemCursor(Kind::No); break;
        case 5: cursor = SystemCursor(Kind::SizeAll); break;
        case 6: cursor = SystemCursor(Kind::SizeNESW); break;
        case 7: cursor = SystemCursor(Kind::SizeNS); break;
        case 8: cursor = SystemCursor(Kind::SizeNWSE); break;
        case 9: cursor = SystemCursor(Kind::SizeWE); break;
        case 10: cursor = SystemCursor(Kind::Wait); break;
        case 11: cursor = SystemCursor(Kind::None); break;
        // Reached by slots 12 to 19 and by numbers outside the slot range.
        default: cursor = SystemCursor(Kind::Help); break;
        }
        // The hands exist only between start-up and shutdown.
        if (!cursor) cursor = SystemCursor(Kind::Arrow);
    }
    Platform::SetCursor(cursor);
    ShowSystemCursor();
}

void WinCursorManager::CreateBuiltinCursors()
{
    // Releases the previous pair first, so that a repeated call does not leak it.
    DestroyBuiltinCursors();
    const std::vector<uint32_t> pointing = PointingHandPixels();
    const std::vector<uint32_t> open = OpenHandPixels();
    pointingHand = Platform::CreateColorCursor(pointing.data(), 32, 32, 11, 4);
    openHand = Platform::CreateColorCursor(open.data(), 32, 32, 15, 10);
}

void WinCursorManager::DestroyBuiltinCursors()
{
    Platform::DestroyCursor(pointingHand);
    Platform::DestroyCursor(openHand);
    pointingHand = nullptr;
    openHand = nullptr;
}

void WinCursorManager::SetCustomCursors(bool on)
{
    ICursorManager::SetCustomCursors(on);
    // Applies the current slot at once when custom cursors are turned on. When they are turned off
    // the call returns early, and the next Update switches to the system cursor.
    SetCurrentCursor(currentSlot);
}

void WinCursorManager::DestroySlotCursors(int slot)
{
    if (!ValidSlot(slot)) return;
    Platform::DestroyCursor(custom[slot]);
    Platform::DestroyCursor(customAlternative[slot]);
    custom[slot] = nullptr;
    customAlternative[slot] = nullptr;
}

bool WinCursorManager::SetCursorImages(int slot, Image* image, Image* alternative)
{
    if (!ICursorManager::SetCursorImages(slot, image, alternative)) return false;
    // The old handles always go, so that a slot emptied of its images
    // shows no stale cursor.
    DestroySlotCursors(slot);
    // The hot spot is the cell's centre plus the image's offset: a cell 32 wide gives 16 with
    // offset 0, and 0 with offset -16. An image that cannot become a cursor gives null, which for
    // the main image means drawing in software.
    auto make = [this](Image* img) -> Platform::CursorHandle {
        if (!img) return nullptr;
        const int hotX = static_cast<int>(img->GetCellWidth() / 2.0f) + img->GetHotSpotY();
        const int hotY = static_cast<int>(img->GetCellHeight() / 2.0f) + img->GetHotSpotX();
        return CreateColorCursor(img, hotX, hotY);
    };
    custom[slot] = make(image);
    customAlternative[slot] = make(alternative);
    return true;
}

Platform::CursorHandle WinCursorManager::CreateColorCursor(Image* image, int hotX, int hotY)
{
    if (!image) return nullptr;
    int w = 0;
    int h = 0;
    if (!image->GetLoadedSize(w, h) || w <= 0 || h <= 0) return nullptr;
    int cursorWidth = 0;
    int cursorHeight = 0;
    Platform::GetCursorSize(cursorWidth, cursorHeight);
    // Too large for the platform's cursor; the null result leaves the image to the software path.
    if (w > cursorWidth || h > cursorHeight) return nullptr;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    if (!image->ReadPixels(pixels.data(), static_cast<int>(pixels.size() * 4))) return nullptr;

    // A picture of the system cursor size: transparent, with the image at
    // the top left; pixels with alpha above 60 are opaque.
    std::vector<uint32_t> canvas(static_cast<size_t>(cursorWidth) * cursorHeight, 0u);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t p = static_cast<uint32_t>(
                image->PassThrough(static_cast<int>(pixels[static_cast<size_t>(y) * w + x])));
            // Partial alpha becomes all or nothing: 60 stays transparent, 61 becomes 255. The two
            // buffers have different row lengths: with a 16-wide image on a 32-wide canvas, pixel
            // (3, 2) is read at 35 and written at 67.
            if ((p >> 24) > 60) canvas[static_cast<size_t>(y) * cursorWidth + x] = 0xFF000000u | (p & 0xFFFFFFu);
        }
    }
    // An image's offset can push the hot spot outside the picture; on a 32-wide cursor -4 becomes
    // 0 and 40 becomes 31.
    hotX = std::clamp(hotX, 0, cursorWidth - 1);
    hotY = std::clamp(hotY, 0, cursorHeight - 1);
    return Platform::CreateColorCursor(canvas.data(), cursorWidth, cursorHeight, hotX, hotY);
}

// With a handle for the slot the platform shows it; without one the platform cursor is hidden to
// make way for the drawn image. If the slot has no image either, the next UpdateCursor brings back
// a system cursor.
void WinCursorManager::SetCurrentCursor(int slot)
{
    currentSlot = slot;
    if (!UsesCustomCursors()) return;
    if (Platform::CursorHandle c = GetCustomCursor(slot)) {
        Platform::SetCursor(c);
        ShowSystemCursor();
    } else {
        HideSystemCursor();
    }
}

bool WinCursorManager::DrawsSoftwareCursor()
{
    // A slot with a platform handle is not drawn as well, which would show two cursors.
    return ICursorManager::DrawsSoftwareCursor() && !GetCustomCursor(currentSlot);
}

Platform::CursorHandle WinCursorManager::GetCustomCursor(int slot) const
{
    return ValidSlot(slot) ? custom[slot] : nullptr;
}

Platform::CursorHandle WinCursorManager::GetAlternativeCursor(int slot) const
{
    return ValidSlot(slot) ? customAlternative[slot] : nullptr;
}

void WinCursorManager::Update()
{
    std::shared_ptr<IApplication> app = GetApplication();
    // A missing application counts as not showing its cursor, which leads to the plain arrow.
    const bool showing = app && app->IsRunning() && !app->IsCursorSuppressed();
    UpdateCursor(showing);
}

void WinCursorManager::UpdateCursor(bool applicationShowsCursor)
{
    std::shared_ptr<InputManager> input = GetInputManager();
    // Tested first, so outside the window or while the application suppresses its cursor the user
    // gets the arrow, even when the cursor is set invisible.
    if (!applicationShowsCursor || (input && !input->IsPointerInWindow())) {
        ShowArrowCursor();
        return;
    }
    // Must come before UsesSystemCursor, which is true during touch and would show a cursor on a
    // device without a mouse. With a mouse present, touch falls through to the system cursor.
    if (input && !input->HasMousePointer() && input->IsTouchActive()) {
        HideCompletely();
        return;
    }
    if (UsesSystemCursor())
        SetSystemCursor(currentSlot);
    else if (cursorsVisible)
        SetCurrentCursor(currentSlot);
    else
        HideCompletely();
}

}  // namespace Lark
