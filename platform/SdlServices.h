#pragma once

// SDL2 side of the non-window services. Internal to platform/; SDL types do
// not appear here.

#include <string>

namespace Platform::Sdl {

// Starts SDL's video subsystem on demand; true when it runs. A driver that
// shows nothing (off-screen or dummy, which SDL falls back to when no
// display server answers) is refused and video stays stopped, unless the
// subsystem was already started by someone else (a test that asks for such
// a driver starts it itself).
bool StartVideo();
// Whether a video driver of that name shows nothing.
bool IsInvisibleVideoDriver(const char* name);

// False when SDL could not show the box.
bool ShowMessageBox(const std::string& caption, const std::string& text, bool error);
std::string GetClipboardText();
bool SetClipboardText(const std::string& text);

}  // namespace Platform::Sdl
