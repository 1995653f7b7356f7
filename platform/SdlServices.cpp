#include "platform/SdlServices.h"

#include <SDL.h>

namespace Platform::Sdl {

namespace {

bool EnsureVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        return true;
    }
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

}  // namespace

bool ShowMessageBox(const std::string& caption, const std::string& text)
{
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption.c_str(), text.c_str(), nullptr) == 0;
}

std::string GetClipboardText()
{
    if (!EnsureVideo() || SDL_HasClipboardText() != SDL_TRUE) {
        return {};
    }
    char* raw = SDL_GetClipboardText();
    if (raw == nullptr) {
        return {};
    }
    std::string text = raw;
    SDL_free(raw);
    return text;
}

bool SetClipboardText(const std::string& text)
{
    return EnsureVideo() && SDL_SetClipboardText(text.c_str()) == 0;
}

}  // namespace Platform::Sdl
