#include "platform/SdlServices.h"

#include <SDL.h>

#include "platform/window/XDisplay.h"

namespace Platform::Sdl {

namespace {

std::mutex g_startLock;

}  // namespace

std::unique_lock<std::mutex> HoldStartLock() { return std::unique_lock<std::mutex>(g_startLock); }

bool IsInvisibleVideoDriver(const char* name)
{
    return name != nullptr && (SDL_strcasecmp(name, "offscreen") == 0 || SDL_strcasecmp(name, "dummy") == 0);
}

bool StartVideo()
{
    // The counts change only on this thread: a running video subsystem is
    // seen without waiting for the lock.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        return true;
    }
    std::lock_guard<std::mutex> guard(g_startLock);
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    XDisplay::InstallHandlers();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    if (IsInvisibleVideoDriver(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // The display's own events reach the window layer too: the
    // destruction of a window by another program is one of them.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return true;
}

bool StartAudio(const std::string& driver)
{
    std::lock_guard<std::mutex> guard(g_startLock);
    // Above SDL_AUDIODRIVER, which would otherwise win: the drivers it
    // names are tried one at a time.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

void StopAudio()
{
    std::lock_guard<std::mutex> guard(g_startLock);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool ShowMessageBox(const std::string& caption, const std::string& text, bool error)
{
    // Only on a display the program would use: a box on one it refused
    // (its driver shows nothing) could wait for ever for an answer.
    if (!StartVideo()) {
        return false;
    }
    const Uint32 flags = error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    return SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), nullptr) == 0;
}

std::string GetClipboardText()
{
    if (!StartVideo() || SDL_HasClipboardText() != SDL_TRUE) {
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
    return StartVideo() && SDL_SetClipboardText(text.c_str()) == 0;
}

}  // namespace Platform::Sdl
