#pragma once

// SDL2 side of the non-window services. Internal to platform/; SDL types do
// not appear here.

#include <string>

namespace Platform::Sdl {

// False when SDL could not show the box.
bool ShowMessageBox(const std::string& caption, const std::string& text);
// Initialise SDL's video subsystem on demand.
std::string GetClipboardText();
bool SetClipboardText(const std::string& text);

}  // namespace Platform::Sdl
