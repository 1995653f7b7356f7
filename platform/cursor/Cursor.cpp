/*
 * Keeps the platform's cursors, the current one and the show count in one process-wide state, and
 * mirrors them to SDL when the SDL2 backend is in use. Creating a cursor records its description
 * first and then tries to make the SDL object; if video is not up yet, that step is tried again
 * when the cursor is set. Setting, showing and hiding update the recorded state on either backend,
 * and only then call SDL. The live count rises with each successful creation and falls with each
 * destruction.
 */
#include "platform/cursor/Cursor.h"

#include <SDL.h>

#include "platform/Backend.h"

namespace Platform {

struct Cursor {
    CursorInfo info;
    SDL_Cursor* sdl = nullptr;
    bool sdlTried = false;  // made (or refused by the driver) while video ran
};

namespace {

constexpr int kCursorSize = 32;

// The show count starts at 0, which already counts as visible: two hides take it to -2, and it
// needs two shows to get back to 0.
struct CursorState {
    CursorHandle current = nullptr;
    int showCount = 0;
    int live = 0;
};

CursorState& State()
{
    static CursorState state;
    return state;
}

SDL_SystemCursor ToSdl(SystemCursorKind kind)
{
    switch (kind) {
    case SystemCursorKind::Arrow: return SDL_SYSTEM_CURSOR_ARROW;
    case SystemCursorKind::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case SystemCursorKind::No: return SDL_SYSTEM_CURSOR_NO;
    case SystemCursorKind::SizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
    case SystemCursorKind::SizeNESW: return SDL_SYSTEM_CURSOR_SIZENESW;
    case SystemCursorKind::SizeNS: return SDL_SYSTEM_CURSOR_SIZENS;
    case SystemCursorKind::SizeNWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case SystemCursorKind::SizeWE: return SDL_SYSTEM_CURSOR_SIZEWE;
    case SystemCursorKind::Wait: return SDL_SYSTEM_CURSOR_WAIT;
    // SDL has no help cursor; the arrow stands in for it.
    case SystemCursorKind::Help: return SDL_SYSTEM_CURSOR_ARROW;
    case SystemCursorKind::None: break;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

// Copies the pixels row by row because the surface pitch is in bytes and may exceed width * 4.
// Alpha becomes all or nothing: 0x80112233 is stored as 0xFF112233, while 0x00FFFFFF becomes 0.
SDL_Cursor* MakeSdlColorCursor(const uint32_t* pixels, int width, int height, int hotX, int hotY)
{
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return nullptr;
    if (SDL_LockSurface(surface) == 0) {
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                    static_cast<size_t>(y) * surface->pitch);
            for (int x = 0; x < width; ++x) {
                const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
                row[x] = (p >> 24) == 0 ? 0u : (p | 0xFF000000u);
            }
        }
        SDL_UnlockSurface(surface);
    }
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
    // The SDL cursor does not need the surface once it is made, so the surface is freed whether or
    // not that worked.
    SDL_FreeSurface(surface);
    return cursor;
}

// SDL makes cursors only while its video runs; a cursor made before then
// gets its SDL cursor when it is first shown.
void EnsureSdlCursor(Cursor* cursor)
{
    if (cursor->sdlTried || GetBackend() != Backend::SDL2 || !SDL_WasInit(SDL_INIT_VIDEO)) return;
    // Set before the attempt, so a cursor the driver refuses is not tried again at every
    // SetCursor. The early return above leaves it false, which is what allows a later attempt.
    cursor->sdlTried = true;
    const CursorInfo& info = cursor->info;
    if (!info.isSystem) {
        cursor->sdl =
            MakeSdlColorCursor(info.pixels.data(), info.width, info.height, info.hotX, info.hotY);
    } else if (info.systemKind == SystemCursorKind::None) {
        // SDL has no empty system cursor, so a single fully transparent pixel serves as the
        // invisible one.
        const uint32_t clear = 0;
        cursor->sdl = MakeSdlColorCursor(&clear, 1, 1, 0, 0);
    } else {
        cursor->sdl = SDL_CreateSystemCursor(ToSdl(info.systemKind));
    }
}

void ApplySdlVisibility()
{
    SDL_ShowCursor(State().showCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace

CursorHandle CreateSystemCursor(SystemCursorKind kind)
{
    auto* cursor = new Cursor;
    cursor->info.isSystem = true;
    cursor->info.systemKind = kind;
    cursor->info.width = kCursorSize;
    cursor->info.height = kCursorSize;
    EnsureSdlCursor(cursor);
    ++State().live;
    return cursor;
}

CursorHandle CreateColorCursor(const uint32_t* pixels, int width, int height, int hotX, int hotY)
{
    if (!pixels || width <= 0 || height <= 0 || width > kCursorSize || height > kCursorSize)
        return nullptr;
    // The hot spot must be a pixel of the picture: for a width of 32, hotX runs from 0 to 31.
    if (hotX < 0 || hotY < 0 || hotX >= width || hotY >= height) return nullptr;
    auto* cursor = new Cursor;
    cursor->info.width = width;
    cursor->info.height = height;
    cursor->info.hotX = hotX;
    cursor->info.hotY = hotY;
    cursor->info.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
    EnsureSdlCursor(cursor);
    ++State().live;
    return cursor;
}

void DestroyCursor(CursorHandle cursor)
{
    if (!cursor) return;
    // Cleared before the delete, so GetCursor cannot hand out a freed handle.
    if (State().current == cursor) State().current = nullptr;
    // Closing SDL's video frees every cursor it made; only free ours while it runs.
    if (cursor->sdl && SDL_WasInit(SDL_INIT_VIDEO)) SDL_FreeCursor(cursor->sdl);
    delete cursor;
    --State().live;
}

void SetCursor(CursorHandle cursor)
{
    State().current = cursor;
    if (!cursor || GetBackend() != Backend::SDL2) return;
    EnsureSdlCursor(cursor);
    if (cursor->sdl) SDL_SetCursor(cursor->sdl);
}

CursorHandle GetCursor()
{
    return State().current;
}

int ShowCursor(bool show)
{
    State().showCount += show ? 1 : -1;
    if (GetBackend() == Backend::SDL2) ApplySdlVisibility();
    return State().showCount;
}

int GetCursorShowCount()
{
    return State().showCount;
}

void GetCursorSize(int& width, int& height)
{
    width = kCursorSize;
    height = kCursorSize;
}

// The reference points into the cursor and is valid until DestroyCursor; a null handle gets a
// shared default description instead.
const CursorInfo& GetCursorInfo(CursorHandle cursor)
{
    static const CursorInfo empty;
    return cursor ? cursor->info : empty;
}

int GetLiveCursorCount()
{
    return State().live;
}

void ResetCursorState()
{
    State().current = nullptr;
    State().showCount = 0;
    if (GetBackend() == Backend::SDL2) ApplySdlVisibility();
}

}  // namespace Platform
