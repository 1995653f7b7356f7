#pragma once
// Mouse cursors of the platform: system cursors, colour cursors made from
// pixels, the current cursor and a show count (the cursor is visible while
// the count is not negative). The SDL2 backend shows real cursors; the
// headless backend only records what was asked, for tests.

#include <cstdint>
#include <vector>

namespace Platform {

enum class SystemCursorKind {
    Arrow,
    IBeam,
    No,
    SizeAll,
    SizeNESW,
    SizeNS,
    SizeNWSE,
    SizeWE,
    Wait,
    Help,
    None,  // an invisible cursor
};

struct Cursor;
using CursorHandle = Cursor*;

// A cursor of the system's own set; never null.
CursorHandle CreateSystemCursor(SystemCursorKind kind);

// A colour cursor from width x height pixels (0xAARRGGBB, row-major, top row
// first). Pixels with alpha 0 are transparent, others opaque. Null when the
// pixels are missing, the size is not positive or larger than the system
// cursor size, or the hot spot lies outside the picture.
CursorHandle CreateColorCursor(const uint32_t* pixels, int width, int height, int hotX,
                               int hotY);

// Destroys a cursor made above; null is ignored. Destroying the current
// cursor leaves no current cursor.
void DestroyCursor(CursorHandle cursor);

// Makes the cursor the one shown over the window (null: none).
void SetCursor(CursorHandle cursor);
CursorHandle GetCursor();

// Raises (show) or lowers (hide) the show count by one and returns the new
// count; the cursor is visible while the count is not negative.
int ShowCursor(bool show);
int GetCursorShowCount();

// The largest cursor the system shows, in pixels (32 x 32).
void GetCursorSize(int& width, int& height);

// What a cursor was made from (both backends keep it).
struct CursorInfo {
    bool isSystem = false;
    SystemCursorKind systemKind = SystemCursorKind::Arrow;
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<uint32_t> pixels;  // colour cursors only
};
const CursorInfo& GetCursorInfo(CursorHandle cursor);

// Number of cursors made and not yet destroyed.
int GetLiveCursorCount();

// Tests: forgets the current cursor and sets the show count back to 0.
void ResetCursorState();

}  // namespace Platform
