#pragma once

// Which implementation of the platform services runs this process.
//
//   SDL2      a real display, clipboard and message boxes through SDL2.
//   Headless  no display: a fake millisecond clock that tests step, an
//             in-memory clipboard, message boxes written to standard error,
//             links recorded instead of opened.
//
// The choice is made once at start-up by SelectBackendFromStartup (or on
// first use of any service): the switch "-platform=headless" or
// "-platform=sdl" on the command line wins, then the environment variable
// LARK_PLATFORM ("headless" or "sdl"), else SDL2 when a display is available
// ($DISPLAY or $WAYLAND_DISPLAY set) and headless otherwise.

namespace Platform {

enum class Backend { Headless, SDL2 };

// The backend in use; chosen from the environment on first call when
// SelectBackendFromStartup has not run.
Backend GetBackend();

// Chooses the backend from the command line and the environment (see above).
Backend SelectBackendFromStartup(int argc, const char* const* argv);

// Pure form of the rule above, for tests: switchValue is the text after
// "-platform=" (null when absent), envValue the text of LARK_PLATFORM (null
// when unset), hasDisplay whether a display is available.
Backend ChooseBackend(const char* switchValue, const char* envValue, bool hasDisplay);

// Forces a backend (tests and tools).
void SetBackend(Backend backend);

inline bool IsHeadless() { return GetBackend() == Backend::Headless; }

}  // namespace Platform
